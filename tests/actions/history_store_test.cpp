#include "actions/history_store.h"

#include <gtest/gtest.h>

#include "store_test_env.h"

using namespace basHistories;

namespace {

HistoryEntryRecord Entry(int32_t n, int32_t kind = 0, int32_t details = 0) {
  HistoryEntryRecord e;
  e.Title = L"扫描 " + std::to_wstring(n);
  e.StartTime = L"2008-6-12 12:49:12";
  e.EndTime = L"2008-6-12 12:59:12";
  e.ScannedFiles = n;
  e.ThreatCount = details;
  e.Cleaned = 1;
  e.Kind = kind;
  for (int32_t i = 0; i < details; ++i) {
    HistoryDetailRecord d;
    d.Path = L"C:\\病毒\\" + std::to_wstring(i) + L".exe";
    d.ThreatName = L"Trojan.X";
    d.StatusText = L"已删除";
    d.Status = 1;
    e.Details.push_back(d);
  }
  e.UserName = L"张三";
  return e;
}

class History : public store_test::StoreTest {
 protected:
  std::vector<std::wstring> Titles() {
    OpenHistories();
    std::vector<std::wstring> out;
    for (int32_t i = 0; i < HistoryHeader().EntryCount; ++i) {
      HistoryEntryRecord e;
      EXPECT_TRUE(GetHistoryEntry(i, e)) << i;
      out.push_back(e.Title);
    }
    CloseHistories();
    return out;
  }
};

TEST_F(History, FirstAppendLayout) {
  HistoryEntryRecord e = Entry(1, 0, 2);
  ASSERT_TRUE(AppendHistoryEntry(e));
  std::vector<uint8_t> b = Read(GetHistoryFilePath());
  RecordWriter ew;
  WriteHistoryEntry(ew, e);
  const auto& body = ew.bytes();
  ASSERT_EQ(b.size(), 100000u + body.size());
  // header, a 0 byte, zeros up to the entry at 99,999, a final 0 byte
  RecordReader r{ByteView(b)};
  HistoryFileHeader h;
  ASSERT_TRUE(ReadHistoryHeader(r, h));
  EXPECT_EQ(h.Title, L"Korvanta History Logs DB");
  EXPECT_EQ(h.Version, L"3.1");
  EXPECT_EQ(h.EntryCount, 1);
  EXPECT_EQ(h.ReservedSize, 100000);
  ASSERT_EQ(h.Index.size(), 1u);
  EXPECT_EQ(h.Index[0].Offset, 99999);
  EXPECT_EQ(h.ScanCount, 1);
  for (size_t i = r.pos(); i < 99999; ++i) ASSERT_EQ(b[i], 0) << i;
  EXPECT_TRUE(std::equal(body.begin(), body.end(), b.begin() + 99999));
  EXPECT_EQ(b.back(), 0);
  // The next entry starts on that final 0 byte.
  ASSERT_TRUE(AppendHistoryEntry(Entry(2, 1)));
  EXPECT_EQ(HistoryHeader().Index[1].Offset, static_cast<int32_t>(b.size() - 1));
}

TEST_F(History, TotalsAndKinds) {
  AppendHistoryEntry(Entry(10, 0));
  AppendHistoryEntry(Entry(20, 1));
  AppendHistoryEntry(Entry(30, 2));
  EXPECT_EQ(HistoryHeader().ScanCount, 1);
  EXPECT_EQ(HistoryHeader().TotalScannedFiles, 60);
  EXPECT_EQ(HistoryHeader().TotalCleaned, 3);
  ASSERT_TRUE(RemoveHistoryEntry(0));
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"扫描 20", L"扫描 30"}));
  EXPECT_EQ(HistoryHeader().ScanCount, 1);
  EXPECT_EQ(HistoryHeader().TotalScannedFiles, 60);
  ClearHistories();
  EXPECT_EQ(HistoryHeader().EntryCount, 0);
  EXPECT_EQ(HistoryHeader().ScanCount, 1);
  EXPECT_EQ(HistoryHeader().TotalCleaned, 3);
  // The state on disk says the same after a new start.
  ResetHistories();
  LoadHistories();
  EXPECT_EQ(HistoryHeader().EntryCount, 0);
  EXPECT_EQ(HistoryHeader().TotalScannedFiles, 60);
}

