// The two automatic-action pages over the stores the store tool wrote
// (kvstore sample fs-auto / sc-auto): the pages change them through their
// commands and auto_action_pages_store_win_test.sh reads them back with the
// tool.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "actions/auto_action_lists.h"
#include "list_pages_fixture.h"
#include "page_frame.h"
#include "windows/auto_actions/auto_action_pages.h"
#include "windows/main/main_window_services.h"

namespace {

using auto_actions::Command;

TEST(AutoActionPagesStoreTool, ThePagesChangeTheToolsStores) {
  const char* folder = std::getenv("KORVANTA_AUTO_ACTIONS_FOLDER");
  if (!folder) GTEST_SKIP() << "run by auto_action_pages_store_win_test.sh";
  list_pages::Settings settings;
  basStoreEnvironment::SetUserStoreSettings(&settings);
  list_pages::Messages messages;
  SetBaseFolder(testing_support::FromHostPath(std::string(folder) + "/"));
  basFileSystemAutoActions::LoadFileSystemAutoActions();
  basSystemChangeAutoActions::LoadSystemChangeAutoActions();
  PageFrame frame(L"Korvanta windows - auto actions store", 640, 420);
  MainForm().SetHWnd(frame.hwnd());
  {
    frmFileSystemAutoActionList page;
    frame.AddPage(L"fs", page);
    ASSERT_TRUE(frame.ShowPage(L"fs"));
    controls::ucListView& list = *page.List();
    ASSERT_EQ(list.Count(), 2);
    // The scr file's row quarantines now; a pattern over it and another file
    // under the pattern come in as entries of their own.
    list_pages::ChooseRow(list, list_pages::RowNamed(list, L"C:\\tmp\\a.scr"));
    int32_t row = list.CurrentItem();
    list.ItemClick.Raise(row);
    page_parts::SetComboIndex(page.ActionBox(), 1);
    list_pages::Press(*page.Toolbar(), page.ButtonOf(Command::kSave));
    page_parts::SetComboIndex(page.ActionBox(), 3);
    page.AddAutoActionFilesUI({L"C:\\tmp\\*.scr", L"C:\\tmp\\b.scr"});
    ASSERT_EQ(list.Count(), 4);
    page.Unload();
  }
  {
    frmSystemChangeAutoActionList page;
    frame.AddPage(L"sc", page);
    ASSERT_TRUE(frame.ShowPage(L"sc"));
    controls::ucListView& list = *page.List();
    ASSERT_EQ(list.Count(), 2);
    // The blocked start-up value is let stand from now on; the shortcut's
    // decision goes.
    list_pages::ChooseRow(list, list_pages::RowNamed(list, L"启动项"));
    int32_t row = list.CurrentItem();
    list.ItemClick.Raise(row);
    EXPECT_EQ(page.ChosenAction(), 2);
    page_parts::SetComboIndex(page.ActionBox(), 1);
    int16_t key = 'U';
    page.KeyDown(key, controls::kCtrlMask);
    // Ticking a row ticks the selected ones too: only the shortcut's is selected.
    list_pages::ChooseRow(list, list_pages::RowNamed(list, L"a.lnk"));
    list.SetItemChecked(list_pages::RowNamed(list, L"a.lnk"), true);
    key = 'D';
    page.KeyDown(key, controls::kCtrlMask);
    ASSERT_EQ(list.Count(), 1);
    page.Unload();
  }
  MainForm().SetHWnd(nullptr);
  basStoreEnvironment::SetUserStoreSettings(nullptr);
}

}  // namespace
