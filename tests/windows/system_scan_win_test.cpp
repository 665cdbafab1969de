// The system-scan page in a page frame as the main window hosts it, over
// settings and scan shortcuts of its own: what it shows after load, the
// drives it names against Wine's own answers, the target kinds it selects
// and remembers, real clicks on the tree's tick boxes and real keys through
// the frame's key preview, a synthetic folder drop, the progress line's two
// forms and the layout table. The page check keeps its picture.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <ole2.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "actions/shortcut_store.h"
#include "controls/base/screen_units.h"
#include "controls/base/surface.h"
#include "controls/edit/key_filter.h"
#include "detection/threat_db_sources.h"
#include "foundation/clipboard.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "support/layout_checks.h"
#include "page_check.h"
#include "page_frame.h"
#include "startup/general_settings.h"
#include "startup/settings_files.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/helpers/drag_data.h"
#include "windows/main/main_window_services.h"
#include "windows/main/scan_run_state.h"
#include "windows/scan_result/scan_result_tables.h"
#include "windows/system_scan/system_scan_page.h"
#include "windows/system_scan/system_scan_services.h"
#include "windows/targets/scan_target_tree.h"
#include "scan_run_turns.h"
#include "tree_clicks.h"
#include "xdo_input.h"

namespace {

std::wstring WindowsFolder() {
  wchar_t folder[MAX_PATH] = {};
  GetWindowsDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\";
}

bool Contains(const std::vector<std::wstring>& calls, const std::wstring& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The roots Wine reports with that drive type, in letter order, joined by "|".
std::wstring WineRoots(UINT type) {
  wchar_t buffer[512] = {};
  GetLogicalDriveStringsW(512, buffer);
  std::wstring joined;
  for (const wchar_t* root = buffer; *root; root += wcslen(root) + 1) {
    if (GetDriveTypeW(root) != type) continue;
    if (!joined.empty()) joined += L'|';
    joined += root;
  }
  return joined;
}

// The page in a shown frame, over a fresh settings folder holding the
// seven built-in quick-scan entries; the database counts as loaded.
class SystemScanPageTest : public testing::Test {
 protected:
  SystemScanPageTest() {
    SetBaseFolder(folder_.path());
    os::MakeFolders(DataFolder());
    os::MakeFolders(ConfigFolder());
    basDefender::OpenSettingsFiles();
    basShortcuts::CreateDefaultShortcuts();
    loaded_before_ = basCoreEngine::IsThreatDBLoaded();
    basCoreEngine::SetThreatDBLoaded(true);
    testing_support::MainCalls().clear();
    // No box waits (runs started here stop at their first message turn).
    SystemScanCalls().Ask = [](HWND, const std::wstring&, UINT) { return IDOK; };
    OleInitialize(nullptr);
    frame_.AddPage(L"frmSystemScan", page_);
    EXPECT_TRUE(frame_.ShowPage(L"frmSystemScan"));
    ShowWindow(frame_.hwnd(), SW_SHOW);
    SetWindowPos(frame_.hwnd(), HWND_TOPMOST, 10, 10, 0, 0, SWP_NOSIZE);
    testing_support::PumpUntilIdle();
  }
  ~SystemScanPageTest() override {
    // Nothing of the test stays on the clipboard.
    if (OpenClipboard(frame_.hwnd())) {
      EmptyClipboard();
      CloseClipboard();
    }
    page_.Unload();
    OleUninitialize();
    ResetSystemScanCalls();
    SetSystemScanCancelled(false);
    basCoreEngine::SetThreatDBLoaded(loaded_before_);
  }

  bool Ticked(const std::wstring& key) const {
    HTREEITEM node = page_.fvTargets.GetKeyNode(key);
    return node && page_.fvTargets.NodeChecked(node);
  }
  std::vector<std::wstring> TickedKeys() const {
    std::vector<std::wstring> keys;
    for (int32_t i = 1; i <= page_.fvTargets.KeyCount(); ++i) {
      HTREEITEM node = page_.fvTargets.GetIndexNode(i);
      if (node && page_.fvTargets.NodeChecked(node)) keys.push_back(page_.fvTargets.GetNodeKey(node));
    }
    return keys;
  }
  std::wstring Title() const { return page_.fhFunction.Title(); }
  // What the last run that began said first: "开始扫描：" and its kind.
  std::wstring StartLine() const {
    const controls::ucListView& logs = page_.srScanResult.lvLogs;
    for (int32_t i = 0; i < logs.Count(); ++i) {
      const std::wstring line = logs.SubItemText(i, 1);
      if (line.rfind(L"开始扫描：", 0) == 0) return line;
    }
    return L"(no run)";
  }
  std::wstring ProgressText() const { return page_check::TextOf(page_.ProgressLine()); }
  // The program's loop: a key pressed in the page goes to the page's KeyDown
  // first (with the modifiers held when it was pressed), then through the
  // focused control's key filter, dialog navigation and dispatch.
  bool PumpUntil(const std::function<bool()>& done) {
    const ULONGLONG end = GetTickCount64() + 15000;
    while (!done()) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_KEYDOWN &&
            (msg.hwnd == page_.hwnd() || IsChild(page_.hwnd(), msg.hwnd))) {
          int16_t key = static_cast<int16_t>(msg.wParam);
          const int16_t shift =
              static_cast<int16_t>(((GetKeyState(VK_SHIFT) < 0) ? controls::kShiftMask : 0) |
                                   ((GetKeyState(VK_CONTROL) < 0) ? controls::kCtrlMask : 0) |
                                   ((GetKeyState(VK_MENU) < 0) ? controls::kAltMask : 0));
          page_.KeyDown(key, shift);
          if (key == 0) continue;
        }
        controls::ProcessMessage(msg);
        if (done()) return true;
      }
      if (GetTickCount64() > end) return done();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return true;
  }
  void SetClipboardText(const std::wstring& text) {
    cCustomClipboard clipboard;
    ASSERT_TRUE(clipboard.ClipboardOpen(frame_.hwnd()));
    clipboard.ClearClipboard();
    ASSERT_TRUE(clipboard.SetTextData(CF_UNICODETEXT, text));
  }
  void SetClipboardFiles(const std::vector<std::wstring>& files) {
    ASSERT_TRUE(xdo::PutFilesOnClipboard(frame_.hwnd(), files));
  }
  // Files dropped on the target tree as the shell drops them; false when
  // the tree takes no drop.
  bool DropOnTheTree(const std::vector<std::wstring>& files) {
    IDropTarget* target = page_.fvTargets.DropTarget();
    if (!target) return false;
    basHelper::cDragData* data = basHelper::cDragData::Create();
    data->SetFiles(files);
    RECT rc;
    GetWindowRect(page_.fvTargets.hwnd(), &rc);
    POINTL at{rc.left + 20, rc.top + 20};
    DWORD effect = DROPEFFECT_COPY;
    target->DragEnter(data, MK_LBUTTON, at, &effect);
    effect = DROPEFFECT_COPY;
    target->Drop(data, MK_LBUTTON, at, &effect);
    data->Release();
    return true;
  }
  std::wstring SettingsText(const std::wstring& key) const {
    wchar_t value[1024] = {};
    GetPrivateProfileStringW(L"Korvanta", key.c_str(), L"(none)", value, 1024,
                             basDefender::GetSettingsFilePath().c_str());
    return value;
  }

