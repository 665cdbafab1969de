// One download through cHTTP.SendRequestEx with a progress listener, timed
// from the connection to the stored file; bench/update-download runs it beside
// curl. Prints "seconds=<s> bytes=<n> progress=<events>".
//   update_download_bench_win PORT REMOTE_PATH LOCAL_FILE
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>

#include "update/http_client.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fwprintf(stderr, L"usage: update_download_bench_win PORT REMOTE_PATH LOCAL_FILE\n");
    return 2;
  }
  const int port = static_cast<int>(std::wcstol(argv[1], nullptr, 10));
  cHTTP http;
  int64_t events = 0;
  int32_t bytes = 0;
  auto listener = http.DownloadProgress.Subscribe([&](const std::wstring&, int32_t received) {
    ++events;
    bytes = received;
  });
  const auto start = std::chrono::steady_clock::now();
  bool ok = http.OpenHTTP(L"127.0.0.1", cHTTP::DefaultUserAgent(), port, cHTTP::kAccessDirect, L"",
                          L"", L"") &&
            http.SendRequestEx(argv[2], argv[3], L"GET", true);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  http.CloseHTTP();
  if (!ok) {
    std::fwprintf(stderr, L"download failed\n");
    return 1;
  }
  std::printf("seconds=%.3f bytes=%ld progress=%lld\n", seconds, static_cast<long>(bytes),
              static_cast<long long>(events));
  return 0;
}
