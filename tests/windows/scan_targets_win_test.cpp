// The scan-target picker on Wine's tree view over the drives of the prefix,
// and the flat-border rules on the demo host page that shows it. The page's
// own source is built in here, so the test drives exactly what the demo
// shows.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../controls/demo/scan_targets_page.cpp"
#include "controls/base/control_host.h"
#include "controls/tree/folder_tree.h"
#include "foundation/text_codec.h"
#include "support/gui_support.h"
#include "windows/targets/scan_target_tree.h"

namespace {

using basDefender::GetTargets;
using basDefender::SetTargets;
using testing_support::DibColour;
using testing_support::PeekClient;
using testing_support::PumpUntilIdle;

std::wstring WindowsFolderKey() {
  wchar_t folder[MAX_PATH] = {};
  GetWindowsDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\";
}

// A shown form (twips as the demo's page) with its control host.
struct PageForm {
  testing_support::TestWindow window{{}, L"Korvanta windows - targets",
                                     WS_POPUP | WS_BORDER | WS_CLIPCHILDREN,
                                     static_cast<int>(9000 / controls::TwipsPerPixelX()),
                                     static_cast<int>(6000 / controls::TwipsPerPixelY())};
  controls::ControlHost host{window.hwnd()};
  PageForm() { SetWindowPos(window.hwnd(), HWND_TOPMOST, 20, 20, 0, 0, SWP_NOSIZE); }
  HWND hwnd() const { return window.hwnd(); }
};

struct TreeForm : PageForm {
  controls::ucFolderView tree;
  TreeForm() {
    tree.Create(host, L"fvTargets", 240, 240, 4800, 5500);
    basDefender::InitTargetTree(tree);
  }
  bool Ticked(const std::wstring& key) const {
    HTREEITEM node = tree.GetKeyNode(key);
    return node && tree.NodeChecked(node);
  }
  std::wstring Text(HTREEITEM node) const {
    wchar_t text[260] = {};
    TVITEMW item{};
    item.mask = TVIF_HANDLE | TVIF_TEXT;
    item.hItem = node;
    item.pszText = text;
    item.cchTextMax = 260;
    SendMessageW(tree.TreeHwnd(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return text;
  }
};

TEST(ScanTargetTree, PseudoTargetNodesFollowTheDrivesWithTickBoxes) {
  TreeForm f;
  const LONG_PTR style = GetWindowLongPtrW(f.tree.TreeHwnd(), GWL_STYLE);
  EXPECT_TRUE(style & TVS_CHECKBOXES);
  EXPECT_TRUE(style & TVS_SINGLEEXPAND);
  EXPECT_TRUE(style & TVS_TRACKSELECT);
  EXPECT_TRUE(style & TVS_HASLINES);
  EXPECT_TRUE(style & TVS_HASBUTTONS);
  EXPECT_TRUE(f.tree.AutoCheckChildren());
  std::vector<std::wstring> keys, texts;
  for (auto c = TreeView_GetChild(f.tree.TreeHwnd(), f.tree.RootNode()); c;
       c = TreeView_GetNextSibling(f.tree.TreeHwnd(), c)) {
    keys.push_back(f.tree.GetNodeKey(c));
    texts.push_back(f.Text(c));
    EXPECT_EQ(f.tree.StateIndex(c), 1) << text::ToUtf8(keys.back());
  }
  ASSERT_GE(keys.size(), 4u);
  EXPECT_EQ(std::vector<std::wstring>(keys.end() - 3, keys.end()),
            (std::vector<std::wstring>{L"/Memory", L"/Registry", L"/System"}));
  EXPECT_EQ(std::vector<std::wstring>(texts.end() - 3, texts.end()),
            (std::vector<std::wstring>{L"内存区", L"注册表", L"系统区"}));
  EXPECT_EQ(keys.front(), L"C:\\");
}

TEST(ScanTargetTree, TheWindowsFolderAndTheMemoryTickWithEverySwitchOff) {
  TreeForm f;
  SetTargets(f.tree, WindowsFolderKey() + L"|/Memory", false, false, false);
  EXPECT_TRUE(f.Ticked(WindowsFolderKey()));
  EXPECT_TRUE(f.Ticked(L"/Memory"));
  EXPECT_FALSE(f.Ticked(L"/Registry"));
  EXPECT_FALSE(f.Ticked(L"C:\\"));
  // In the order the tree added the nodes: the pseudo-targets came with the
  // drives, the folder when its drive was opened.
  EXPECT_EQ(GetTargets(f.tree, true), L"/Memory|" + WindowsFolderKey());
  // The switches tick the pseudo-targets; a new text unticks the rest first.
  SetTargets(f.tree, L"C:\\", true, true, false);
  EXPECT_TRUE(f.Ticked(L"C:\\"));
  EXPECT_TRUE(f.Ticked(L"/Memory"));
  EXPECT_TRUE(f.Ticked(L"/Registry"));
  EXPECT_FALSE(f.Ticked(L"/System"));
  // An empty text changes nothing, switches included.
  SetTargets(f.tree, L"", false, false, true);
  EXPECT_TRUE(f.Ticked(L"/Memory"));
  EXPECT_FALSE(f.Ticked(L"/System"));
}

// A folder ticked again keeps its tick and its children end ticked with it;
// ticks outside the text go, also those of the folder's ancestors.
TEST(ScanTargetTree, ATextTickedAgainLeavesExactlyItsFoldersAndTheirChildrenTicked) {
  TreeForm f;
  const std::wstring windows = WindowsFolderKey(), system32 = windows + L"system32\\";
  const std::wstring users = L"C:\\users\\";
  f.tree.SetPath(system32);
  f.tree.SetPath(users);
  ASSERT_NE(f.tree.GetKeyNode(system32), nullptr);
  // Ticked one by one, as a drop ticks them: system32 stays unticked.
  f.tree.SetAutoCheckChildren(false);
  f.tree.SetNodeChecked(f.tree.GetKeyNode(windows), true);
  f.tree.SetNodeChecked(f.tree.GetKeyNode(users), true);
  f.tree.SetAutoCheckChildren(true);
  ASSERT_FALSE(f.Ticked(system32));
  SetTargets(f.tree, windows, false, false, false);
  EXPECT_TRUE(f.Ticked(windows));
  EXPECT_TRUE(f.Ticked(system32));
  EXPECT_FALSE(f.Ticked(users));
  EXPECT_EQ(GetTargets(f.tree, true), windows);
  // The drive ticked with everything under it, then the folder alone.
  f.tree.SetNodeChecked(f.tree.GetKeyNode(L"C:\\"), true);
  ASSERT_TRUE(f.Ticked(users));
  SetTargets(f.tree, windows, false, false, false);
  EXPECT_FALSE(f.Ticked(L"C:\\"));
  EXPECT_FALSE(f.Ticked(users));
  EXPECT_TRUE(f.Ticked(system32));
  EXPECT_EQ(GetTargets(f.tree, true), windows);
}

TEST(ScanTargetTree, EveryDeepFolderOfTheTextIsTickedOnAFreshTree) {
  // Deep folders on two drives when the script gave them (links in the
  // prefix's dosdevices), else two deep folders of drive C.
  const wchar_t* given = _wgetenv(L"KORVANTA_TARGET_FOLDERS");
  const std::wstring targets =
      given ? std::wstring(given)
            : L"C:\\users\\Public\\Music\\|" + WindowsFolderKey() + L"system32\\drivers\\";
  TreeForm f;
  SetTargets(f.tree, targets, false, false, false);
  for (const std::wstring& entry : basDefender::SplitTargets(targets, L"(test)"))
    EXPECT_TRUE(f.Ticked(entry)) << text::ToUtf8(entry);
  EXPECT_TRUE(text::EqualsNoCase(GetTargets(f.tree, false), targets)) << text::ToUtf8(GetTargets(f.tree, false));
}

// The keys of the loaded sub-folders under a node that show unticked.
std::vector<std::wstring> UntickedBelow(const TreeForm& f, HTREEITEM node) {
  std::vector<std::wstring> unticked;
  for (auto c = TreeView_GetChild(f.tree.TreeHwnd(), node); c;
       c = TreeView_GetNextSibling(f.tree.TreeHwnd(), c)) {
    if (f.tree.StateIndex(c) != 2) unticked.push_back(f.tree.GetNodeKey(c));
    for (std::wstring& key : UntickedBelow(f, c)) unticked.push_back(std::move(key));
  }
  return unticked;
}

// A stored drive shows what it scans: every sub-folder the tree has loaded
// under it shows ticked, whether the caller lets ticks follow to children
// (the system scan page does not while it puts stored targets in) and
// whether a later entry loads more folders inside it.
TEST(ScanTargetTree, AStoredDriveShowsEveryLoadedSubFolderTicked) {
  const std::wstring windows = WindowsFolderKey(), system32 = windows + L"system32\\";
  const struct {
    bool auto_check;
    bool loaded_before;  // the drive's folders and system32's were open already
    std::wstring text;
  } cases[] = {
      {false, true, L"C:\\"},
      {true, true, L"C:\\"},
      {false, false, L"C:\\|" + system32},
      {true, false, L"C:\\|" + system32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.text) + (c.auto_check ? " auto" : " by hand"));
    TreeForm f;
    if (c.loaded_before) f.tree.SetPath(system32);
    f.tree.SetAutoCheckChildren(c.auto_check);
    SetTargets(f.tree, c.text, false, false, false);
    HTREEITEM drive = f.tree.GetKeyNode(L"C:\\");
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(f.tree.StateIndex(drive), 2);
    ASSERT_NE(f.tree.GetKeyNode(system32), nullptr) << "system32 was not loaded";
    EXPECT_EQ(UntickedBelow(f, drive), std::vector<std::wstring>{});
    EXPECT_EQ(GetTargets(f.tree, true), L"C:\\");
  }
}

TEST(ScanTargetTree, ATickedDriveWithLoadedFoldersGivesTheDriveAloneAndNothingGivesEmpty) {
  TreeForm f;
  EXPECT_EQ(GetTargets(f.tree, true), L"");
  f.tree.SetPath(WindowsFolderKey());
  HTREEITEM drive = f.tree.GetKeyNode(L"C:\\");
  f.tree.SetNodeChecked(drive, true);
  ASSERT_TRUE(f.Ticked(WindowsFolderKey()));  // ticked with the drive
  f.tree.SetNodeChecked(f.tree.GetKeyNode(L"/Memory"), true);
  EXPECT_EQ(GetTargets(f.tree, false), L"C:\\");
  EXPECT_EQ(GetTargets(f.tree, true), L"C:\\|/Memory");
  // A fresh tree after a refresh: nothing ticked, the pseudo-targets back.
  basDefender::RefreshTargetTree(f.tree);
  EXPECT_EQ(GetTargets(f.tree, true), L"");
  EXPECT_NE(f.tree.GetKeyNode(L"/System"), nullptr);
}

// The demo page as the controls demo shows it.
struct DemoForm : PageForm {
  DemoPage page;
  DemoForm() {
    page.form = hwnd();
    page.host = &host;
    BuildPage_scan_targets(page);
    PumpUntilIdle();
  }
  HWND Named(const wchar_t* name) const {
    HWND found = nullptr;
    controls::ForEachControl(hwnd(), [&](const controls::ControlInfo& info) {
      if (info.name == name) found = info.hwnd;
    });
    return found;
  }
  // The page keeps its border objects last.
  std::vector<std::unique_ptr<controls::cBorderEx>>& Borders() {
    return *static_cast<std::vector<std::unique_ptr<controls::cBorderEx>>*>(page.kept.back().get());
  }
};

uint32_t Face() { return DibColour(GetSysColor(COLOR_BTNFACE)); }

// The right-hand column of a button: the flat look paints it in the face
// colour, the system's own look shows its dark edge there.
uint32_t RightEdge(HWND button) {
  RECT rc;
  GetClientRect(button, &rc);
  return PeekClient(button).At(rc.right - 1, rc.bottom / 2);
}

TEST(ScanTargetsPage, ShowsTheTickedTargetsText) {
  DemoForm f;
  HWND text = f.Named(L"txtTargets");
  ASSERT_NE(text, nullptr);
  wchar_t shown[512] = {};
  GetWindowTextW(text, shown, 512);
  EXPECT_TRUE(text::EqualsNoCase(shown, L"/Memory|" + std::wstring(kScanTargetsPageFolder)))
      << text::ToUtf8(shown);
}

TEST(ScanTargetsPage, FlatBordersRingTheComboAndTheTaggedButtonOnlyAndLetGoAtUnload) {
  DemoForm f;
  HWND combo = f.Named(L"cboSpeed"), ok = f.Named(L"cmdOK"), cancel = f.Named(L"cmdCancel"),
       text = f.Named(L"txtTargets");
  ASSERT_TRUE(combo && ok && cancel && text);
  std::vector<HWND> ringed;
  for (const auto& b : f.Borders()) ringed.push_back(b->ControlWindow());
  EXPECT_EQ(ringed, (std::vector<HWND>{text, combo, ok}));

  RedrawWindow(f.hwnd(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpUntilIdle();
  RECT rc;
  GetClientRect(combo, &rc);
  EXPECT_EQ(PeekClient(combo).At(0, rc.bottom / 2), Face());
  EXPECT_EQ(RightEdge(ok), Face());
  EXPECT_NE(RightEdge(cancel), Face());

  // The page unloads: its border objects go, and the button paints itself.
  f.Borders().clear();
  RedrawWindow(ok, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  PumpUntilIdle();
  EXPECT_EQ(RightEdge(ok), RightEdge(cancel));
  EXPECT_NE(RightEdge(ok), Face());

  // Without the text-box switch the text box is left out; with a theme only
  // text boxes are chosen.
  std::vector<std::unique_ptr<controls::cBorderEx>> again;
  basHelper::ApplyFlatBorders(f.hwnd(), again, false);
  ringed.clear();
  for (const auto& b : again) ringed.push_back(b->ControlWindow());
  EXPECT_EQ(ringed, (std::vector<HWND>{combo, ok}));
  basHelper::SetThemeActive(true);
  basHelper::ApplyFlatBorders(f.hwnd(), again, true);
  basHelper::SetThemeActive(false);
  ringed.clear();
  for (const auto& b : again) ringed.push_back(b->ControlWindow());
  EXPECT_EQ(ringed, std::vector<HWND>{text});
}

}  // namespace
