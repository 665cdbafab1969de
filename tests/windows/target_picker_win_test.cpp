// The scan-target picker window over Wine's tree view and real folders the
// test makes on drive C: what a targets text ticks when the window opens,
// what "确认" and Ctrl+O write into the caller's text box, "关闭", a
// second request while the window is open, and Space in the tree.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text_codec.h"
#include "list_pages_fixture.h"
#include "support/gui_support.h"
#include "windows/target_picker/target_picker.h"

namespace {

using list_pages::Pump;

// Two deep folders in different branches of drive C, gone afterwards.
class Folders {
 public:
  Folders() {
    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    first_root = L"C:\\kvpick" + tag + L"A\\";
    second_root = L"C:\\kvpick" + tag + L"B\\";
    first = first_root + L"扫描\\深层\\";
    second = second_root + L"Deep\\Folder\\";
    for (const std::wstring& f : {first_root, first_root + L"扫描\\", first, second_root,
                                  second_root + L"Deep\\", second})
      CreateDirectoryW(f.c_str(), nullptr);
  }
  ~Folders() {
    for (const std::wstring& f : {first, first_root + L"扫描\\", first_root, second,
                                  second_root + L"Deep\\", second_root})
      RemoveDirectoryW(f.c_str());
  }
  std::wstring first_root, second_root, first, second;
};

std::wstring Upper(std::wstring s) {
  CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

// The caller: a shown window with a read-only text box.
class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWindowPos(owner_.hwnd(), HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
    ShowWindow(owner_.hwnd(), SW_SHOW);
    box_ = CreateWindowExW(0, L"Edit", L"before", WS_CHILD | WS_VISIBLE | ES_READONLY, 10, 10, 400,
                           24, owner_.hwnd(), nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    TargetPicker().Close();
    Pump([] { return !TargetPicker().Loaded(); });
    testing_support::PumpUntilIdle();
  }
  void Open(const std::wstring& targets, HWND box, bool memory = false) {
    frmTargets& picker = TargetPicker();
    picker.ScanMemory = memory;
    picker.ScanRegistry = picker.ScanSystem = false;
    picker.Targets = targets;
    picker.TargetObject = box;
    picker.Show(owner_.hwnd());
    ASSERT_TRUE(picker.Loaded());
    Pump([&] { return IsWindowVisible(picker.hwnd()) != FALSE; });
  }
  bool Ticked(const std::wstring& key) {
    controls::ucFolderView* tree = TargetPicker().Tree();
    HTREEITEM node = tree ? tree->GetKeyNode(key) : nullptr;
    return node && tree->NodeChecked(node);
  }
  // "确认" by a real click; the window goes.
  void ConfirmByClick() {
    ASSERT_TRUE(list_pages::ClickButton(*TargetPicker().Toolbar(), frmTargets::kOK));
    ASSERT_TRUE(Pump([] { return !TargetPicker().Loaded(); })) << "the window stayed";
  }
  std::wstring BoxText() const { return page_parts::WindowText(box_); }

  testing_support::TestWindow owner_{{}, L"Korvanta windows - picker caller",
                                     WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, 480, 80};
  HWND box_ = nullptr;
};

TEST_F(PickerTest, DeepFoldersAndTheMemoryOpenTickedAndConfirmWritesThemInNodeOrder) {
  Folders f;
  // The second folder in other letter case; the memory named in the text only.
  Open(f.first + L"|/Memory|" + Upper(f.second), box_);
  EXPECT_TRUE(Ticked(f.first));
  EXPECT_TRUE(Ticked(f.second)) << "the second deep folder was not opened and ticked";
  EXPECT_TRUE(Ticked(L"/Memory"));
  EXPECT_FALSE(Ticked(L"/Registry"));
  EXPECT_FALSE(Ticked(L"/System"));
  ConfirmByClick();
  const std::wstring expected = L"/Memory|" + f.first + L"|" + f.second;
  EXPECT_EQ(BoxText(), expected) << text::ToUtf8(BoxText());
  EXPECT_EQ(TargetPicker().Targets, expected);
  EXPECT_TRUE(TargetPicker().Modified());
}

TEST_F(PickerTest, AnUntickedSubFolderLeavesItsFolderAndAMissingFolderIsLeftOut) {
  Folders f;
  Open(f.first_root + L"扫描\\|C:\\kvpick-no-such-folder\\", box_);
  controls::ucFolderView& tree = *TargetPicker().Tree();
  tree.SetPath(f.first);
  HTREEITEM sub = tree.GetKeyNode(f.first);
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(tree.NodeChecked(sub)) << "a folder loaded later takes its parent's tick";
  tree.SetNodeChecked(sub, false);
  ConfirmByClick();
  EXPECT_EQ(BoxText(), f.first_root + L"扫描\\");
}

TEST_F(PickerTest, TheRootGivesTheDrivesInLetterOrderThenThePseudoTargets) {
  Open(L"", box_, true);
  EXPECT_FALSE(Ticked(L"/Memory")) << "an empty text applies no switch";
  controls::ucFolderView& tree = *TargetPicker().Tree();
  tree.SetNodeChecked(tree.RootNode(), true);
  ConfirmByClick();
  wchar_t drives[512] = {};
  GetLogicalDriveStringsW(512, drives);
  std::wstring expected;
  for (const wchar_t* d = drives; *d; d += wcslen(d) + 1) expected += Upper(d) + L"|";
  expected += L"/Memory|/Registry|/System";
  EXPECT_EQ(BoxText(), expected) << text::ToUtf8(BoxText());
}

TEST_F(PickerTest, NothingTickedWritesEmptyAndCloseLeavesTheBox) {
  Open(L"C:\\", box_);
  ASSERT_TRUE(list_pages::ClickButton(*TargetPicker().Toolbar(), frmTargets::kClose));
  ASSERT_TRUE(Pump([] { return !TargetPicker().Loaded(); }));
  EXPECT_EQ(BoxText(), L"before");
  Open(L"C:\\", box_);
  controls::ucFolderView& tree = *TargetPicker().Tree();
  tree.SetNodeChecked(tree.GetKeyNode(L"C:\\"), false);
  ConfirmByClick();
  EXPECT_EQ(BoxText(), L"");
}

TEST_F(PickerTest, CtrlOConfirmsAndASecondRequestWritesIntoTheLastBox) {
  HWND second = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, 10, 40, 400, 24,
                                owner_.hwnd(), nullptr, nullptr, nullptr);
  Open(L"/Registry", box_);
  HWND first_window = TargetPicker().hwnd();
  // Another request while it is open: same window, same tree, the new box.
  Open(L"/System", second);
  EXPECT_EQ(TargetPicker().hwnd(), first_window);
  EXPECT_TRUE(Ticked(L"/Registry"));
  EXPECT_FALSE(Ticked(L"/System")) << "the tree keeps what it shows";
  HWND picker = TargetPicker().hwnd();
  ASSERT_TRUE(list_pages::CtrlKey(picker, TargetPicker().Tree()->TreeHwnd(), L"o",
                                  [] { return !TargetPicker().Loaded(); },
                                  [](const std::function<bool()>& d) { return Pump(d); }))
      << "Ctrl+O did not confirm";
  EXPECT_EQ(page_parts::WindowText(second), L"/Registry");
  EXPECT_EQ(BoxText(), L"before");
}

// Space from the display, through the window's own message loop (its dialog
// keys included), ticks and clears the chosen drive as a click on its box
// does, and the keyboard focus stays in the tree each time, as the window's
// thread has it.
TEST_F(PickerTest, SpaceTicksTheChosenFolderAndTheFocusStaysInTheTree) {
  Open(L"", box_);
  controls::ucFolderView& tree = *TargetPicker().Tree();
  HWND view = tree.TreeHwnd();
  HTREEITEM drive = tree.GetKeyNode(L"C:\\");
  ASSERT_NE(drive, nullptr);
  tree.SetSelectedNode(drive);
  SetFocus(view);
  for (bool ticked : {true, false}) {
    ASSERT_TRUE(xdo::HeldUntil(
        view, L"", L"space", [](const std::function<bool()>& done) { return Pump(done); },
        [&] { return Ticked(L"C:\\") == ticked; }))
        << "space did not " << (ticked ? "tick" : "clear") << " the drive";
    controls::ProcessWaitingMessages();  // the key's release too, through the same loop
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    ASSERT_TRUE(GetGUIThreadInfo(GetCurrentThreadId(), &thread));
    EXPECT_EQ(thread.hwndFocus, view) << "the keyboard focus left the tree";
    EXPECT_EQ(thread.hwndActive, TargetPicker().hwnd());
    EXPECT_EQ(GetFocus(), view);
  }
}

}  // namespace