// The scans as the history tells them: the actions on a scan's findings
// write that scan again (same start, statuses now set), a quarantine command
// is no scan, and other kinds are none either.
TEST_F(History, ScanTotalsCountScansThreatsAndCleanedOnce) {
  auto entry = [](const wchar_t* start, int32_t action, std::vector<int32_t> statuses) {
    HistoryEntryRecord e = Entry(100, 0, static_cast<int32_t>(statuses.size()));
    e.StartTime = start;
    e.Action = action;
    for (size_t i = 0; i < statuses.size(); ++i) e.Details[i].Status = statuses[i];
    return e;
  };
  const HistoryEntryRecord entries[] = {
      entry(L"2026-12-1 10:00:00", 1, {0, 0, 0}),  // a scan found three
      entry(L"2026-12-1 10:00:00", 1, {6, 1, 0}),  // two of them acted on
      entry(L"2026-12-2 09:00:00", 3, {}),          // a cancelled scan, nothing found
      entry(L"2026-12-2 11:00:00", 2, {1, 1}),      // quarantine command
      entry(L"2026-12-3 08:00:00", 1, {2, 3, 4}),   // deleted, quarantined, ignored
      Entry(5, 1, 2),                                // real-time run
      Entry(6, 2, 0),                                // program start
  };
  for (const HistoryEntryRecord& e : entries) ASSERT_TRUE(AppendHistoryEntry(e));
  EXPECT_EQ(CountScanTotals().Scans, 0) << "the store is not open";
  OpenHistories();
  const HistoryScanTotals totals = CountScanTotals();
  CloseHistories();
  EXPECT_EQ(totals.Scans, 3);
  EXPECT_EQ(totals.Threats, 6);
  EXPECT_EQ(totals.Cleaned, 4);
}

TEST_F(History, FindLastNeedsAnOpenStore) {
  AppendHistoryEntry(Entry(1, 3));
  AppendHistoryEntry(Entry(2, 0));
  AppendHistoryEntry(Entry(3, 3));
  HistoryEntryRecord want;
  want.Kind = 3;
  EXPECT_FALSE(FindLastHistoryEntry(want));
  OpenHistories();
  ASSERT_TRUE(FindLastHistoryEntry(want));
  EXPECT_EQ(want.Title, L"扫描 3");
  // An append while open is readable at once.
  AppendHistoryEntry(Entry(4, 3));
  ASSERT_TRUE(FindLastHistoryEntry(want));
  EXPECT_EQ(want.Title, L"扫描 4");
  CloseHistories();
}

TEST_F(History, ReplaceNewestOfAKind) {
  AppendHistoryEntry(Entry(1, 2));
  AppendHistoryEntry(Entry(2, 0));
  AddHistoryEntry(Entry(3, 2), false);
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"扫描 2", L"扫描 3"}));
  AddHistoryEntry(Entry(4, 1), false);  // no entry of that kind: nothing stored
  EXPECT_EQ(HistoryHeader().EntryCount, 2);
}

TEST_F(History, LimitDropsTheOldest) {
  settings_.log_max = 3;
  for (int i = 1; i <= 5; ++i) AppendHistoryEntry(Entry(i));
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"扫描 3", L"扫描 4", L"扫描 5"}));
  // Lowering the limit takes one entry per append: 3,4,5 -> 4,5,6.
  settings_.log_max = 0;
  AppendHistoryEntry(Entry(6));
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"扫描 4", L"扫描 5", L"扫描 6"}));
  ClearHistories();
  for (int i = 7; i <= 9; ++i) AppendHistoryEntry(Entry(i));
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"扫描 9"}));
}

