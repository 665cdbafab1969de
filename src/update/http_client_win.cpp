// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <wininet.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/system_info.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "foundation/working_files.h"
#include "update/connected_state.h"
#include "update/http_client.h"

// The state one request shares between its thread and the caller's. The
// caller sets the inputs before the thread starts and reads the outcome once
// `done` is set; `lock` guards the open request handle, `abandoned` and the
// body's pieces on their way to the file. Only the caller's thread touches
// the file, so an abandoned transfer's file goes at once.
struct cHTTPTransfer {
  HINTERNET connection = nullptr;
  std::string method, path, headers, body;  // code page 936
  DWORD flags = 0;
  std::wstring host;
  int32_t port = 0;
  std::wstring proxy;
  // Where the request's connection goes (the server, or the proxy), as the
  // resolver answers; found by the request's thread before it sends, under
  // `lock`.
  std::vector<sockaddr_storage> peers;
  bool to_file = false;  // the body goes to `pieces`, else to `text`
  uint64_t max_bytes = 0;
  bool one_read = false;
  DWORD buffer_size = 0;

  // The caller's: the temporary file and its handle.
  std::wstring temp_file;
  win::FileHandle file;

  std::mutex lock;
  std::condition_variable room;  // the pieces were taken, or it was abandoned
  std::vector<std::string> pieces;
  uint64_t piece_bytes = 0;
  HINTERNET request = nullptr;
  std::atomic<bool> abandoned{false};
  std::atomic<bool> headers_in{false};
  std::atomic<uint64_t> received{0};
  std::atomic<bool> done{false};
  win::Owned<win::KernelObjectTraits> wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};

  // The outcome.
  DWORD status = 0;
  DWORD error = 0;          // of the call named by `failed_call`
  std::wstring failed_call;
  std::wstring refusal;     // a limit or a redirect stopped it
  bool whole = false;       // the body arrived whole (a file: also stored)
  bool body_ended = false;  // the body was read to its end
  uint64_t total = 0;
  std::optional<uint64_t> expected;
  std::string text;
};

