// The main window's task pane, page switching, hot keys and tray on the
// program's own window (frmKorvanta.LoadFrame) with test pages: the pane's
// model after a build, real clicks on its groups and items, the item keys
// and hot keys against the page shown, the tray icon, its tooltip, balloons,
// menu and restore. The pictures of the pane and the tray menu are kept for
// main_window_win_test.sh to read.
#include "actions/threat_collection.h"
#include "update/test_server.h"  // winsock2 before windows.h

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/base/screen_units.h"
#include "controls/dialogs/timed_message_box.h"
#include "controls/modal_dialog_driver.h"
#include "foundation/ini.h"
#include "foundation/text_codec.h"
#include "foundation/version_info.h"
#include "page_check.h"
#include "protection/pending_files.h"
#include "protection/shield_controller.h"
#include "startup/general_settings.h"
#include "startup/settings_files.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "startup/settings_env.h"
#include "update/connected_state.h"
#include "update/run_update.h"
#include "update/update_boxes.h"
#include "update/update_servers.h"
#include "windows/about/frm_about.h"
#include "windows/helpers/shell_commands.h"
#include "windows/main/app_run_state.h"
#include "windows/main/frm_donate.h"
#include "windows/main/main_commands.h"
#include "windows/main/main_shutdown_win.h"
#include "windows/main/main_window_parts.h"
#include "windows/main/main_window_services.h"
#include "windows/main/startup_actions.h"
#include "windows/options/options_page.h"
#include "windows/setup_wizard/setup_wizard.h"
#include "windows/shield_results/protection_windows.h"
#include "windows/shield_results/shield_results.h"
#include "windows/update/update_window.h"
#include "xdo_input.h"

namespace {

using testing_support::PumpUntil;
using testing_support::PumpUntilIdle;


// The test's own wait, as keys given on the display are answered in it.
bool Pump(const std::function<bool()>& done) { return PumpUntil(done); }

// A page of the test's own window class, named after its key; its keys (from
// the main window's key preview) go to the main window as the pages' do; it
// counts its showings (the host sizes a page each time it shows it) and keeps
// the sizes it was given.
class TestPage final : public IHostedPage {
 public:
  explicit TestPage(std::wstring key) : key_(std::move(key)) {}
  ~TestPage() override { Unload(); }
  bool IsInitialized() const override { return initialized_; }
  void SetIsInitialized(bool on) override { initialized_ = on; }
  HWND hwnd() override {
    if (hwnd_) return hwnd_;
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
      wc.lpszClassName = L"KorvantaTestPage";
      return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    hwnd_ = CreateWindowExW(0, L"KorvantaTestPage", key_.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200,
                            150, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return hwnd_;
  }
  void ResizeFormEx(float width, float height) override {
    ++showings;
    sizes.push_back({width, height});
  }
  void KeyDown(int16_t& KeyCode, int16_t Shift) override {
    MainWindow().HandleMainKeys(KeyCode, Shift);
  }
  void Unload() override {
    if (hwnd_) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    initialized_ = false;
  }
  HWND Window() const { return hwnd_; }
  int showings = 0;
  std::vector<std::pair<float, float>> sizes;

 private:
  std::wstring key_;
  HWND hwnd_ = nullptr;
  bool initialized_ = false;
};

const wchar_t* const kPageKeys[] = {
    L"frmShield",  L"frmShortcuts", L"frmSystemScan",           L"frmSchedule",
    L"frmQuarantine", L"frmHistory", L"frmOptions",          L"frmReportThreat",
    L"frmProvocativeHeuristic", L"frmNetworkMonitor", L"frmSupport"};

// Keeps the picture of the tray menu once it is up, then closes it (a
// thread timer: the menu's own loop runs it).
struct Popup {
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    HWND menu_window = FindWindowW(L"#32768", nullptr);
    if (!menu_window || !IsWindowVisible(menu_window)) return;
    KillTimer(nullptr, id);
    RedrawWindow(menu_window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    page_check::KeepPicture(menu_window, "main_tray_menu");
    // The menu shown, read back from its window: its items and their states.
    HMENU shown = reinterpret_cast<HMENU>(SendMessageW(menu_window, MN_GETHMENU, 0, 0));
    items.clear();
    for (int i = 0; shown && i < GetMenuItemCount(shown); ++i) {
      wchar_t text[128] = {};
      MENUITEMINFOW info{};
      info.cbSize = sizeof(info);
      info.fMask = MIIM_STRING | MIIM_FTYPE | MIIM_STATE;
      info.dwTypeData = text;
      info.cch = 128;
      if (!GetMenuItemInfoW(shown, static_cast<UINT>(i), TRUE, &info)) break;
      // (A separator counts as disabled.)
      if (info.fType & MFT_SEPARATOR)
        items.push_back(L"-");
      else
        items.push_back(std::wstring(text) + (info.fState & (MFS_GRAYED | MFS_DISABLED) ? L" (off)" : L""));
    }
    seen = true;
    EndMenu();
  }
  static inline bool seen = false;
  static inline std::vector<std::wstring> items;
};

class MainWindowPane : public ::testing::Test {
 protected:
  void SetUp() override {
    ConnectProtectionWindows();  // the tray's results item, as the start-up connects it
    for (const wchar_t* key : kPageKeys)
      table_.push_back({key, [this, key] {
                          auto page = std::make_unique<TestPage>(key);
                          pages_[key] = page.get();
                          return std::unique_ptr<IHostedPage>(std::move(page));
                        }});
    basDefender::Settings().ShowNotifications = true;
    testing_support::MainRecorder().protection_runs = [this] { return running_; };
    testing_support::MainCalls().clear();
    basHelper::ShellSeam() = [this](const basHelper::ShellRequest& r) {
      shell_.push_back(r.file);
      return intptr_t{42};
    };
    ASSERT_TRUE(form().LoadFrame(&table_));
    PumpUntilIdle();
  }
  void TearDown() override {
    form().UnloadFrame();
    testing_support::MainRecorder().protection_runs = nullptr;
    testing_support::MainCalls().clear();
    basHelper::ShellSeam() = nullptr;
    basDefender::Settings().ShowNotifications = true;
    PumpUntilIdle();
  }
  static frmKorvanta& form() { return MainForm(); }
  static MainWindowParts& parts() { return *MainForm().Parts(); }
  static controls::isExplorerBar& pane() { return parts().exbFunctions; }
  static cSystray& tray() { return *parts().tray; }
  HWND main() const { return MainWindow().hWnd(); }

