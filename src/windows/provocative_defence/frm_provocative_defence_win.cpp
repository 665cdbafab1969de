/*
 * Builds and runs the dialog in which held files are decided. LoadItems fills the position box
 * from the pending list, SelectItem makes one entry current, and ShowCurrentItem reads its details
 * and starts the countdown. Buttons, menu entries and the countdown meet in DoDefenceAction, which
 * hands the work to the model and refreshes the commands. Window handles and helper objects live
 * in parts_, made by Load and given up by Unload, while current_, position_ and elapsed_ follow
 * the selection. Close settles the undecided files before Unload hides the window and defers its
 * destruction.
 */
#include <commctrl.h>
#include <dwmapi.h>

#include <vector>

#include "actions/exclusions.h"
#include "actions/force_delete.h"
#include "actions/threat_action.h"
#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/dialogs/timed_message_box.h"
#include "controls/edit/select_all.h"
#include "controls/frames/flat_border.h"
#include "controls/headers/header_banner.h"
#include "controls/images/file_info.h"
#include "foundation/error_log.h"
#include "foundation/timer.h"
#include "protection/defence_rules.h"
#include "scanner/pe/pe_analyser.h"
#include "startup/app_init.h"
#include "startup/command_line.h"
#include "startup/realtime_shield_options.h"
#include "startup/scan_settings_store.h"
#include "windows/export/dialog_common.h"
#include "windows/helpers/form_parts.h"
#include "windows/helpers/shell_commands.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/app_run_state.h"
#include "windows/main/main_window_services.h"
#include "windows/provocative_defence/frm_provocative_defence.h"
#include "windows/scan_result/report_threat_files.h"
#include "windows/view_refresh.h"

namespace pd = basProvocativeDefence;
namespace da = basDefenceAlert;

namespace {

constexpr wchar_t kClass[] = L"frmProvocativeDefence";
constexpr int32_t kPeReadLimit = 4194304;
constexpr int kLogoIcon = 115;
constexpr float kBannerHeight = 900;
// Private message whose lParam carries the Parts to delete. The WM_APP range keeps it clear of
// system messages.
constexpr UINT kDestroyParts = WM_APP + 9;

// Control and menu numbers are handled by one WM_COMMAND switch, so the two ranges must not
// overlap.
enum ControlId : int {
  kImgMd5 = 2001,
  kTxtMd5,
  kTxtSignature,
  kTxtDetail,
  kTxtResult,
  kChkApplyToRemains,
  kChkAutoDoAction,
  kCmdDelete,
  kCmdTrust,
  kCmdIgnore,
  kCmdMore,
  kCmdPrevious,
  kCmdNext,
  kCboItems,
  kLblCount,
  kMnuLocate = 2101,
  kMnuSearch,
  kMnuQuarantine,
  kMnuReport,
};

// Read-only edits keep WS_TABSTOP so that the keyboard can reach them; FormProc then selects their
// text for copying.
constexpr DWORD kReadOnlyLine = ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP;
constexpr DWORD kReadOnlyText = ES_READONLY | ES_MULTILINE | ES_AUTOVSCROLL | WS_TABSTOP;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;

using list_dialogs::ControlRow;

// The window's standard controls, placed in twips.
constexpr ControlRow kControls[] = {
    {L"imgMD5", L"Static", L"", SS_ICON | SS_NOTIFY | SS_CENTERIMAGE, 120, 2220, 270, 270, kImgMd5},
    {L"txtMD5", L"Edit", L"", kReadOnlyLine, 480, 2250, 6840, 270, kTxtMd5},
    {L"txtSignature", L"Edit", L"", kReadOnlyLine, 480, 2550, 6840, 270, kTxtSignature},
    {L"txtDetail", L"Edit", L"", kReadOnlyText | WS_VSCROLL, 120, 2910, 7200, 1860, kTxtDetail},
    {L"txtResult", L"Edit", L"", kReadOnlyText, 120, 4830, 7200, 480, kTxtResult},
    {L"chkApplyToRemains", L"Button", L"应用到所有剩余的可疑威胁(&A)", kCheck, 120, 5370, 3600,
     300, kChkApplyToRemains},
    {L"chkAutoDoAction", L"Button", L"", kCheck, 3840, 5370, 3480, 300, kChkAutoDoAction},
    {L"cmdDelete", L"Button", L"删除(&D)", kButton, 120, 5730, 1380, 375, kCmdDelete},
    {L"cmdTrust", L"Button", L"信任(&T)", kButton, 1620, 5730, 1380, 375, kCmdTrust},
    {L"cmdIngoreTemperory", L"Button", L"暂时忽略(&I)", kButton, 3120, 5730, 1380, 375, kCmdIgnore},
    {L"cmdMore", L"Button", L"更多操作(&M)", kButton, 4620, 5730, 1380, 375, kCmdMore},
    {L"cmdPrevious", L"Button", L"上一个(&P)", kButton, 120, 6150, 1380, 375, kCmdPrevious},
    {L"cboItems", L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 1620, 6165, 900,
     1800, kCboItems},
    {L"lblCount", L"Static", L"/ 0", SS_LEFT | SS_CENTERIMAGE, 2580, 6165, 900, 330, kLblCount},
    {L"cmdNext", L"Button", L"下一个(&N)", kButton, 6000, 6150, 1320, 375, kCmdNext},
};

// The program's actions on a held file.
class ProgramActions : public da::IDefenceActionRunner {
 public:
  explicit ProgramActions(HWND owner) : owner_(owner) {}
  int32_t KillFile(std::wstring& file, const std::wstring& threat_name,
                   std::wstring& message) override {
    // The delete backs the file up into the quarantine first, as real-time protection's.
    const int32_t result = basCoreEngine::KillFileEx(file, message, reinterpret_cast<uintptr_t>(owner_),
                                                     threat_name, basCoreEngine::kScanMethodRealtime);
    // Announced whatever the result, since a copy may have been put into quarantine even when the
    // deletion itself failed.
    view_refresh::QuarantineChanged();
    return result;
  }
  bool Trust(const std::wstring& file) override { return basExcludeFiles::AddUserExclude(file, -1); }
  bool Unlock(const std::wstring& file) override {
    // Without a registered lock the answer is false, so ignoring a file is reported as failed and
    // its state does not move.
    pd::IDefenceFileLock* lock = pd::DefenceFileLock();
    return lock && lock->Unlock(file);
  }
  bool Lock(const std::wstring& file) override {
    // A missing lock also answers false here, which makes a failed deletion carry the "not held
    // again" notice.
    pd::IDefenceFileLock* lock = pd::DefenceFileLock();
    return lock && lock->Lock(file);
  }
  int32_t Quarantine(const std::wstring& file, const std::wstring& threat_name,
                     std::wstring& message) override {
    // The call needs these variables, but their values are dropped: the caller judges by the
    // result code and the message alone.
    std::wstring id;
    bool success = false, done = false;
    const int32_t result = basCoreEngine::DefendThreatAction(
        file, L"", threat_name, -1, 0, basCoreEngine::kActionQuarantine, false, id, message,
        basDefender::RealtimeShieldSettings(), success, done, reinterpret_cast<uintptr_t>(owner_),
        basCoreEngine::kScanMethodRealtime);
    view_refresh::QuarantineChanged();
    return result;
  }
  void Report(const std::wstring& file) override { report_threat::AddFile(file, true); }

