// The user threat list page in the page frame over a list in a fresh
// configuration folder: mingw-built programs (one with a second program
// bound to it, as `cat a.exe b.exe` makes it) added through the Add
// command, a drop and the clipboard, removed and reported, the list read
// back from its file through the store's own parser, and the review of the
// list against the test threat database.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#define SCTEST_FIXTURE_DIR "windows"
#include "controls/listview/listview.h"
#include "detection/file_type.h"
#include "detection/own_files.h"
#include "detection/threat_db_lookup.h"
#include "detection/user_threat_list.h"
#include "foundation/clipboard.h"
#include "foundation/os.h"
#include "list_pages_fixture.h"
#include "page_frame.h"
#include "scanner/road_test_util.h"
#include "scanner/road/threat_scanner.h"
#include "startup/program_entry.h"
#include "startup/settings_env.h"
#include "support/call_log.h"
#include "windows/helpers/drag_data.h"
#include "windows/main/main_window_services.h"
#include "windows/report_threat/report_threat_page.h"
#include "windows/user_threats/user_threats_page.h"

namespace {

using list_pages::Column;
using Page = frmThreatUserDB;
using Texts = std::vector<std::wstring>;

std::wstring UserThreatFixture(const std::wstring& name) {
  return testing_support::FixtureDir("windows") + L"report_threat\\" + name;
}

// The page's messages answered in order (No once the script ends) and kept.
struct Script {
  Texts shown;
  std::deque<int> answers;
  explicit Script(std::deque<int> a = {}) : answers(std::move(a)) {
    page_parts::SetMessageHook([this](const std::wstring& text, UINT) {
      shown.push_back(text);
      if (answers.empty()) return IDNO;
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });
  }
  ~Script() { page_parts::SetMessageHook(nullptr); }
};

// The entries as the list's file holds them: path, kind.
std::vector<std::pair<std::wstring, int32_t>> Stored() {
  UserThreatListRecord list;
  const auto bytes = os::ReadFile(basUserThreatDB::GetUserThreatDBPath());
  if (!bytes || !basUserThreatDB::ParseUserThreatList(*bytes, list)) return {};
  std::vector<std::pair<std::wstring, int32_t>> entries;
  for (int32_t i = 0; i < list.EntryCount; ++i)
    entries.emplace_back(list.Entries[static_cast<size_t>(i)].FilePath,
                         list.Entries[static_cast<size_t>(i)].Kind);
  return entries;
}

class UserThreatsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    basUserThreatDB::UserThreats = UserThreatListRecord{};
    MainForm().SetHWnd(frame_.hwnd());
    testing_support::MainCalls().clear();
    SetWindowPos(frame_.hwnd(), HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
    ShowWindow(frame_.hwnd(), SW_SHOW);
    plain_ = Copy(L"no_version.dll", L"普通.dll");
    // A program with a second one bound to its end.
    bound_ = env_.dir() / L"bound.exe";
    std::vector<uint8_t> bytes = testing_support::ReadAll(UserThreatFixture(L"no_version.dll"));
    const std::vector<uint8_t> tail = testing_support::ReadAll(UserThreatFixture(L"company_lower.dll"));
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    testing_support::WriteAll(bound_, std::string(bytes.begin(), bytes.end()));
  }
  void TearDown() override {
    Page::SetFilesChooser(nullptr);
    page_.Unload();
    MainForm().SetHWnd(nullptr);
    basUserThreatDB::UserThreats = UserThreatListRecord{};
    testing_support::PumpUntilIdle();
  }
  std::wstring Copy(const std::wstring& fixture, const std::wstring& name) {
    const std::wstring to = env_.dir() / name;
    EXPECT_TRUE(CopyFileW(UserThreatFixture(fixture).c_str(), to.c_str(), FALSE)) << name;
    return to;
  }
  void Show() {
    frame_.AddPage(L"frmThreatUserDB", page_);
    ASSERT_TRUE(frame_.ShowPage(L"frmThreatUserDB"));
    testing_support::PumpUntilIdle();
  }
  controls::ucListView& List() { return *page_.List(); }
  // The files on the report page (none before it loads).
  static Texts ReportRows() {
    controls::ucListView* list = ReportThreatPage().List();
    return list ? Column(*list, 0) : Texts{};
  }
  bool Ctrl(const wchar_t* letter, const std::function<bool()>& done) {
    return list_pages::CtrlKey(frame_.hwnd(), List().ListHwnd(), letter, done,
                               [this](const std::function<bool()>& d) { return frame_.PumpUntil(d); });
  }
  void Drop(const Texts& files) {
    basHelper::cDragData* data = basHelper::cDragData::Create();
    data->SetFiles(files);
    DWORD effect = DROPEFFECT_COPY;
    POINT at{5, 5};
    ClientToScreen(List().hwnd(), &at);
    EXPECT_EQ(List().DropTarget()->Drop(data, MK_LBUTTON, POINTL{at.x, at.y}, &effect), S_OK);
    data->Release();
  }

