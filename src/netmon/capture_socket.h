// The capture object: a raw IPv4 socket bound to one local address, whose
// read readiness the system posts to the owner's window as the registered
// message "RawSocketInterface". The subclasser hands each notification to the
// receive path, which reads one packet and gives it to the portable half
// (cCaptureCore) to decode and dispatch to the plug-ins.
//
// Where the packets come from is a seam (IPacketSource): the program always
// uses the raw socket; tests and the demo host may give a replaying source, so
// subclasser, receive path, decoders and counting run as in the program.
// Win32 only, user-interface thread only.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netmon/capture_core.h"
#include "netmon/msg_subclasser.h"

namespace basWinsock {

// Closes a socket; the invalid handle and 0 are passed over.
void CloseSocket(uintptr_t socket);

// The interface list request: (socket, buffer, capacity, bytes returned);
// 0 on success, else the Winsock error. The real one asks the system.
using InterfaceQuery = std::function<int(SOCKET, void*, DWORD, DWORD*)>;
// The local IPv4 addresses as dotted text, in the system's order (the
// loopback address included), or no list when the query fails. A query that
// finds its buffer too small is asked again with a larger one.
std::optional<std::vector<std::wstring>> GetLocalAddresses(const InterfaceQuery& query = {});

// A dotted address, or else the first address of the host of that name, as
// its four bytes in memory order; -1 when neither (so 255.255.255.255 never
// resolves).
int32_t ResolveAddress(std::wstring_view address);
// Reverse look-up of a dotted address; "" when nothing is found.
std::wstring GetHostNameFromText(std::wstring_view address);
// Reverse look-up of four address bytes in memory order; "" when nothing is found.
std::wstring GetHostNameFromAddress(uint32_t address);

}  // namespace basWinsock

// Where the capture's packets come from.
class IPacketSource {
 public:
  virtual ~IPacketSource() = default;
  // Opens capture on an IPv4 address (four bytes in memory order) and port
  // (network order), with read readiness posted to hWnd as uMsg. Returns the
  // handle, or INVALID_SOCKET with failure set to the text to report (having
  // closed whatever it opened).
  virtual SOCKET Open(uint32_t address, uint16_t port, HWND hWnd, UINT uMsg,
                      std::wstring& failure) = 0;
  // One read of up to size bytes: the count, or -1.
  virtual int Receive(SOCKET socket, uint8_t* buffer, int size) = 0;
  virtual void Close(SOCKET socket) = 0;
};

// The raw socket with receive-all and WSAAsyncSelect: the program's source.
std::shared_ptr<IPacketSource> RawSocketSource();

class cRawSocket : public cCaptureCore {
 public:
  // Starts Winsock and registers the notification message. Without a source
  // the raw socket is used.
  explicit cRawSocket(std::shared_ptr<IPacketSource> source = nullptr);
  // Ends capture (subclasser detached, socket closed) and stops Winsock.
  ~cRawSocket() override;

  // The open socket's handle, or 0 after raising SocketError with the
  // failure's text. Ports 1 to 65535 are taken. A socket left open by an
  // earlier call is closed first.
  uintptr_t CreateRawSocket(std::wstring_view strAddress, int32_t port, HWND hWnd);
  // Detaches the subclasser and closes the socket; the handle is then invalid.
  void CloseRawSocket();

  // The open socket, or INVALID_SOCKET.
  uintptr_t SocketHandle() const { return socket_; }
  UINT NotificationMessage() const { return message_; }

 private:
  class Receiver;
  // The receive path: the notification of one socket event.
  void Receive(LRESULT& lReturn, WPARAM wParam, LPARAM lParam);
  uintptr_t Fail(const std::wstring& text);

  std::shared_ptr<IPacketSource> source_;
  bool winsock_started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
  std::unique_ptr<cSuperClass> subclasser_;
  std::shared_ptr<Receiver> receiver_;
  UINT message_ = 0;
  std::vector<uint8_t> buffer_;  // one read buffer, reused for every packet
  bool reading_ = false;         // a packet read into buffer_ is being dispatched
};
