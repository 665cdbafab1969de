// The trusted files page in the page frame over a user exclusion list in a
// fresh configuration folder: entries added, saved and removed by clicks,
// keys, a drop and the clipboard, read back from the list's file and from
// the working list the scans test paths against.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/exclusions.h"
#include "actions/pending_reboot.h"
#include "actions/platform_action_system.h"
#include "controls/listview/listview.h"
#include "foundation/clipboard.h"
#include "list_pages_fixture.h"
#include "page_frame.h"
#include "windows/exclude_files/exclude_files_page.h"
#include "windows/helpers/drag_data.h"
#include "windows/main/main_window_services.h"

namespace {

using list_pages::Column;
using Page = frmExcludeFileList;
using Texts = std::vector<std::wstring>;

class ExcludeFilesPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    basExcludeFiles::ResetExcludeFiles();
    MainForm().SetHWnd(frame_.hwnd());
    SetWindowPos(frame_.hwnd(), HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
    ShowWindow(frame_.hwnd(), SW_SHOW);
  }
  void TearDown() override {
    Page::SetFilesChooser(nullptr);
    Page::SetFileChooser(nullptr);
    page_.Unload();
    MainForm().SetHWnd(nullptr);
    basExcludeFiles::ResetExcludeFiles();
    testing_support::PumpUntilIdle();
  }
  // The user list with these entries, saved, then the page shown over it.
  void Show(const Texts& entries) {
    basExcludeFiles::UserExcludeList().Assign(entries);
    ASSERT_TRUE(basExcludeFiles::SaveUserExcludeList());
    basExcludeFiles::RebuildWorkingExcludeList();
    frame_.AddPage(L"frmExcludeFileList", page_);
    ASSERT_TRUE(frame_.ShowPage(L"frmExcludeFileList"));
    testing_support::PumpUntilIdle();
  }
  controls::ucListView& List() { return *page_.List(); }
  // The entries as the list's file holds them.
  static Texts Stored() {
    basExcludeFiles::ExcludeList kept = basExcludeFiles::UserExcludeList();
    basExcludeFiles::LoadUserExcludeList();
    Texts items = basExcludeFiles::UserExcludeList().Items();
    basExcludeFiles::UserExcludeList() = kept;
    return items;
  }
  // Whether a scan now leaves the path alone.
  static bool Excluded(const std::wstring& path) {
    return basExcludeFiles::FindExclude(basExcludeFiles::WorkingExcludeList(), path) >= 0;
  }
  bool Ctrl(const wchar_t* letter, const std::function<bool()>& done) {
    return list_pages::CtrlKey(frame_.hwnd(), List().ListHwnd(), letter, done,
                               [this](const std::function<bool()>& d) { return frame_.PumpUntil(d); });
  }
  bool ClickTick(int row) {
    RECT icon{LVIR_ICON, 0, 0, 0};
    SendMessageW(List().ListHwnd(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&icon));
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(List().ListHwnd(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
    return list_pages::Click(List().ListHwnd(), (bounds.left + icon.left) / 2,
                             (bounds.top + bounds.bottom) / 2);
  }

  // Keys (xdotool's names) typed in the path box; true once it shows `shown`.
  bool TypeInPathBox(const std::wstring& keys, const std::wstring& shown) {
    xdo::BringToFront(frame_.hwnd());
    SetFocus(page_.PathBox());
    return xdo::Key(page_.PathBox(), keys) &&
           frame_.PumpUntil([&] { return page_parts::WindowText(page_.PathBox()) == shown; });
  }

  list_pages::StoreFolder store_;
  PageFrame frame_{L"Korvanta windows - trusted files", 640, 420};
  Page page_;
};

// With a folder mask listed, adding a file under it keeps the mask and says
// so; the other file of the same dialog is added, saved and seen by scans.
TEST_F(ExcludeFilesPageTest, AddKeepsAWiderEntryAndSavesTheRestOnce) {
  Show({L"C:\\t\\*"});
  EXPECT_EQ(List().ColumnText(Page::kColEntry), L"信任文件 (共1)");
  EXPECT_FALSE(Excluded(L"C:\\u\\b.exe"));
  // Both files are trusted now: neither is deleted at the next start.
  struct Forgetting : action_test::PlatformActionSystemWith {
    Texts paths;
    bool CancelDeleteAtRestart(const std::wstring& p) override {
      paths.push_back(p);
      return true;
    }
  } system;
  const Texts& forgotten = system.paths;
  Page::SetFilesChooser([](HWND) { return Texts{L"C:\\t\\a.exe", L"C:\\u\\b.exe"}; });
  list_pages::Messages messages;
  ASSERT_TRUE(list_pages::ClickButton(*page_.Toolbar(), Page::kAdd));
  ASSERT_TRUE(frame_.PumpUntil([&] { return !messages.shown.empty(); }));
  EXPECT_EQ(messages.shown, Texts{L"信任文件已经存在：C:\\t\\a.exe"});
  EXPECT_EQ(Stored(), (Texts{L"C:\\t\\*", L"C:\\u\\b.exe"}));
  EXPECT_EQ(Column(List(), Page::kColEntry), (Texts{L"C:\\t\\*", L"C:\\u\\b.exe"}));
  EXPECT_EQ(List().ColumnText(Page::kColEntry), L"信任文件 (共2)");
  EXPECT_TRUE(Excluded(L"C:\\u\\B.EXE"));
  EXPECT_TRUE(Excluded(L"C:\\t\\a.exe"));
  EXPECT_EQ(forgotten, (Texts{L"C:\\t\\a.exe", L"C:\\u\\b.exe"}));

  // Ctrl+A runs the same dialog; a cancelled one changes nothing.
  int asked = 0;
  Page::SetFilesChooser([&](HWND) {
    ++asked;
    return Texts{};
  });
  ASSERT_TRUE(Ctrl(L"a", [&] { return asked == 1; }));
  EXPECT_EQ(Stored(), (Texts{L"C:\\t\\*", L"C:\\u\\b.exe"}));
}

// Sorted, the ticked rows remove their own entries (not the mask before
// them that also matches), and scans see the removal at once.
TEST_F(ExcludeFilesPageTest, SortedTickedRowsRemoveTheirOwnEntries) {
  Show({L"C:\\t\\*", L"D:\\keep.exe", L"C:\\t\\a.exe", L"C:\\b.exe"});
  ASSERT_TRUE(Excluded(L"C:\\b.exe"));
  list_pages::ClickHeaderMessage(List(), Page::kColEntry);
  ASSERT_EQ(Column(List(), Page::kColEntry),
            (Texts{L"C:\\b.exe", L"C:\\t\\*", L"C:\\t\\a.exe", L"D:\\keep.exe"}));
  // Rows 0 and 2 selected: ticking one ticks both, and no other row.
  List().SetItemSelected(-1, false);
  List().SetItemSelected(0, true);
  List().SetItemSelected(2, true);
  ASSERT_TRUE(ClickTick(2));
  ASSERT_TRUE(frame_.PumpUntil([&] { return List().ItemChecked(0) && List().ItemChecked(2); }));
  EXPECT_FALSE(List().ItemChecked(1));
  EXPECT_FALSE(List().ItemChecked(3));
  list_pages::Messages messages;
  messages.answer = IDNO;
  ASSERT_TRUE(Ctrl(L"r", [&] { return messages.shown.size() == 1; }));
  EXPECT_EQ(messages.shown[0], L"您真的要移除勾中的信任文件吗？");
  EXPECT_EQ(Stored().size(), 4u);

  messages.answer = IDYES;
  ASSERT_TRUE(list_pages::ClickButton(*page_.Toolbar(), Page::kRemove));
  ASSERT_TRUE(frame_.PumpUntil([&] { return List().Count() == 2; }));
  EXPECT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(Stored(), (Texts{L"C:\\t\\*", L"D:\\keep.exe"}));
  EXPECT_EQ(List().ColumnText(Page::kColEntry), L"信任文件 (共2)");
  EXPECT_FALSE(Excluded(L"C:\\b.exe"));
  EXPECT_TRUE(Excluded(L"C:\\t\\a.exe"));

  // Nothing ticked: asked, then told.
  list_pages::Press(*page_.Toolbar(), Page::kRemove);
  ASSERT_EQ(messages.shown.size(), 4u);
  EXPECT_EQ(messages.shown[3], L"请选择要移除的信任文件");
  EXPECT_EQ(Stored().size(), 2u);
}

// A clicked row's text goes into the path box and Save replaces that entry,
// also in a sorted list; an emptied box replaces nothing; after "..." Save
// appends; a current entry that a removal took away makes Save add. The
// header, the row, the box's keys and 保存 are a user's clicks and keys.
TEST_F(ExcludeFilesPageTest, SaveReplacesTheCurrentEntryOrAppends) {
  Show({L"C:\\z\\one.exe", L"C:\\a\\two.exe"});
  ASSERT_TRUE(list_pages::ClickHeader(List(), Page::kColEntry));
  ASSERT_TRUE(frame_.PumpUntil([&] { return List().ItemText(0) == L"C:\\a\\two.exe"; }))
      << "the header's click did not sort the list";
  ASSERT_TRUE(list_pages::ClickRow(List(), 0));
  ASSERT_TRUE(frame_.PumpUntil([&] { return page_parts::WindowText(page_.PathBox()) == L"C:\\a\\two.exe"; }));
  EXPECT_EQ(page_.CurrentEntry(), 1);
  ASSERT_TRUE(TypeInPathBox(L"End shift+Home C colon backslash a backslash asterisk period e x e",
                            L"C:\\a\\*.exe"));
  ASSERT_TRUE(Ctrl(L"s", [&] { return Stored().back() == L"C:\\a\\*.exe"; }));
  EXPECT_EQ(Stored(), (Texts{L"C:\\z\\one.exe", L"C:\\a\\*.exe"}));
  EXPECT_TRUE(Excluded(L"C:\\a\\x.exe"));
  // The reload keeps the entry current, in list order.
  EXPECT_TRUE(List().ItemSelected(1));
  // An emptied box blanks nothing: 保存 asks for a file.
  {
    list_pages::Messages messages;
    ASSERT_TRUE(TypeInPathBox(L"End shift+Home BackSpace", L""));
    ASSERT_TRUE(list_pages::ClickButton(*page_.Toolbar(), Page::kSave));
    ASSERT_TRUE(frame_.PumpUntil([&] { return !messages.shown.empty(); }))
        << "保存 with an empty box said nothing; stored: " << Stored().size();
    EXPECT_EQ(messages.shown, Texts{L"请输入要信任的文件"});
    EXPECT_EQ(Stored(), (Texts{L"C:\\z\\one.exe", L"C:\\a\\*.exe"}));
    EXPECT_TRUE(Excluded(L"C:\\a\\x.exe"));
  }

  Page::SetFileChooser([](HWND) { return std::wstring(L"E:\\新的\\文件.dll"); });
  ASSERT_TRUE(list_pages::ClickCentre(page_.PickButton()));
  ASSERT_TRUE(frame_.PumpUntil([&] { return page_.CurrentEntry() == -1; }));
  EXPECT_EQ(page_parts::WindowText(page_.PathBox()), L"E:\\新的\\文件.dll");
  ASSERT_TRUE(list_pages::ClickButton(*page_.Toolbar(), Page::kSave));
  ASSERT_TRUE(frame_.PumpUntil([&] { return Stored().size() == 3; })) << "保存 added nothing";
  EXPECT_EQ(Stored(), (Texts{L"C:\\z\\one.exe", L"C:\\a\\*.exe", L"E:\\新的\\文件.dll"}));
  EXPECT_EQ(List().CurrentItem(), -1);
}

// 保存 adds the typed path unless the user clicked a row to edit it: with
// no row clicked, and after a click beside the rows, no entry is replaced;
// the row clicked before another entry's removal is still the one replaced.
TEST_F(ExcludeFilesPageTest, SaveReplacesOnlyTheRowTheUserClicked) {
  Show({L"C:\\one.exe", L"C:\\two.exe", L"C:\\three.exe"});
  EXPECT_EQ(List().SelectedCount(), 0);
  ASSERT_TRUE(TypeInPathBox(L"C colon backslash n e w period e x e", L"C:\\new.exe"));
  ASSERT_TRUE(list_pages::ClickButton(*page_.Toolbar(), Page::kSave));
  ASSERT_TRUE(frame_.PumpUntil([&] { return Stored().size() == 4 || Stored().front() != L"C:\\one.exe"; }));
  EXPECT_EQ(Stored(), (Texts{L"C:\\one.exe", L"C:\\two.exe", L"C:\\three.exe", L"C:\\new.exe"}));
  EXPECT_EQ(List().Count(), 4);

  // A row clicked, then the list beside its rows: none is chosen any more.
  ASSERT_TRUE(list_pages::ClickRow(List(), 0));
  ASSERT_TRUE(frame_.PumpUntil([&] { return page_.CurrentEntry() == 0; }));
  RECT area{};
  GetClientRect(List().ListHwnd(), &area);
  ASSERT_TRUE(list_pages::Click(List().ListHwnd(), area.right / 2, area.bottom - 6));
  ASSERT_TRUE(frame_.PumpUntil([&] { return page_.CurrentEntry() == -1; }))
      << "a click beside the rows left entry " << page_.CurrentEntry() << " chosen";
  ASSERT_TRUE(TypeInPathBox(L"End shift+Home D colon backslash x period e x e", L"D:\\x.exe"));
  ASSERT_TRUE(list_pages::ClickButton(*page_.Toolbar(), Page::kSave));
  ASSERT_TRUE(frame_.PumpUntil([&] { return Stored().size() == 5 || Stored().front() != L"C:\\one.exe"; }));
  EXPECT_EQ(Stored(), (Texts{L"C:\\one.exe", L"C:\\two.exe", L"C:\\three.exe", L"C:\\new.exe", L"D:\\x.exe"}));

  // "one" ticked, "two" clicked to edit, "one" removed: 保存 replaces "two".
  ASSERT_TRUE(ClickTick(0));
  ASSERT_TRUE(frame_.PumpUntil([&] { return List().ItemChecked(0); }));
  ASSERT_TRUE(list_pages::ClickRow(List(), 1));
  ASSERT_TRUE(frame_.PumpUntil([&] { return page_parts::WindowText(page_.PathBox()) == L"C:\\two.exe"; }));
  {
    list_pages::Messages messages;
    messages.answer = IDYES;
    ASSERT_TRUE(list_pages::ClickButton(*page_.Toolbar(), Page::kRemove));
    ASSERT_TRUE(frame_.PumpUntil([&] { return List().Count() == 4; }));
  }
  ASSERT_TRUE(TypeInPathBox(L"End shift+Home C colon backslash t w o period d l l", L"C:\\two.dll"));
  ASSERT_TRUE(list_pages::ClickButton(*page_.Toolbar(), Page::kSave));
  ASSERT_TRUE(frame_.PumpUntil([&] { return Stored().front() != L"C:\\two.exe"; }));
  EXPECT_EQ(Stored(), (Texts{L"C:\\two.dll", L"C:\\three.exe", L"C:\\new.exe", L"D:\\x.exe"}));
}

// Files dropped on the list and files pasted with Ctrl+V are added; a
// clipboard without files adds nothing.
TEST_F(ExcludeFilesPageTest, DropAndPasteAdd) {
  Show({});
  EXPECT_EQ(List().ColumnText(Page::kColEntry), L"信任文件 (共0)");
  basHelper::cDragData* data = basHelper::cDragData::Create();
  data->SetFiles({L"C:\\拖放\\甲.exe", L"C:\\拖放\\乙目录"});
  DWORD effect = DROPEFFECT_COPY;
  POINT at{5, 5};
  ClientToScreen(List().hwnd(), &at);
  ASSERT_EQ(List().DropTarget()->Drop(data, MK_LBUTTON, POINTL{at.x, at.y}, &effect), S_OK);
  data->Release();
  EXPECT_EQ(Stored(), (Texts{L"C:\\拖放\\甲.exe", L"C:\\拖放\\乙目录"}));
  EXPECT_EQ(List().Count(), 2);

  cCustomClipboard clipboard;
  ASSERT_TRUE(clipboard.ClipboardOpen(frame_.hwnd()));
  clipboard.ClearClipboard();
  ASSERT_TRUE(clipboard.SetTextData(CF_UNICODETEXT, L"C:\\text\\only.exe"));
  clipboard.ClipboardClose();
  int16_t key = 'V';
  page_.KeyDown(key, controls::kCtrlMask);
  EXPECT_EQ(Stored().size(), 2u);

  ASSERT_TRUE(xdo::PutFilesOnClipboard(frame_.hwnd(), {L"C:\\粘贴\\丙.sys"}));
  ASSERT_TRUE(Ctrl(L"v", [&] { return List().Count() == 3; }));
  EXPECT_EQ(Stored().back(), L"C:\\粘贴\\丙.sys");
  EXPECT_TRUE(Excluded(L"c:\\粘贴\\丙.sys"));

  // In the path box Ctrl+V is left to the box's own paste: nothing is added.
  SetFocus(page_.PathBox());
  ASSERT_EQ(GetFocus(), page_.PathBox());
  int16_t in_box = 'V';
  page_.KeyDown(in_box, controls::kCtrlMask);
  EXPECT_EQ(in_box, 'V');
  EXPECT_EQ(Stored().size(), 3u);
}

}  // namespace
