// A list view opens the window layer's dialogs only through the hooks the
// main window's start-up sets (controls include nothing from the windows):
// its search command opens the search dialog on it, owned by its form, and
// a list that goes away is let go by the open dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include "controls/listview/list_dialogs.h"
#include "search_dialog_support.h"
#include "windows/export/export_dialog.h"
#include "windows/export/search_dialog.h"

namespace {

// The hooks as frmKorvanta::Load sets them, for every test of this program.
const bool kDialogsSet = [] {
  listview::ListDialogs& dialogs = listview::Dialogs();
  dialogs.Export = [](controls::ucListView& list, HWND owner) {
    basHelper::ShowExportDialog(list, owner, false, L"", L"");
  };
  dialogs.Search = [](controls::ucListView& list, HWND owner) {
    basHelper::SearchListItems(list, owner, false, L"");
  };
  dialogs.Forget = basHelper::ForgetSearchedList;
  return true;
}();

TEST(ListViewDialogs, SearchOpensOnTheListAndTheDialogLetsTheListGo) {
  ASSERT_TRUE(kDialogsSet);
  list_dialog_test::ListForm list;
  frmSearch& dialog = SearchDialog();
  dialog.Unload();
  list.lv->ShowSearch();
  ASSERT_TRUE(dialog.Loaded());
  EXPECT_EQ(dialog.Lists(), list.lv.get());
  EXPECT_EQ(GetWindow(dialog.hwnd(), GW_OWNER), list.form.hwnd());
  list.lv.reset();
  EXPECT_EQ(dialog.Lists(), nullptr) << "the dialog kept a list that is gone";
  dialog.Unload();
}

}  // namespace