namespace {

// The message loop runs at least this often while a request waits.
constexpr DWORD kWaitSliceMs = 100;
// The most body bytes waiting for the caller's thread to store them; the
// request's thread waits beyond that (a modal loop may hold the caller).
constexpr uint64_t kMaxWaitingBytes = 8 << 20;

// The proxy record of InternetSetOptionA (code page 936 texts).
struct AnsiProxyInfo {
  DWORD access_type;
  LPCSTR proxy;
  LPCSTR proxy_bypass;
};

// A code page 936 argument; nullptr for empty text, which the Internet
// functions read as "none".
class AnsiArg {
 public:
  explicit AnsiArg(std::wstring_view text) : bytes_(text::ToAnsi(text)) {}
  LPCSTR get() const { return bytes_.empty() ? nullptr : bytes_.c_str(); }
  DWORD size() const { return static_cast<DWORD>(bytes_.size()); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

LPCSTR OrNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

void LogError(DWORD error, std::wstring_view tag, std::wstring_view what) {
  errors::SetErrorFromHResult(static_cast<int32_t>(error), what);
  basCoreEngine::WriteErrorLog(tag);
}

void LogLastError(std::wstring_view tag, std::wstring_view what) {
  LogError(GetLastError(), tag, what);
}

void LogFailure(std::wstring_view tag, std::wstring_view what) {
  errors::SetError(errors::kDeviceIO, what);
  basCoreEngine::WriteErrorLog(tag);
}

DWORD StatusCode(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                      nullptr))
    return 0;
  return status;
}

// The Content-Length the server gave; nothing when it gave none (or one that
// is not a plain decimal number).
std::optional<uint64_t> ContentLength(HINTERNET request) {
  char text[32] = {};
  DWORD size = sizeof(text) - 1;
  if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr) || size == 0)
    return std::nullopt;
  uint64_t value = 0;
  for (DWORD i = 0; i < size; ++i) {
    if (text[i] < '0' || text[i] > '9' || value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  return value;
}

// The Location header; empty when there is none.
std::string Location(HINTERNET request) {
  std::string text(2048, '\0');
  DWORD size = static_cast<DWORD>(text.size() - 1);
  if (!HttpQueryInfoA(request, HTTP_QUERY_LOCATION, text.data(), &size, nullptr)) return {};
  text.resize(size);
  return text;
}

bool IsRedirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::wstring TempFileBeside(const std::wstring& target) {
  wchar_t name[MAX_PATH + 1] = {};
  const std::wstring folder = FileFuncs().GetFilePath(target);
  const std::wstring in = folder.empty() ? L"." : FileFuncs().GetFixPath(folder);
  if (!GetTempFileNameW(in.c_str(), L"kvd", 0, name)) return {};
  return name;
}

using basUpdate::SystemWords;

// Writes the pieces that arrived into the file; false when a write failed
// (`error` then holds why).
bool StorePieces(cHTTPTransfer& t, DWORD& error) {
  std::vector<std::string> pieces;
  {
    std::lock_guard<std::mutex> hold(t.lock);
    pieces.swap(t.pieces);
    t.piece_bytes = 0;
  }
  t.room.notify_all();
  for (const auto& piece : pieces) {
    DWORD written = 0;
    if (!WriteFile(t.file.get(), piece.data(), static_cast<DWORD>(piece.size()), &written,
                   nullptr) ||
        written != piece.size()) {
      error = GetLastError();
      // A short write without an error is a full disk.
      if (error == ERROR_SUCCESS) error = ERROR_DISK_FULL;
      return false;
    }
  }
  return true;
}

std::wstring Kilobytes(uint64_t bytes) { return std::to_wstring((bytes + 1023) / 1024) + L" KB"; }

// Takes the transfer's open request (nullptr once closed).
HINTERNET TakeRequest(cHTTPTransfer& t) {
  std::lock_guard<std::mutex> hold(t.lock);
  return std::exchange(t.request, nullptr);
}

// Closes the transfer's request unless the caller closed it already. Not
// under the lock: closing a request with an unread body may read the rest.
void CloseRequest(cHTTPTransfer& t) {
  if (HINTERNET h = TakeRequest(t)) InternetCloseHandle(h);
}

// The addresses a host name and port resolve to (nothing when they do not).
void AddPeers(std::vector<sockaddr_storage>& peers, const std::string& host, int32_t port) {
  if (host.empty()) return;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    sockaddr_storage peer{};
    memcpy(&peer, a->ai_addr, a->ai_addrlen);
    peers.push_back(peer);
  }
  freeaddrinfo(found);
}

// The server's addresses, and the proxy's when one is named ("host:port",
// with or without "http://" or "http=").
std::vector<sockaddr_storage> PeersOf(const std::wstring& host, int32_t port,
                                      const std::wstring& proxy) {
  std::vector<sockaddr_storage> peers;
  AddPeers(peers, text::ToAnsi(host), port ? port : INTERNET_DEFAULT_HTTP_PORT);
  std::string p = text::ToAnsi(proxy);
  if (const size_t eq = p.find('='); eq != std::string::npos) p.erase(0, eq + 1);
  if (const size_t scheme = p.find("://"); scheme != std::string::npos) p.erase(0, scheme + 3);
  if (const size_t end = p.find_first_of(" ;/"); end != std::string::npos) p.erase(end);
  int32_t proxy_port = INTERNET_DEFAULT_HTTP_PORT;
  if (const size_t colon = p.rfind(':'); colon != std::string::npos) {
    proxy_port = atoi(p.c_str() + colon + 1);
    p.erase(colon);
  }
  AddPeers(peers, p, proxy_port);
  return peers;
}

bool SamePeer(const sockaddr_storage& a, const sockaddr_storage& b) {
  if (a.ss_family != b.ss_family) return false;
  if (a.ss_family == AF_INET) {
    const auto& x = reinterpret_cast<const sockaddr_in&>(a);
    const auto& y = reinterpret_cast<const sockaddr_in&>(b);
    return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
  }
  if (a.ss_family == AF_INET6) {
    const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
    const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
    return x.sin6_port == y.sin6_port && memcmp(&x.sin6_addr, &y.sin6_addr, sizeof(x.sin6_addr)) == 0;
  }
  return false;
}