 private:
  HWND owner_;
};

bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

}  // namespace

// What belongs to one window instance, kept together so that Unload can detach it as a whole and a
// later Load can start with a fresh set.
struct frmProvocativeDefence::Parts {
  HWND form = nullptr;
  controls::ControlHost host;
  ucHeader hdrMain;
  controls::ucFileInfo fiInfo;
  std::vector<std::pair<std::wstring, HWND>> children;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  std::shared_ptr<cTimer> m_ucmAutoDoAction;
  Event<>::Connection tick;
  std::unique_ptr<ProgramActions> actions;
  std::wstring md5;  // the raw MD5 (txtMD5's tag)
  controls::OwnedFont font;
  HWND tip = nullptr;
  ~Parts() {
    // The tick handler captures the form object, so it is cut off first and the timer stopped
    // next. The borders hook the child controls and go before the other members are destroyed.
    tick.Disconnect();
    if (m_ucmAutoDoAction) m_ucmAutoDoAction->SetEnabled(false);
    borders.clear();
  }
  // Names must match the control table exactly, including odd spellings such as
  // "cmdIngoreTemperory"; an unknown name gives null.
  HWND Child(const std::wstring& name) const {
    for (const auto& [n, h] : children)
      if (n == name) return h;
    return nullptr;
  }
};

frmProvocativeDefence& ProvocativeDefenceWindow() {
  // Constructed on the first call and kept until the program ends. The Win32 window itself comes
  // only with Load, and can come again after an Unload.
  static frmProvocativeDefence window;
  return window;
}

frmProvocativeDefence::frmProvocativeDefence() = default;
frmProvocativeDefence::~frmProvocativeDefence() {
  if (parts_ && IsWindow(parts_->form)) {
    // Clearing the pointer first makes FormProc treat the messages of the destruction as foreign,
    // so none of them reaches an object that is going away.
    SetWindowLongPtrW(parts_->form, GWLP_USERDATA, 0);
    DestroyWindow(parts_->form);
  }
}

