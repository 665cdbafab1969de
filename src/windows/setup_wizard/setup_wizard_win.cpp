/*
 * Builds the wizard's window on demand, leads through its panels and writes the outcome.
 * ShowSetupWizardWindow fills the choosers from the settings; the first setter calls Load, which
 * makes the form with all its panels, and ShowStep shows the one step_ names. Next takes the
 * real-time choices into fields and Finish reads the rest, so moving between steps stores nothing.
 * Unload hides the form, sets closing_ and posts kDestroy, on which DestroyNow frees Parts. Loaded
 * is false from the unload on, so a closing window counts as none.
 */
#include <algorithm>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/dialogs/timed_message_box.h"
#include "controls/frames/flat_border.h"
#include "controls/headers/header_banner.h"
#include "detection/scan_presets.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "startup/command_line.h"
#include "startup/context_menu.h"
#include "startup/general_settings.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_files.h"
#include "startup/shortcuts.h"
#include "windows/export/dialog_common.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/app_run_state.h"
#include "windows/options/option_children.h"
#include "windows/options/options_services.h"
#include "windows/options/options_store.h"
#include "windows/options/scan_level_slider.h"
#include "windows/options/threat_action_chooser.h"
#include "windows/setup_wizard/setup_wizard.h"
#include "windows/setup_wizard/setup_wizard_rules.h"
#include "windows/view_refresh.h"

