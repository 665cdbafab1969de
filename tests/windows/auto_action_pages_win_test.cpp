// The two automatic-action pages in the page frame over stores in a fresh
// configuration folder: entries changed, added and removed by clicks, keys,
// Wine's open dialog, a drop and a file list another process put on the
// clipboard, read back from the stores' files; a changed system-change
// decision applied by the system-changes window to the next change.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "actions/auto_action_lists.h"
#include "controls/listview/listview.h"
#include "controls/modal_dialog_driver.h"
#include "foundation/clipboard.h"
#include "list_pages_fixture.h"
#include "page_frame.h"
#include "windows/auto_actions/auto_action_pages.h"
#include "windows/helpers/drag_data.h"
#include "windows/main/main_window_services.h"
#include "windows/system_changes/frm_system_changes.h"

namespace {

using auto_actions::Command;
using list_pages::Column;
using Texts = std::vector<std::wstring>;
using Entries = std::vector<std::pair<std::wstring, int32_t>>;
using FsPage = frmFileSystemAutoActionList;
using ScPage = frmSystemChangeAutoActionList;

constexpr wchar_t kClipFilesVar[] = L"KORVANTA_AUTO_ACTIONS_CLIP_FILES";
constexpr wchar_t kClipDoneEvent[] = L"KorvantaAutoActionsClipDone";

// The file-system entries as the store's file holds them.
Entries StoredFiles() {
  basFileSystemAutoActions::LoadFileSystemAutoActions();
  Entries entries;
  for (const auto& r : basFileSystemAutoActions::FileSystemAutoActions().Items)
    entries.emplace_back(r.Pattern, r.Action);
  return entries;
}

Entries StoredChanges() {
  basSystemChangeAutoActions::LoadSystemChangeAutoActions();
  Entries entries;
  for (const auto& r : basSystemChangeAutoActions::SystemChangeAutoActions().Items)
    entries.emplace_back(r.Key, r.Action);
  return entries;
}

void FillFiles(const Entries& entries) {
  basFileSystemAutoActions::LoadFileSystemAutoActions();
  for (const auto& [text, action] : entries)
    ASSERT_TRUE(basFileSystemAutoActions::SetExactFileSystemAutoAction(text, action));
}

class AutoActionPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OleInitialize(nullptr);
    MainForm().SetHWnd(frame_.hwnd());
    SetWindowPos(frame_.hwnd(), HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
    ShowWindow(frame_.hwnd(), SW_SHOW);
    basFileSystemAutoActions::LoadFileSystemAutoActions();
    basSystemChangeAutoActions::LoadSystemChangeAutoActions();
  }
  void TearDown() override {
    fs_.Unload();
    sc_.Unload();
    MainForm().SetHWnd(nullptr);
    if (OpenClipboard(frame_.hwnd())) {
      EmptyClipboard();
      CloseClipboard();
    }
    testing_support::PumpUntilIdle();
  }
  void Show(const std::wstring& key, IHostedPage& page) {
    frame_.AddPage(key, page);
    ASSERT_TRUE(frame_.ShowPage(key));
    testing_support::PumpUntilIdle();
  }
  bool Ctrl(auto_actions::cAutoActionFrame& page, const wchar_t* letter,
            const std::function<bool()>& done) {
    return list_pages::CtrlKey(frame_.hwnd(), page.List()->ListHwnd(), letter, done,
                               [this](const std::function<bool()>& d) { return frame_.PumpUntil(d); });
  }
  // A real click on a row's tick box.
  static bool ClickTick(controls::ucListView& list, int row) {
    RECT icon{LVIR_ICON, 0, 0, 0};
    SendMessageW(list.ListHwnd(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&icon));
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(list.ListHwnd(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
    return list_pages::Click(list.ListHwnd(), (bounds.left + icon.left) / 2,
                             (bounds.top + bounds.bottom) / 2);
  }
  // A row clicked with the mouse: the action box follows the row.
  bool ClickRowFor(auto_actions::cAutoActionFrame& page, const std::wstring& text, int action) {
    controls::ucListView& list = *page.List();
    const int row = list_pages::RowNamed(list, text);
    if (row < 0 || !list_pages::ClickRow(list, row)) return false;
    return frame_.PumpUntil([&] { return page.ChosenAction() == action; });
  }

  list_pages::StoreFolder store_;
  PageFrame frame_{L"Korvanta windows - auto actions", 640, 420};
  FsPage fs_;
  ScPage sc_;
};

// On both pages, sorted by the first column, the ticked rows remove exactly
// their own entries; nothing ticked brings the reminder and changes nothing;
// an empty store says so in the header.
TEST_F(AutoActionPagesTest, SortedTickedRowsRemoveTheirOwnEntries) {
  struct Case {
    const wchar_t* key;
    auto_actions::cAutoActionFrame* page;
    std::function<void()> fill;
    std::function<Entries()> stored;
    const wchar_t* title;
    const wchar_t* question;
    const wchar_t* reminder;
    wchar_t remove_key;
    Entries kept;
  };
  const std::vector<Case> cases = {
      {L"frmFileSystemAutoActionList", &fs_,
       [] { FillFiles({{L"c:\\z.exe", 1}, {L"c:\\*.exe", 3}, {L"c:\\b.exe", 2}, {L"c:\\a.exe", 4}}); },
       StoredFiles, L"文件", L"您真的要移除勾中的自动操作文件吗？", L"请选择要移除的自动操作文件",
       L'r', {{L"c:\\z.exe", 1}, {L"c:\\a.exe", 4}}},
      {L"frmSystemChangeAutoActionList", &sc_,
       [] {
         using namespace basSystemChangeAutoActions;
         AddSystemChangeAutoAction(0, 1, L"zeta", L"", 2);
         AddSystemChangeAutoAction(0, 1, L"alpha", L"", 1);
         AddSystemChangeAutoAction(3, 24, L"beta.bat", L"", 0);
         AddSystemChangeAutoAction(0, 5, L"delta", L"", 2);
       },
       StoredChanges, L"名称", L"您真的要移除勾中的系统修改自动操作吗？",
       L"请选择要移除的系统修改自动操作文件", L'd', {{L"zeta", 2}, {L"beta.bat", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << std::string(c.key, c.key + wcslen(c.key)));
    Show(c.key, *c.page);
    controls::ucListView& list = *c.page->List();
    EXPECT_EQ(list.ColumnText(0), std::wstring(c.title) + L" 共(0)");
    c.fill();
    c.page->LoadAutoActionListToUI();
    ASSERT_EQ(list.Count(), 4);
    list_pages::ClickHeaderMessage(list, 0);
    // Sorted: the two rows to go are the first and the third.
    const std::wstring first = list.ItemText(0), third = list.ItemText(2);
    list.SetItemSelected(-1, false);
    list.SetItemSelected(0, true);
    list.SetItemSelected(2, true);
    ASSERT_TRUE(ClickTick(list, 2));
    ASSERT_TRUE(frame_.PumpUntil([&] { return list.ItemChecked(0) && list.ItemChecked(2); }));
    EXPECT_FALSE(list.ItemChecked(1));
    EXPECT_FALSE(list.ItemChecked(3));
    list_pages::Messages messages;
    messages.answer = IDNO;
    list_pages::Press(*c.page->Toolbar(), c.page->ButtonOf(Command::kRemove));
    ASSERT_EQ(messages.shown, Texts{c.question});
    EXPECT_EQ(c.stored().size(), 4u);

    messages.answer = IDYES;
    const wchar_t letter[2] = {c.remove_key, 0};
    ASSERT_TRUE(Ctrl(*c.page, letter, [&] { return list.Count() == 2; }));
    EXPECT_EQ(c.stored(), c.kept);
    EXPECT_EQ(list_pages::RowNamed(list, first), -1);
    EXPECT_EQ(list_pages::RowNamed(list, third), -1);
    EXPECT_EQ(list.ColumnText(0), std::wstring(c.title) + L" 共(2)");

    // Nothing ticked: asked, then reminded, and the store stays.
    list_pages::Press(*c.page->Toolbar(), c.page->ButtonOf(Command::kRemove));
    ASSERT_EQ(messages.shown.size(), 4u);
    EXPECT_EQ(messages.shown[3], c.reminder);
    EXPECT_EQ(c.stored(), c.kept);
  }
}

// With a wildcard entry before a file it matches, the file's row changes and
// removes only its own entry, and a file the wildcard matches is added as a
// row of its own.
TEST_F(AutoActionPagesTest, FileRowsTouchOnlyTheirOwnEntry) {
  FillFiles({{L"c:\\*.exe", 3}, {L"c:\\a.exe", 1}});
  Show(L"frmFileSystemAutoActionList", fs_);
  controls::ucListView& list = *fs_.List();
  ASSERT_TRUE(ClickRowFor(fs_, L"c:\\a.exe", 1));
  page_parts::SetComboIndex(fs_.ActionBox(), 4);
  ASSERT_TRUE(Ctrl(fs_, L"s", [] { return StoredFiles().back().second == 4; }));
  EXPECT_EQ(StoredFiles(), (Entries{{L"c:\\*.exe", 3}, {L"c:\\a.exe", 4}}));
  EXPECT_EQ(list.SubItemText(list_pages::RowNamed(list, L"c:\\a.exe"), FsPage::kColAction), L"忽略");

  page_parts::SetComboIndex(fs_.ActionBox(), 2);
  fs_.AddAutoActionFileUI(L"c:\\b.exe");
  EXPECT_EQ(StoredFiles(), (Entries{{L"c:\\*.exe", 3}, {L"c:\\a.exe", 4}, {L"c:\\b.exe", 2}}));
  EXPECT_EQ(list.Count(), 3);
  list_pages::Messages messages;
  fs_.AddAutoActionFileUI(L"   ");
  EXPECT_EQ(messages.shown, Texts{L"请输入要自动操作的文件"});

  list.SetItemChecked(list_pages::RowNamed(list, L"c:\\a.exe"), true);
  list_pages::Press(*fs_.Toolbar(), fs_.ButtonOf(Command::kRemove));
  EXPECT_EQ(StoredFiles(), (Entries{{L"c:\\*.exe", 3}, {L"c:\\b.exe", 2}}));
  // Scans still go by the pattern.
  int32_t action = -1;
  EXPECT_EQ(basFileSystemAutoActions::FindFileSystemAutoAction(L"C:\\A.EXE", action), 0);
  EXPECT_EQ(action, 3);
}

// A store file that cannot be written: the change is said to have failed,
// not passed over as saved.
TEST_F(AutoActionPagesTest, AFailedSaveIsSaid) {
  basSystemChangeAutoActions::AddSystemChangeAutoAction(0, 1, L"ctfmon", L"", 2);
  // A folder where the files should be: every write fails.
  for (const std::wstring& path : {basSystemChangeAutoActions::GetSystemChangeAutoActionFilePath(),
                                   basFileSystemAutoActions::GetFileSystemAutoActionFilePath()}) {
    DeleteFileW(path.c_str());
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
  }
  Show(L"frmSystemChangeAutoActionList", sc_);
  ASSERT_TRUE(ClickRowFor(sc_, L"ctfmon", 2));
  page_parts::SetComboIndex(sc_.ActionBox(), 1);
  list_pages::Messages messages;
  list_pages::Press(*sc_.Toolbar(), sc_.ButtonOf(Command::kSave));
  EXPECT_EQ(messages.shown, Texts{L"更新系统修改自动操作文件失败."});

  Show(L"frmFileSystemAutoActionList", fs_);
  fs_.AddAutoActionFileUI(L"C:\\x.exe");
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[1],
            L"无法保存自动操作文件列表：" + basFileSystemAutoActions::GetFileSystemAutoActionFilePath());
}

// A change another window makes (the threat details' pattern lookup) shows
// on the loaded page; no page is made for a refresh.
TEST_F(AutoActionPagesTest, AnotherWindowsChangeShowsOnTheLoadedPage) {
  RefreshFileSystemAutoActionList();
  EXPECT_EQ(FileSystemAutoActionListPage().List(), nullptr);
  Show(L"frmFileSystemAutoActionList", FileSystemAutoActionListPage());
  basFileSystemAutoActions::SetFileSystemAutoAction(L"C:\\详情\\木马.exe", 3);
  RefreshFileSystemAutoActionList();
  controls::ucListView& list = *FileSystemAutoActionListPage().List();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.SubItemText(0, FsPage::kColAction), L"隔离");
  FileSystemAutoActionListPage().Unload();
}

// Three files chosen in Wine's open dialog (Ctrl+A) give three rows with the
// chosen action; a drop takes the action the box shows at the drop.
TEST_F(AutoActionPagesTest, DialogAndDropAddFiles) {
  testing_support::TempFolder folder;
  for (const wchar_t* name : {L"一.exe", L"b.dll", L"c.sys"})
    testing_support::WriteAll(folder / name, std::string("MZ"));
  Show(L"frmFileSystemAutoActionList", fs_);
  page_parts::SetComboIndex(fs_.ActionBox(), 3);
  const std::wstring& where = folder.path();
  {
    dialog_driver::ModalDriver driver(
        [&] { return dialog_driver::AnswerOpenFiles(where, L"\"一.exe\" \"b.dll\" \"c.sys\""); });
    list_pages::Press(*fs_.Toolbar(), fs_.ButtonOf(Command::kAdd));
    EXPECT_FALSE(driver.gave_up());
  }
  Entries want;
  for (const wchar_t* name : {L"一.exe", L"b.dll", L"c.sys"}) want.emplace_back(where + name, 3);
  std::sort(want.begin(), want.end());
  Entries got = StoredFiles();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
  EXPECT_EQ(fs_.List()->Count(), 3);

  page_parts::SetComboIndex(fs_.ActionBox(), 1);
  basHelper::cDragData* data = basHelper::cDragData::Create();
  data->SetFiles({L"C:\\拖放\\甲.exe", L"C:\\拖放\\乙.dll"});
  DWORD effect = DROPEFFECT_COPY;
  POINT at{5, 5};
  ClientToScreen(fs_.List()->hwnd(), &at);
  ASSERT_EQ(fs_.List()->DropTarget()->Drop(data, MK_LBUTTON, POINTL{at.x, at.y}, &effect), S_OK);
  data->Release();
  got = StoredFiles();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[3], (std::pair<std::wstring, int32_t>{L"C:\\拖放\\甲.exe", 1}));
  EXPECT_EQ(got[4], (std::pair<std::wstring, int32_t>{L"C:\\拖放\\乙.dll", 1}));
}

// Helper process of the paste test: puts the file list on the clipboard and
// holds it until the test is done with it.
TEST(AutoActionClipboardSource, HoldsAFileList) {
  const wchar_t* files = _wgetenv(kClipFilesVar);
  if (!files) GTEST_SKIP() << "started by AutoActionPagesTest.PasteTakesAnotherProgramsFileList";
  HANDLE done = OpenEventW(SYNCHRONIZE, FALSE, kClipDoneEvent);
  ASSERT_NE(done, nullptr);
  std::vector<std::wstring> names;
  for (std::wstring rest = files; !rest.empty();) {
    const size_t bar = rest.find(L'|');
    names.push_back(rest.substr(0, bar));
    rest = bar == std::wstring::npos ? L"" : rest.substr(bar + 1);
  }
  // The clipboard takes data from a window that owns it.
  HWND owner = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(owner, nullptr);
  cCustomClipboard clipboard;
  ASSERT_TRUE(clipboard.ClipboardOpen(owner));
  clipboard.ClearClipboard();
  EXPECT_TRUE(clipboard.SetFileList(names));
  clipboard.ClipboardClose();
  // Owning the clipboard means answering its messages until the test ends.
  testing_support::PumpUntil([&] { return WaitForSingleObject(done, 0) == WAIT_OBJECT_0; }, 20000);
  CloseHandle(done);
  DestroyWindow(owner);
}

// Ctrl+V with a file list another process put on the clipboard adds its two
// files; a clipboard with text only adds nothing.
TEST_F(AutoActionPagesTest, PasteTakesAnotherProgramsFileList) {
  Show(L"frmFileSystemAutoActionList", fs_);
  cCustomClipboard clipboard;
  ASSERT_TRUE(clipboard.ClipboardOpen(frame_.hwnd()));
  clipboard.ClearClipboard();
  ASSERT_TRUE(clipboard.SetTextData(CF_UNICODETEXT, L"C:\\只是\\文字.exe"));
  clipboard.ClipboardClose();
  int16_t key = 'V';
  fs_.KeyDown(key, controls::kCtrlMask);
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(StoredFiles().empty());

  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, kClipDoneEvent);
  SetEnvironmentVariableW(kClipFilesVar, L"C:\\粘贴\\丙.sys|D:\\粘贴\\丁.exe");
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) +
                      L"\" --gtest_filter=AutoActionClipboardSource.HoldsAFileList --gtest_brief=1";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  SetEnvironmentVariableW(kClipFilesVar, nullptr);
  EXPECT_TRUE(frame_.PumpUntil([] { return IsClipboardFormatAvailable(CF_HDROP) != FALSE; }, 20000));
  page_parts::SetComboIndex(fs_.ActionBox(), 2);
  EXPECT_TRUE(Ctrl(fs_, L"v", [&] { return fs_.List()->Count() == 2; }));
  SetEvent(done);
  WaitForSingleObject(pi.hProcess, 20000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(done);
  EXPECT_EQ(StoredFiles(), (Entries{{L"C:\\粘贴\\丙.sys", 2}, {L"D:\\粘贴\\丁.exe", 2}}));
}

