/*
 * Checks the shortcut and schedule lists both in memory and as saved: a test loads a list, changes
 * it through the store's functions, then usually decodes the written file and compares the
 * records. The fixture starts from fresh folders, so a load finds only what the test wrote
 * beforehand and otherwise falls back to the built-in entries. Loading has to come before any
 * change, since the changes act on the list in memory.
 */
#include <gtest/gtest.h>

#include "actions/schedule_store.h"
#include "actions/shortcut_store.h"
#include "store_test_env.h"

namespace {

class ShortcutsAndSchedules : public store_test::StoreTest {
 protected:
  // A file that does not decode fails the test but still returns a record, because ASSERT macros
  // cannot be used in a function that returns a value. Tests that walk the items therefore assert
  // the count first.
  template <typename Item>
  basUserStore::StoreFileRecord<Item> ReadFile(const std::wstring& path) {
    std::vector<uint8_t> b = Read(path);
    basUserStore::StoreFileRecord<Item> s;
    EXPECT_TRUE(basUserStore::DecodeStore(ByteView(b), s));
    return s;
  }
};

TEST_F(ShortcutsAndSchedules, FirstStartWritesTheBuiltIns) {
  basShortcuts::LoadShortcutList();
  basSchedules::LoadSchedules();
  auto sc = ReadFile<ShortcutRecord>(basShortcuts::GetShortcutFilePath());
  EXPECT_EQ(sc.Title, L"Korvanta Shortcut DB");
  EXPECT_EQ(sc.Version, L"2.7");
  ASSERT_EQ(sc.Count(), 7);
  for (int32_t i = 0; i < 7; ++i) {
    // Type and icon both equal the position, 0 to 6, so 7 is the first type free for a shortcut
    // added later.
    EXPECT_EQ(sc.Items[i].ShortcutType, i);
    EXPECT_EQ(sc.Items[i].Icon, i);
    EXPECT_TRUE(sc.Items[i].Targets.empty());
  }
  EXPECT_EQ(sc.Items[0].Name, L"所有硬盘");
  EXPECT_EQ(sc.Items[2].Description, L"扫描：所有本机可移动磁盘(如优盘/软盘等)");
  EXPECT_EQ(sc.Items[6].Name, L"注册表");

  auto sd = ReadFile<ScheduleRecord>(basSchedules::GetScheduleFilePath());
  EXPECT_EQ(sd.Title, L"Korvanta Schedule DB");
  EXPECT_EQ(sd.Version, L"3.0");
  ASSERT_EQ(sd.Count(), 3);
  for (const auto& s : sd.Items) {
    // The built-in schedules arrive switched off; none runs until it is enabled.
    EXPECT_EQ(s.Enabled, 0);
    EXPECT_EQ(s.FinishAction, 1);
    EXPECT_EQ(s.Description, s.Name);
  }
  EXPECT_EQ(sd.Items[0].Name, L"卫犀启动自动扫描内存");
  EXPECT_EQ(sd.Items[0].Targets, L"/Memory");
  EXPECT_EQ(sd.Items[0].Frequency, 3);
  EXPECT_FALSE(sd.Items[0].Background);
  EXPECT_EQ(sd.Items[1].Task, 1);
  EXPECT_TRUE(sd.Items[1].Background);
  EXPECT_EQ(sd.Items[2].Name, L"卫犀每天中午自动智能更新");
  EXPECT_EQ(sd.Items[2].Time, L"12:30");
  EXPECT_EQ(sd.Items[2].Frequency, 0);
}

TEST_F(ShortcutsAndSchedules, OlderScheduleFileConvertsAndDisappears) {
  // Title and version are arbitrary here and the conversion still succeeds, so neither decides
  // whether an older file is accepted.
  basUserStore::StoreFileRecord<OldScheduleRecord> old{L"whatever", L"1", L"", {}};
  OldScheduleRecord a;
  a.Name = L"每周扫描";
  a.Frequency = 1;
  a.Day = L"3";
  a.Time = L"08:15";
  a.Enabled = 1;
  a.Targets = L"C:\\|D:\\";
  a.DeepProcess = true;
  a.Description = L"描述";
  a.LastRunTime = L"2008-6-12 12:49:12";
  a.LastRunResult = L"完成";
  OldScheduleRecord b;
  b.Name = L"更新";
  b.Task = 1;
  b.Background = true;
  old.Items = {a, b};
  Write(basSchedules::GetOldScheduleFilePath(), basUserStore::EncodeStore(old));

  basSchedules::LoadSchedules();
  EXPECT_FALSE(os::FileExists(basSchedules::GetOldScheduleFilePath()));
  auto sd = ReadFile<ScheduleRecord>(basSchedules::GetScheduleFilePath());
  ASSERT_EQ(sd.Count(), 2);
  const ScheduleRecord& s = sd.Items[0];
  EXPECT_EQ(s.Name, a.Name);
  EXPECT_EQ(s.Frequency, 1);
  EXPECT_EQ(s.Day, L"3");
  EXPECT_EQ(s.Time, L"08:15");
  EXPECT_EQ(s.Enabled, 1);
  EXPECT_EQ(s.Targets, a.Targets);
  EXPECT_TRUE(s.DeepProcess);
  // The test sets no finish action on the older records; conversion gives both the value 1, the
  // same as the built-ins.
  EXPECT_EQ(s.FinishAction, 1);
  EXPECT_EQ(s.Reserved1 + s.Reserved2 + s.Reserved3, 0);
  EXPECT_EQ(s.Description, L"描述");
  EXPECT_EQ(s.LastRunResult, L"完成");
  EXPECT_EQ(sd.Items[1].FinishAction, 1);
  EXPECT_TRUE(sd.Items[1].Background);
  EXPECT_EQ(basSchedules::Schedules().Count(), 2);
}

TEST_F(ShortcutsAndSchedules, BrokenOlderScheduleFileGivesBuiltInsAndIsKept) {
  // Two bytes cannot hold a store, so decoding fails. The load then uses the three built-ins and
  // sets the broken file aside under its name plus ".bad".
  Write(basSchedules::GetOldScheduleFilePath(), {1, 0});
  basSchedules::LoadSchedules();
  EXPECT_EQ(basSchedules::Schedules().Count(), 3);
  EXPECT_TRUE(os::FileExists(basSchedules::GetOldScheduleFilePath() + L".bad"));
}

TEST_F(ShortcutsAndSchedules, ShortcutChangesKeepTheAddTime) {
  basShortcuts::LoadShortcutList();
  ShortcutRecord r;
  r.Name = L"我的";
  r.ShortcutType = 7;
  r.Targets = L"E:\\";
  basShortcuts::AddShortcut(r);
  auto after_add = ReadFile<ShortcutRecord>(basShortcuts::GetShortcutFilePath());
  EXPECT_FALSE(after_add.SavedTime.empty());
  // Update at an index equal to Count changes nothing, still saves and says true.
  basShortcuts::Shortcuts().SavedTime = after_add.SavedTime;
  // Seven built-ins and the added entry make Count 8, so index 8 is one past the last entry and
  // index 7 is the added one.
  EXPECT_TRUE(basShortcuts::UpdateShortcut(r, 8));
  r.Name = L"改名";
  EXPECT_TRUE(basShortcuts::UpdateShortcut(r, 7));
  // Removing the first entry shifts the rest down: 8 entries become 7, the renamed one moves from
  // 7 to 6, and the former second entry becomes the first.
  basShortcuts::RemoveShortcut(0);
  auto now = ReadFile<ShortcutRecord>(basShortcuts::GetShortcutFilePath());
  EXPECT_EQ(now.SavedTime, after_add.SavedTime);
  ASSERT_EQ(now.Count(), 7);
  EXPECT_EQ(now.Items[6].Name, L"改名");
  EXPECT_EQ(now.Items[0].Name, L"所有光盘");
}

TEST_F(ShortcutsAndSchedules, EnabledIsMemoryOnlyLastRunSaves) {
  basSchedules::LoadSchedules();
  basSchedules::SetScheduleEnabled(0, true);
  EXPECT_EQ(basSchedules::Schedules().Items[0].Enabled, 1);
  EXPECT_EQ(ReadFile<ScheduleRecord>(basSchedules::GetScheduleFilePath()).Items[0].Enabled, 0);
  // Saving a last run writes the whole list, so the enabled flag that was only in memory a moment
  // ago reaches the file with it.
  EXPECT_TRUE(basSchedules::SetScheduleLastRun(1, L"2008-6-12 12:30:00", L"成功"));
  auto sd = ReadFile<ScheduleRecord>(basSchedules::GetScheduleFilePath());
  EXPECT_EQ(sd.Items[0].Enabled, 1);
  EXPECT_EQ(sd.Items[1].LastRunResult, L"成功");
  EXPECT_TRUE(basSchedules::SetScheduleLastRun(9, L"x", L"y"));  // out of range: saves only
}

}  // namespace
