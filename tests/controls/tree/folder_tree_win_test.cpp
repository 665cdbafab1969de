// The folder tree on a real tree view over real folders (a tree the test makes
// in drive C:), driven by posted clicks and keys through the program's loop.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "controls/base/screen_units.h"
#include "controls/edit/key_filter.h"
#include "controls/tree/folder_tree.h"
#include "foundation/text_codec.h"
#include "support/gui_support.h"

namespace {

namespace fs = std::filesystem;
using controls::ucFolderView;

// C:\korvanta-ft-<pid>\ with:
//   alpha\one\deep\  alpha\two\  beta\  gamma\hid\ (hidden, its only one)
//   gone\sub\  src\a\ src\b\  mirror\a\ mirror\b\ mirror\c\  한글\inner\  note.txt
class FolderFixture {
 public:
  // The process id in the name keeps test runs side by side apart, and the first remove_all clears
  // what an earlier run with the same id left. Only the deepest folders are listed, as
  // create_directories makes those above them.
  FolderFixture() {
    base_ = L"C:\\korvanta-ft-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    fs::remove_all(base_);
    for (const wchar_t* d : {L"alpha\\one\\deep", L"alpha\\two", L"beta", L"gamma\\hid",
                             L"gone\\sub", L"src\\a", L"src\\b", L"mirror\\a", L"mirror\\b",
                             L"mirror\\c", L"한글\\inner"})
      fs::create_directories(base_ + d);
    SetFileAttributesW((base_ + L"gamma\\hid").c_str(), FILE_ATTRIBUTE_HIDDEN);
    // A plain file beside the folders: a tree that listed files as well would fail the comparison
    // of names. The handle is closed at once because it was opened without sharing and would block
    // the removal.
    HANDLE f = CreateFileW((base_ + L"note.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           0, nullptr);
    CloseHandle(f);
  }
  ~FolderFixture() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  const std::wstring& base() const { return base_; }

 private:
  std::wstring base_;
};

// A real tree on its own popup window, with every event it subscribes to written to one log, so
// that tests can check both which events came and in what order. The connections are declared
// after the log and the tree and are therefore destroyed before them. Setup calls such as SetPath
// raise events too, so tests clear the log just before the step they examine.
struct TreeForm {
  testing_support::TestWindow form{{}, L"Korvanta folder tree", WS_POPUP | WS_BORDER, 420, 640};
  controls::ControlHost host{form.hwnd()};
  ucFolderView tree;
  std::vector<std::wstring> log;  // the events, in order
  std::vector<Event<const std::wstring&>::Connection> c1;
  Event<const std::wstring&, bool&>::Connection before;
  Event<HTREEITEM>::Connection check;
  Event<>::Connection right, refresh;
  // Copied into the cancel argument at every ChangeBefore. It is not reset by use: a test that
  // sets it must clear it before a change is to go through.
  bool cancel_next = false;

  TreeForm() {
    // Sizes are passed in twips, so the pixel values are multiplied up: 400 by 620 pixels inside
    // the 420 by 640 form.
    tree.Create(host, L"fvTest", 0, 0, 400 * controls::TwipsPerPixelX(),
                620 * controls::TwipsPerPixelY());
    c1.push_back(tree.ChangeAfter.Subscribe([this](const std::wstring& old) {
      log.push_back(L"after " + old);
    }));
    before = tree.ChangeBefore.Subscribe([this](const std::wstring& next, bool& cancel) {
      log.push_back(L"before " + next);
      cancel = cancel_next;
    });
    check = tree.NodeCheck.Subscribe(
        [this](HTREEITEM node) { log.push_back(L"check " + tree.GetNodeKey(node)); });
    right = tree.RightClick.Subscribe([this] { log.push_back(L"right"); });
    refresh = tree.RequireRefresh.Subscribe([this] { log.push_back(L"refresh"); });
  }
  HWND tv() const { return tree.TreeHwnd(); }
  HTREEITEM Node(const std::wstring& key) const { return tree.GetKeyNode(key); }
  void Expand(HTREEITEM node) {
    // Sent, not posted, so the expansion is finished when this returns and the children can be
    // read at once.
    SendMessageW(tv(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node));
  }
  std::vector<HTREEITEM> Children(HTREEITEM node) const {
    std::vector<HTREEITEM> out;
    // Direct children only, in display order, so comparing the vector checks the order as well as
    // the set.
    for (auto c = TreeView_GetChild(tv(), node); c; c = TreeView_GetNextSibling(tv(), c))
      out.push_back(c);
    return out;
  }
  std::wstring Text(HTREEITEM node) const {
    wchar_t text[260] = {};
    TVITEMW item{};
    item.mask = TVIF_HANDLE | TVIF_TEXT;
    item.hItem = node;
    item.pszText = text;
    item.cchTextMax = 260;
    SendMessageW(tv(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return text;
  }
  TVITEMW Item(HTREEITEM node) const {
    TVITEMW item{};
    // These masks fetch lParam, the node's index, and cChildren, which tells whether the node has
    // an expand button.
    item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_CHILDREN;
    item.hItem = node;
    SendMessageW(tv(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return item;
  }
  // A point of the node's row that the tree reports with these hit flags.
  POINT PointOn(HTREEITEM node, UINT flag) {
    // The node must be on view first, as the tree view gives no rectangle for an item that is not
    // visible.
    tree.EnsureVisable(node);
    RECT rc{};
    TreeView_GetItemRect(tv(), node, &rc, TRUE);
    // The rectangle covers only the text, but the scan starts at the left edge of the window, so
    // it crosses the button, check box and icon before the label. The first x whose hit test names
    // this node with the wanted flag is used.
    for (int x = 0; x < rc.right; ++x) {
      TVHITTESTINFO hit{};
      hit.pt = {x, (rc.top + rc.bottom) / 2};
      if (TreeView_HitTest(tv(), &hit) == node && (hit.flags & flag)) return hit.pt;
    }
    ADD_FAILURE() << "no point with flag " << flag;
    return {0, 0};
  }
  // The messages are queued and then pumped, so they take the route of real input through the
  // program's loop. Sending them would go straight to the window and miss whatever acts in the
  // loop.
  void Post(UINT down, UINT up, POINT at) {
    PostMessageW(tv(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    PostMessageW(tv(), down, down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageW(tv(), up, 0, MAKELPARAM(at.x, at.y));
    controls::ProcessWaitingMessages();
  }
  void ClickBox(HTREEITEM node) {
    Post(WM_LBUTTONDOWN, WM_LBUTTONUP, PointOn(node, TVHT_ONITEMSTATEICON));
  }
  void Press(UINT vk) {
    // The key goes to whichever window has the focus, so call Focus before this.
    testing_support::PostKey(GetFocus(), vk);
    controls::ProcessWaitingMessages();
  }
  void Focus() {
    SetForegroundWindow(form.hwnd());
    SetFocus(tv());
    // Activation messages are worked off here, before a test clears the log and starts pressing
    // keys.
    testing_support::PumpUntilIdle();
  }
};

TEST(FolderTree, ComputerRootPutsDrivesAtTheirLetterAndHasNoKey) {
  TreeForm f;
  ASSERT_TRUE(f.tree.Initialize(L""));
  EXPECT_FALSE(f.tree.Initialize(L""));  // once only
  EXPECT_TRUE(f.log.empty()) << "filling raises nothing";
  // Bit i tells whether letter i exists, so the loop checks both that present drives have a node
  // and that absent ones have none.
  const DWORD mask = GetLogicalDrives();
  std::vector<HTREEITEM> drives;
  for (int i = 0; i < 26; ++i) {
    const std::wstring key{static_cast<wchar_t>(L'A' + i), L':', L'\\'};
    HTREEITEM node = f.Node(key);
    if (!(mask & (1u << i))) {
      EXPECT_EQ(node, nullptr) << i;
      continue;
    }
    ASSERT_NE(node, nullptr) << i;
    // The index follows the letter, not the position: C: carries 2 even when it is the first drive
    // shown.
    EXPECT_EQ(f.Item(node).lParam, i);
    EXPECT_EQ(f.tree.GetNodeKey(node), key);
    EXPECT_EQ(TreeView_GetParent(f.tv(), node), f.tree.RootNode());
    drives.push_back(node);
  }
  // The nodes were collected from A to Z, so equality also demands that order and no other child
  // under the root.
  EXPECT_EQ(f.Children(f.tree.RootNode()), drives);
  EXPECT_EQ(f.tree.GetNodeKey(f.tree.RootNode()), L"");
  // Index nodes count from 1 over the drives that exist, so 1 is the first drive present, whatever
  // its letter.
  EXPECT_EQ(f.tree.GetIndexNode(1), drives.front());
  EXPECT_EQ(f.tree.GetIndexNode(0), nullptr);
  EXPECT_EQ(f.tree.GetKeyNode(L"c:\\"), f.Node(L"C:\\"));
  EXPECT_EQ(f.tree.GetKeyNode(L"no such key"), nullptr);
}

TEST(FolderTree, ExpansionListsSortedSubFoldersWithButtonsOnlyWhereOneIsBelow) {
  FolderFixture dirs;
  TreeForm f;
  ASSERT_TRUE(f.tree.Initialize(L""));
  // Going to the path loads each level on the way, which is why the base folder has a node to look
  // up below.
  f.tree.SetPath(dirs.base());
  HTREEITEM base = f.Node(dirs.base());
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(f.tree.Path(), dirs.base());
  f.Expand(base);

  // The folders a plain listing finds, in the tree's order.
  std::vector<std::wstring> expected;
  for (const auto& e : fs::directory_iterator(dirs.base()))
    if (e.is_directory()) expected.push_back(e.path().filename().wstring());
  std::vector<std::wstring> shown;
  for (HTREEITEM c : f.Children(base)) shown.push_back(f.Text(c));
  std::vector<std::wstring> sorted_expected = expected;
  // A directory iterator promises no order, so the names are sorted with lstrcmpiW, which ignores
  // case and follows the user's locale.
  std::sort(sorted_expected.begin(), sorted_expected.end(),
            [](const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) < 0; });
  EXPECT_EQ(shown, sorted_expected);
  // alpha, beta, gamma, gone, src, mirror and 한글. The fixed number also catches a listing that is
  // empty on both sides.
  EXPECT_EQ(shown.size(), 7u);

  // beta has nothing below it and gets no button; gamma gets one although its only sub-folder is
  // hidden.
  struct ButtonCase {
    const wchar_t* name;
    int children;
  } cases[] = {{L"alpha", 1}, {L"beta", 0}, {L"gamma", 1}, {L"한글", 1}, {L"gone", 1}};
  for (const auto& c : cases)
    EXPECT_EQ(f.Item(f.Node(dirs.base() + c.name + L"\\")).cChildren, c.children) << c.name;

  // The hidden folder is listed; the Hangul key names the real folder.
  f.Expand(f.Node(dirs.base() + L"gamma\\"));
  EXPECT_NE(f.Node(dirs.base() + L"gamma\\hid\\"), nullptr);
  const std::wstring hangul = dirs.base() + L"한글\\";
  EXPECT_TRUE(GetFileAttributesW(hangul.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(f.tree.PathIsValid(hangul));
  f.Expand(f.Node(hangul));
  EXPECT_NE(f.Node(hangul + L"inner\\"), nullptr);
  EXPECT_FALSE(f.tree.PathIsValid(dirs.base() + L"missing\\"));

  // A folder that can no longer be listed loses its button.
  fs::remove_all(dirs.base() + L"gone");
  // This node was listed while the folder existed, so it still shows a button until the expansion
  // tries to read the folder.
  HTREEITEM gone = f.Node(dirs.base() + L"gone\\");
  f.Expand(gone);
  EXPECT_EQ(f.Item(gone).cChildren, 0);
  EXPECT_TRUE(f.Children(gone).empty());
}

TEST(FolderTree, TickingReachesLoadedAndLaterChildrenAndAMouseUntickClearsOnlyTheParent) {
  FolderFixture dirs;
  TreeForm f;
  ASSERT_TRUE(f.tree.Initialize(L""));
  f.tree.SetCheckBoxes(true);
  f.tree.SetAutoCheckChildren(true);
  f.tree.SetPath(dirs.base());
  HTREEITEM base = f.Node(dirs.base());
  f.Expand(base);
  f.tree.SetNodeChecked(base, true);
  HTREEITEM alpha = f.Node(dirs.base() + L"alpha\\");
  EXPECT_TRUE(f.tree.NodeChecked(alpha));
  f.Expand(alpha);  // loaded later: takes the tick
  HTREEITEM one = f.Node(dirs.base() + L"alpha\\one\\"), two = f.Node(dirs.base() + L"alpha\\two\\");
  EXPECT_TRUE(f.tree.NodeChecked(one));
  EXPECT_TRUE(f.tree.NodeChecked(two));
  f.Expand(one);
  EXPECT_TRUE(f.tree.NodeChecked(f.Node(dirs.base() + L"alpha\\one\\deep\\")));

  // Kept to show later that a click on a box does not move the selection.
  HTREEITEM selected = f.tree.SelectedNode();
  f.log.clear();
  f.ClickBox(two);
  // One entry only: clearing the parent's tick raises no event of its own.
  EXPECT_EQ(f.log, std::vector<std::wstring>{L"check " + dirs.base() + L"alpha\\two\\"});
  EXPECT_FALSE(f.tree.NodeChecked(two));
  EXPECT_FALSE(f.tree.NodeChecked(alpha)) << "its folder is unticked";
  EXPECT_TRUE(f.tree.NodeChecked(one)) << "the folder's other sub-folders keep theirs";
  EXPECT_TRUE(f.tree.NodeChecked(base)) << "nothing above the folder is touched";
  EXPECT_EQ(f.tree.SelectedNode(), selected) << "the tree never saw the click";

  f.ClickBox(alpha);  // ticks alpha and everything loaded below it
  EXPECT_TRUE(f.tree.NodeChecked(alpha));
  EXPECT_TRUE(f.tree.NodeChecked(two));
  f.ClickBox(one);  // a ticked parent is unticked whichever way the child goes
  EXPECT_FALSE(f.tree.NodeChecked(one));
  // Unticking goes down as well: deep was ticked by the click on alpha and loses its tick together
  // with one.
  EXPECT_FALSE(f.tree.NodeChecked(f.Node(dirs.base() + L"alpha\\one\\deep\\")));
  EXPECT_FALSE(f.tree.NodeChecked(alpha));
  EXPECT_TRUE(f.tree.NodeChecked(two));
}

TEST(FolderTree, PathWithOrWithoutSeparatorGoesTheSameWayAndLoadsUnticked) {
  FolderFixture dirs;
  TreeForm f;
  ASSERT_TRUE(f.tree.Initialize(L""));
  f.tree.SetCheckBoxes(true);
  f.tree.SetAutoCheckChildren(true);
  f.tree.SetNodeChecked(f.Node(L"C:\\"), true);
  f.tree.SetPath(L"C:\\Windows");
  const std::wstring windows = f.tree.Path();  // the key names the folder as it is spelt
  EXPECT_TRUE(text::EqualsNoCase(windows, L"C:\\Windows\\")) << windows;
  // Back to the drive first, so that the second spelling really has to travel and cannot pass by
  // staying put.
  f.tree.SetPath(L"C:\\");
  f.tree.SetPath(L"C:\\Windows\\");
  EXPECT_EQ(f.tree.Path(), windows);
  EXPECT_TRUE(f.tree.NodeChecked(f.Node(L"C:\\")));
  EXPECT_FALSE(f.tree.NodeChecked(f.Node(L"C:\\Windows\\")));
  EXPECT_TRUE(f.tree.AutoCheckChildren()) << "restored after the walk";

  f.tree.SetPath(dirs.base() + L"alpha\\one");
  EXPECT_EQ(f.tree.Path(), dirs.base() + L"alpha\\one\\");
  EXPECT_FALSE(f.tree.NodeChecked(f.Node(dirs.base())));
  EXPECT_FALSE(f.tree.PathIsRoot());
  EXPECT_EQ(f.tree.Go(0), 0);
  EXPECT_EQ(f.tree.Path(), dirs.base() + L"alpha\\");
  f.tree.SetPath(L"C:\\");
  EXPECT_TRUE(f.tree.PathParentIsRoot());
  f.tree.Go(0);  // its parent is the root: stays
  EXPECT_EQ(f.tree.Path(), L"C:\\");
  // Relies on this path being absent from the machine. A walk that finds no node leaves nothing
  // selected.
  f.tree.SetPath(L"Q:\\nowhere");
  EXPECT_EQ(f.tree.SelectedNode(), nullptr);
}

TEST(FolderTree, RightAndMiddleClicksLeaveTheSelectionAndSpaceActsAsABoxClick) {
  FolderFixture dirs;
  TreeForm f;
  ASSERT_TRUE(f.tree.Initialize(L""));
  f.tree.SetCheckBoxes(true);
  f.tree.SetAutoCheckChildren(true);
  f.tree.SetPath(dirs.base() + L"alpha");
  HTREEITEM alpha = f.tree.SelectedNode();
  f.Expand(alpha);
  HTREEITEM two = f.Node(dirs.base() + L"alpha\\two\\");
  f.log.clear();
  f.Post(WM_RBUTTONDOWN, WM_RBUTTONUP, f.PointOn(two, TVHT_ONITEMLABEL));
  // Nothing but the right click is logged, so no change of selection was even proposed.
  EXPECT_EQ(f.log, std::vector<std::wstring>{L"right"});
  f.Post(WM_MBUTTONDOWN, WM_MBUTTONUP, f.PointOn(two, TVHT_ONITEMLABEL));
  EXPECT_EQ(f.tree.SelectedNode(), alpha);
  // This also shows that the label point used above does hit the node, so the earlier clicks did
  // not simply miss.
  f.Post(WM_LBUTTONDOWN, WM_LBUTTONUP, f.PointOn(two, TVHT_ONITEMLABEL));  // a plain click selects
  EXPECT_EQ(f.tree.SelectedNode(), two);

  // alpha is expanded, so this ticks two as well, and the first Space therefore unticks it. Space
  // acts on two because the plain click left it selected.
  f.tree.SetNodeChecked(alpha, true);
  f.Focus();
  f.log.clear();
  f.Press(VK_SPACE);
  EXPECT_EQ(f.log, std::vector<std::wstring>{L"check " + dirs.base() + L"alpha\\two\\"});
  EXPECT_FALSE(f.tree.NodeChecked(two)) << "the space key clears the box";
  EXPECT_FALSE(f.tree.NodeChecked(alpha)) << "and the parent, no longer whole";
  EXPECT_TRUE(f.tree.NodeChecked(f.Node(dirs.base() + L"alpha\\one\\"))) << "its other sub-folders stay";
  f.log.clear();
  f.Press(VK_SPACE);  // once more: ticked again, the parent stays cleared
  EXPECT_EQ(f.log, std::vector<std::wstring>{L"check " + dirs.base() + L"alpha\\two\\"});
  EXPECT_TRUE(f.tree.NodeChecked(two));
  EXPECT_FALSE(f.tree.NodeChecked(alpha));

  f.tree.SetCheckBoxes(false);
  for (HTREEITEM n : {alpha, two, f.Node(L"C:\\"), f.Node(dirs.base())}) {
    EXPECT_FALSE(f.tree.NodeChecked(n));
    // State index 0 means no state image at all, whether the node was ticked before or not.
    EXPECT_EQ(f.tree.StateIndex(n), 0);
  }
}

TEST(FolderTree, CancelInChangeBeforeKeepsTheOldNodeAndTheRootRaisesNothing) {
  TreeForm f;
  ASSERT_TRUE(f.tree.Initialize(L""));
  f.tree.SetPath(L"C:\\");
  HTREEITEM c = f.tree.SelectedNode();
  f.Focus();
  f.log.clear();
  f.cancel_next = true;
  f.Press(VK_DOWN);  // through the key filter to the tree
  EXPECT_EQ(f.tree.SelectedNode(), c);
  // Only ChangeBefore came: a cancelled change must not raise ChangeAfter.
  ASSERT_EQ(f.log.size(), 1u);
  EXPECT_EQ(f.log[0].rfind(L"before ", 0), 0u);
  f.cancel_next = false;
  f.log.clear();
  f.Press(VK_DOWN);
  HTREEITEM next = f.tree.SelectedNode();
  EXPECT_NE(next, c);
  EXPECT_EQ(f.log, (std::vector<std::wstring>{L"before " + f.tree.GetNodeKey(next), L"after C:\\"}));
  f.log.clear();
  f.tree.SetSelectedNode(f.tree.RootNode());
  EXPECT_TRUE(f.log.empty());
}

TEST(FolderTree, MirroredSubFoldersAreSkipped) {
  FolderFixture dirs;
  TreeForm f;
  ASSERT_TRUE(f.tree.Initialize(L""));
  f.tree.SetDuplicateSourcePath(dirs.base() + L"src\\");
  f.tree.SetDuplicateDestinationPath(dirs.base() + L"MIRROR\\");
  f.tree.SetPath(dirs.base() + L"src");
  f.Expand(f.tree.SelectedNode());
  f.tree.SetPath(dirs.base() + L"mirror");
  HTREEITEM mirror = f.tree.SelectedNode();
  f.Expand(mirror);
  std::vector<std::wstring> names;
  for (HTREEITEM n : f.Children(mirror)) names.push_back(f.Text(n));
  EXPECT_EQ(names, std::vector<std::wstring>{L"c"});
}

TEST(FolderTree, FolderRootWithoutSeparatorListsItsChildrenWithSeparatedKeys) {
  FolderFixture dirs;
  TreeForm f;
  // base() ends with a separator; it is cut off to get a root key without one.
  const std::wstring root = dirs.base().substr(0, dirs.base().size() - 1);
  ASSERT_TRUE(f.tree.Initialize(root));
  EXPECT_EQ(f.tree.GetNodeKey(f.tree.RootNode()), root);
  EXPECT_EQ(f.Item(f.tree.RootNode()).lParam, 0);
  // Initialize lists the first level itself; no expansion is asked for here.
  EXPECT_EQ(f.Children(f.tree.RootNode()).size(), 7u);
  HTREEITEM alpha = f.Node(dirs.base() + L"alpha\\");
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(TreeView_GetParent(f.tv(), alpha), f.tree.RootNode());
  EXPECT_EQ(f.tree.GetKeyNode(root), nullptr) << "the root is not in the key collection";

  // Nodes of the host's own: "/" keys, a duplicate refused.
  HTREEITEM memory = f.tree.AddNode(f.tree.RootNode(), nullptr, L"内存", 0, -2, -2, L"/Memory");
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(f.tree.GetKeyNode(L"/memory"), memory);
  const int count = f.tree.NodeCount();
  EXPECT_EQ(f.tree.AddNode(f.tree.RootNode(), nullptr, L"again", 0, 0, 0, L"/MEMORY"), nullptr);
  // A refused key must not leave a stray item in the tree either, so the number of nodes is
  // compared too.
  EXPECT_EQ(f.tree.NodeCount(), count);
  f.tree.SetCheckBoxes(true);
  // Automatic ticking is not switched on in this test, so memory starts unticked and the click
  // ticks it.
  f.tree.SetNodeChecked(f.tree.RootNode(), true);
  f.ClickBox(memory);
  EXPECT_TRUE(f.tree.NodeChecked(memory));
  EXPECT_TRUE(f.tree.NodeChecked(f.tree.RootNode())) << "a \"/\" key has no parent folder";
}

TEST(FolderTree, RefreshKeyRaisesOncePerPressAndRefreshRestoresIt) {
  TreeForm f;
  f.tree.SetHasLines(false);  // no tree yet: not kept
  ASSERT_TRUE(f.tree.Initialize(L""));
  EXPECT_TRUE(f.tree.HasLines());
  // The window style is read as well, so the property cannot merely report a value the tree view
  // does not have.
  EXPECT_TRUE(GetWindowLongPtrW(f.tv(), GWL_STYLE) & TVS_HASLINES);
  f.tree.SetHasLines(false);
  EXPECT_FALSE(GetWindowLongPtrW(f.tv(), GWL_STYLE) & TVS_HASLINES);

  f.tree.SetRefreshKey(VK_F6);
  f.Focus();
  f.log.clear();
  f.Press(VK_F5);
  EXPECT_TRUE(f.log.empty());
  f.Press(VK_F6);
  EXPECT_EQ(f.log, std::vector<std::wstring>{L"refresh"});

  // The host rebuilds the tree from the event, as the scan pages do.
  auto rebuild = f.tree.RequireRefresh.Subscribe([&] {
    f.tree.Refresh();
    f.tree.Initialize(L"");
  });
  f.tree.Refresh();
  // 116 is VK_F5, so Refresh has undone the change to F6. It also drops the window, after which
  // Initialize is accepted again.
  EXPECT_EQ(f.tree.RefreshKey(), 116);
  EXPECT_EQ(f.tree.TreeHwnd(), nullptr);
  ASSERT_TRUE(f.tree.Initialize(L""));
  f.Focus();
  f.log.clear();
  f.Press(VK_F5);
  // One press gives one entry even though the window was replaced midway; the checks below show
  // that the new tree is filled.
  EXPECT_EQ(f.log, std::vector<std::wstring>{L"refresh"});
  EXPECT_NE(f.tree.TreeHwnd(), nullptr);
  EXPECT_NE(f.Node(L"C:\\"), nullptr);
}

// Presses or releases the keys through SendInput, which changes the keyboard state of the whole
// desktop. Every call with up false therefore needs a matching one with up true.
void Modifiers(const std::vector<WORD>& vks, bool up) {
  for (WORD vk : vks) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &i, sizeof(INPUT));
  }
}

TEST(FolderTree, CtrlTabGoesToTheContainerWithTheShiftFlag) {
  TreeForm f;
  ASSERT_TRUE(f.tree.Initialize(L""));
  std::vector<int> flags;
  auto sub = f.tree.ContainerKey.Subscribe([&](const MSG& m, int16_t shift) {
    // A press also brings messages other than the key-down, so only key-downs are counted.
    if (m.message == WM_KEYDOWN) flags.push_back(shift);
  });
  ShowWindow(f.form.hwnd(), SW_SHOW);
  f.Focus();
  f.Press(VK_TAB);  // no Ctrl: not the container's
  for (auto held : {std::vector<WORD>{VK_CONTROL}, std::vector<WORD>{VK_CONTROL, VK_SHIFT}}) {
    // In the shift state, Shift counts 1 and Ctrl 2, so Ctrl alone is 2 and both together are 3.
    const int16_t want = held.size() == 1 ? 2 : 3;
    // A Tab pressed before the keys arrived is a plain Tab. The display's own
    // notice of the window's focus, when a busy machine brings it after the
    // keys, lets them go again: they are pressed again until they hold. No
    // early return: a key left held would spoil the tests after this one.
    for (int i = 0; i < 30 && controls::GetShiftState() != want; ++i) {
      Modifiers(held, false);
      testing_support::PumpUntil([&] { return controls::GetShiftState() == want; }, 1000);
    }
    // Messages pumped while waiting may have moved the focus, so it is set again right before the
    // press.
    SetFocus(f.tv());
    f.Press(VK_TAB);
    Modifiers(held, true);
    // The next round must start with no key held, or its wanted state could be mixed with this
    // one.
    testing_support::PumpUntil([&] { return controls::GetShiftState() == 0; }, 30000);
  }
  // The plain Tab adds nothing. The handler receives only the Shift part: 0 for Ctrl+Tab, 1 for
  // Ctrl+Shift+Tab.
  EXPECT_EQ(flags, (std::vector<int>{0, 1}));
}

}  // namespace