// Shuts this process's connections to the peers. A request closed before
// its body ended has the platform read what the server still sends (under
// Wine without bound: a server that declares 10 GB and sends them as fast
// as they are taken holds the close for as long), and a read that waits
// for a trickling server holds it until the next byte; a shut connection
// ends both at once. The Internet functions do not name their socket, so
// the process's handles are looked at for the sockets connected there.
void ShutConnectionsTo(const std::vector<sockaddr_storage>& peers) {
  if (peers.empty()) return;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  // Handle values are multiples of four, handed out from the lowest free
  // one: the table ends where a long run of values names nothing (the
  // process's handle count is not told under Wine).
  constexpr uintptr_t kEndRun = 512;
  for (uintptr_t value = 4, last = 0; value - last <= kEndRun * 4 && value < (uintptr_t{1} << 26);
       value += 4) {
    DWORD flags = 0;
    if (!GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) continue;
    last = value;
    const auto s = static_cast<SOCKET>(value);
    int type = 0, size = sizeof(type);
    if (getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) != 0 ||
        type != SOCK_STREAM)
      continue;
    sockaddr_storage peer{};
    int peer_size = sizeof(peer);
    if (getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) continue;
    for (const auto& p : peers)
      if (SamePeer(peer, p)) {
        shutdown(s, SD_BOTH);
        break;
      }
  }
  WSACleanup();
}

// Closes a request whose body was not read to its end without reading the rest.
void GiveUpRequest(cHTTPTransfer& t) {
  if (HINTERNET h = TakeRequest(t)) {
    std::vector<sockaddr_storage> peers;
    {
      std::lock_guard<std::mutex> hold(t.lock);
      peers = t.peers;
    }
    ShutConnectionsTo(peers);
    InternetCloseHandle(h);
  }
}

// Opens and sends the request, following redirects; the request with its
// final status, or nullptr (the outcome says why).
HINTERNET SendFollowing(cHTTPTransfer& t) {
  std::string method = t.method, path = t.path, headers = t.headers, body = t.body;
  for (int32_t redirects = 0;; ++redirects) {
    HINTERNET h = HttpOpenRequestA(t.connection, method.c_str(), path.c_str(), "HTTP/1.1",
                                   nullptr, nullptr, t.flags, 0);
    if (!h) {
      t.error = GetLastError();
      t.failed_call = L"HttpOpenRequest";
      return nullptr;
    }
    {
      std::lock_guard<std::mutex> hold(t.lock);
      if (t.abandoned) {
        InternetCloseHandle(h);
        return nullptr;
      }
      t.request = h;
    }
    if (!HttpSendRequestA(h, OrNull(headers), static_cast<DWORD>(headers.size()),
                          body.empty() ? nullptr : body.data(), static_cast<DWORD>(body.size()))) {
      t.error = GetLastError();
      t.failed_call = L"HttpSendRequest";
      return nullptr;
    }
    t.status = StatusCode(h);
    if (!IsRedirect(t.status)) return h;
    const std::string location = Location(h);
    // The redirect's body is nobody's: its connection goes with it.
    GiveUpRequest(t);
    if (redirects >= cHTTP::kMaxRedirects) {
      t.refusal = L"服务器要求转向超过 " + std::to_wstring(cHTTP::kMaxRedirects) +
                  L" 次，已停止。";
      return nullptr;
    }
    const auto next = cHTTPBase::RedirectTarget(text::FromAnsi(location), t.host, t.port,
                                                text::FromAnsi(path));
    if (!next.refusal.empty()) {
      t.refusal = next.refusal;
      return nullptr;
    }
    path = text::ToAnsi(next.path);
    // As browsers do: a redirected form becomes a plain GET, but for 307 and 308.
    if (t.status != 307 && t.status != 308 && method != "GET") {
      method = "GET";
      headers.clear();
      body.clear();
    }
  }
}