  testing_support::TempFolder folder_;
  PageFrame frame_{L"Korvanta windows - system scan", 900, 560};
  frmSystemScan page_;
  bool loaded_before_ = false;
  // Runs started here stop at their first message turn, as a stop click
  // handled there stops them.
  scan_run_test::RunTurns stop_runs_{[this] {
    if (page_.IsSearching() && !SystemScanCancelled()) page_.StopSystemScan();
  }};
};

TEST_F(SystemScanPageTest, LoadShowsTheTreeTheQuickScanListTheHeaderAndTheWelcome) {
  // The computer root: the drives, then the three pseudo-targets.
  HWND tree = page_.fvTargets.TreeHwnd();
  std::vector<std::wstring> keys;
  for (auto c = TreeView_GetChild(tree, page_.fvTargets.RootNode()); c; c = TreeView_GetNextSibling(tree, c))
    keys.push_back(page_.fvTargets.GetNodeKey(c));
  ASSERT_GE(keys.size(), 4u);
  EXPECT_EQ(keys.front(), L"C:\\");
  EXPECT_EQ(std::vector<std::wstring>(keys.end() - 3, keys.end()),
            (std::vector<std::wstring>{L"/Memory", L"/Registry", L"/System"}));
  EXPECT_TRUE(TickedKeys().empty());
  // Tab 1 in front, the list behind it.
  EXPECT_EQ(page_.tabNavigator.SelectedTab(), 1);
  EXPECT_EQ(page_.tabNavigator.TabText(1), L"系统目录");
  EXPECT_EQ(page_.tabNavigator.TabText(2), L"快捷方式");
  EXPECT_TRUE(IsWindowVisible(page_.fvTargets.hwnd()));
  EXPECT_FALSE(IsWindowVisible(page_.lvShortcuts2.hwnd()));
  // The seven entries with their index and their kind's large picture.
  const wchar_t* names[] = {L"所有硬盘", L"所有光盘", L"可移动媒体", L"我的文档",
                            L"内存进程", L"系统区",   L"注册表"};
  ASSERT_EQ(page_.lvShortcuts2.Count(), 7);
  EXPECT_EQ(page_.lvShortcuts2.ViewMode(), 0);
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(page_.lvShortcuts2.ItemText(i), names[i]);
    EXPECT_EQ(page_.lvShortcuts2.SubItemText(i, 1), std::to_wstring(i));
    EXPECT_EQ(page_.lvShortcuts2.ItemIcon(i), i);
  }
  HIMAGELIST large = reinterpret_cast<HIMAGELIST>(
      SendMessageW(page_.lvShortcuts2.ListHwnd(), LVM_GETIMAGELIST, LVSIL_NORMAL, 0));
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(large), 8);
  EXPECT_TRUE(page_.lvShortcuts2.ItemSelected(0));
  // Header, progress line, toolbar.
  EXPECT_EQ(Title(), L"扫描");
  EXPECT_EQ(ProgressText(),
            L"欢迎使用澄岚工坊-卫犀(Korvanta)。请选择操作对木马/间谍/蠕虫/广告/恶意软件进行查杀！");
  EXPECT_EQ(page_.tbCommands.ButtonCaption(frmSystemScan::kScan), L"扫描");
  EXPECT_EQ(page_.tbCommands.ButtonCaption(frmSystemScan::kDefend), L"卫犀！");
  EXPECT_EQ(page_.tbCommands.ButtonCaption(frmSystemScan::kSpeed),
            L"速度：" + std::wstring(basDefender::Settings().ScanProgressMode == 1 ? L"标准" : L""));
  EXPECT_EQ(page_.tbCommands.ButtonCaption(frmSystemScan::kFinish), L"完成后：仅显示报告");
  EXPECT_EQ(page_.tbCommands.ButtonCaption(frmSystemScan::kSettings), L"详细设置");
  EXPECT_EQ(page_.GetFinishAction(), 1);
  EXPECT_EQ(page_.GetProgressMode(), basDefender::Settings().ScanProgressMode);
  EXPECT_EQ(page_.CurrentTargetKind(), 7);
  EXPECT_TRUE(page_.ShortenPaths());
  EXPECT_FALSE(page_.IsSearching());
  // Button 1 follows the database; button 2 waits for a run's end.
  EXPECT_TRUE(page_.tbCommands.ButtonEnabled(frmSystemScan::kScan));
  EXPECT_FALSE(page_.tbCommands.ButtonEnabled(frmSystemScan::kDefend));
  basCoreEngine::SetThreatDBLoaded(false);
  page_.UpdateCommands();
  EXPECT_FALSE(page_.tbCommands.ButtonEnabled(frmSystemScan::kScan));
  // The scan run's two toolbar states.
  page_.UpdateScanCommands(false);
  EXPECT_EQ(page_.tbCommands.ButtonCaption(frmSystemScan::kScan), L"停止！");
  EXPECT_FALSE(page_.tbCommands.ButtonEnabled(frmSystemScan::kDefend));
  page_.UpdateScanCommands(true);
  EXPECT_EQ(page_.tbCommands.ButtonCaption(frmSystemScan::kScan), L"扫描");
  EXPECT_TRUE(page_.tbCommands.ButtonEnabled(frmSystemScan::kDefend));
}

