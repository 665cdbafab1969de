// The general options page hosted as the options page hosts it, over a
// settings file read by the start-up's own reader: what it shows of the
// stored values, what OK stores (numbers, switches, folders, shell places),
// the default button, Cancel, the folder boxes' keys (xdotool) and drops.
// With KORVANTA_GENOPT_OUT set the shell-places test writes the paths of
// the links to that file and, with KORVANTA_GENOPT_KEEP, leaves the links
// and the Explorer verb for general_options_win_test.sh to read with
// lnkinfo and Wine's reg.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>
#include <ole2.h>

#include <set>
#include <string>
#include <vector>

#include "actions/quarantines.h"
#include "actions/store_environment.h"
#include "actions/threat_action.h"
#include "controls/modal_dialog_driver.h"
#include "foundation/clipboard.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "page_check.h"
#include "page_frame.h"
#include "startup/context_menu.h"
#include "startup/general_settings.h"
#include "startup/settings_env.h"
#include "startup/shortcuts.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "windows/general_options/general_options_page.h"
#include "windows/helpers/drag_data.h"
#include "windows/main/main_window_services.h"
#include "windows/page_parts/page_parts.h"
#include "xdo_input.h"

namespace {

using testing_support::SetTicked;
using testing_support::Ticked;

constexpr const wchar_t* kSwitches[] = {L"chkSaveScanResults", L"chkContineAtError",
                                        L"chkRememberLastFile", L"chkShowNotifications",
                                        L"chkRememberListviewColumns"};
constexpr const wchar_t* kPlaces[] = {L"chkAutoStart", L"chkShortcutDesktop",
                                      L"chkShortcutQuickLaunch", L"chkSystemAssociations"};

class GeneralOptionsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kept_ = basDefender::Settings();
    testing_support::MainCalls().clear();
    MainForm().SetHWnd(frame_.hwnd());
    // Windows has a Quick Launch folder; a fresh Wine prefix does not.
    const std::wstring quick = basDefender::GetQuickLaunchShortcutPath();
    FileFuncs().MakePath(quick.substr(0, quick.rfind(L'\\') + 1));
    RemoveLinks();
    page_parts::SetMessageHook([this](const std::wstring& text, UINT) {
      notices_.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    page_.Unload();
    page_parts::SetMessageHook(nullptr);
    frmOptionOthers::SetFolderPicker(nullptr);
    MainForm().SetHWnd(nullptr);
    testing_support::MainCalls().clear();
    basDefender::Settings() = kept_;
  }
  static void RemoveLinks() {
    for (int32_t place = 0; place < 3; ++place) DeleteFileW(basDefender::GetShortcutPath(place).c_str());
  }
  // The start-up's read of the file with these lines, then the page shown.
  void Open(const std::string& lines) {
    env_.WriteFile(lines);
    basDefender::ReadGeneralSettings({});
    frame_.AddPage(L"frmOptionOthers", page_);
    ASSERT_TRUE(frame_.ShowPage(L"frmOptionOthers"));
    ShowWindow(frame_.hwnd(), SW_SHOW);
    testing_support::PumpUntilIdle();
  }
  HWND C(const wchar_t* name) { return page_.Control(name); }
  std::wstring Text(const wchar_t* name) { return page_parts::WindowText(C(name)); }
  void Click(const wchar_t* name) { SendMessageW(C(name), BM_CLICK, 0, 0); }
  void Untick(std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* n : names) SetTicked(C(n), false);
  }
  // OK, answering the shortcut notices; their texts are kept.
  void Confirm() {
    dialog_driver::ModalDriver driver([&] {
      HWND box = dialog_driver::DialogTitled(L"创建快捷方式");
      if (box && !answered_.count(box)) {
        answered_.insert(box);
        created_.push_back(dialog_driver::ItemText(box, 0xFFFF));
        dialog_driver::Press(box, IDOK);
      }
      return false;
    });
    Click(L"cmdConfirm");
    testing_support::PumpUntil([] { return dialog_driver::ThreadDialogs().empty(); });
  }

