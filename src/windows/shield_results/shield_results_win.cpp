/*
 * Keeps one window listing the threats that real-time protection reports, built the first time
 * something needs it. Most calls that put data in go through Load, which makes the form, the
 * banner and the result control and then finds them ready on later calls. Results go straight to
 * the result control, which does the counting and listing. Closing only hides the window until the
 * program is exiting, so collected results stay; Unload is what drops the parts. Two shared flags
 * record for other code whether the window is loaded and whether it was hidden by a close.
 */
#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "controls/headers/header_banner.h"
#include "controls/images/picture.h"
#include "foundation/error_log.h"
#include "startup/app_init.h"
#include "startup/command_line.h"
#include "windows/export/dialog_common.h"
#include "windows/helpers/form_parts.h"
#include "windows/helpers/window_helpers.h"
#include "windows/language/multi_language.h"
#include "windows/main/app_run_state.h"
#include "windows/page_parts/record_dialog.h"
#include "windows/pending_threats/pending_threat_rows.h"
#include "windows/scan_result/scan_result.h"
#include "windows/scan_result/scan_result_tables.h"
#include "windows/shield_results/shield_results.h"
#include "windows/threat_item/threat_item.h"
#include "windows/view_refresh.h"

namespace {
constexpr wchar_t kClass[] = L"KorvantaShieldResults";
constexpr wchar_t kDescription[] = L"实时保护监控到的威胁";
// Inner size of the window and the banner, in twips.
constexpr float kFormWidth = 10800, kFormHeight = 7200, kBannerHeight = 900;
constexpr float kMargin = 60;
constexpr int kMainIcon = 1;
}  // namespace

// Members are destroyed in reverse order, so the two event connections go before the result
// control they listen to, and the controls go before their host.
struct frmShieldResults::Parts {
  HWND form = nullptr;
  controls::ControlHost host;
  ucHeader hdrMain;
  ucScanResult srShieldResults;
  Event<>::Connection reboot;
  Event<const std::wstring&, int32_t, bool&>::Connection add_file;
};

// Returned by reference, so callers can write as well as read it. Load sets it as the last step of
// building and Unload clears it.
bool& ShieldResultsLoaded() {
  static bool loaded = false;
  return loaded;
}
bool& ShieldResultsHidden() {
  static bool hidden = false;
  return hidden;
}

frmShieldResults::frmShieldResults() = default;
frmShieldResults::~frmShieldResults() { Unload(); }

frmShieldResults& ShieldResultsWindow() {
  // Both statics are initialized once. A callback put in PendingThreatsChanged later is therefore
  // not overwritten by the next call.
  static frmShieldResults window;
  // Files the user adds here become pending threats: the protection page's
  // counts follow.
  static const bool wired = (window.PendingThreatsChanged = view_refresh::PendingThreatsChanged, true);
  (void)wired;
  return window;
}

// IsWindow is asked as well as parts_, so a form handle that has already been destroyed counts as
// not loaded.
bool frmShieldResults::Loaded() const { return parts_ && IsWindow(parts_->form); }
bool frmShieldResults::Visible() const { return Loaded() && IsWindowVisible(parts_->form); }
HWND frmShieldResults::hWnd() const { return Loaded() ? parts_->form : nullptr; }
ucHeader* frmShieldResults::hdrMain() { return Loaded() ? &parts_->hdrMain : nullptr; }
ucScanResult* frmShieldResults::srShieldResults() {
  return Loaded() ? &parts_->srShieldResults : nullptr;
}
bool frmShieldResults::ThreatDetailsLoaded() const { return threat_item::ThreatItemShown(); }
bool frmShieldResults::ThreatDetailsVisible() const {
  return Loaded() && parts_->srShieldResults.ThreatDetailsVisible();
}

// Returns false only when the form itself cannot be opened. An exception while filling the form is
// logged and the result is still true, since parts_ and the form exist.
bool frmShieldResults::Load() {
  if (Loaded()) return true;
  // FormProc can receive messages while the form is being created, before parts_ is set; its
  // ownership test covers that time.
  HWND form = list_dialogs::OpenForm(kClass, FormProc, list_dialogs::kSizeableWindow,
                                     WS_EX_CONTROLPARENT, kFormWidth, kFormHeight, nullptr, this);
  if (!form) return false;
  Parts& p = form_parts::Make(parts_, form);
  try {
    record_dialog::MakeTitledBanner(form, p.host, p.hdrMain, kFormWidth, kBannerHeight, kMainIcon,
                                    kDescription);
    // In twips this starts at 960 from the top, with a width of 10800 - 120 = 10680 and a height
    // of 7200 - 900 - 120 = 6180.
    p.srShieldResults.Create(p.host, L"srShieldResults", kMargin, kBannerHeight + kMargin,
                             kFormWidth - 2 * kMargin, kFormHeight - kBannerHeight - 2 * kMargin);
    p.srShieldResults.SetThreatScanMethod(scan_result::kRealTimeShield);
    p.srShieldResults.InitUI();
    p.srShieldResults.InitScan();
    // A hold requested before the window existed is only remembered in hold_updates_, so it has to
    // be passed on to the new control here.
    if (hold_updates_) p.srShieldResults.HoldListUpdates();
    // The window's own RebootSystem callback wins when set. It is tested when the event fires, so
    // it may be assigned after loading.
    p.reboot = p.srShieldResults.Reboot.Subscribe([this] {
      if (RebootSystem)
        RebootSystem();
      else
        basHelper::RebootSystem();
    });
    // The event's arguments are not used and the bool is left as the sender set it.
    p.add_file = p.srShieldResults.AddFile.Subscribe([this](const std::wstring&, int32_t, bool&) {
      if (PendingThreatsChanged) PendingThreatsChanged();
    });
    basHelper::SetTopMost(form, false);
    ShieldResultsLoaded() = true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(ShieldResults.Load)");
  }
  // Outside the try block, so a form whose filling stopped half way still gets its texts and its
  // layout.
  language::LoadActiveLanguage(form);
  Arrange();
  return true;
}

// Held updates are applied before the window appears, so the list is current when first seen. The
// hold itself stays on.
void frmShieldResults::Show() {
  if (!Load()) return;
  ApplyHeldUpdates();
  ShieldResultsHidden() = false;
  ShowWindow(parts_->form, SW_SHOWNORMAL);
}

// Before an exit is requested this hides the form and keeps parts_, so the list and its counts are
// still there for the next Show.
void frmShieldResults::Close() {
  if (!Loaded()) return;
  if (!AppRunState().ExitRequested) {
    ShowWindow(parts_->form, SW_HIDE);
    ShieldResultsHidden() = true;
    return;
  }
  Unload();
}

// The flag is cleared only when DropParts reports success. The destructor calls this too.
void frmShieldResults::Unload() {
  if (!list_dialogs::DropParts(parts_)) return;
  ShieldResultsLoaded() = false;
}

void frmShieldResults::Arrange() {
  if (!Loaded()) return;
  try {
    Parts& p = *parts_;
    list_dialogs::ArrangeUnderBanner(p.form, p.hdrMain, p.srShieldResults, kMargin);
  } catch (...) {
    // A size too small for the parts: they keep their places.
  }
}

LRESULT CALLBACK frmShieldResults::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The pointer may be null or its parts may belong to no form yet, so messages are handled here
  // only when parts_ names this same window.
  auto* self = reinterpret_cast<frmShieldResults*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  const bool mine = self && self->parts_ && self->parts_->form == hwnd;
  switch (msg) {
    case WM_SIZE:
      // Minimizing leaves no useful client area to lay parts out in, so the present places are
      // kept.
      if (mine && wParam != SIZE_MINIMIZED) self->Arrange();
      break;
    case WM_CLOSE:
      // Returning here keeps the message from DefWindowProcW, which would destroy the window
      // instead of letting Close hide it.
      if (mine) return list_dialogs::CloseForm(hwnd, self, &frmShieldResults::Close);
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Like the other reporting methods, this loads the window when needed but does not call Show. If
// loading fails, the entry is dropped.
void frmShieldResults::AddLog(const std::wstring& strLog, int32_t udeLogType) {
  if (Load()) parts_->srShieldResults.AddLog(strLog, udeLogType);
}
void frmShieldResults::AddAllStatistics(int32_t udeStatisticsType) {
  if (Load()) parts_->srShieldResults.AddAllStatistics(udeStatisticsType);
}
void frmShieldResults::ShowThreatInfo(int32_t lngIndex) {
  if (Load()) parts_->srShieldResults.ShowThreatInfo(lngIndex);
}
void frmShieldResults::SetState(bool blnState) {
  if (Load()) parts_->srShieldResults.SetThreatItemState(blnState);
}
int32_t frmShieldResults::TotalThreats() {
  // Every result loads the window first: one not loaded has counted none,
  // and is not made only to say so.
  return Loaded() ? parts_->srShieldResults.TotalScanStatistics().lngThreats : 0;
}
void frmShieldResults::UpdateItems() {
  if (Load()) parts_->srShieldResults.UpdateItems();
}
// Storing the unhandled threats comes with the result control's own saving.
void frmShieldResults::SaveScanResults() { pending_threats::SaveScanResults(); }
// The wish is stored first, so it also holds for a window that is loaded later.
void frmShieldResults::HoldListUpdates() {
  hold_updates_ = true;
  if (Loaded()) parts_->srShieldResults.HoldListUpdates();
}
void frmShieldResults::ReleaseListUpdates() {
  hold_updates_ = false;
  if (Loaded()) parts_->srShieldResults.ReleaseListUpdates();
}
void frmShieldResults::ApplyHeldUpdates() {
  if (Loaded()) parts_->srShieldResults.ApplyHeldUpdates();
}
void frmShieldResults::Init() {
  if (Load()) parts_->srShieldResults.InitScan();
}

void frmShieldResults::AddThreat(const std::wstring& strFile, bool blnIsThreat,
                                 const std::wstring& strFullPathInfo, int32_t lngIndex,
                                 int32_t lngStreamIndex, int32_t lngStreamType,
                                 const std::wstring& strThreatName, int32_t udeFileType,
                                 int32_t udeScanContent, int32_t lngIdentifiedIndex) {
  if (!Load()) return;
  // The scan method is not a parameter: rows added through here are marked as real-time shield
  // results.
  parts_->srShieldResults.AddThreat(strFile, blnIsThreat, strFullPathInfo, lngIndex, lngStreamIndex,
                                    lngStreamType, strThreatName, udeFileType,
                                    udeScanContent, scan_result::kRealTimeShield,
                                    lngIdentifiedIndex);
}

void frmShieldResults::LoadActiveLanguage() {
  if (Load()) language::LoadActiveLanguage(parts_->form);
}