// parts_ alone is not enough: the window can be destroyed from outside, for instance together with
// its owner, while parts_ is still set.
bool frmProvocativeDefence::Loaded() const { return parts_ && IsWindow(parts_->form); }
HWND frmProvocativeDefence::hWnd() const { return Loaded() ? parts_->form : nullptr; }
HWND frmProvocativeDefence::Control(const std::wstring& name) const {
  return Loaded() ? parts_->Child(name) : nullptr;
}
bool frmProvocativeDefence::CountdownRunning() const {
  return Loaded() && parts_->m_ucmAutoDoAction && parts_->m_ucmAutoDoAction->Enabled();
}

// Needs a loaded window unless a runner was injected. The default runner is made once per window,
// because it keeps that window's handle as owner, and it goes with Parts.
da::IDefenceActionRunner& frmProvocativeDefence::Runner() {
  if (runner_) return *runner_;
  if (!parts_->actions) parts_->actions = std::make_unique<ProgramActions>(parts_->form);
  return *parts_->actions;
}

bool frmProvocativeDefence::Load() {
  if (Loaded()) return true;
  // No taskbar button of its own: owned by the main window when there is one.
  HWND owner = MainWindow().hWnd();
  // FormProc finds this object through GWLP_USERDATA. Messages sent during creation meet an empty
  // parts_, so its "mine" test leaves them to default handling.
  HWND form = list_dialogs::OpenForm(kClass, FormProc, list_dialogs::kFixedDialog,
                                     WS_EX_CONTROLPARENT, kWidth, kHeight, owner, this);
  if (!form) return false;
  Parts& p = form_parts::Make(parts_, form);
  try {
    p.font = list_dialogs::MakeDialogFont(form);
    list_dialogs::SetCaption(form, basDefender::GetAppTitle());
    list_dialogs::MakeLogoBanner(p.host, p.hdrMain, kWidth, kBannerHeight, L"启发式防御",
                                 L"注意：发现可疑行为！", kLogoIcon);
    p.hdrMain.SetDescriptonFont(L"255");
    p.fiInfo.Create(p.host, L"fiInfo", 120, 960, 7200, 1200);
    // Creation order is also the tab order, so moving a table row changes how the Tab key travels
    // through the window.
    for (const ControlRow& row : kControls)
      p.children.emplace_back(row.name, list_dialogs::MakeRow(form, row, p.font));
    SendMessageW(p.Child(L"imgMD5"), STM_SETICON,
                 reinterpret_cast<WPARAM>(list_dialogs::ResourceIcon(kLogoIcon, 16)), 0);
    // Ticked before LoadItems, because ShowCurrentItem reads the tick to decide whether the
    // countdown runs. BM_SETCHECK sends no BN_CLICKED, so AutoDoActionClicked is not triggered
    // here.
    SendMessageW(p.Child(L"chkAutoDoAction"), BM_SETCHECK, BST_CHECKED, 0);
    // Tool tips of the MD5 picture and the countdown box.
    p.tip = list_dialogs::MakeToolTips(form);
    list_dialogs::AddToolTip(p.tip, form, p.Child(L"imgMD5"), L"大写/小写MD5");
    list_dialogs::AddToolTip(p.tip, form, p.Child(L"chkAutoDoAction"), L"勾掉暂停倒计时");
    basHelper::ApplyFlatBorders(form, p.borders, true);
    // The timer must exist before LoadItems: selecting an item reaches ShowCurrentItem, which uses
    // it without a null test.
    p.m_ucmAutoDoAction = cTimer::Create();
    p.tick = p.m_ucmAutoDoAction->Timer.Subscribe([this] { m_ucmAutoDoAction_Timer(); });
    LoadItems();
    // LoadItems updates the navigation only through a selection; this call covers an empty list.
    UpdateNavigation();
  } catch (...) {
    basCoreEngine::LogCaught(L"(ProvocativeDefence.Info.Load)");
  }
  return true;
}

void frmProvocativeDefence::Show() {
  if (!Load()) return;
  // Every held file brings the window forward, also when it was shown
  // already; a message box of ours that waits stays in front of it.
  basHelper::ShowAlert(parts_->form, true);
}

void frmProvocativeDefence::Raise() {
  // A hidden window stays hidden, so a countdown that starts while Load is filling the form does
  // not make it appear; that is left to Show.
  if (!Loaded() || !IsWindowVisible(parts_->form)) return;
  basHelper::ShowAlert(parts_->form, true);
}

namespace {

// Windows 8 and later hide some shown windows (suspended apps) without
// hiding them for IsWindowVisible.
bool Cloaked(HWND window) {
  using Get = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);
  // Looked up once and kept. The library is never freed, so the pointer stays valid; where the
  // library or function is absent, windows simply count as not cloaked.
  static const Get get = [] {
    HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    return dwm ? reinterpret_cast<Get>(
                     reinterpret_cast<void*>(GetProcAddress(dwm, "DwmGetWindowAttribute")))
               : nullptr;
  }();
  DWORD cloaked = 0;
  return get && SUCCEEDED(get(window, DWMWA_CLOAKED, &cloaked, sizeof(cloaked))) && cloaked;
}

}  // namespace

