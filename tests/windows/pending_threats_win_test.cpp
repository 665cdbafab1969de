// The pending-threats window and the threat detail window under Wine: the
// records of the pending-threat list become rows on the window's first
// activation under the wait indicator, the close box hides the window with
// its rows, an action on a row reaches that row's own file, and the detail
// window steps through the collection, acts on one or all threats, trusts,
// ignores and keeps the automatic-action list, driven by its messages.
//
// KORVANTA_PENDING_DIR (set by pending_threats_win_test.py) names a folder
// whose KorvantaPendingThreatList.dat another program wrote; the saving test
// leaves its file there for that program to read.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "actions/auto_action_lists.h"
#include "actions/exclusions.h"
#include "actions/pending_threats.h"
#include "actions/platform_action_system.h"
#include "actions/store_test_env.h"
#include "actions/threat_action.h"
#include "actions/threat_collection.h"
#include "controls/frames/status_panel.h"
#include "controls/headers/header_banner.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "foundation/program_folders.h"
#include "startup/general_settings.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/auto_actions/auto_action_pages.h"
#include "windows/helpers/shell_commands.h"
#include "windows/main/app_run_state.h"
#include "windows/message_box_answers.h"
#include "windows/page_frame.h"
#include "windows/page_parts/page_parts.h"
#include "windows/quarantine/quarantine_page.h"
#include "windows/pending_threats/pending_threat_rows.h"
#include "windows/pending_threats/pending_threats.h"
#include "windows/scan_result/scan_result.h"
#include "windows/scan_result/scan_result_tables.h"
#include "windows/threat_item/threat_item.h"
#include "windows/threat_item/threat_item_view.h"
#include "windows/view_refresh.h"
#include "page_check.h"
#include "search_dialog_support.h"
#include "xdo_input.h"

namespace {

using testing_support::PumpUntil;
using threat_item::frmThreatItem;

std::wstring Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::filesystem::path(v).wstring() : std::wstring();
}

std::vector<std::wstring> LogLines(ucScanResult& r) {
  std::vector<std::wstring> lines;
  for (int32_t i = 0; i < r.lvLogs.Count(); ++i) lines.push_back(r.lvLogs.SubItemText(i, 1));
  return lines;
}
bool Has(const std::vector<std::wstring>& lines, const std::wstring& text) {
  for (const auto& l : lines)
    if (l.find(text) != std::wstring::npos) return true;
  return false;
}

class PendingWindow : public store_test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    window_.Unload();
    AppRunState().ExitRequested = AppRunState().ProgramUpdatePending = false;
    basDefender::Settings().SystemScanLogMax = 100;
  }
  void TearDown() override {
    window_.Unload();
    basCoreEngine::ResetFoundThreats();
    basPendingThreats::PendingThreats().Items.clear();
    StoreTest::TearDown();
  }
  // Records of the pending list written by the program's own store.
  void WriteRecords(const std::vector<std::wstring>& files) {
    auto& items = basPendingThreats::PendingThreats().Items;
    items.clear();
    for (const auto& f : files) {
      PendingThreatRecord r;
      r.File = f;
      r.FullFileInfo = f;
      r.ThreatName = L"Trojan.Agent.kx";
      r.FileType = 2;
      r.Index = 7;
      r.ScanContent = 7;
      items.push_back(r);
    }
    ASSERT_TRUE(basPendingThreats::SavePendingThreats());
    items.clear();
  }
  // The protection page's start-up and its showing (or, where the screen
  // does not matter, only the activation message); waits for the rows.
  void StartAndShow(int32_t rows, bool show = true) {
    window_.Init();
    window_.LoadScanResults(true);
    window_.Filling = [this] {
      ucStatus_visible_ = IsWindowVisible(window_.stWait()->hwnd()) != 0;
      wait_text_ = window_.stWait()->StatusLabel().Caption();
    };
    if (show) {
      ShowPendingThreats();
      SetForegroundWindow(window_.hWnd());
    } else {
      SendMessageW(window_.hWnd(), WM_ACTIVATE, WA_ACTIVE, 0);
    }
    ASSERT_TRUE(PumpUntil([&] { return window_.ListFilled(); }));
    ASSERT_TRUE(PumpUntil([&] { return Result().lvScanResults.Count() == rows; }));
  }
  ucScanResult& Result() { return *window_.srPendingThreats(); }

  frmPendingThreats& window_ = PendingThreatsWindow();
  bool ucStatus_visible_ = false;
  std::wstring wait_text_;
  action_test::ActionQuestionsAnsweredNo questions_;  // No to every question of the actions
};

