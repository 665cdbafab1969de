// The list search dialog on a real list view under Wine: find next through
// the dialog's own button and keys, the column choice, whole-cell matches,
// pattern characters, the empty-keyword message, and the "选中所有类似"
// marking of modal and modeless showings; the page check of the dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include "controls/headers/header_banner.h"
#include "controls/modal_dialog_driver.h"
#include "foundation/text_codec.h"
#include "page_check.h"
#include "search_dialog_support.h"
#include "startup/command_line.h"
#include "windows/export/dialog_rules.h"
#include "windows/export/search_dialog.h"
#include "xdo_input.h"

namespace {

using list_dialog_test::ListForm;
using list_dialog_test::Press;
using list_dialog_test::SetText;
using list_dialog_test::SetTick;
using Rows = std::vector<int32_t>;

// Every test starts with the dialog closed, no keyword and no saved tick.
struct SearchDialogTest : ::testing::Test {
  ListForm list;
  frmSearch& dialog = SearchDialog();
  SearchDialogTest() {
    dialog.Unload();
    dialog.SetCheckAllItems(false);
    basHelper::SearchText().clear();
  }
  ~SearchDialogTest() override {
    dialog.Unload();
    basHelper::ForgetSearchedList(list.lv.get());
  }
  void Open(bool modal = false) {
    basHelper::ShowSearchDialog(*list.lv, list.form.hwnd(), modal, L"");
  }
  // Finds next for the keyword and answers the selected rows.
  Rows Find(const std::wstring& keyword) {
    SetText(dialog.txtKeywords(), keyword);
    Press(dialog.cmdSearch());
    return list.Selected();
  }
  std::vector<HWND> Open_windows() { return {dialog.hwnd()}; }
};

TEST_F(SearchDialogTest, LoadsTheBannerTheControlsAndTheColumnChoice) {
  basHelper::SearchText() = L"上次";
  Open();
  ASSERT_TRUE(dialog.Loaded());
  EXPECT_EQ(page_check::TextOf(dialog.hwnd()), basDefender::GetAppTitle());
  EXPECT_EQ(page_check::TextOf(dialog.txtKeywords()), L"上次");
  EXPECT_EQ(page_check::ComboEntries(dialog.cboFields()),
            (std::vector<std::wstring>{L"所有列", L"名称 ", L"路径", L"状态"}));
  EXPECT_EQ(SendMessageW(dialog.cboFields(), CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(page_check::TextOf(dialog.cmdSearch()), L"查找下一个(&S)");
  EXPECT_EQ(page_check::TextOf(dialog.cmdCancel()), L"取消(&C)");
  ASSERT_NE(dialog.hdrMain(), nullptr);
  EXPECT_EQ(dialog.hdrMain()->TitleLabel().Caption(), L"搜索");
  EXPECT_EQ(dialog.hdrMain()->DescriptionLabel().Caption(),
            L"请输入关键字并进行搜索");
  EXPECT_FALSE(dialog.hdrMain()->OEMImage().Visible());
  EXPECT_EQ(GetWindow(dialog.hwnd(), GW_OWNER), list.form.hwnd());
}

TEST_F(SearchDialogTest, FindNextStepsInOrderAndAMissRestartsAtTheFirstRow) {
  Open();
  // "scan" (any case) stands in rows 1, 4 (its path) and 8.
  EXPECT_EQ(Find(L"scan"), Rows{1});
  EXPECT_EQ(basHelper::SearchText(), L"scan");
  EXPECT_EQ(Find(L"scan"), Rows{4});
  EXPECT_EQ(Find(L"scan"), Rows{8});
  EXPECT_EQ(Find(L"scan"), Rows{8});  // a miss keeps the selection
  EXPECT_EQ(dialog.LastMatch(), -1);
  EXPECT_EQ(Find(L"scan"), Rows{1});
  // The hit is the focused row too, and in view.
  EXPECT_TRUE(list.lv->ItemFocused(1));
  // Chinese keywords, "?" and "#" as pattern characters (each from the first row).
  for (const auto& [keyword, row] : {std::pair{L"样本", 4}, {L"?osts.t", 3}, {L"x1#", 9}}) {
    dialog.SetLists(nullptr);
    dialog.SetLists(list.lv.get());
    EXPECT_EQ(Find(keyword), Rows{row}) << text::ToUtf8(keyword);
  }
}

TEST_F(SearchDialogTest, ColumnChoiceAndWholeMatch) {
  Open();
  // Column 2 ("路径") does not see a keyword of column 1.
  SendMessageW(dialog.cboFields(), CB_SETCURSEL, 2, 0);
  EXPECT_EQ(Find(L"readme"), Rows{});
  EXPECT_EQ(Find(L"tools"), Rows{1});
  EXPECT_EQ(Find(L"tools"), Rows{5});
  // Whole match in capitals finds the equal cell only, not "hosts.txt".
  SendMessageW(dialog.cboFields(), CB_SETCURSEL, 0, 0);
  SetTick(dialog.chkAllMatch(), true);
  dialog.SetLists(nullptr);
  dialog.SetLists(list.lv.get());
  EXPECT_EQ(Find(L"HOSTS"), Rows{2});
  EXPECT_EQ(Find(L"HOSTS"), Rows{2});
  EXPECT_EQ(dialog.LastMatch(), -1);
}

TEST_F(SearchDialogTest, BracketsNeitherCrashNorMatchWrongly) {
  Open();
  EXPECT_EQ(Find(L"["), Rows{6});
  EXPECT_EQ(Find(L"[z-a]"), Rows{6});  // a falling range: nothing found, selection kept
  EXPECT_EQ(dialog.LastMatch(), -1);
  EXPECT_EQ(Find(L"[!a-z]1"), Rows{6});
}

TEST_F(SearchDialogTest, AnEmptyKeywordIsAskedForAndChangesNothing) {
  Open();
  list.lv->SetItemSelected(3, true);
  basHelper::SearchText() = L"before";
  std::wstring message, caption;
  UINT icon_shown = 0;
  dialog_driver::ModalDriver driver([&] {
    auto boxes = dialog_driver::ThreadDialogs();
    if (boxes.empty()) return false;
    caption = dialog_driver::WindowText(boxes[0]);
    message = dialog_driver::ItemText(boxes[0], 0xFFFF);
    // The message box's icon control (its number in Wine's message box).
    icon_shown = SendMessageW(GetDlgItem(boxes[0], 0x440), STM_GETICON, 0, 0) ? 1 : 0;
    dialog_driver::Press(boxes[0], IDOK);
    return true;
  });
  SetText(dialog.txtKeywords(), L"");
  Press(dialog.cmdSearch());
  ASSERT_TRUE(driver.done()) << "no message box for the empty keyword";
  EXPECT_EQ(message, L"请输入要查找的内容");
  EXPECT_EQ(caption, basDefender::GetAppTitle());
  EXPECT_EQ(icon_shown, 1u);
  EXPECT_EQ(list.Selected(), Rows{3});
  EXPECT_EQ(basHelper::SearchText(), L"before");
}

TEST_F(SearchDialogTest, TypedKeywordAndEnterFindAndEscapeClosesSavingTheTick) {
  Open();
  ASSERT_TRUE(xdo::Key(dialog.txtKeywords(), L"k o r v a n t a"));
  ASSERT_TRUE(list_dialog_test::PumpProgramUntil(
      [&] { return page_check::TextOf(dialog.txtKeywords()) == L"korvanta"; }))
      << "the typed keyword did not reach the box: " << page_check::TextOf(dialog.txtKeywords()).size();
  ASSERT_TRUE(xdo::Key(dialog.txtKeywords(), L"Return"));
  ASSERT_TRUE(list_dialog_test::PumpProgramUntil([&] { return list.Selected() == Rows{7}; }))
      << "Enter did not find row 7";
  SetTick(dialog.chkCheckAll(), true);
  ASSERT_TRUE(xdo::Key(dialog.txtKeywords(), L"Escape"));
  ASSERT_TRUE(list_dialog_test::PumpProgramUntil([&] { return !dialog.Loaded(); }))
      << "Escape did not close the dialog";
  EXPECT_TRUE(dialog.CheckAllItems());
  // The saved tick is shown at the next loading.
  Open();
  EXPECT_EQ(SendMessageW(dialog.chkCheckAll(), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(SearchDialogTest, ModalMarkingTicksEveryRowWithTheLastKeyword) {
  // Ticks of rows that do not match go.
  list.lv->SetItemChecked(0, true);
  list.lv->SetItemChecked(1, true);
  list_dialog_test::ModalSteps steps(
      [&] {
        if (!dialog.Loaded() || !IsWindowVisible(dialog.hwnd())) return false;
        // Whole match and a column choice do not limit the marking.
        SendMessageW(dialog.cboFields(), CB_SETCURSEL, 1, 0);
        SetTick(dialog.chkAllMatch(), true);
        SetText(dialog.txtKeywords(), L"木马样本.exe");
        Press(dialog.cmdSearch());
        SetText(dialog.txtKeywords(), L"发现病毒");
        SetTick(dialog.chkCheckAll(), true);
        SetText(dialog.txtKeywords(), L"ignored: never searched");
        Press(dialog.cmdCancel());
        return true;
      },
      [&] { return Open_windows(); });
  basHelper::SearchListItems(*list.lv, list.form.hwnd(), true, L"");
  ASSERT_FALSE(steps.gave_up());
  EXPECT_FALSE(dialog.Loaded());
  EXPECT_TRUE(IsWindowEnabled(list.form.hwnd()));
  EXPECT_EQ(basHelper::SearchText(), L"木马样本.exe");
  EXPECT_EQ(list.Checked(), Rows{4});
  EXPECT_EQ(list.Selected(), Rows{4});
}

TEST_F(SearchDialogTest, ModelessMarkingWaitsForTheClosingAndUsesThatSessionsKeyword) {
  dialog.SetCheckAllItems(true);  // ticked at the previous closing
  basHelper::SearchText() = L"tools";
  int events = 0;
  auto link = list.lv->ItemCheck.Subscribe([&](int32_t&) { ++events; });
  basHelper::SearchListItems(*list.lv, list.form.hwnd(), false, L"");
  ASSERT_TRUE(dialog.Loaded());
  EXPECT_EQ(events, 0) << "opening alone changed ticks";
  EXPECT_EQ(list.Checked(), Rows{});
  EXPECT_EQ(Find(L"hosts"), Rows{2});
  PostMessageW(dialog.hwnd(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(testing_support::PumpUntil([&] { return !dialog.Loaded(); }));
  EXPECT_EQ(list.Checked(), (Rows{2, 3}));
  // Closed without the tick: nothing is marked.
  basHelper::SearchListItems(*list.lv, list.form.hwnd(), false, L"");
  SetTick(dialog.chkCheckAll(), false);
  EXPECT_EQ(Find(L"scan"), Rows{4});  // on from the last match, row 2
  Press(dialog.cmdCancel());
  EXPECT_FALSE(dialog.Loaded());
  EXPECT_FALSE(dialog.CheckAllItems());
  EXPECT_EQ(list.Checked(), (Rows{2, 3}));
}

TEST_F(SearchDialogTest, AModalOpeningClosesTheOpenModelessOne) {
  ListForm other;
  basHelper::SearchListItems(*list.lv, list.form.hwnd(), false, L"");
  SetTick(dialog.chkCheckAll(), true);
  EXPECT_EQ(Find(L"病毒"), Rows{4});
  HWND first = dialog.hwnd();
  list_dialog_test::ModalSteps steps(
      [&] {
        if (!dialog.Loaded() || dialog.hwnd() == first) return false;
        SetTick(dialog.chkCheckAll(), false);
        Press(dialog.cmdCancel());
        return true;
      },
      [&] { return Open_windows(); });
  basHelper::SearchListItems(*other.lv, other.form.hwnd(), true, L"");
  ASSERT_FALSE(steps.gave_up());
  EXPECT_FALSE(IsWindow(first));
  // The modeless one marked its own list at its closing; the modal one nothing.
  EXPECT_EQ(list.Checked(), (Rows{4, 7}));
  EXPECT_EQ(other.Checked(), Rows{});
  basHelper::ForgetSearchedList(other.lv.get());
}

TEST(PageCheck, SearchDialog) {
  ListForm list;
  frmSearch& dialog = SearchDialog();
  basHelper::SearchText() = L"病毒";
  basHelper::ShowSearchDialog(*list.lv, list.form.hwnd(), false, L"");
  ASSERT_TRUE(dialog.Loaded());
  testing_support::PumpUntilIdle();
  const auto problems = page_check::Problems(dialog.hwnd());
  for (const auto& p : problems) ADD_FAILURE() << text::ToUtf8(p);
  EXPECT_FALSE(page_check::KeepPicture(dialog.hwnd(), "search_dialog").empty());
  dialog.Unload();
  basHelper::ForgetSearchedList(list.lv.get());
}

}  // namespace
