// The HTTP client against real servers on 127.0.0.1 through the platform's
// Internet functions (Wine's WinINet): downloads checked against curl's copy of
// the same URL, the failures that must leave an old file alone, misbehaving
// servers that must neither hold the window thread nor run past the limits,
// the proxy, form fields as they arrive, cookies and the cache.
#include "update/test_server.h"  // winsock2 before windows.h
#include "update/answer_watch.h"
#include "update/small_folder.h"

#include <gtest/gtest.h>
#include <wininet.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/text_codec.h"
#include "support/test_support.h"
#include "update/http_client.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempFolder;
using testing_support::WriteAll;
using update_test::TestServer;

// Written to the target before a download that must fail, so that a cut or replaced file is
// noticed.
const std::string kOldContent = "the old file stays";

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The server is started once for the whole suite and shared. Its request counts therefore run on
// from test to test, and a test that needs a count must take the difference.
class HttpClient : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    try {
      server_ = new TestServer();
    } catch (const std::exception& e) {
      // The text is kept because the failure is reported later, in SetUp, where it fails each test
      // with its reason.
      start_error_ = e.what();
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // A fatal failure here keeps the test body from running, so server() is not used on a null
  // pointer.
  void SetUp() override { ASSERT_NE(server_, nullptr) << start_error_; }
  TestServer& server() { return *server_; }

  // Direct access keeps the machine's proxy settings out of the tests. A true answer does not mean
  // that a server is listening: the test with the refused port opens as well, and the request then
  // fails.
  bool Open(cHTTP& http, int port) {
    return http.OpenHTTP(L"127.0.0.1", cHTTP::DefaultUserAgent(), port, cHTTP::kAccessDirect, L"",
                         L"", L"");
  }

  // The names of the files in a folder.
  static std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    // The folder must end with a backslash, since "*" is put straight behind it. The order is
    // whatever the file system gives, so a caller that expects several names has to sort them. A
    // folder that cannot be searched looks like an empty one.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      // Leaves out "." and ".." along with real folders.
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
  }

  static TestServer* server_;
  static std::string start_error_;
};
TestServer* HttpClient::server_ = nullptr;
std::string HttpClient::start_error_;

struct BodyCase {
  int size;
  int buffer_size;
};

TEST_F(HttpClient, BodiesAreStoredAsCurlReceivesThem) {
  // The sizes sit on the edges of the read loop: a single byte, exactly one buffer, exactly two, a
  // body smaller than the buffer, and 1 MiB, which is 16 buffers of 65536 or 256 of 4096. A body
  // that fills its last buffer exactly must still be seen to end.
  const BodyCase cases[] = {{1, 65536}, {4096, 4096}, {8192, 4096}, {4096, 65536},
                            {1 << 20, 65536}, {1 << 20, 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes read " << c.buffer_size << " at a time");
    TempFolder folder;
    const std::wstring target = folder / L"下载.bin";
    // The old file is there first, so a good download is shown to replace it.
    WriteAll(target, kOldContent);
    cHTTP http;
    http.SetBUFFERSIZE(c.buffer_size);
    std::vector<int32_t> progress;
    int finished = 0;
    auto p = http.DownloadProgress.Subscribe(
        [&](const std::wstring& path, int32_t bytes) {
          EXPECT_EQ(path, L"/bytes/" + std::to_wstring(c.size));
          progress.push_back(bytes);
        });
    auto f = http.DownloadFinish.Subscribe([&](const std::wstring&) { ++finished; });
    ASSERT_TRUE(Open(http, server().port()));
    const std::wstring path = L"/bytes/" + std::to_wstring(c.size);
    EXPECT_TRUE(http.SendRequestEx(path, target, L"get", true));
    http.CloseHTTP();

    std::string curl_hash, file_hash;
    server().Sha256BesideCurl(path, target, curl_hash, file_hash);
    // A SHA-256 in hex has 64 digits. Without this check two empty hashes from a failed run would
    // count as equal.
    EXPECT_EQ(curl_hash.size(), 64u);
    EXPECT_EQ(file_hash, curl_hash);
    ASSERT_FALSE(progress.empty());
    // Progress is reported once with 0 before the data, does not fall, and ends at the full size.
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), c.size);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(finished, 1);
    // Just the target is left: a temporary file that stayed behind would be a second name.
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::wstring>{L"下载.bin"});
  }
}

