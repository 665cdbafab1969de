#include "actions/user_store.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "actions/auto_action_lists.h"
#include "actions/history_store.h"
#include "actions/pending_threats.h"
#include "actions/schedule_store.h"
#include "actions/shortcut_store.h"
#include "foundation/store_files.h"
#include "foundation/text_codec.h"
#include "store_test_env.h"

using Bytes = std::vector<uint8_t>;
using basUserStore::StoreFileRecord;

namespace {

Bytes Hex(const std::string& hex) {
  Bytes out;
  std::string d;
  for (char c : hex)
    if (c != ' ') d += c;
  for (size_t i = 0; i + 1 < d.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(d.substr(i, 2), nullptr, 16)));
  return out;
}

// A flag followed by a number: six bytes on disk, no gap.
struct FlagNumber {
  bool Flag = false;
  int32_t Number = 0;
};

}  // namespace

template <>
struct basUserStore::StoreItemCodec<FlagNumber> {
  static constexpr uint64_t kMinSize = 6;
  static void Write(RecordWriter& w, const FlagNumber& r) {
    w.Boolean(r.Flag);
    w.Int32(r.Number);
  }
  static FlagNumber Read(RecordReader& r) {
    FlagNumber f;
    f.Flag = r.Boolean();
    f.Number = r.Int32();
    return f;
  }
};

