// The quarantine, its scrambling and the delete-at-restart list on real files;
// named streams through an in-memory stream platform (the test file systems
// have none).
#include <algorithm>
#include <map>

#include "actions/pending_reboot.h"
#include "actions/quarantines.h"
#include "actions/recover_infected.h"
#include "actions/swap_crypt.h"
#include "actions/threat_action.h"
#include "foundation/cipher.h"
#include "foundation/error_log.h"
#include "foundation/keys.h"
#include "foundation/ntfs_stream.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "platform_action_system.h"
#include "store_test_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return b;
}

void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Named streams kept in memory under "<host>:<name>"; the backup listing
// answers in the system's stream-header format.
class MemoryStreams : public basNTFSStream::IStreamPlatform {
 public:
  std::map<std::wstring, Bytes> streams;  // key: host + ":" + name
  bool refuse_remove = false;

  std::vector<std::wstring> Names(const std::wstring& host) const {
    std::vector<std::wstring> names;
    for (const auto& [k, v] : streams)
      if (k.size() > host.size() && k.compare(0, host.size(), host) == 0 && k[host.size()] == L':')
        names.push_back(k.substr(host.size()));
    return names;
  }
  std::unique_ptr<basNTFSStream::IStreamInfoQuery> OpenStreamInfo(const std::wstring&) override {
    return nullptr;
  }
  std::unique_ptr<basNTFSStream::IBackupReader> OpenBackup(const std::wstring& path) override {
    auto backup = std::make_unique<Bytes>();
    for (const std::wstring& n : Names(path)) {
      std::wstring name = n + L":$DATA";
      const Bytes& data = streams[path + n];
      PutU32(*backup, 4);  // alternate data
      PutU32(*backup, 0);
      PutU32(*backup, static_cast<uint32_t>(data.size()));
      PutU32(*backup, 0);
      PutU32(*backup, static_cast<uint32_t>(name.size() * 2));
      for (wchar_t c : name) {
        backup->push_back(static_cast<uint8_t>(c));
        backup->push_back(static_cast<uint8_t>(c >> 8));
      }
      backup->insert(backup->end(), data.begin(), data.end());
    }
    backups_.push_back(std::move(backup));
    return std::make_unique<basNTFSStream::MemoryBackupReader>(ByteView(*backups_.back()));
  }
  std::optional<Bytes> ReadAll(const std::wstring& path) override {
    auto it = streams.find(path);
    if (it == streams.end()) return std::nullopt;
    return it->second;
  }
  bool WriteAll(const std::wstring& path, const Bytes& data, int32_t&) override {
    streams[path] = data;
    return true;
  }
  bool CanOpen(const std::wstring& path) override { return streams.count(path) > 0; }
  bool Remove(const std::wstring& path) override {
    return !refuse_remove && streams.erase(path) > 0;
  }
  bool CreateNew(const std::wstring&) override { return false; }
  std::optional<uint32_t> VolumeFlags(const std::wstring&) override {
    return basNTFSStream::kNamedStreams;
  }

 private:
  std::vector<std::unique_ptr<Bytes>> backups_;
};

class QuarantineTest : public store_test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    basQuarantines::ResetQuarantines();
    basPendingRebootFiles::ResetPendingRebootFiles();
  }
  void TearDown() override {
    basQuarantines::ResetQuarantines();
    basPendingRebootFiles::ResetPendingRebootFiles();
    StoreTest::TearDown();
  }
  // QuarantineFile with the usual item values.
  bool Quarantine(const std::wstring& path, const std::wstring& id, bool force,
                  std::wstring& text, int32_t stream_index = 0) {
    return basQuarantines::QuarantineFile(path, L"Trojan.Test", 5, stream_index, id, 2, 10, 3,
                                          path, 0, 0, force, text);
  }
  std::wstring Src(const std::wstring& name) { return temp_ / name; }
};

