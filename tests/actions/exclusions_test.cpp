#include "actions/exclusions.h"

#include <gtest/gtest.h>

#include "foundation/cipher.h"
#include "foundation/keys.h"
#include "foundation/text_codec.h"
#include "store_test_env.h"

using basExcludeFiles::CoreExcludeList;
using basExcludeFiles::FindExclude;
using basExcludeFiles::UserExcludeList;
using basExcludeFiles::WorkingExcludeList;

namespace {

class Exclusions : public store_test::StoreTest {
 protected:
  basUserStore::StoreFileRecord<std::wstring> ReadStore(const std::wstring& path) {
    std::vector<uint8_t> b = Read(path);
    basUserStore::StoreFileRecord<std::wstring> s;
    EXPECT_TRUE(basUserStore::DecodeStore(ByteView(b), s));
    return s;
  }
  void WriteStore(const std::wstring& path, const basUserStore::StoreFileRecord<std::wstring>& s) {
    Write(path, basUserStore::EncodeStore(s));
  }
};

TEST_F(Exclusions, FirstStartWritesBothStores) {
  basExcludeFiles::InitExcludeFiles();
  auto core = ReadStore(basExcludeFiles::GetCoreExcludeFilePath());
  EXPECT_EQ(core.Title, L"Korvanta Exclude File List DB");
  EXPECT_EQ(core.Version, L"3.1");
  const size_t built_in = basExcludeFiles::BuildDefaultCoreExcludeList().size();
  ASSERT_EQ(core.Items.size(), built_in);
  // Stored enciphered: upper-case hexadecimal of the RC4 bytes.
  EXPECT_EQ(core.Items[12].find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);
  EXPECT_EQ(Help().DecryptText(core.Items[12], basKeys::CipherKey(basKeys::KeyId::kCoreExcludeKey)),
            L"C:\\WINDOWS\\system32\\config\\SAM.LOG");
  auto user = ReadStore(basExcludeFiles::GetUserExcludeFilePath());
  EXPECT_EQ(user.Title, L"User Exclude File List DB");
  EXPECT_EQ(user.Version, L"3.5");
  EXPECT_EQ(user.Count(), 0);
  EXPECT_EQ(static_cast<size_t>(WorkingExcludeList().Count()), built_in);
}

TEST_F(Exclusions, BuiltInTexts) {
  basExcludeFiles::InitExcludeFiles();
  const auto& w = WorkingExcludeList();
  struct Case {
    std::wstring path;
    int32_t index;
  };
  const Case cases[] = {
      {L"c:\\windows\\SYSTEM32\\Config\\sam.log", 12},
      {L"C:\\Documents and Settings\\张三\\Recent\\x.LNK", 16},
      // A built-in text's "*" stays inside its folder.
      {L"C:\\Documents and Settings\\张三\\Recent\\Sub\\x.LNK", -1},
      {L"C:\\WINDOWS\\TEMP\\~KTU\\", 18},
      {L"C:\\WINDOWS\\TEMP\\~KTU\\unpacked.exe", -1},  // only the folder text itself
      {L"c:\\windows\\driver cache\\i386\\sp3.cab", 1},
      {L"C:\\Program Files\\Korvanta\\Korvanta.exe", 30},
      {L"C:\\Program Files\\Korvanta\\KorvantaShield.exe", 31},
      {L"C:\\Program Files\\Korvanta\\KorvantaSetup.exe", -1},  // by name only
      {L"C:\\Program Files\\Korvanta\\Quorlin\\sub\\x.dll", -1},
      {ConfigFolder() + L"KorvantaSchedules.dat", 25},
      {L"C:\\WINDOWS\\notepad.exe", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(FindExclude(w, c.path), c.index) << (&c - cases);
}

TEST_F(Exclusions, AddingNeverNarrowsAnExclusion) {
  basExcludeFiles::InitExcludeFiles();
  ASSERT_TRUE(basExcludeFiles::AddUserExclude(L"D:\\游戏\\*", -1));
  ASSERT_TRUE(basExcludeFiles::AddUserExclude(L"D:\\游戏\\a.exe", -1));  // covered already
  ASSERT_TRUE(basExcludeFiles::AddUserExclude(L"E:\\b.exe", -1));
  EXPECT_EQ(UserExcludeList().Items(), (std::vector<std::wstring>{L"D:\\游戏\\*", L"E:\\b.exe"}));
  EXPECT_GE(FindExclude(WorkingExcludeList(), L"d:\\游戏\\other.exe"), 0);
  // The working list: the built-in texts, then each user text once.
  const int32_t n = static_cast<int32_t>(basExcludeFiles::BuildDefaultCoreExcludeList().size());
  ASSERT_EQ(WorkingExcludeList().Count(), n + 2);
  EXPECT_EQ(WorkingExcludeList().Items()[n], L"D:\\游戏\\*");
  EXPECT_EQ(WorkingExcludeList().Items()[n + 1], L"E:\\b.exe");
  // The user's own entries reach across folders.
  EXPECT_EQ(FindExclude(WorkingExcludeList(), L"d:\\游戏\\深\\x.exe"), n);
  // Saved at once.
  EXPECT_EQ(ReadStore(basExcludeFiles::GetUserExcludeFilePath()).Items, UserExcludeList().Items());
  // An explicit index replaces that entry.
  ASSERT_TRUE(basExcludeFiles::AddUserExclude(L"F:\\c.exe", 1));
  EXPECT_EQ(UserExcludeList().Items()[1], L"F:\\c.exe");
  EXPECT_FALSE(basExcludeFiles::AddUserExclude(L"F:\\d.exe", 5));
}

TEST_F(Exclusions, OlderUserListLosesOnlyRepeatedBuiltInTexts) {
  basExcludeFiles::InitExcludeFiles();
  auto builtin = basExcludeFiles::BuildDefaultCoreExcludeList();
  basUserStore::StoreFileRecord<std::wstring> old{
      L"User Exclude File List DB", L"3.0", L"", {builtin[12], L"C:\\WINDOWS\\*", L"E:\\x.exe"}};
  // A repeat in different letter case counts too.
  old.Items.push_back(L"c:\\windows\\system32\\config\\system.log");
  WriteStore(basExcludeFiles::GetUserExcludeFilePath(), old);
  basExcludeFiles::ResetExcludeFiles();
  basExcludeFiles::InitExcludeFiles();
  EXPECT_EQ(UserExcludeList().Items(),
            (std::vector<std::wstring>{L"C:\\WINDOWS\\*", L"E:\\x.exe"}));
  auto saved = ReadStore(basExcludeFiles::GetUserExcludeFilePath());
  EXPECT_EQ(saved.Version, L"3.5");
  EXPECT_EQ(saved.Items, UserExcludeList().Items());
}

TEST_F(Exclusions, OlderBuiltInListIsUpgraded) {
  const auto key = basKeys::CipherKey(basKeys::KeyId::kCoreExcludeKey);
  // Version 3.0 holding a broad entry and one of its own.
  basUserStore::StoreFileRecord<std::wstring> old{
      L"Korvanta Exclude File List DB",
      L"3.0",
      L"",
      {Help().EncryptText(L"C:\\WINDOWS\\Driver Cache\\*", key),
       Help().EncryptText(L"Z:\\own.txt", key)}};
  WriteStore(basExcludeFiles::GetCoreExcludeFilePath(), old);
  basExcludeFiles::LoadCoreExcludeList();
  const auto& items = CoreExcludeList().Items();
  auto builtin = basExcludeFiles::BuildDefaultCoreExcludeList();
  // The broad entry was replaced by built-in text 0 (which it covered), text 1
  // then found text 0 not covering it and was appended.
  EXPECT_EQ(items[0], builtin[0]);
  EXPECT_EQ(items[1], L"Z:\\own.txt");
  EXPECT_EQ(items.size(), builtin.size() + 1);
  auto saved = ReadStore(basExcludeFiles::GetCoreExcludeFilePath());
  EXPECT_EQ(saved.Version, L"3.1");
}

TEST_F(Exclusions, BrokenBuiltInListIsKeptAndReplaced) {
  const std::wstring path = basExcludeFiles::GetCoreExcludeFilePath();
  // A record that reads but holds a text with an odd number of hex digits.
  basUserStore::StoreFileRecord<std::wstring> odd{
      L"Korvanta Exclude File List DB", L"3.1", L"", {L"ABC"}};
  WriteStore(path, odd);
  basExcludeFiles::LoadCoreExcludeList();
  const size_t n = basExcludeFiles::BuildDefaultCoreExcludeList().size();
  EXPECT_EQ(CoreExcludeList().Items().size(), n);
  EXPECT_EQ(ReadStore(path + L".bad").Items, odd.Items);
  EXPECT_EQ(ReadStore(path).Items.size(), n);
}

// The program in its own folder, as it is installed: its data and
// configuration folders below it. A threat dropped into any of the three is
// excluded by no built-in text; what the program ships and writes there is,
// by name.
class ProgramFolders : public Exclusions {
 protected:
  void SetUp() override {
    Exclusions::SetUp();
    basStoreEnvironment::SetSystemFoldersSource([this] {
      basStoreEnvironment::SystemFolders f = store_test::SampleFolders();
      f.Program = program_;
      return f;
    });
  }
  // The program folder without its trailing backslash, as the system folders give it.
  const std::wstring program_ = temp_.path().substr(0, temp_.path().size() - 1);
};

TEST_F(ProgramFolders, AThreatDroppedIntoThemIsExcludedByNoBuiltInText) {
  basExcludeFiles::InitExcludeFiles();
  ASSERT_TRUE(basExcludeFiles::AddUserExclude(L"D:\\游戏\\*", -1));
  const int32_t user = static_cast<int32_t>(basExcludeFiles::BuildDefaultCoreExcludeList().size());
  struct Case {
    std::wstring path;
    bool excluded;
  };
  const Case cases[] = {
      {DataFolder() + L"x.com", false},
      {ConfigFolder() + L"y.com", false},
      {program_ + L"\\KorvantaSetup.com", false},
      {program_ + L"\\QuorlinSetup.com", false},
      {DataFolder() + L"sub\\KorvantaCore.ktf", false},
      {ConfigFolder() + L"Korvanta\\x.dat", false},
      {program_ + L"\\Korvanta.exe", true},
      {program_ + L"\\KorvantaShield.exe", true},
      {program_ + L"\\KorvantaShieldLog.txt", true},
      {program_ + L"\\KorvantaCore.kcb", true},
      {program_ + L"\\QuorlinPorts.dat", true},
      {ConfigFolder() + L"Korvanta.cfg", true},
      {ConfigFolder() + L"KorvantaHistories.dat", true},
      {DataFolder() + L"KorvantaCore.ktf", true},
  };
  for (const Case& c : cases) {
    const int32_t at = FindExclude(WorkingExcludeList(), c.path);
    EXPECT_EQ(at >= 0 && at < user, c.excluded) << text::ToUtf8(c.path) << " " << at;
  }
  EXPECT_EQ(FindExclude(WorkingExcludeList(), L"D:\\游戏\\Korvanta\\x.com"), user);
}

// An earlier version kept "<program folder>\Korvanta*.*" and "...\Quorlin*.*"
// in the built-in list, and a user list filled in with the built-in texts
// holds them too: the start takes them out of both (a user's entry for
// another folder stays), puts the names in their place and saves.
TEST_F(ProgramFolders, AnEarlierVersionsTextsForTheProgramFolderGo) {
  const auto key = basKeys::CipherKey(basKeys::KeyId::kCoreExcludeKey);
  const std::wstring wide = program_ + L"\\Korvanta*.*", quorlin = program_ + L"\\Quorlin*.*",
                     moved = L"D:\\Old Place\\Korvanta*.*";
  basUserStore::StoreFileRecord<std::wstring> core{
      L"Korvanta Exclude File List DB", L"3.1", L"", {}};
  for (const std::wstring& t : basExcludeFiles::BuildDefaultCoreExcludeList()) {
    if (t.find(program_ + L"\\") == 0) continue;  // the names came with this version
    core.Items.push_back(Help().EncryptText(t, key));
  }
  for (const std::wstring& t : {wide, quorlin, moved})
    core.Items.push_back(Help().EncryptText(t, key));
  WriteStore(basExcludeFiles::GetCoreExcludeFilePath(), core);
  const std::wstring elsewhere = L"D:\\Tools\\Korvanta*.*";
  WriteStore(basExcludeFiles::GetUserExcludeFilePath(),
             {L"User Exclude File List DB", L"3.5", L"", {wide, elsewhere, quorlin}});

  basExcludeFiles::InitExcludeFiles();
  const std::vector<std::wstring> built_in = basExcludeFiles::BuildDefaultCoreExcludeList();
  EXPECT_EQ(CoreExcludeList().Items(), built_in);
  EXPECT_EQ(UserExcludeList().Items(), std::vector<std::wstring>{elsewhere});
  auto saved = ReadStore(basExcludeFiles::GetCoreExcludeFilePath());
  basExcludeFiles::DecipherCoreExcludeList(saved.Items);
  EXPECT_EQ(saved.Items, built_in);
  EXPECT_EQ(saved.Version, L"3.1");
  EXPECT_EQ(ReadStore(basExcludeFiles::GetUserExcludeFilePath()).Items,
            std::vector<std::wstring>{elsewhere});
  EXPECT_EQ(FindExclude(WorkingExcludeList(), DataFolder() + L"x.com"), -1);
  EXPECT_GE(FindExclude(WorkingExcludeList(), L"D:\\Tools\\KorvantaData\\x.com"), 0);
}

TEST_F(Exclusions, TemporaryExclusionsCompareWholePaths) {
  using namespace basTemporaryExcludeFiles;
  ClearTemporaryExcludes();
  AddTemporaryExclude(L"C:\\Restore\\a.exe");
  AddTemporaryExclude(L"c:\\restore\\A.EXE");  // already there
  AddTemporaryExclude(L"C:\\Restore\\*");
  EXPECT_EQ(TemporaryExcludeCount(), 2);
  EXPECT_EQ(FindTemporaryExclude(L"C:\\RESTORE\\A.exe"), 1);
  EXPECT_EQ(FindTemporaryExclude(L"C:\\Restore\\b.exe"), -1);  // no patterns
  RemoveTemporaryExclude(L"c:\\restore\\a.exe");
  EXPECT_EQ(FindTemporaryExclude(L"C:\\Restore\\*"), 1);
  RemoveTemporaryExcludeAt(-1);
  EXPECT_EQ(TemporaryExcludeCount(), 1);
  ClearTemporaryExcludes();
  EXPECT_EQ(TemporaryExcludeCount(), 0);
}

}  // namespace