TEST_F(SystemScanPageTest, TargetDisksAreTheRootsWineReportsOfThatType) {
  for (UINT type : {DRIVE_FIXED, DRIVE_CDROM, DRIVE_REMOVABLE})
    EXPECT_EQ(page_.GetTargetDisks(static_cast<int32_t>(type)), WineRoots(type)) << type;
  EXPECT_NE(page_.GetTargetDisks(3), L"");
}

TEST_F(SystemScanPageTest, TargetKindsTickTheirRememberedTargetsAndNameTheKind) {
  // Memory with nothing stored: the given text is ignored.
  page_.tabNavigator.SelectTab(2);
  page_.ShowTargetView(2);
  page_.ScanTargetsEx(4, L"x", false);
  EXPECT_EQ(TickedKeys(), std::vector<std::wstring>{L"/Memory"});
  EXPECT_EQ(page_.tabNavigator.SelectedTab(), 1);
  EXPECT_TRUE(IsWindowVisible(page_.fvTargets.hwnd()));
  EXPECT_EQ(Title(), L"扫描:内存");
  EXPECT_TRUE(Contains(testing_support::MainCalls(), L"ViewSystemScan"));
  std::wstring targets = L"/Memory";
  page_.SetScanTargets(targets, 4);
  EXPECT_EQ(targets, L"/Memory");
  // A kind outside the table changes nothing but the tab.
  page_.tabNavigator.SelectTab(2);
  page_.ShowTargetView(2);
  const int32_t runs_before = ScanRunCount();
  page_.ScanTargetsEx(9, L"C:\\", false);
  EXPECT_EQ(page_.tabNavigator.SelectedTab(), 1);
  EXPECT_EQ(Title(), L"扫描:内存");
  EXPECT_EQ(TickedKeys(), std::vector<std::wstring>{L"/Memory"});
  page_.ScanTargetsEx(9, L"C:\\", true);
  EXPECT_EQ(ScanRunCount(), runs_before);
  // Hard disks with stored roots.
  page_.SaveScanTargets(0, L"C:\\");
  EXPECT_EQ(SettingsText(L"TargetsHarddisks"), L"C:\\");
  page_.ScanTargetsEx(0, L"", false);
  // What is ticked is what is scanned: the drive and every sub-folder of it
  // the tree has loaded (opening the drive loaded its first level).
  std::vector<std::wstring> drive_and_below;
  for (int32_t i = 1; i <= page_.fvTargets.KeyCount(); ++i) {
    const std::wstring key = page_.fvTargets.GetNodeKey(page_.fvTargets.GetIndexNode(i));
    if (key.rfind(L"C:\\", 0) == 0) drive_and_below.push_back(key);
  }
  EXPECT_GT(drive_and_below.size(), 1u) << "no sub-folder of the drive was loaded";
  EXPECT_EQ(TickedKeys(), drive_and_below);
  EXPECT_EQ(basDefender::GetTargets(page_.fvTargets, true), L"C:\\");
  EXPECT_EQ(Title(), L"扫描:所有硬盘");
  // Any other kind reads and writes the folders key.
  page_.SaveScanTargets(12, WindowsFolder());
  EXPECT_EQ(SettingsText(L"TargetsFolders"), WindowsFolder());
  targets.clear();
  page_.SetScanTargets(targets, 12);
  EXPECT_EQ(targets, WindowsFolder());
  EXPECT_TRUE(Ticked(WindowsFolder()));
  EXPECT_EQ(Title(), L"扫描:自定义目标");
  // With the start flag a run begins under the kind with the kind's
  // targets, which it stores under the kind's key, and shows its report.
  page_.SetFinishAction(0);
  const struct {
    int32_t kind;
    const wchar_t* given;
    std::wstring targets, key, start;
  } starts[] = {
      {4, L"x", L"/Memory", L"TargetsMemory", L"开始扫描：内存"},
      {0, L"", WineRoots(DRIVE_FIXED), L"TargetsHarddisks", L"开始扫描：所有硬盘"},
      {7, L"D:\\a\\|/System", L"D:\\a\\|/System", L"TargetsFolders", L"开始扫描：自定义目标"},
  };
  for (const auto& s : starts) {
    SCOPED_TRACE(s.kind);
    const int32_t runs = ScanRunCount();
    page_.ScanTargetsEx(s.kind, s.given, true);
    EXPECT_EQ(ScanRunCount(), runs + 1);
    EXPECT_EQ(StartLine(), s.start);
    EXPECT_EQ(page_.CurrentTargetKind(), s.kind);
    EXPECT_EQ(SettingsText(s.key), s.targets);
    EXPECT_EQ(page_.GetFinishAction(), 1);
  }
}