  SettingsEnv env_;
  PageFrame frame_{L"Korvanta windows - user threats", 700, 420};
  Page page_;
  std::wstring plain_, bound_;
};

// Add: a plain program is a suspicious threat without a question; the bound
// one asks, and Yes makes it an infected file; the switch-on question comes
// once per settings file; an equal MD5 adds nothing and says nothing.
TEST_F(UserThreatsPageTest, AddDecidesTheKindAndAsksToSwitchOnOnce) {
  Show();
  EXPECT_EQ(List().ColumnText(Page::kColFile), L"文件 共(0)");
  Page::SetFilesChooser([&](HWND) { return Texts{plain_, bound_}; });
  Script script({IDYES, IDNO});
  list_pages::Press(*page_.Toolbar(), Page::kAdd);
  ASSERT_EQ(script.shown.size(), 2u);
  EXPECT_EQ(script.shown[0], L"以下文件是被感染的文件还是普通的可疑文件？\r\n" + bound_);
  EXPECT_EQ(script.shown[1], L"您还没有应用用自定义威胁选项，是否马上应用？");
  EXPECT_EQ(env_.Key(L"UseThreatUserDB"), L"1");
  EXPECT_EQ(Stored(), (std::vector<std::pair<std::wstring, int32_t>>{{plain_, 1}, {bound_, 2}}));
  EXPECT_EQ(Column(List(), Page::kColType), (Texts{L"可疑威胁", L"感染文件"}));
  EXPECT_EQ(List().ColumnText(Page::kColFile), L"文件 共(2)");
  EXPECT_EQ(List().SubItemText(0, Page::kColMD5).size(), 32u);

  // The same content under another name: nothing asked, nothing added.
  const std::wstring twin = Copy(L"no_version.dll", L"twin.dll");
  page_.AddUserThreatFileUI(twin, Page::kInfected);
  page_.AddUserThreatFileUI(env_.dir() / L"gone.exe", Page::kDecide);
  page_.AddUserThreatFileUI(L"   ", Page::kDecide);
  EXPECT_EQ(script.shown.size(), 4u);
  EXPECT_EQ(script.shown[2], L"文件不存在：" + env_.dir().path() + L"gone.exe");
  EXPECT_EQ(script.shown[3], L"请选择要用户自定义威胁的文件");
  EXPECT_EQ(Stored().size(), 2u);

  // Asked once: a later add (a given kind, so no kind question) asks nothing.
  page_.AddUserThreatFileUI(Copy(L"company_more.dll", L"其它.dll"), Page::kInfected);
  EXPECT_EQ(script.shown.size(), 4u);
  EXPECT_EQ(Stored().size(), 3u);
  EXPECT_EQ(Stored().back().second, 2);

  // One of the program's own files (its bytes taken at start) is refused.
  const std::wstring own = Copy(L"maker_comment.dll", L"maker.dll");
  basOwnFiles::RecordOwnFiles(own, {});
  page_.AddUserThreatFileUI(own, Page::kDecide);
  basOwnFiles::RecordOwnFiles(L"", {});
  ASSERT_EQ(script.shown.size(), 5u);
  EXPECT_EQ(script.shown[4].rfind(L"文件" + env_.dir().path() + L"maker.dll 不是威胁，而是 ", 0), 0u)
      << script.shown[4];
  EXPECT_EQ(Stored().size(), 3u);
}