  // The page shown: the current key, its window visible, every other hidden.
  void ExpectShown(const std::wstring& key) {
    SCOPED_TRACE(text::ToUtf8(key));
    EXPECT_EQ(form().CurrentKey(), key);
    for (const auto& [k, page] : pages_)
      EXPECT_EQ(page->Window() && IsWindowVisible(page->Window()) != FALSE, k == key) << text::ToUtf8(k);
  }
  // After a command that shows the about window (its recorded call): the
  // window, modeless, with that owner; closed again. Any other command opens none.
  void ExpectAboutWindow(const wchar_t* call, HWND owner) {
    frmAbout* about = AboutWindow();
    if (!call || std::wstring_view(call).rfind(L"ShowAbout", 0) != 0) {
      EXPECT_EQ(about, nullptr);
      return;
    }
    ASSERT_NE(about, nullptr) << text::ToUtf8(call) << " showed no about window";
    EXPECT_TRUE(IsWindowVisible(about->hwnd()));
    EXPECT_EQ(GetWindow(about->hwnd(), GW_OWNER), owner);
    about->Unload();
    PumpUntilIdle();
  }
  // What a command did beside its page: the about window (ExpectAboutWindow
  // looks at it), the set-up wizard shown, or the options page's category
  // ("options at frmShieldSettings").
  static bool Did(const std::wstring& what) {
    if (what.rfind(L"ShowAbout", 0) == 0) return true;
    if (what == L"ShowSetupWizard") return SetupWizard().Loaded() && IsWindowVisible(SetupWizard().hwnd());
    const std::wstring options = L"options at ";
    if (what.rfind(options, 0) == 0) return OptionsPage().FunctionSetting() == what.substr(options.size());
    return false;
  }
  bool Called(const std::wstring& call) const {
    for (const std::wstring& c : testing_support::MainCalls())
      if (c == call) return true;
    return false;
  }
  std::vector<bool> Open() {
    return {pane().Groups[1].Expanded, pane().Groups[2].Expanded, pane().Groups[3].Expanded};
  }
  // A real click on the middle of a group's header.
  void ClickHeader(int16_t g) {
    PumpUntilIdle();
    const auto& group = pane().Groups[static_cast<size_t>(g)];
    ASSERT_TRUE(xdo::Click(pane().hwnd(), (group.HeaderLeft + group.HeaderRight) / 2,
                           (group.HeaderTop + group.HeaderBottom) / 2));
  }

