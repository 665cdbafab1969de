// The shortcuts and schedules pages over the stores the store tool wrote
// (kvstore sample shortcuts / schedules): the pages change them through
// their commands and list_pages_store_win_test.sh reads them back with the
// tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "actions/schedule_store.h"
#include "actions/shortcut_store.h"
#include "list_pages_fixture.h"
#include "page_frame.h"
#include "windows/main/main_window_services.h"
#include "windows/schedules/schedules_page.h"
#include "windows/shortcuts/shortcuts_page.h"

namespace {

TEST(ListPagesStoreTool, ThePagesChangeTheToolsStores) {
  const char* shortcuts = std::getenv("KORVANTA_SHORTCUTS_FOLDER");
  const char* schedules = std::getenv("KORVANTA_SCHEDULES_FOLDER");
  if (!shortcuts || !schedules) GTEST_SKIP() << "run by list_pages_store_win_test.sh";
  list_pages::Settings settings;
  basStoreEnvironment::SetUserStoreSettings(&settings);
  list_pages::Messages messages;
  frmShortcuts::SetScanLink({nullptr, [] {}, nullptr});
  {
    PageFrame frame(L"Korvanta windows - shortcuts store", 860, 560);
    MainForm().SetHWnd(frame.hwnd());
    SetBaseFolder(testing_support::FromHostPath(std::string(shortcuts) + "/"));
    basShortcuts::LoadShortcutList();
    frmShortcuts page;
    frame.AddPage(L"frmShortcuts", page);
    ASSERT_TRUE(frame.ShowPage(L"frmShortcuts"));
    controls::ucListView& list = *page.List();
    ASSERT_EQ(list.Count(), 8);
    // The tool's shortcut and the memory one go; a new one is saved as the registry.
    list.SetItemChecked(list_pages::RowNamed(list, L"游戏目录"), true);
    list.SetItemChecked(list_pages::RowNamed(list, L"内存进程"), true);
    page.DeleteShortcutsFromUI();
    ASSERT_EQ(list.Count(), 6);
    page.AddShortcut();
    SetWindowTextW(page.Child(L"txtName"), L"注册表二");
    page_parts::SetComboIndex(page.Child(L"cboTypes"), 6);
    page.SaveShortcutFromUI();
    page.Unload();
  }
  {
    PageFrame frame(L"Korvanta windows - schedules store", 860, 560);
    MainForm().SetHWnd(frame.hwnd());
    SetBaseFolder(testing_support::FromHostPath(std::string(schedules) + "/"));
    basSchedules::LoadSchedules();
    frmSchedule page;
    frame.AddPage(L"frmSchedule", page);
    ASSERT_TRUE(frame.ShowPage(L"frmSchedule"));
    controls::ucListView& list = *page.List();
    ASSERT_EQ(list.Count(), 3);
    // The noon update stops; a new weekly scan is added and saved.
    list.SetItemChecked(2, false);
    page.AddScheduleFromUI();
    SetWindowTextW(page.Child(L"txtName"), L"每周一扫描");
    page.ChooseFrequency(1);
    page_parts::SetComboIndex(page.Child(L"cboWeeks"), 0);
    SetWindowTextW(page.Child(L"txtTargets"), L"/Memory");  // as the picker writes it
    page.SaveScheduleFromUI();
    page.Unload();
  }
  frmShortcuts::SetScanLink({});
  MainForm().SetHWnd(nullptr);
  basStoreEnvironment::SetUserStoreSettings(nullptr);
  EXPECT_EQ(messages.shown.size(), 1u) << "the deletion's question only";
}

}  // namespace
