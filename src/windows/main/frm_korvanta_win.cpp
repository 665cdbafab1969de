#include "windows/main/main_window_parts.h"

#include <cmath>
#include <thread>

#include "actions/auto_action_lists.h"
#include "actions/exclusions.h"
#include "actions/history_store.h"
#include "actions/pending_reboot.h"
#include "actions/quarantines.h"
#include "actions/recover_infected.h"
#include "actions/schedule_store.h"
#include "actions/shortcut_store.h"
#include "actions/threat_collection.h"
#include "controls/base/screen_units.h"
#include "controls/base/tip_window.h"
#include "controls/edit/key_filter.h"
#include "controls/listview/list_dialogs.h"
#include "controls/tree/folder_tree.h"
#include "detection/known_clean.h"
#include "detection/scan_presets.h"
#include "detection/threat_db_cache.h"
#include "detection/threat_db_sources.h"
#include "detection/user_threat_list.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/version_info.h"
#include "protection/shield_controller.h"
#include "startup/app_init.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "startup/oem_branding.h"
#include "startup/program_entry.h"
#include "startup/realtime_shield_options.h"
#include "startup/safe_start.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_files.h"
#include "startup/shortcuts.h"
#include "startup/single_instance.h"
#include "update/run_update.h"
#include "windows/about/support_page.h"
#include "windows/analysis/frm_provocative_heuristic.h"
#include "windows/export/export_dialog.h"
#include "windows/export/search_dialog.h"
#include "windows/helpers/window_helpers.h"
#include "windows/history/history_page.h"
#include "windows/language/multi_language.h"
#include "windows/main/app_run_state.h"
#include "windows/main/frm_status.h"
#include "windows/main/main_layout.h"
#include "windows/main/main_shutdown_win.h"
#include "windows/main/main_window_services.h"
#include "windows/main/startup_actions_win.h"
#include "windows/netmon/network_monitor_page.h"
#include "windows/options/options_page.h"
#include "windows/quarantine/quarantine_page.h"
#include "windows/report_threat/report_threat_page.h"
#include "windows/scan_result/report_threat_files.h"
#include "windows/schedules/schedules_page.h"
#include "windows/setup_wizard/setup_wizard.h"
#include "windows/shield_page/shield_page.h"
#include "windows/shield_results/protection_windows.h"
#include "windows/shortcuts/shortcuts_page.h"
#include "windows/system_scan/system_scan_page.h"
#include "windows/update/update_window.h"
#include "windows/view_refresh.h"

using namespace basDefender;

const std::vector<MainControl>& MainControlTable() {
  // Places at the design size; ArrangeControls moves them with the window.
  static const std::vector<MainControl> table = {
      {L"hdrMain", 40, 40, 10880, 705},          {L"ibSettings", 7590, 120, 1095, 495},
      {L"ibHelp", 8785, 120, 1095, 495},         {L"exbFunctions", 0, 785, 1815, 6505},
      {L"picPerspective", 1855, 845, 9065, 6405}, {L"stWait", 1907.5f, 2310, 5250, 1785},
  };
  return table;
}

bool HistoryPageRef::IsInitialized() const { return HistoryPage().IsInitialized(); }
void HistoryPageRef::SetIsInitialized(bool on) { HistoryPage().SetIsInitialized(on); }
HWND HistoryPageRef::hwnd() { return HistoryPage().hwnd(); }
void HistoryPageRef::ResizeFormEx(float width, float height) {
  HistoryPage().ResizeFormEx(width, height);
}
void HistoryPageRef::KeyDown(int16_t& KeyCode, int16_t Shift) { HistoryPage().KeyDown(KeyCode, Shift); }
void HistoryPageRef::Unload() { UnloadHistoryPage(); }

const std::vector<MainPage>& MainPageTable() {
  // Registration order.
  static const std::vector<MainPage> table = {
      {L"frmShield", [] { return MakeShieldPage(); }},
      {L"frmShortcuts", [] { return MakeShortcutsPage(); }},
      {L"frmSystemScan", [] { return MakeSystemScanPage(); }},
      {L"frmSchedule", [] { return MakeSchedulePage(); }},
      {L"frmQuarantine", [] { return MakeQuarantinePage(); }},
      {L"frmHistory", [] { return std::unique_ptr<IHostedPage>(new HistoryPageRef); }},
      {L"frmOptions", [] { return MakeOptionsPage(); }},
      {L"frmReportThreat", [] { return MakeReportThreatPage(); }},
      {L"frmProvocativeHeuristic", [] { return MakeProvocativeHeuristicPage(); }},
      {L"frmNetworkMonitor", [] { return MakeNetworkMonitorPage(); }},
      {L"frmSupport", [] { return MakeSupportPage(); }},
  };
  return table;
}

