// The system-change alert in this process over the real system-changes
// window: the program file's lines against python3-pefile's reading of a
// program windres built, a browser setting's new value, the decisions on a
// listed row (questions answered through the message hook, options and the
// toolbar clicked and F5 typed on the display), a change handed over while
// the alert is open, and the program path handed to Explorer (the shell's
// recording seam, nothing started) and to the report page.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "actions/auto_action_lists.h"
#include "controls/images/file_info.h"
#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "list_pages_fixture.h"
#include "page_check.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/helpers/shell_commands.h"
#include "windows/page_parts/page_parts.h"
#include "windows/report_threat/report_threat_page.h"
#include "windows/system_change_alert/frm_system_change_alert.h"
#include "windows/system_changes/frm_system_changes.h"

namespace {

using Texts = std::vector<std::wstring>;

std::wstring Text(HWND window) { return page_parts::WindowText(window); }
bool Visible(HWND window) { return IsWindowVisible(window) != FALSE; }
bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

std::wstring FixtureProgram() {
  return testing_support::FixtureDir("windows") + L"system_change_alert\\alert_program.exe";
}

// The version strings python3-pefile read from the fixture program.
std::map<std::wstring, std::wstring> PefileStrings() {
  const std::vector<uint8_t> bytes = testing_support::ReadAll(
      testing_support::FixtureDir("windows") + L"system_change_alert\\versions.txt");
  std::wstring text(bytes.size(), L'\0');
  text.resize(static_cast<size_t>(MultiByteToWideChar(
      CP_UTF8, 0, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
      text.data(), static_cast<int>(text.size()))));
  std::map<std::wstring, std::wstring> fields;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(start, end - start);
    const size_t eq = line.find(L'=');
    if (eq != std::wstring::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    start = end + 2;
  }
  return fields;
}

// A Run value's change line as the registry snapshot writes it.
std::wstring RunLine(const std::wstring& name, const std::wstring& value) {
  std::wstring escaped;
  for (wchar_t c : value) {
    if (c == L'\\' || c == L'"') escaped += L'\\';
    escaped += c;
  }
  return L"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\]\"" + name +
         L"\"=\"" + escaped + L"\"";
}

Texts FileLines(frmSystemChangeAlert& alert) {
  controls::ucFileInfo& fi = alert.fiAlert();
  return {Text(fi.txtCompany()), Text(fi.txtDescription()), Text(fi.txtVersion())};
}

class SystemChangeAlertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    basSystemChangeAutoActions::LoadSystemChangeAutoActions();  // this test's empty store
    frmSystemChanges& w = SystemChangesWindow();
    w.Unload();
    w.AddPendingFile = [](const std::wstring&, int32_t, int32_t) {};
    w.AddLog = [](const std::wstring&, int32_t) {};
  }
  void TearDown() override {
    frmSystemChangeAlert::UnloadCurrent();
    frmSystemChanges& w = SystemChangesWindow();
    w.Unload();
    w.AddPendingFile = nullptr;
    w.AddLog = nullptr;
    while (basSystemChangeAutoActions::SystemChangeAutoActions().Count() > 0)
      basSystemChangeAutoActions::RemoveSystemChangeAutoAction(0);
    basHelper::ShellSeam() = nullptr;
    testing_support::PumpUntilIdle();
  }
  static bool Pump(const std::function<bool()>& done) { return list_pages::Pump(done, 10000); }
  controls::ucListView& List() {
    SystemChangesWindow().Load();
    return *SystemChangesWindow().List();
  }
  // Lists two Run values and opens the alert of one by a double click on its row.
  frmSystemChangeAlert* OpenRow(int32_t row) {
    int32_t ie = 0, autostarts = 0;
    frmSystemChanges& w = SystemChangesWindow();
    if (List().Count() == 0)
      w.AddChanges(0, 1,
                   {RunLine(L"korvanta_t", L"c:\\x.exe"), RunLine(L"korvanta_u", L"c:\\u.exe")}, ie,
                   autostarts);
    w.Show();
    list_pages::DoubleClickRowMessage(List(), row);
    frmSystemChangeAlert* alert = frmSystemChangeAlert::Current();
    if (alert) Pump([alert] { return Visible(alert->hWnd()); });
    return alert;
  }
  // A real click on an option or check box, waited for until its state follows.
  bool ClickOn(HWND box) {
    const bool was = Checked(box);
    list_pages::ClickCentre(box);
    return Pump([&] { return Checked(box) != was; });
  }

  list_pages::StoreFolder stores_;
};

