// The suspicious-file analysis page in the page frame: mingw-built programs
// analysed by the program-wide scanner with the shipped heuristic rules,
// added once however their path is written, through a shortcut made by the
// shell, from a folder, a drop and the clipboard; rows coloured by the
// system-scan threshold (read from the drawn list), handed to the report
// page and the user threat list, and removed through the keys typed on the
// display.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>

#include <deque>
#include <string>
#include <vector>

#include "controls/listview/listview.h"
#include "controls/tabs/tab_control.h"
#include "controls/toolbar/toolbar.h"
#include "detection/file_type.h"
#include "detection/user_threat_list.h"
#include "foundation/clipboard.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "list_pages_fixture.h"
#include "page_frame.h"
#include "scanner/heuristic/behavior_rules.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_env.h"
#include "support/call_log.h"
#include "windows/analysis/analysis_rows.h"
#include "windows/analysis/frm_provocative_heuristic.h"
#include "windows/helpers/drag_data.h"
#include "windows/main/main_window_parts.h"
#include "windows/main/main_window_services.h"
#include "windows/report_threat/report_threat_page.h"
#include "windows/user_threats/user_threats_page.h"

namespace {

using list_pages::Column;
using namespace analysis_page;
using Page = frmProvocativeHeuristic;
using Texts = std::vector<std::wstring>;

std::wstring Fixture(const std::wstring& name) {
  return testing_support::FixtureDir("windows") + name;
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

// A shortcut to target made by the shell's own link object.
bool MakeShortcut(const std::wstring& link, const std::wstring& target) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* shell_link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shell_link))))
    return false;
  shell_link->SetPath(target.c_str());
  IPersistFile* file = nullptr;
  bool ok = SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
  if (ok) {
    ok = SUCCEEDED(file->Save(link.c_str(), TRUE));
    file->Release();
  }
  shell_link->Release();
  return ok;
}

class AnalysisPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!basCoreEngine::AreFileTypesLoaded()) basCoreEngine::BuildDefaultFileTypeSignatures();
    basUserThreatDB::UserThreats = UserThreatListRecord{};
    FileFuncs().MakePath(DataFolder());
    testing_support::WriteAll(basProvocativeHeuristic::GetRuleFilePath(),
                              testing_support::ReadAll(Fixture(L"data\\KorvantaCore.kph")));
    basProvocativeHeuristic::LoadRules();
    MainForm().SetHWnd(frame_.hwnd());
    testing_support::MainCalls().clear();
    SetWindowPos(frame_.hwnd(), HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
    ShowWindow(frame_.hwnd(), SW_SHOW);
    suspicious_ = Copy(L"suspicious64.exe", L"可疑.exe");
    plain_ = Copy(L"hello64.exe", L"hello.exe");
  }
  void TearDown() override {
    Page::SetFolderChooser(nullptr);
    Page::SetFilesChooser(nullptr);
    page_.Unload();
    ReportThreatPage().Unload();
    ThreatUserDBPage().Unload();
    MainForm().SetHWnd(nullptr);
    basDefender::SystemScanSettings() = old_system_;
    basProvocativeHeuristic::SetRules({});
    basUserThreatDB::UserThreats = UserThreatListRecord{};
    testing_support::PumpUntilIdle();
  }
  std::wstring Copy(const std::wstring& fixture, const std::wstring& name) {
    const std::wstring to = env_.dir() / name;
    EXPECT_TRUE(CopyFileW(Fixture(L"pe\\" + fixture).c_str(), to.c_str(), FALSE)) << name;
    return to;
  }
  void Show() {
    frame_.AddPage(L"frmProvocativeHeuristic", page_);
    ASSERT_TRUE(frame_.ShowPage(L"frmProvocativeHeuristic"));
    testing_support::PumpUntilIdle();
  }
  controls::ucListView& List() { return *page_.List(); }
  bool Ctrl(const wchar_t* letter, const std::function<bool()>& done) {
    return list_pages::CtrlKey(frame_.hwnd(), List().ListHwnd(), letter, done,
                               [this](const std::function<bool()>& d) { return frame_.PumpUntil(d); });
  }
  void TickOnly(std::initializer_list<int> rows) {
    for (int row = 0; row < List().Count(); ++row) List().SetItemChecked(row, false);
    for (int row : rows) List().SetItemChecked(row, true);
  }
  std::wstring Text(HWND window) { return page_parts::WindowText(window); }
  RECT Cell(int row, int column) {
    RECT rc{LVIR_BOUNDS, column, 0, 0};
    SendMessageW(List().ListHwnd(), LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&rc));
    return rc;
  }

  ScanSettingsRecord old_system_ = basDefender::SystemScanSettings();
  SettingsEnv env_;
  PageFrame frame_{L"Korvanta windows - analysis", 900, 560};
  Page page_;
  std::wstring suspicious_, plain_;
};