  std::vector<MainPage> table_;
  std::map<std::wstring, TestPage*> pages_;
  std::vector<std::wstring> shell_;
  bool running_ = false;
};

// The page shown first is laid out at its area's size only (not first at
// none); the window sized to the size it has lays no page out again, a new
// size does.
TEST_F(MainWindowPane, FirstPageLaidOutAtItsAreaSizeOnly) {
  auto area = [&] {
    RECT rc{};
    GetClientRect(parts().picPerspective.hwnd(), &rc);
    return std::pair<float, float>{static_cast<float>(rc.right * controls::TwipsPerPixelX()),
                                   static_cast<float>(rc.bottom * controls::TwipsPerPixelY())};
  };
  const TestPage& shield = *pages_[L"frmShield"];
  ASSERT_GT(area().first, 0);
  ASSERT_FALSE(shield.sizes.empty());
  for (const auto& size : shield.sizes) EXPECT_EQ(size, area());
  const std::vector<std::pair<float, float>> shown = shield.sizes;
  RECT client{};
  GetClientRect(main(), &client);
  SendMessageW(main(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  EXPECT_EQ(shield.sizes, shown);
  RECT frame{};
  GetWindowRect(main(), &frame);
  SetWindowPos(main(), nullptr, 0, 0, frame.right - frame.left + 40, frame.bottom - frame.top + 30,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  PumpUntilIdle();
  ASSERT_EQ(shield.sizes.size(), shown.size() + 1);
  EXPECT_EQ(shield.sizes.back(), area());
  EXPECT_GT(shield.sizes.back().first, shield.sizes.front().first);
}

TEST_F(MainWindowPane, BuildFillsThePaneFromItsTable) {
  ASSERT_EQ(pane().NumGroups, 3);
  const auto& table = frmKorvantaCommands::PaneTable();
  for (int16_t g = 1; g <= 3; ++g) {
    const frmKorvantaCommands::PaneGroup& want = table[static_cast<size_t>(g - 1)];
    EXPECT_EQ(pane().GroupKey(g), want.key);
    EXPECT_EQ(pane().GroupCaption(g), want.caption);
    EXPECT_EQ(pane().Groups[static_cast<size_t>(g)].Expanded, want.open) << g;
    ASSERT_EQ(pane().ItemCount(g), static_cast<int16_t>(want.items.size()));
    for (size_t i = 0; i < want.items.size(); ++i) {
      const auto& item = pane().Groups[static_cast<size_t>(g)].Items[i + 1];
      EXPECT_EQ(item.Key, want.items[i].key);
      EXPECT_EQ(item.Caption, want.items[i].caption);
      // The test program has none of the program's icons: the pane then keeps none.
      const bool listed = want.items[i].image <= parts().il16.ImageCount();
      EXPECT_EQ(item.IconIndex, listed ? want.items[i].image : -1) << text::ToUtf8(item.Key);
    }
  }
  EXPECT_TRUE(pane().DetailsGroupVisible);
  EXPECT_EQ(pane().DetailsGroup.Caption, L"信息");
  EXPECT_EQ(pane().DetailsTitle, L"启动完成");
  EXPECT_EQ(pane().DetailsText, L"请选择您的操作");
  EXPECT_EQ(pane().GroupHeaderBackColor, static_cast<uint32_t>(RGB(240, 240, 240)));
  EXPECT_EQ(pane().GroupBorderColor, static_cast<uint32_t>(RGB(192, 192, 192)));
  EXPECT_EQ(pane().BorderOffset, 4);
  EXPECT_FALSE(pane().ShowFocusRect);
  EXPECT_TRUE(pane().HighlightCurrent);
  // Its stored properties: header texts drawn by the pane itself, in 宋体.
  EXPECT_FALSE(pane().UseUxThemeText);
  EXPECT_EQ(pane().Font().Name(), L"宋体");
  // Every page is registered and the protection page is shown.
  EXPECT_EQ(form().Perspective()->Pages().size(), std::size(kPageKeys));
  ExpectShown(L"frmShield");
}

TEST_F(MainWindowPane, GroupClicksKeepOneGroupOpenAndF2Rebuilds) {
  // A header click is only a header click: opening a group closes the one
  // above it, and the link that then lies under the pointer is not clicked.
  ClickHeader(2);  // "扫描", under "保护" (open)
  ASSERT_TRUE(PumpUntil([&] { return Open() == std::vector<bool>{false, true, false}; }))
      << "opening 扫描 did not close 保护";
  PumpUntilIdle();
  ExpectShown(L"frmShield");  // no scan target was chosen
  ClickHeader(3);  // "高级", under "扫描" (open)
  ASSERT_TRUE(PumpUntil([&] { return Open() == std::vector<bool>{false, false, true}; }))
      << "opening 高级 did not close 扫描";
  PumpUntilIdle();
  ExpectShown(L"frmShield");
  // The pane with "高级" open and the details group, for the picture check.
  form().UpdatePendingThreatInfo(3);
  PumpUntilIdle();
  page_check::KeepPicture(pane().hwnd(), "main_pane");
  const testing_support::Dib unvisited = testing_support::PeekClient(pane().hwnd());
  // A real click on an item of the open group shows its page.
  {
    const auto& group = pane().Groups[3];
    const auto& item = group.Items[6];  // 历史记录
    ASSERT_EQ(item.Key, L"frmHistory");
    ASSERT_TRUE(xdo::Click(pane().hwnd(), (item.Left + item.Right) / 2, (item.Top + item.Bottom) / 2));
    EXPECT_TRUE(PumpUntil([] { return MainForm().CurrentKey() == L"frmHistory"; }))
        << "clicking 历史记录 did not show the history page";
    ExpectShown(L"frmHistory");
    // The pointer goes on to the page: the visited link looks as before the
    // click, nothing of its hot or pressed drawing left (a picture for
    // main_window_win_test.sh).
    RECT pane_rc;
    GetClientRect(pane().hwnd(), &pane_rc);
    ASSERT_TRUE(xdo::Run(xdo::MoveTo(xdo::ScreenPoint(pane().hwnd(), pane_rc.right + 60, item.Top))));
    const auto as_unvisited = [&] {
      const testing_support::Dib now = testing_support::PeekClient(pane().hwnd());
      for (int y = item.Top; y <= item.Bottom; ++y)
        for (int x = item.Left; x < pane().AvailableWidth - 12; ++x)
          if (now.At(x, y) != unvisited.At(x, y)) return false;
      return true;
    };
    EXPECT_TRUE(PumpUntil(as_unvisited, 5000)) << "历史记录 stays drawn as visited";
    // Nor does a header clicked before stay hot once the pointer has left it.
    for (int16_t g = 1; g <= 3; ++g)
      EXPECT_TRUE(PumpUntil([&] { return pane().Groups[static_cast<size_t>(g)].HeaderState == 1; }, 5000))
          << "header " << g << " stays hot";
    page_check::KeepPicture(pane().hwnd(), "main_pane_visited");
  }
  ClickHeader(3);  // collapsing "高级" opens "保护"
  ASSERT_TRUE(PumpUntil([&] { return Open() == std::vector<bool>{true, false, false}; }))
      << "closing 高级 did not open 保护";
  ClickHeader(2);
  ASSERT_TRUE(PumpUntil([&] { return Open() == std::vector<bool>{false, true, false}; }));
  // F2 (a real key on the page shown) builds the pane again: both closed.
  EXPECT_TRUE(xdo::ChordUntil(main(), L"F2", Pump,
                              [&] { return Open() == std::vector<bool>{true, false, false}; }))
      << "F2 did not rebuild the pane";
  EXPECT_EQ(pane().DetailsTitle, L"启动完成");
}

TEST_F(MainWindowPane, ItemKeysShowTheirPages) {
  struct Case {
    const wchar_t* key;
    const wchar_t* page;  // the page shown afterwards
    const wchar_t* call;  // what it did beside its page (Did)
  } cases[] = {
      {L"frmShield", L"frmShield", nullptr},
      {L"frmShortcuts", L"frmShortcuts", nullptr},
      {L"frmSchedule", L"frmSchedule", nullptr},
      {L"frmQuarantine", L"frmQuarantine", nullptr},
      {L"frmHistory", L"frmHistory", nullptr},
      // The quick links show the system-scan page with their targets.
      {L"frmSystemScan", L"frmSystemScan", nullptr},
      {L"ShortcutHarddisks", L"frmSystemScan", nullptr},
      {L"ShortcutRemovables", L"frmSystemScan", nullptr},
      {L"ShortcutMyDocs", L"frmSystemScan", nullptr},
      {L"ShortcutMemory", L"frmSystemScan", nullptr},
      {L"ShortcutSystem", L"frmSystemScan", nullptr},
      {L"ShortcutRegistry", L"frmSystemScan", nullptr},
      {L"frmReportThreat", L"frmReportThreat", nullptr},
      {L"frmNetworkMonitor", L"frmNetworkMonitor", nullptr},
      {L"frmProvocativeHeuristic", L"frmProvocativeHeuristic", nullptr},
      {L"About", L"frmShield", L"ShowAbout False"},
      {L"OptionSettings", L"frmOptions", L"options at frmShieldSettings"},
      {L"frmSupport", L"frmSupport", nullptr},
      {L"frmSetupWizard", L"frmShield", L"ShowSetupWizard"},
      {L"NoSuchKey", L"frmShield", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.key));
    form().ViewShield();
    testing_support::MainCalls().clear();
    OptionsPage().SetFunctionSetting(L"");
    form().ItemClick(L"AnyGroup", c.key);
    PumpUntilIdle();
    ExpectShown(c.page);
    if (c.call) {
      EXPECT_TRUE(Did(c.call)) << text::ToUtf8(c.call);
    }
    ExpectAboutWindow(c.call, nullptr);
  }
  SetupWizard().Cancel();  // the wizard's item opened the real window
  // "Donate": the real donation dialog, modeless, owned by the main window
  // once it is ready; it writes to a settings file of the test's own.
  {
    testing_support::TempFolder settings;
    const std::wstring old_path = MainSettingsINI().Path();
    MainSettingsINI().SetPath(settings / L"Korvanta.cfg");
    AppRunState().MainWindowReady = true;
    testing_support::MainCalls().clear();
    form().ItemClick(L"", L"Donate");
    frmDonate* dialog = DonateDialog();
    ASSERT_NE(dialog, nullptr) << "Donate showed no donation dialog";
    EXPECT_TRUE(IsWindowVisible(dialog->hwnd()));
    EXPECT_EQ(GetWindow(dialog->hwnd(), GW_OWNER), main());
    ExpectShown(L"frmShield");
    dialog->Unload();
    EXPECT_EQ(DonateDialog(), nullptr);
    AppRunState().MainWindowReady = false;
    MainSettingsINI().SetPath(old_path);
  }
  // "Uninstall": the uninstall question; No keeps the window and asks no close.
  {
    std::wstring asked;
    dialog_driver::ModalDriver driver([&] {
      HWND box = dialog_driver::DialogTitled(MainShutdown::UninstallTitle());
      if (!box) return false;
      asked = dialog_driver::ItemText(box, 0xFFFF);
      return dialog_driver::Press(box, IDNO);
    });
    form().ItemClick(L"", L"Uninstall");
    EXPECT_TRUE(driver.done()) << "no uninstall question";
    EXPECT_EQ(asked, MainShutdown::UninstallText());
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, main(), WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) << "No closed the window";
    EXPECT_TRUE(IsWindowVisible(main()));
  }
  // The shell's addresses: the feedback mail and the home page.
  form().ItemClick(L"", L"EMail");
  form().ItemClick(L"", L"Homepage");
  ASSERT_EQ(shell_.size(), 2u);
  EXPECT_EQ(shell_[0].rfind(L"mailto:", 0), 0u) << text::ToUtf8(shell_[0]);
  EXPECT_EQ(shell_[1].rfind(L"http", 0), 0u) << text::ToUtf8(shell_[1]);
  // The banner's buttons (real clicks): the options and the support pages.
  ASSERT_TRUE(xdo::ClickCentre(parts().ibSettings.hwnd()));
  EXPECT_TRUE(PumpUntil([] { return MainForm().CurrentKey() == L"frmOptions"; }))
      << "设置 did not show the options page";
  ASSERT_TRUE(xdo::ClickCentre(parts().ibHelp.hwnd()));
  EXPECT_TRUE(PumpUntil([] { return MainForm().CurrentKey() == L"frmSupport"; }))
      << "支持 did not show the support page";
}

TEST_F(MainWindowPane, HotKeysShowTheirPages) {
  constexpr int16_t F1 = VK_F1;
  struct Case {
    int16_t key, shift;
    const wchar_t* page;
    const wchar_t* call;
  } cases[] = {
      {F1, 0, L"frmShield", L"ShowAbout True"},
      {F1 + 3, 0, L"frmShield", nullptr},
      {F1 + 4, 0, L"frmSystemScan", nullptr},
      {F1 + 5, 0, L"frmHistory", nullptr},
      {F1 + 6, 0, L"frmSchedule", nullptr},
      {F1 + 7, 0, L"frmQuarantine", nullptr},
      {F1 + 9, 0, L"frmShortcuts", nullptr},
      {F1 + 10, 0, L"frmReportThreat", nullptr},
      {F1 + 11, 0, L"frmOptions", nullptr},
      {'H', 2, L"frmProvocativeHeuristic", nullptr},
      {'H', 3, L"frmShield", nullptr},
      {'Q', 2, L"frmShield", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    form().ViewShield();
    testing_support::MainCalls().clear();
    int16_t code = c.key;
    form().HandleMainKeys(code, c.shift);
    PumpUntilIdle();
    ExpectShown(c.page);
    if (c.call) {
      EXPECT_TRUE(Did(c.call)) << text::ToUtf8(c.call);
    }
    ExpectAboutWindow(c.call, main());
  }
  // Real keys on the page shown: F5 twice shows the scan page once.
  form().ViewShield();
  const int before = pages_[L"frmSystemScan"]->showings;
  ASSERT_TRUE(xdo::ChordUntil(main(), L"F5", Pump,
                              [] { return MainForm().CurrentKey() == L"frmSystemScan"; }))
      << "F5 did not show the system-scan page";
  EXPECT_EQ(pages_[L"frmSystemScan"]->showings, before + 1);
  ASSERT_TRUE(xdo::ChordUntil(main(), L"F5", Pump, [] {
    const auto& calls = testing_support::MainCalls();
    return std::count(calls.begin(), calls.end(), L"HandleMainKeys 116 0") >= 2;
  })) << "the second F5 did not arrive";
  PumpUntilIdle();
  EXPECT_EQ(pages_[L"frmSystemScan"]->showings, before + 1) << "F5 showed the page again";
  EXPECT_TRUE(xdo::ChordUntil(main(), L"ctrl+h", Pump,
                              [] { return MainForm().CurrentKey() == L"frmProvocativeHeuristic"; }))
      << "Ctrl+H did not show the analysis page";
}

// The database-age question while the main window is visible: its picture is
// kept for the script's OCR; left alone it closes after its count-down as a No, so no
// update starts (which facts ask is the native table's).
struct AgeQuestion {
  static inline bool seen = false;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = FindWindowW(L"#32770", StartupActions::kDatabaseAgeTitle);
    if (!box || !IsWindowVisible(box)) return;
    KillTimer(nullptr, id);
    RedrawWindow(box, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    page_check::KeepPicture(box, "main_age_question");
    seen = true;
  }
};

TEST_F(MainWindowPane, DatabaseAgeQuestionClosesUnansweredAsNo) {
  ShowWindow(main(), SW_SHOW);
  PumpUntilIdle();
  StartupActions::DatabaseAgeFacts facts;
  facts.expire_days = 30;
  facts.loaded = true;
  facts.update_dates = {L"2026-11-13"};
  facts.year = 2026, facts.month = 12, facts.day = 13;  // 30 days
  testing_support::MainCalls().clear();
  AgeQuestion::seen = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, AgeQuestion::Tick);
  // Its 8 seconds in quarter seconds: the picture is kept on the first look.
  const uint32_t tick = modMsgBox::SetCountdownTick(250);
  StartupActions::AskDatabaseAge(facts);
  modMsgBox::SetCountdownTick(tick);
  KillTimer(nullptr, timer);
  EXPECT_TRUE(AgeQuestion::seen) << "no question was shown";
  // Nothing answered it: its count-down closed it (the box's count-down is
  // the timed message box's own tests' to check), and the box is gone.
  HWND box = FindWindowW(L"#32770", StartupActions::kDatabaseAgeTitle);
  EXPECT_FALSE(box && IsWindowVisible(box)) << "the question is still shown";
  EXPECT_FALSE(Called(L"ShowUpdateEx False"));
}

TEST_F(MainWindowPane, TrayIconTipMenuAndRestore) {
  ASSERT_TRUE(form().IsInSysTray());
  EXPECT_TRUE(tray().Shown()) << "the shell did not take the icon";
  EXPECT_EQ(parts().tray_icon_id, 162);  // protection does not run
  EXPECT_EQ(tray().SysTrayToolTip(),
            L"澄岚工坊－卫犀(Korvanta) (" + basHelper::GetVersionText() + L")\r\n威胁数据库最后更新：");
  // Wine's tray window holds the icon.
  HWND wine_tray = FindWindowW(nullptr, L"Wine System Tray");
  if (wine_tray) {
    EXPECT_TRUE(IsWindowVisible(wine_tray));
  }
  running_ = true;
  form().SetDefaultTrayIcon();
  EXPECT_EQ(parts().tray_icon_id, 1);  // the window's icon while protection runs
  running_ = false;

  // The menu's items read back.
  HMENU menu = form().TrayMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::wstring> captions;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING | MIIM_FTYPE;
    info.dwTypeData = text;
    info.cch = 128;
    ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info));
    captions.push_back(info.fType & MFT_SEPARATOR ? L"-" : text);
  }
  const std::vector<std::wstring> want = {
      L"启动实时保护(&S)", L"查看实时扫描到的威胁(&T)", L"查看实时监控到的修改(&C)",
      L"详细配置(&O)...", L"-", L"举报您认为有威胁的文件(&R)", L"-", L"打开卫犀(&D)",
      L"智能更新(&U)", L"-", L"退出(&X)"};
  EXPECT_EQ(captions, want);