  // A box ticked or unticked by a click on it, as a user does; true once
  // it shows that.
  bool TickByClick(const wchar_t* name, bool on) {
    if (Ticked(C(name)) == on) return true;
    return xdo::ClickCentre(C(name)) && frame_.PumpUntil([&] { return Ticked(C(name)) == on; }, 30000);
  }
  // 确定 clicked as a user clicks it, each shortcut notice answered by a
  // click on its OK (its text kept); true once the page has gone back to
  // the protection page and no notice is open.
  bool ConfirmByClicks() {
    testing_support::MainCalls().clear();
    dialog_driver::ModalDriver driver(
        [&] {
          HWND box = dialog_driver::DialogTitled(L"创建快捷方式");
          if (box && !answered_.count(box)) {
            answered_.insert(box);
            created_.push_back(dialog_driver::ItemText(box, 0xFFFF));
            xdo::ClickCentre(GetDlgItem(box, IDOK));
          }
          return false;
        },
        100);
    return xdo::ClickCentre(C(L"cmdConfirm")) && frame_.PumpUntil([] {
      return !testing_support::MainCalls().empty() && dialog_driver::ThreadDialogs().empty();
    }, 30000);
  }

  SettingsEnv env_;
  PageFrame frame_{L"Korvanta windows - general options", 760, 520};
  frmOptionOthers page_;
  std::vector<std::wstring> notices_, created_;
  std::set<HWND> answered_;

 private:
  GeneralSettings kept_;
};

// The start-up's 100 days for an absent "UpdateExpireDays" shows the last
// entry and every later control still loads: OK keeps the stored switches.
TEST_F(GeneralOptionsPageTest, StoredValuesShowAndOkStoresThemBack) {
  Open("ContineAtError=0\r\nShowNotifications=0\r\nSystemScanLogMax=155\r\n"
       "SystemLogMax=4000\r\nQuarantinePath=D:\\\xb8\xf4\xc0\xeb\\\r\n");  // GBK
  EXPECT_EQ(Text(L"cboUpdateExpireDays"), L"30");
  EXPECT_EQ(Text(L"cboSystemScanLogMax"), L"150");
  EXPECT_EQ(Text(L"cboSystemLogMax"), L"4000");
  EXPECT_EQ(Text(L"txtQuarantinePath"), L"D:\\隔离\\");
  const bool stored[] = {true, false, true, false, true};
  for (size_t i = 0; i < std::size(kSwitches); ++i)
    EXPECT_EQ(Ticked(C(kSwitches[i])), stored[i]) << kSwitches[i];
  EXPECT_FALSE(Ticked(C(L"chkDavazezSpeed")));
  EXPECT_FALSE(Ticked(C(L"chkShortcutDesktop")));
  EXPECT_FALSE(Ticked(C(L"chkSystemAssociations")));
  EXPECT_FALSE(page_.Modified());

  SetWindowTextW(C(L"txtQuarantinePath"), (env_.dir().path() + L"新隔离\\子目录\\").c_str());
  Untick({L"chkAutoStart"});
  Confirm();
  EXPECT_TRUE(created_.empty());
  EXPECT_TRUE(page_.Modified());
  EXPECT_EQ(env_.Key(L"UpdateExpireDays"), L"30");
  EXPECT_EQ(env_.Key(L"SystemScanLogMax"), L"150");
  EXPECT_EQ(env_.Key(L"SystemLogMax"), L"4000");
  EXPECT_EQ(env_.Key(L"ContineAtError"), L"0");
  EXPECT_EQ(env_.Key(L"ShowNotifications"), L"0");
  EXPECT_EQ(env_.Key(L"SaveScanResults"), L"1");
  EXPECT_EQ(env_.Key(L"SystemAssociations"), L"0");
  EXPECT_EQ(env_.Key(L"AutoRun"), L"0");
  // The folder the quarantine will write to exists now.
  EXPECT_EQ(env_.Key(L"QuarantinePath"), env_.dir().path() + L"新隔离\\子目录\\");
  EXPECT_TRUE(os::FolderExists(env_.dir().path() + L"新隔离\\子目录"));
  EXPECT_EQ(basDefender::Settings().QuarantinePath, env_.dir().path() + L"新隔离\\子目录\\");
  EXPECT_EQ(testing_support::MainCalls(), std::vector<std::wstring>{L"ShowShield"});
}