TEST_F(HttpClient, ABodyWithoutLengthEndsAtTheClose) {
  TempFolder folder;
  const std::wstring target = folder / L"nolength.bin";
  cHTTP http;
  ASSERT_TRUE(Open(http, server().port()));
  // Without a declared length the client has nothing to compare the size with, so the comparison
  // with curl's copy shows that the whole body came.
  EXPECT_TRUE(http.SendRequestEx(L"/nolength/70000", target, L"GET", true));
  std::string curl_hash, file_hash;
  server().Sha256BesideCurl(L"/nolength/70000", target, curl_hash, file_hash);
  EXPECT_EQ(file_hash, curl_hash);
}

// What goes wrong in one failed download. With refused_port the path does not matter, because no
// server is reached.
struct FailureCase {
  const wchar_t* what;
  const wchar_t* path;
  bool refused_port;
};

TEST_F(HttpClient, FailedDownloadsLeaveTheOldFile) {
  const FailureCase cases[] = {
      {L"empty body", L"/bytes/0", false},
      {L"not found", L"/status/404", false},
      {L"server error", L"/status/500", false},
      {L"body cut short", L"/cut/20000/5000", false},
      {L"refused port", L"/bytes/100", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.what));
    TempFolder folder;
    const std::wstring target = folder / L"KorvantaUpdateInfo.zip";
    // With an old file in place, a failure that had already opened or emptied the target would
    // show.
    WriteAll(target, kOldContent);
    cHTTP http;
    int finished = 0;
    auto f = http.DownloadFinish.Subscribe([&](const std::wstring&) { ++finished; });
    const int port = c.refused_port ? update_test::RefusedPort() : server().port();
    ASSERT_TRUE(Open(http, port));
    EXPECT_FALSE(http.SendRequestEx(c.path, target, L"GET", true));
    const auto kept = ReadAll(target);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), kOldContent);
    // The one name left is the old file, so the partial download was removed, also where the body
    // broke off in the middle.
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::wstring>{L"KorvantaUpdateInfo.zip"});
    // The finish event stands for a stored file and must not fire for a failure.
    EXPECT_EQ(finished, 0);
  }
}

TEST_F(HttpClient, CloseInAProgressHandlerEndsTheTransfer) {
  TempFolder folder;
  const std::wstring target = folder / L"trickle.bin";
  WriteAll(target, kOldContent);
  cHTTP http;
  http.SetBUFFERSIZE(4096);
  int32_t seen = 0;
  auto p = http.DownloadProgress.Subscribe([&](const std::wstring&, int32_t bytes) {
    seen = bytes;
    // The handler runs inside SendRequestEx, so the client is closed while its own transfer is
    // still on the stack. The report of 0 bytes is let through so that the close falls after real
    // data.
    if (bytes > 0) http.CloseHTTP();
  });
  ASSERT_TRUE(Open(http, server().port()));
  EXPECT_FALSE(http.SendRequestEx(L"/trickle/40960/4096", target, L"GET", true));
  // Still the first 4096 bytes: after the close no further progress is reported.
  EXPECT_EQ(seen, 4096);
  const auto kept = ReadAll(target);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), kOldContent);
  EXPECT_EQ(FilesIn(folder.path()), std::vector<std::wstring>{L"trickle.bin"});
}

// A window whose posted message closes the client: the download runs the
// message loop between its reads.
constexpr UINT kCloseMessage = WM_APP + 82;
// The window procedure is a plain function with no access to the test's client, so the client is
// reached through this pointer. It must be set before the message can be dispatched.
cHTTP* g_closing = nullptr;
// Shows that the message was really handled, since the request could also fail for some other
// reason.
int g_close_messages = 0;