// One row per file however its path is written; a shortcut adds its target
// again; the heuristic's risk and description fill the row.
TEST_F(AnalysisPageTest, EachPathOnceAndAShortcutAddsItsTarget) {
  Show();
  EXPECT_EQ(List().ColumnText(kColFile), L"文件 (0)");
  EXPECT_EQ(List().ColumnWidth(kColKind), 0);
  page_.DetectFile(suspicious_);
  page_.DetectFile(L"  " + text::Upper(suspicious_) + L" ");
  page_.DetectFile(L"   ");
  ASSERT_EQ(List().Count(), 1);
  const int risk = _wtoi(List().SubItemText(0, kColRisk).c_str());
  EXPECT_GE(risk, 50);  // hooks, key polling, injection, download, autorun writes
  const std::wstring description = List().SubItemText(0, kColResult);
  EXPECT_EQ(description.rfind(L"启发识别：Heur/Susp.", 0), 0u) << text::ToUtf8(description);
  EXPECT_NE(description.find(L"，风险" + std::to_wstring(risk) + L"%"), std::wstring::npos);

  page_.DetectFile(plain_);
  const std::wstring link = env_.dir() / L"可疑.lnk";
  ASSERT_TRUE(MakeShortcut(link, suspicious_));
  page_.DetectFile(link);
  ASSERT_EQ(Column(List(), kColFile), (Texts{suspicious_, plain_, suspicious_}));
  EXPECT_LT(_wtoi(List().SubItemText(1, kColRisk).c_str()), risk);
  EXPECT_EQ(List().SubItemText(1, kColResult), L"(没有发现)");
  EXPECT_EQ(List().SubItemText(2, kColRisk), std::to_wstring(risk));
  EXPECT_EQ(Column(List(), kColKind), (Texts{L"", L"", L""}));
  EXPECT_EQ(List().ColumnText(kColFile), L"文件 (3)");

  // A click shows the row's description on the first tab and notes its kind.
  xdo::BringToFront(frame_.hwnd());
  frame_.PumpUntil([&] { return GetForegroundWindow() == frame_.hwnd(); });
  ASSERT_TRUE(list_pages::ClickRow(List(), 1));
  ASSERT_TRUE(frame_.PumpUntil([&] { return !List().SubItemText(1, kColKind).empty(); }));
  EXPECT_EQ(List().SubItemText(1, kColKind), L"1");  // one program, no second one bound to it
  EXPECT_EQ(Text(page_.Body()), L"(没有发现)");
  EXPECT_TRUE(IsWindowVisible(page_.Body()));
  page_.Tabs()->SelectTab(3);
  EXPECT_FALSE(IsWindowVisible(page_.Body()));
  page_.Tabs()->SelectTab(1);
  EXPECT_TRUE(IsWindowVisible(page_.Body()));
}

// An arrow key that moves the current row shows that row's details as a
// click does; the list tells what a double click does where the pointer
// rests on it.
TEST_F(AnalysisPageTest, TheDetailsFollowAnArrowKeyAndTheTipSaysADoubleClickReports) {
  Show();
  page_.DetectFile(suspicious_);
  page_.DetectFile(plain_);
  ASSERT_EQ(List().Count(), 2);
  xdo::BringToFront(frame_.hwnd());
  frame_.PumpUntil([&] { return GetForegroundWindow() == frame_.hwnd(); });
  ASSERT_TRUE(list_pages::ClickRow(List(), 0));
  ASSERT_TRUE(
      frame_.PumpUntil([&] { return Text(page_.Body()) == List().SubItemText(0, kColResult); }));
  SetFocus(List().ListHwnd());
  ASSERT_TRUE(xdo::Key(List().ListHwnd(), L"Down"));
  ASSERT_TRUE(frame_.PumpUntil([&] { return List().ItemFindState(-1, LVNI_FOCUSED) == 1; }));
  EXPECT_TRUE(frame_.PumpUntil([&] { return Text(page_.Body()) == L"(没有发现)"; }))
      << "the details kept " << text::ToUtf8(Text(page_.Body()));
  EXPECT_EQ(List().SubItemText(1, kColKind), L"1");
  EXPECT_EQ(
      list_pages::TipWhereThePointerRests(
          List().ListHwnd(), [&](const std::function<bool()>& d) { return frame_.PumpUntil(d); }),
      L"双击上报文件");
}