bool frmProvocativeDefence::Seen() const {
  if (!Loaded()) return false;
  HWND form = parts_->form;
  if (!IsWindowVisible(form) || IsIconic(form)) return false;
  RECT mine{};
  GetWindowRect(form, &mine);
  // GW_HWNDPREV climbs from this window to those above it in the Z order; windows below cannot
  // cover it and are not visited.
  for (HWND w = GetWindow(form, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
    // Its own tool tips and menus do not hide it; click-through overlays
    // draw nothing over it to read.
    if (!IsWindowVisible(w) || IsIconic(w) || GetWindow(w, GW_OWNER) == form) continue;
    if ((GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TRANSPARENT) || Cloaked(w)) continue;
    // A single shared pixel counts as covered. With this window spanning 100 to 500 across, one
    // starting at 499 on the same rows overlaps it, while one starting at 500 does not.
    RECT theirs{}, both{};
    if (GetWindowRect(w, &theirs) && IntersectRect(&both, &mine, &theirs)) return false;
  }
  return true;
}

// Only remembers the item. The display follows when LoadItems runs, either through the first Load
// or by a call on a window that is already loaded.
void frmProvocativeDefence::SetPendingFile(const PendingFileRef& item) { current_ = item; }

void frmProvocativeDefence::LoadItems() {
  if (!Loaded()) return;
  try {
    Parts& p = *parts_;
    const RealtimeShieldOptionsRecord& o = basDefender::RealtimeShieldOptions();
    const pd::cPendingDefences& list = pd::PendingDefences();
    HWND combo = p.Child(L"cboItems");
    // Hidden while it is emptied and refilled, and shown again below.
    ShowWindow(combo, SW_HIDE);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    position_ = 0;
    int32_t selected = -1;
    // The pending list counts from 1, the combo box and position_ from 0: the third file is
    // Item(3), reads "3" and has index 2.
    for (int32_t i = 1; i <= list.Count(); ++i) {
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_wstring(i).c_str()));
      if (current_ && selected < 0 &&
          basPathPattern::LowerPath(list.Item(i)->File) == basPathPattern::LowerPath(current_->File))
        selected = i - 1;
    }
    // When the current file is no longer listed, or none was set, the first entry is taken.
    if (selected < 0 && list.Count() > 0) selected = 0;
    const std::wstring count = L"/ " + std::to_wstring(list.Count());
    SetWindowTextW(p.Child(L"lblCount"), count.c_str());
    const bool any = list.Count() > 0;
    HWND box = p.Child(L"chkAutoDoAction");
    EnableWindow(box, any);
    // The countdown box is offered only when both an interval and an action are configured.
    ShowWindow(box, o.PendingDefenceAutoActionInterval > 0 && o.PendingDefenceAutoAction != 0
                        ? SW_SHOW
                        : SW_HIDE);
    for (const wchar_t* name : {L"chkApplyToRemains", L"cmdDelete", L"cmdIngoreTemperory",
                                L"cmdTrust", L"cmdMore", L"cboItems"})
      EnableWindow(p.Child(name), any);
    ShowWindow(combo, SW_SHOW);
    // Must follow the blanket enabling above, since the selection ends in UpdateCommands, which
    // greys the buttons that do not suit this item's state.
    if (selected >= 0) SelectItem(selected);
  } catch (...) {
    basCoreEngine::LogCaught(L"(ProvocativeDefence.Info.Items.Load)");
  }
}

void frmProvocativeDefence::SelectItem(int32_t position) {
  if (!Loaded()) return;
  try {
    const pd::cPendingDefences& list = pd::PendingDefences();
    // Also turns away -1, which CB_GETCURSEL answers when nothing is selected.
    if (list.Count() == 0 || position < 0 || position >= list.Count()) return;
    // CB_SETCURSEL does not raise CBN_SELCHANGE, so this does not lead back into SelectItem.
    SendMessageW(parts_->Child(L"cboItems"), CB_SETCURSEL, position, 0);
    position_ = position;
    current_ = list.Item(position + 1);
    ShowCurrentItem();
    UpdateNavigation();
  } catch (...) {
    basCoreEngine::LogCaught(L"(ProvocativeDefence.Info.Item)");
  }
}