namespace {

TEST(StoreCodec, GoldenBytes) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string hex;
  };
  StoreFileRecord<std::wstring> empty{L"T", L"1", L"", {}};
  StoreFileRecord<std::wstring> chinese{L"", L"", L"", {L"病毒"}};
  StoreFileRecord<FlagNumber> flags{L"", L"", L"", {{true, 7}, {false, -2}}};
  std::vector<Case> cases = {
      // three header texts, an array without dimensions, Count 0
      {"empty store", basUserStore::EncodeStore(empty), "0100 54 0100 31 0000 0000 00000000"},
      // one dimension: 1 element, lower bound 0; the text is 4 bytes of code page 936
      {"chinese text", basUserStore::EncodeStore(chinese),
       "0000 0000 0000 0100 01000000 00000000 0400 b2a1b6be 01000000"},
      // -1 / 0 flags, each directly followed by its 32-bit number
      {"flags", basUserStore::EncodeStore(flags),
       "0000 0000 0000 0100 02000000 00000000 ffff 07000000 0000 feffffff 02000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes, Hex(c.hex)) << c.name;
}

TEST(StoreCodec, CountDecidesWhichItemsAreKept) {
  // Three elements in the array, Count 2: the third is read and dropped.
  Bytes b = Hex("0000 0000 0000 0100 03000000 00000000 0100 61 0100 62 0100 63 02000000 ffff");
  StoreFileRecord<std::wstring> s;
  ASSERT_TRUE(basUserStore::DecodeStore(ByteView(b), s));
  EXPECT_EQ(s.Items, (std::vector<std::wstring>{L"a", L"b"}));
}

TEST(StoreCodec, BrokenRecordsFailCleanly) {
  struct Case {
    const char* name;
    std::string hex;
  };
  const Case cases[] = {
      {"count above the elements", "0000 0000 0000 0100 01000000 00000000 0100 61 02000000"},
      {"negative count", "0000 0000 0000 0000 ffffffff"},
      {"two billion elements in a few bytes", "0000 0000 0000 0100 00000080 00000000 0100 61"},
      {"lower bound 1", "0000 0000 0000 0100 01000000 01000000 0100 61 01000000"},
      {"two dimensions", "0000 0000 0000 0200 01000000 00000000 01000000 00000000 0000 01000000"},
      {"text past the end", "0500 41"},
      {"no count", "0000 0000 0000 0000"},
  };
  for (const auto& c : cases) {
    StoreFileRecord<std::wstring> s{L"keep", L"", L"", {L"x"}};
    Bytes b = Hex(c.hex);
    EXPECT_FALSE(basUserStore::DecodeStore(ByteView(b), s)) << c.name;
    EXPECT_EQ(s.Title, L"keep") << c.name;  // a failed read changes nothing
  }
}

// Items with every text empty are the smallest an item can be: a store of
// them must read back (a record's size floor set above its real smallest
// size made such a file unreadable).
template <typename Item>
void ExpectSmallestItemsReadBack(const char* name) {
  StoreFileRecord<Item> s{L"", L"", L"", std::vector<Item>(3)};
  const Bytes b = basUserStore::EncodeStore(s);
  StoreFileRecord<Item> back;
  ASSERT_TRUE(basUserStore::DecodeStore(ByteView(b), back)) << name;
  EXPECT_EQ(back.Items.size(), 3u) << name;
  EXPECT_EQ(basUserStore::EncodeStore(back), b) << name;
}

TEST(StoreCodec, SmallestItemsOfEveryKindReadBack) {
  ExpectSmallestItemsReadBack<std::wstring>("text");
  ExpectSmallestItemsReadBack<ShortcutRecord>("shortcut");
  ExpectSmallestItemsReadBack<ScheduleRecord>("schedule");
  ExpectSmallestItemsReadBack<OldScheduleRecord>("old schedule");
  ExpectSmallestItemsReadBack<FileSystemAutoActionRecord>("file-system action");
  ExpectSmallestItemsReadBack<SystemChangeAutoActionRecord>("system-change action");
  ExpectSmallestItemsReadBack<PendingThreatRecord>("pending threat");
  ExpectSmallestItemsReadBack<HistoryEntryRecord>("history entry");
}

TEST(StoreCodec, OversizedTextIsNotSaved) {
  StoreFileRecord<std::wstring> s{L"", L"", L"", {std::wstring(70000, L'a')}};
  bool ok = true;
  basUserStore::EncodeStore(s, &ok);
  EXPECT_FALSE(ok);
}

class StoreFiles : public store_test::StoreTest {};

TEST_F(StoreFiles, UnreadableStoreIsKeptAsBadBeforeDefaults) {
  const std::wstring path = basFileSystemAutoActions::GetFileSystemAutoActionFilePath();
  Bytes broken = Hex("0000 0000 0000 0100 ffffff7f 00000000 0100 61");
  Write(path, broken);
  basFileSystemAutoActions::LoadFileSystemAutoActions();
  EXPECT_EQ(Read(path + L".bad"), broken);
  // Defaults (no rules) are in place and saved.
  StoreFileRecord<FileSystemAutoActionRecord> s;
  Bytes now = Read(path);
  ASSERT_TRUE(basUserStore::DecodeStore(ByteView(now), s));
  EXPECT_EQ(s.Title, basFileSystemAutoActions::kTitle);
  EXPECT_EQ(s.Count(), 0);
}

// Each damaged store is kept: the latest as ".bad", the ones before it as
// numbered copies, the oldest dropped past the few kept.
TEST_F(StoreFiles, EveryDamagedStoreKeepsACopyTheOldestDropped) {
  const std::wstring path = basFileSystemAutoActions::GetFileSystemAutoActionFilePath();
  std::vector<Bytes> broken;
  for (int i = 0; i <= basUserStore::kKeptBadCopies; ++i) {
    broken.push_back(Hex("0000 0000 0000 0100 ffffff7f 00000000 0100 61"));
    broken.back().push_back(static_cast<uint8_t>(i));
    Write(path, broken.back());
    basFileSystemAutoActions::LoadFileSystemAutoActions();
  }
  EXPECT_EQ(Read(path + L".bad"), broken.back());
  for (int copy = 1; copy < basUserStore::kKeptBadCopies; ++copy)
    EXPECT_EQ(Read(path + L"." + std::to_wstring(copy) + L".bad"),
              broken[broken.size() - 1 - static_cast<size_t>(copy)])
        << copy;
  EXPECT_FALSE(
      os::FileExists(path + L"." + std::to_wstring(basUserStore::kKeptBadCopies) + L".bad"));
}

TEST_F(StoreFiles, MissingStoreIsWrittenAtOnce) {
  basPendingThreats::LoadPendingThreats();
  Bytes b = Read(basPendingThreats::GetPendingThreatFilePath());
  StoreFileRecord<PendingThreatRecord> s;
  ASSERT_TRUE(basUserStore::DecodeStore(ByteView(b), s));
  EXPECT_EQ(s.Title, L"Korvanta Pending Threat List DB");
  EXPECT_EQ(s.Version, L"3.0");
  EXPECT_EQ(s.Count(), 0);
}

TEST_F(StoreFiles, FailedSaveKeepsTheOldFile) {
  const std::wstring path = ConfigFolder() + L"x.dat";
  StoreFileRecord<std::wstring> good{L"T", L"1", L"", {L"a"}};
  ASSERT_TRUE(basUserStore::SaveStoreFile(path, good, L"(Test)"));
  Bytes before = Read(path);
  StoreFileRecord<std::wstring> bad{L"T", L"1", L"", {std::wstring(70000, L'b')}};
  EXPECT_FALSE(basUserStore::SaveStoreFile(path, bad, L"(Test)"));
  EXPECT_EQ(Read(path), before);
}

// A store whose file was not read at its load (held by another program) is
// never written over: every store's save is refused, its bytes stay, and the
// user is told once; a later load that reads it lifts the refusal.
TEST_F(StoreFiles, AStoreNotReadIsNotSavedOverUntilItIsRead) {
  const std::wstring path = ConfigFolder() + L"KorvantaList.dat";
  ASSERT_TRUE(basUserStore::SaveStoreFile(
      path, StoreFileRecord<std::wstring>{L"T", L"1", L"", {L"a", L"b", L"c"}}, L"(Test)"));
  const Bytes before = Read(path);
  basStoreFiles::TakeNotices();
  basStoreFiles::MarkUnread(path);
  basStoreFiles::MarkUnread(path);  // a second failed read tells nothing new
  const StoreFileRecord<std::wstring> memory{L"T", L"1", L"", {L"new"}};
  EXPECT_FALSE(basUserStore::SaveStoreFile(path, memory, L"(Test)"));
  EXPECT_EQ(Read(path), before);
  const std::vector<std::wstring> told = basStoreFiles::TakeNotices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(path), std::wstring::npos) << text::ToUtf8(told[0]);

  StoreFileRecord<std::wstring> read;
  ASSERT_EQ(basUserStore::LoadStoreFile(path, read, L"(Test)"), basUserStore::LoadOutcome::kLoaded);
  EXPECT_EQ(read.Items, (std::vector<std::wstring>{L"a", L"b", L"c"}));
  EXPECT_FALSE(basStoreFiles::IsUnread(path));
  EXPECT_TRUE(basUserStore::SaveStoreFile(path, memory, L"(Test)"));
  EXPECT_TRUE(basStoreFiles::TakeNotices().empty());
}