TEST_F(SystemScanPageTest, AQuickScanEntryStartsItsKindAndAnEmptyListAsksForOne) {
  page_.tabNavigator.SelectTab(2);
  page_.ShowTargetView(2);
  page_.lvShortcuts2.SetCurrentItem(4);
  int32_t runs = ScanRunCount();
  page_.ScanOrStop();
  EXPECT_EQ(page_.CurrentTargetKind(), 4);
  EXPECT_EQ(ScanRunCount(), runs + 1);
  EXPECT_EQ(StartLine(), L"开始扫描：内存");
  EXPECT_EQ(SettingsText(L"TargetsMemory"), L"/Memory");
  // From the tree the run takes the ticked nodes under the current kind.
  page_.tabNavigator.SelectTab(1);
  ASSERT_EQ(TickedKeys(), std::vector<std::wstring>{L"/Memory"});
  runs = ScanRunCount();
  page_.ScanOrStop();
  EXPECT_EQ(ScanRunCount(), runs + 1);
  EXPECT_EQ(StartLine(), L"开始扫描：内存");
}

using tree_clicks::StateIconPoint;

TEST_F(SystemScanPageTest, ARealClickOnATickBoxNamesCustomTargetsAndStoresTheSettings) {
  page_.SetScanState(4);
  HWND tree = page_.fvTargets.TreeHwnd();
  HTREEITEM drive = page_.fvTargets.GetKeyNode(L"C:\\");
  ASSERT_NE(drive, nullptr);
  const POINT box = StateIconPoint(tree, drive);
  ASSERT_GE(box.x, 0) << "no tick box found on the C: node";
  const int level = basDefender::Settings().SystemScanStrategyLevel;
  EXPECT_EQ(SettingsText(L"SystemScan." + std::to_wstring(level) + L".Recursive"), L"(none)");
  ASSERT_TRUE(xdo::Click(tree, box.x, box.y));
  ASSERT_TRUE(PumpUntil([&] { return Title() == L"扫描:自定义目标"; })) << "header " << text::ToUtf8(Title());
  EXPECT_TRUE(Ticked(L"C:\\"));
  EXPECT_EQ(page_.CurrentTargetKind(), 7);
  // The system-scan settings record went to the settings file.
  wchar_t section[8192] = {};
  GetPrivateProfileSectionW(L"Korvanta", section, 8192, basDefender::GetSettingsFilePath().c_str());
  const std::wstring prefix = L"SystemScan." + std::to_wstring(level) + L".";
  int written = 0;
  for (const wchar_t* line = section; *line; line += wcslen(line) + 1)
    if (std::wstring(line).rfind(prefix, 0) == 0) ++written;
  EXPECT_GT(written, 0) << "no " << text::ToUtf8(prefix) << " key in the settings file";
}