// A file held open without sharing still gets its row, with what the
// heuristic finds of it (nothing it could read).
TEST_F(AnalysisPageTest, AnUnreadableFileStillGetsItsRow) {
  Show();
  HANDLE held = CreateFileW(suspicious_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  page_.DetectFile(suspicious_);
  CloseHandle(held);
  ASSERT_EQ(Column(List(), kColFile), (Texts{suspicious_}));
  EXPECT_EQ(List().SubItemText(0, kColRisk), L"0");
  EXPECT_EQ(List().SubItemText(0, kColResult), L"(没有发现)");
}

TEST_F(AnalysisPageTest, WithoutTheRulesARowShowsZeroAndNoDescription) {
  basProvocativeHeuristic::SetRules({});
  Show();
  page_.DetectFile(suspicious_);
  ASSERT_EQ(List().Count(), 1);
  EXPECT_EQ(List().SubItemText(0, kColRisk), L"0");
  EXPECT_EQ(List().SubItemText(0, kColResult), L"");
}

// White on blue from the system-scan threshold on, as the list draws it.
TEST_F(AnalysisPageTest, RowsAtTheThresholdAreDrawnWhiteOnBlue) {
  Show();
  page_.DetectFile(suspicious_);
  page_.DetectFile(plain_);
  ASSERT_EQ(List().Count(), 2);
  List().SetSubItemText(0, kColRisk, L"55");
  List().SetSubItemText(1, kColRisk, L"54");
  List().SetItemSelected(-1, false);
  const uint32_t blue = testing_support::DibColour(RGB(0, 0, 250));
  const uint32_t window = testing_support::DibColour(GetSysColor(COLOR_WINDOW));
  struct Case {
    int32_t threshold;
    bool first_lit;
  } const cases[] = {{55, true}, {0, false}, {54, true}};
  for (const Case& c : cases) {
    basDefender::SystemScanSettings().ProvocativeHeuristic = c.threshold;
    RedrawWindow(List().ListHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const testing_support::Dib dib = testing_support::CaptureClient(List().ListHwnd());
    for (int row = 0; row < 2; ++row) {
      const RECT cell = Cell(row, kColRisk);
      const bool lit = row == 0 ? c.first_lit : c.threshold == 54;
      EXPECT_EQ(dib.At(cell.right - 3, (cell.top + cell.bottom) / 2), lit ? blue : window)
          << "threshold " << c.threshold << " row " << row;
    }
  }
}

TEST_F(AnalysisPageTest, ReportFilesAsksTellsAndHandsTheRowsOver) {
  Show();
  {
    Script script;
    list_pages::Press(*page_.Toolbar(), Page::kReport);
    EXPECT_EQ(script.shown, (Texts{L"您还没有添加可疑文件。是否马上添加？"}));
  }
  page_.DetectFile(suspicious_);
  page_.DetectFile(plain_);
  const std::wstring third = Copy(L"hello32.exe", L"third.exe");
  page_.DetectFile(third);
  ASSERT_EQ(List().Count(), 3);
  {
    Script script;
    list_pages::Press(*page_.Toolbar(), Page::kReport);
    EXPECT_EQ(script.shown, (Texts{L"请勾选要上报的文件。"}));
  }
  EXPECT_TRUE(ReportThreatPage().List() == nullptr || ReportThreatPage().List()->Count() == 0);
  TickOnly({2});
  Script script;
  list_pages::DoubleClickRowMessage(List(), 0);
  ASSERT_TRUE(frame_.PumpUntil([] { return ReportThreatPage().List() && ReportThreatPage().List()->Count() == 2; }));
  EXPECT_EQ(Column(*ReportThreatPage().List(), 0), (Texts{suspicious_, third}));
  const Texts& calls = testing_support::MainCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), L"ShowReportThreat"), calls.end());

  // "取消" leaves through the options page, back to the protection page.
  testing_support::MainCalls().clear();
  list_pages::Press(*page_.Toolbar(), Page::kCancel);
  EXPECT_EQ(testing_support::MainCalls(), (Texts{L"ShowShield"}));
}

// A row never clicked leaves the kind to the user threat list, which asks
// for a file with a second program bound to it; the button shows only for a
// user who keeps a list.
TEST_F(AnalysisPageTest, AddCheckedToUserThreatsPassesKindZeroForARowNeverClicked) {
  Show();
  EXPECT_FALSE(page_.Toolbar()->ButtonVisible(Page::kAddToUser));
  const std::wstring joined = Copy(L"joined.exe", L"joined.exe");
  page_.DetectFile(joined);
  page_.DetectFile(plain_);
  TickOnly({0});
  Script script({IDYES});
  ASSERT_TRUE(Ctrl(L"u", [&] { return !script.shown.empty(); }));
  EXPECT_EQ(script.shown[0], L"以下文件是被感染的文件还是普通的可疑文件？\r\n" + joined);
  const auto& entries = basUserThreatDB::UserThreats.Entries;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].FilePath, joined);
  EXPECT_EQ(entries[0].Kind, 2);
  const Texts& calls = testing_support::MainCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), L"ShowThreatUserDB"),
            calls.end());

  // With a list kept when the page loads, its button is there.
  page_.Unload();
  Page again;
  again.hwnd();
  EXPECT_TRUE(again.Toolbar()->ButtonVisible(Page::kAddToUser));
  again.Unload();
}