// A blocked start-up file's decision changed to "ignore" on the page: the
// entry still names the same change, so the system-changes window lets the
// next one stand and the file stays where it is. Without a current row Save
// says so.
TEST_F(AutoActionPagesTest, AChangedDecisionAppliesToTheNextIdenticalChange) {
  testing_support::TempFolder startup;
  const std::wstring file = startup / L"evil.bat";
  testing_support::WriteAll(file, std::string("@echo off\r\n"));
  basSystemChangeAutoActions::AddSystemChangeAutoAction(3, 24, L"evil.bat", L"", 2);
  basSystemChangeAutoActions::AddSystemChangeAutoAction(0, 1, L"other", L"", 0);
  Show(L"frmSystemChangeAutoActionList", sc_);
  controls::ucListView& list = *sc_.List();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.SubItemText(0, ScPage::kColAction), L"自动禁止");
  EXPECT_EQ(list.SubItemText(0, ScPage::kColIndex), L"0");
  {
    list_pages::Messages messages;
    ASSERT_TRUE(Ctrl(sc_, L"u", [&] { return !messages.shown.empty(); }));
    EXPECT_EQ(messages.shown, Texts{L"请输入更新的系统修改自动操作。"});
  }
  ASSERT_TRUE(ClickRowFor(sc_, L"evil.bat", 2));
  page_parts::SetComboIndex(sc_.ActionBox(), 1);
  list_pages::Press(*sc_.Toolbar(), sc_.ButtonOf(Command::kSave));
  EXPECT_EQ(StoredChanges(), (Entries{{L"evil.bat", 1}, {L"other", 0}}));
  EXPECT_EQ(list.SubItemText(0, ScPage::kColAction), L"忽略");
  const auto& r = basSystemChangeAutoActions::SystemChangeAutoActions().Items[0];
  EXPECT_EQ(r.ChangeKind, 3);
  EXPECT_EQ(r.ObjectIndex, 24);

  frmSystemChanges& changes = SystemChangesWindow();
  changes.Unload();
  std::vector<std::wstring> logs;
  changes.AddLog = [&](const std::wstring& text, int32_t) { logs.push_back(text); };
  changes.AddPendingFile = [](const std::wstring&, int32_t, int32_t) {};
  int32_t ie = 0, autos = 0;
  changes.AddChanges(3, 24, {file}, ie, autos);
  EXPECT_EQ(logs, Texts{L"根据规则，忽略"});
  EXPECT_EQ(GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES, true);
  changes.AddLog = nullptr;
  changes.AddPendingFile = nullptr;
  changes.Unload();
}

}  // namespace