void frmProvocativeDefence::ShowCurrentItem() {
  if (!current_ || !Loaded()) return;
  try {
    Parts& p = *parts_;
    cPendingFile& item = *current_;
    pd::IDefenceFileLock* lock = pd::DefenceFileLock();
    // Released while its details are read, then held again, unless decided.
    if (lock) lock->Unlock(item.File);
    p.fiInfo.SetPath(item.File);
    // The signature is read once per item and kept in it, so paging back and forth does not parse
    // the file again.
    if (!item.SignatureReady) {
      cPE pe;
      if (pe.GetPE32FromFile(item.File, kPeReadLimit)) {
        std::vector<uint8_t> bytes;
        bool has = false;
        item.signature = pe.GetSignatureName(has, bytes);
        item.HasSignature = has;
      }
      // Set even when the file could not be parsed; such a file is not retried on later visits.
      item.SignatureReady = true;
    }
    bool held_again = true;
    // Only an undecided file is held again; a trusted or ignored one stays released. Without a
    // lock held_again remains true, so no notice appears.
    if (item.State == pd::kStateHeld && lock) held_again = lock->Lock(item.File);
    // Kept in its original form, because lower-casing for display could not be undone when
    // ToggleMd5 switches back.
    p.md5 = item.MD5;
    SetWindowTextW(p.Child(L"txtMD5"), da::Md5Line(p.md5, md5_as_held_).c_str());
    SetWindowTextW(p.Child(L"txtSignature"),
                   da::SignatureLine(item.HasSignature, item.signature).c_str());
    SetWindowTextW(p.Child(L"txtDetail"), da::DetailText(item.DefenceType).c_str());
    // A failed hold replaces the item's stored result with the notice, so it is still there when
    // the user returns to this file.
    SetResultText(held_again ? item.Result : std::wstring(da::kNotHeldAgain), true);
    // The countdown, for an undecided file with an automatic action only.
    elapsed_ = 0;
    const RealtimeShieldOptionsRecord& o = basDefender::RealtimeShieldOptions();
    HWND box = p.Child(L"chkAutoDoAction");
    if (item.State != pd::kStateHeld || o.PendingDefenceAutoActionInterval < 1 ||
        o.PendingDefenceAutoAction == 0) {
      EnableWindow(box, FALSE);
      p.m_ucmAutoDoAction->SetEnabled(false);
    } else {
      // One tick per 1000 ms, which is what lets elapsed_ be compared with an interval in seconds.
      p.m_ucmAutoDoAction->SetInterval(1000);
      p.m_ucmAutoDoAction->SetEnabled(Checked(box));
      // Enabled even when unticked, so that the user can start the countdown later.
      EnableWindow(box, TRUE);
      // A countdown that starts is seen before it acts.
      if (Checked(box)) Raise();
    }
    UpdateCommands();
  } catch (...) {
    basCoreEngine::LogCaught(L"(ProvocativeDefence.Info.Show)");
  }
}

void frmProvocativeDefence::m_ucmAutoDoAction_Timer() {
  if (!Loaded()) return;
  // Nothing is done to a file while the user cannot see the countdown: it
  // waits until the window is uncovered.
  if (!Seen()) return;
  // Read again on each tick, so a changed interval or action applies to a countdown already under
  // way.
  const RealtimeShieldOptionsRecord& o = basDefender::RealtimeShieldOptions();
  ++elapsed_;
  // With an interval of 10 the first tick shows 9 seconds left, the ninth shows 1 and the tenth
  // acts. With an interval of 1 the first tick acts without a caption.
  if (elapsed_ < o.PendingDefenceAutoActionInterval) {
    const std::wstring caption = da::CountdownCaption(
        o.PendingDefenceAutoActionInterval - elapsed_, o.PendingDefenceAutoAction);
    SetWindowTextW(parts_->Child(L"chkAutoDoAction"), caption.c_str());
    return;
  }
  StopCountdown();
  // False does not limit this to one file: DoDefenceAction also looks at the "apply to all" box,
  // and a tick there extends the automatic action to the undecided files.
  DoDefenceAction(o.PendingDefenceAutoAction, false);
}

void frmProvocativeDefence::AutoDoActionClicked() {
  if (!Loaded() || !current_) return;
  const RealtimeShieldOptionsRecord& o = basDefender::RealtimeShieldOptions();
  const bool run = o.PendingDefenceAutoAction != 0 && o.PendingDefenceAutoActionInterval > 0 &&
                   Checked(parts_->Child(L"chkAutoDoAction"));
  // elapsed_ is left alone, so unticking pauses and ticking resumes: stopped at 4 of 10, the next
  // tick counts as 5.
  parts_->m_ucmAutoDoAction->SetEnabled(run);
  if (run) Raise();
}

bool frmProvocativeDefence::Offered(int32_t action) const {
  if (!Loaded() || !current_) return false;
  const pd::cPendingDefences& list = pd::PendingDefences();
  // current_ can outlive its list entry; with an empty list no command is offered even though
  // current_ is still set.
  if (list.Count() == 0) return false;
  // Ticked "apply to all" acts on the undecided files, whatever this one's state.
  if (Checked(parts_->Child(L"chkApplyToRemains")) && da::UndecidedCount(list) > 0) return true;
  return da::ActionAvailable(current_->State, action);
}

