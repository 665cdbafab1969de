// The system-scan page's run as a test reaches it from outside: the run
// lets the thread's messages through while it scans (so the user's stop
// click is handled), and a thread timer of the test takes its turn there as
// the click would; the objects the run's intake takes are named by the
// detail log, on as the command line's "/DebugMode /DetailLog" puts it.
// Win32.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "startup/command_line.h"
#include "support/test_support.h"

namespace scan_run_test {

// Runs step at the thread's message turns while it lives, at most every
// timer tick: inside a run's pumps (the step reads the page's state and may
// stop the run) and in the test's own waits (where no run is on).
class RunTurns {
 public:
  explicit RunTurns(std::function<void()> step) : step_(std::move(step)) {
    id_ = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &RunTurns::Tick);
    if (id_) Table()[id_] = this;
  }
  ~RunTurns() {
    if (!id_) return;
    KillTimer(nullptr, id_);
    Table().erase(id_);
  }
  RunTurns(const RunTurns&) = delete;
  RunTurns& operator=(const RunTurns&) = delete;

 private:
  static std::map<UINT_PTR, RunTurns*>& Table() {
    static std::map<UINT_PTR, RunTurns*> table;
    return table;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    const auto it = Table().find(id);
    // A step that pumps messages itself is not entered again meanwhile.
    if (it == Table().end() || it->second->busy_) return;
    RunTurns& self = *it->second;
    self.busy_ = true;
    self.step_();
    self.busy_ = false;
  }

  std::function<void()> step_;
  UINT_PTR id_ = 0;
  bool busy_ = false;
};

// The objects the intake took while body ran, in their order: the detail
// log names each ("LastScan:<path>") before it is scanned.
template <typename F>
std::vector<std::wstring> ObjectsTaken(F body) {
  const std::wstring switches = basDefender::Switches().CommandLine;
  const std::wstring log = basCoreEngine::ErrorLogPath();
  const size_t before = os::FileExists(log) ? testing_support::ReadAll(log).size() : 0;
  basDefender::ParseCommandLine(switches + L" /DebugMode /DetailLog");
  body();
  basDefender::ParseCommandLine(switches);
  std::vector<std::wstring> objects;
  if (!os::FileExists(log)) return objects;
  const auto all = testing_support::ReadAll(log);
  if (all.size() <= before) return objects;
  const std::wstring text = text::FromAnsi(std::string(all.begin() + before, all.end()));
  const std::wstring head = L"LastScan:";
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(L"\r\n", at);
    if (end == std::wstring::npos) end = text.size();
    if (text.compare(at, head.size(), head) == 0)
      objects.push_back(text.substr(at + head.size(), end - at - head.size()));
    at = end + 2;
  }
  return objects;
}

}  // namespace scan_run_test