LRESULT CALLBACK ClosingWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kCloseMessage) {
    ++g_close_messages;
    g_closing->CloseHTTP();
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

TEST_F(HttpClient, WindowMessagesRunDuringADownload) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ClosingWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KorvantaHttpPumpTest";
  RegisterClassW(&wc);
  // HWND_MESSAGE makes a message-only window, which is not shown and needs no desktop space.
  HWND window = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);

  TempFolder folder;
  const std::wstring target = folder / L"pumped.bin";
  cHTTP http;
  http.SetBUFFERSIZE(4096);
  g_closing = &http;
  ASSERT_TRUE(Open(http, server().port()));
  // Posted before the request starts, so it waits in this thread's queue. The test itself runs no
  // message loop, and only one run by the download can deliver it.
  PostMessageW(window, kCloseMessage, 0, 0);
  EXPECT_FALSE(http.SendRequestEx(L"/trickle/40960/4096", target, L"GET", true));
  EXPECT_EQ(g_close_messages, 1);
  // There was no old file here, so the folder must be empty: neither a target nor a temporary
  // file.
  EXPECT_TRUE(FilesIn(folder.path()).empty());
  DestroyWindow(window);
}

// A window of the test's thread, for the answer watch.
HWND MakeWatchedWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KorvantaHttpWatchTest";
  RegisterClassW(&wc);
  // The window belongs to the calling thread and can answer WM_NULL only while that thread handles
  // messages. That makes it a measure of whether a request blocks its thread.
  return CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance,
                       nullptr);
}

// Servers that misbehave: each request ends in time with its reason, its
// connection ends with it (neither the rest of a body declared far too large
// and sent as fast as it is taken, nor a server that sends a byte now and
// then keeps it), the window thread answers within a second throughout, the
// old file stays and no temporary file is left.
TEST_F(HttpClient, MisbehavingServersNeitherHoldTheWindowNorRunPastTheLimits) {
  struct Case {
    const char* what;
    const wchar_t* path;
    uint64_t max_bytes;
    const wchar_t* reason;  // a part of LastRefusal
    uint64_t within_ms;     // from the request to its answer
  };
  // The time the client gives a slow server before it stops; the rows add 10 seconds for the rest
  // of the work.
  const uint64_t slow = cHTTP::kSlowWindowMs;
  // At one byte a second 100000 bytes would take over 27 hours, so only the check on the rate can
  // end those rows in time. The rows with 2048 allowed are refused by size: by the declared length
  // where there is one, otherwise by the bytes that arrive. The flood's 10737418240 does not fit
  // in 32 bits, so its length has to be read wider than that.
  const Case cases[] = {
      {"one byte a second", L"/drip/100000", 1 << 20, L"秒内传送的数据不足", slow + 10000},
      {"headers, then nothing", L"/stall/100000", 1 << 20, L"秒内传送的数据不足", slow + 10000},
      {"a redirect to itself", L"/loop/0", 1 << 20, L"转向超过 5 次", 10000},
      {"declared larger than allowed", L"/bytes/10485760", 2048, L"服务器声明的大小", 10000},
      {"sent larger than allowed", L"/nolength/10485760", 2048, L"服务器发送的数据超过允许的",
       10000},
      {"a redirect to another host", L"/away/100", 1 << 20, L"其他主机（localhost:", 10000},
      {"10 GB declared, sent as fast as taken", L"/flood/10737418240", 2048, L"服务器声明的大小",
       10000},
      {"a byte every 12 seconds", L"/sparse/100000/12", 1 << 20, L"秒内传送的数据不足",
       slow + 10000},
  };
  HWND window = MakeWatchedWindow();
  ASSERT_NE(window, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const std::wstring target = folder / L"KorvantaUpdateInfo.zip";
    WriteAll(target, kOldContent);
    cHTTP http;
    // The deadline stays at its default so that the row's own limit is what ends the request.
    http.SetLimits({c.max_bytes, cHTTP::kDefaultDeadlineMs});
    ASSERT_TRUE(Open(http, server().port()));
    // The count includes requests from earlier tests, so the check below uses the difference.
    const int loops_before = server().Count("/loop/");
    // Asks the window from a thread of its own. It has to be running before the request, which
    // holds this thread until it ends.
    update_test::AnswerWatch watch(window);
    const uint64_t start = GetTickCount64();
    EXPECT_FALSE(http.SendRequestEx(c.path, target, L"GET", true));
    // Taken before Stop, which waits for the watch's thread and could add up to a second.
    const uint64_t took = GetTickCount64() - start;
    watch.Stop();
    EXPECT_LT(took, c.within_ms);
    EXPECT_NE(http.LastRefusal().find(c.reason), std::wstring::npos)
        << text::ToUtf8(http.LastRefusal());
    EXPECT_EQ(watch.unanswered(), 0);
    EXPECT_LT(watch.slowest_ms(), 1000u);
    // The server answers until it sees the client go; the wait ends on that.
    const std::wstring path = c.path;
    // Keeps the path up to its second slash, so "/drip/100000" becomes "/drip/", the form in which
    // the server is asked for its open requests.
    const std::string paths = text::ToUtf8(path.substr(0, path.find(L'/', 1) + 1));
    const uint64_t stopped = GetTickCount64();
    while (server().Open(paths) > 0 && GetTickCount64() - stopped < 5000) Sleep(20);
    EXPECT_EQ(server().Open(paths), 0) << "still connected 5 s after the stop";
    EXPECT_EQ(Text(ReadAll(target)), kOldContent);
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::wstring>{L"KorvantaUpdateInfo.zip"});
    if (std::string(c.what) == "a redirect to itself") {
      // The first request and one for each redirect that is followed. The redirect after those is
      // refused without asking the server again.
      EXPECT_EQ(server().Count("/loop/") - loops_before, cHTTP::kMaxRedirects + 1);
    }
  }
  DestroyWindow(window);
}