namespace {

using list_dialogs::MakeChild;
using list_dialogs::PlaceChild;

constexpr wchar_t kClass[] = L"frmSetupWizard";
constexpr wchar_t kStepTag[] = L"(SetupWizard.Next)";
// Unload posts this to the form so that DestroyNow runs from the message loop and not inside the
// click that asked for it.
constexpr UINT kDestroy = WM_APP + 11;
// The schedules picture (a calendar page), as on the schedules page.
constexpr int kScheduleIcon = 146;

// Twips: the window's inner size, the banner, the panels' place and the button row.
constexpr float kWidth = 7620, kBannerHeight = 735, kMargin = 120;
// The panels start at 735 + 120 = 855 and are 7620 - 240 = 7380 wide.
constexpr float kPanelTop = kBannerHeight + kMargin, kPanelWidth = kWidth - 2 * kMargin;
constexpr float kLevelHeight = 3000, kActionHeight = 4335;
// 3000 + 120 + 4335 = 7455, just enough for a level chooser, one margin and an action chooser;
// changing either height also moves the button row and the window's lower edge.
constexpr float kPanelHeight = kLevelHeight + kMargin + kActionHeight;
constexpr float kButtonWidth = 1215, kButtonHeight = 375;
constexpr float kButtonTop = kPanelTop + kPanelHeight + kMargin;
// The buttons stand at 855 + 7455 + 120 = 8430, which makes the inner height 8430 + 375 + 150 =
// 8955.
constexpr float kHeight = kButtonTop + kButtonHeight + 150;
// Check boxes every kRow, a little lower than that, so rounding never overlaps them.
constexpr float kRow = 330, kBoxHeight = 300;

// The window's standard children: name, class, text, style, panel (0 the
// form, 1 the first step's), place in twips, command id.
struct ChildRow {
  const wchar_t* name;
  const wchar_t* cls;
  const wchar_t* text;
  DWORD style;
  // Load tests this for zero only; another value puts the child on panels[0].
  int panel;
  float left, top, width, height;
  // Only cmdNext and cmdCancel have an id of their own; clicks are told apart by window handle.
  int id;
};
// An auto check box flips its own tick, so it needs no click handler; Finish reads the state.
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
// Load makes the children in this order, which is also their tab order. The buttons are measured
// from the right edge: cmdCancel at 7620 - 120 - 1215 = 6285, cmdNext at 4950 and cmdPrevious at
// 3615, with 120 between them.
constexpr ChildRow kChildren[] = {
    {L"chkAutoStart", L"Button", L"Windows系统启动的时候自动启动卫犀(&A)（强烈推荐）", kCheck, 1,
     240, 120, 6900, kBoxHeight, 0},
    {L"chkShortcutDesktop", L"Button", L"在[桌面]创建卫犀的快捷方式(&D)（推荐，方便您的使用）",
     kCheck, 1, 240, 120 + kRow, 6900, kBoxHeight, 0},
    {L"chkShortcutQuickLaunch", L"Button",
     L"在[快速启动]创建卫犀)的快捷方式(&Q)（推荐，方便您的使用）", kCheck, 1, 240, 120 + 2 * kRow,
     6900, kBoxHeight, 0},
    {L"chkSystemAssociations", L"Button",
     L"在资源管理器中鼠标右键使用卫犀查杀威胁(&R)（推荐，方便您的使用）", kCheck, 1, 240,
     120 + 3 * kRow, 6900, kBoxHeight, 0},
    {L"imgSchedule", L"Static", L"", SS_ICON | SS_REALSIZEIMAGE, 1, 240, 1620, 360, 360, 0},
    {L"lblSchedule", L"Static", L"日程计划", SS_NOPREFIX, 1, 720, 1680, 2400, kRow - 30, 0},
    {L"chkScheduleStartupAutoScanMemory", L"Button", L"卫犀启动自动扫描内存(&M)（强烈推荐）", kCheck,
     1, 240, 2100, 6900, kBoxHeight, 0},
    {L"chkScheduleStartupAutoUpdate", L"Button", L"卫犀启动自动智能更新(&U)（强烈推荐）", kCheck, 1,
     240, 2100 + kRow, 6900, kBoxHeight, 0},
    {L"lblStep", L"Static", L"1/3", SS_NOPREFIX, 0, kMargin, kButtonTop + 60, 900, kRow - 30, 0},
    {L"cmdPrevious", L"Button", L"上一步(&P)", BS_PUSHBUTTON | WS_TABSTOP, 0,
     kWidth - kMargin - 3 * kButtonWidth - 2 * kMargin, kButtonTop, kButtonWidth, kButtonHeight, 0},
    {L"cmdNext", L"Button", L"下一步(&N)", BS_DEFPUSHBUTTON | WS_TABSTOP, 0,
     kWidth - kMargin - 2 * kButtonWidth - kMargin, kButtonTop, kButtonWidth, kButtonHeight, IDOK},
    {L"cmdCancel", L"Button", L"取消(&C)", BS_PUSHBUTTON | WS_TABSTOP, 0,
     kWidth - kMargin - kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight, IDCANCEL},
};
// Must follow the row order of kChildren, because the value is used directly as an index into
// Parts::children: cmdNext is 10, the eleventh row. A row added or moved in one list only would
// make the code read or enable the wrong control.
enum ChildIndex : int {
  chkAutoStart, chkShortcutDesktop, chkShortcutQuickLaunch, chkSystemAssociations, imgSchedule,
  lblSchedule, chkScheduleStartupAutoScanMemory, chkScheduleStartupAutoUpdate, lblStep,
  cmdPrevious, cmdNext, cmdCancel
};

bool Ticked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void SetTicked(HWND box, bool on) {
  SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace

// Everything that lives as long as one window: made by Load once the form exists, freed by
// DestroyNow. A reopened wizard so starts with fresh controls, while the four choices stay in
// frmSetupWizard.
struct frmSetupWizard::Parts {
  HWND form = nullptr;
  controls::ControlHost host;
  ucHeader hdrMain;
  option_children::CommandPanel panels[setup_wizard::kSteps];  // fraBasic, fraRealtime, fraSystemScan
  ucScanStrategyLevel smRealtimeShield, smSystemScan;
  ucKorvantaAction daRealtimeShield, daSystemScan;
  // Entry i belongs to row i of kChildren and is null until Load has made it.
  HWND children[std::size(kChildren)] = {};
  // The child windows use the fonts without owning them, so DestroyNow ends the form before these
  // are freed.
  controls::OwnedFont font, bold;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  HWND operator[](ChildIndex i) const { return children[i]; }
  // The borders hook other windows, so they go before the members that hold the controls.
  ~Parts() { borders.clear(); }
};

frmSetupWizard::frmSetupWizard() = default;
// Covers a wizard still open, or hidden and waiting for kDestroy, when the object ends.
frmSetupWizard::~frmSetupWizard() { DestroyNow(); }

frmSetupWizard& SetupWizard() {
  static frmSetupWizard wizard;
  return wizard;
}

// False as soon as Unload has begun, although parts_ and the hidden form last until kDestroy
// arrives. A setter or Show called in between therefore loads a new window.
bool frmSetupWizard::Loaded() const { return parts_ && !closing_; }
HWND frmSetupWizard::hwnd() const { return Loaded() ? parts_->form : nullptr; }

HWND frmSetupWizard::Control(const std::wstring& name) const {
  if (!Loaded()) return nullptr;
  for (size_t i = 0; i < std::size(kChildren); ++i)
    if (name == kChildren[i].name) return parts_->children[i];
  // The panels are not rows of the table; these names must match the ones Load creates them with.
  const wchar_t* panels[] = {L"fraBasic", L"fraRealtime", L"fraSystemScan"};
  for (int i = 0; i < setup_wizard::kSteps; ++i)
    if (name == panels[i]) return parts_->panels[i].hwnd();
  return nullptr;
}

ucKorvantaAction* frmSetupWizard::ActionChooser(int32_t step) const {
  if (!Loaded()) return nullptr;
  // Step 0 has no choosers, so it gives null, as does a step outside the range.
  return step == 1 ? &parts_->daRealtimeShield : step == 2 ? &parts_->daSystemScan : nullptr;
}
ucScanStrategyLevel* frmSetupWizard::LevelChooser(int32_t step) const {
  if (!Loaded()) return nullptr;
  return step == 1 ? &parts_->smRealtimeShield : step == 2 ? &parts_->smSystemScan : nullptr;
}

void frmSetupWizard::SetRealtimeShieldAction(int32_t action) {
  // Load can fail to make a form; the value is then kept in the field alone.
  if (!Loaded()) Load();
  realtime_action_ = action;
  if (Loaded()) parts_->daRealtimeShield.SetAction(action);
}
void frmSetupWizard::SetSystemScanAction(int32_t action) {
  if (!Loaded()) Load();
  system_action_ = action;
  if (Loaded()) parts_->daSystemScan.SetAction(action);
}
void frmSetupWizard::SetRealtimeShieldScanStrategyLevel(int32_t level) {
  if (!Loaded()) Load();
  realtime_level_ = level;
  // If the slider throws, the error is logged and the field keeps the requested level until Next
  // reads the slider again.
  try {
    if (Loaded()) parts_->smRealtimeShield.SetScanStrategyLevel(level);
  } catch (...) {
    basCoreEngine::LogCaught(L"(SetupWizard.Level)");
  }
}
void frmSetupWizard::SetSystemScanStrategyLevel(int32_t level) {
  if (!Loaded()) Load();
  system_level_ = level;
  try {
    if (Loaded()) parts_->smSystemScan.SetScanStrategyLevel(level);
  } catch (...) {
    basCoreEngine::LogCaught(L"(SetupWizard.Level)");
  }
}

// Builds the whole window and ends on step 0. Without a form it returns with parts_ null, so
// Loaded stays false and the next setter or Show tries again. If a later part throws, the error is
// logged and the window stays loaded with what was made by then.
void frmSetupWizard::Load() {
  // A window still on its way out goes now.
  DestroyNow();
  HWND form = list_dialogs::OpenForm(kClass, FormProc, list_dialogs::kFixedDialog,
                                     list_dialogs::kFixedDialogEx, kWidth, kHeight, nullptr, this);
  if (!form) return;
  parts_ = std::make_unique<Parts>();
  Parts& p = *parts_;
  p.form = form;
  const AppRunStateFlags& run = AppRunState();
  try {
    // 1.
    const std::wstring title = basDefender::GetAppTitle();
    list_dialogs::SetCaption(form, title + L" 初始化向导");
    p.host.SetWindow(form);
    p.font = list_dialogs::MakeDialogFont(form);
    // The heading's font is the dialog font with only its weight changed, so face and size stay
    // equal.
    LOGFONTW bold{};
    GetObjectW(p.font, sizeof(bold), &bold);
    bold.lfWeight = FW_BOLD;
    p.bold = CreateFontIndirectW(&bold);
    p.hdrMain.Create(p.host, L"hdrMain", 0, 0, kWidth, kBannerHeight);
    p.hdrMain.SetLogo(basHelper::LoadResIcon(1));
    p.hdrMain.SetTitle(title);
    p.hdrMain.SetDescripton(setup_wizard::TextsOf(0).prompt);
    p.hdrMain.HideOEMLogo();
    p.hdrMain.HideDonateLogo();
    // 2. The three panels on one spot.
    const wchar_t* names[] = {L"fraBasic", L"fraRealtime", L"fraSystemScan"};
    for (int i = 0; i < setup_wizard::kSteps; ++i) {
      p.panels[i].Create(form, nullptr, names[i], kMargin, kPanelTop, kPanelWidth, kPanelHeight);
      p.panels[i].SetVisible(i == 0);
    }
    for (size_t i = 0; i < std::size(kChildren); ++i) {
      const ChildRow& r = kChildren[i];
      // 0 in the table means the form, so panel 1 is panels[0]. The step number and the buttons
      // sit on the form itself and stay in view when the panels change.
      p.children[i] = MakeChild(r.panel ? p.panels[0].hwnd() : form, r.cls, r.text, r.style,
                                r.left, r.top, r.width, r.height, p.font, r.name, r.id);
    }
    SendMessageW(p[lblSchedule], WM_SETFONT, reinterpret_cast<WPARAM>(p.bold.get()), FALSE);
    const int icon = list_dialogs::PixelsX(360);
    SendMessageW(p[imgSchedule], STM_SETICON,
                 reinterpret_cast<WPARAM>(list_dialogs::ResourceIcon(kScheduleIcon, icon)), 0);
    // Placed again after the icon is set, in case that resized the control.
    PlaceChild(p[imgSchedule], 240, 1620, 360, 360);
    // Each chooser is a child of its step's panel and is hidden with it. The action chooser starts
    // at 3000 + 120 = 3120 and ends at 7455, the panel's height.
    p.smRealtimeShield.Create(p.host, L"smRealtimeShield", 0, 0, kPanelWidth, kLevelHeight, nullptr,
                              &p.panels[1]);
    p.daRealtimeShield.Create(p.host, L"daRealtimeShield", 0, kLevelHeight + kMargin, kPanelWidth,
                              kActionHeight, nullptr, &p.panels[1]);
    p.smSystemScan.Create(p.host, L"smSystemScan", 0, 0, kPanelWidth, kLevelHeight, nullptr,
                          &p.panels[2]);
    p.daSystemScan.Create(p.host, L"daSystemScan", 0, kLevelHeight + kMargin, kPanelWidth,
                          kActionHeight, nullptr, &p.panels[2]);
    // 3. The first use suggests the places; later openings show them as they are.
    if (run.FirstTimeUse) {
      for (ChildIndex c : {chkShortcutDesktop, chkShortcutQuickLaunch, chkAutoStart})
        SetTicked(p[c], true);
      // The Explorer command is the one check box not suggested at a first use.
      SetTicked(p[chkSystemAssociations], false);
    } else {
      // The shortcut boxes show whether the files exist now, not a stored setting: a shortcut
      // deleted by hand comes up unticked.
      SetTicked(p[chkShortcutDesktop], os::FileExists(basDefender::GetDesktopShortcutPath()));
      SetTicked(p[chkShortcutQuickLaunch],
                os::FileExists(basDefender::GetQuickLaunchShortcutPath()));
      SetTicked(p[chkAutoStart], os::FileExists(basDefender::GetStartupShortcutPath()));
      SetTicked(p[chkSystemAssociations], basDefender::Settings().SystemAssociations);
    }
    // 4.
    p.daRealtimeShield.SetForceSelectAction(false);
    p.daSystemScan.SetForceSelectAction(false);
    p.smRealtimeShield.SetScanMethod(basCoreEngine::kScanMethodRealtime);
    p.smSystemScan.SetScanMethod(basCoreEngine::kScanMethodSystem);
    // 6.
    SetTicked(p[chkScheduleStartupAutoScanMemory],
              run.FirstTimeUse || setup_wizard::IsScheduleOfTypeEnabled(0, 3) != 0);
    // Without such a schedule the lookup gives 0, so outside a first use the box is unticked;
    // ticking it then changes nothing in Finish.
    SetTicked(p[chkScheduleStartupAutoUpdate],
              run.FirstTimeUse || setup_wizard::IsScheduleOfTypeEnabled(1, 3) != 0);
    // Comes last because the borders attach to controls that must already exist.
    basHelper::ApplyFlatBorders(form, p.borders, true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(SetupWizard.Load)");
  }
  // 5., 7.
  step_ = 0;
  ShowStep();
}

// Brings the window into line with step_, which callers change first. Repeating it gives the same
// picture, which Next relies on after an error.
void frmSetupWizard::ShowStep() {
  if (!Loaded()) return;
  Parts& p = *parts_;
  const setup_wizard::StepTexts texts = setup_wizard::TextsOf(step_);
  p.hdrMain.SetDescripton(texts.prompt);
  SetWindowTextW(p[lblStep], texts.number);
  SetWindowTextW(p[cmdNext], texts.next);
  EnableWindow(p[cmdPrevious], step_ > 0);
  for (int i = 0; i < setup_wizard::kSteps; ++i) p.panels[i].SetVisible(i == step_);
  // The panels share one place, so the shown one is also raised above its siblings; its position
  // and the active window stay as they are.
  SetWindowPos(p.panels[step_].hwnd(), HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void frmSetupWizard::Show(HWND owner) {
  if (!Loaded()) Load();
  if (!Loaded()) return;
  HWND form = parts_->form;
  // Only a hidden wizard gets the owner and is centred, on the owner when that is visible,
  // otherwise on the work area. One already on screen keeps its owner and place.
  if (!IsWindowVisible(form)) {
    SetWindowLongPtrW(form, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    RECT area{}, rc{};
    if (owner && IsWindowVisible(owner))
      GetWindowRect(owner, &area);
    else
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    GetWindowRect(form, &rc);
    const modMsgBox::BoxOrigin at =
        modMsgBox::CentreOn(area.left, area.top, area.right - area.left, area.bottom - area.top,
                            rc.right - rc.left, rc.bottom - rc.top);
    // Centring on an area smaller than the wizard can give a negative corner; a left of -40
    // becomes 0.
    SetWindowPos(form, nullptr, std::max<int>(at.left, 0), std::max<int>(at.top, 0), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(form, SW_SHOW);
  SetForegroundWindow(form);
  BringWindowToTop(form);
}

void frmSetupWizard::Next() {
  if (!Loaded()) return;
  Parts& p = *parts_;
  try {
    if (step_ == 0) {
      step_ = 1;
    } else if (step_ == 1) {
      // Taken now because Finish writes these fields and does not read the real-time choosers. The
      // last step is reached only through here, so going back and changing a choice refreshes
      // them.
      realtime_action_ = p.daRealtimeShield.Action();
      realtime_level_ = p.smRealtimeShield.ScanStrategyLevel();
      step_ = 2;
      // Asked each time this step is left with 0, so also after going back and on again.
      if (realtime_action_ == 0) {
        // The end of the count-down (0) takes the advice, as Yes does.
        const int32_t answer = modMsgBox::MsgBoxEx(
            setup_wizard::kQuarantineQuestion, p.form, MB_YESNO | MB_ICONQUESTION,
            basDefender::GetAppTitle(), setup_wizard::kQuestionSeconds);
        // The question runs its own message loop, in which the wizard can be closed and freed, so
        // p must not be touched before this test.
        if (!Loaded()) return;
        if (answer == IDYES || answer == 0) {
          p.daRealtimeShield.SetAction(3);
          // Read back from the chooser, so the field agrees with what the control reports. After
          // another answer it stays 0.
          realtime_action_ = p.daRealtimeShield.Action();
        }
      }
    } else {
      Finish();
      // Finish has begun the unload, so there is no step left to show.
      return;
    }
    ShowStep();
  } catch (...) {
    basCoreEngine::LogCaught(kStepTag);
    // step_ may have moved on before the error, as when the question fails after it became 2;
    // showing the step again keeps panel, texts and buttons in agreement with it. After a failed
    // Finish it is still 2.
    ShowStep();
  }
}

void frmSetupWizard::Previous() {
  // The choosers of the step being left are not read; they keep their state on the hidden panel.
  if (!Loaded() || step_ == 0) return;
  --step_;
  ShowStep();
}

void frmSetupWizard::Cancel() {
  if (!Loaded()) return;
  // A cancelled first start asks once more at the next start, then no more:
  // the wizard stays at hand on the support page.
  if (AppRunState().FirstTimeUse) {
    // A failed read or write is only logged; the wizard closes all the same.
    try {
      basDefender::SettingsINI();
      // A first cancel turns "1" into "2", and a cancel at the next start turns "2" into "0".
      basDefender::WriteText(
          L"FirstTimeUsage",
          setup_wizard::FirstUseAfterCancel(basDefender::ReadText(L"FirstTimeUsage", L"1")));
    } catch (...) {
      basCoreEngine::LogCaught(L"(SetupWizard.Cancel)");
    }
  }
  Unload();
}

void frmSetupWizard::KeepInFrontOf(HWND owner) {
  if (!Loaded() || !IsWindowVisible(parts_->form)) return;
  // On a top-level window this slot holds the owner, not a parent.
  SetWindowLongPtrW(parts_->form, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  SetWindowPos(parts_->form, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(parts_->form);
}

// Every choice at once; a failure leaves what was written and the wizard
// open on its step.
void frmSetupWizard::Finish() {
  // Only the system step's choosers are still to be read, since no Next follows that step. The
  // check boxes are read straight from the hidden first panel.
  Parts& p = *parts_;
  HWND owner = p.form;
  // 1.
  system_action_ = p.daSystemScan.Action();
  system_level_ = p.smSystemScan.ScanStrategyLevel();
  // 2.
  basDefender::SetAutoRun(false, !Ticked(p[chkAutoStart]), owner);
  // 3., 4. The chosen levels become the methods' levels as the options'
  // scan-level page makes them (the level's record, stored under it), then
  // the chosen found actions go into those records; the scanners take both.
  struct Method {
    int32_t method, level, action;
    ScanSettingsRecord& record;
  } methods[] = {
      {basCoreEngine::kScanMethodRealtime, realtime_level_, realtime_action_,
       basDefender::RealtimeShieldSettings()},
      {basCoreEngine::kScanMethodSystem, system_level_, system_action_,
       basDefender::SystemScanSettings()},
  };
  // Each record is a reference to the live settings, so setting FoundAction changes what the
  // program uses at once. It is set after SaveScanStrategy, which puts the level's own record in
  // place, and SaveScanSettings then stores the result under that level and method.
  for (Method& m : methods) {
    options_store::SaveScanStrategy(m.method, m.level, {});
    m.record.FoundAction = m.action;
    basDefender::SaveScanSettings(m.record, m.level, m.method);
  }
  const options_store::OptionsCalls& calls = OptionsPageCalls();
  // Either call may be unset and is then skipped. They run after both methods are saved, so the
  // scanners see the final records.
  for (const auto* call : {&calls.ShieldUpdateScanner, &calls.SystemScanUpdateScanner})
    if (*call) (*call)();
  // 5., 6.
  basDefender::SettingsINI();
  basDefender::WriteText(L"FirstTimeUsage", L"0");
  // The flag in memory and the stored text are set together, so they agree without a restart.
  basDefender::Settings().UseKorvantaService = false;
  basDefender::WriteText(L"UseKorvantaService", L"0");
  // 7. In memory; the store writes them at its next save.
  setup_wizard::EnableScheduleOfType(0, 3, Ticked(p[chkScheduleStartupAutoScanMemory]));
  setup_wizard::EnableScheduleOfType(1, 3, Ticked(p[chkScheduleStartupAutoUpdate]));
  // Announced once, after both flags are set, so that views do not show one new and one old.
  view_refresh::SchedulesChanged();
  // 8.
  basDefender::SetShortcut(Ticked(p[chkShortcutDesktop]), basDefender::kPlaceDesktop, owner);
  basDefender::SetShortcut(Ticked(p[chkShortcutQuickLaunch]), basDefender::kPlaceQuickLaunch,
                           owner);
  // 9.
  basDefender::Settings().SystemAssociations = Ticked(p[chkSystemAssociations]);
  basDefender::SetExplorerContextMenu(basDefender::Settings().SystemAssociations);
  // 10.
  Unload();
}

void frmSetupWizard::Unload() {
  if (!Loaded()) return;
  // The unload comes inside a button's own message, through the flat
  // borders' hooks on it: the window and the hooks go once that message is done.
  closing_ = true;
  ShowWindow(parts_->form, SW_HIDE);
  // If the message cannot be posted, nothing would ever end the hidden window, so it goes at once.
  // Parts may therefore be gone on return, and callers must not use it afterwards.
  if (!PostMessageW(parts_->form, kDestroy, 0, 0)) DestroyNow();
}

void frmSetupWizard::DestroyNow() {
  if (!parts_) return;
  // The hooks come off while the windows they sit on still exist.
  parts_->borders.clear();
  HWND form = parts_->form;
  // The form may already be gone, since Windows destroys an owned window together with its owner;
  // the parts are freed in either case.
  if (IsWindow(form)) {
    // Messages sent during the destruction then find no wizard in FormProc and cannot reach
    // half-freed parts.
    SetWindowLongPtrW(form, GWLP_USERDATA, 0);
    DestroyWindow(form);
  }
  parts_.reset();
  // Reset last, so that a Load following directly starts as loaded and not as closing.
  closing_ = false;
}

void frmSetupWizard::OnCommand(WORD code, HWND child) {
  if (!Loaded() || code != BN_CLICKED) return;
  Parts& p = *parts_;
  if (child == p[cmdNext])
    Next();
  else if (child == p[cmdPrevious])
    Previous();
  else if (child == p[cmdCancel])
    Cancel();
}

LRESULT CALLBACK frmSetupWizard::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null before the form is tied to its wizard and again once DestroyNow has cleared it, so each
  // branch must allow for that.
  auto* self = reinterpret_cast<frmSetupWizard*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_COMMAND:
      if (!self || !self->Loaded()) break;
      // A command from a control carries its handle and goes by that; one without a handle goes by
      // id, so IDOK and IDCANCEL work like the two buttons.
      if (lParam) {
        self->OnCommand(HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      } else if (LOWORD(wParam) == IDOK) {
        self->Next();
      } else if (LOWORD(wParam) == IDCANCEL) {
        self->Cancel();
      }
      return 0;
    case kDestroy:
      // closing_ is tested so that only a form being unloaded is ended by this message.
      if (self && self->closing_) self->DestroyNow();
      return 0;
    case WM_CLOSE:
      // Cancel ends the window through Unload, so the default handling must not destroy it as
      // well. While the wizard is already closing, Cancel does nothing and kDestroy finishes the
      // work.
      if (self) {
        self->Cancel();
        return 0;
      }
      DestroyWindow(hwnd);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void ShowSetupWizardWindow(HWND owner) {
  try {
    frmSetupWizard& wizard = SetupWizard();
    // The setters come before Show, so the window appears with its choices in place. When the
    // wizard is already open they reset its choosers to the current settings, but the step stays.
    // The actions come from the scan records, the levels from the general settings.
    wizard.SetRealtimeShieldAction(basDefender::RealtimeShieldSettings().FoundAction);
    wizard.SetRealtimeShieldScanStrategyLevel(basDefender::Settings().RealtimeShieldStrategyLevel);
    wizard.SetSystemScanAction(basDefender::SystemScanSettings().FoundAction);
    wizard.SetSystemScanStrategyLevel(basDefender::Settings().SystemScanStrategyLevel);
    wizard.Show(owner);
  } catch (...) {
    basCoreEngine::LogCaught(L"(SetupWizard.Show)");
  }
}
