// The windows around the protection page's pending-file queue: the real-time
// results window and the main window's tray (as the window layer set them,
// protection/protection_windows.h), the page's status line and counters, the
// Startup folders; and the page's members that reach the queue.
#include <windows.h>

#include <utility>

#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/message_window.h"
#include "inspection/autostart.h"
#include "protection/defence_lock.h"
#include "protection/protection_windows.h"
#include "protection/shield_controller.h"
#include "protection/shield_state.h"

namespace {

constexpr wchar_t kRunWindowClass[] = L"KorvantaShieldQueueRun";
constexpr UINT kRunMessage = WM_APP + 1;
constexpr UINT_PTR kRetryTimer = 1;

class PageQueueHost : public IShieldQueueHost {
 public:
  explicit PageQueueHost(frmShield& page) : page_(page) {
    if (!basProvocativeDefence::DefenceFileLock())
      basProvocativeDefence::SetDefenceFileLock(&basProvocativeDefence::ProgramDefenceLock());
  }

  ~PageQueueHost() override {
    if (run_window_) DestroyWindow(run_window_);
  }

  // The results window's log and statistics are put in at most every
  // kShowEveryMs while a run lasts and the window is shown (per object they
  // would cost more than the scan; a hidden window's list work cost a tenth
  // of a burst), when it is shown and whenever the run ends.
  void BeginRun() override {
    startup_read_ = false;
    ProtectionWindows().HoldListUpdates();
    shown_at_ = GetTickCount();
    in_run_ = true;
  }
  void EndRun() override {
    ProtectionWindows().ReleaseListUpdates();
    in_run_ = false;
    if (status_held_) ShowHeldStatus();
  }
  void DoEvents() override {
    if (GetTickCount() - shown_at_ >= kShowEveryMs && ProtectionWindows().ResultsVisible()) {
      ProtectionWindows().ApplyHeldUpdates();
      shown_at_ = GetTickCount();
    }
    if (status_held_ && GetTickCount() - status_at_ >= kStatusEveryMs) ShowHeldStatus();
    cpu_platform::PumpMessages();
  }
  // One posted message runs the queue after the report's call has returned.
  void ScheduleRun(std::function<void()> run) override {
    run_ = std::move(run);
    if (run_posted_) return;
    if (!RunWindow() || !PostMessageW(run_window_, kRunMessage, 0, 0)) {
      run_();  // no window to post to: as before, at once
      return;
    }
    run_posted_ = true;
  }
  // The held files' next try, on the run window's timer.
  void ScheduleRetry(std::function<void()> retry, uint32_t after_ms) override {
    if (retry_set_) return;
    retry_ = std::move(retry);
    retry_set_ = RunWindow() && SetTimer(run_window_, kRetryTimer, after_ms, nullptr) != 0;
  }
  void ShowChangesLost(int64_t lost) override {
    page_.SetStatusText(basShieldState::ChangesLostText(lost));
  }
  bool Paused() const override { return page_.Paused(); }
  bool Cancelled() const override { return page_.Cancelled(); }

  // The real-time results window, as the window layer set it.
  void AddAllStatistics(int32_t type) override { Results().AddAllStatistics(type); }
  void AddLog(const std::wstring& line, int32_t kind) override { Results().AddLog(line, kind); }
  void AddThreat(const std::wstring& strFile, bool blnIsThreat,
                 const std::wstring& strFullPathInfo, int32_t lngIndex, int32_t lngStreamIndex,
                 int32_t lngStreamType, const std::wstring& strThreatName, int32_t udeFileType,
                 int32_t udeScanContent, int32_t lngIdentifiedIndex) override {
    Results().AddThreat(strFile, blnIsThreat, strFullPathInfo, lngIndex, lngStreamIndex,
                        lngStreamType, strThreatName, udeFileType, udeScanContent,
                        lngIdentifiedIndex);
  }
  void UpdateItems() override { Results().UpdateItems(); }
  void ShowThreatInfo(int32_t index) override { Results().ShowThreatInfo(index); }
  void SetState(bool state) override { Results().SetState(state); }
  bool ThreatDetailsLoaded() const override { return Results().ThreatDetailsLoaded(); }
  bool ThreatDetailsVisible() const override { return Results().ThreatDetailsVisible(); }