// A list that cannot be read is set aside; the copies it named stay in the
// folder, and the log says where they are.
TEST_F(QuarantineTest, ADamagedListLeavesItsCopiesFindable) {
  Write(Src(L"evil.exe"), Pattern(100, 1));
  std::wstring text;
  ASSERT_TRUE(Quarantine(Src(L"evil.exe"), L"ID-KEPT", false, text)) << text;
  const std::wstring copy = basQuarantines::GetQuarantinedPath(L"ID-KEPT");
  const std::wstring list = basQuarantines::GetQuarantineListPath();
  const std::string junk = "not a quarantine list";
  os::WriteFile(list, junk.data(), junk.size());
  basQuarantines::ResetQuarantines();
  basQuarantines::LoadQuarantines();
  EXPECT_EQ(basQuarantines::FindQuarantine(L"ID-KEPT"), -1);
  EXPECT_TRUE(os::FileExists(copy));
  EXPECT_TRUE(os::FileExists(list + L".bad"));
  auto log = os::ReadFile(basCoreEngine::ErrorLogPath());
  ASSERT_TRUE(log);
  const std::wstring logged = text::FromAnsi(std::string(log->begin(), log->end()));
  EXPECT_NE(logged.find(L"ID-KEPT.quax"), std::wstring::npos);
  EXPECT_NE(logged.find(basQuarantines::GetQuarantineFolder()), std::wstring::npos);
}

TEST_F(QuarantineTest, ScramblingTwiceGivesTheOriginal) {
  struct Case {
    size_t size;
  } cases[] = {{0}, {1}, {basSwapCrypt::kBlockSize}, {2 * basSwapCrypt::kBlockSize + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Bytes original = Pattern(c.size, 3);
    Write(Src(L"a.bin"), original);
    // A longer file already at the destination is replaced whole.
    Write(Src(L"b.bin"), Pattern(c.size + 50, 9));
    ASSERT_EQ(basSwapCrypt::SwapCryptFile(Src(L"a.bin"), Src(L"b.bin")), 3);
    Bytes scrambled = Read(Src(L"b.bin"));
    ASSERT_EQ(scrambled.size(), c.size);
    if (c.size > 1) {
      EXPECT_NE(scrambled, original);
    }
    ASSERT_EQ(basSwapCrypt::SwapCryptFile(Src(L"b.bin"), Src(L"c.bin")), 3);
    EXPECT_EQ(Read(Src(L"c.bin")), original);
    Bytes back;
    ASSERT_EQ(basSwapCrypt::SwapCryptFileToBytes(Src(L"b.bin"), back), 3);
    EXPECT_EQ(back, original);
    ASSERT_EQ(basSwapCrypt::SwapCryptBytesToFile(original, Src(L"d.bin")), 3);
    EXPECT_EQ(Read(Src(L"d.bin")), scrambled);
  }
  Bytes none;
  EXPECT_EQ(basSwapCrypt::SwapCryptFile(Src(L"missing"), Src(L"e.bin")), 0);
  EXPECT_EQ(basSwapCrypt::SwapCryptFileToBytes(Src(L"missing"), none), 0);
  EXPECT_FALSE(os::FileExists(Src(L"e.bin")));
  // A destination that cannot be written leaves no temporary file behind.
  os::MakeFolders(Src(L"folder.bin"));
  EXPECT_EQ(basSwapCrypt::SwapCryptFile(Src(L"a.bin"), Src(L"folder.bin")), 2);
  EXPECT_EQ(basSwapCrypt::SwapCryptBytesToFile(Pattern(5, 1), Src(L"folder.bin")), 2);
}

TEST_F(QuarantineTest, QuarantineCopiesRecordsThenRemovesTheSource) {
  Bytes content = Pattern(5000, 1);
  Write(Src(L"evil.exe"), content);
  std::wstring text = L"发现威胁";
  ASSERT_TRUE(Quarantine(Src(L"evil.exe"), L"ID-1", false, text));
  EXPECT_EQ(text, L"发现威胁，隔离成功");
  EXPECT_FALSE(os::FileExists(Src(L"evil.exe")));
  std::wstring qfile = basQuarantines::GetQuarantinedPath(L"ID-1");
  EXPECT_EQ(qfile, BaseFolder() + L"Quarantine\\ID-1.quax");
  Bytes back;
  ASSERT_EQ(basSwapCrypt::SwapCryptFileToBytes(qfile, back), 3);
  EXPECT_EQ(back, content);
  QuarantineRecord r = basQuarantines::GetQuarantineRecord(L"ID-1");
  EXPECT_EQ(r.ActionText, L"发现威胁");
  EXPECT_EQ(r.QuarantineKind, 6);
  // The list on disk holds the record.
  basQuarantines::ResetQuarantines();
  basQuarantines::LoadQuarantines();
  EXPECT_EQ(basQuarantines::FindQuarantine(L"ID-1"), 0);
  EXPECT_EQ(basQuarantines::FindQuarantine(L"id-1"), -1);  // identifiers keep their case
  EXPECT_EQ(basQuarantines::GetQuarantineRecord(L"none").guid, L"");
}

TEST_F(QuarantineTest, AListThatCannotBeSavedLeavesTheSource) {
  Bytes content = Pattern(300, 2);
  Write(Src(L"evil.exe"), content);
  // The list's name taken by a folder: every save fails.
  os::MakeFolders(basQuarantines::GetQuarantineListPath());
  for (bool force : {false, true}) {
    std::wstring text;
    EXPECT_FALSE(Quarantine(Src(L"evil.exe"), L"ID-2", force, text));
    EXPECT_EQ(text, L"隔离失败：隔离列表无法保存");
    EXPECT_EQ(Read(Src(L"evil.exe")), content);
    EXPECT_EQ(basQuarantines::FindQuarantine(L"ID-2"), -1);
    EXPECT_FALSE(os::FileExists(basQuarantines::GetQuarantineFilePath(L"ID-2")));
  }
}

TEST_F(QuarantineTest, ACopyThatFailsIsNeverCalledASuccess) {
  Write(Src(L"evil.exe"), Pattern(300, 2));
  // The ".quax" name taken by a folder: the copy cannot be put in place.
  os::MakeFolders(basQuarantines::GetQuarantineFilePath(L"ID-3"));
  std::wstring text;
  EXPECT_FALSE(Quarantine(Src(L"evil.exe"), L"ID-3", false, text));
  EXPECT_EQ(text, L"");
  EXPECT_TRUE(os::FileExists(Src(L"evil.exe")));
  EXPECT_EQ(basQuarantines::FindQuarantine(L"ID-3"), -1);
  // Forced: still nothing leaves without its copy, and the text says why.
  EXPECT_EQ(basQuarantines::QuarantineFileForced(Src(L"evil.exe"), L"T", 0, 0, L"ID-3", 2, 300, 0,
                                                 L"", 0, 0, text),
            0);
  EXPECT_EQ(text, L"隔离文件创建失败，原文件保留");
  EXPECT_EQ(*os::ReadFile(Src(L"evil.exe")), Pattern(300, 2));
  EXPECT_EQ(basQuarantines::FindQuarantine(L"ID-3"), -1);
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(Src(L"evil.exe")), -1);
}