TEST_F(AnalysisPageTest, CtrlRRemovesTheTickedRowsAfterTheQuestionCtrlShiftRNothing) {
  Show();
  const std::wstring third = Copy(L"hello32.exe", L"third.exe");
  for (const std::wstring& f : {suspicious_, plain_, third}) page_.DetectFile(f);
  TickOnly({0, 2});
  Script script({IDYES});
  // Ctrl+Shift+R goes first: only Ctrl+R behind it asks.
  ASSERT_TRUE(Ctrl(L"shift+r r", [&] { return List().Count() == 1; }))
      << script.shown.size() << " " << List().Count();
  EXPECT_EQ(script.shown, (Texts{L"您真的要移除勾选的文件吗？"}));
  EXPECT_EQ(Column(List(), kColFile), (Texts{plain_}));
  EXPECT_EQ(List().ColumnText(kColFile), L"文件 (1)");

  TickOnly({});
  page_.RemoveCheckedFiles();
  EXPECT_EQ(script.shown.back(), L"请选择要移除的文件");
  TickOnly({0});
  script.answers = {IDYES};
  page_.UserFunction(L"RemoveData");
  EXPECT_EQ(List().Count(), 0);
  EXPECT_EQ(List().ColumnText(kColFile), L"文件 (0)");
  // A removed file can come again.
  page_.DetectFile(plain_);
  EXPECT_EQ(List().Count(), 1);
}

// A folder and its subfolders, a drop of a folder, a file and a missing
// path, and the clipboard's file list.
TEST_F(AnalysisPageTest, FolderDropAndPasteAddEveryFile) {
  Show();
  testing_support::TempFolder folder;
  FileFuncs().MakePath(folder / L"子目录\\");
  ASSERT_TRUE(CopyFileW(suspicious_.c_str(), (folder / L"a.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(plain_.c_str(), (folder / L"子目录\\b.exe").c_str(), FALSE));
  Page::SetFolderChooser([&](HWND) { return folder.path(); });
  page_.MenuCommand(Page::mnuPopupSelectFolder);
  ASSERT_EQ(List().Count(), 2);

  testing_support::TempFolder dropped;
  ASSERT_TRUE(CopyFileW(plain_.c_str(), (dropped / L"c.dll").c_str(), FALSE));
  const std::wstring loose = Copy(L"hello32.exe", L"loose.exe");
  basHelper::cDragData* data = basHelper::cDragData::Create();
  data->SetFiles({dropped.path(), env_.dir() / L"missing.exe", loose});
  DWORD effect = DROPEFFECT_COPY;
  POINT at{5, 5};
  ClientToScreen(List().hwnd(), &at);
  EXPECT_EQ(List().DropTarget()->Drop(data, MK_LBUTTON, POINTL{at.x, at.y}, &effect), S_OK);
  data->Release();
  EXPECT_EQ(List().Count(), 4);

  ASSERT_TRUE(xdo::PutFilesOnClipboard(frame_.hwnd(), {suspicious_, loose}));
  ASSERT_TRUE(Ctrl(L"v", [&] { return List().Count() == 5; }));
  const Texts files = Column(List(), kColFile);
  EXPECT_EQ(files.back(), suspicious_);
  EXPECT_EQ(List().ColumnText(kColFile), L"文件 (5)");
}

// The main window's hand-over: the page shows and analyses the file.
TEST_F(AnalysisPageTest, TheMainWindowShowsThePageWithTheFileHandedOver) {
  const std::vector<MainPage> table = {
      {L"frmShield", [] { return MakeProvocativeHeuristicPage(); }},
      {L"frmProvocativeHeuristic", [] { return MakeProvocativeHeuristicPage(); }}};
  ASSERT_TRUE(MainForm().LoadFrame(&table));
  MainWindow().ShowProvocativeHeuristicEx(suspicious_);
  testing_support::PumpUntilIdle();
  EXPECT_EQ(MainForm().CurrentKey(), L"frmProvocativeHeuristic");
  frmProvocativeHeuristic& shown = ProvocativeHeuristicPage();
  ASSERT_NE(shown.List(), nullptr);
  EXPECT_TRUE(IsWindowVisible(shown.hwnd()));
  EXPECT_EQ(Column(*shown.List(), kColFile), (Texts{suspicious_}));
  MainForm().UnloadFrame();
  testing_support::MainCalls().clear();
}

}  // namespace