TEST_F(History, LimitKeepsTheFileBounded) {
  settings_.log_max = 50;
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(AppendHistoryEntry(Entry(i, 0, 3)));
  auto titles = Titles();
  ASSERT_EQ(titles.size(), 50u);
  EXPECT_EQ(titles.front(), L"扫描 350");
  EXPECT_EQ(titles.back(), L"扫描 399");
  RecordWriter ew;
  WriteHistoryEntry(ew, Entry(399, 0, 3));
  uint64_t one = ew.bytes().size() + 1;
  // Dropped entries are compacted away: live entries plus at most about as
  // much again (and the compaction minimum).
  EXPECT_LT(os::FileSize(GetHistoryFilePath()).value(), 100000 + 2 * 50 * one + 64 * 1024 + one);
}

TEST_F(History, SmallHeaderAreaGrowsAndEntriesMove) {
  // A log made with a 200-byte header area: the next append must move the data.
  HistoryFileHeader h;
  h.Title = kTitle;
  h.Version = kVersion;
  h.ReservedSize = 200;
  h.EntryCount = 1;
  h.Index = {{0, 199}};
  RecordWriter w;
  WriteHistoryHeader(w, h);
  w.Byte(0);
  std::vector<uint8_t> file = w.Take();
  file.resize(199, 0);
  RecordWriter ew;
  WriteHistoryEntry(ew, Entry(1));
  ew.Byte(0);
  file.insert(file.end(), ew.bytes().begin(), ew.bytes().end());
  Write(GetHistoryFilePath(), file);
  for (int i = 2; i <= 12; ++i) ASSERT_TRUE(AppendHistoryEntry(Entry(i)));
  EXPECT_EQ(HistoryHeader().ReservedSize, 100200);
  auto titles = Titles();
  ASSERT_EQ(titles.size(), 12u);
  EXPECT_EQ(titles[0], L"扫描 1");
  EXPECT_EQ(titles[11], L"扫描 12");
}

TEST_F(History, DamagedReservedSizeOfAnEmptyLogIsNotFollowed) {
  // A header alone that claims a 2 GB header area: the first entry goes to
  // the default data area, not behind 2 GB of zeros.
  HistoryFileHeader h;
  h.Title = kTitle;
  h.Version = kVersion;
  h.ReservedSize = 2000000000;
  RecordWriter w;
  WriteHistoryHeader(w, h);
  w.Byte(0);
  Write(GetHistoryFilePath(), w.Take());
  ASSERT_TRUE(AppendHistoryEntry(Entry(1)));
  EXPECT_EQ(HistoryHeader().ReservedSize, kDefaultReservedSize);
  EXPECT_LT(Read(GetHistoryFilePath()).size(), 200000u);
  EXPECT_EQ(Titles(), std::vector<std::wstring>{L"扫描 1"});
}

TEST_F(History, OlderFileIsConvertedOnce) {
  basUserStore::StoreFileRecord<HistoryEntryRecord> old{
      L"any", L"1.0", L"", {Entry(1, 0, 1), Entry(2, 1)}};
  Write(GetOldHistoryFilePath(), basUserStore::EncodeStore(old));
  LoadHistories();
  EXPECT_EQ(HistoryHeader().EntryCount, 2);
  EXPECT_TRUE(os::FileExists(GetOldHistoryFilePath()));  // left in place
  ResetHistories();
  LoadHistories();  // the current file exists now: no second conversion
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"扫描 1", L"扫描 2"}));
}

TEST_F(History, BrokenHeaderIsKeptAndANewLogStarts) {
  std::vector<uint8_t> junk = {0x05, 0x00, 'a', 'b'};
  Write(GetHistoryFilePath(), junk);
  LoadHistories();
  EXPECT_EQ(Read(GetHistoryFilePath() + L".bad"), junk);
  ASSERT_TRUE(AppendHistoryEntry(Entry(1)));
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"扫描 1"}));
}