TEST_F(PendingWindow, RecordsFillTheListOnTheFirstActivationOnly) {
  std::wstring dir = Env("KORVANTA_PENDING_DIR");
  if (!dir.empty()) {  // the other program's five records
    ASSERT_TRUE(CopyFileW((dir + L"\\KorvantaPendingThreatList.dat").c_str(),
                          basPendingThreats::GetPendingThreatFilePath().c_str(), FALSE));
  } else {
    WriteRecords({L"C:\\下载\\一.exe", L"C:\\下载\\二.exe", L"D:\\游戏\\三.exe",
                  L"D:\\游戏\\四.exe", L"E:\\五.exe"});
  }
  StartAndShow(5);
  EXPECT_EQ(Result().ThreatScanMethod(), 2);
  EXPECT_FALSE(Result().tbThreats.ButtonVisible(1));  // no add command
  EXPECT_TRUE(ucStatus_visible_);
  EXPECT_EQ(wait_text_, L"正在加载数据...");
  EXPECT_FALSE(IsWindowVisible(window_.stWait()->hwnd()));
  const auto lines = LogLines(Result());
  EXPECT_TRUE(Has(lines, L"加载上次扫描结果中未处理的威胁"));
  EXPECT_TRUE(Has(lines, L"5 个未处理的威胁"));
  EXPECT_EQ(Result().lvScanResults.SubItemText(0, 6).substr(0, 3), L"C:\\");
  EXPECT_EQ(window_.hdrMain()->DescriptionLabel().Caption(), L"未处理的威胁");
  EXPECT_NE(Result().lvScanResults.ColumnText(0).find(L"5"), std::wstring::npos);
  if (!dir.empty()) {
    EXPECT_EQ(Result().lvScanResults.ItemText(0), L"一.exe");
  }

  // Another activation reloads nothing; the close box hides the window and
  // showing it again brings the same rows.
  const size_t lines_before = LogLines(Result()).size();
  SendMessageW(window_.hWnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  testing_support::PumpUntilIdle();
  EXPECT_EQ(LogLines(Result()).size(), lines_before);
  PostMessageW(window_.hWnd(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(window_.hWnd()); }));
  EXPECT_TRUE(window_.Loaded());
  EXPECT_TRUE(PendingThreatsHidden());
  ShowPendingThreats();
  EXPECT_TRUE(IsWindowVisible(window_.hWnd()));
  EXPECT_FALSE(PendingThreatsHidden());
  EXPECT_EQ(Result().lvScanResults.Count(), 5);
  EXPECT_EQ(LogLines(Result()).size(), lines_before);
}

TEST_F(PendingWindow, SavesTheUnhandledThreatsForTheNextStart) {
  const std::wstring dir = Env("KORVANTA_PENDING_DIR");
  auto add = [](const std::wstring& file, int32_t method, int32_t status) {
    std::wstring name = L"Trojan.木马.a";
    bool is_new = false;
    int32_t at = -1;
    ThreatItemRef item = basCoreEngine::AddThreatItem(true, file, L"", method, file, name, 2, 12,
                                                      -1, 0, 7, 0, is_new, false, at);
    ASSERT_TRUE(item);
    item->ThreatStatus = status;
  };
  add(L"C:\\下载\\一.exe", 0, 0);
  add(L"C:\\下载\\二.exe", 1, 6);  // quarantined
  add(L"D:\\游戏\\三.exe", 1, 0);
  ASSERT_TRUE(pending_threats::SaveScanResults());
  basPendingThreats::LoadPendingThreats();
  EXPECT_EQ(basPendingThreats::PendingThreats().Items.size(), 2u);
  if (!dir.empty())
    CopyFileW(basPendingThreats::GetPendingThreatFilePath().c_str(),
              (dir + L"\\saved-2.dat").c_str(), FALSE);
  for (int32_t p = 1; p <= basCoreEngine::FoundThreats().Count(); ++p)
    basCoreEngine::FoundThreats().Item(p)->ThreatStatus = 2;
  ASSERT_TRUE(pending_threats::SaveScanResults());
  basPendingThreats::LoadPendingThreats();
  EXPECT_TRUE(basPendingThreats::PendingThreats().Items.empty());
  if (!dir.empty())
    CopyFileW(basPendingThreats::GetPendingThreatFilePath().c_str(),
              (dir + L"\\saved-0.dat").c_str(), FALSE);
}