TEST_F(QuarantineTest, RemovingKeepsTheOrderOfTheRest) {
  for (const wchar_t* id : {L"A", L"B", L"C"}) {
    Write(Src(id), Pattern(10, 4));
    std::wstring text;
    ASSERT_TRUE(Quarantine(Src(id), id, false, text));
  }
  EXPECT_TRUE(basQuarantines::RemoveQuarantine(L"A"));
  EXPECT_TRUE(basQuarantines::RemoveQuarantine(L"nothing"));
  basQuarantines::ResetQuarantines();
  basQuarantines::LoadQuarantines();
  ASSERT_EQ(basQuarantines::Quarantines().Count(), 2);
  EXPECT_EQ(basQuarantines::Quarantines().Items[0].guid, L"B");
  EXPECT_EQ(basQuarantines::Quarantines().Items[1].guid, L"C");
}

// The list file as it stands on the disk, read by the program's loader; the
// table in memory stays as it was.
int32_t StoredCount() {
  const auto table = basQuarantines::Quarantines();
  basQuarantines::ResetQuarantines();
  basQuarantines::LoadQuarantines();
  const int32_t count = basQuarantines::Quarantines().Count();
  basQuarantines::Quarantines() = table;
  return count;
}

TEST_F(QuarantineTest, RemovalsInABatchAreSavedEveryHundredAndAtItsEnd) {
  for (int i = 0; i < 250; ++i) {
    QuarantineRecord r;
    r.guid = L"id" + std::to_wstring(i);
    r.SourcePath = L"C:\\样本\\" + r.guid + L".exe";
    r.QuarantineFile = basQuarantines::GetQuarantineFilePath(r.guid);
    r.ThreatName = L"Trojan.Test";
    basQuarantines::AppendQuarantineRecord(r);
  }
  ASSERT_TRUE(basQuarantines::SaveQuarantines());
  {
    basQuarantines::SaveBatch outer;
    for (int i = 0; i < 99; ++i) ASSERT_TRUE(basQuarantines::RemoveQuarantine(L"id" + std::to_wstring(i)));
    EXPECT_EQ(StoredCount(), 250);
    ASSERT_TRUE(basQuarantines::RemoveQuarantine(L"id99"));
    EXPECT_EQ(StoredCount(), 150);
    {
      basQuarantines::SaveBatch inner;
      for (int i = 100; i < 120; ++i) basQuarantines::RemoveQuarantine(L"id" + std::to_wstring(i));
    }
    EXPECT_EQ(StoredCount(), 150) << "an inner batch's end saves nothing";
  }
  EXPECT_EQ(StoredCount(), 130);
  EXPECT_TRUE(basQuarantines::RemoveQuarantine(L"id120"));
  EXPECT_EQ(StoredCount(), 129) << "outside a batch every removal saves";
}

