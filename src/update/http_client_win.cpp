#include <windows.h>
#include <wininet.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "foundation/working_files.h"
#include "update/connected_state.h"
#include "update/http_client.h"

namespace {

// The message loop runs at most this often during a download: often enough
// for a close button, seldom enough not to slow the reads.
constexpr uint64_t kPumpIntervalMs = 50;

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

void LogLastError(std::wstring_view tag, std::wstring_view what) {
  errors::SetErrorFromHResult(static_cast<int32_t>(GetLastError()), what);
  basCoreEngine::WriteErrorLog(tag);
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

std::wstring TempFileBeside(const std::wstring& target) {
  wchar_t name[MAX_PATH + 1] = {};
  const std::wstring folder = FileFuncs().GetFilePath(target);
  const std::wstring in = folder.empty() ? L"." : FileFuncs().GetFixPath(folder);
  if (!GetTempFileNameW(in.c_str(), L"kvd", 0, name)) return {};
  return name;
}

}  // namespace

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
  const AnsiArg server(host), user(user_name), pass(password);
  connection_ = InternetConnectA(session_, server.get(), static_cast<INTERNET_PORT>(port),
                                 user.get(), pass.get(), INTERNET_SERVICE_HTTP, 0, 0);
  if (!connection_) {
    LogLastError(L"(HTTP.OpenHTTP)", L"InternetConnect");
    CloseHTTP();
    return false;
  }
  if (access_type == kAccessProxy && !proxy.empty()) SetProxy(proxy);
  return true;
}

void cHTTP::CloseHTTP() {
  if (connection_) InternetCloseHandle(connection_);
  if (session_) InternetCloseHandle(session_);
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

void* cHTTP::OpenRequest(const HTTPRequestText& request, bool reload) {
  if (!connection_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const AnsiArg method(request.Method), path(request.Path);
  // A reloaded body is not also written into the system cache: the caller
  // stores it, and under Wine the second copy halves the download speed.
  const DWORD flags = reload ? (INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE |
                                INTERNET_FLAG_NO_CACHE_WRITE)
                             : 0;
  HINTERNET h = HttpOpenRequestA(connection_, method.get(), path.get(), "HTTP/1.1", nullptr,
                                 nullptr, flags, 0);
  if (!h) return nullptr;
  AnsiArg headers(request.Headers), body(request.Body);
  if (!HttpSendRequestA(h, headers.get(), headers.size(),
                        const_cast<char*>(body.get()), body.size())) {
    const DWORD error = GetLastError();
    InternetCloseHandle(h);
    SetLastError(error);
    return nullptr;
  }
  return h;
}

bool cHTTP::SendRequestEx(std::wstring_view remote_path, std::wstring_view local_file,
                          std::wstring_view method, bool reload) {
  const HTTPRequestText request = PrepareRequest(remote_path, method);
  const uint32_t closes_before = closes_;
  HINTERNET h = OpenRequest(request, reload);
  if (!h) {
    LogLastError(L"(HTTP.SendRequestEx)", L"HttpSendRequest " + request.Path);
    return false;
  }
  bool ok = false;
  const DWORD status = StatusCode(h);
  DownloadProgress.Raise(request.Path, 0);
  if (status != HTTP_STATUS_OK) {
    LogFailure(L"(HTTP.SendRequestEx)",
               L"status " + std::to_wstring(status) + L" for " + request.Path);
  } else {
    const std::wstring target(local_file);
    const std::wstring temp = TempFileBeside(target);
    if (temp.empty()) {
      LogLastError(L"(HTTP.SendRequestEx)", L"temporary file beside " + target);
    } else {
      // Its writes are the program's own, not a user's, while it exists.
      working_files::Add(temp);
      ok = Transfer(h, request.Path, temp) &&
           MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
      if (!ok) DeleteFileW(temp.c_str());
      working_files::Remove(temp);
    }
  }
  // A CloseHTTP meanwhile closed the request together with its connection.
  if (closes_ == closes_before) InternetCloseHandle(h);
  if (ok) DownloadFinish.Raise(request.Path);
  return ok;
}

// Reads the body into the temporary file; true when it arrived whole.
bool cHTTP::Transfer(void* request, const std::wstring& remote_path,
                     const std::wstring& temp_file) {
  const std::optional<uint64_t> expected = ContentLength(request);
  win::FileHandle file(CreateFileW(temp_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    LogLastError(L"(HTTP.SendRequestEx)", temp_file);
    return false;
  }
  std::vector<char> buffer(static_cast<size_t>(BUFFERSIZE()));
  uint64_t total = 0;
  last_pump_ms_ = 0;
  for (;;) {
    DWORD got = 0;
    if (!InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
      LogLastError(L"(HTTP.SendRequestEx)", L"read of " + remote_path);
      return false;
    }
    if (got > 0) {
      DWORD written = 0;
      if (!WriteFile(file.get(), buffer.data(), got, &written, nullptr) || written != got) {
        LogLastError(L"(HTTP.SendRequestEx)", temp_file);
        return false;
      }
      total += got;
    }
    DownloadProgress.Raise(remote_path, static_cast<int32_t>(std::min<uint64_t>(total, INT32_MAX)));
    if (got == 0) break;
    const uint64_t now = GetTickCount64();
    if (now - last_pump_ms_ >= kPumpIntervalMs) {
      last_pump_ms_ = now;
      cpu_platform::PumpMessages();
    }
  }
  if (total == 0 || (expected && *expected != total)) {
    LogFailure(L"(HTTP.SendRequestEx)", L"body of " + std::to_wstring(total) + L" bytes for " +
                                            remote_path);
    return false;
  }
  return true;
}

std::wstring cHTTP::SendRequest(std::wstring_view remote_path, std::wstring_view method,
                                bool reload, bool return_nothing) {
  const HTTPRequestText request = PrepareRequest(remote_path, method);
  HINTERNET h = OpenRequest(request, reload);
  if (!h) {
    LogLastError(L"(HTTP.SendRequest)", L"HttpSendRequest " + request.Path);
    return {};
  }
  std::vector<char> buffer(static_cast<size_t>(BUFFERSIZE()));
  std::string body;
  for (;;) {
    DWORD got = 0;
    if (!InternetReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got) || got == 0)
      break;
    body.append(buffer.data(), got);
    if (return_nothing) break;
  }
  InternetCloseHandle(h);
  if (return_nothing) return {};
  return text::FromAnsi(body);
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