// The quarantine folder changed on the page: a folder that cannot take the
// quarantined files (a file stands where it would be) stores nothing and
// says why; a new folder gets the copy and the list byte for byte, the old
// copy goes, and a restore afterwards gives back the original file.
TEST_F(GeneralOptionsPageTest, ANewQuarantineFolderTakesTheQuarantinedFilesAlong) {
  Open("SystemLogMax=800\r\n");
  basDefender::ConnectUserStores();
  basQuarantines::ResetQuarantines();
  Untick({L"chkAutoStart", L"chkShortcutDesktop", L"chkShortcutQuickLaunch"});
  const std::wstring old_folder = basDefender::Settings().QuarantinePath;
  FileFuncs().MakePath(old_folder);
  const std::wstring file = env_.dir().path() + L"样本.exe";
  std::string bytes(2 * 1024000 + 99, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 509);
  testing_support::WriteAll(file, bytes);
  const std::wstring id = L"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
  std::wstring text;
  ASSERT_TRUE(basQuarantines::QuarantineFile(file, L"Trojan.Sample", 3, 0, id, 0,
                                             static_cast<int32_t>(bytes.size()), 0, file, 0, 1,
                                             false, text))
      << text::ToUtf8(text);
  ASSERT_FALSE(os::FileExists(file));
  const auto scrambled = testing_support::ReadAll(old_folder + id + L".quax");
  ASSERT_EQ(scrambled.size(), bytes.size());

  const std::wstring blocked = env_.dir().path() + L"被占用";
  testing_support::WriteAll(blocked, std::string("x"));
  const auto before = testing_support::ReadAll(env_.file());
  SetWindowTextW(C(L"txtQuarantinePath"), (blocked + L"\\新隔离\\").c_str());
  Confirm();
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].rfind(L"隔离目录没有改变：", 0), 0u) << text::ToUtf8(notices_[0]);
  EXPECT_FALSE(page_.Modified());
  EXPECT_EQ(testing_support::ReadAll(env_.file()), before);
  EXPECT_EQ(Text(L"txtQuarantinePath"), old_folder);
  EXPECT_EQ(basDefender::Settings().QuarantinePath, old_folder);
  EXPECT_EQ(testing_support::ReadAll(old_folder + id + L".quax"), scrambled);

  const std::wstring to = env_.dir().path() + L"新隔离\\";
  SetWindowTextW(C(L"txtQuarantinePath"), to.c_str());
  Confirm();
  EXPECT_EQ(notices_.size(), 1u);
  EXPECT_TRUE(page_.Modified());
  EXPECT_EQ(env_.Key(L"QuarantinePath"), to);
  EXPECT_EQ(testing_support::ReadAll(to + id + L".quax"), scrambled);
  EXPECT_FALSE(os::FileExists(old_folder + id + L".quax"));
  basQuarantines::ResetQuarantines();
  basQuarantines::LoadQuarantines();
  const QuarantineRecord record = basQuarantines::GetQuarantineRecord(id);
  EXPECT_EQ(record.QuarantineFile, to + id + L".quax");

  // Restored as the quarantine page does.
  std::wstring item_id = id, result;
  bool success = false, done = false;
  EXPECT_EQ(basCoreEngine::DefendThreatAction(
                record.SourcePath, record.SourcePath, record.ThreatName, record.ThreatIndex,
                record.QuarantineKind, basCoreEngine::kActionRestore, false, item_id, result,
                ScanSettingsRecord(), success, done, 0),
            basCoreEngine::kActionRestore);
  EXPECT_EQ(result, L"还原成功");
  EXPECT_EQ(testing_support::ReadAll(file), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(basQuarantines::FindQuarantine(id), -1);
  basQuarantines::ResetQuarantines();
  basStoreEnvironment::SetUserStoreSettings(nullptr);
  basStoreEnvironment::SetSystemFoldersSource(nullptr);
  basCoreEngine::SetActionEnvironmentSource(nullptr);
}