TEST_F(QuarantineTest, StreamsReachTheQuarantineScrambled) {
  MemoryStreams volume;
  basNTFSStream::ScopedPlatform scoped(volume);
  // A file with a named stream: the copy carries the stream, scrambled.
  Bytes hidden = Pattern(1000, 5);
  Write(Src(L"host.exe"), Pattern(20, 6));
  volume.streams[Src(L"host.exe") + L":hidden"] = hidden;
  std::wstring text;
  ASSERT_TRUE(Quarantine(Src(L"host.exe"), L"S-1", false, text));
  std::wstring qfile = basQuarantines::GetQuarantineFilePath(L"S-1");
  Bytes expected = hidden;
  basSwapCrypt::SwapBlocks(expected);
  EXPECT_EQ(volume.streams[qfile + L":hidden"], expected);

  // A folder's second stream: quarantined, recorded by name, removed.
  std::wstring folder = Src(L"dir");
  os::MakeFolders(folder);
  volume.streams[folder + L":first"] = Pattern(10, 1);
  volume.streams[folder + L":second"] = Pattern(30, 2);
  text.clear();
  ASSERT_TRUE(Quarantine(folder, L"S-2", false, text, 2));
  EXPECT_EQ(text, L"隔离成功");
  EXPECT_EQ(volume.streams.count(folder + L":second"), 0u);
  EXPECT_EQ(volume.streams.count(folder + L":first"), 1u);
  EXPECT_TRUE(os::FolderExists(folder));
  EXPECT_EQ(basQuarantines::GetQuarantineRecord(L"S-2").StreamName, L":second");
  Bytes back;
  ASSERT_EQ(basSwapCrypt::SwapCryptFileToBytes(basQuarantines::GetQuarantinedPath(L"S-2"), back),
            3);
  EXPECT_EQ(back, Pattern(30, 2));
  // No such stream; a stream that cannot be removed stays, unrecorded.
  text.clear();
  EXPECT_FALSE(Quarantine(folder, L"S-3", false, text, 5));
  volume.refuse_remove = true;
  text.clear();
  EXPECT_FALSE(Quarantine(folder, L"S-4", false, text, 1));
  EXPECT_EQ(volume.streams.count(folder + L":first"), 1u);
  EXPECT_EQ(basQuarantines::FindQuarantine(L"S-4"), -1);
}

