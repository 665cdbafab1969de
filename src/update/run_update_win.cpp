// basUpdate::RunUpdate: the one entry that starts the update window or
// reveals a run that was started silently.
#include <memory>
#include <vector>

#include "foundation/error_log.h"
#include "update/run_update.h"
#include "update/update_servers.h"

namespace basUpdate {

namespace {
UpdateWindowHooks& Hooks() {
  static UpdateWindowHooks hooks;
  return hooks;
}
std::unique_ptr<IUpdateWindow>& Current() {
  static std::unique_ptr<IUpdateWindow> window;
  return window;
}
// Closed windows whose check may still be on the stack (it returns through
// them); freed once no check runs in them.
std::vector<std::unique_ptr<IUpdateWindow>>& Retired() {
  static std::vector<std::unique_ptr<IUpdateWindow>> windows;
  return windows;
}
}  // namespace

void SetUpdateWindows(UpdateWindowHooks hooks) { Hooks() = std::move(hooks); }

IUpdateWindow* UpdateWindow() { return Current().get(); }

void UnloadUpdateWindow() {
  try {
    if (!Current()) return;
    if (Current()->Loaded()) Current()->Unload();
    Retired().push_back(std::move(Current()));
    UpdateRunning = false;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Unload.Update)");
  }
}

bool RunUpdate(bool silent) {
  try {
    if (UpdateRunning && !UpdateSilent && Current() && Current()->Loaded()) return true;
    auto& retired = Retired();
    std::erase_if(retired, [](const auto& w) { return !w->CheckRunning(); });
    // A window whose run has ended (it stays open with its outcome) is not
    // the new run's: a run lives in a window of its own.
    if (!UpdateRunning && Current() && Current()->Loaded()) UnloadUpdateWindow();
    bool fresh = false;
    if (!Current() || !Current()->Loaded()) {
      if (!Hooks().make) errors::Raise(errors::kInvalidCall, L"no update window maker");
      if (Current()) retired.push_back(std::move(Current()));
      Current() = Hooks().make();
      fresh = true;
    }
    IUpdateWindow& window = *Current();
    UpdateRunning = true;
    if (UpdateSilent && !fresh) {
      UpdateShownAfterSilent = true;
      window.Show();
    } else {
      UpdateShownAfterSilent = false;
      UpdateSilent = silent;
      if (fresh && !window.Load(Hooks().owner ? Hooks().owner() : nullptr)) {
        UpdateRunning = false;
        return false;
      }
      if (silent) {
        window.CheckUpdates();
      } else {
        window.Show();
      }
    }
    return UpdateRunning;
  } catch (...) {
    basCoreEngine::LogCaught(L"(RunUpdate)");
    return false;
  }
}

}  // namespace basUpdate