// Reads the body into the temporary file or the text. False when a read or
// write failed or a limit stopped it.
bool ReadBody(cHTTPTransfer& t, HINTERNET h) {
  t.expected = ContentLength(h);
  if (t.max_bytes && t.expected && *t.expected > t.max_bytes) {
    t.refusal = L"服务器声明的大小（" + Kilobytes(*t.expected) + L"）超过允许的 " +
                Kilobytes(t.max_bytes) + L"，已拒绝。";
    return false;
  }
  std::vector<char> buffer(t.buffer_size);
  for (;;) {
    if (t.abandoned) return false;
    DWORD got = 0;
    if (!InternetReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
      t.error = GetLastError();
      t.failed_call = L"InternetReadFile";
      return false;
    }
    if (got == 0) {
      t.body_ended = true;
      return true;
    }
    if (t.max_bytes && t.total + got > t.max_bytes) {
      t.refusal = L"服务器发送的数据超过允许的 " + Kilobytes(t.max_bytes) + L"，已停止。";
      return false;
    }
    if (t.to_file) {
      std::unique_lock<std::mutex> hold(t.lock);
      t.room.wait(hold, [&] { return t.abandoned || t.piece_bytes < kMaxWaitingBytes; });
      if (t.abandoned) return false;
      t.pieces.emplace_back(buffer.data(), got);
      t.piece_bytes += got;
    } else {
      t.text.append(buffer.data(), got);
    }
    t.total += got;
    t.received = t.total;
    SetEvent(t.wake.get());
    if (t.one_read) return true;
  }
}

// The request's thread.
void Work(const std::shared_ptr<cHTTPTransfer>& transfer) {
  cHTTPTransfer& t = *transfer;
  {
    auto peers = PeersOf(t.host, t.port, t.proxy);
    std::lock_guard<std::mutex> hold(t.lock);
    t.peers = std::move(peers);
  }
  if (HINTERNET h = SendFollowing(t)) {
    t.headers_in = true;
    SetEvent(t.wake.get());
    // A file is stored only from a 200 answer.
    if (!t.to_file || t.status == HTTP_STATUS_OK) t.whole = ReadBody(t, h);
  }
  if (t.body_ended)
    CloseRequest(t);
  else
    GiveUpRequest(t);
  t.done = true;
  SetEvent(t.wake.get());
}

// Closes an abandoned request, then the other handles, in that order. Closing
// the request ends a pending call where the platform allows it (the
// transfer's thread ends at its next return otherwise); it may also read
// what the server still sends, so it runs on a thread of its own.
void CloseAside(std::vector<HINTERNET> handles) {
  std::erase(handles, nullptr);
  if (handles.empty()) return;
  try {
    std::thread([handles] {
      for (HINTERNET h : handles) InternetCloseHandle(h);
    }).detach();
  } catch (...) {
    for (HINTERNET h : handles) InternetCloseHandle(h);
  }
}

}  // namespace

std::wstring basUpdate::SystemWords(uint32_t code) {
  std::wstring words = mUtility::GetSystemMessageText(code);
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' '))
    words.pop_back();
  return words.empty() ? L"错误 " + std::to_wstring(code) : words;
}

cHTTP::~cHTTP() { CloseHTTP(); }

