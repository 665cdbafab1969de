// cHTTP: the HTTP client, a thin object over the platform's Internet functions
// (Win32 only). One object holds one Internet session and one HTTP connection
// to one host at a time; OpenHTTP closes what is open first, so one object
// serves many hosts in turn. Texts handed to the Internet functions are code
// page 936 bytes.
//
// A request's network work (name look-up, connection, headers, body) runs on
// a thread of its own; the calling thread (the user-interface thread) waits
// for it running its message loop, so its windows keep answering. A handler
// that calls CloseHTTP meanwhile ends the request at once: it is abandoned,
// its partial file removed, and the call answers false. Every request has
// time-outs and a deadline (see Limits), follows at most kMaxRedirects
// redirects itself and only on the same host and port, and stops a body
// larger than its limit.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/event.h"
#include "update/http_base.h"

struct cHTTPTransfer;

namespace basUpdate {
// The system's words for an error code ("磁盘空间不足" and the like).
std::wstring SystemWords(uint32_t code);
}  // namespace basUpdate

class cHTTP : public cHTTPBase {
 public:
  // Time-outs of the Internet functions for connecting, sending and each
  // receive, and the slowest transfer that goes on: less than kSlowBytes in
  // kSlowWindowMs (before the headers: no answer in that time) stops it.
  static constexpr uint32_t kConnectTimeoutMs = 15000;
  static constexpr uint32_t kReceiveTimeoutMs = 15000;
  static constexpr uint32_t kSlowWindowMs = 15000;
  static constexpr uint64_t kSlowBytes = 1024;
  static constexpr int32_t kMaxRedirects = 5;
  // What one request may take unless SetLimits says otherwise.
  static constexpr uint32_t kDefaultDeadlineMs = 10 * 60 * 1000;
  static constexpr uint64_t kDefaultMaxBytes = 256ull << 20;
  // A body answered as text is held in memory: never more than this.
  static constexpr uint64_t kMaxTextBytes = 4ull << 20;

  // The limits of the following requests: the most body bytes (a larger
  // Content-Length is refused before the body, a body that grows past it is
  // stopped) and the time from the request to its last byte.
  struct Limits {
    uint64_t max_bytes = kDefaultMaxBytes;
    uint32_t deadline_ms = kDefaultDeadlineMs;
  };
  void SetLimits(const Limits& limits) { limits_ = limits; }
  const Limits& limits() const { return limits_; }
  // Why the last request was stopped or refused (a limit, a time-out, a
  // redirect, a close), in the update window's words; empty when it was not.
  const std::wstring& LastRefusal() const { return refusal_; }
  // The status the server answered the last file request with (0: none came).
  uint32_t LastStatus() const { return last_status_; }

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
  // long as the Content-Length, when the server gives one) within the limits.
  // The body goes to a temporary file ("kvd*.tmp") beside the target, which
  // replaces the target only then; on any failure the target is left as it
  // was and the temporary file removed. DownloadProgress reports 0 once the
  // headers arrived and the total as the body arrives; DownloadFinish
  // follows a stored body.
  bool SendRequestEx(std::wstring_view remote_path, std::wstring_view local_file,
                     std::wstring_view method, bool reload);
  // Requests the remote path and answers the body decoded from code page 936,
  // whatever the status; empty text when the request fails or is stopped, or
  // with return_nothing (one read is still made).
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
  std::shared_ptr<cHTTPTransfer> NewTransfer(const HTTPRequestText& request, bool reload) const;
  // Runs the transfer on its thread and waits, pumping messages; false when
  // it was abandoned (a close, the deadline, too slow, the quit message).
  bool Run(const std::shared_ptr<cHTTPTransfer>& transfer, const std::wstring& progress_path,
           bool report);
  // Gives up the running transfer (its file removed at once) and answers its
  // open request for the caller to close.
  void* Abandon();

  void* session_ = nullptr;
  void* connection_ = nullptr;
  std::wstring host_;
  int32_t port_ = 0;
  std::wstring proxy_;
  Limits limits_;
  std::wstring refusal_;
  uint32_t last_status_ = 0;
  std::shared_ptr<cHTTPTransfer> running_;
  // Counts CloseHTTP calls: a close during a transfer abandoned it.
  uint32_t closes_ = 0;
};