const std::vector<int>& PaneIconIds() {
  static const std::vector<int> ids = {143, 144, 145, 146, 135, 137, 110, 147, 148, 136, 141,
                                       138, 157, 101, 136, 139, 151, 156, 152, 153, 154, 155};
  return ids;
}

namespace {

bool g_loading = false;
bool g_close_after_load = false;
// Once the window shows (its paint comes before a timer), protection's
// server is started (a new server process takes seconds under Wine) and
// the pace of message pumping measured.
constexpr UINT_PTR kShieldStartTimer = 0x5348;
// The tooltip windows come a step later, so neither step holds the window long.
constexpr UINT_PTR kTipsTimer = 0x5349;

const MainControl& ControlAt(const wchar_t* name) {
  for (const MainControl& c : MainControlTable())
    if (std::wstring_view(c.name) == name) return c;
  return MainControlTable().front();
}

// The window's inner size in twips.
void InnerSize(HWND hwnd, float& width, float& height) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  width = static_cast<float>(rc.right * controls::TwipsPerPixelX());
  height = static_cast<float>(rc.bottom * controls::TwipsPerPixelY());
}

void Step(MainWindowParts& p, const wchar_t* name) {
  p.init_steps.push_back(name);
  basCoreEngine::TimingStep(std::wstring(L"Main.") + name);
}

HWND ControlWindow(MainWindowParts& p, std::wstring_view name) {
  if (name == L"hdrMain") return p.hdrMain.hwnd();
  if (name == L"ibSettings") return p.ibSettings.hwnd();
  if (name == L"ibHelp") return p.ibHelp.hwnd();
  if (name == L"exbFunctions") return p.exbFunctions.hwnd();
  if (name == L"picPerspective") return p.picPerspective.hwnd();
  if (name == L"stWait") return p.stWait.hwnd();
  return nullptr;
}

frmKorvantaLayout::CaptionFacts Facts() {
  frmKorvantaLayout::CaptionFacts f;
  const CommandLineSwitches& s = Switches();
  f.safe_startup = s.SafeStartup;
  f.safe_mode = s.SafeMode;
  f.debug_mode = s.DebugMode;
  f.force_ph_only = s.ForcePHOnly;
  f.force_no_cache = s.ForceNoCache;
  f.safe_start_file = SafeStartFileName();
  f.app_title = GetAppTitle();
  f.version = basHelper::GetVersionText();
  f.signature_caches_open = basCoreEngine::DBCachesOpen();
  f.clean_cache_open = basCoreEngine::SystemCacheOpen() || basCoreEngine::UserCacheOpen();
  f.user_threats = basUserThreatDB::UserThreats.EntryCount > 0;
  f.oem = basOEM::IsOEM();
  f.oem_name = basOEM::OEMCaptionSuffix();
  return f;
}

void ReadScanRecords() {
  const CommandLineSwitches& s = Switches();
  ScanSettingsRecord& realtime = RealtimeShieldSettings();
  basCoreEngine::ApplyScanLevelPreset(realtime, 1, Settings().RealtimeShieldStrategyLevel);
  ReadScanSettings(realtime, Settings().RealtimeShieldStrategyLevel, 1);
  if (s.ForcePHValue != 0) realtime.ProvocativeHeuristic = s.ForcePHValue;
  InitRealtimeShieldOptions(RealtimeShieldOptions(), L"RealtimeShield.");
  ScanSettingsRecord& system = SystemScanSettings();
  basCoreEngine::ApplyScanLevelPreset(system, 0, Settings().SystemScanStrategyLevel);
  ReadScanSettings(system, Settings().SystemScanStrategyLevel, 0);
  if (s.ForcePHValue != 0) system.ProvocativeHeuristic = s.ForcePHValue;
}