bool cHTTP::OpenHTTP(std::wstring_view host, std::wstring_view user_agent, int32_t port,
                     int32_t access_type, std::wstring_view proxy, std::wstring_view user_name,
                     std::wstring_view password) {
  CloseHTTP();
  if (port < 0 || port > 65535) {
    LogFailure(L"(HTTP.OpenHTTP)", L"port " + std::to_wstring(port));
    return false;
  }
  const AnsiArg agent(user_agent), proxy_text(proxy);
  session_ = InternetOpenA(agent.get(), static_cast<DWORD>(access_type), proxy_text.get(),
                           nullptr, 0);
  if (!session_) {
    LogLastError(L"(HTTP.OpenHTTP)", L"InternetOpen");
    return false;
  }
  // The connections made through this session inherit its time-outs.
  const std::pair<DWORD, DWORD> timeouts[] = {
      {INTERNET_OPTION_CONNECT_TIMEOUT, kConnectTimeoutMs},
      {INTERNET_OPTION_SEND_TIMEOUT, kReceiveTimeoutMs},
      {INTERNET_OPTION_RECEIVE_TIMEOUT, kReceiveTimeoutMs},
      {INTERNET_OPTION_DATA_SEND_TIMEOUT, kReceiveTimeoutMs},
      {INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, kReceiveTimeoutMs},
  };
  for (auto [option, ms] : timeouts) InternetSetOptionA(session_, option, &ms, sizeof(ms));
  const AnsiArg server(host), user(user_name), pass(password);
  connection_ = InternetConnectA(session_, server.get(), static_cast<INTERNET_PORT>(port),
                                 user.get(), pass.get(), INTERNET_SERVICE_HTTP, 0, 0);
  if (!connection_) {
    LogLastError(L"(HTTP.OpenHTTP)", L"InternetConnect");
    CloseHTTP();
    return false;
  }
  host_ = host;
  port_ = port;
  proxy_ = access_type == kAccessProxy ? std::wstring(proxy) : std::wstring();
  if (access_type == kAccessProxy && !proxy.empty()) SetProxy(proxy);
  return true;
}

void* cHTTP::Abandon() {
  if (!running_) return nullptr;
  cHTTPTransfer& t = *running_;
  HINTERNET request = nullptr;
  std::vector<sockaddr_storage> peers;
  {
    std::lock_guard<std::mutex> hold(t.lock);
    t.abandoned = true;
    request = std::exchange(t.request, nullptr);
    t.pieces.clear();
    peers = t.peers;
  }
  t.room.notify_all();
  t.file.reset();
  if (!t.temp_file.empty()) DeleteFileW(t.temp_file.c_str());
  // Given up: the connection ends now, not when the request's thread next
  // hears from the server.
  if (request || !t.done) ShutConnectionsTo(peers);
  running_.reset();
  return request;
}

void cHTTP::CloseHTTP() {
  if (HINTERNET request = Abandon()) {
    CloseAside({request, connection_, session_});
  } else {
    if (connection_) InternetCloseHandle(connection_);
    if (session_) InternetCloseHandle(session_);
  }
  connection_ = nullptr;
  session_ = nullptr;
  ++closes_;
}

bool cHTTP::SetProxy(std::wstring_view proxy) {
  // Without a session the option would set the whole process's proxy.
  if (!session_) return false;
  const std::string text = "http://" + text::ToAnsi(proxy);
  AnsiProxyInfo info{INTERNET_OPEN_TYPE_PROXY, text.c_str(), nullptr};
  return InternetSetOptionA(session_, INTERNET_OPTION_PROXY, &info, sizeof(info)) != FALSE;
}

std::shared_ptr<cHTTPTransfer> cHTTP::NewTransfer(const HTTPRequestText& request,
                                                  bool reload) const {
  auto t = std::make_shared<cHTTPTransfer>();
  t->connection = connection_;
  t->method = text::ToAnsi(request.Method);
  t->path = text::ToAnsi(request.Path);
  t->headers = text::ToAnsi(request.Headers);
  t->body = text::ToAnsi(request.Body);
  // Redirects are followed here, counted and checked; a reloaded body is not
  // also written into the system cache: the caller stores it, and under Wine
  // the second copy halves the download speed.
  t->flags = INTERNET_FLAG_NO_AUTO_REDIRECT |
             (reload ? (INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE |
                        INTERNET_FLAG_NO_CACHE_WRITE)
                     : 0);
  t->host = host_;
  t->port = port_;
  t->proxy = proxy_;
  t->max_bytes = limits_.max_bytes;
  t->buffer_size = static_cast<DWORD>(BUFFERSIZE());
  return t;
}