// The marks go by the path whatever its letter case, and a load that reads
// the file lifts them.
TEST_F(StoreFiles, ALoadThatReadsTheFileLiftsTheMark) {
  const std::wstring path = basShortcuts::GetShortcutFilePath();
  basShortcuts::LoadShortcutList();  // missing: the defaults are written
  const Bytes defaults = Read(path);
  ASSERT_FALSE(defaults.empty());
  std::wstring other_case = path;
  for (wchar_t& c : other_case) c = static_cast<wchar_t>(std::towupper(c));
  basStoreFiles::MarkUnread(other_case);
  EXPECT_TRUE(basStoreFiles::IsUnread(path));
  EXPECT_FALSE(basShortcuts::SaveShortcutList());
  basShortcuts::LoadShortcutList();
  EXPECT_FALSE(basStoreFiles::IsUnread(path));
  EXPECT_TRUE(basShortcuts::SaveShortcutList());
}

// A damaged store set aside says where its copy went.
TEST_F(StoreFiles, ADamagedStoreSetAsideIsTold) {
  const std::wstring path = basFileSystemAutoActions::GetFileSystemAutoActionFilePath();
  Write(path, Hex("0000 0000 0000 0100 ffffff7f 00000000 0100 61"));
  basStoreFiles::TakeNotices();
  basFileSystemAutoActions::LoadFileSystemAutoActions();
  const std::vector<std::wstring> told = basStoreFiles::TakeNotices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(path + L".bad"), std::wstring::npos) << told[0];
}

}  // namespace