TEST_F(PendingWindow, NoRecordsSaysSo) {
  WriteRecords({});
  StartAndShow(0, false);
  EXPECT_TRUE(Has(LogLines(Result()), L"没有发现未处理的威胁"));
}

TEST_F(PendingWindow, AnUpdateEndingTheProgramUnloadsOnClose) {
  WriteRecords({L"C:\\a.exe"});
  StartAndShow(1, false);
  AppRunState().ProgramUpdatePending = true;
  SendMessageW(window_.hWnd(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(window_.Loaded());
  EXPECT_FALSE(PendingThreatsOpen());
  AppRunState().ProgramUpdatePending = false;
}

// Esc and the window's 关闭 button close it as its close box does: hidden,
// its rows kept for the protection page to show again. Both given as a user
// gives them, with the program's own message loop handling the keys.
TEST_F(PendingWindow, EscAndTheCloseButtonHideTheWindowWithItsRows) {
  WriteRecords({L"C:\\a.exe"});
  StartAndShow(1);
  const auto program_loop = [](const std::function<bool()>& done) {
    return list_dialog_test::PumpProgramUntil(done, 5000);
  };
  const auto hidden = [&] { return !IsWindowVisible(window_.hWnd()); };
  // Esc with the focus in the list, where a click on a row leaves it.
  HWND list = Result().lvScanResults.ListHwnd();
  ASSERT_TRUE(xdo::ChordUntil(list, L"Escape", program_loop, hidden)) << "Esc left the window";
  EXPECT_TRUE(PendingThreatsHidden());
  EXPECT_TRUE(window_.Loaded());

  ShowPendingThreats();
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(window_.hWnd()) != FALSE; }));
  HWND button = window_.cmdClose();
  ASSERT_NE(button, nullptr) << "the window has no close button";
  EXPECT_EQ(page_check::TextOf(button), L"关闭(&C)");
  EXPECT_TRUE(IsWindowVisible(button));
  // Whole inside the window, below the list.
  RECT form{}, at{}, rows{};
  GetClientRect(window_.hWnd(), &form);
  GetWindowRect(button, &at);
  GetWindowRect(Result().hwnd(), &rows);
  MapWindowPoints(nullptr, window_.hWnd(), reinterpret_cast<POINT*>(&at), 2);
  MapWindowPoints(nullptr, window_.hWnd(), reinterpret_cast<POINT*>(&rows), 2);
  EXPECT_TRUE(at.left >= 0 && at.top >= rows.bottom && at.right <= form.right &&
              at.bottom <= form.bottom);
  ASSERT_TRUE(xdo::ClickCentre(button));
  EXPECT_TRUE(list_dialog_test::PumpProgramUntil(hidden, 5000)) << "关闭 left the window";
  EXPECT_TRUE(PendingThreatsHidden());

  ShowPendingThreats();
  EXPECT_EQ(Result().lvScanResults.Count(), 1) << "the rows went with the window";
}

TEST_F(PendingWindow, ARebuiltListIsNotFilledAgain) {
  WriteRecords({L"C:\\a.exe", L"C:\\b.exe"});
  window_.Init();
  window_.LoadScanResults(true);
  window_.LoadScanResultsEx();  // a scan's end before the first showing
  ASSERT_EQ(Result().lvScanResults.Count(), 2);
  int recounts = 0;
  window_.PendingThreatsChanged = [&] { ++recounts; };
  SendMessageW(window_.hWnd(), WM_APP + 1, 0, 0);  // the activation's work
  EXPECT_FALSE(window_.ListFilled());
  EXPECT_EQ(Result().lvScanResults.Count(), 2);
  window_.UpdateResultList();
  EXPECT_EQ(recounts, 1);
}