bool cHTTP::Run(const std::shared_ptr<cHTTPTransfer>& transfer, const std::wstring& progress_path,
                bool report) {
  cHTTPTransfer& t = *transfer;
  running_ = transfer;
  const uint32_t closes_before = closes_;
  try {
    std::thread([transfer] { Work(transfer); }).detach();
  } catch (...) {
    running_.reset();
    refusal_ = L"无法启动网络传输。";
    return false;
  }
  const uint64_t start = GetTickCount64();
  // The last time the transfer made headway (the start, the headers, each
  // kSlowBytes of body).
  uint64_t mark_time = start, mark_bytes = 0, reported = 0;
  bool headers_seen = false;
  for (;;) {
    const bool done = t.done;
    DWORD write_error = 0;
    if (t.to_file && !StorePieces(t, write_error)) {
      CloseAside({Abandon()});
      refusal_ = L"无法写入临时文件：" + SystemWords(write_error);
      return false;
    }
    if (t.headers_in && !headers_seen) {
      headers_seen = true;
      mark_time = GetTickCount64();
      if (report) DownloadProgress.Raise(progress_path, 0);
    }
    const uint64_t received = t.received;
    if (report && received != reported && closes_ == closes_before) {
      reported = received;
      DownloadProgress.Raise(progress_path,
                             static_cast<int32_t>(std::min<uint64_t>(received, INT32_MAX)));
    }
    if (closes_ != closes_before) {
      // CloseHTTP in a handler abandoned the transfer already.
      refusal_ = L"传输已取消。";
      return false;
    }
    if (done) break;
    const uint64_t now = GetTickCount64();
    if (received - mark_bytes >= kSlowBytes) {
      mark_bytes = received;
      mark_time = now;
    }
    std::wstring stop;
    if (now - start >= limits_.deadline_ms) {
      stop = L"服务器未能在 " + std::to_wstring(limits_.deadline_ms / 1000) +
             L" 秒内完成传送，已停止。";
    } else if (now - mark_time >= kSlowWindowMs) {
      stop = headers_seen ? L"服务器在 " + std::to_wstring(kSlowWindowMs / 1000) +
                                L" 秒内传送的数据不足 " + Kilobytes(kSlowBytes) + L"，已停止。"
                          : L"服务器在 " + std::to_wstring(kSlowWindowMs / 1000) +
                                L" 秒内没有应答，已停止。";
    }
    if (!stop.empty()) {
      CloseAside({Abandon()});
      refusal_ = stop;
      return false;
    }
    const HANDLE wake = t.wake.get();
    MsgWaitForMultipleObjectsEx(1, &wake, kWaitSliceMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (cpu_platform::PumpMessages() == cpu_platform::kQuitTaken) {
      CloseAside({Abandon()});
      refusal_ = L"传输已取消。";
      return false;
    }
  }
  running_.reset();
  refusal_ = t.refusal;
  return true;
}

bool cHTTP::SendRequestEx(std::wstring_view remote_path, std::wstring_view local_file,
                          std::wstring_view method, bool reload) {
  const HTTPRequestText request = PrepareRequest(remote_path, method);
  refusal_.clear();
  if (!connection_) {
    LogError(ERROR_INVALID_HANDLE, L"(HTTP.SendRequestEx)", L"HttpSendRequest " + request.Path);
    return false;
  }
  const std::wstring target(local_file);
  // A file step that failed: why, in the system's words, and the log.
  auto file_failed = [&](const wchar_t* said, const std::wstring& what) {
    const DWORD error = GetLastError();
    refusal_ = said + SystemWords(error);
    LogError(error, L"(HTTP.SendRequestEx)", what);
  };
  const std::wstring temp = TempFileBeside(target);
  if (temp.empty()) {
    file_failed(L"无法创建临时文件：", L"temporary file beside " + target);
    return false;
  }
  // Its writes are the program's own, not a user's, while it exists.
  working_files::Add(temp);
  auto transfer = NewTransfer(request, reload);
  transfer->to_file = true;
  transfer->temp_file = temp;
  transfer->file.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!transfer->file) {
    file_failed(L"无法创建临时文件：", temp);
    DeleteFileW(temp.c_str());
    working_files::Remove(temp);
    return false;
  }
  if (!Run(transfer, request.Path, true)) {
    LogFailure(L"(HTTP.SendRequestEx)", refusal_ + L" " + request.Path);
    working_files::Remove(temp);
    return false;
  }
  cHTTPTransfer& t = *transfer;
  t.file.reset();
  last_status_ = t.status;
  bool ok = false;
  if (!t.refusal.empty()) {
    LogFailure(L"(HTTP.SendRequestEx)", t.refusal + L" " + request.Path);
  } else if (!t.failed_call.empty() && t.status == 0) {
    LogError(t.error, L"(HTTP.SendRequestEx)", t.failed_call + L" " + request.Path);
  } else if (t.status != HTTP_STATUS_OK) {
    LogFailure(L"(HTTP.SendRequestEx)",
               L"status " + std::to_wstring(t.status) + L" for " + request.Path);
  } else if (!t.whole) {
    LogError(t.error, L"(HTTP.SendRequestEx)", t.failed_call + L" " + request.Path);
  } else if (t.total == 0 || (t.expected && *t.expected != t.total)) {
    LogFailure(L"(HTTP.SendRequestEx)",
               L"body of " + std::to_wstring(t.total) + L" bytes for " + request.Path);
  } else {
    ok = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    if (!ok) file_failed(L"无法保存下载的文件：", target);
  }
  if (!ok) DeleteFileW(temp.c_str());
  working_files::Remove(temp);
  if (ok) DownloadFinish.Raise(request.Path);
  return ok;
}

