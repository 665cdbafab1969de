// A test's own record of what a window noted on its CallSeam while the log
// lives, and the main window's log, listening from the test program's start.
// Win32.
#pragma once
#include <string>
#include <vector>

#include "windows/call_seam.h"
#include "windows/main/main_window_services.h"

namespace testing_support {

class CallLog {
 public:
  explicit CallLog(CallSeam& seam) : seam_(seam) {
    seam_.Listen([this](const std::wstring& call) { lines_.push_back(call); });
  }
  ~CallLog() { seam_.Listen(nullptr); }
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;
  std::vector<std::wstring>& Lines() { return lines_; }

 private:
  CallSeam& seam_;
  std::vector<std::wstring> lines_;
};

// What the pages asked of the main window, one line each ("HandleMainKeys 117 0").
inline std::vector<std::wstring>& MainCalls() {
  static CallLog log(MainWindow().CallsSeam());
  return log.Lines();
}
// Listens before any test runs, so no call is missed.
inline const bool kMainCallsHeard = (MainCalls(), true);

}  // namespace testing_support