// A redirect on the same server is followed; what arrives is what curl gets
// at the end of it.
TEST_F(HttpClient, ARedirectOnTheSameServerIsFollowed) {
  TempFolder folder;
  const std::wstring target = folder / L"moved.bin";
  cHTTP http;
  ASSERT_TRUE(Open(http, server().port()));
  EXPECT_TRUE(http.SendRequestEx(L"/moved/5000", target, L"GET", true));
  EXPECT_TRUE(http.LastRefusal().empty());
  std::string curl_hash, file_hash;
  // Curl fetches the redirect's goal directly, so the comparison is with the final body and not
  // with the redirect's own answer.
  server().Sha256BesideCurl(L"/bytes/5000", target, curl_hash, file_hash);
  EXPECT_EQ(file_hash, curl_hash);
  // The request that answers a text follows redirects too, and a followed redirect leaves no
  // refusal behind.
  EXPECT_FALSE(http.SendRequest(L"/moved/3", L"GET", true, false).empty());
  EXPECT_TRUE(http.LastRefusal().empty());
}

// A close from the window thread while the server holds the request ends
// it at once and removes its partial file.
TEST_F(HttpClient, ACloseEndsAHeldRequestAtOnce) {
  for (const wchar_t* path : {L"/stall/100000", L"/drip/100000"}) {
    SCOPED_TRACE(text::ToUtf8(path));
    TempFolder folder;
    const std::wstring target = folder / L"held.bin";
    cHTTP http;
    ASSERT_TRUE(Open(http, server().port()));
    uint64_t closed_at = 0;
    auto p = http.DownloadProgress.Subscribe([&](const std::wstring&, int32_t) {
      // Closes at the first report, even one of 0 bytes, because the stalled server may send no
      // data at all. The test on closed_at keeps the time of that first close.
      if (!closed_at) {
        closed_at = GetTickCount64();
        http.CloseHTTP();
      }
    });
    EXPECT_FALSE(http.SendRequestEx(path, target, L"GET", true));
    // Without a report there was no close, and the time check below would measure from 0.
    ASSERT_NE(closed_at, 0u);
    EXPECT_LT(GetTickCount64() - closed_at, 1000u);
    EXPECT_TRUE(FilesIn(folder.path()).empty());
  }
}