TEST_F(QuarantineTest, StreamRepairQuarantinesTheStreamFirst) {
  MemoryStreams volume;
  basNTFSStream::ScopedPlatform scoped(volume);
  basRecoverInfectedFiles::ResetRepairRecipes();
  std::wstring suffix = L"old";
  std::wstring host = Src(L"host.txt");
  Write(host, Pattern(20, 6));
  volume.streams[host + L":a"] = Pattern(5, 1);
  volume.streams[host + L":b"] = Pattern(7, 2);
  // Without a recipe file every repair fails.
  EXPECT_FALSE(basRecoverInfectedFiles::RecoverInfectedFile(host, L"V", true, 2, 2, 1, 0, host,
                                                            suffix));
  EXPECT_EQ(suffix, L"");
  basRecoverInfectedFiles::RepairRecipes().Items.push_back({L"X", 1, L"B1"});
  Write(basRecoverInfectedFiles::GetRepairRecipeFilePath(),
        basUserStore::EncodeStore(basRecoverInfectedFiles::RepairRecipes()));
  basRecoverInfectedFiles::RepairRecipes().Items.clear();
  // A record whose texts are not hexadecimal cannot be deciphered: repair stays off.
  basRecoverInfectedFiles::LoadRepairRecipes();
  EXPECT_FALSE(basRecoverInfectedFiles::RepairEnabled());
  basUserStore::StoreFileRecord<RepairRecipeRecord> kri;
  kri.Items.push_back({Help().EncryptText(L"X", basKeys::CipherKey(basKeys::KeyId::kRepairRecipeKey)),
                       1, Help().EncryptText(L"B1", basKeys::CipherKey(
                                                         basKeys::KeyId::kRepairRecipeKey))});
  Write(basRecoverInfectedFiles::GetRepairRecipeFilePath(), basUserStore::EncodeStore(kri));
  basRecoverInfectedFiles::LoadRepairRecipes();
  ASSERT_TRUE(basRecoverInfectedFiles::RepairEnabled());
  EXPECT_TRUE(basRecoverInfectedFiles::RecoverInfectedFile(host, L"V", true, 2, 2, 1, 0, host,
                                                           suffix));
  EXPECT_EQ(suffix, L":b");
  EXPECT_EQ(volume.streams.count(host + L":b"), 0u);
  EXPECT_EQ(volume.streams.count(host + L":a"), 1u);
  ASSERT_EQ(basQuarantines::Quarantines().Count(), 1);
  const QuarantineRecord& r = basQuarantines::Quarantines().Items[0];
  EXPECT_EQ(r.StreamName, L":b");
  Bytes back;
  ASSERT_EQ(basSwapCrypt::SwapCryptFileToBytes(r.QuarantineFile, back), 3);
  EXPECT_EQ(back, Pattern(7, 2));
  // A stream that cannot be removed: no repair, no stray record.
  volume.refuse_remove = true;
  EXPECT_FALSE(basRecoverInfectedFiles::RecoverInfectedFile(host, L"V", true, 2, 1, 1, 0, host,
                                                            suffix));
  EXPECT_EQ(volume.streams.count(host + L":a"), 1u);
  EXPECT_EQ(basQuarantines::Quarantines().Count(), 1);
  basRecoverInfectedFiles::ResetRepairRecipes();
}

// A program's first bytes: "MZ", e_lfanew 64 and "PE\0\0" there; no other "MZ".
Bytes Program(size_t size, uint8_t seed) {
  Bytes b = Pattern(size, seed);
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 'M' && b[i + 1] == 'Z') b[i + 1] = 'Y';
  const uint8_t head[] = {'M', 'Z'}, lfanew[] = {64, 0, 0, 0}, pe[] = {'P', 'E', 0, 0};
  std::copy(std::begin(head), std::end(head), b.begin());
  std::copy(std::begin(lfanew), std::end(lfanew), b.begin() + 60);
  std::copy(std::begin(pe), std::end(pe), b.begin() + 64);
  return b;
}

TEST_F(QuarantineTest, PEStreamRemovedByNumberWithoutRecipes) {
  basRecoverInfectedFiles::ResetRepairRecipes();
  const Bytes one = Program(300, 1), two = Program(200, 2);
  Bytes joined = one;
  joined.insert(joined.end(), two.begin(), two.end());
  const std::wstring host = Src(L"joined.exe"), out = Src(L"out.exe");
  Write(host, joined);
  // The user picked a stream the file does not hold: nothing is written.
  EXPECT_FALSE(basRecoverInfectedFiles::RemovePEStream(host, 3, 2, out));
  EXPECT_FALSE(os::FileExists(out));
  ASSERT_TRUE(basRecoverInfectedFiles::RemovePEStream(host, 1, 2, out));
  EXPECT_EQ(*os::ReadFile(out), two);
  // In place: the original goes into quarantine first.
  ASSERT_TRUE(basRecoverInfectedFiles::RemovePEStream(host, 2, 2, host));
  EXPECT_EQ(*os::ReadFile(host), one);
  ASSERT_EQ(basQuarantines::Quarantines().Count(), 1);
  Bytes back;
  ASSERT_EQ(basSwapCrypt::SwapCryptFileToBytes(basQuarantines::Quarantines().Items[0].QuarantineFile,
                                               back),
            3);
  EXPECT_EQ(back, joined);
  // A plain program holds no stream to remove.
  EXPECT_FALSE(basRecoverInfectedFiles::RemovePEStream(host, 1, 2, out));
}

