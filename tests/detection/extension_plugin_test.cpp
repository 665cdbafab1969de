/*
 * Checks which plug-in files become scan extensions: the file must lie under the program's folder
 * and its MD5 must be on the verified list. The tests write small files that are no libraries to
 * the path of a type, set the list, call AddScanExtension and then read the entry and the error
 * log. An accepted file therefore ends as an entry without an object. Entries, list, debug mode
 * and base folder are global, so the fixture clears them around each test.
 */
#include "detection/extension_plugin.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "detection/harm_sites.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "support/test_support.h"

using namespace basCoreEngine;
using testing_support::TempFolder;

namespace {

#ifdef _WIN32
const bool kWindows = true;
#else
const bool kWindows = false;
#endif

// Outside Windows std::filesystem takes a backslash for an ordinary character, so the program's
// own path form is turned into slashes before the folder is removed.
std::filesystem::path HostPath(std::wstring p) {
  if (!kWindows)
    for (auto& c : p)
      if (c == L'\\') c = L'/';
  return std::filesystem::path(p);
}

// A base folder inside the folder of the test program, where plug-ins may load.
class ProgramSubfolder {
 public:
  ProgramSubfolder() {
    std::wstring program = os::ProgramFilePath();
    for (auto& c : program)
      if (c == L'/') c = L'\\';
    std::random_device rd;
    // The folder part is cut after its last backslash, which is why slashes were turned round
    // first: C:\bin\t.exe gives C:\bin\plugin-test-123\. The random number keeps runs side by side
    // from sharing a folder in all but rare cases.
    path_ = program.substr(0, program.rfind(L'\\') + 1) + L"plugin-test-" +
            std::to_wstring(rd() % 1000000) + L"\\";
    os::MakeFolders(path_);
  }
  ~ProgramSubfolder() {
    std::error_code ec;
    // The error_code form reports a failed removal in ec instead of throwing out of the
    // destructor.
    std::filesystem::remove_all(HostPath(path_), ec);
  }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

class ExtensionPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugMode(true);
    SetVerifiedPluginHashes({});
    UseBase(program_.path());
  }
  void TearDown() override {
    // Unloading comes first, while the plug-in folder still exists; program_ removes it only when
    // the fixture is destroyed, after TearDown.
    UnloadScanExtensions();
    SetVerifiedPluginHashes({});
    SetDebugMode(false);
    SetBaseFolder(L"");
  }
  void UseBase(const std::wstring& base) {
    SetBaseFolder(base);
    os::MakeFolders(DataFolder());
    os::MakeFolders(ConfigFolder());
  }
  // A missing log reads as empty text, so a test can compare with "" whether or not a log was ever
  // written.
  std::string Log() {
    auto r = os::ReadFile(ErrorLogPath());
    return r ? std::string(r->begin(), r->end()) : std::string();
  }
  static int Count(const std::string& hay, const std::string& needle) {
    int n = 0;
    // The search goes on one character after each hit, so overlapping hits would count too: "aa"
    // is found twice in "aaa".
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
  }
  ProgramSubfolder program_;
  TempFolder temp_;
};

