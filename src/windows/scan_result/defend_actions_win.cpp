/*
 * Runs the one defend-action dialog from opening to disposal. ShowDefendActions passes All and the
 * target rows to the dialog, and button clicks reach Confirm or Unload through FormProc. Confirm
 * reads the chooser, hides the window, and sends the action to the rows if they still exist or to
 * the system-scan page if not. Both ways out end in Unload.
 */
#include <utility>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/headers/header_banner.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "startup/command_line.h"
#include "startup/entry_services.h"
#include "windows/export/dialog_common.h"
#include "windows/helpers/window_helpers.h"
#include "windows/language/multi_language.h"
#include "windows/options/threat_action_chooser.h"
#include "windows/scan_result/defend_actions.h"
#include "windows/scan_result/scan_result.h"
#include "windows/system_scan/system_scan_page.h"

using list_dialogs::MakeChild;

namespace {

constexpr wchar_t kClass[] = L"frmDefendActions";
constexpr float kBannerHeight = 735;
constexpr float kButtonWidth = 1335, kButtonHeight = 415;

frmDefendActions* g_dialog = nullptr;

void PerformOnSystemScan(int32_t action, bool all) {
  SystemScanPage().srScanResult.PerformDefendAction(action, all, true);
}

}  // namespace

struct frmDefendActions::Parts {
  controls::ControlHost host;
  ucHeader hdrMain;
  ucKorvantaAction daAction;
  controls::OwnedFont font;
};

frmDefendActions* DefendActionsDialog() { return g_dialog; }

HWND ShowDefendActions(HWND owner, bool all, ucScanResult* rows) {
  return list_dialogs::ShowTheOne(
      g_dialog, owner,
      [all, rows](frmDefendActions& dialog) {
        dialog.SetAll(all);
        dialog.SetRows(rows);
        return dialog.cmdConfirm();
      },
      L"(Defend.Action)");
}

// When OpenDialog fails the constructor stops before making controls. SetAction allows for missing
// parts; daAction() and Confirm need a dialog that opened.
frmDefendActions::frmDefendActions(HWND owner) {
  // A fixed dialog, not in the task bar.
  if (!list_dialogs::OpenDialog(form_, parts_, kClass, FormProc, list_dialogs::kFixedDialog,
                                list_dialogs::kFixedDialogEx, kWidth, kHeight, owner, this))
    return;
  Parts& p = *parts_;
  try {
    const std::wstring title = basDefender::GetAppTitle();
    list_dialogs::SetCaption(form_, title);
    list_dialogs::MakeLogoBanner(p.host, p.hdrMain, kWidth, kBannerHeight, title, L"请选择动作");
    p.daAction.Create(p.host, L"daAction", 120, 840, 7140, 4335);
    // action_ still has its initial 0 here, so a new dialog starts with nothing chosen.
    p.daAction.SetAction(action_);
    p.daAction.SetForceSelectAction(true);
    // The buttons are placed from the bottom right corner, in twips: top is 5865 - 415 - 150 =
    // 5300, Cancel starts at 7395 - 120 - 1335 = 5940, and OK at 5940 - 120 - 1335 = 4485.
    const float top = kHeight - kButtonHeight - 150;
    const float cancel_left = kWidth - 120 - kButtonWidth;
    confirm_ = MakeChild(form_, L"Button", L"确定(&O)", BS_DEFPUSHBUTTON | WS_TABSTOP,
                         cancel_left - 120 - kButtonWidth, top, kButtonWidth, kButtonHeight,
                         p.font, L"cmdConfirm", IDOK);
    cancel_ = MakeChild(form_, L"Button", L"取消(&C)", BS_PUSHBUTTON | WS_TABSTOP, cancel_left,
                        top, kButtonWidth, kButtonHeight, p.font, L"cmdCancel", IDCANCEL);
    all_ = false;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Defend.Action)");
  }
  language::LoadActiveLanguage(form_);
}

// The form goes before parts_, because its controls use the font and the chooser kept there.
frmDefendActions::~frmDefendActions() {
  list_dialogs::DestroyForm(form_);
  delete parts_;
}

ucKorvantaAction& frmDefendActions::daAction() { return parts_->daAction; }

void frmDefendActions::SetAction(int32_t action) {
  action_ = action;
  if (parts_) parts_->daAction.SetAction(action);
}

// The dialog is modeless, so the result control can be destroyed while it is open. The weak token
// taken with the raw pointer lets Confirm notice that; null rows reset both.
void frmDefendActions::SetRows(ucScanResult* rows) {
  rows_ = rows;
  rows_life_ = rows ? rows->Life() : std::weak_ptr<void>();
}

void frmDefendActions::Confirm() {
  try {
    // The chooser says "请选择动作！" itself when nothing real is ticked.
    const int32_t chosen = parts_->daAction.Action();
    // The dialog stays open for another choice; every later path ends in Unload.
    if (chosen == 0) return;
    action_ = chosen;
    // Out of the way before the result list asks its question.
    ShowWindow(form_, SW_HIDE);
    // Handles waiting messages so the hiding takes effect first. Those messages may also destroy
    // the result control, so its life is tested after this call, not before.
    cpu_platform::PumpMessages();
    if (rows_ && !rows_life_.expired()) {
      rows_->PerformDefendAction(action_, all_, true);
    } else {
      PerformOnSystemScan(action_, all_);
    }
    cpu_platform::PumpMessages();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Defend.Action)");
  }
  // Outside the try block, so the dialog closes even when the action threw. No member is used
  // after it.
  Unload();
}

void frmDefendActions::Unload() { list_dialogs::LetGo(g_dialog, this, form_); }

LRESULT CALLBACK frmDefendActions::FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<frmDefendActions*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_COMMAND:
      // Without an object, or for a notification other than a click, the default procedure takes
      // the message. The handlers below return at once, as self may be gone after Unload.
      if (!self || HIWORD(wp) != BN_CLICKED) break;
      if (LOWORD(wp) == IDOK) {
        self->Confirm();
        return 0;
      }
      if (LOWORD(wp) == IDCANCEL) {
        self->Unload();
        return 0;
      }
      break;
    case WM_CLOSE:
      return list_dialogs::CloseForm(hwnd, self);
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}