// Settings whose quarantine folder the user changes.
class MovableFolder : public store_test::FixedSettings {
 public:
  std::wstring folder;
  std::wstring QuarantinePath() const override { return folder; }
};

class QuarantineMoveTest : public QuarantineTest {
 protected:
  void SetUp() override {
    QuarantineTest::SetUp();
    moving_.folder = temp_ / L"旧隔离\\";
    basStoreEnvironment::SetUserStoreSettings(&moving_);
    os::MakeFolders(moving_.folder);
    // A quarantined file, a plain copy of the old quarantine, and a record
    // whose copy is gone.
    Write(Src(L"a.exe"), original_);
    std::wstring text;
    ASSERT_TRUE(Quarantine(Src(L"a.exe"), kScrambled, false, text)) << text;
    QuarantineRecord plain;
    plain.guid = kPlain;
    plain.SourcePath = Src(L"b.exe");
    plain.QuarantineFile = basQuarantines::GetQuarantineFilePath(kPlain, false);
    plain.QuarantineKind = 3;
    Write(plain.QuarantineFile, plain_);
    basQuarantines::AppendQuarantineRecord(plain);
    QuarantineRecord lost = plain;
    lost.guid = kLost;
    lost.QuarantineFile = basQuarantines::GetQuarantineFilePath(kLost);
    lost.QuarantineKind = 6;
    basQuarantines::AppendQuarantineRecord(lost);
    ASSERT_TRUE(basQuarantines::SaveQuarantines());
    scrambled_ = Read(basQuarantines::GetQuarantinedPath(kScrambled));
  }
  bool Move(const std::wstring& to, bool saved, std::wstring& failure) {
    const std::wstring from = moving_.folder;
    return basQuarantines::MoveQuarantineFolder(
        from, to,
        [&] {
          if (saved) moving_.folder = to;
          return saved;
        },
        failure);
  }
  // The restore the quarantine page asks for.
  std::wstring Restore(const std::wstring& id) {
    const QuarantineRecord r = basQuarantines::GetQuarantineRecord(id);
    std::wstring item_id = id, result;
    bool success = false, done = false;
    basCoreEngine::DefendThreatAction(r.SourcePath, L"", r.ThreatName, r.ThreatIndex,
                                      r.QuarantineKind, basCoreEngine::kActionRestore, false,
                                      item_id, result, ScanSettingsRecord(), success, done, 0);
    return result;
  }

  const std::wstring kScrambled = L"11111111-2222-4333-8444-555555555555";
  const std::wstring kPlain = L"66666666-7777-4888-9999-AAAAAAAAAAAA";
  const std::wstring kLost = L"BBBBBBBB-CCCC-4DDD-8EEE-FFFFFFFFFFFF";
  const Bytes original_ = Pattern(1024000 + 777, 3);
  const Bytes plain_ = Pattern(300, 9);
  Bytes scrambled_;
  MovableFolder moving_;
};

// Every copy reaches the new folder byte for byte, the records (saved)
// name it there, the old copies go, and a restore afterwards gives back the
// original bytes; the record without a copy moves nothing and says so.
TEST_F(QuarantineMoveTest, TheCopiesAndTheListMoveAndRestoreByteForByte) {
  const std::wstring old_folder = moving_.folder, to = temp_ / L"新隔离\\";
  std::wstring failure;
  ASSERT_TRUE(Move(to, true, failure)) << text::ToUtf8(failure);
  EXPECT_EQ(basQuarantines::GetQuarantineFolder(), to);
  EXPECT_EQ(Read(to + kScrambled + L".quax"), scrambled_);
  EXPECT_EQ(Read(to + kPlain + L".qua"), plain_);
  EXPECT_FALSE(os::FileExists(old_folder + kScrambled + L".quax"));
  EXPECT_FALSE(os::FileExists(old_folder + kPlain + L".qua"));
  EXPECT_FALSE(os::FileExists(to + kLost + L".quax"));
  basQuarantines::ResetQuarantines();
  basQuarantines::LoadQuarantines();
  ASSERT_EQ(basQuarantines::Quarantines().Count(), 3);
  EXPECT_EQ(basQuarantines::GetQuarantineRecord(kScrambled).QuarantineFile,
            to + kScrambled + L".quax");
  EXPECT_EQ(basQuarantines::GetQuarantineRecord(kPlain).QuarantineFile, to + kPlain + L".qua");

  EXPECT_EQ(Restore(kScrambled), L"还原成功");
  EXPECT_EQ(Read(Src(L"a.exe")), original_);
  EXPECT_EQ(Restore(kPlain), L"还原成功");
  EXPECT_EQ(Read(Src(L"b.exe")), plain_);
  EXPECT_EQ(Restore(kLost), basQuarantines::kCopyMissingText);
}

