// A packet source that serves recorded packets (from a capture file) as if a
// raw socket had received them: opening posts the notification for the first
// packet to the owner's window, and each read serves the next packet and
// posts the notification for the one after it, as the system does once a
// read has taken what was waiting. For tests and the demo host; the program
// never chooses it. Win32 only.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "netmon/capture_socket.h"

class cReplayPacketSource : public IPacketSource {
 public:
  explicit cReplayPacketSource(std::vector<std::vector<uint8_t>> packets = {});

  // Opening fails with this text (one of the failure table's) while it is
  // set; empty: opening succeeds.
  void SetOpenFailure(std::wstring text) { open_failure_ = std::move(text); }

  SOCKET Open(uint32_t address, uint16_t port, HWND hWnd, UINT uMsg,
              std::wstring& failure) override;
  // The next packet, cut to size; -1 when the socket is not the open one or
  // no packet is left.
  int Receive(SOCKET socket, uint8_t* buffer, int size) override;
  void Close(SOCKET socket) override;

  // What the last successful Open was given.
  uint32_t OpenedAddress() const { return address_; }
  uint16_t OpenedPort() const { return port_; }  // network order
  HWND OpenedWindow() const { return hwnd_; }
  bool IsOpen() const { return open_ != INVALID_SOCKET; }
  // Reads asked for since the source was made, and packets not yet served.
  size_t Reads() const { return reads_; }
  size_t Remaining() const { return packets_.size(); }

 private:
  void NotifyNext();

  std::deque<std::vector<uint8_t>> packets_;
  std::wstring open_failure_;
  SOCKET open_ = INVALID_SOCKET;
  SOCKET next_handle_;
  uint32_t address_ = 0;
  uint16_t port_ = 0;
  HWND hwnd_ = nullptr;
  UINT message_ = 0;
  size_t reads_ = 0;
};