TEST_F(ExtensionPluginTest, MD5OfFiles) {
  // The contents are 0, 3, 43 and 80 bytes long; the last one needs more than one 64-byte MD5
  // block. The digests are expected in upper case.
  const std::pair<std::string, const wchar_t*> cases[] = {
      {"", L"D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", L"900150983CD24FB0D6963F7D28E17F72"},
      {"The quick brown fox jumps over the lazy dog", L"9E107D9D372BB6826BD81D3542A419D6"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       L"57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& [content, md5] : cases) {
    testing_support::WriteAll(temp_ / L"f.bin", content);
    EXPECT_EQ(PluginFileMD5(temp_ / L"f.bin"), md5) << content;
  }
  // A file that can't be read gives empty text, not the digest of empty content, so the two stay
  // apart.
  EXPECT_EQ(PluginFileMD5(temp_ / L"missing.bin"), L"");
}

TEST_F(ExtensionPluginTest, NoPluginFileMeansNoEntryAndNoLog) {
  EXPECT_EQ(GetScanExtensionPath(26), DataFolder() + L"KorvantaExtension26.kpi");
  AddScanExtension(26);
  EXPECT_FALSE(HasScanExtension(26));
  EXPECT_EQ(GetScanExtension(26), nullptr);
  // Debug mode is on from SetUp, so an empty log means that a type without a plug-in file is
  // passed over silently.
  EXPECT_EQ(Log(), "");
}

TEST_F(ExtensionPluginTest, PluginOutsideTheProgramFolderIsRefusedEvenWhenVerified) {
  UseBase(temp_.path());  // the base folder a read-only program folder falls back to
  testing_support::WriteAll(GetScanExtensionPath(45), std::string("not a library"));
  // The digest is on the list, which leaves the location as the only ground for refusal.
  SetVerifiedPluginHashes({PluginFileMD5(GetScanExtensionPath(45))});
  SetDebugMode(false);  // refusals are logged even so
  AddScanExtension(45);
  // The second call must not log again: the refusal is remembered, and the count below stays at 1.
  AddScanExtension(45);
  EXPECT_FALSE(HasScanExtension(45));
  EXPECT_EQ(Count(Log(), "(Scan.Extension.Add)Type=45,File="), 1);
  EXPECT_NE(Log().find("outside the program"), std::string::npos);
}

TEST_F(ExtensionPluginTest, UnverifiedPluginIsRefusedUntilTheListNamesIt) {
  const std::wstring path = GetScanExtensionPath(46);
  testing_support::WriteAll(path, std::string("not a library either"));
  const std::wstring md5 = PluginFileMD5(path);
  SetVerifiedPluginHashes({L"0123456789ABCDEF0123456789ABCDEF"});
  AddScanExtension(46);
  EXPECT_FALSE(HasScanExtension(46));
  EXPECT_EQ(Count(Log(), "(Scan.Extension.Add)Type=46"), 1);
  EXPECT_NE(Log().find("not on the verified list"), std::string::npos);

  // Texts that are no MD5 are dropped; letter case does not matter.
  std::wstring lower = md5;
  for (auto& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  // Only the last text counts: the first is empty, the second too short, and the third has 31
  // digits because substr(1) drops one of 32. Setting the list also lifts the earlier refusal, or
  // the next call would not try type 46 again.
  SetVerifiedPluginHashes({L"", L"xyz", md5.substr(1), lower});
  AddScanExtension(46);
  // Verified but no COM object in it: the entry is kept, without object, and
  // not tried again.
  ASSERT_TRUE(HasScanExtension(46));
  cExtension* e = GetScanExtension(46);
  EXPECT_EQ(e->FilePath, path);
  EXPECT_EQ(e->FileType, 46);
  EXPECT_FALSE(e->Extension);
  EXPECT_EQ(e->Handle, 0u);
  AddScanExtension(46);
  // The same pointer means that the second call kept the entry instead of replacing it.
  EXPECT_EQ(GetScanExtension(46), e);

  ExtensionScanArgs args;
  // Starts as true so that the false below proves the call wrote it.
  bool found = true;
  EXPECT_FALSE(CallScanExtension(*e, args, found));
  EXPECT_FALSE(found);

  UnloadScanExtensions();
  EXPECT_FALSE(HasScanExtension(46));
  EXPECT_EQ(GetScanExtension(46), nullptr);
}

// Scans on several threads meet the types with plug-in files at once: each
// type gets one entry or one refusal, whichever thread came first.
TEST_F(ExtensionPluginTest, ScansOnSeveralThreadsAddEachTypeOnce) {
  std::vector<std::wstring> verified;
  for (int32_t type = 48; type < 54; ++type) {
    testing_support::WriteAll(GetScanExtensionPath(type), "plug-in " + std::to_string(type));
    // Types 48, 50 and 52 are listed and will get an entry; 49, 51 and 53 will be refused.
    if (type % 2 == 0) verified.push_back(PluginFileMD5(GetScanExtensionPath(type)));
  }
  SetVerifiedPluginHashes(verified);
  EXPECT_TRUE(AnyPluginVerified());
  std::vector<std::thread> threads;
  // Sized before the threads start, so the outer vector never moves and each thread appends to its
  // own list without a lock.
  std::vector<std::vector<cExtension*>> seen(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &seen] {
      for (int round = 0; round < 20; ++round) {
        for (int32_t type = 48; type < 54; ++type) {
          // The test and the add are two separate calls, so several threads may ask for the same
          // type at once; AddScanExtension has to sort that out.
          if (!HasScanExtension(type)) AddScanExtension(type);
          // Pushed in type order, six per round, so position k belongs to type 48 + k % 6: k = 7
          // is type 49. Refused types push null.
          seen[static_cast<size_t>(t)].push_back(GetScanExtension(type));
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  const std::string log = Log();
  for (int32_t type = 48; type < 54; ++type) {
    const bool kept = type % 2 == 0;
    EXPECT_EQ(HasScanExtension(type), kept) << type;
    EXPECT_EQ(Count(log, "(Scan.Extension.Add)Type=" + std::to_string(type)), kept ? 0 : 1) << type;
  }
  // Every thread saw the one entry of each type.
  for (const auto& list : seen)
    for (size_t k = 0; k < list.size(); ++k)
      EXPECT_EQ(list[k], GetScanExtension(48 + static_cast<int32_t>(k % 6))) << k;
  SetVerifiedPluginHashes({});
  EXPECT_FALSE(AnyPluginVerified());
}

// The verified list ships with the database, packed like the maker's other
// lists; the load reads it into the list the plug-in rules check.
TEST_F(ExtensionPluginTest, TheDatabasesListVouchesForAPlugin) {
  const std::wstring path = GetScanExtensionPath(47);
  testing_support::WriteAll(path, std::string("a plug-in file"));
  const std::wstring md5 = PluginFileMD5(path);
  EXPECT_EQ(GetVerifiedPluginListPath(), DataFolder() + L"KorvantaExtension.kpv");

  LoadVerifiedPluginHashes();  // no list: nothing vouched for
  AddScanExtension(47);
  EXPECT_FALSE(HasScanExtension(47));

  // The text carries a comment line, blanks on both sides of the digest and CRLF ends; the load
  // must still find the bare digest.
  testing_support::WriteAll(GetVerifiedPluginListPath(),
                            PackHarmSiteList(L"# shipped plug-ins\r\n  " + md5 + L" \r\n"));
  LoadVerifiedPluginHashes();
  AddScanExtension(47);
  EXPECT_TRUE(HasScanExtension(47));
  // An entry that stayed would keep HasScanExtension true and hide the effect of the damaged list.
  UnloadScanExtensions();

  // A damaged list vouches for nothing and is logged.
  testing_support::WriteAll(GetVerifiedPluginListPath(), std::string("\x01\x02garbage"));
  // This load must also drop the digest read before; if it stayed, the unchanged file would still
  // be accepted.
  LoadVerifiedPluginHashes();
  AddScanExtension(47);
  EXPECT_FALSE(HasScanExtension(47));
  EXPECT_NE(Log().find("(Scan.Extension.List)"), std::string::npos);
}

TEST_F(ExtensionPluginTest, DataFolderWithAClimbingStepIsRefused) {
  // "<program folder>\..\<its own name>\plugin-test-N\" names the same
  // folder, but a path with ".." is not taken on trust.
  std::wstring base = program_.path();
  base.pop_back();
  const std::wstring own = base.substr(base.rfind(L'\\') + 1);
  std::wstring folder = base.substr(0, base.rfind(L'\\'));
  const std::wstring program_folder_name = folder.substr(folder.rfind(L'\\') + 1);
  SetBaseFolder(folder + L"\\..\\" + program_folder_name + L"\\" + own + L"\\");
  const std::wstring path = GetScanExtensionPath(26);
  // The data folder is already there, made by SetUp under the plain form of the same path.
  testing_support::WriteAll(path, std::string("x"));
  SetVerifiedPluginHashes({PluginFileMD5(path)});
  AddScanExtension(26);
  EXPECT_FALSE(HasScanExtension(26));
  EXPECT_NE(Log().find("outside the program"), std::string::npos);
}

}  // namespace