  // The protection states: the first item's caption and the balloon.
  struct State {
    bool running, paused;
    const wchar_t *caption, *balloon;
  } states[] = {{true, true, L"继续实时保护(&R)", L"实时保护暂停了"},
                {true, false, L"暂停实时保护(&P)", L"实时保护启动了"},
                {false, false, L"启动实时保护(&S)", L"实时保护停止了"}};
  for (const State& s : states) {
    running_ = s.running;
    form().UpdateSysTrayMenu(s.paused);
    wchar_t text[128] = {};
    GetMenuStringW(menu, 0, text, 128, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), s.caption);
    EXPECT_EQ(tray().BalloonText(), s.balloon);
    EXPECT_EQ(tray().BalloonTitle(), L"澄岚工坊－卫犀(Korvanta)");
    EXPECT_EQ(tray().BalloonIcon(), 4);
  }
  running_ = false;

  // Unhandled threats: details and balloon; none: details only (no threat
  // found in this run: earlier tests' threats are not this one's).
  basCoreEngine::ResetFoundThreats();
  form().UpdatePendingThreatInfo(3);
  EXPECT_EQ(pane().DetailsTitle, L"威胁");
  EXPECT_EQ(pane().DetailsText, L"还有3个威胁未处理");
  EXPECT_EQ(tray().BalloonText(), L"还有3个威胁未处理");
  form().UpdatePendingThreatInfo(0);
  EXPECT_EQ(pane().DetailsText, L"没有发现威胁");
  EXPECT_EQ(tray().BalloonText(), L"还有3个威胁未处理");  // no new balloon

  // Ctrl+M (a real key) sends the window to the tray with the balloon.
  ASSERT_TRUE(xdo::ChordUntil(main(), L"ctrl+m", Pump, [&] { return !IsWindowVisible(main()); }))
      << "Ctrl+M did not hide the window";
  EXPECT_TRUE(form().IsInSysTray());
  EXPECT_EQ(tray().BalloonText(), frmKorvantaCommands::StillRunningBalloon());
  // A left-button-up from the shell brings it back.
  PostMessageW(tray().lHWnd(), cSystray::kCallbackMessage, 0, WM_LBUTTONUP);
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(main()) && !IsIconic(main()); }))
      << "the tray's left button did not restore the window";

  // The right button pops the menu up; its picture is kept, then it closes.
  Popup::seen = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, Popup::Tick);
  PostMessageW(tray().lHWnd(), cSystray::kCallbackMessage, 0, WM_RBUTTONUP);
  PumpUntil([] { return Popup::seen; }, 15000);
  KillTimer(nullptr, timer);
  EXPECT_TRUE(Popup::seen) << "the tray menu did not pop up";
  // The menu that popped up is the tray menu with every item enabled; its
  // first item names the protection state (not running).
  EXPECT_EQ(Popup::items, want);
  EXPECT_TRUE(IsWindowVisible(main()));

  // The menu's "打开卫犀" restores; "退出" closes the window.
  form().ShowInSysTray(false, true);
  ASSERT_FALSE(IsWindowVisible(main()));
  form().TrayMenuCommand(0x100 + 7);
  EXPECT_TRUE(IsWindowVisible(main()));
  form().TrayMenuCommand(0x100 + 1);
  EXPECT_TRUE(IsWindowVisible(ShieldResultsWindow().hWnd()));
  ShieldResultsWindow().Unload();
}

