/*
 * Drives cINI, whose path, section, key and default are set one by one and stay set until changed;
 * each read, write or delete acts on whatever is current. The tests therefore depend on the order
 * of their calls, above all after a change of section or default. Results are checked by reading
 * back, by LastReturnCode, which is 0 after a failed write, and by the file's raw bytes. The last
 * test covers the settings file made in the configuration folder.
 */
#include "foundation/ini.h"

#include <gtest/gtest.h>

#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "support/test_support.h"

using testing_support::ReadAll;
using testing_support::TempFolder;
using testing_support::WriteAll;

namespace {

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / L"Korvanta.cfg";
    ini_.SetPath(path_);
    ini_.SetSection(L"Korvanta");
  }
  std::wstring Read(const std::wstring& key) {
    ini_.SetKey(key);
    return ini_.Value();
  }
  void Write(const std::wstring& key, const std::wstring& value) {
    ini_.SetKey(key);
    ini_.SetValue(value);
  }
  // Declared ahead of ini_, so the folder outlives the object that uses it: members are destroyed
  // in reverse order.
  TempFolder dir_;
  std::wstring path_;
  cINI ini_;
};

TEST_F(IniTest, DefaultIsStickyAndStartsEmpty) {
  EXPECT_EQ(Read(L"missing"), L"");  // missing file, fresh object
  ini_.SetDefault(L"1");
  EXPECT_EQ(Read(L"missing"), L"1");
  EXPECT_EQ(Read(L"other missing"), L"1");
  Write(L"present", L"0");
  EXPECT_NE(ini_.LastReturnCode(), 0);
  EXPECT_EQ(Read(L"present"), L"0");
  EXPECT_EQ(Read(L"still missing"), L"1");
  // The key exists in the other section only, so the default comes back.
  ini_.SetSection(L"No Such Section");
  EXPECT_EQ(Read(L"present"), L"1");
}

TEST_F(IniTest, ValuesRoundTripWithoutNulsAndKeysIgnoreCase) {
  // The length is given because a plain literal would end at the first NUL. The NULs are dropped
  // on the way to the file, which leaves abc.
  Write(L"Text", std::wstring(L"a\0b\0c", 5));
  EXPECT_EQ(Read(L"text"), L"abc");
  Write(L"界面语言", L"简体中文 (默认)");
  EXPECT_EQ(Read(L"界面语言"), L"简体中文 (默认)");
  Write(L"TEXT", L"replaced");
  EXPECT_EQ(Read(L"Text"), L"replaced");
  Write(L"Empty", L"");
  ini_.SetDefault(L"d");
  // A key with an empty value counts as present, so the default d is not used.
  EXPECT_EQ(Read(L"Empty"), L"");
  auto bytes = ReadAll(path_);
  std::string file(bytes.begin(), bytes.end());
  EXPECT_EQ(file.find('\0'), std::string::npos);
  EXPECT_NE(file.find("[Korvanta]"), std::string::npos);
  // The write under TEXT replaced the value but kept the key as first spelled.
  EXPECT_NE(file.find("Text=replaced"), std::string::npos);
}

// The file is opened by its wide path: a folder name outside both the system's
// and the file's code page still names the file; the content stays code page 936.
TEST_F(IniTest, PathsOutsideTheCodePageNameTheFile) {
  const std::wstring folder = dir_ / L"설정 ü";
  ASSERT_TRUE(os::MakeFolders(folder + L"\\"));
  ini_.SetPath(folder + L"\\Korvanta.cfg");
  Write(L"语言", L"简体中文");
  EXPECT_NE(ini_.LastReturnCode(), 0);
  EXPECT_TRUE(os::FileExists(folder + L"\\Korvanta.cfg"));
  EXPECT_EQ(Read(L"语言"), L"简体中文");
  auto bytes = ReadAll(folder + L"\\Korvanta.cfg");
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("\xD3\xEF\xD1\xD4=\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4"),
            std::string::npos);
}