// What is ticked is what is scanned: "自定义..." after the registry quick
// link shows none of its ticks (nothing custom remembered), and the space
// key on a folder acts as a click on its box: its sub-folders follow and
// its parent, no longer scanned whole, loses its tick.
TEST_F(SystemScanPageTest, TheCustomTreeKeepsNoQuickLinkTickAndSpaceActsAsAClick) {
  page_.ScanTargetsEx(6, L"", false);  // "注册表"
  ASSERT_EQ(TickedKeys(), std::vector<std::wstring>{L"/Registry"});
  page_.SetScanState(7);  // the pane's "自定义..." (SystemScanCustomTargets)
  page_.ScanTargetsEx(7, L"", false);
  EXPECT_EQ(Title(), L"扫描:自定义目标");
  EXPECT_EQ(TickedKeys(), std::vector<std::wstring>{}) << "a quick link's tick stayed";
  // A real click ticks C: and every folder below it (the Windows folder and
  // its sub-folders shown first).
  HWND tree = page_.fvTargets.TreeHwnd();
  page_.fvTargets.SetPath(WindowsFolder());
  if (HTREEITEM shown = page_.fvTargets.GetKeyNode(WindowsFolder()))
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(shown));
  page_.fvTargets.EnsureVisable(page_.fvTargets.GetKeyNode(L"C:\\"));
  HTREEITEM drive = page_.fvTargets.GetKeyNode(L"C:\\");
  ASSERT_NE(drive, nullptr);
  const POINT box = StateIconPoint(tree, drive);
  ASSERT_GE(box.x, 0);
  ASSERT_TRUE(xdo::Click(tree, box.x, box.y));
  ASSERT_TRUE(PumpUntil([&] { return Ticked(L"C:\\"); }));
  EXPECT_EQ(basDefender::GetTargets(page_.fvTargets, true), L"C:\\");
  // Space on the Windows folder (chosen, with the keyboard focus).
  page_.fvTargets.SetPath(WindowsFolder());
  HTREEITEM windows = page_.fvTargets.GetKeyNode(WindowsFolder());
  ASSERT_NE(windows, nullptr);
  ASSERT_TRUE(Ticked(WindowsFolder()));
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(windows));
  HTREEITEM sub = TreeView_GetChild(tree, windows);
  ASSERT_NE(sub, nullptr) << "the Windows folder shows no sub-folder";
  ASSERT_TRUE(page_.fvTargets.NodeChecked(sub));
  page_.FocusTargets();
  ASSERT_TRUE(xdo::Key(frame_.hwnd(), L"space"));
  ASSERT_TRUE(PumpUntil([&] { return !Ticked(WindowsFolder()); })) << "space left the box ticked";
  testing_support::PumpUntilIdle();
  EXPECT_EQ(GetFocus(), tree) << "the keyboard focus left the tree";
  EXPECT_FALSE(page_.fvTargets.NodeChecked(sub)) << "its sub-folders follow";
  EXPECT_FALSE(Ticked(L"C:\\")) << "the parent is no longer scanned whole";
  const std::wstring targets = basDefender::GetTargets(page_.fvTargets, true);
  EXPECT_EQ(targets.find(L"C:\\|"), std::wstring::npos) << text::ToUtf8(targets);
  EXPECT_NE(targets, L"C:\\");
  EXPECT_EQ(text::FindNoCase(targets, WindowsFolder()), std::wstring::npos) << text::ToUtf8(targets);
  EXPECT_FALSE(targets.empty()) << "the other folders of C: stay ticked";
  EXPECT_EQ(Title(), L"扫描:自定义目标");
  // The tree as the user leaves it, for system_scan_win_test.sh to read.
  testing_support::PumpUntilIdle();
  EXPECT_NE(page_check::KeepPicture(frame_.hwnd(), "system-scan-custom-targets"), L"");
}