TEST_F(MainWindowPane, WithoutNotificationsNoBalloonButIconTipAndMenuWork) {
  basDefender::Settings().ShowNotifications = false;
  MainWindow().ShowSysTrayPopup(L"网络监控：测试");
  form().UpdatePendingThreatInfo(2);
  form().ShowInSysTray(true, true);
  EXPECT_TRUE(tray().BalloonText().empty());
  EXPECT_TRUE(Called(L"ShowSysTrayPopup 网络监控：测试"));
  EXPECT_TRUE(tray().Shown());
  EXPECT_FALSE(tray().SysTrayToolTip().empty());
  EXPECT_EQ(pane().DetailsText, L"还有2个威胁未处理");
  form().TrayMenuCommand(0x100 + 7);  // 打开卫犀
  EXPECT_TRUE(IsWindowVisible(main()));
  form().RemoveFromSysTray();
  EXPECT_FALSE(form().IsInSysTray());
  EXPECT_FALSE(tray().Shown());
  // Without the icon a restore does nothing.
  ShowWindow(main(), SW_HIDE);
  form().RecoverKorvantaFromSysTray();
  EXPECT_FALSE(IsWindowVisible(main()));
}

// The update started as the user starts it, by a click on the pane's
// 智能更新: a run that ends inside its start (its window shows the finish
// and stays open) leaves its finish in the pane, not "正在进行更新..." over
// it; a run whose window cannot be made says it failed.
TEST_F(MainWindowPane, AnUpdateRunThatEndsAtOnceLeavesItsFinishShown) {
  // The run's window checks as it shows and is done at once; it stays open
  // with its finish, as the update window does until the user closes it.
  struct EndsAtOnce final : basUpdate::IUpdateWindow {
    bool loaded = false;
    bool Load(HWND) override { return loaded = true; }
    bool Loaded() const override { return loaded; }
    void Unload() override { loaded = false; }
    void Show() override { MainWindow().HandleUpdateProgress(L"A:FINISH:1"); }
    void CheckUpdates() override {}
    bool CheckRunning() override { return false; }
  };
  struct Restore {
    ~Restore() {
      basUpdate::UnloadUpdateWindow();
      basUpdate::SetUpdateWindows({});
    }
  } restore;
  const struct {
    const char* name;
    bool window;          // an update window can be made
    const wchar_t* shown; // the pane's details once the run is over
  } cases[] = {
      {"the run ends at once", true, L"完成：无需更新"},
      {"no update window", false, L"失败。"},
  };
  // No balloons: the first run's finish balloon, by Wine's tray in the
  // screen's corner, would lie over the pane where the second click goes.
  basDefender::Settings().ShowNotifications = false;
  ClickHeader(3);  // 高级, where 智能更新 is
  ASSERT_TRUE(PumpUntil([&] { return Open() == std::vector<bool>{false, false, true}; }));
  // Each click on a point of the link of its own: two clicks at one point
  // within the double-click time are one double click.
  int place = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto item = pane().Groups[3].Items[1];
    ASSERT_EQ(item.Key, L"Update");
    basUpdate::UnloadUpdateWindow();  // the earlier run's window, closed by the user
    if (c.window)
      basUpdate::SetUpdateWindows({[] { return std::make_unique<EndsAtOnce>(); }, {}});
    else
      basUpdate::SetUpdateWindows({});
    PumpUntilIdle();
    ++place;
    ASSERT_TRUE(xdo::Click(pane().hwnd(), item.Left + (item.Right - item.Left) * place / 3,
                           (item.Top + item.Bottom) / 2));
    EXPECT_TRUE(PumpUntil([&] { return pane().DetailsText == c.shown; }))
        << "the pane shows " << U8(pane().DetailsText);
    PumpUntilIdle();
    EXPECT_EQ(pane().DetailsTitle, L"智能更新");
    EXPECT_EQ(pane().DetailsText, c.shown);
    // The pointer goes on to the window the run opened, off the pane.
    RECT pane_rc;
    GetClientRect(pane().hwnd(), &pane_rc);
    ASSERT_TRUE(xdo::Run(xdo::MoveTo(xdo::ScreenPoint(pane().hwnd(), pane_rc.right + 60, item.Top))));
    EXPECT_TRUE(PumpUntil([&] { return !pane().Groups[3].Items[1].Hover; }));
  }
}