TEST_F(PendingWindow, AnActionOnARowReachesThatRowsOwnFile) {
  testing_support::TempFolder files;
  const std::wstring one = files / L"一\\same.exe", two = files / L"二\\same.exe";
  for (const auto& f : {one, two}) {
    os::MakeFolders(f.substr(0, f.rfind(L'\\')));
    testing_support::WriteAll(f, std::string("MZ not really a program"));
  }
  WriteRecords({one, two});
  StartAndShow(2, false);
  ucScanResult& r = Result();
  int32_t row_of_two = r.lvScanResults.SubItemText(0, 6).find(L"二") != std::wstring::npos ? 0 : 1;
  ThreatItemRef item = r.RowItem(row_of_two);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->File, two);
  frmThreatItem detail;
  detail.SetThreatScanMethod(2);
  detail.SetItem(item);
  detail.Show();
  detail.ShowThreatItemEx();
  EXPECT_EQ(detail.BoxText(L"txtFileName"), two);
  detail.ClickButton(threat_item::kButtonDelete);
  EXPECT_FALSE(os::FileExists(two));
  EXPECT_TRUE(os::FileExists(one));
  EXPECT_NE(item->ThreatStatus, 0);  // handled, as the action routine says
  EXPECT_TRUE(detail.Modified());
}

// A file quarantined from the list and restored on the quarantine page is
// shown restored in the list, with the restore's words, no more quarantined.
TEST_F(PendingWindow, AFileRestoredFromTheQuarantineShowsAsRestored) {
  testing_support::TempFolder files;
  const std::wstring file = files / L"还原\\back.exe";
  os::MakeFolders(file.substr(0, file.rfind(L'\\')));
  testing_support::WriteAll(file, std::string("MZ comes back"));
  WriteRecords({file});
  StartAndShow(1, false);
  ucScanResult& r = Result();
  ASSERT_EQ(r.PerformDefendAction(basCoreEngine::kActionQuarantine, true, false), 1);
  ASSERT_FALSE(os::FileExists(file));
  const std::wstring quarantined = r.lvScanResults.SubItemText(0, scan_result::kColStatus);

  PageFrame frame{L"Korvanta windows - quarantine", 900, 480};
  frame.AddPage(L"frmQuarantine", QuarantinePage());
  ASSERT_TRUE(frame.ShowPage(L"frmQuarantine"));
  // The record of this file alone, as the item dialog's "当前" names it.
  const std::wstring id = r.RowItem(0)->guid;
  ASSERT_FALSE(id.empty());
  page_parts::SetMessageHook([](const std::wstring&, UINT) { return IDYES; });
  QuarantinePage().RecoverThreats(false, false, id);
  page_parts::SetMessageHook(nullptr);
  QuarantinePage().Unload();
  ASSERT_TRUE(os::FileExists(file));

  EXPECT_EQ(r.lvScanResults.SubItemText(0, scan_result::kColStatusCode), L"5");
  const std::wstring shown = r.lvScanResults.SubItemText(0, scan_result::kColStatus);
  EXPECT_NE(shown, quarantined);
  EXPECT_NE(shown.find(L"还原成功"), std::wstring::npos) << text::ToUtf8(shown);
}

// --- the detail window ------------------------------------------------------

// The owner's side of the actions: each run's action and how many it handled
// (action * 100 + handled).
class RecordingOwner : public threat_item::IThreatItemOwner {
 public:
  std::vector<int32_t> acted;
  void ThreatsActedOn(int32_t action, int32_t handled) override {
    acted.push_back(action * 100 + handled);
  }
};

class DetailWindow : public store_test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    AppRunState().ProgramUpdatePending = false;
    detail_.SetOwner(&owner_);
  }
  void TearDown() override {
    detail_.Unload();
    basCoreEngine::ResetFoundThreats();
    StoreTest::TearDown();
  }
  ThreatItemRef Add(const std::wstring& file, const std::wstring& text, int32_t index = 7,
                    int32_t content = 7) {
    std::wstring name = L"Trojan.Agent.kx";
    bool is_new = false;
    int32_t at = -1;
    return basCoreEngine::AddThreatItem(true, file, text, 0, file.empty() ? text : file, name, 2,
                                        index, -1, 0, content, 0, is_new, false, at);
  }
  // The window stays hidden unless a test needs it on the screen (mapping
  // a window costs seconds on a loaded machine); its messages work the same.
  void Open(int32_t index, bool show = false) {
    detail_.SetThreatIndex(index);
    if (show) detail_.Show();
    detail_.ShowThreatItemEx();
  }
  bool Enabled(int32_t button) { return detail_.tbCommands()->ButtonEnabled(button); }
  // A click on a toolbar button, as the mouse makes it.
  void Click(int32_t button) {
    HWND bar = detail_.tbCommands()->ToolbarWindow();
    RECT r{};
    SendMessageW(bar, TB_GETITEMRECT, button - 1, reinterpret_cast<LPARAM>(&r));
    testing_support::PostClick(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    testing_support::PumpUntilIdle();
  }

  action_test::ActionQuestionsAnsweredNo questions_;
  frmThreatItem detail_;
  RecordingOwner owner_;
  // The window's notes, read off its message boxes and confirmed.
  box_answers::Answers answers_{IDOK};
  const std::vector<std::wstring>& messages_ = answers_.asked;
};

