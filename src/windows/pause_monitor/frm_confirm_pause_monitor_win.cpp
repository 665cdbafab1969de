#include <memory>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/frames/flat_border.h"
#include "controls/headers/header_banner.h"
#include "foundation/error_log.h"
#include "startup/command_line.h"
#include "windows/export/dialog_common.h"
#include "windows/helpers/window_helpers.h"
#include "windows/pause_monitor/frm_confirm_pause_monitor.h"
#include "windows/pause_monitor/pause_monitor_choice.h"

namespace {

constexpr wchar_t kClass[] = L"frmConfirmPauseMonitor";
constexpr int kOption0 = 3001, kCombo = 3004, kCommand1 = 3005;
constexpr float kBannerHeight = 735;
constexpr UINT kDestroy = WM_APP + 7;

frmConfirmPauseMonitor* g_dialog = nullptr;

using list_dialogs::ControlRow;

// The dialog's controls, in twips.
constexpr ControlRow kControls[] = {
    {L"optIntervals", L"Button", L"在：", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 120, 880, 900,
     300, kOption0},
    {L"cboMethods", L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 1080, 840, 3075,
     1800, kCombo},
    {L"optIntervals", L"Button", L"下次程序重新启动时", BS_AUTORADIOBUTTON, 120, 1260, 3000, 300,
     kOption0 + 1},
    {L"optIntervals", L"Button", L"从不(不启用)", BS_AUTORADIOBUTTON, 120, 1560, 3000, 300,
     kOption0 + 2},
    {L"cmdConfirm", L"Button", L"确定(&O)", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 1560, 1920,
     1215, 375, IDOK},
    {L"cmdCancel", L"Button", L"取消(&C)", BS_PUSHBUTTON | WS_TABSTOP, 2880, 1920, 1215, 375,
     IDCANCEL},
    // Never shown.
    {L"Command1", L"Button", L"Command1", BS_PUSHBUTTON, 0, 0, 0, 0, kCommand1},
};

}  // namespace

struct frmConfirmPauseMonitor::Parts {
  controls::ControlHost host;
  ucHeader hdrMain;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  controls::OwnedFont font;
  ~Parts() { borders.clear(); }
};

frmConfirmPauseMonitor* frmConfirmPauseMonitor::Current() { return g_dialog; }

frmConfirmPauseMonitor* frmConfirmPauseMonitor::Show(HWND owner,
                                                     std::function<void(int32_t)> confirm) {
  try {
    if (!g_dialog) {
      auto* dialog = new frmConfirmPauseMonitor(owner, std::move(confirm));
      if (!dialog->form_) {
        delete dialog;
        return nullptr;
      }
      g_dialog = dialog;
    }
    ShowWindow(g_dialog->form_, SW_SHOW);
    SetForegroundWindow(g_dialog->form_);
    // The list takes the focus when it can; while it is disabled the chosen
    // option keeps it, so Enter still reaches the default button.
    HWND focus = g_dialog->combo_;
    for (HWND option : g_dialog->options_)
      if (!IsWindowEnabled(focus) && SendMessageW(option, BM_GETCHECK, 0, 0) == BST_CHECKED)
        focus = option;
    basHelper::SafeSetFocus(focus);
    return g_dialog;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.PauseConfirm.Show)");
    return nullptr;
  }
}

frmConfirmPauseMonitor::frmConfirmPauseMonitor(HWND owner, std::function<void(int32_t)> confirm)
    : confirm_(std::move(confirm)) {
  if (!list_dialogs::OpenDialog(form_, parts_, kClass, FormProc, list_dialogs::kFixedDialog,
                                list_dialogs::kFixedDialogEx, kWidth, kHeight, owner, this))
    return;
  Parts& p = *parts_;
  try {
    list_dialogs::SetCaption(form_, basDefender::GetAppTitle());
    list_dialogs::MakeLogoBanner(p.host, p.hdrMain, kWidth, kBannerHeight, L"暂停保护",
                                 L"请确定下次启用实时保护的时间");
    p.hdrMain.HideOEMLogo();
    p.hdrMain.HideDonateLogo();
    for (const ControlRow& row : kControls) {
      HWND child = list_dialogs::MakeRow(form_, row, p.font);
      if (row.id >= kOption0 && row.id <= kOption0 + 2) options_[row.id - kOption0] = child;
      if (row.id == kCombo) combo_ = child;
      if (row.id == IDOK) confirm_button_ = child;
      if (row.id == IDCANCEL) cancel_button_ = child;
      if (row.id == kCommand1) ShowWindow(child, SW_HIDE);
    }
    for (const wchar_t* interval : basPauseMonitor::kIntervals)
      SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(interval));
    SendMessageW(combo_, CB_SETCURSEL, 0, 0);
    SendMessageW(options_[1], BM_SETCHECK, BST_CHECKED, 0);
    OptionChosen();
    basHelper::ApplyFlatBorders(form_, p.borders, true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.PauseConfirm.Load)");
  }
}

frmConfirmPauseMonitor::~frmConfirmPauseMonitor() {
  list_dialogs::DestroyForm(form_);
  delete parts_;
}

int32_t frmConfirmPauseMonitor::ShieldPauseMethod() const {
  int32_t option = 2;
  for (int i = 0; i < 3; ++i)
    if (SendMessageW(options_[i], BM_GETCHECK, 0, 0) == BST_CHECKED) {
      option = i;
      break;
    }
  return basPauseMonitor::ShieldPauseMethod(
      option, static_cast<int32_t>(SendMessageW(combo_, CB_GETCURSEL, 0, 0)));
}

void frmConfirmPauseMonitor::OptionChosen() {
  EnableWindow(combo_, SendMessageW(options_[0], BM_GETCHECK, 0, 0) == BST_CHECKED);
}

void frmConfirmPauseMonitor::Confirm() {
  const int32_t method = ShieldPauseMethod();
  std::function<void(int32_t)> confirm = confirm_;
  Unload();
  try {
    if (confirm) confirm(method);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.PauseConfirm.Confirm)");
  }
}

void frmConfirmPauseMonitor::Cancel() { Unload(); }

void frmConfirmPauseMonitor::Unload() {
  if (g_dialog == this) g_dialog = nullptr;
  // An answer comes inside a control's own message, through the flat
  // borders' hooks on it: the window and the hooks go once that message is
  // done (kDestroy), never under it.
  if (form_ && IsWindow(form_)) {
    ShowWindow(form_, SW_HIDE);
    if (PostMessageW(form_, kDestroy, 0, 0)) return;
  }
  delete this;
}

LRESULT CALLBACK frmConfirmPauseMonitor::FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<frmConfirmPauseMonitor*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_COMMAND:
      if (!self || g_dialog != self) break;
      switch (LOWORD(wp)) {
        case IDOK:
          self->Confirm();
          return 0;
        case IDCANCEL:
          self->Cancel();
          return 0;
        case kOption0:
        case kOption0 + 1:
        case kOption0 + 2:
          if (HIWORD(wp) == BN_CLICKED) self->OptionChosen();
          return 0;
      }
      break;
    case kDestroy:
      if (self) delete self;  // the destructor destroys the window
      return 0;
    case WM_ACTIVATE:
      if (self && g_dialog == self && LOWORD(wp) != WA_INACTIVE && IsWindowEnabled(self->combo_))
        basHelper::SafeSetFocus(self->combo_);
      break;
    case WM_CLOSE:
      if (self) {
        if (g_dialog == self) self->Cancel();
        return 0;
      }
      DestroyWindow(hwnd);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}