// A double click opens a folder for good: on a drive's button (the tree
// used to open it at the first press and close it at the second, so the
// next click on a folder name met none and the computer stayed the chosen
// node, which Space then ticked whole) and on a folder's name. The click
// then chooses the folder, and Space ticks the folder the user sees chosen.
// A double click on a tick box is two clicks on it: the sub-folders follow.
TEST_F(SystemScanPageTest, ADoubleClickOpensForGoodAndSpaceTicksTheFolderClickedThen) {
  using tree_clicks::ButtonPoint;
  using tree_clicks::NamePoint;
  page_.SetScanState(7);
  HWND tree = page_.fvTargets.TreeHwnd();
  controls::ucFolderView& fv = page_.fvTargets;
  const auto open = [&](HTREEITEM node) {
    return (TreeView_GetItemState(tree, node, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
  };
  ASSERT_EQ(fv.SelectedNode(), fv.RootNode());
  HTREEITEM drive = fv.GetKeyNode(L"C:\\");
  ASSERT_NE(drive, nullptr);
  ASSERT_FALSE(open(drive));
  const POINT button = ButtonPoint(tree, drive);
  ASSERT_GE(button.x, 0) << "C: shows no button";
  ASSERT_TRUE(tree_clicks::DoubleClick(tree, button));
  ASSERT_TRUE(PumpUntil([&] { return open(drive); }));
  testing_support::PumpUntilIdle();
  EXPECT_TRUE(open(drive)) << "the second press closed C: again";

  // A click on a folder's name chooses it; Space ticks it alone.
  HTREEITEM folder = TreeView_GetChild(tree, drive);
  ASSERT_NE(folder, nullptr);
  folder = TreeView_GetNextSibling(tree, folder);
  ASSERT_NE(folder, nullptr);
  const std::wstring key = fv.GetNodeKey(folder);
  ASSERT_TRUE(xdo::Click(tree, NamePoint(tree, folder).x, NamePoint(tree, folder).y));
  EXPECT_TRUE(PumpUntil([&] { return fv.SelectedNode() == folder; }))
      << "the click chose " << text::ToUtf8(fv.GetNodeKey(fv.SelectedNode()));
  ASSERT_TRUE(xdo::Key(tree, L"space"));
  ASSERT_TRUE(PumpUntil([&] { return fv.NodeChecked(folder); })) << "Space ticked no folder";
  testing_support::PumpUntilIdle();
  EXPECT_FALSE(fv.NodeChecked(fv.RootNode()));
  EXPECT_FALSE(Ticked(L"C:\\"));
  EXPECT_EQ(basDefender::GetTargets(fv, true), key);

  // A double click on the folder's name leaves it open and chosen.
  ASSERT_TRUE(tree_clicks::DoubleClick(tree, NamePoint(tree, folder)));
  ASSERT_TRUE(PumpUntil([&] { return open(folder); }));
  testing_support::PumpUntilIdle();
  EXPECT_TRUE(open(folder)) << "the second press closed the folder again";
  EXPECT_EQ(fv.SelectedNode(), folder);

  // A double click on its box: two clicks, its sub-folders follow each.
  std::vector<HTREEITEM> subs;
  for (HTREEITEM c = TreeView_GetChild(tree, folder); c; c = TreeView_GetNextSibling(tree, c))
    subs.push_back(c);
  ASSERT_FALSE(subs.empty()) << text::ToUtf8(key) << " shows no sub-folder";
  for (HTREEITEM c : subs) ASSERT_TRUE(fv.NodeChecked(c));
  const POINT box = tree_clicks::StateIconPoint(tree, folder);
  ASSERT_GE(box.x, 0);
  ASSERT_TRUE(tree_clicks::DoubleClick(tree, box));
  testing_support::PumpUntilIdle();  // the presses waiting are handled
  const auto all_ticked = [&] {
    if (!fv.NodeChecked(folder)) return false;
    for (HTREEITEM c : subs)
      if (!fv.NodeChecked(c)) return false;
    return true;
  };
  EXPECT_TRUE(PumpUntil(all_ticked)) << "the box or its sub-folders did not follow both presses";
  EXPECT_EQ(basDefender::GetTargets(fv, true), key);
  page_check::KeepPicture(frame_.hwnd(), "system-scan-double-clicks");
}

TEST_F(SystemScanPageTest, ADroppedFolderIsTickedAndTheHeaderStays) {
  page_.SetScanState(4);
  const std::wstring folder = WindowsFolder().substr(0, WindowsFolder().size() - 1);
  ASSERT_TRUE(DropOnTheTree({folder, WindowsFolder() + L"win.ini", L"C:\\no such folder here\\"}));
  // The folder alone is the target (the sub-folders the tree opened on the
  // way show ticked with it).
  EXPECT_EQ(basDefender::GetTargets(page_.fvTargets, true),
            page_.fvTargets.GetNodeKey(page_.fvTargets.GetKeyNode(WindowsFolder())));
  EXPECT_TRUE(Ticked(WindowsFolder()));
  EXPECT_EQ(Title(), L"扫描:内存");
  // Ticking the children stays on for the user's clicks afterwards.
  EXPECT_TRUE(page_.fvTargets.AutoCheckChildren());
}

TEST_F(SystemScanPageTest, RealKeysAddFoldersScanTheClipboardAndRebuildTheTree) {
  const auto pump = [&](const std::function<bool()>& done) { return PumpUntil(done); };
  page_.FocusTargets();
  // Ctrl+D with a folder as text ticks it and names custom targets.
  page_.SetScanState(4);
  SetClipboardText(L"C:\\windows\\");
  ASSERT_TRUE(xdo::ChordUntil(frame_.hwnd(), L"ctrl+d", pump, [&] { return Title() == L"扫描:自定义目标"; }));
  EXPECT_TRUE(Ticked(WindowsFolder()));
  EXPECT_EQ(page_.CurrentTargetKind(), 7);
  // Text that is no folder ticks nothing more but still names kind 7.
  const auto before = TickedKeys();
  page_.SetScanState(4);
  SetClipboardText(L"这不是文件夹");
  ASSERT_TRUE(xdo::ChordUntil(frame_.hwnd(), L"ctrl+d", pump, [&] { return Title() == L"扫描:自定义目标"; }));
  EXPECT_EQ(TickedKeys(), before);
  // Ctrl+V: the file is scanned, the folder walked, the missing path skipped.
  testing_support::TempFolder files;
  const std::wstring file = files / L"样本.txt";
  testing_support::WriteAll(file, std::string("sample"));
  const std::wstring sub = files / L"子目录";
  ASSERT_TRUE(os::MakeFolders(sub));
  testing_support::WriteAll(sub + L"\\内.txt", std::string("inner"));
  SetClipboardFiles({file, sub, files / L"gone.exe"});
  const auto taken = [&] { return page_.srScanResult.ScanStatistics(7).lngTotalFiles; };
  const std::vector<std::wstring> scanned = scan_run_test::ObjectsTaken([&] {
    ASSERT_TRUE(xdo::ChordUntil(frame_.hwnd(), L"ctrl+v", pump, [&] { return taken() >= 2; })) << taken();
  });
  EXPECT_EQ(scanned, (std::vector<std::wstring>{file, sub + L"\\内.txt"}));
  EXPECT_EQ(taken(), 2);
  // Ctrl+Shift+V reaches the main window's keys alone: no run begins.
  const int32_t runs = ScanRunCount();
  testing_support::MainCalls().clear();
  ASSERT_TRUE(xdo::ChordUntil(frame_.hwnd(), L"ctrl+shift+v", pump, [&] { return Contains(testing_support::MainCalls(), L"HandleMainKeys 86 3"); }));
  EXPECT_EQ(ScanRunCount(), runs);
  // Ctrl+S starts a run from the tree, under the custom kind.
  ASSERT_TRUE(xdo::ChordUntil(frame_.hwnd(), L"ctrl+s", pump, [&] { return ScanRunCount() > runs; }));
  EXPECT_EQ(ScanRunCount(), runs + 1);
  EXPECT_EQ(StartLine(), L"开始扫描：自定义目标");
  // F7 in the tree rebuilds it without a tick.
  ASSERT_FALSE(TickedKeys().empty());
  page_.FocusTargets();
  ASSERT_TRUE(xdo::Key(frame_.hwnd(), L"F7"));
  ASSERT_TRUE(PumpUntil([&] { return TickedKeys().empty(); })) << "F7 left ticks";
  EXPECT_NE(page_.fvTargets.GetKeyNode(L"/System"), nullptr);
}

// A folder ticked by Ctrl+D or by a drop is scanned whole: the sub-folders
// the tree has loaded below it show ticked too, as a stored target's do.
TEST_F(SystemScanPageTest, AFolderTickedByCtrlDOrADropShowsItsLoadedSubFoldersTicked) {
  HWND tree = page_.fvTargets.TreeHwnd();  // made anew by a refresh
  const auto loaded_below = [&] {
    page_.fvTargets.SetPath(WindowsFolder());
    HTREEITEM windows = page_.fvTargets.GetKeyNode(WindowsFolder());
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(windows));
    std::vector<HTREEITEM> subs;
    for (HTREEITEM c = TreeView_GetChild(tree, windows); c; c = TreeView_GetNextSibling(tree, c))
      subs.push_back(c);
    return subs;
  };
  const auto unticked = [&](const std::vector<HTREEITEM>& subs) {
    std::vector<std::wstring> keys;
    for (HTREEITEM c : subs)
      if (!page_.fvTargets.NodeChecked(c)) keys.push_back(page_.fvTargets.GetNodeKey(c));
    return keys;
  };
  std::vector<HTREEITEM> subs = loaded_below();
  ASSERT_FALSE(subs.empty()) << "the Windows folder shows no sub-folder";
  ASSERT_EQ(unticked(subs).size(), subs.size());
  SetClipboardText(L"C:\\windows\\");
  page_.FocusTargets();
  ASSERT_TRUE(xdo::ChordUntil(
      frame_.hwnd(), L"ctrl+d", [&](const std::function<bool()>& d) { return PumpUntil(d); },
      [&] { return Ticked(WindowsFolder()); }));
  EXPECT_EQ(unticked(subs), std::vector<std::wstring>{});
  EXPECT_EQ(basDefender::GetTargets(page_.fvTargets, true),
            page_.fvTargets.GetNodeKey(page_.fvTargets.GetKeyNode(WindowsFolder())));

  // The same folder dropped on a tree made afresh.
  page_.RefreshTargets();
  tree = page_.fvTargets.TreeHwnd();
  subs = loaded_below();
  ASSERT_FALSE(subs.empty());
  ASSERT_TRUE(TickedKeys().empty());
  ASSERT_TRUE(DropOnTheTree({WindowsFolder().substr(0, WindowsFolder().size() - 1)}));
  EXPECT_TRUE(Ticked(WindowsFolder()));
  EXPECT_EQ(unticked(subs), std::vector<std::wstring>{});
  EXPECT_EQ(basDefender::GetTargets(page_.fvTargets, true),
            page_.fvTargets.GetNodeKey(page_.fvTargets.GetKeyNode(WindowsFolder())));
}

TEST_F(SystemScanPageTest, TheProgressLineShowsPathsWholeOnlyWhileFocused) {
  const std::wstring path = WindowsFolder() +
                            L"system32\\drivers\\etc\\一个非常非常长的文件夹名称用来测试路径缩短\\"
                            L"又一个非常非常长的文件夹名称用来测试路径缩短的效果\\"
                            L"第三个非常非常长的文件夹名称用来测试路径缩短的效果\\services.txt";
  page_.ShowProgress(path, false);
  const std::wstring shortened = ProgressText();
  EXPECT_NE(shortened, path);
  EXPECT_NE(shortened.find(L"..."), std::wstring::npos) << text::ToUtf8(shortened);
  {
    // The shortened line fits the box's text area in the box's font.
    HWND box = page_.ProgressLine();
    RECT rc{};
    GetClientRect(box, &rc);
    const LRESULT margins = SendMessageW(box, EM_GETMARGINS, 0, 0);
    HDC dc = GetDC(box);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
    const SIZE size = page_check::Extent(dc, shortened);
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    EXPECT_LE(size.cx, rc.right - LOWORD(margins) - HIWORD(margins)) << text::ToUtf8(shortened);
  }
  ASSERT_TRUE(xdo::ClickCentre(page_.ProgressLine()));
  ASSERT_TRUE(PumpUntil([&] { return !page_.ShortenPaths(); }));
  EXPECT_EQ(ProgressText(), path);
  page_.FocusTargets();
  ASSERT_TRUE(PumpUntil([&] { return page_.ShortenPaths(); }));
  EXPECT_EQ(ProgressText(), shortened);
}

TEST_F(SystemScanPageTest, ControlsStandWhereTheLayoutTablePutsThem) {
  const system_scan::Layout& l = page_.LastLayout();
  HWND form = page_.hwnd();
  auto placed = [&](HWND w) {
    RECT rc;
    GetWindowRect(w, &rc);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
  };
  auto expect_at = [&](HWND w, const system_scan::Rect& r, const char* name) {
    const RECT rc = placed(w);
    const double tx = controls::TwipsPerPixelX(), ty = controls::TwipsPerPixelY();
    EXPECT_NEAR(rc.left, r.left / tx, 1.0) << name;
    EXPECT_NEAR(rc.top, r.top / ty, 1.0) << name;
    EXPECT_NEAR(rc.right - rc.left, r.width / tx, 1.0) << name;
    EXPECT_NEAR(rc.bottom - rc.top, r.height / ty, 1.0) << name;
  };
  expect_at(page_.tbCommands.hwnd(), l.toolbar, "toolbar");
  expect_at(page_.picScanProgress.hwnd(), l.box, "animation box");
  expect_at(page_.ProgressLine(), l.progress, "progress line");
  expect_at(page_.tabNavigator.hwnd(), l.tabs, "tabs");
  expect_at(page_.fvTargets.hwnd(), l.tree, "tree");
  expect_at(page_.srScanResult.hwnd(), l.result, "result");
  // The table itself: the toolbar at the bottom, the result control beside the tabs.
  RECT client;
  GetClientRect(form, &client);
  EXPECT_NEAR(l.toolbar.bottom() + 20, client.bottom * controls::TwipsPerPixelY(), 1.0);
  EXPECT_EQ(l.tabs.width, 2695);
  EXPECT_EQ(l.result.left, l.tabs.right() + 60);
  EXPECT_EQ(l.tree.left, l.tabs.left + 60);
}

// At the main window's default size the result beside the targets is
// narrow: its threat commands 忽略 and 信任 still lie whole inside the
// toolbar, the result and the page (the last buttons go on to a second
// row), and the list starts below the toolbar's last row.
TEST(PageCheck, SystemScanResultCommandsAtTheDefaultSize) {
  testing_support::TempFolder folder;
  SetBaseFolder(folder.path());
  os::MakeFolders(ConfigFolder());
  basDefender::OpenSettingsFiles();
  basShortcuts::CreateDefaultShortcuts();
  const frmKorvantaLayout::Rect area = layout_checks::DefaultPageTwips();
  PageFrame frame(L"Korvanta windows - system scan page", controls::PixelsX(area.width),
                  controls::PixelsY(area.height));
  frmSystemScan page;
  frame.AddPage(L"frmSystemScan", page);
  ASSERT_TRUE(frame.ShowPage(L"frmSystemScan"));
  ShowWindow(frame.hwnd(), SW_SHOW);
  testing_support::PumpUntilIdle();
  controls::ucToolbar& bar = page.srScanResult.tbThreats;
  HWND toolbar = bar.ToolbarWindow();
  for (int32_t command : {scan_result::kCmdIgnore, scan_result::kCmdTrust}) {
    RECT button{};
    ASSERT_TRUE(SendMessageW(toolbar, TB_GETRECT, command, reinterpret_cast<LPARAM>(&button)));
    MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(&button), 2);
    EXPECT_TRUE(layout_checks::InsideUpTo(button, toolbar, page.hwnd()))
        << "command " << command << " at " << layout_checks::RectText(button);
  }
  RECT bar_rect{}, list{};
  GetWindowRect(toolbar, &bar_rect);
  GetWindowRect(page.srScanResult.lvScanResults.hwnd(), &list);
  EXPECT_GE(list.top, bar_rect.top + bar.ToolbarHeight()) << "the list covers a row of commands";
  EXPECT_NE(page_check::KeepPicture(frame.hwnd(), "system-scan-default-size"), L"");
  page.Unload();
}

}  // namespace