void frmProvocativeDefence::UpdateCommands() {
  if (!Loaded()) return;
  Parts& p = *parts_;
  const std::pair<const wchar_t*, int32_t> buttons[] = {
      {L"cmdDelete", pd::kDefenceActionDelete},
      {L"cmdTrust", pd::kDefenceActionTrust},
      {L"cmdIngoreTemperory", pd::kDefenceActionIgnore}};
  // Taken once before any button changes. cmdNext is the refuge for the focus because this form
  // never disables it; it only changes its caption.
  HWND focus = GetFocus();
  for (const auto& [name, action] : buttons) {
    HWND button = p.Child(name);
    const bool enabled = Offered(action);
    // The keyboard stays on the window when its button goes grey.
    if (!enabled && focus == button) SetFocus(p.Child(L"cmdNext"));
    EnableWindow(button, enabled);
  }
}

void frmProvocativeDefence::StopCountdown() {
  // The timer can be missing when Load was cut short by an exception, hence the second test.
  if (Loaded() && parts_->m_ucmAutoDoAction) parts_->m_ucmAutoDoAction->SetEnabled(false);
}

void frmProvocativeDefence::ToggleMd5() {
  if (!Loaded()) return;
  // Affects the display only and starts as lower case. The choice is not reset by Unload, so it
  // lasts for other files and later openings.
  md5_as_held_ = !md5_as_held_;
  SetWindowTextW(parts_->Child(L"txtMD5"), da::Md5Line(parts_->md5, md5_as_held_).c_str());
}

void frmProvocativeDefence::UpdateNavigation() {
  if (!Loaded()) return;
  try {
    const int32_t n = pd::PendingDefences().Count();
    EnableWindow(parts_->Child(L"cmdPrevious"), position_ > 0 && n > 0);
    // The same test as in Next, so the caption tells what a click does: with three files,
    // positions 0 and 1 offer the next one and position 2 offers the end.
    SetWindowTextW(parts_->Child(L"cmdNext"),
                   position_ < n - 1 && n > 0 ? L"下一个(&N)" : L"结束(&E)");
  } catch (...) {
    basCoreEngine::LogCaught(L"(ProvocativeDefence.Info.Nav)");
  }
}

void frmProvocativeDefence::Next() {
  const int32_t n = pd::PendingDefences().Count();
  if (position_ < n - 1 && n > 1)
    SelectItem(position_ + 1);
  else
    Close(0);
}

void frmProvocativeDefence::Previous() {
  if (position_ > 0) SelectItem(position_ - 1);
  UpdateNavigation();
}