// A move that cannot complete changes nothing: the setting could not be
// saved, or a different file stands where a copy would go. The copies made
// are taken back, a file that was there stays, the old copies and the
// records are as they were.
TEST_F(QuarantineMoveTest, AMoveThatCannotCompleteChangesNothing) {
  const std::wstring old_folder = moving_.folder;
  const std::vector<QuarantineRecord> records = basQuarantines::Quarantines().Items;
  const Bytes list = Read(basQuarantines::GetQuarantineListPath());
  struct Case {
    const char* name;
    bool saved;
    bool blocked;
  } cases[] = {{"setting not saved", false, false}, {"another file in the way", true, true}};
  for (const Case& c : cases) {
    const std::wstring to = temp_ / (text::FromUtf8(c.name) + L"\\");
    os::MakeFolders(to);
    if (c.blocked) Write(to + kPlain + L".qua", {'x'});
    std::wstring failure;
    EXPECT_FALSE(Move(to, c.saved, failure)) << c.name;
    EXPECT_FALSE(failure.empty()) << c.name;
    EXPECT_EQ(moving_.folder, old_folder) << c.name;
    EXPECT_FALSE(os::FileExists(to + kScrambled + L".quax")) << c.name;
    EXPECT_EQ(os::FileExists(to + kPlain + L".qua"), c.blocked) << c.name;
    if (c.blocked) {
      EXPECT_EQ(Read(to + kPlain + L".qua"), Bytes{'x'});
    }
    EXPECT_EQ(Read(old_folder + kScrambled + L".quax"), scrambled_) << c.name;
    EXPECT_EQ(Read(old_folder + kPlain + L".qua"), plain_) << c.name;
    ASSERT_EQ(basQuarantines::Quarantines().Items.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i)
      EXPECT_EQ(basQuarantines::Quarantines().Items[i].QuarantineFile, records[i].QuarantineFile);
    EXPECT_EQ(Read(basQuarantines::GetQuarantineListPath()), list) << c.name;
  }
}

TEST_F(QuarantineTest, RestartListIsUniqueAndForgetsFilesThatAreGone) {
  using namespace basPendingRebootFiles;
  LoadPendingRebootFiles();
  Bytes empty = Read(GetPendingRebootFilePath());
  ASSERT_FALSE(empty.empty());
  // An empty list: the array has no dimensions, then Count 0.
  EXPECT_EQ(Bytes(empty.end() - 6, empty.end()), (Bytes{0, 0, 0, 0, 0, 0}));
  std::wstring a = Src(L"a.exe");
  Write(a, Pattern(4, 1));
  EXPECT_TRUE(AddPendingRebootFile(a));
  EXPECT_FALSE(AddPendingRebootFile(text::Upper(a)));
  EXPECT_TRUE(AddPendingRebootFile(Src(L"gone.exe")));
  EXPECT_TRUE(AddPendingRebootFile(Src(L"other.exe"), 1));
  EXPECT_EQ(FindPendingRebootFile(text::Upper(Src(L"GONE.exe"))), 1);
  ProcessPendingRebootFiles(true);
  // The missing file left the list; the entry marked done is never touched.
  ResetPendingRebootFiles();
  LoadPendingRebootFiles();
  ASSERT_EQ(PendingRebootFiles().Count(), 2);
  EXPECT_EQ(PendingRebootFiles().Items[0].Path, a);
  EXPECT_EQ(PendingRebootFiles().Items[1].Done, 1);
  // At once: the file is deleted and its entry goes.
  ProcessPendingRebootFiles(false);
  EXPECT_FALSE(os::FileExists(a));
  EXPECT_EQ(FindPendingRebootFile(a), -1);
  RemovePendingRebootFile(Src(L"other.exe"));
  EXPECT_EQ(PendingRebootFiles().Count(), 0);
  EXPECT_EQ(Read(GetPendingRebootFilePath()).size(), empty.size());
}