TEST_F(DetailWindow, PositionsAndTheirCommands) {
  for (int i = 1; i <= 3; ++i) Add(L"C:\\t\\" + std::to_wstring(i) + L".exe", L"");
  struct Case {
    int32_t index;
    int32_t shown;
    bool previous, next;
  } cases[] = {{0, 3, true, false}, {9, 3, true, false}, {1, 1, false, true}, {2, 2, true, true}};
  for (const Case& c : cases) {
    Open(c.index);
    EXPECT_EQ(detail_.Position(), c.shown) << c.index;
    EXPECT_EQ(detail_.BoxText(L"txtFileName"), L"C:\\t\\" + std::to_wstring(c.shown) + L".exe");
    EXPECT_EQ(Enabled(threat_item::kButtonPrevious), c.previous) << c.index;
    EXPECT_EQ(Enabled(threat_item::kButtonNext), c.next) << c.index;
    EXPECT_EQ(detail_.CountText(), L"共3个");
  }
  // The first threat: "前一个" stays there; the position list follows.
  Open(1);
  detail_.ClickButton(threat_item::kButtonPrevious);
  EXPECT_EQ(detail_.Position(), 1);
  Click(threat_item::kButtonNext);
  EXPECT_EQ(detail_.Position(), 2);
  HWND items = detail_.Control(L"cboItems");
  EXPECT_EQ(SendMessageW(items, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(items, CB_GETCURSEL, 0, 0), 1);
  SendMessageW(items, CB_SETCURSEL, 2, 0);
  SendMessageW(detail_.hWnd(), WM_COMMAND, MAKEWPARAM(202, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(items));
  EXPECT_EQ(detail_.Position(), 3);
  // One threat alone: no next.
  basCoreEngine::ResetFoundThreats();
  Add(L"C:\\t\\only.exe", L"");
  Open(0);
  EXPECT_FALSE(Enabled(threat_item::kButtonNext));
}

TEST_F(DetailWindow, TextThreatShowsItsLengthAndCannotBeTrusted) {
  Add(L"", L"恶意脚本文本");
  Open(0);
  EXPECT_EQ(detail_.BoxText(L"txtFileName"), L"恶意脚本文本");
  EXPECT_EQ(detail_.BoxText(L"txtFileType"), L"文本");
  EXPECT_EQ(detail_.BoxText(L"txtFileSize"), L"6");
  EXPECT_EQ(detail_.BoxText(L"txtThreatStatus"), L"(请马上清除！)");
  EXPECT_EQ(detail_.StatusBack(), RGB(255, 0, 0));
  EXPECT_EQ(detail_.BoxText(L"txtScanMethod"), L"系统扫描");
  EXPECT_EQ(detail_.hdrMain()->TitleLabel().Caption(), L"系统扫描");
  detail_.ClickButton(threat_item::kButtonTrust);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], L"该威胁不是文件，不能添加到信任区域");
}

// Ignored, the only threat stays listed as handled (as the list's 忽略
// leaves it): the window goes on showing it, no longer as unhandled.
TEST_F(DetailWindow, IgnoringTheOnlyThreatLeavesItListedAsHandled) {
  Add(L"C:\\t\\a.exe", L"");
  Open(0);
  Click(threat_item::kButtonIgnore);
  ASSERT_EQ(basCoreEngine::FoundThreats().Count(), 1);
  EXPECT_EQ(basCoreEngine::FoundThreats().Item(1)->ThreatStatus, 4);
  EXPECT_EQ(detail_.CountText(), L"共1个");
  EXPECT_EQ(detail_.Position(), 1);
  EXPECT_NE(detail_.BoxText(L"txtThreatStatus"), L"(请马上清除！)");
  EXPECT_EQ(detail_.StatusBack(), RGB(255, 255, 255));
  EXPECT_EQ(owner_.acted, (std::vector<int32_t>{401}));
  // A database detection added later keeps the report button off.
  Add(L"C:\\t\\b.exe", L"");
  detail_.ShowThreatItem(threat_item::kLast);
  EXPECT_TRUE(Enabled(threat_item::kButtonClean));
  EXPECT_FALSE(Enabled(threat_item::kButtonReport));
}

