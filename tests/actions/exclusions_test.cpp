#include "actions/exclusions.h"

#include <gtest/gtest.h>

#include "foundation/cipher.h"
#include "foundation/keys.h"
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
  ASSERT_EQ(core.Count(), 32);
  // Stored enciphered: upper-case hexadecimal of the RC4 bytes.
  EXPECT_EQ(core.Items[12].find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);
  EXPECT_EQ(Help().DecryptText(core.Items[12], basKeys::CipherKey(basKeys::KeyId::kCoreExcludeKey)),
            L"C:\\WINDOWS\\system32\\config\\SAM.LOG");
  auto user = ReadStore(basExcludeFiles::GetUserExcludeFilePath());
  EXPECT_EQ(user.Title, L"User Exclude File List DB");
  EXPECT_EQ(user.Version, L"3.5");
  EXPECT_EQ(user.Count(), 0);
  EXPECT_EQ(WorkingExcludeList().Count(), 32);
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
      {L"C:\\Documents and Settings\\张三\\Recent\\Sub\\x.LNK", 16},
      {L"C:\\WINDOWS\\TEMP\\~KTU\\", 18},
      {L"C:\\WINDOWS\\TEMP\\~KTU\\unpacked.exe", -1},  // only the folder text itself
      {L"c:\\windows\\driver cache\\i386\\sp3.cab", 1},
      {L"C:\\Program Files\\Korvanta\\Korvanta.exe", 30},
      {L"C:\\Program Files\\Korvanta\\Quorlin\\sub\\x.dll", 31},  // "*" crosses folders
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
  // The working list: the 32 built-in texts, then each user text once.
  ASSERT_EQ(WorkingExcludeList().Count(), 34);
  EXPECT_EQ(WorkingExcludeList().Items()[32], L"D:\\游戏\\*");
  EXPECT_EQ(WorkingExcludeList().Items()[33], L"E:\\b.exe");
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
  EXPECT_EQ(items.size(), 33u);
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
  EXPECT_EQ(CoreExcludeList().Count(), 32);
  EXPECT_EQ(ReadStore(path + L".bad").Items, odd.Items);
  EXPECT_EQ(ReadStore(path).Count(), 32);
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