// The real update window, started by a click on the pane's 智能更新, with
// the only server in use refusing the connection: the run fails and its
// window stays open saying so; the pane and the tray's menu show that end at
// once ("失败：...", "智能更新(&U)"), not "正在进行更新..." and "0%" until the
// window is closed. A second click starts a run of its own, and the window's
// 关闭 tells the outcome no second time.
TEST_F(MainWindowPane, AnEndedUpdateRunShowsItsEndWhileItsWindowStaysOpen) {
  SettingsEnv env;
  basDefender::Settings().UpdateCheckServerSpeed = false;
  basDefender::Settings().UpdateTryUnSelectedServers = false;
  basDefender::Settings().ShowNotifications = false;  // no balloon over the pane
  {
    cINI ini;
    ini.SetPath(env.file());
    ini.SetSection(L"DavazezUpdate");
    ini.SetKey(L"UpdateServerCount");
    ini.SetValue(L"0");
    ini.SetKey(L"Version");
    ini.SetValue(L"2");
  }
  basUpdate::SaveUpdateServer(-1, L"无应答", L"127.0.0.1", update_test::RefusedPort(),
                              L"/none.zip", true, false, false, L"", L"", L"", L"");
  connected_state::SetSource([](size_t) { return connected_state::Answer{true, 2, ""}; });
  update_test::UpdateBoxes boxes;  // any notice the runs show, recorded and confirmed
  const std::vector<std::wstring>& notices = boxes.notices;
  using Run = basUpdate::UpdateWindowOf<frmUpdate>;
  basUpdate::UpdateRunning = basUpdate::UpdateSilent = false;
  basUpdate::SetUpdateWindows(
      {[] { return std::make_unique<Run>(); }, [] { return MainWindow().hWnd(); }});
  struct Restore {
    ~Restore() {
      basUpdate::UnloadUpdateWindow();
      basUpdate::SetUpdateWindows({});
      connected_state::SetSource({});
      basUpdate::UpdateServers().clear();
      basUpdate::UpdateRunning = basUpdate::UpdateSilent = false;
    }
  } restore;
  HMENU menu = form().TrayMenu();
  auto update_item = [&] {
    wchar_t text[128] = {};
    GetMenuStringW(menu, 8, text, 128, MF_BYPOSITION);
    return std::wstring(text);
  };
  auto window = [] {
    basUpdate::IUpdateWindow* w = basUpdate::UpdateWindow();
    return w ? &static_cast<Run*>(w)->form() : nullptr;
  };
  auto finishes = [] {
    return std::count_if(testing_support::MainCalls().begin(), testing_support::MainCalls().end(),
                         [](const std::wstring& call) {
                           return call.rfind(L"HandleUpdateProgress A:FINISH:", 0) == 0;
                         });
  };
  const std::wstring failed = L"失败：无法连接更新服务器";
  ClickHeader(3);  // 高级, where 智能更新 is
  ASSERT_TRUE(PumpUntil([&] { return Open() == std::vector<bool>{false, false, true}; }));
  frmUpdate* first = nullptr;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const auto item = pane().Groups[3].Items[1];
    ASSERT_EQ(item.Key, L"Update");
    PumpUntilIdle();
    // Each click on a point of its own: two at one point are a double click.
    ASSERT_TRUE(xdo::Click(pane().hwnd(), item.Left + (item.Right - item.Left) * run / 3,
                           (item.Top + item.Bottom) / 2));
    ASSERT_TRUE(PumpUntil([&] { return window() && window()->Loaded() && window() != first; }))
        << "the click started no run of its own";
    frmUpdate* shown = window();
    ASSERT_TRUE(PumpUntil(
        [&] {
          return !shown->LogEntries().empty() &&
                 shown->LogEntries().back().strMessage == L"更新失败：无法连接更新服务器";
        },
        60000))
        << "the run did not fail as the server refused";
    EXPECT_TRUE(PumpUntil([&] { return pane().DetailsText == failed; }))
        << "the pane shows " << text::ToUtf8(pane().DetailsText) << " beside the failed run";
    EXPECT_TRUE(shown->Loaded() && IsWindowVisible(shown->hwnd())) << "the window closed";
    EXPECT_EQ(update_item(), L"智能更新(&U)");
    EXPECT_EQ(finishes(), run);
    if (first) {
      EXPECT_FALSE(first->Loaded()) << "the ended run's window stayed beside the new one";
    }
    first = shown;
    // Put aside, as a user drags it, off the pane where the next click goes.
    RECT at{};
    GetWindowRect(shown->hwnd(), &at);
    SetWindowPos(shown->hwnd(), nullptr, GetSystemMetrics(SM_CXSCREEN) - (at.right - at.left),
                 GetSystemMetrics(SM_CYSCREEN) - (at.bottom - at.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpUntilIdle();
  }
  // 关闭, clicked: the window goes and the outcome is not told again.
  ASSERT_TRUE(xdo::ClickCentre(first->cmdCancel()));
  EXPECT_TRUE(PumpUntil([&] { return !first->Loaded(); })) << "关闭 left the window";
  PumpUntilIdle();
  EXPECT_EQ(finishes(), 2);
  EXPECT_EQ(pane().DetailsText, failed);
  EXPECT_TRUE(notices.empty()) << text::ToUtf8(notices.empty() ? L"" : notices[0]);
}

// The update window's messages on the window: the details group and the
// tray menu follow the progress, the tray icon steps on multiples of 5; a
// reload waits for a running scan and runs at the next check, a failed one
// stays pending and leaves no busy state; "A:FINISH:3" asks to restart
// Windows (Yes reaches the restart); "A:CLOSE" closes the window a second later.
TEST_F(MainWindowPane, UpdateProgressReloadFinishAndClose) {
  HMENU menu = form().TrayMenu();
  auto update_item = [&] {
    wchar_t text[128] = {};
    GetMenuStringW(menu, 8, text, 128, MF_BYPOSITION);
    return std::wstring(text);
  };
  ASSERT_EQ(update_item(), L"智能更新(&U)");
  bool scanning = false;
  testing_support::MainRecorder().scan_runs = [&] { return scanning; };
  running_ = true;  // protection runs: the first step shows its icon
  form().HandleUpdateProgress(L"P:45");
  EXPECT_EQ(parts().tray_icon_id, 110);
  form().HandleUpdateProgress(L"P:46");
  EXPECT_EQ(parts().tray_icon_id, 110) << "46 moved the tray icon";
  form().HandleUpdateProgress(L"P:50");
  EXPECT_EQ(parts().tray_icon_id, 147);
  form().HandleUpdateProgress(L"P:46");
  EXPECT_EQ(update_item(), L"智能更新 46%");
  EXPECT_EQ(pane().DetailsTitle, L"智能更新");
  EXPECT_EQ(pane().DetailsText, L"更新进度：46%");
  form().HandleUpdateProgress(L"P:");  // too short: nothing
  EXPECT_EQ(pane().DetailsText, L"更新进度：46%");
  // The pane during an update, for the picture check.
  ClickHeader(3);
  PumpUntil([&] { return Open() == std::vector<bool>{false, false, true}; });
  PumpUntilIdle();
  page_check::KeepPicture(pane().hwnd(), "main_pane_update");
  form().HandleUpdateProgress(L"A:RELOAD_DBCORE");
  EXPECT_EQ(pane().DetailsText, L"更新数据库：core");

  // A reload asked for during a scan waits for the next check after it.
  int reloads = 0;
  bool reload_works = true, brings_new = true;
  int loaded_generation = 0;  // what the databases are; a reload that brings new ones changes it
  scanning = true;
  testing_support::MainRecorder().loaded_databases = [&] { return std::to_wstring(loaded_generation); };
  // A file real-time protection is handed while the databases load waits
  // for the reload's end, failed or not.
  testing_support::TempFolder held;
  const std::wstring held_file = held / L"held.txt";
  testing_support::WriteAll(held_file, "x");
  cShieldQueue& queue = ShieldWindow().PendingFiles();
  std::vector<std::wstring> scanned;
  queue.SetScanFunction([&](std::wstring& f, const std::wstring&, ThreatScanResult&) {
    scanned.push_back(f);
    return false;
  });
  testing_support::MainRecorder().load_databases = [&] {
    ++reloads;
    EXPECT_TRUE(AppRunState().DatabaseReloadBusy);
    if (!reload_works) queue.m_ucmSystemMonitor_FileSystemChanged(held_file, 1);
    if (reload_works && brings_new) ++loaded_generation;
    return reload_works;
  };
  AppRunState().DatabaseReloadPending = false;
  form().HandleUpdateProgress(L"A:RELOAD_DB");
  EXPECT_EQ(reloads, 0) << "reloaded during a scan";
  EXPECT_TRUE(AppRunState().DatabaseReloadPending);
  EXPECT_EQ(pane().DetailsText, L"正在更新文件，请稍候...");
  scanning = false;
  // A failed reload: still pending, not busy, the failure shown.
  reload_works = false;
  testing_support::MainCalls().clear();
  form().ReloadThreatDBs();
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(AppRunState().DatabaseReloadPending);
  EXPECT_FALSE(AppRunState().DatabaseReloadBusy);
  EXPECT_EQ(pane().DetailsText, L"数据库更新失败，稍后将重试");
  EXPECT_EQ(tray().BalloonText(), L"数据库更新失败，稍后将重试");
  EXPECT_EQ(scanned, std::vector<std::wstring>{held_file}) << "the file handed during the reload was not scanned after it";
  queue.SetScanFunction(nullptr);
  // The next check loads again, and succeeds.
  reload_works = true;
  form().ReloadThreatDBs();
  EXPECT_EQ(reloads, 2);
  EXPECT_FALSE(AppRunState().DatabaseReloadPending);
  EXPECT_FALSE(AppRunState().DatabaseReloadBusy);
  EXPECT_EQ(pane().DetailsText, L"数据库成功更新！可以对系统进行扫描");
  EXPECT_EQ(tray().BalloonText(), L"数据库成功更新！可以对系统进行扫描");
  EXPECT_EQ(update_item(), L"智能更新(&U)");
  form().ReloadThreatDBs();  // nothing pending: nothing loads
  EXPECT_EQ(reloads, 2);
  // A reload that loads the same databases again is no update.
  brings_new = false;
  testing_support::MainCalls().clear();
  form().HandleUpdateProgress(L"A:RELOAD_DB");
  EXPECT_EQ(reloads, 3);
  EXPECT_FALSE(AppRunState().DatabaseReloadPending);
  EXPECT_EQ(pane().DetailsText, L"完成：数据库没有新的内容");
  EXPECT_EQ(tray().BalloonText(), L"完成：数据库没有新的内容");
  testing_support::MainRecorder().loaded_databases = nullptr;

  // "A:FINISH:3": the restart question; Yes restarts.
  int restarts = 0;
  testing_support::MainRecorder().restart_windows = [&] { ++restarts; };
  std::wstring asked;
  {
    dialog_driver::ModalDriver driver([&] {
      for (HWND box : dialog_driver::ThreadDialogs()) {
        asked = dialog_driver::ItemText(box, 0xFFFF);
        return dialog_driver::Press(box, IDYES);
      }
      return false;
    });
    form().HandleUpdateProgress(L"A:FINISH:3");
    EXPECT_TRUE(driver.done()) << "no restart question";
  }
  EXPECT_EQ(asked, L"需要重新启动系统来完成更新。\r\n您是否需要马上重新启动计算机？");
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(pane().DetailsText, L"需要重新启动系统。");
  EXPECT_EQ(tray().BalloonText(), L"需要重新启动系统。");
  form().HandleUpdateProgress(L"A:FINISH:");
  EXPECT_EQ(pane().DetailsText, L"完成。");
  testing_support::MainRecorder().load_databases = nullptr;
  testing_support::MainRecorder().restart_windows = nullptr;
  testing_support::MainRecorder().scan_runs = nullptr;
  running_ = false;

  // "A:CLOSE": a second later the icon goes and the window closes.
  form().HandleUpdateProgress(L"A:CLOSE");
  EXPECT_TRUE(IsWindow(main()));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(main()); }, 15000)) << "A:CLOSE did not close the window";
  EXPECT_FALSE(form().IsInSysTray());
  MainShutdown::TakeCloseMode();
}

}  // namespace