// An empty collection: the window says so and its threat commands are off.
TEST_F(DetailWindow, AnEmptyCollectionShowsTheEmptyState) {
  Open(0);
  EXPECT_EQ(detail_.CountText(), L"(无记录)");
  EXPECT_EQ(detail_.hdrMain()->DescriptionLabel().Caption(), L"没有发现威胁！");
  EXPECT_EQ(detail_.Position(), 0);
  EXPECT_FALSE(Enabled(threat_item::kButtonClean));
  EXPECT_TRUE(Enabled(threat_item::kButtonIgnore));
}

TEST_F(DetailWindow, IgnoreHandlesExactlyTheShownItemOfAnyMethod) {
  // The pending view's items are stored under their own scan methods.
  std::wstring name = L"Worm.Autorun";
  bool is_new = false;
  int32_t at = -1;
  basCoreEngine::AddThreatItem(true, L"C:\\t\\x.exe", L"", 1, L"C:\\t\\x.exe", name, 2, 7, -1, 0, 7,
                               0, is_new, false, at);
  Add(L"C:\\t\\x.exe", L"");  // the same file under method 0
  detail_.SetThreatScanMethod(2);
  Open(1);
  detail_.ClickButton(threat_item::kButtonIgnore);
  ASSERT_EQ(basCoreEngine::FoundThreats().Count(), 2);
  EXPECT_EQ(basCoreEngine::FoundThreats().Item(1)->ThreatStatus, 4);
  EXPECT_EQ(basCoreEngine::FoundThreats().Item(2)->ThreatStatus, 0);
  EXPECT_EQ(owner_.acted, (std::vector<int32_t>{401}));
}

TEST_F(DetailWindow, CleanAllShowsTheFirstAndBooksEveryThreat) {
  Add(L"", L"文本一", 7, 1);
  Add(L"", L"文本二", 7, 4);
  Add(L"", L"文本三", 7, 7);
  Open(2);
  HMENU menu = detail_.ArrowMenu(threat_item::kButtonClean);
  wchar_t text[64] = L"";
  GetMenuStringW(menu, 1, text, 64, MF_BYPOSITION);
  EXPECT_STREQ(text, L"清除所有(&A)");
  detail_.RunArrowEntry(threat_item::kButtonClean, true);
  EXPECT_EQ(detail_.Position(), 1);
  EXPECT_EQ(detail_.BoxText(L"txtFileName"), L"文本一");
  // One run over all three, each handled; the owner books and records it.
  EXPECT_EQ(owner_.acted, (std::vector<int32_t>{103}));
  for (int32_t p = 1; p <= 3; ++p)
    EXPECT_EQ(basCoreEngine::FoundThreats().Item(p)->ThreatStatus, 1) << p;
  EXPECT_TRUE(detail_.Modified());
}