// A download that meets a full disk says why after "无法写入临时文件："
// in the system's own words for a full disk, keeps the old file and leaves
// no part of the new one.
TEST_F(HttpClient, AFullDiskIsNamedAndTheOldFileStays) {
  update_test::SmallFolder small(256 * 1024);
  if (!small.mounted()) GTEST_SKIP() << "the host does not mount a small folder here";
  const std::wstring target = small / L"package.pack";
  // Written before the folder is filled, while there is room for it.
  WriteAll(target, kOldContent);
  // Leaves 32 KiB for a body of 1 MiB, so the disk fills in the middle of the download and not at
  // its start.
  small.FillLeaving(32 * 1024);
  cHTTP http;
  ASSERT_TRUE(Open(http, server().port()));
  EXPECT_FALSE(http.SendRequestEx(L"/bytes/1048576", target, L"GET", true));
  const std::wstring refusal = http.LastRefusal(), prefix = L"无法写入临时文件：";
  ASSERT_EQ(refusal.substr(0, prefix.size()), prefix) << text::ToUtf8(refusal);
  wchar_t words[512] = {};
  // The system's text is asked for at run time, because its words depend on the language of the
  // system.
  ASSERT_NE(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           ERROR_DISK_FULL, 0, words, 512, nullptr),
            0u);
  std::wstring full = words;
  // System messages end with a line break, which the refusal need not contain, so it is cut off
  // before the search.
  while (!full.empty() && (full.back() == L'\r' || full.back() == L'\n' || full.back() == L' '))
    full.pop_back();
  EXPECT_NE(refusal.find(full, prefix.size()), std::wstring::npos)
      << text::ToUtf8(refusal) << " | " << text::ToUtf8(full);
  EXPECT_EQ(Text(ReadAll(target)), kOldContent);
  std::vector<std::wstring> left = FilesIn(small.path());
  // The folder's listing has no fixed order, while the comparison below does.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::wstring>{L"filler", L"package.pack"}));
}

TEST_F(HttpClient, ProxyReceivesTheRequestForAnUnresolvableHost) {
  cHTTP http;
  // The test server plays the proxy and answers with the request as it received it.
  const std::wstring proxy = L"127.0.0.1:" + std::to_wstring(server().port());
  // Names under ".invalid" are reserved and do not resolve, so an answer can only come by way of
  // the proxy.
  ASSERT_TRUE(http.OpenHTTP(L"korvanta-update.invalid", cHTTP::DefaultUserAgent(), 80,
                            cHTTP::kAccessProxy, proxy, L"", L""));
  const std::wstring echo = http.SendRequest(L"/Files/KorvantaUpdateInfo.zip", L"get", true, false);
  // A proxy gets the full address in the request line, where a server gets just the path. Finding
  // the text at 0 with rfind(…, 0) tests the start of the echo.
  EXPECT_EQ(echo.rfind(L"GET http://korvanta-update.invalid:80/Files/KorvantaUpdateInfo.zip "
                       L"HTTP/1.1\r\n", 0), 0u)
      << text::ToUtf8(echo);
  EXPECT_NE(echo.find(L"\r\nUser-Agent: Mozilla/2.0 (compatible; MSIE 5.5; Windows NT)\r\n"),
            std::wstring::npos);
  EXPECT_NE(echo.find(L"\r\nPragma: no-cache\r\n"), std::wstring::npos);

  // The same through the proxy into a file.
  TempFolder folder;
  // The connection is used a second time, so one request must leave it ready for the next.
  EXPECT_TRUE(http.SendRequestEx(L"/a.zip", folder / L"a.zip", L"GET", true));
  const auto stored = ReadAll(folder / L"a.zip");
  EXPECT_EQ(std::string(stored.begin(), stored.end()).rfind("GET http://korvanta-update.invalid:80/a.zip ", 0), 0u);
}

