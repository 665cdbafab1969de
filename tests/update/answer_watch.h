// A user's view of a busy window thread: another thread asks the window to
// answer WM_NULL within a second, again and again, and keeps the slowest
// answer and the questions left unanswered. Also the update's temporary
// download files ("kvd*.tmp") a folder holds.
#pragma once
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace update_test {

class AnswerWatch {
 public:
  static constexpr UINT kLimitMs = 1000;

  explicit AnswerWatch(HWND window)
      : window_(window), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~AnswerWatch() {
    Stop();
    CloseHandle(stop_);
  }
  AnswerWatch(const AnswerWatch&) = delete;
  AnswerWatch& operator=(const AnswerWatch&) = delete;

  void Stop() {
    if (!thread_.joinable()) return;
    SetEvent(stop_);
    thread_.join();
  }
  uint64_t slowest_ms() const { return slowest_ms_; }
  int unanswered() const { return unanswered_; }

 private:
  void Run() {
    while (WaitForSingleObject(stop_, 100) == WAIT_TIMEOUT) {
      const uint64_t asked = GetTickCount64();
      DWORD_PTR result = 0;
      const bool answered =
          SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, kLimitMs, &result) != 0;
      // A window its run closed answers no more, and the test's thread stops
      // answering once it waits for the watch to end: neither is a hang.
      if (!IsWindow(window_) || WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) break;
      if (answered) {
        slowest_ms_ = std::max<uint64_t>(slowest_ms_, GetTickCount64() - asked);
      } else {
        ++unanswered_;
      }
    }
  }

  HWND window_;
  HANDLE stop_;
  std::atomic<uint64_t> slowest_ms_{0};
  std::atomic<int> unanswered_{0};
  std::thread thread_;
};

// The "kvd*.tmp" files in a folder (with a trailing backslash).
inline std::vector<std::wstring> DownloadLeftovers(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"kvd*.tmp").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.push_back(fd.cFileName);
  while (FindNextFileW(h, &fd));
  FindClose(h);
  return names;
}

}  // namespace update_test