TEST_F(DetailWindow, AutomaticActionIsWrittenForTheFileAndRemoved) {
  Add(L"C:\\下载\\病毒.exe", L"");
  Open(0);
  HWND list = detail_.Control(L"cboAutoActions");
  auto choose = [&](int index) {
    SendMessageW(list, CB_SETCURSEL, index, 0);
    SendMessageW(detail_.hWnd(), WM_COMMAND, MAKEWPARAM(201, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  };
  auto stored = [] {
    basFileSystemAutoActions::LoadFileSystemAutoActions();  // read back from the file
    int32_t action = -1;
    basFileSystemAutoActions::FindFileSystemAutoAction(L"C:\\下载\\病毒.exe", action);
    return action;
  };
  // The program's refreshes: the open editor page lists each change at once.
  view_refresh::ConnectThreatItemRefreshes();
  PageFrame frame{L"Korvanta windows - automatic actions", 820, 480};
  frame.AddPage(L"frmFileSystemAutoActionList", FileSystemAutoActionListPage());
  ASSERT_TRUE(frame.ShowPage(L"frmFileSystemAutoActionList"));
  auto rows_of_file = [] {
    controls::ucListView& lv = *FileSystemAutoActionListPage().List();
    int32_t rows = 0;
    for (int32_t row = 0; row < lv.Count(); ++row) rows += lv.ItemText(row) == L"C:\\下载\\病毒.exe";
    return rows;
  };
  choose(3);
  EXPECT_EQ(stored(), 3);
  EXPECT_EQ(detail_.Current()->AutoAction, 3);
  EXPECT_EQ(rows_of_file(), 1);
  choose(0);
  EXPECT_EQ(stored(), -1);
  EXPECT_EQ(rows_of_file(), 0);
  FileSystemAutoActionListPage().Unload();
  threat_item::Refreshes() = {};
}

TEST_F(DetailWindow, LocateOpensExplorerAtTheFileOrItsQuarantineCopy) {
  std::vector<std::wstring> runs;
  basHelper::ShellSeam() = [&](const basHelper::ShellRequest& r) {
    runs.push_back(r.file + L" " + r.parameters);
    return intptr_t{33};
  };
  ThreatItemRef item = Add(L"C:\\t\\a.exe", L"");
  item->guid = L"{7E3A}";
  struct Case {
    int32_t status;
    std::wstring expected;  // in the command line; empty: Explorer is not run
  } cases[] = {{0, L"C:\\t\\a.exe"},
               {4, L"C:\\t\\a.exe"},
               {6, L"{7E3A}.quax"},  // the scrambled copy
               {3, L"{7E3A}.qua"},   // the older plain copy
               {1, L""}};
  Open(1);
  for (const Case& c : cases) {
    runs.clear();
    item->ThreatStatus = c.status;
    Click(threat_item::kButtonLocate);
    if (c.expected.empty()) {
      EXPECT_TRUE(runs.empty()) << c.status;
    } else {
      ASSERT_EQ(runs.size(), 1u) << c.status;
      EXPECT_NE(runs[0].find(c.expected), std::wstring::npos) << runs[0];
      if (c.status == 3) {
        EXPECT_EQ(runs[0].find(L".quax"), std::wstring::npos) << runs[0];
      }
    }
  }
  basHelper::ShellSeam() = nullptr;
}

// 信任 puts the file on the user's list and handles its threat as the
// list's 信任 does (ignored).
TEST_F(DetailWindow, TrustAddsTheFileToTheUserExclusions) {
  ThreatItemRef item = Add(L"C:\\下载\\可信.exe", L"");
  Open(0);
  int refreshed = 0;
  threat_item::Refreshes().ExcludeList = [&] { ++refreshed; };
  Click(threat_item::kButtonTrust);
  threat_item::Refreshes().ExcludeList = nullptr;
  basExcludeFiles::UserExcludeList() = {};
  basExcludeFiles::LoadUserExcludeList();  // read back from its file
  EXPECT_GE(basExcludeFiles::UserExcludeList().Find(L"C:\\下载\\可信.exe"), 0);
  EXPECT_EQ(refreshed, 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], L"成功添加以下文件到信任区域：\r\nC:\\下载\\可信.exe");
  EXPECT_EQ(item->ThreatStatus, 4);
  EXPECT_EQ(owner_.acted, (std::vector<int32_t>{401}));
}

TEST_F(DetailWindow, ReportFollowsTheDetectionKind) {
  Add(L"C:\\t\\db.exe", L"", 7);
  Add(L"C:\\t\\heur.exe", L"", -1);
  Open(1);
  EXPECT_FALSE(Enabled(threat_item::kButtonReport));
  EXPECT_EQ(detail_.StatusBack(), RGB(255, 0, 0));
  Open(2);
  EXPECT_TRUE(Enabled(threat_item::kButtonReport));
  EXPECT_EQ(detail_.StatusBack(), RGB(255, 0, 0));  // heuristics keep the colours
}

TEST_F(DetailWindow, CloseBoxHidesAndTheWindowComesBackAtTheRequestedThreat) {
  Add(L"C:\\t\\a.exe", L"");
  Add(L"C:\\t\\b.exe", L"");
  Open(1, true);
  PostMessageW(detail_.hWnd(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(detail_.hWnd()); }));
  EXPECT_TRUE(threat_item::ThreatItemHidden());
  Open(2, true);
  EXPECT_TRUE(IsWindowVisible(detail_.hWnd()));
  EXPECT_EQ(detail_.BoxText(L"txtFileName"), L"C:\\t\\b.exe");
  Click(threat_item::kButtonClose);
  EXPECT_FALSE(detail_.Loaded());
}

}  // namespace