// A drop of three answered Yes, Cancel adds the first only; a pasted path
// that is gone is passed over, one that cannot be read is refused.
TEST_F(UserThreatsPageTest, DropAndPasteAskForEachFile) {
  env_.SetKey(L"UseThreatUserDB", L"1");
  Show();
  const std::wstring second = Copy(L"company_more.dll", L"二.dll");
  Script script({IDYES, IDCANCEL});
  Drop({plain_, env_.dir().path() + L"missing.exe", second, bound_});
  ASSERT_EQ(script.shown.size(), 2u);
  EXPECT_EQ(script.shown[0],
            L"您真的要添加以下文件为可疑威胁吗？“是”添加，“否”不添加，“取消”不再添加任何文件。\r\n" +
                plain_);
  EXPECT_NE(script.shown[1].find(second), std::wstring::npos);
  EXPECT_EQ(Stored(), (std::vector<std::pair<std::wstring, int32_t>>{{plain_, 1}}));
  EXPECT_EQ(List().Count(), 1);

  // Held open without sharing, the second file cannot be read.
  HANDLE held = CreateFileW(second.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(xdo::PutFilesOnClipboard(frame_.hwnd(), {env_.dir().path() + L"missing.exe", second}));
  script.shown.clear();
  script.answers = {IDYES};
  ASSERT_TRUE(Ctrl(L"v", [&] { return script.shown.size() == 2; }));
  CloseHandle(held);
  EXPECT_NE(script.shown[0].find(second), std::wstring::npos) << "only the file that exists is offered";
  EXPECT_EQ(script.shown[1], L"无法读取文件：" + second);
  EXPECT_EQ(Stored().size(), 1u);
}

// Removal by the ticked rows' MD5, also of a file changed since; Report
// hands the ticked files to the report page.
TEST_F(UserThreatsPageTest, RemoveAndReportTheTickedRows) {
  env_.SetKey(L"UseThreatUserDB", L"1");
  const std::wstring second = Copy(L"company_more.dll", L"二.dll");
  Show();
  page_.AddUserThreatFileUI(plain_, Page::kSuspicious);
  page_.AddUserThreatFileUI(second, Page::kSuspicious);
  page_.AddUserThreatFileUI(bound_, Page::kInfected);
  ASSERT_EQ(List().Count(), 3);
  testing_support::WriteAll(second, std::string("changed since"));

  Script script;
  list_pages::Press(*page_.Toolbar(), Page::kReport);
  EXPECT_EQ(script.shown, Texts{L"请勾选要上报的文件。"});
  List().SetItemChecked(0, true);
  List().SetItemChecked(2, true);
  ASSERT_TRUE(Ctrl(L"u", [&] { return ReportRows().size() == 2; }));
  EXPECT_EQ(ReportRows(), (Texts{plain_, bound_}));
  ReportThreatPage().Unload();

  List().SetItemChecked(0, false);
  List().SetItemChecked(1, true);
  script.answers = {IDYES};
  ASSERT_TRUE(Ctrl(L"r", [&] { return List().Count() == 1; }));
  EXPECT_EQ(script.shown.back(), L"您真的要移除勾中的用户自定义威胁文件吗？");
  EXPECT_EQ(Stored(), (std::vector<std::pair<std::wstring, int32_t>>{{plain_, 1}}));
}

// The review with the test database: the listed file it detects is offered
// for removal, the one it does not for a report; the scanner's own use of
// the list is back afterwards.
TEST_F(UserThreatsPageTest, ReviewOffersRemovalThenReport) {
  if (!basCoreEngine::AreFileTypesLoaded()) basCoreEngine::BuildDefaultFileTypeSignatures();
  os::MakeFolders(DataFolder());
  sctest::CopyDatabase(DataFolder());
  basCoreEngine::LoadThreatDBs(false, false);
  ASSERT_TRUE(basCoreEngine::IsThreatDBLoaded());
  cThreatScanner& scanner = basDefender::CreateProgramScanner();
  scanner.SetIncludeThreatUserDB(true);
  env_.SetKey(L"UseThreatUserDB", L"1");
  const std::wstring evil = env_.dir() / L"evil.exe";
  ASSERT_TRUE(CopyFileW((testing_support::FixtureDir("windows") + L"scanner_files\\evil.exe").c_str(),
                        evil.c_str(), FALSE));
  Show();
  page_.AddUserThreatFileUI(evil, Page::kSuspicious);
  page_.AddUserThreatFileUI(plain_, Page::kSuspicious);
  ASSERT_EQ(List().Count(), 2);

  Script script({IDYES, IDYES});
  page_.Notify();
  ASSERT_EQ(script.shown.size(), 2u);
  EXPECT_EQ(script.shown[0],
            L"澄岚工坊－卫犀(Korvanta)已经可以识别您所定义的一些威胁，不再需要它们。\r\n"
            L"是否马上移除这些已经识别的威胁？");
  EXPECT_EQ(script.shown[1],
            L"澄岚工坊－卫犀(Korvanta)发现您所定义的一些威胁我们未能识别。\r\n"
            L"是否马上上报这些不能识别的威胁？");
  EXPECT_EQ(Stored(), (std::vector<std::pair<std::wstring, int32_t>>{{plain_, 1}}));
  EXPECT_EQ(ReportRows(), Texts{plain_});
  EXPECT_TRUE(scanner.IncludeThreatUserDB());
  const auto& calls = testing_support::MainCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), L"ShowReportThreat"), calls.end());
  ReportThreatPage().Unload();
  basDefender::ReleaseProgramScanner();
  sctest::ResetEngineState();
}

}  // namespace