// A log cut short keeps its header and index: it is kept as ".bad" and a new
// log starts, so no later entry lands where a lost one was listed. The user
// hears of it.
TEST_F(History, ALogCutShortIsSetAsideAndNeverReused) {
  const std::wstring path = GetHistoryFilePath();
  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(AppendHistoryEntry(Entry(i, 0, 2)));
  const std::vector<uint8_t> whole = Read(path);
  const int32_t second = HistoryHeader().Index[1].Offset;
  const int32_t last = HistoryHeader().Index[3].Offset;
  struct Cut {
    const char* what;
    size_t size;
  } cuts[] = {
      {"the bodies gone", 100000 - 2},
      {"inside the second entry", static_cast<size_t>(second) + 20},
      {"inside the last entry", static_cast<size_t>(last) + 20},
      {"the last entry's 0 byte", whole.size() - 1},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.what);
    ResetHistories();
    basStoreFiles::Reset();
    os::RemoveFile(path + L".bad");
    const std::vector<uint8_t> cut_bytes(whole.begin(), whole.begin() + cut.size);
    Write(path, cut_bytes);
    LoadHistories();
    EXPECT_EQ(Read(path + L".bad"), cut_bytes);
    EXPECT_EQ(HistoryHeader().EntryCount, 0);
    const std::vector<std::wstring> told = basStoreFiles::TakeNotices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(path + L".bad"), std::wstring::npos);
    ASSERT_TRUE(AppendHistoryEntry(Entry(5)));
    ASSERT_TRUE(AppendHistoryEntry(Entry(6)));
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"扫描 5", L"扫描 6"}));
  }
  // The whole log is no damage.
  ResetHistories();
  basStoreFiles::Reset();
  os::RemoveFile(path + L".bad");
  Write(path, whole);
  LoadHistories();
  EXPECT_EQ(HistoryHeader().EntryCount, 4);
  EXPECT_FALSE(os::FileExists(path + L".bad"));
  EXPECT_TRUE(basStoreFiles::TakeNotices().empty());
}

// One entry that does not decode: a removal, and an append that has to move
// the log, leave that entry out and keep every other; the file as it was
// stays as ".bad".
TEST_F(History, ADamagedEntryIsLeftOutAndTheRestKept) {
  const std::wstring path = GetHistoryFilePath();
  // Four entries behind a header area of 300 bytes, which a few more entries'
  // index outgrows; the second entry's title claims more bytes than follow.
  auto log_with_a_damaged_entry = [&] {
    ResetHistories();
    os::RemoveFile(path + L".bad");
    HistoryFileHeader h;
    h.Title = kTitle;
    h.Version = kVersion;
    h.ReservedSize = 300;
    RecordWriter w;
    WriteHistoryHeader(w, h);
    Write(path, w.Take());
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(AppendHistoryEntry(Entry(i)));
    std::vector<uint8_t> bytes = Read(path);
    const size_t at = static_cast<size_t>(HistoryHeader().Index[1].Offset);
    bytes[at] = bytes[at + 1] = 0xFF;
    Write(path, bytes);
    ResetHistories();
    LoadHistories();
    EXPECT_EQ(HistoryHeader().EntryCount, 4);
    return bytes;
  };

  const std::vector<uint8_t> before = log_with_a_damaged_entry();
  ASSERT_TRUE(RemoveHistoryEntry(3));
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"扫描 1", L"扫描 3"}));
  EXPECT_EQ(Read(path + L".bad"), before);

  log_with_a_damaged_entry();
  for (int i = 5; i <= 24; ++i) ASSERT_TRUE(AppendHistoryEntry(Entry(i))) << i;
  EXPECT_GT(HistoryHeader().ReservedSize, 300);
  EXPECT_TRUE(os::FileExists(path + L".bad"));
  ResetHistories();
  LoadHistories();
  std::vector<std::wstring> want = {L"扫描 1", L"扫描 3", L"扫描 4"};
  for (int i = 5; i <= 24; ++i) want.push_back(L"扫描 " + std::to_wstring(i));
  EXPECT_EQ(Titles(), want);
}

TEST_F(History, BadSlotsFailCleanly) {
  AppendHistoryEntry(Entry(1));
  HistoryEntryRecord e;
  EXPECT_FALSE(GetHistoryEntry(0, e));  // not open
  OpenHistories();
  EXPECT_FALSE(GetHistoryEntry(1, e));
  EXPECT_FALSE(GetHistoryEntry(-1, e));
  CloseHistories();
  EXPECT_FALSE(RemoveHistoryEntry(7));
  EXPECT_EQ(HistoryHeader().EntryCount, 1);
}

}  // namespace