// The page check: every text of the page's standard windows fits, and a
// picture of the page with ticks is kept (96 DPI here, 120 through
// page_check_win_test.sh).
TEST(PageCheck, SystemScanPage) {
  testing_support::TempFolder folder;
  SetBaseFolder(folder.path());
  os::MakeFolders(ConfigFolder());
  basDefender::OpenSettingsFiles();
  basShortcuts::CreateDefaultShortcuts();
  PageFrame frame(L"Korvanta windows - system scan page", 900, 560);
  frmSystemScan page;
  frame.AddPage(L"frmSystemScan", page);
  ASSERT_TRUE(frame.ShowPage(L"frmSystemScan"));
  ShowWindow(frame.hwnd(), SW_SHOW);
  page.SaveScanTargets(7, WindowsFolder() + L"|/Memory");
  page.ScanTargetsEx(7, L"", false);
  testing_support::PumpUntilIdle();
  std::wstring problems;
  // The tree and the list lie inside the tab control by design, as the
  // result control's pages inside its tabs.
  const std::vector<std::wstring> inside = {
      L"fvTargets overlaps tabNavigator", L"lvShortcuts2 overlaps tabNavigator",
      L"fraThreats overlaps tabItems",    L"fraLogs overlaps tabItems",
      L"fraStatistics overlaps tabItems"};
  for (const std::wstring& p : page_check::Problems(page.hwnd()))
    if (!Contains(inside, p)) problems += p + L"\n";
  EXPECT_EQ(problems, L"");
  EXPECT_NE(page_check::KeepPicture(frame.hwnd(), "system-scan"), L"");
  page.Unload();
}
