/*
 * Captures IPv4 packets on a raw Winsock socket and offers helpers that list, resolve and name
 * addresses. CreateRawSocket resolves the address, opens the packet source and subclasses the
 * window; each FD_READ notification then passes through the Receiver sink to cRawSocket::Receive,
 * which reads one packet and dispatches it. Socket, sink and subclasser belong together, and
 * CloseRawSocket takes them down before a new open, after a failed one and on destruction. A
 * cRawSocket keeps Winsock started for its whole life, while the lookup helpers start it for a
 * single call.
 */
#include "netmon/capture_socket.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>

#include "foundation/error_log.h"
#include "foundation/system_info.h"
#include "foundation/text_codec.h"

namespace {

constexpr DWORD kReceiveAll = 0x98000001;     // switch a raw socket to every packet
constexpr DWORD kInterfaceList = 0x4004747F;  // the interface list request
constexpr DWORD kInterfaceEntry = 76;         // flags word and three 24-byte addresses
constexpr DWORD kInterfaceAddressAt = 8;      // the entry's IPv4 address bytes
constexpr DWORD kFirstInterfaceBuffer = 8 * kInterfaceEntry;
constexpr DWORD kLargestInterfaceBuffer = 1024 * kInterfaceEntry;
constexpr int kReadSize = 1500;
constexpr size_t kShortestPacket = 21;
constexpr long kNotifyEvents = FD_READ | FD_WRITE;

// Winsock for the length of one call; the stops match the starts.
struct WinsockUse {
  bool started = false;
  WinsockUse() {
    WSADATA data;
    started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockUse() {
    // Winsock counts starts per process, so a stop without a successful start would take away one
    // that an open capture relies on.
    if (started) WSACleanup();
  }
  WinsockUse(const WinsockUse&) = delete;
  WinsockUse& operator=(const WinsockUse&) = delete;
};

std::wstring SystemMessage(int code) {
  cLastDllError error;
  return error.GetErrorMessage(static_cast<uint32_t>(code));
}

class RawSocket : public IPacketSource {
 public:
  SOCKET Open(uint32_t address, uint16_t port, HWND hWnd, UINT uMsg,
              std::wstring& failure) override {
    SOCKET s = socket(AF_INET, SOCK_RAW, 0);
    if (s == INVALID_SOCKET) {
      failure = L"不能创建套接字。";
      return INVALID_SOCKET;
    }
    DWORD timeout = 8000;
    if (setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout) != 0) {
      closesocket(s);
      failure = L"不能设置超时。";
      return INVALID_SOCKET;
    }
    sockaddr_in at{};
    at.sin_family = AF_INET;
    // The port is already in network order, since CreateRawSocket passes it through htons.
    at.sin_port = port;
    at.sin_addr.s_addr = address;
    if (bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
      const int code = WSAGetLastError();  // before anything else touches the socket
      closesocket(s);
      failure = L"不能绑定套接字：" + SystemMessage(code);
      return INVALID_SOCKET;
    }
    DWORD on = 1, out = 0, returned = 0;
    // Has to follow the bind: Winsock accepts the receive-all request only on a socket bound to a
    // local address.
    if (WSAIoctl(s, kReceiveAll, &on, sizeof on, &out, sizeof out, &returned, nullptr,
                 nullptr) != 0) {
      // Read first, because the message lookup, the logging and closesocket below could replace
      // the thread's last error.
      const int code = WSAGetLastError();
      const std::wstring message = SystemMessage(code);
      errors::SetError(code, message);
      basCoreEngine::WriteErrorLog(L"WSAIoctl失败：" + message, true);
      closesocket(s);
      failure = L"WSAIoctl失败。";
      return INVALID_SOCKET;
    }
    // This also makes the socket non-blocking, so a read with nothing waiting returns an error at
    // once instead of blocking the window's thread.
    if (WSAAsyncSelect(s, hWnd, uMsg, kNotifyEvents) != 0) {
      closesocket(s);
      failure = L"WSAAsyncSelect失败。";
      return INVALID_SOCKET;
    }
    return s;
  }

  int Receive(SOCKET socket, uint8_t* buffer, int size) override {
    // The recv also re-enables the notification: Winsock posts no further FD_READ for the socket
    // until a read has been tried.
    return recv(socket, reinterpret_cast<char*>(buffer), size, 0);
  }