TEST_F(GeneralOptionsPageTest, TypedLogSizesStoreWhatTheStartUpReadsBack) {
  Open("");
  Untick({L"chkAutoStart", L"chkShortcutDesktop", L"chkShortcutQuickLaunch"});
  struct Row {
    const wchar_t* typed;
    const wchar_t* stored;
  } rows[] = {{L"3000", L"3000"}, {L"6000", L"500"}, {L"1234条", L"1234"}, {L"无", L"0"}};
  for (const Row& r : rows) {
    HWND edit = GetWindow(C(L"cboSystemLogMax"), GW_CHILD);
    ASSERT_NE(edit, nullptr);
    SetWindowTextW(edit, L"");
    testing_support::PostText(edit, r.typed);
    testing_support::PumpUntil([&] { return Text(L"cboSystemLogMax") == r.typed; }, 30000);
    Confirm();
    EXPECT_EQ(env_.Key(L"SystemLogMax"), r.stored) << r.typed;
  }
  basDefender::ReadGeneralSettings({});
  EXPECT_EQ(basDefender::Settings().SystemLogMax, 0);
}

// An empty folder box stores nothing, says which box it is and gets its setting back.
TEST_F(GeneralOptionsPageTest, AnEmptyFolderBoxStoresNothing) {
  Open("SystemLogMax=800\r\n");
  const auto before = testing_support::ReadAll(env_.file());
  const std::wstring kept = Text(L"txtReportPath");
  SetWindowTextW(C(L"txtReportPath"), L"");
  SendMessageW(C(L"cboSystemLogMax"), CB_SETCURSEL, 20, 0);
  Confirm();
  EXPECT_EQ(notices_, std::vector<std::wstring>{L"目录不能为空：上报临时目录"});
  EXPECT_EQ(testing_support::ReadAll(env_.file()), before);
  EXPECT_EQ(Text(L"txtReportPath"), kept);
  EXPECT_EQ(GetFocus(), C(L"txtReportPath"));
  EXPECT_FALSE(page_.Modified());
  EXPECT_TRUE(testing_support::MainCalls().empty());
}

TEST_F(GeneralOptionsPageTest, DefaultsLeaveTheExplorerCommandAndCancelStoresNothing) {
  Open("SystemLogMax=800\r\nSystemScanLogMax=20\r\nUpdateExpireDays=7\r\nRememberLastFile=0\r\n"
       "TempPath=D:\\t\\\r\n");
  const auto before = testing_support::ReadAll(env_.file());
  for (bool associations : {true, false}) {
    for (const wchar_t* name : kSwitches) SetTicked(C(name), false);
    for (const wchar_t* name : kPlaces) SetTicked(C(name), false);
    SetTicked(C(L"chkSystemAssociations"), associations);
    Click(L"cmdDefault");
    EXPECT_EQ(Ticked(C(L"chkSystemAssociations")), associations);
    for (const wchar_t* name : kSwitches) EXPECT_TRUE(Ticked(C(name))) << name;
    for (const wchar_t* name : {L"chkAutoStart", L"chkShortcutDesktop",
                                L"chkShortcutQuickLaunch", L"chkDavazezSpeed"})
      EXPECT_TRUE(Ticked(C(name))) << name;
  }
  EXPECT_EQ(Text(L"cboSystemLogMax"), L"400");
  EXPECT_EQ(Text(L"cboSystemScanLogMax"), L"40");
  EXPECT_EQ(Text(L"cboUpdateExpireDays"), L"4");
  EXPECT_EQ(Text(L"txtTempPath"), basDefender::DefaultTempPath());
  EXPECT_EQ(Text(L"txtQuarantinePath"), env_.dir().path() + L"Quarantine\\");
  Click(L"cmdCancel");
  EXPECT_EQ(testing_support::ReadAll(env_.file()), before);
  EXPECT_EQ(basDefender::Settings().SystemLogMax, 800);
  EXPECT_EQ(basDefender::Settings().TempPath, L"D:\\t\\");
  EXPECT_EQ(testing_support::MainCalls(), std::vector<std::wstring>{L"ShowShield"});
  // The controls keep what the user set.
  EXPECT_EQ(Text(L"cboSystemLogMax"), L"400");
}