TEST_F(IniTest, LongValuesAreCutToTheCache) {
  // 8191 characters is the most a fresh object returns. A cache of 4096 gives 4095, one place
  // going to the terminator, and a size of 0 gives an empty value.
  std::wstring exact(8191, L'x'), longer(9000, L'y');
  Write(L"Exact", exact);
  Write(L"Longer", longer);
  EXPECT_EQ(Read(L"Exact"), exact);
  EXPECT_EQ(Read(L"Longer"), longer.substr(0, 8191));
  ini_.SetCacheSize(4096);
  EXPECT_EQ(Read(L"Exact"), exact.substr(0, 4095));
  ini_.SetCacheSize(0);
  EXPECT_EQ(Read(L"Exact"), L"");
}

TEST_F(IniTest, KeysInFileOrder) {
  WriteAll(path_, std::string(
                      "[Types]\r\nb=2\r\n a =1\r\n;note=x\r\nnovalue\r\n=e\r\n[Other]\r\nz=1\r\n"));
  ini_.SetSection(L"Types");
  // Stale contents show that GetKeys replaces both outputs.
  std::vector<std::wstring> keys = {L"stale"};
  int32_t count = -1;
  EXPECT_TRUE(ini_.GetKeys(keys, count));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(keys, std::vector<std::wstring>({L"b", L"a"}));
  // Five characters: b and a with a NUL each, then the lone NUL of the empty name from =e. GetKeys
  // leaves that name out, hence its count of 2.
  EXPECT_EQ(ini_.INISection(), std::wstring(L"b\0a\0\0", 5));

  ini_.SetSection(L"Missing");
  ini_.SetDefault(L"none");
  // The default fills the raw list but is not taken for a key name.
  EXPECT_FALSE(ini_.GetKeys(keys, count));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(ini_.INISection(), L"none");
}

TEST_F(IniTest, DeletingKeysAndSections) {
  Write(L"a", L"1");
  Write(L"b", L"2");
  ini_.SetSection(L"Second");
  Write(L"c", L"3");
  ini_.SetSection(L"Korvanta");
  ini_.SetKey(L"a");
  ini_.DeleteValue();
  EXPECT_NE(ini_.LastReturnCode(), 0);
  ini_.SetDefault(L"gone");
  EXPECT_EQ(Read(L"a"), L"gone");
  EXPECT_EQ(Read(L"b"), L"2");
  ini_.DeleteSection();
  EXPECT_EQ(Read(L"b"), L"gone");
  ini_.SetSection(L"Second");
  EXPECT_EQ(Read(L"c"), L"3");
  ini_.SetINISection(L"ignored");  // no key name: the section goes
  EXPECT_EQ(Read(L"c"), L"gone");
}

TEST_F(IniTest, FailedWritesReportZero) {
  ini_.SetPath(dir_ / L"no folder\\x.cfg");
  Write(L"k", L"v");
  EXPECT_EQ(ini_.LastReturnCode(), 0);
  ini_.SetDefault(L"d");
  EXPECT_EQ(Read(L"k"), L"d");
}

TEST(IniSettingsFile, CreatedOnceAndLeftAlone) {
  TempFolder dir;
  SetBaseFolder(dir.path());
  os::MakeFolders(ConfigFolder());
  EXPECT_FALSE(basHelper2::SettingsFileExists());
  basHelper2::EnsureSettingsFile();
  ASSERT_TRUE(basHelper2::SettingsFileExists());
  std::wstring path = ConfigFolder() + L"Korvanta.cfg";
  EXPECT_EQ(ReadAll(path),
            std::vector<uint8_t>({'[', 'K', 'o', 'r', 'v', 'a', 'n', 't', 'a', ']', '\r', '\n'}));
  WriteAll(path, std::string("[Korvanta]\r\nSafeExit=1\r\n"));
  basHelper2::EnsureSettingsFile();
  // 12 bytes of header line and 12 of SafeExit=1 with its line end: the existing file was not
  // replaced.
  EXPECT_EQ(ReadAll(path).size(), 24u);
  // Put back so that later tests do not inherit this test's folder.
  SetBaseFolder(L"");
}

}  // namespace
