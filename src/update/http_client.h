// cHTTP: the HTTP client, a thin object over the platform's Internet functions
// (Win32 only). One object holds one Internet session and one HTTP connection
// to one host at a time; OpenHTTP closes what is open first, so one object
// serves many hosts in turn. Texts handed to the Internet functions are code
// page 936 bytes. User-interface thread only: between the reads of a download
// the thread's message loop runs, and a handler that calls CloseHTTP there
// ends the transfer at its next read.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/event.h"
#include "update/http_base.h"

class cHTTP : public cHTTPBase {
 public:
  cHTTP() = default;
  ~cHTTP();  // closes what is still open
  cHTTP(const cHTTP&) = delete;
  cHTTP& operator=(const cHTTP&) = delete;

  // Access types of OpenHTTP.
  static constexpr int32_t kAccessPreconfig = 0;
  static constexpr int32_t kAccessDirect = 1;
  static constexpr int32_t kAccessProxy = 3;

  // Opens a session (user agent, access type, proxy) and a connection to
  // host:port. With access type 3 and a proxy, the session's proxy is set again
  // through SetProxy. False (and nothing open) when either fails or the port
  // lies outside 0 to 65535 (0: the service's own port).
  bool OpenHTTP(std::wstring_view host, std::wstring_view user_agent, int32_t port,
                int32_t access_type, std::wstring_view proxy, std::wstring_view user_name,
                std::wstring_view password);
  // Closes the connection, then the session.
  void CloseHTTP();
  // Sets the open session's proxy to "http://" followed by the proxy text;
  // False when no session is open.
  bool SetProxy(std::wstring_view proxy);

  // Requests the remote path and stores the body in the local file. True only
  // for status 200 with a body of at least one byte that arrived whole (as
  // long as the Content-Length, when the server gives one). The body goes to a
  // temporary file beside the target, which replaces the target only then; on
  // any failure the target is left as it was. DownloadProgress reports 0
  // before the first read and the total after every read; DownloadFinish
  // follows a stored body.
  bool SendRequestEx(std::wstring_view remote_path, std::wstring_view local_file,
                     std::wstring_view method, bool reload);
  // Requests the remote path and answers the body decoded from code page 936,
  // whatever the status; empty text when the request fails, or with
  // return_nothing (one read is still made).
  std::wstring SendRequest(std::wstring_view remote_path, std::wstring_view method, bool reload,
                           bool return_nothing);

  // Removes the URL's entry from the system's Internet cache.
  void DeleteCache(std::wstring_view url);
  // Adds the text and CR LF to a request's headers (add, replacing a header of
  // the same name).
  static bool SetCookies(void* request_handle, std::wstring_view header);
  // The cookie text for the URL, as long as the call answers (at most 255
  // characters).
  static bool GetCookie(std::wstring_view url, std::wstring_view cookie_name, std::wstring& cookie);
  static bool SetCookie(std::wstring_view url, std::wstring_view cookie_name,
                        std::wstring_view cookie_data);

  // Asks the connected state; sets ConnectionType and ConnectionName from it and
  // answers whether the call succeeded.
  bool IsConnectionReady();

  // The remote path (with the query when fields were appended) and the bytes
  // received so far.
  Event<const std::wstring&, int32_t> DownloadProgress;
  Event<const std::wstring&> DownloadFinish;

 private:
  void* OpenRequest(const HTTPRequestText& request, bool reload);
  bool Transfer(void* request, const std::wstring& remote_path, const std::wstring& temp_file);

  void* session_ = nullptr;
  void* connection_ = nullptr;
  // Counts CloseHTTP calls: a close during a transfer also closed its request.
  uint32_t closes_ = 0;
  uint64_t last_pump_ms_ = 0;
};