void LoadStores() {
  basHistories::LoadHistories();
  AddProgramStartHistory();
  basUserThreatDB::LoadUserThreatDB();
  basQuarantines::LoadQuarantines();
  // Both exclusion stores and the working list scans and protection test.
  basExcludeFiles::InitExcludeFiles();
  // The heuristic's rules came with the database at start-up (program entry).
  // The behaviour-defence rules come with real-time protection's own work.
  basFileSystemAutoActions::LoadFileSystemAutoActions();
  basSystemChangeAutoActions::LoadSystemChangeAutoActions();
  basSchedules::LoadSchedules();
  basShortcuts::LoadShortcutList();
  basPendingRebootFiles::LoadPendingRebootFiles();
  basPendingRebootFiles::ForgetRestartedPendingRebootFiles();
  basRecoverInfectedFiles::LoadRepairRecipes();
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// The form whose window previews the thread's keys.
frmKorvanta* g_key_form = nullptr;

// The key preview of the main window: a key pressed in a page's windows goes
// to that page's KeyDown (which hands it to HandleMainKeys first), any other
// key of the window to HandleMainKeys; a key set to 0 goes no further.
LRESULT CALLBACK KeyPreview(int code, WPARAM wp, LPARAM lp) {
  frmKorvanta* form = g_key_form;
  const bool down = (lp & 0x80000000) == 0;
  if (code == HC_ACTION && down && form && form->Parts() && form->hWnd()) {
    MainWindowParts& p = *form->Parts();
    HWND focus = GetFocus();
    if (focus && (focus == form->hWnd() || IsChild(form->hWnd(), focus))) {
      int16_t key = static_cast<int16_t>(wp);
      const int16_t shift = controls::GetShiftState();
      IHostedPage* page = p.perspective.Page(p.current_key);
      HWND area = p.picPerspective.hwnd();
      if (page && area && IsChild(area, focus))
        page->KeyDown(key, shift);
      else
        form->HandleMainKeys(key, shift);
      if (key == 0) return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

void ReleaseKeyPreview(frmKorvanta* form) {
  if (!form->Parts() || !form->Parts()->key_hook) return;
  UnhookWindowsHookEx(form->Parts()->key_hook);
  form->Parts()->key_hook = nullptr;
  if (g_key_form == form) g_key_form = nullptr;
}

}  // namespace

void AddProgramStartHistory() {
  try {
    HistoryEntryRecord entry;
    entry.Title = L"卫犀(Korvanta)启动";
    entry.StartTime = os::GeneralDateText(os::Now());
    entry.Kind = 2;
    entry.Action = 0;
    entry.UserName = SystemPaths().LogonUserName;
    basHistories::AddHistoryEntry(entry, true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.History.Start.Add)");
  }
}

frmKorvanta::frmKorvanta() = default;

frmKorvanta::~frmKorvanta() {
  // A window test's form goes with its object; the program's ends by its close.
  if (parts_ && !parts_->program) UnloadFrame();
}

void frmKorvanta::UnloadFrame() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
  ReleaseKeyPreview(this);
  if (parts_) parts_->pages.clear();
  parts_.reset();
  hwnd_ = nullptr;
  if (tray_menu_) DestroyMenu(tray_menu_);
  tray_menu_ = nullptr;
  in_tray_ = false;
  centred_ = false;
}

cPerspective* frmKorvanta::Perspective() { return parts_ ? &parts_->perspective : nullptr; }

namespace {

// The window of the form (its object in the window's user data), hidden.
HWND MakeFrame(frmKorvanta* form) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.lpszClassName = L"KorvantaMain";  // how start-up tools find the window
  RegisterClassW(&wc);
  // The design size is the inner size; the frame comes on top.
  RECT rc{0, 0, static_cast<LONG>(frmKorvantaLayout::kDesignWidth / controls::TwipsPerPixelX()),
          static_cast<LONG>(frmKorvantaLayout::kDesignHeight / controls::TwipsPerPixelY())};
  AdjustWindowRectEx(&rc, WS_OVERLAPPEDWINDOW, FALSE, 0);
  return CreateWindowExW(0, wc.lpszClassName, GetAppTitle().c_str(),
                         WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                         rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, instance, form);
}

}  // namespace

bool frmKorvanta::Load() {
  HWND hwnd = MakeFrame(this);
  if (!hwnd) return false;
  // Tooltip windows (top-level windows, each a cost under Wine) are made
  // once the window shows; their tools wait with them.
  controls::TipWindow::DeferMaking(true);
  hwnd_ = hwnd;
  parts_ = std::make_unique<MainWindowParts>(hwnd);
  parts_->program = true;
  basHelper::CenterForm(hwnd);
  // Files the scan results, a threat's window and the behaviour defence
  // report go to the threat-report page.
  report_threat::SetFilePage(
      [](const std::wstring& file, bool lock) { ReportThreatPage().AddFile(file, lock); });
  view_refresh::ConnectThreatItemRefreshes();
  // The lower floors' ways up: the list views' dialogs, the update window and
  // the windows real-time protection reports to.
  listview::Dialogs() = {
      [](controls::ucListView& list, HWND owner) { basHelper::ShowExportDialog(list, owner, false, L"", L""); },
      [](controls::ucListView& list, HWND owner) { basHelper::SearchListItems(list, owner, false, L""); },
      basHelper::ForgetSearchedList};
  basUpdate::SetUpdateWindows({[] { return std::make_unique<basUpdate::UpdateWindowOf<frmUpdate>>(); },
                               [] { return MainWindow().hWnd(); }});
  ConnectProtectionWindows();
  ShieldWindow().SetDeferServerStart(true);
  g_loading = true;
  InitMainWindow();
  g_loading = false;
  language::LoadActiveLanguage(hwnd);
  if (!Switches().AutoStart) ShowWindow(hwnd, SW_SHOWNORMAL);
  basCoreEngine::TimingStep(L"Main.Shown");
  // Unloaded after the show, so one of the two windows is always there.
  StatusWindow().Unload();
  SetTimer(hwnd, kShieldStartTimer, 1, nullptr);
  // The first start's wizard, opened during the start-up, stays in front.
  SetupWizard().KeepInFrontOf(hwnd);
  errors::ClearError();
  basCoreEngine::WriteErrorLog(L"(Main.Shown)");  // from here a later start finds this instance
  // A close asked for while the pages loaded (a server wait lets messages
  // through) runs now.
  if (g_close_after_load) PostMessageW(hwnd, WM_CLOSE, 0, 0);
  return true;
}

bool frmKorvanta::LoadFrame(const std::vector<MainPage>* pages) {
  HWND hwnd = MakeFrame(this);
  if (!hwnd) return false;
  controls::WarmShellIcons();
  hwnd_ = hwnd;
  parts_ = std::make_unique<MainWindowParts>(hwnd);
  parts_->page_table = pages;
  MakeTray();
  MakeControls();
  InitViews();
  parts_->last_window_state = basHelper::WindowState(hwnd_);
  ShowInSysTray(false, false);
  ArrangeControls();
  ShowWindow(hwnd, SW_SHOWNORMAL);
  return true;
}

void frmKorvanta::MakeControls() {
  MainWindowParts& p = *parts_;
  // 4. The controls of the table, then their settings.
  const controls::PictureRef icon = basHelper::LoadResIcon(1);
  auto make = [&](controls::UserControl& control, const wchar_t* name,
                  controls::Surface* container = nullptr,
                  const controls::PropertyBag* stored = nullptr) {
    const MainControl& c = ControlAt(name);
    control.Create(p.host, name, c.left, c.top, c.width, c.height, stored, container);
  };
  make(p.hdrMain, L"hdrMain");
  p.hdrMain.SetLogo(icon);
  p.hdrMain.SetUseBorder(true);
  p.hdrMain.SetBorderColor(RGB(192, 192, 192));
  p.hdrMain.SetTitle(L"澄岚工坊");
  p.hdrMain.SetDescripton(L"卫犀(Korvanta)");
  p.hdrMain.SetUseBackground(false);
  p.hdrMain.SetBackColor(0xFFFFFF);
  make(p.ibSettings, L"ibSettings");
  p.ibSettings.SetBackColor(0xFFFFFF);
  p.ibSettings.SetTitle(L"设置");
  p.ibSettings.SetLogo(basHelper::LoadResIcon(164));
  make(p.ibHelp, L"ibHelp");
  p.ibHelp.SetBackColor(0xFFFFFF);
  p.ibHelp.SetTitle(L"支持");
  p.ibHelp.SetLogo(basHelper::LoadResIcon(165));
  // The buttons sit on the banner's white.
  SetWindowPos(p.ibSettings.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(p.ibHelp.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  p.settings_click = p.ibSettings.Click.Subscribe([this] { ShowOptions(); });
  p.help_click = p.ibHelp.Click.Subscribe([this] { ShowSupport(); });
  // The pane's stored look: its own font, header texts drawn by the pane.
  controls::PropertyBag pane_stored;
  pane_stored.WriteText(L"FontName", L"宋体", L"");
  pane_stored.WriteLong(L"FontCharset", 0, 1);
  pane_stored.WriteBool(L"UxThemeText", false, true);
  make(p.exbFunctions, L"exbFunctions", nullptr, &pane_stored);
  const MainControl& host = ControlAt(L"picPerspective");
  p.picPerspective.Create(hwnd_, nullptr, L"picPerspective", host.left, host.top, host.width,
                          host.height);
  p.picPerspective.SetBackColor(0x80000005);  // the system window colour
  make(p.stWait, L"stWait", &p.picPerspective);
  p.key_hook = SetWindowsHookExW(WH_KEYBOARD, KeyPreview, nullptr, GetCurrentThreadId());
  g_key_form = this;
  p.stWait.SetVisible(false);
  // Each control's number is its place in the table (1-based): how tools
  // outside the process tell the controls apart.
  int id = 1;
  for (const MainControl& c : MainControlTable()) {
    if (HWND control = ControlWindow(p, c.name)) SetWindowLongPtrW(control, GWLP_ID, id);
    ++id;
  }
  Step(p, L"4");
  // 5.
  p.exit_question = frmKorvantaLayout::ExitQuestionText();
  // 6.
  basHelper::ApplyFlatBorders(hwnd_, p.borders, true);
  controls::cBorderEx::ThinBorder(p.picPerspective.hwnd(), true);
  // 7. Size limits: the design's minimum, the screen as the maximum.
  p.limits.RestrictToScreen(hwnd_, static_cast<int32_t>(frmKorvantaLayout::kMinWidth),
                            static_cast<int32_t>(frmKorvantaLayout::kMinHeight));
  Step(p, L"7");
  // 8. The pane's icons.
  p.il16.SetIconSizeX(16);
  p.il16.SetIconSizeY(16);
  p.il16.SetColourDepth(8);
  p.il16.Create();
  for (int id : PaneIconIds())
    p.il16.AddFromResourceID(id, GetModuleHandleW(nullptr), IMAGE_ICON);
  Step(p, L"8");
  // 9. The pane's contents and events.
  BuildFunctionPane();
  p.item_click = p.exbFunctions.ItemClick.Subscribe(
      [this](std::wstring group, std::wstring item) { ItemClick(group, item); });
  p.group_click = p.exbFunctions.GroupClick.Subscribe(
      [this](int32_t group, bool& expanded) { GroupClick(group, expanded); });
}

void frmKorvanta::InitMainWindow() {
  MainWindowParts& p = *parts_;
  try {
    // 1.
    MakeTray();
    Step(p, L"1");
    // 2, 3.
    SetSplashStatus(L"正在初始化界面...");
    SetWindowTextW(hwnd_, frmKorvantaLayout::CaptionText(Facts()).c_str());
    Step(p, L"3");
    // 4 to 9. The controls, the pane's icons and contents.
    MakeControls();
    // 10. The program-wide file search comes with the scan page's own work.
    // 11.
    ReadScanRecords();
    Step(p, L"11");
    // 12, 13.
    SetSplashStatus(L"正在加载系统信息...");
    LoadStores();
    cpu_platform::PumpMessages();
    Step(p, L"13");
    // 14. The pages, registered, and the protection page made and shown
    // (every other page is made at its first showing).
    InitViews();
    Step(p, L"14");
    // 15. A start to the tray goes there now; otherwise the icon is added
    // once the window shows (its adding waits on the shell's tray).
    p.last_window_state = basHelper::WindowState(hwnd_);
    if (Switches().AutoStart) {
      ShowInSysTray(false, true);
      basHelper::CenterForm(hwnd_);
    }
    // 16, 17.
    cpu_platform::PumpMessages();
    StartupActions::ShowWizardAtFirstUse();
    StartupActions::ShowDonateAtStartup();
    // 18.
    basCoreEngine::RecycleProcessMemory();
    cpu_platform::PumpMessages();
    SetSplashStatus(L"初始化完成！");
    // 19, 20.
    AppRunState().MainWindowReady = true;
    TagMainWindow(hwnd_);
    Step(p, L"20");
    // 21, 22. The start-up window goes once the main window shows.
    ArrangeControls();
    Step(p, L"22");
    // 23.
    UpdatePendingThreatInfo(basCoreEngine::CountThreats(2, 0));
    // 24.
    if (!AppRunState().FirstTimeUse) SetAutoRun(true, false, hwnd_);
    // 25.
    p.startup_timer = cTimer::Create();
    p.startup_tick =
        p.startup_timer->Timer.Subscribe([&p] { StartupActions::OnStartupTimer(p.startup_timer); });
    p.startup_timer->SetInterval(500);
    Step(p, L"25");
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Init)");
  }
}

void frmKorvanta::ArrangeControls() {
  if (!parts_ || !hwnd_) return;
  MainWindowParts& p = *parts_;
  if (!p.ibHelp.hwnd() || !p.ibSettings.hwnd() || !p.stWait.hwnd()) return;  // not made yet
  float width = 0, height = 0;
  InnerSize(hwnd_, width, height);
  frmKorvantaLayout::KeptSizes kept;
  kept.help_width = p.ibHelp.Width();
  kept.help_height = p.ibHelp.Height();
  kept.settings_width = p.ibSettings.Width();
  kept.settings_height = p.ibSettings.Height();
  kept.wait_width = p.stWait.Width();
  kept.wait_height = p.stWait.Height();
  const frmKorvantaLayout::Layout layout =
      frmKorvantaLayout::ArrangeControls(width, height, basOEM::IsOEM(), kept);
  auto place = [](controls::Surface& control, const std::optional<frmKorvantaLayout::Rect>& r) {
    if (r && control.hwnd()) control.Move(r->left, r->top, r->width, r->height);
  };
  place(p.hdrMain, layout.hdrMain);
  place(p.exbFunctions, layout.exbFunctions);
  place(p.picPerspective, layout.picPerspective);
  place(p.ibHelp, layout.ibHelp);
  place(p.ibSettings, layout.ibSettings);
  // Inside the page host, whose unit is the twip as well.
  place(p.stWait, layout.stWait);
  if (p.picPerspective.hwnd()) {
    float area_width = 0, area_height = 0;
    InnerSize(p.picPerspective.hwnd(), area_width, area_height);
    // Every page shown takes the remembered size, the first one too: at
    // that size the page keeps its layout (laying it out again costs a
    // call per child window).
    if (p.current_key.empty())
      p.perspective.SetSize(area_width, area_height);
    else if (area_width != p.perspective.Width() || area_height != p.perspective.Height())
      p.perspective.ResizePerspective(p.current_key, area_width, area_height);
  }
}

void frmKorvanta::ShowViewStatus(const std::wstring& text) {
  try {
    if (!parts_) return;
    parts_->stWait.SetStatus(text);
    parts_->stWait.Play();
    parts_->stWait.SetVisible(true);
    cpu_platform::PumpMessages();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.ViewStatus.Set)");
  }
}

namespace {

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* owner = reinterpret_cast<frmKorvanta*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!owner) return DefWindowProcW(hwnd, msg, wp, lp);
  frmKorvanta& form = *owner;
  const bool program = form.Parts() && form.Parts()->program;
  switch (msg) {
    case WM_SIZE:
      form.ArrangeControls();
      if (wp == SIZE_MINIMIZED) {
        if (form.Parts() && !form.Parts()->hiding) form.ShowInSysTray(true, true);
      } else if (form.Parts()) {
        form.Parts()->last_window_state = wp == SIZE_MAXIMIZED ? 2 : 0;
      }
      return 0;
    case WM_COPYDATA: {
      // The hand-over of a second instance's command line; any other sender
      // is logged and ignored.
      std::wstring refusal;
      if (!IsOwnHandOverSender(reinterpret_cast<void*>(wp), refusal)) {
        errors::SetError(0, refusal);
        basCoreEngine::WriteErrorLog(L"(Main.HandOver.Refused)", true);
        return 0;
      }
      // Ending (or asking whether to end): the later start waits for the
      // end and runs itself.
      if (MainShutdown::IsClosing()) {
        errors::SetError(0, L"the program is ending; the later start runs after it");
        basCoreEngine::WriteErrorLog(L"(Main.HandOver.Ending)");
        return kHandOverEnding;
      }
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      std::optional<std::wstring> text =
          cds ? ReceivedHandOverText(cds->lpData, static_cast<int64_t>(cds->cbData)) : std::nullopt;
      if (!text) {
        // An empty command line (or one past the size limit): the window comes back.
        form.RecoverKorvantaFromSysTray();
        ShowWindow(hwnd, SW_SHOW);
        ActivateWindow(hwnd);
        return 0;
      }
      // A "/Scan=" target: the scan page scans it with the report-only finish.
      const std::wstring target = HandedOverScanTarget(*text);
      Switches().Scan = target;
      if (!target.empty()) {
        errors::SetError(0, target);
        basCoreEngine::WriteErrorLog(L"(Main.HandOver)");
        if (program) SystemScanPage().HandOverScan(target);
      }
      return 0;
    }
    case StartupActions::kStoreNoticesMessage:
      StartupActions::TellStoreNotices();
      return 0;
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == SC_CLOSE) MainShutdown::SetNextCloseMode(MainShutdown::kModeCloseBox);
      break;
    case WM_COMMAND:
      if (LOWORD(wp) == MainShutdown::kExitCommandId && lp == 0) {
        MainShutdown::ExitProgram();
        return 0;
      }
      break;
    case WM_TIMER:
      if (wp == kTipsTimer) {
        KillTimer(hwnd, kTipsTimer);
        controls::TipWindow::DeferMaking(false);
        basCoreEngine::TimingStep(L"Main.Tips");
        return 0;
      }
      if (wp != kShieldStartTimer) break;
      KillTimer(hwnd, kShieldStartTimer);
      if (program && !form.IsInSysTray()) form.ShowInSysTray(false, false);
      basCoreEngine::TimingStep(L"Main.Tray");
      SetTimer(hwnd, kTipsTimer, 1, nullptr);
      {
        // A close asked for while protection waited on the server goes on
        // once its answers are in.
        static Event<>::Connection waits_ended;
        waits_ended = ShieldWindow().ServerWaitsEnded.Subscribe([hwnd] {
          if (!g_close_after_load) return;
          g_close_after_load = false;
          PostMessageW(hwnd, WM_CLOSE, 0, 0);
        });
      }
      // The scan page's target tree takes the shell's icons: built on a
      // worker once the window shows (before, it would share the window
      // server with the start-up).
      controls::WarmShellIcons();
      // Returns at once: the server is started and asked on workers.
      ShieldWindow().StartDeferredProtection();
      basCoreEngine::TimingStep(L"Shield.Started");
      // The pace is 20,001 passes of a message loop (a second and more under
      // Wine): measured on a thread of its own, the scan page reads it later.
      std::thread([] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
        SetDoEventsInterval(GetDoEventsInterval());
      }).detach();
      basCoreEngine::TimingStep(L"Main.PumpPace");
      if (g_close_after_load && !ShieldWindow().Busy()) {  // asked for during the load
        g_close_after_load = false;
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wp) MainShutdown::QueryUnload(hwnd, MainShutdown::kModeSession);
      return 0;
    case WM_CLOSE:
      if (!program) {
        DestroyWindow(hwnd);
        return 0;
      }
      // A wait on the protection server lets messages through; the window
      // closes when that wait and the start-up are over, not under them.
      if (g_loading || ShieldWindow().Busy()) {
        g_close_after_load = true;
        return 0;
      }
      MainShutdown::QueryUnload(hwnd, MainShutdown::TakeCloseMode());
      return 0;
    case WM_DESTROY:
      // The pages unload (the protection page stops the monitor and
      // releases the server), then the clean exit is recorded.
      ReleaseKeyPreview(&form);
      if (form.Parts() && form.Parts()->tray) form.Parts()->tray->SysTrayShow(false);
      if (cPerspective* host = form.Perspective()) host->RemovePerspectives();
      if (form.Parts()) form.Parts()->limits.ReleaseRestrictFrmReisze(hwnd);
      if (!program) return 0;
      ReleaseInstanceMutex();
      basHelper::TrackSafeExit(false);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace
