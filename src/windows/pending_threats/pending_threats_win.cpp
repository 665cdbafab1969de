#include "actions/threat_collection.h"
#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "controls/frames/status_panel.h"
#include "controls/headers/header_banner.h"
#include "controls/images/picture.h"
#include "detection/threat_names.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "startup/app_init.h"
#include "startup/command_line.h"
#include "windows/export/dialog_common.h"
#include "windows/helpers/form_parts.h"
#include "windows/helpers/window_helpers.h"
#include "windows/language/multi_language.h"
#include "windows/main/app_run_state.h"
#include "windows/page_parts/record_dialog.h"
#include "windows/pending_threats/pending_threats.h"
#include "windows/scan_result/scan_result.h"
#include "windows/scan_result/scan_result_tables.h"

namespace {
constexpr wchar_t kClass[] = L"KorvantaPendingThreats";
constexpr wchar_t kDescription[] = L"未处理的威胁";
constexpr wchar_t kLoadingText[] = L"正在加载数据...";
// Inner size of the window, the banner and the wait indicator, in twips.
constexpr float kFormWidth = 8985, kFormHeight = 5790, kBannerHeight = 735;
constexpr float kWaitWidth = 5250, kWaitHeight = 1785;
constexpr float kMargin = 60;
constexpr float kButtonWidth = 1555, kButtonHeight = 415;
constexpr int kMainIcon = 1;
constexpr int32_t kCommandAddFiles = 1;
}  // namespace

// --- frmPendingThreats ------------------------------------------------------

struct frmPendingThreats::Parts {
  HWND form = nullptr;
  controls::ControlHost host;
  ucHeader hdrMain;
  ucScanResult srPendingThreats;
  controls::ucStatus stWait;
  HWND cmdClose = nullptr;
  controls::OwnedFont font;
  Event<>::Connection reboot, action;
};

bool& PendingThreatsOpen() {
  static bool open = false;
  return open;
}
bool& PendingThreatsHidden() {
  static bool hidden = false;
  return hidden;
}

frmPendingThreats::frmPendingThreats() = default;
frmPendingThreats::~frmPendingThreats() { Unload(); }

frmPendingThreats& PendingThreatsWindow() {
  static frmPendingThreats window;
  return window;
}

void ShowPendingThreats(HWND owner) { PendingThreatsWindow().Show(owner); }

bool frmPendingThreats::Loaded() const { return parts_ && IsWindow(parts_->form); }
HWND frmPendingThreats::hWnd() const { return Loaded() ? parts_->form : nullptr; }
ucHeader* frmPendingThreats::hdrMain() { return Loaded() ? &parts_->hdrMain : nullptr; }
ucScanResult* frmPendingThreats::srPendingThreats() {
  return Loaded() ? &parts_->srPendingThreats : nullptr;
}
controls::ucStatus* frmPendingThreats::stWait() { return Loaded() ? &parts_->stWait : nullptr; }
HWND frmPendingThreats::cmdClose() const { return Loaded() ? parts_->cmdClose : nullptr; }

bool frmPendingThreats::Load() {
  if (Loaded()) return true;
  HWND form = list_dialogs::OpenForm(kClass, FormProc, list_dialogs::kSizeableWindow,
                                     WS_EX_CONTROLPARENT, kFormWidth, kFormHeight, nullptr, this);
  if (!form) return false;
  Parts& p = form_parts::Make(parts_, form);
  // A fill asked for before the window was made stays asked for.
  filled_ = inited_ = false;
  try {
    record_dialog::MakeTitledBanner(form, p.host, p.hdrMain, kFormWidth, kBannerHeight, kMainIcon,
                                    kDescription);
    p.srPendingThreats.Create(p.host, L"srPendingThreats", kMargin, kBannerHeight + kMargin,
                              kFormWidth - 2 * kMargin, kFormHeight - kBannerHeight - 2 * kMargin);
    p.stWait.Create(p.host, L"stWait", (kFormWidth - kWaitWidth) / 2,
                    (kFormHeight - kWaitHeight) / 2, kWaitWidth, kWaitHeight);
    p.stWait.SetVisible(false);
    p.font = list_dialogs::MakeDialogFont(form);
    p.cmdClose = list_dialogs::MakeChild(
        form, L"Button", L"关闭(&C)", BS_PUSHBUTTON | WS_TABSTOP, kFormWidth - kMargin - kButtonWidth,
        kFormHeight - kMargin - kButtonHeight, kButtonWidth, kButtonHeight, p.font, L"cmdClose",
        IDCANCEL);
    p.reboot = p.srPendingThreats.Reboot.Subscribe([this] {
      if (RebootSystem)
        RebootSystem();
      else
        basHelper::RebootSystem();
    });
    p.action = p.srPendingThreats.ActionPerformed.Subscribe([this] { Recount(); });
    // The list is prepared with the window (made at its first use, not at
    // the protection page's load).
    ucScanResult& r = p.srPendingThreats;
    r.SetThreatScanMethod(scan_result::kPendingList);
    r.InitUI();
    r.InitScan();
    r.SetCommand(kCommandAddFiles, false);
    inited_ = true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(PendingThreats.Load)");
  }
  language::LoadActiveLanguage(form);
  Arrange();
  return true;
}

void frmPendingThreats::Show(HWND owner) {
  if (!Load()) return;
  HWND form = parts_->form;
  if (!PendingThreatsOpen()) {
    if (owner) SetWindowLongPtrW(form, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    ShowWindow(form, SW_SHOWNOACTIVATE);
    basHelper::FlashTaskbarButton(form);
    PendingThreatsOpen() = true;
  } else if (!IsWindowVisible(form)) {
    ShowWindow(form, SW_SHOWNORMAL);
  }
  PendingThreatsHidden() = false;
  basHelper::BringToTop(form);
}

void frmPendingThreats::Close() {
  if (!Loaded()) return;
  if (!AppRunState().ProgramUpdatePending && !AppRunState().ExitRequested) {
    ShowWindow(parts_->form, SW_HIDE);
    PendingThreatsHidden() = true;
    return;
  }
  Unload();
}

void frmPendingThreats::Unload() {
  if (!list_dialogs::DropParts(parts_)) return;
  filled_ = fill_requested_ = inited_ = false;
  PendingThreatsOpen() = false;
}

void frmPendingThreats::Arrange() {
  if (!Loaded()) return;
  try {
    Parts& p = *parts_;
    // The banner on top, the close button at the bottom right, the list between.
    const list_dialogs::TwipsSize inner = controls::InnerTwips(p.form);
    p.hdrMain.Move(0, 0, inner.width, p.hdrMain.Height());
    const float button_top = inner.height - kMargin - kButtonHeight;
    list_dialogs::PlaceChild(p.cmdClose, inner.width - kMargin - kButtonWidth, button_top,
                             kButtonWidth, kButtonHeight);
    const float top = p.hdrMain.Top() + p.hdrMain.Height() + kMargin;
    if (inner.width > 2 * kMargin && button_top > top + kMargin)
      p.srPendingThreats.Move(kMargin, top, inner.width - 2 * kMargin, button_top - top - kMargin);
    p.stWait.Move((inner.width - kWaitWidth) / 2, (inner.height - kWaitHeight) / 2, kWaitWidth,
                  kWaitHeight);
  } catch (...) {
    // A size too small for the parts: they keep their places.
  }
}

void frmPendingThreats::Recount() {
  if (PendingThreatsChanged) PendingThreatsChanged();
}

LRESULT CALLBACK frmPendingThreats::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmPendingThreats*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  const bool mine = self && self->parts_ && self->parts_->form == hwnd;
  switch (msg) {
    case WM_SIZE:
      if (mine && wParam != SIZE_MINIMIZED) self->Arrange();
      break;
    case WM_ACTIVATE:
      // After the activation has finished: the fill pumps messages.
      if (mine && LOWORD(wParam) != WA_INACTIVE) PostMessageW(hwnd, WM_APP + 1, 0, 0);
      break;
    case WM_APP + 1:
      if (mine) self->Activate();
      return 0;
    case WM_COMMAND:
      // The close button, and Esc (the program's loop hands it over as the cancel button's).
      if (mine && LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED) {
        self->Close();
        return 0;
      }
      break;
    case WM_CLOSE:
      if (mine) return list_dialogs::CloseForm(hwnd, self, &frmPendingThreats::Close);
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void frmPendingThreats::Activate() {
  if (!Loaded() || filled_ || !fill_requested_) return;
  Parts& p = *parts_;
  if (p.srPendingThreats.lvScanResults.Count() > 0) return;  // rebuilt from the collection
  filled_ = true;
  try {
    p.stWait.SetStatus(kLoadingText);
    p.stWait.SetVisible(true);
    SetWindowPos(p.stWait.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    p.stWait.Play();
    cpu_platform::PumpMessages();
    basHelper::ShowBusyCursor(p.stWait);
    if (Filling) Filling();
    pending_threats::LoadScanResults(p.srPendingThreats, false, true);
    p.stWait.Pause();
    p.stWait.SetVisible(false);
    basHelper::ShowNormalCursor(p.stWait);
    basHelper::BringToTop(p.form);
  } catch (...) {
    basCoreEngine::LogCaught(L"(PendingThreats.Activate)");
  }
}

void frmPendingThreats::Init() { Load(); }

void frmPendingThreats::LoadScanResults(bool blnClear) {
  // The records need no window: they become rows at its first activation.
  pending_threats::ReadPendingThreats(blnClear);
  fill_requested_ = true;
}

void frmPendingThreats::LoadScanResultsEx() {
  if (!Load()) return;
  // A scan may end before the protection page prepared the window: rows need
  // the control's lists.
  if (!inited_) Init();
  pending_threats::LoadScanResultsEx(parts_->srPendingThreats);
}

void frmPendingThreats::UpdateResultList() {
  if (!Loaded()) return;
  // Rows a scan's end rebuilt before the first showing follow too: the list
  // is then never marked filled.
  parts_->srPendingThreats.UpdateResultList();
  Recount();
}

void frmPendingThreats::AddLog(const std::wstring& strLog, int32_t udeLogType) {
  if (Load()) parts_->srPendingThreats.AddLog(strLog, udeLogType);
}
void frmPendingThreats::AddAllStatistics(int32_t udeScanContent) {
  if (Load()) parts_->srPendingThreats.AddAllStatistics(udeScanContent);
}
void frmPendingThreats::ShowThreatInfo(int32_t lngIndex) {
  if (Load()) parts_->srPendingThreats.ShowThreatInfo(lngIndex);
}
void frmPendingThreats::SetState(bool blnState) {
  if (Load()) parts_->srPendingThreats.SetThreatItemState(blnState);
}
void frmPendingThreats::UpdateItems() {
  if (Load()) parts_->srPendingThreats.UpdateItems();
}