  void Close(SOCKET socket) override { basWinsock::CloseSocket(socket); }
};

}  // namespace

namespace basWinsock {

void CloseSocket(uintptr_t socket) {
  if (socket == 0 || static_cast<SOCKET>(socket) == INVALID_SOCKET) return;
  closesocket(static_cast<SOCKET>(socket));
}

// No value means that the socket or the query failed; an empty list means that the query worked
// but returned no whole entry.
std::optional<std::vector<std::wstring>> GetLocalAddresses(const InterfaceQuery& query) {
  WinsockUse winsock;
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return std::nullopt;
  InterfaceQuery ask = query ? query : [](SOCKET sock, void* buffer, DWORD capacity,
                                          DWORD* returned) {
    return WSAIoctl(sock, kInterfaceList, nullptr, 0, buffer, capacity, returned, nullptr,
                    nullptr) == 0
               ? 0
               : WSAGetLastError();
  };
  std::vector<uint8_t> buffer;
  DWORD returned = 0;
  // The room doubles from 608 bytes (8 entries) and reaches the limit of 77824 (1024 entries)
  // after seven doublings; a shortage reported at that size ends the search without a result.
  for (DWORD capacity = kFirstInterfaceBuffer;; capacity *= 2) {
    buffer.assign(capacity, 0);
    returned = 0;
    const int error = ask(s, buffer.data(), capacity, &returned);
    if (error == 0) break;
    // A machine with many interfaces: ask again with room for more.
    if ((error == WSAEFAULT || error == WSAENOBUFS) && capacity < kLargestInterfaceBuffer)
      continue;
    closesocket(s);
    return std::nullopt;
  }
  closesocket(s);
  returned = std::min<DWORD>(returned, static_cast<DWORD>(buffer.size()));
  std::vector<std::wstring> list;
  // Only whole entries are read: 200 returned bytes give the entries at 0 and 76, and the 48 bytes
  // left from 152 on are ignored.
  for (DWORD at = 0; at + kInterfaceEntry <= returned; at += kInterfaceEntry) {
    uint32_t address;
    std::memcpy(&address, buffer.data() + at + kInterfaceAddressAt, sizeof address);
    list.push_back(AddressToText(address));
  }
  return list;
}

int32_t ResolveAddress(std::wstring_view address) {
  WinsockUse winsock;
  const std::string ansi = text::ToAnsi(address);
  // c_str() would end at an embedded null, and only the front part of the text would be looked up.
  if (ansi.find('\0') != std::string::npos) return -1;
  const unsigned long dotted = inet_addr(ansi.c_str());
  if (dotted != INADDR_NONE) return static_cast<int32_t>(dotted);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(ansi.c_str(), nullptr, &hints, &found) != 0 || !found) return -1;
  int32_t result = -1;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr && a->ai_addrlen >= sizeof(sockaddr_in)) {
      result = static_cast<int32_t>(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
      break;
    }
  }
  freeaddrinfo(found);
  return result;
}

std::wstring GetHostNameFromText(std::wstring_view address) {
  const std::string ansi = text::ToAnsi(address);
  if (ansi.find('\0') != std::string::npos) return L"";
  return GetHostNameFromAddress(static_cast<uint32_t>(inet_addr(ansi.c_str())));
}

std::wstring GetHostNameFromAddress(uint32_t address) {
  WinsockUse winsock;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = address;
  char host[NI_MAXHOST] = {};
  // NI_NAMEREQD makes an address without a name fail, giving an empty text; without the flag the
  // dotted address would come back as if it were a name.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&at), sizeof at, host, sizeof host, nullptr,
                  0, NI_NAMEREQD) != 0)
    return L"";
  std::string name(host, strnlen(host, 256));
  return text::FromAnsi(name);
}

}  // namespace basWinsock

std::shared_ptr<IPacketSource> RawSocketSource() { return std::make_shared<RawSocket>(); }

// The subclasser's sink: the notifications after the window's procedure ran.
class cRawSocket::Receiver : public ISubclassingSink {
 public:
  explicit Receiver(cRawSocket* owner) : owner_(owner) {}
  // From here on the sink ignores messages, so a subclasser that still holds it cannot reach a
  // cRawSocket that has closed or is gone.
  void Forget() { owner_ = nullptr; }
  void Before(bool&, LRESULT&, HWND&, UINT&, WPARAM&, LPARAM&) override {}
  void After(LRESULT& lReturn, HWND, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (owner_ && uMsg == owner_->message_) owner_->Receive(lReturn, wParam, lParam);
  }

