/*
 * Plays a queue of recorded packets through the Open, Receive and Close calls of a packet source.
 * Open keeps the window and message and posts the first FD_READ; each read that succeeds takes one
 * packet off the queue and posts again while packets remain.
 */
#include "netmon/capture_socket_replay.h"

#include <algorithm>
#include <cstring>

namespace {

// Handles of the replay never reach Winsock; they only have to differ from
// 0 and INVALID_SOCKET and from one open to the next.
constexpr SOCKET kFirstHandle = 0x5EC0;

}  // namespace

cReplayPacketSource::cReplayPacketSource(std::vector<std::vector<uint8_t>> packets)
    : packets_(std::make_move_iterator(packets.begin()), std::make_move_iterator(packets.end())),
      next_handle_(kFirstHandle) {}

SOCKET cReplayPacketSource::Open(uint32_t address, uint16_t port, HWND hWnd, UINT uMsg,
                                 std::wstring& failure) {
  if (!open_failure_.empty()) {
    failure = open_failure_;
    return INVALID_SOCKET;
  }
  address_ = address;
  port_ = port;
  hwnd_ = hWnd;
  message_ = uMsg;
  open_ = next_handle_++;
  NotifyNext();
  return open_;
}

void cReplayPacketSource::NotifyNext() {
  // Posted, not sent: on the window's own thread, Open has returned its handle before the message
  // is handled.
  if (open_ != INVALID_SOCKET && !packets_.empty())
    PostMessageW(hwnd_, message_, static_cast<WPARAM>(open_), FD_READ);
}

int cReplayPacketSource::Receive(SOCKET socket, uint8_t* buffer, int size) {
  ++reads_;
  if (socket != open_ || open_ == INVALID_SOCKET || packets_.empty() || size < 0) return -1;
  std::vector<uint8_t> packet = std::move(packets_.front());
  packets_.pop_front();
  // The part of a packet beyond size is lost: 2000 bytes read with size 1500 return 1500.
  const int count = static_cast<int>(std::min<size_t>(packet.size(), static_cast<size_t>(size)));
  if (count > 0) std::memcpy(buffer, packet.data(), static_cast<size_t>(count));
  NotifyNext();
  return count;
}

void cReplayPacketSource::Close(SOCKET socket) {
  if (socket == open_) open_ = INVALID_SOCKET;
}