void frmProvocativeDefence::SetResultText(const std::wstring& text, bool store) {
  if (!Loaded()) return;
  try {
    SetWindowTextW(parts_->Child(L"txtResult"), text.c_str());
    HWND box = parts_->Child(L"chkAutoDoAction");
    // A ticked countdown box repeats the result as its caption; while the countdown runs, its next
    // tick writes the remaining seconds over it.
    if (Checked(box)) SetWindowTextW(box, text.c_str());
    if (store && current_) {
      // Looked up again by path, since the item may have left the list. If so, only the shown text
      // changes; if found, current_ is set to the list's own entry, so both refer to the same
      // item.
      if (PendingFileRef item = pd::PendingDefences().Find(current_->File)) {
        item->Result = text;
        current_ = item;
      }
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(ProvocativeDefence.Info.Result.Set)");
  }
}

void frmProvocativeDefence::DoDefenceAction(int32_t action, bool applyToAll) {
  if (!Loaded()) return;
  try {
    // Any decision ends the countdown, a manual one included, so the automatic action cannot
    // follow on the same display.
    StopCountdown();
    if (applyToAll || Checked(parts_->Child(L"chkApplyToRemains"))) {
      const std::wstring text = da::ActOnAll(pd::PendingDefences(), action,
                                             current_ ? current_->File : L"", Runner());
      // Empty means the current file was already decided and was skipped; its shown text is then
      // left as it is, although other files may have been acted on.
      if (!text.empty()) SetResultText(text, true);
    } else if (current_) {
      // The list's entry is preferred so that the new state lands where counting and removal look;
      // current_ serves only when the file is no longer listed.
      PendingFileRef item = pd::PendingDefences().Find(current_->File);
      if (!item) item = current_;
      SetResultText(da::ActOnItem(*item, action, Runner()), true);
    }
    // The action may have moved one or many states, so the buttons are worked out anew. Decided
    // items stay in the list, and can be paged to, until the window unloads.
    UpdateCommands();
    if (action == pd::kDefenceActionReport) MainWindow().ShowReportThreat();
  } catch (...) {
    basCoreEngine::LogCaught(L"(ProvocativeDefence.Info.Do)");
  }
}

void frmProvocativeDefence::RemoveItemsByState(bool decided) {
  try {
    da::RemoveItemsByState(decided);
  } catch (...) {
    basCoreEngine::LogCaught(L"(ProvocativeDefence.Info.)");
  }
  // Outside the try block, so the count is refreshed even when the removal stopped halfway. The
  // callback is optional.
  if (UpdateMonitoredDefences) UpdateMonitoredDefences();
}

bool frmProvocativeDefence::Close(int32_t unload_mode) {
  if (!Loaded()) return true;
  try {
    // Stopped first, so that no automatic action runs while the closing question is open.
    StopCountdown();
    // The updater closing the program for an update asks nothing either.
    const bool unquestioned =
        unload_mode >= 2 || (AppRunState().ExitRequested && AppRunState().ProgramUpdatePending);
    const int32_t undecided = da::UndecidedCount(pd::PendingDefences());
    if (!unquestioned && undecided > 0) {
      // A close by the program cannot wait for an answer. The configured action is applied first
      // if the options ask for it at close; whatever is still undecided afterwards is dropped from
      // the list.
      if (unload_mode == 1 || AppRunState().ExitRequested) {
        const RealtimeShieldOptionsRecord& o = basDefender::RealtimeShieldOptions();
        if (o.PendingDefenceAutoActionAtClose && o.PendingDefenceAutoAction != 0) {
          DoDefenceAction(o.PendingDefenceAutoAction, true);
          RemoveItemsByState(true);
        }
        RemoveItemsByState(false);
      } else {
        const std::wstring prompt = da::CloseQuestion(undecided);
        const int32_t answer =
            AskClose ? AskClose(prompt, parts_->form)
                     : modMsgBox::MsgBoxEx(prompt, parts_->form, MB_YESNOCANCEL, da::kCloseTitle,
                                           10, L"", L"", L"暂时忽略", L"保持阻止", L"取消");
        if (answer == IDCANCEL) return false;
        // Only Yes drops the undecided files. No, or 0 when the time ran out, closes the window
        // but leaves them in the list, so they can be shown again later.
        if (answer == IDYES) RemoveItemsByState(false);
      }
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(ProvocativeDefence.Info.PreUnload)");
  }
  // Reached after a caught exception too, so an error in the steps above does not keep the window
  // open.
  Unload();
  return true;
}

void frmProvocativeDefence::Unload() {
  if (!parts_) return;
  // Decided files leave the list with the window; this is the one removal that happens on each way
  // of closing.
  RemoveItemsByState(true);
  position_ = 0;
  current_.reset();
  focused_once_ = false;
  // A close comes inside a control's own message (through the flat borders'
  // hooks on it): the window and its parts go once that message is done.
  Parts* dying = parts_.release();
  HWND form = dying->form;
  // parts_ is already empty here, so Loaded answers false and Load may build a new window while
  // this one waits to be destroyed. Clearing the user data keeps its remaining messages away from
  // this object.
  if (IsWindow(form)) {
    SetWindowLongPtrW(form, GWLP_USERDATA, 0);
    ShowWindow(form, SW_HIDE);
    // Once posted, the Parts belong to the message and FormProc deletes them. If posting fails,
    // the window and its parts are destroyed here instead.
    if (PostMessageW(form, kDestroyParts, 0, reinterpret_cast<LPARAM>(dying))) return;
    DestroyWindow(form);
  }
  delete dying;
}

void frmProvocativeDefence::FirstFocus() {
  // With an empty list the flag is not spent, so a later activation with files can still place the
  // focus.
  if (focused_once_ || !Loaded() || pd::PendingDefences().Count() == 0) return;
  focused_once_ = true;
  // Indexed by the action code: 1 delete, 2 trust, 3 ignore. Quarantine, 4, has no button of its
  // own and leads to cmdMore, whose menu contains it; slot 0 is only filler.
  const wchar_t* names[] = {nullptr, L"cmdDelete", L"cmdTrust", L"cmdIngoreTemperory", L"cmdMore"};
  const int32_t action = basDefender::RealtimeShieldOptions().PendingDefenceAutoAction;
  if (action >= 1 && action <= 4) SetFocus(parts_->Child(names[action]));
}

void frmProvocativeDefence::ShowMoreMenu() {
  auto flags = [](bool enabled) { return MF_STRING | (enabled ? 0u : MF_GRAYED); };
  HMENU menu = CreatePopupMenu();
  // Locating needs the file at its old place, while the web search uses just the name and is
  // therefore always available.
  AppendMenuW(menu, flags(current_ && !da::FileGone(current_->State)), kMnuLocate, L"定位(&L)");
  AppendMenuW(menu, MF_STRING, kMnuSearch, L"在网络上搜索(&S)");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, flags(Offered(pd::kDefenceActionQuarantine)), kMnuQuarantine, L"隔离(&Q)");
  AppendMenuW(menu, flags(Offered(pd::kDefenceActionReport)), kMnuReport, L"上报(&R)");
  RECT r{};
  GetWindowRect(parts_->Child(L"cmdMore"), &r);
  // The choice is not returned here: it arrives as a WM_COMMAND with lParam 0, handled in
  // FormProc. The position is in screen coordinates, as GetWindowRect gives them.
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.bottom, 0, parts_->form, nullptr);
  DestroyMenu(menu);
}