// Ctrl+A and Ctrl+V typed by a user (xdotool), a drop, and the folder dialog's choice.
TEST_F(GeneralOptionsPageTest, FolderBoxesTakeKeysDropsAndTheDialogsChoice) {
  ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
  Open("");
  HWND box = C(L"txtTempPath");
  SetWindowTextW(box, L"C:\\旧目录\\");
  SendMessageW(box, EM_SETSEL, 0, 0);
  xdo::BringToFront(box);
  SetFocus(box);
  ASSERT_TRUE(frame_.PumpUntil([&] { return GetFocus() == box; }, 5000));
  const auto pump = [&](const std::function<bool()>& done) { return frame_.PumpUntil(done, 5000); };
  EXPECT_TRUE(xdo::ChordUntil(box, L"ctrl+a", pump, [&] {
    DWORD from = 0, to = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return from == 0 && to == 7;
  })) << "Ctrl+A did not select the whole text";

  {
    testing_support::TestWindow owner({}, L"Korvanta clipboard", WS_POPUP, 10, 10, false);
    ASSERT_TRUE(xdo::PutFilesOnClipboard(owner.hwnd(), {L"C:\\复制的目录", L"C:\\other"}));
    SetFocus(box);
    EXPECT_TRUE(
        xdo::ChordUntil(box, L"ctrl+v", pump, [&] { return Text(L"txtTempPath") == L"C:\\复制的目录"; }))
        << "Ctrl+V gave " << Text(L"txtTempPath").size() << " characters";
    if (OpenClipboard(owner.hwnd())) {
      EmptyClipboard();
      CloseClipboard();
    }
  }
  SetWindowPos(frame_.hwnd(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

  HWND quarantine = C(L"txtQuarantinePath");
  (void)quarantine;
  IDropTarget* target = page_.DropTarget(L"txtQuarantinePath");
  basHelper::cDragData* data = basHelper::cDragData::Create();
  data->SetFiles({L"E:\\拖入\\目录"});
  if (target) {
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(target->Drop(data, MK_LBUTTON, POINTL{0, 0}, &effect), S_OK);
    EXPECT_EQ(Text(L"txtQuarantinePath"), L"E:\\拖入\\目录");
  } else {
    ADD_FAILURE() << "the folder box has no drop target";
  }
  data->Release();

  std::vector<std::wstring> prompts;
  frmOptionOthers::SetFolderPicker([&](HWND owner, const std::wstring& prompt) {
    EXPECT_EQ(owner, frame_.hwnd());
    prompts.push_back(prompt);
    return prompts.size() == 1 ? std::wstring(L"F:\\选中") : std::wstring();
  });
  Click(L"cmdSelecRegistryBackupPath");
  EXPECT_EQ(Text(L"txtRegistryBackupPath"), L"F:\\选中\\");
  Click(L"cmdSelectReportPath");  // cancelled: the box stays
  EXPECT_EQ(Text(L"txtReportPath"), env_.dir().path() + L"Submit\\");
  EXPECT_EQ(prompts, (std::vector<std::wstring>{L"请选择注册表备份目录", L"请选择上报临时目录"}));
  page_.Unload();
  OleUninitialize();
}

// Ticked places are made, once: an OK that changes no tick makes nothing;
// unticked ones are removed (lnkinfo and Wine's reg read them in
// general_options_win_test.sh). The ticks and 确定 are clicks.
TEST_F(GeneralOptionsPageTest, TickedShellPlacesAreMadeAndUntickedRemoved) {
  Open("");
  for (const wchar_t* name : kPlaces) ASSERT_TRUE(TickByClick(name, true)) << text::ToUtf8(name);
  ASSERT_TRUE(ConfirmByClicks()) << "确定 did not finish";
  EXPECT_EQ(created_, (std::vector<std::wstring>{L"快捷方式成功创建在启动菜单",
                                                 L"快捷方式成功创建在桌面",
                                                 L"快捷方式成功创建在快捷启动栏"}));
  for (int32_t place = 0; place < 3; ++place)
    EXPECT_TRUE(os::FileExists(basDefender::GetShortcutPath(place))) << place;
  // 确定 again with no tick changed makes nothing and says nothing.
  created_.clear();
  ASSERT_TRUE(ConfirmByClicks()) << "the second 确定 did not finish";
  EXPECT_TRUE(created_.empty()) << text::ToUtf8(created_.empty() ? L"" : created_.front());
  EXPECT_EQ(env_.Key(L"SystemAssociations"), L"1");
  EXPECT_TRUE(basDefender::Settings().SystemAssociations);
  // Loaded again, the page shows the places as they are.
  page_.Unload();
  frame_.ShowPage(L"frmOptionOthers");
  for (const wchar_t* name : kPlaces) EXPECT_TRUE(Ticked(C(name))) << text::ToUtf8(name);

  if (const wchar_t* out = _wgetenv(L"KORVANTA_GENOPT_OUT"); out && *out) {
    std::string lines;
    for (int32_t place = 0; place < 3; ++place)
      lines += text::ToUtf8(basDefender::GetShortcutPath(place)) + "\n";
    testing_support::WriteAll(out, lines);
  }
  const wchar_t* keep = _wgetenv(L"KORVANTA_GENOPT_KEEP");
  if (keep && *keep) return;
  for (const wchar_t* name : kPlaces) ASSERT_TRUE(TickByClick(name, false)) << text::ToUtf8(name);
  created_.clear();
  ASSERT_TRUE(ConfirmByClicks()) << "确定 after the unticks did not finish";
  EXPECT_TRUE(created_.empty());
  for (int32_t place = 0; place < 3; ++place)
    EXPECT_FALSE(os::FileExists(basDefender::GetShortcutPath(place))) << place;
  EXPECT_EQ(env_.Key(L"SystemAssociations"), L"0");
}

}  // namespace

namespace {

using page_check::AtDpi;

// The page at the size the options page gives it: texts whole in their
// fonts, no overlaps, and a picture kept (96 DPI here, 120 DPI through
// general_options_win_test.sh).
TEST(PageCheck, GeneralOptionsPage) {
  SettingsEnv env;
  env.WriteFile("");
  const GeneralSettings kept = basDefender::Settings();
  basDefender::ReadGeneralSettings({});
  PageFrame frame(L"Korvanta windows - general options page", AtDpi(560), AtDpi(440));
  MainForm().SetHWnd(frame.hwnd());
  frmOptionOthers page;
  frame.AddPage(L"frmOptionOthers", page);
  ASSERT_TRUE(frame.ShowPage(L"frmOptionOthers"));
  ShowWindow(frame.hwnd(), SW_SHOW);
  testing_support::PumpUntilIdle();
  std::wstring problems;
  for (const std::wstring& p : page_check::Problems(page.hwnd())) problems += p + L"\n";
  EXPECT_EQ(problems, L"");
  EXPECT_NE(page_check::KeepPicture(frame.hwnd(), "general-options"), L"");
  page.Unload();
  MainForm().SetHWnd(nullptr);
  basDefender::Settings() = kept;
}

}  // namespace