 private:
  cRawSocket* owner_;
};

cRawSocket::cRawSocket(std::shared_ptr<IPacketSource> source)
    : source_(source ? std::move(source) : RawSocketSource()) {
  WSADATA data;
  // Started here because the raw socket source makes its sockets without starting Winsock itself.
  winsock_started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  message_ = RegisterWindowMessageW(L"RawSocketInterface");
}

cRawSocket::~cRawSocket() {
  // The socket must be closed while Winsock is still started, so this comes before WSACleanup.
  CloseRawSocket();
  if (winsock_started_) WSACleanup();
}

uintptr_t cRawSocket::Fail(const std::wstring& text) {
  SocketError.Raise(text);
  return 0;
}

uintptr_t cRawSocket::CreateRawSocket(std::wstring_view strAddress, int32_t port, HWND hWnd) {
  CloseRawSocket();  // a capture left open is not leaked
  if (port < 1 || port > 65535) return Fail(L"端口(" + std::to_wstring(port) + L")不合法。");
  const int32_t address = basWinsock::ResolveAddress(strAddress);
  if (address == -1) {
    return Fail(L"地址" + std::wstring(strAddress) +
                L"不合法。地址格式应该IP(###.###.###.###)或者一个合法的域名。");
  }
  std::wstring failure;
  const SOCKET s = source_->Open(static_cast<uint32_t>(address),
                                 htons(static_cast<uint16_t>(port)), hWnd, message_, failure);
  if (s == INVALID_SOCKET) return Fail(failure);
  // Stored before the subclassing, so that CloseRawSocket on the failure path below finds the
  // socket and closes it.
  socket_ = s;
  receiver_ = std::make_shared<Receiver>(this);
  subclasser_ = std::make_unique<cSuperClass>();
  subclasser_->AddAfterMsgs({message_});
  if (!subclasser_->Subclass(hWnd, receiver_, false, false)) {
    // Not a window of this thread: nobody would hear the notifications.
    CloseRawSocket();
    return Fail(L"WSAAsyncSelect失败。");
  }
  return static_cast<uintptr_t>(s);
}

// Can be called at any time, also twice or on a half-made capture: each part is tested before use
// and reset afterwards. The sink is cut off first, so nothing arriving during the teardown starts
// a read.
void cRawSocket::CloseRawSocket() {
  if (receiver_) receiver_->Forget();
  receiver_.reset();
  if (subclasser_) subclasser_->Unsubclass();
  subclasser_.reset();
  if (socket_ != INVALID_SOCKET) source_->Close(socket_);
  socket_ = INVALID_SOCKET;
}

void cRawSocket::Receive(LRESULT& lReturn, WPARAM wParam, LPARAM lParam) {
  if (lParam == FD_READ) {
    // Only our own socket is read: the message's name is shared by every
    // capture, and any program may post it.
    if (socket_ == INVALID_SOCKET || static_cast<SOCKET>(wParam) != socket_) return;
    // A listener that lets waiting messages run comes back here while its
    // packet is still being handled: the nested read gets a buffer of its own.
    std::vector<uint8_t> nested;
    std::vector<uint8_t>& buffer = reading_ ? nested : buffer_;
    buffer.resize(kReadSize);
    const int count = source_->Receive(socket_, buffer.data(), kReadSize);
    // The sign is tested first because -1 cast to size_t would be huge and pass the length test.
    // Reads of up to 20 bytes are dropped too, leaving lReturn as it was.
    if (count < 0 || static_cast<size_t>(count) < kShortestPacket) return;
    const bool outer = !reading_;
    reading_ = true;
    DispatchPacket(ByteView(buffer.data(), std::min(count, kReadSize)));
    // Only the call that set the flag clears it. A nested read finds it set and leaves it, so
    // buffer_ stays reserved until the outer packet has been handled.
    if (outer) reading_ = false;
    lReturn = 1;
  } else if (lParam == FD_WRITE) {
    lReturn = 1;
  }
}