TEST_F(HttpClient, FormFieldsArriveEncoded) {
  struct Case {
    const wchar_t* method;
    int32_t mode;
    const wchar_t* request_line;  // the start of the echo
    const char* body;             // the body after the blank line
  };
  // The same two fields in each row. Modes 2 and 1 differ in the bytes and in the blank ("%20" or
  // "+"). The unknown mode 7 gives no field text, and then the path gets no "?" either.
  const Case cases[] = {
      {L"post", 2, L"POST /echo HTTP/1.1\r\n", "q=%E4%B8%AD%E6%96%87%20a%2Eb&page=1"},
      {L"Post", 1, L"POST /echo HTTP/1.1\r\n", "q=%D6%D0%CE%C4+a%2Eb&page=1"},
      {L"get", 1, L"GET /echo?q=%D6%D0%CE%C4+a%2Eb&page=1 HTTP/1.1\r\n", ""},
      {L"get", 7, L"GET /echo HTTP/1.1\r\n", ""},
      // Unencoded: the text goes as code page 936 bytes and comes back decoded.
      {L"POST", 0, L"POST /echo HTTP/1.1\r\n", "q=中文 a.b&page=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.request_line));
    cHTTP http;
    http.SetEncodeFields(c.mode);
    http.SetFields(L"q", L"中文 a.b");
    http.SetFields(L"page", L"1");
    ASSERT_TRUE(Open(http, server().port()));
    const std::wstring echo = http.SendRequest(L"/echo", c.method, true, false);
    EXPECT_EQ(echo.rfind(c.request_line, 0), 0u) << text::ToUtf8(echo);
    const size_t blank = echo.find(L"\r\n\r\n");
    // The header ends at the first blank line; the body begins four characters further on, after
    // its two line ends.
    ASSERT_NE(blank, std::wstring::npos);
    EXPECT_EQ(text::ToUtf8(echo.substr(blank + 4)), c.body);
    // The form header must be there exactly when a body is expected, so a GET with fields has to
    // arrive without it.
    const bool form = *c.body != '\0';
    EXPECT_EQ(echo.find(L"\r\nContent-Type: application/x-www-form-urlencoded\r\n") !=
                  std::wstring::npos,
              form);
  }
}

TEST_F(HttpClient, SendRequestAnswersTheBodyWhateverTheStatus) {
  cHTTP http;
  ASSERT_TRUE(Open(http, server().port()));
  // An error status is no failure here: the caller gets the page's text and is not told the
  // status, unlike a download to a file, which fails on 404.
  EXPECT_EQ(http.SendRequest(L"/status/404", L"GET", true, false), L"status 404");
  // With the last argument true the answer is empty although the request succeeds.
  EXPECT_EQ(http.SendRequest(L"/status/200", L"GET", true, true), L"");
  // Closed: nothing to send on.
  http.CloseHTTP();
  EXPECT_EQ(http.SendRequest(L"/status/200", L"GET", true, false), L"");
  cHTTP refused;
  // Opening succeeds on a port where nobody listens, and the request then gives an empty text, the
  // same as on a closed client.
  ASSERT_TRUE(Open(refused, update_test::RefusedPort()));
  EXPECT_EQ(refused.SendRequest(L"/status/200", L"GET", true, false), L"");
}

TEST_F(HttpClient, AccessTypes) {
  const int32_t direct_kinds[] = {cHTTP::kAccessPreconfig, cHTTP::kAccessDirect};
  for (int32_t access : direct_kinds) {
    SCOPED_TRACE(access);
    cHTTP http;
    ASSERT_TRUE(http.OpenHTTP(L"127.0.0.1", cHTTP::DefaultUserAgent(), server().port(), access,
                              L"", L"", L""));
    EXPECT_EQ(http.SendRequest(L"/status/200", L"GET", true, false), L"status 200");
  }
  // A proxy that refuses: the request fails rather than going direct.
  cHTTP http;
  // The host itself is the running server, which would answer "status 200" if the client went
  // round its proxy, so the empty answer proves that it did not.
  ASSERT_TRUE(http.OpenHTTP(L"127.0.0.1", cHTTP::DefaultUserAgent(), server().port(),
                            cHTTP::kAccessProxy,
                            L"127.0.0.1:" + std::to_wstring(update_test::RefusedPort()), L"", L""));
  EXPECT_EQ(http.SendRequest(L"/status/200", L"GET", true, false), L"");
}

TEST_F(HttpClient, CookiesAreReadToTheirLength) {
  // A cookie of a folder of its own: the platform sends stored cookies in
  // place of a request's own Cookie header.
  const std::wstring url = server().Url(L"/jar/");
  EXPECT_TRUE(cHTTP::SetCookie(url, L"kvtest", L"value1"));
  // Starts with other text so that a call that left it alone, or added to it, would be noticed.
  // The exact comparison below also rules out a NUL at the end.
  std::wstring cookie = L"before";
  EXPECT_TRUE(cHTTP::GetCookie(url, L"kvtest", cookie));
  EXPECT_EQ(cookie, L"kvtest=value1");

  // A header added to a request of our own arrives with it.
  HINTERNET session = InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET connection = InternetConnectA(session, "127.0.0.1", static_cast<INTERNET_PORT>(server().port()),
                                          nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  // The reload flag makes the request go to the server rather than be answered from the cache.
  HINTERNET request = HttpOpenRequestA(connection, "GET", "/echo", "HTTP/1.1", nullptr, nullptr,
                                       INTERNET_FLAG_RELOAD, 0);
  ASSERT_NE(request, nullptr);
  EXPECT_TRUE(cHTTP::SetCookies(request, L"Cookie: a=b"));
  // The second call has to replace the first header: the echo must hold "a=c" and no trace of
  // "a=b".
  EXPECT_TRUE(cHTTP::SetCookies(request, L"Cookie: a=c"));
  ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
  std::string echo(4096, '\0');
  DWORD got = 0;
  InternetReadFile(request, echo.data(), static_cast<DWORD>(echo.size()), &got);
  // Cut to the bytes really read, or the rest of the 4096 would be searched and printed as NULs.
  echo.resize(got);
  EXPECT_NE(echo.find("\r\nCookie: a=c\r\n"), std::string::npos) << echo;
  EXPECT_EQ(echo.find("a=b"), std::string::npos) << echo;
  // Closed from the inside out: the request, then its connection, then the session.
  InternetCloseHandle(request);
  InternetCloseHandle(connection);
  InternetCloseHandle(session);
}

TEST_F(HttpClient, DeleteCacheRemovesTheEntry) {
  cHTTP http;
  ASSERT_TRUE(Open(http, server().port()));
  TempFolder folder;
  // Without reload the response goes to the cache.
  ASSERT_TRUE(http.SendRequestEx(L"/bytes/300", folder / L"cached.bin", L"GET", false));
  const std::string url = text::ToAnsi(server().Url(L"/bytes/300"));
  DWORD size = 0;
  GetUrlCacheEntryInfoA(url.c_str(), nullptr, &size);
  // Asking with no buffer fails either way, and the error tells the cases apart: a buffer too
  // small means that the entry exists. The error has to be read before another call can change it.
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  http.DeleteCache(server().Url(L"/bytes/300"));
  // The call above stored the size it needed here, so it is set back before the second question.
  size = 0;
  EXPECT_FALSE(GetUrlCacheEntryInfoA(url.c_str(), nullptr, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(HttpClient, AReloadedBodyStaysOutOfTheCache) {
  cHTTP http;
  ASSERT_TRUE(Open(http, server().port()));
  TempFolder folder;
  // A size that the cache test before it does not use, so the two tests do not share a cache
  // entry.
  const std::wstring url = server().Url(L"/bytes/301");
  // Removes what an earlier run may have left, so that an entry found below could only come from
  // this download.
  http.DeleteCache(url);
  ASSERT_TRUE(http.SendRequestEx(L"/bytes/301", folder / L"fresh.bin", L"GET", true));
  DWORD size = 0;
  EXPECT_FALSE(GetUrlCacheEntryInfoA(text::ToAnsi(url).c_str(), nullptr, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The body did arrive in full; it was just not cached.
  EXPECT_EQ(ReadAll(folder / L"fresh.bin").size(), 301u);
}

TEST_F(HttpClient, OpenRefusesAMissingHostAndABadPort) {
  cHTTP http;
  EXPECT_FALSE(http.OpenHTTP(L"", cHTTP::DefaultUserAgent(), 80, cHTTP::kAccessDirect, L"", L"", L""));
  // After a refused open there is no connection, so requests and proxy changes fail too and
  // nothing is sent.
  EXPECT_FALSE(http.SendRequestEx(L"/bytes/1", L"C:\\nowhere.bin", L"GET", true));
  EXPECT_FALSE(http.SetProxy(L"127.0.0.1:1"));
  // A port beyond 16 bits is refused, not wrapped onto another port.
  EXPECT_FALSE(http.OpenHTTP(L"127.0.0.1", cHTTP::DefaultUserAgent(), 65536 + server().port(),
                             cHTTP::kAccessDirect, L"", L"", L""));
  EXPECT_FALSE(http.OpenHTTP(L"127.0.0.1", cHTTP::DefaultUserAgent(), -1, cHTTP::kAccessDirect,
                             L"", L"", L""));
}

}  // namespace