  // The page redraws its status line, counters and buttons for each text:
  // during a run the line shows the latest text at most every
  // kStatusEveryMs (two texts an object otherwise), and the last one at the end.
  void ShowStatus(const std::wstring& text) override {
    if (!status_held_) status_under_ = page_.Look().MonitorText;
    status_ = text;
    status_held_ = true;
    if (!in_run_ || GetTickCount() - status_at_ >= kStatusEveryMs) ShowHeldStatus();
  }
  // The page's protection row reads the count from the queue when it draws.
  void ShowScannedCount(int32_t count) override { (void)count; }
  void UpdateShieldThreats() override {
    if (page_.Hooks().UpdateShieldThreats) page_.Hooks().UpdateShieldThreats();
  }
  void QuarantineChanged() override {
    if (page_.Hooks().QuarantineChanged) page_.Hooks().QuarantineChanged();
  }
  void ShowSystemChanges(const std::vector<std::wstring>& files, int32_t kind,
                         int32_t index) override {
    if (page_.Hooks().ShowSystemChanges) page_.Hooks().ShowSystemChanges(files, kind, index);
  }
  // Asked for every object while ShieldAutoStart is on: each look-up reads the
  // shell's folder settings (about 8 ms a pair under Wine), so a run reads
  // them once.
  std::wstring CurrentUserMenuStartup() override {
    ReadStartupFolders();
    return user_startup_;
  }
  std::wstring AllUserMenuStartup() override {
    ReadStartupFolders();
    return all_startup_;
  }
  void ShowSysTrayPopup(const std::wstring& text) override {
    ProtectionWindows().ShowSysTrayPopup(text);
  }
  uintptr_t Owner() const override {
    return reinterpret_cast<uintptr_t>(ProtectionWindows().Owner());
  }
  void ShowPendingDefence(const PendingFileRef& item, bool reload) override {
    if (page_.Hooks().ShowPendingDefence) {
      page_.Hooks().ShowPendingDefence(item, reload);
      return;
    }
    ProtectionWindows().ShowPendingDefence(item, reload);
  }

 private:
  static IShieldResultsView& Results() { return ProtectionWindows().Results(); }

  cSystemAutoStartup& Startup() {
    if (!startup_) startup_ = std::make_unique<cSystemAutoStartup>();
    return *startup_;
  }

  void ReadStartupFolders() {
    if (startup_read_ && in_run_) return;
    user_startup_ = Startup().CurrentUserMenuStartup();
    all_startup_ = Startup().AllUserMenuStartup();
    startup_read_ = true;
  }

  // A text the page got from elsewhere while ours was held (the stop's own
  // line) is newer than ours and stays.
  void ShowHeldStatus() {
    status_held_ = false;
    if (page_.Look().MonitorText != status_under_) return;
    status_at_ = GetTickCount();
    page_.SetStatusText(status_);
  }

  HWND RunWindow() {
    if (run_window_) return run_window_;
    run_window_ = win::MakeMessageWindow(kRunWindowClass, RunProc, this);
    return run_window_;
  }
  static LRESULT CALLBACK RunProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kRunMessage) {
      auto* self = reinterpret_cast<PageQueueHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      if (self) {
        self->run_posted_ = false;
        if (self->run_) self->run_();
      }
      return 0;
    }
    if (msg == WM_TIMER && wp == kRetryTimer) {
      KillTimer(hwnd, kRetryTimer);
      auto* self = reinterpret_cast<PageQueueHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      if (self) {
        self->retry_set_ = false;
        // The retry may ask for the next one.
        if (auto retry = std::exchange(self->retry_, nullptr)) retry();
      }
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  static constexpr DWORD kShowEveryMs = 250;
  static constexpr DWORD kStatusEveryMs = 100;
  frmShield& page_;
  DWORD shown_at_ = 0;
  bool in_run_ = false;
  bool startup_read_ = false;
  std::wstring user_startup_, all_startup_;
  std::wstring status_, status_under_;
  bool status_held_ = false;
  DWORD status_at_ = 0;
  std::unique_ptr<cSystemAutoStartup> startup_;
  HWND run_window_ = nullptr;
  bool run_posted_ = false;
  std::function<void()> run_;
  bool retry_set_ = false;
  std::function<void()> retry_;
};

}  // namespace

std::unique_ptr<IShieldQueueHost> MakeShieldQueueHost(frmShield& page) {
  return std::make_unique<PageQueueHost>(page);
}

void frmShield::AddPendingFile(const std::wstring& strFile, int32_t udeScanContent,
                               int32_t udeAction) {
  queue_->AddPendingFile(strFile, udeScanContent, udeAction);
}

void frmShield::InitShieldScanner() { queue_->InitShieldScanner(); }
void frmShield::UpdateScanner() { queue_->UpdateScanner(); }
void frmShield::DatabaseReloadEnded() { queue_->DatabaseReloadEnded(); }

void frmShield::ShowShieldResults() {
  try {
    ProtectionWindows().ShowResults();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.ShowShieldResults)");
  }
}

void frmShield::SetStatusText(const std::wstring& text) {
  look_.MonitorText = text;
  LookChanged();
}