LRESULT CALLBACK frmProvocativeDefence::FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Handled before the object lookup, because Unload has already cleared the user data and the
  // Parts come with the message itself.
  if (msg == kDestroyParts) {
    // The parts of an unloaded window: its windows first, then their objects.
    auto* dying = reinterpret_cast<Parts*>(lp);
    DestroyWindow(hwnd);
    delete dying;
    return 0;
  }
  auto* self = reinterpret_cast<frmProvocativeDefence*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // False during creation and for an unloaded window still waiting for its end; both must not act
  // on the object's current window.
  const bool mine = self && self->parts_ && self->parts_->form == hwnd;
  switch (msg) {
    case WM_COMMAND: {
      if (!mine) break;
      const int id = LOWORD(wp), code = HIWORD(wp);
      // Tested before the control number, so it serves each of the edit fields; the buttons and
      // the combo box use other codes for gaining focus.
      if (code == EN_SETFOCUS) {
        basHelper::SelectAllText(reinterpret_cast<HWND>(lp));
        return 0;
      }
      if (id == kCboItems && code == CBN_SELCHANGE) {
        self->SelectItem(static_cast<int32_t>(
            SendMessageW(reinterpret_cast<HWND>(lp), CB_GETCURSEL, 0, 0)));
        return 0;
      }
      // Clicks on buttons and pictures both have code 0. Menu choices have lParam 0 and pass as
      // well; other notifications, such as the combo box opening, stop here.
      if (code != BN_CLICKED && code != STN_CLICKED && lp) break;
      switch (id) {
        case kCmdDelete:
          self->DoDefenceAction(pd::kDefenceActionDelete, false);
          return 0;
        case kCmdTrust:
          self->DoDefenceAction(pd::kDefenceActionTrust, false);
          return 0;
        case kCmdIgnore:
          self->DoDefenceAction(pd::kDefenceActionIgnore, false);
          return 0;
        case kCmdMore:
          self->ShowMoreMenu();
          return 0;
        case kCmdPrevious:
          self->Previous();
          return 0;
        case kCmdNext:
          self->Next();
          return 0;
        case kChkAutoDoAction:
          self->AutoDoActionClicked();
          return 0;
        case kChkApplyToRemains:
          // The tick changes what Offered answers. An automatic check box has already switched
          // when its click is reported, so the new state is read.
          self->UpdateCommands();
          return 0;
        case kImgMd5:
          // The picture reports clicks only because its table row includes SS_NOTIFY.
          self->ToggleMd5();
          return 0;
        case kMnuLocate:
          if (self->current_) basHelper::ShowInExplorer(self->current_->File);
          return 0;
        case kMnuSearch:
          if (self->current_) {
            const std::wstring& f = self->current_->File;
            // The folder is cut off: for "C:\Temp\a.exe" the last backslash is at 7, so the text
            // from 8, "a.exe", is searched. Without a backslash npos + 1 wraps to 0 and the whole
            // string is used.
            basHelper::SearchWeb(f.substr(f.find_last_of(L'\\') + 1));
          }
          return 0;
        case kMnuQuarantine:
          self->DoDefenceAction(pd::kDefenceActionQuarantine, false);
          return 0;
        case kMnuReport:
          self->DoDefenceAction(pd::kDefenceActionReport, false);
          return 0;
      }
      break;
    }
    case WM_ACTIVATE:
      if (mine && LOWORD(wp) != WA_INACTIVE) self->FirstFocus();
      break;
    case WM_SETCURSOR:
      if (mine && reinterpret_cast<HWND>(wp) == self->parts_->Child(L"imgMD5")) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        // TRUE ends the handling; otherwise the default procedure would go on to set its own
        // cursor.
        return TRUE;
      }
      break;
    case WM_CTLCOLORSTATIC:
      // The read-only texts lie on the window's face.
      return list_dialogs::FaceColours(wp);
    case WM_CLOSE:
      // An unloaded window waits for its parts' end (kDestroyParts).
      if (mine) self->Close(0);
      // Not passed on, because DefWindowProc would destroy the window at once, even after the user
      // chose Cancel.
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}