TEST_F(SystemChangeAlertTest, ProgramFileLinesAndARedrawForTheNextChange) {
  const std::map<std::wstring, std::wstring> pefile = PefileStrings();
  ASSERT_FALSE(pefile.at(L"CompanyName").empty());
  const std::wstring program = L"\"" + FixtureProgram() + L"\" /autorun";
  frmSystemChangeAlert* alert = frmSystemChangeAlert::Open(nullptr, 0, 1, L"kvalert", program);
  ASSERT_NE(alert, nullptr);
  HWND form = alert->hWnd();
  EXPECT_TRUE(Visible(alert->fiAlert().hwnd()));
  EXPECT_FALSE(Visible(alert->Control(L"fraCommon")));
  EXPECT_EQ(Text(alert->fiAlert().txtFile()), L"文件：" + program);
  EXPECT_EQ(FileLines(*alert),
            (Texts{L"公司：" + pefile.at(L"CompanyName"), L"描述：" + pefile.at(L"FileDescription"),
                   L"版本：" + pefile.at(L"FileVersion")}));
  // Neither option at the start, remembering ticked; out of the taskbar.
  EXPECT_FALSE(Checked(alert->optActions(0)));
  EXPECT_FALSE(Checked(alert->optActions(1)));
  EXPECT_TRUE(Checked(alert->Control(L"chkRememberAction")));
  EXPECT_FALSE(GetWindowLongPtrW(form, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  // A Startup-folder file that is gone: the same window shows it, unknown.
  ASSERT_TRUE(ClickOn(alert->optActions(0)));
  EXPECT_EQ(frmSystemChangeAlert::Open(nullptr, 3, 1, L"gone.exe", L"c:\\korvanta_gone\\gone.exe"),
            alert);
  EXPECT_EQ(alert->hWnd(), form);
  EXPECT_EQ(FileLines(*alert), (Texts{L"公司：(未知)", L"描述：(未知)", L"版本：(未知)"}));
  EXPECT_FALSE(Checked(alert->optActions(0)));
}

TEST_F(SystemChangeAlertTest, BrowserSettingShowsItsNewValueInThePanelsPlace) {
  struct Row {
    int32_t kind;
    const wchar_t* name;
    const wchar_t* caption;  // nullptr: neither part shown
  } rows[] = {{1, L"Start Page", L"IE首页被修改为："},
              {2, L"Start Page", L"IE首页被修改为："},
              {7, L"other", nullptr}};
  for (const Row& row : rows) {
    frmSystemChangeAlert* alert =
        frmSystemChangeAlert::Open(nullptr, row.kind, 19, row.name, L"http://bad.example/");
    ASSERT_NE(alert, nullptr);
    HWND common = alert->Control(L"fraCommon");
    EXPECT_FALSE(Visible(alert->fiAlert().hwnd())) << row.name;
    EXPECT_EQ(Visible(common), row.caption != nullptr) << row.name;
    if (!row.caption) continue;
    EXPECT_EQ(Text(alert->Control(L"lblCommon")), row.caption);
    EXPECT_EQ(Text(alert->Control(L"txtChange")), L"http://bad.example/");
    RECT panel{}, frame{};
    GetWindowRect(alert->fiAlert().hwnd(), &panel);
    GetWindowRect(common, &frame);
    EXPECT_TRUE(EqualRect(&panel, &frame)) << row.name;
  }
}

TEST_F(SystemChangeAlertTest, DecisionsActOnTheRowTheAlertShows) {
  list_pages::Messages answers;
  frmSystemChangeAlert* alert = OpenRow(0);
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(GetWindow(alert->hWnd(), GW_OWNER), SystemChangesWindow().hWnd());
  EXPECT_EQ(alert->Name(), L"korvanta_t");
  EXPECT_EQ(alert->Application(), L"c:\\x.exe");

  // F5 with no option chosen: the reminder, and the alert stays. The keys
  // go to the window's key handler as its window procedure calls it: a key
  // typed on the display into an alert that then goes left this process's
  // later shell calls failing under Wine (see the report).
  int16_t key = VK_F5;
  alert->KeyDown(key, controls::kCtrlMask);  // only without modifiers
  EXPECT_EQ(key, VK_F5);
  EXPECT_TRUE(answers.shown.empty());
  alert->KeyDown(key, 0);
  EXPECT_EQ(key, 0);
  ASSERT_EQ(answers.shown.size(), 1u);
  EXPECT_EQ(answers.shown[0], L"请选择对这个系统修改的操作");
  EXPECT_EQ(answers.flags_[0] & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(frmSystemChangeAlert::Current(), alert);

  // Distrust, and No to the block question: nothing changes.
  ASSERT_TRUE(ClickOn(alert->optActions(1)));
  answers.answer = IDNO;
  list_pages::ClickButton(alert->tbCommands(), frmSystemChangeAlert::kConfirm);
  ASSERT_TRUE(Pump([&] { return answers.shown.size() == 2; }));
  EXPECT_EQ(answers.shown[1], L"您真的要禁止这个修改吗？");
  EXPECT_EQ(frmSystemChangeAlert::Current(), alert);
  EXPECT_EQ(List().Count(), 2);

  // The other row handed over while the question is open: the Yes was about
  // the earlier change, so nothing is blocked and the alert shows the new one.
  page_parts::SetMessageHook([&](const std::wstring& text, UINT) {
    answers.shown.push_back(text);
    list_pages::DoubleClickRowMessage(List(), 1);
    return IDYES;
  });
  list_pages::Press(alert->tbCommands(), frmSystemChangeAlert::kConfirm);
  EXPECT_EQ(frmSystemChangeAlert::Current(), alert);
  EXPECT_EQ(alert->Name(), L"korvanta_u");
  EXPECT_EQ(List().Count(), 2);
  EXPECT_FALSE(Checked(alert->optActions(1)));
  EXPECT_EQ(basSystemChangeAutoActions::SystemChangeAutoActions().Count(), 0);

  // Trust, remembered: the shown change's row goes and "ignore" is stored.
  list_pages::Messages more;
  ASSERT_TRUE(ClickOn(alert->optActions(0)));
  list_pages::ClickButton(alert->tbCommands(), frmSystemChangeAlert::kConfirm);
  ASSERT_TRUE(Pump([] { return frmSystemChangeAlert::Current() == nullptr; }));
  EXPECT_EQ(list_pages::Column(List(), 0), Texts{L"korvanta_t"});
  basSystemChangeAutoActions::LoadSystemChangeAutoActions();  // read back from the file
  int32_t action = -1;
  EXPECT_GE(basSystemChangeAutoActions::FindSystemChangeAutoAction(0, 1, L"korvanta_u", action), 0);
  EXPECT_EQ(action, 1);

  // Trust, not remembered: only the row goes.
  alert = OpenRow(0);
  ASSERT_NE(alert, nullptr);
  ASSERT_TRUE(ClickOn(alert->Control(L"chkRememberAction")));
  ASSERT_TRUE(ClickOn(alert->optActions(0)));
  list_pages::Press(alert->tbCommands(), frmSystemChangeAlert::kConfirm);
  EXPECT_EQ(frmSystemChangeAlert::Current(), nullptr);
  EXPECT_EQ(List().Count(), 0);
  EXPECT_TRUE(more.shown.empty());
  basSystemChangeAutoActions::LoadSystemChangeAutoActions();
  EXPECT_EQ(basSystemChangeAutoActions::SystemChangeAutoActions().Count(), 1);
  EXPECT_LT(basSystemChangeAutoActions::FindSystemChangeAutoAction(0, 1, L"korvanta_t", action), 0);

  // The store for the store tool's reading (system_change_alert_store_win_test.sh).
  if (const char* keep = std::getenv("KORVANTA_ALERT_KEEP"))
    EXPECT_TRUE(CopyFileW(basSystemChangeAutoActions::GetSystemChangeAutoActionFilePath().c_str(),
                          testing_support::FromHostPath(keep).c_str(), FALSE));
}

TEST_F(SystemChangeAlertTest, ClosingLeavesTheRowAndTheNextOpeningIsAFreshWindow) {
  frmSystemChangeAlert* alert = OpenRow(0);
  ASSERT_NE(alert, nullptr);
  list_pages::ClickButton(alert->tbCommands(), frmSystemChangeAlert::kClose);
  ASSERT_TRUE(Pump([] { return frmSystemChangeAlert::Current() == nullptr; }));
  alert = OpenRow(1);
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->Name(), L"korvanta_u");
  EXPECT_FALSE(Checked(alert->optActions(0)));
  SendMessageW(alert->hWnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(frmSystemChangeAlert::Current(), nullptr);
  EXPECT_EQ(List().Count(), 2);
  EXPECT_EQ(basSystemChangeAutoActions::SystemChangeAutoActions().Count(), 0);
  // The system-changes window unloading (the program's exit) takes an open alert with it.
  ASSERT_NE(OpenRow(0), nullptr);
  SystemChangesWindow().Unload();
  EXPECT_EQ(frmSystemChangeAlert::Current(), nullptr);
}

TEST_F(SystemChangeAlertTest, LocateAndReportTakeTheProgramPath) {
  Texts commands;
  basHelper::ShellSeam() = [&commands](const basHelper::ShellRequest& r) -> intptr_t {
    commands.push_back(r.kind + L" " + r.file);
    return 33;
  };
  // A bare program name is completed to the file in the system's folders
  // (found as the program finds them at start-up).
  basHelper2::InitSystemPaths();
  frmSystemChangeAlert* alert = frmSystemChangeAlert::Open(nullptr, 0, 1, L"kvnote", L"notepad /x");
  ASSERT_NE(alert, nullptr);
  int16_t key = 'L';
  alert->KeyDown(key, 0);
  ASSERT_TRUE(Pump([&] { return !commands.empty(); }));
  const std::wstring& line = commands[0];
  const size_t select = line.find(L"/select,\"");
  ASSERT_NE(select, std::wstring::npos) << line;
  const std::wstring path = line.substr(select + 9, line.size() - select - 10);
  EXPECT_TRUE(text::EndsWithNoCase(path, L"\\notepad.exe")) << path;
  EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;

  // R hands the program file (without its arguments) to the report page.
  const std::wstring program = FixtureProgram();
  frmSystemChangeAlert::Open(nullptr, 0, 1, L"kvalert", L"\"" + program + L"\" /autorun");
  key = 'R';
  alert->KeyDown(key, 0);
  auto reported = [] {
    controls::ucListView* list = ReportThreatPage().List();
    return list ? list_pages::Column(*list, 0) : Texts{};
  };
  ASSERT_TRUE(Pump([&] { return !reported().empty(); }));
  EXPECT_TRUE(text::EqualsNoCase(reported()[0], program)) << reported()[0];
  EXPECT_EQ(commands.size(), 1u);
  ReportThreatPage().Unload();
}

// Every text fits its window at this density, nothing overlaps but the frame
// around what it holds, and the frame starts below the toolbar; for the file
// panel and for a browser setting's new value (page_check_win_test.sh runs
// it at 120 DPI too).
TEST(PageCheck, SystemChangeAlert) {
  const struct {
    int32_t kind;
    const wchar_t* name;
    std::wstring value;
    const char* picture;
  } rows[] = {{0, L"kvalert", L"\"" + FixtureProgram() + L"\" /autorun", "system-change-alert"},
              {1, L"Start Page", L"http://www.example.com/", "system-change-alert-browser"}};
  for (const auto& row : rows) {
    frmSystemChangeAlert* alert =
        frmSystemChangeAlert::Open(nullptr, row.kind, 1, row.name, row.value);
    ASSERT_NE(alert, nullptr);
    xdo::BringToFront(alert->hWnd());
    testing_support::PumpUntilIdle();
    std::wstring problems;
    for (const std::wstring& p : page_check::Problems(alert->hWnd()))
      if (p.find(L"fraAlert overlaps") == std::wstring::npos &&
          p.find(L"overlaps fraAlert") == std::wstring::npos)
        problems += p + L"\n";
    EXPECT_EQ(problems, L"") << row.picture;
    RECT bar{}, frame{};
    GetWindowRect(alert->tbCommands().hwnd(), &bar);
    GetWindowRect(alert->Control(L"fraAlert"), &frame);
    EXPECT_GE(frame.top, bar.bottom) << row.picture;
    EXPECT_NE(page_check::KeepPicture(alert->hWnd(), row.picture), L"");
  }
  frmSystemChangeAlert::UnloadCurrent();
}

}  // namespace