// Each entry keeps what tells its file from another made later at the same
// path: the exit hands over (here: deletes at once) only the very file that
// was listed. A file made again there, or one an entry of an older list
// cannot tell, is left alone, its entry goes and any deletion of it waiting
// for the restart is taken back.
TEST_F(QuarantineTest, OnlyTheFileThatWasListedIsEverDeleted) {
  using namespace basPendingRebootFiles;
  struct TakingBack : action_test::PlatformActionSystemWith {
    std::vector<std::wstring> paths;
    bool CancelDeleteAtRestart(const std::wstring& p) override {
      paths.push_back(p);
      return true;
    }
  } system;
  const std::vector<std::wstring>& taken_back = system.paths;
  LoadPendingRebootFiles();
  const std::wstring listed = Src(L"listed.exe"), again = Src(L"again.exe"),
                     older = Src(L"older.exe");
  Write(listed, Pattern(40, 1));
  Write(again, Pattern(40, 2));
  Write(older, Pattern(40, 3));
  ASSERT_TRUE(AddPendingRebootFile(listed));
  ASSERT_TRUE(AddPendingRebootFile(again));
  // An entry as older versions wrote it: the reserved text empty.
  basUserStore::AddStoreItem(PendingRebootFiles(), PendingRebootRecord{older, L"", 0});
  ASSERT_TRUE(SavePendingRebootFiles());
  const auto stamp = StampOfText(PendingRebootFiles().Items[0].ReservedText);
  ASSERT_TRUE(stamp.has_value()) << text::ToUtf8(PendingRebootFiles().Items[0].ReservedText);
  EXPECT_EQ(stamp->size, 40u);
  // The user deletes the threat and puts a program of the same name there.
  ASSERT_TRUE(os::RemoveFile(again));
  Write(again, Pattern(41, 4));

  ResetPendingRebootFiles();
  LoadPendingRebootFiles();  // the stamps are kept in the store
  ProcessPendingRebootFiles(false);
  EXPECT_FALSE(os::FileExists(listed));
  EXPECT_EQ(Read(again), Pattern(41, 4));
  EXPECT_EQ(Read(older), Pattern(40, 3));
  EXPECT_TRUE(PendingRebootFiles().Items.empty());
  EXPECT_EQ(taken_back, (std::vector<std::wstring>{again, older}));
  ResetPendingRebootFiles();
  LoadPendingRebootFiles();
  EXPECT_TRUE(PendingRebootFiles().Items.empty());
}

// The stamp in the reserved text reads back; a text that is not one (empty,
// as older lists hold, or foreign) gives none.
TEST(RestartListStamp, ReadsBackAndRefusesForeignTexts) {
  using namespace basPendingRebootFiles;
  const file_ops::FileStamp s{123456789012ull, 133500000000000000ull, 42, 7};
  const auto back = StampOfText(StampText(s));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->size, s.size);
  EXPECT_EQ(back->written, s.written);
  EXPECT_EQ(back->id, s.id);
  EXPECT_EQ(back->volume, s.volume);
  EXPECT_TRUE(StampOfText(L"written=5;size=6;later=9").has_value());  // order and new keys
  for (const wchar_t* foreign :
       {L"", L"size=1", L"written=1", L"size=1;written=x", L"size=1;written=", L"size;written=1",
        L"size=-1;written=1", L"size=18446744073709551616;written=1", L"保留"})
    EXPECT_FALSE(StampOfText(foreign).has_value()) << text::ToUtf8(foreign);
  file_ops::FileStamp other = s;
  EXPECT_TRUE(file_ops::SameFile(s, other));
  other.id = 0;  // a file system without file numbers
  EXPECT_TRUE(file_ops::SameFile(s, other));
  other.id = 43;
  EXPECT_FALSE(file_ops::SameFile(s, other));
  other = s;
  other.written += 1;
  EXPECT_FALSE(file_ops::SameFile(s, other));
}

}  // namespace