std::wstring cHTTP::SendRequest(std::wstring_view remote_path, std::wstring_view method,
                                bool reload, bool return_nothing) {
  const HTTPRequestText request = PrepareRequest(remote_path, method);
  refusal_.clear();
  if (!connection_) {
    LogError(ERROR_INVALID_HANDLE, L"(HTTP.SendRequest)", L"HttpSendRequest " + request.Path);
    return {};
  }
  auto transfer = NewTransfer(request, reload);
  transfer->one_read = return_nothing;
  transfer->max_bytes = std::min(transfer->max_bytes ? transfer->max_bytes : kMaxTextBytes,
                                 kMaxTextBytes);
  if (!Run(transfer, request.Path, false)) {
    LogFailure(L"(HTTP.SendRequest)", refusal_ + L" " + request.Path);
    return {};
  }
  const cHTTPTransfer& t = *transfer;
  if (!t.refusal.empty()) {
    LogFailure(L"(HTTP.SendRequest)", t.refusal + L" " + request.Path);
    return {};
  }
  if (t.status == 0) {
    LogError(t.error, L"(HTTP.SendRequest)", t.failed_call + L" " + request.Path);
    return {};
  }
  if (return_nothing) return {};
  return text::FromAnsi(t.text);
}

void cHTTP::DeleteCache(std::wstring_view url) {
  DeleteUrlCacheEntryA(AnsiArg(url).bytes().c_str());
}

bool cHTTP::SetCookies(void* request_handle, std::wstring_view header) {
  const std::string line = text::ToAnsi(header) + "\r\n";
  return HttpAddRequestHeadersA(request_handle, line.c_str(), static_cast<DWORD>(line.size()),
                                HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE) != FALSE;
}

bool cHTTP::GetCookie(std::wstring_view url, std::wstring_view cookie_name, std::wstring& cookie) {
  char buffer[256] = {};
  DWORD size = sizeof(buffer);
  const BOOL ok = InternetGetCookieA(AnsiArg(url).bytes().c_str(), AnsiArg(cookie_name).get(),
                                     buffer, &size);
  // The call answers the length it wrote; the rest of the buffer is not the cookie.
  cookie = ok ? TrimText(text::FromAnsi(std::string_view(buffer, std::min<DWORD>(size, 255))))
              : std::wstring();
  return ok != FALSE;
}

bool cHTTP::SetCookie(std::wstring_view url, std::wstring_view cookie_name,
                      std::wstring_view cookie_data) {
  return InternetSetCookieA(AnsiArg(url).bytes().c_str(), AnsiArg(cookie_name).get(),
                            AnsiArg(cookie_data).bytes().c_str()) != FALSE;
}

bool cHTTP::IsConnectionReady() {
  const connected_state::Answer a = connected_state::Query(512);
  connection_type_ = ConnectionTypeFromFlags(a.flags);
  connection_name_ = TrimText(text::FromAnsi(a.name));
  return a.ok;
}
