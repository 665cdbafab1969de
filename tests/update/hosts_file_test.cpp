// The hosts file model: which lines are entries, finding and removing names,
// and writing back with every untouched line kept byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "foundation/file_ops.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "support/test_support.h"
#include "update/hosts_file.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempFolder;
using testing_support::WriteAll;

// Reads the file unconverted, so a comparison also catches a changed line end or a missing last
// one.
std::string Bytes(const std::wstring& path) {
  auto b = ReadAll(path);
  return std::string(b.begin(), b.end());
}

// A new fixture object is made for each test, so no test sees another's hosts file. The file does
// not exist until File() is called; a test that skips that call starts from a missing file.
class HostsTest : public ::testing::Test {
 protected:
  // Returns the path so that the file can be written and handed to the cHosts constructor in one
  // expression.
  std::wstring File(const std::string& bytes) {
    WriteAll(path_, bytes);
    return path_;
  }
  // Must stay above path_: members are initialised in the order of their declaration, and path_ is
  // built from this one.
  TempFolder dir_;
  std::wstring path_ = dir_ / L"hosts";
};

TEST_F(HostsTest, WhichLinesAreEntries) {
  // In these rows an entry starts in the first column with digits and three dots, then blanks and
  // a host text. The last number may be missing ("127.0.0."), but a leading blank, two dots, a
  // letter in the address, an IPv6 address or a missing name make the line no entry.
  struct Case {
    std::string line;
    const wchar_t* host;  // nullptr: the line is no entry
    const wchar_t* address;
    const wchar_t* comment;
  } cases[] = {
      {"127.0.0.1\tlocalhost", L"localhost", L"127.0.0.1", L""},
      {"10.0.0.1  \t  spaced.example.org  ", L"spaced.example.org", L"10.0.0.1", L""},
      {"10.0.0.2 commented.example.org # a note", L"commented.example.org", L"10.0.0.2",
       L" a note"},
      {"10.0.0.3 two.example.org names.example.org", L"two.example.org names.example.org",
       L"10.0.0.3", L""},
      {"127.0.0. trailing.example.org", L"trailing.example.org", L"127.0.0.", L""},
      {" 10.0.0.4 leading-blank.example.org", nullptr, nullptr, nullptr},
      {"# 127.0.0.1 localhost", nullptr, nullptr, nullptr},
      {"", nullptr, nullptr, nullptr},
      {"::1 localhost6", nullptr, nullptr, nullptr},
      {"10.0.1 two-dots.example.org", nullptr, nullptr, nullptr},
      {"10.0.a.1 letters.example.org", nullptr, nullptr, nullptr},
      {"10.0.0.5", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Each row gets a file of one line, so the number of entries found is the verdict on that
    // line.
    cHosts hosts(File(c.line + "\r\n"));
    auto entries = hosts.NewEnum();
    if (!c.host) {
      EXPECT_TRUE(entries.empty()) << c.line;
      continue;
    }
    ASSERT_EQ(entries.size(), 1u) << c.line;
    EXPECT_EQ(entries[0].hostname, c.host) << c.line;
    EXPECT_EQ(entries[0].ipaddress, c.address) << c.line;
    // The comment is what follows "#", with its leading blank kept: "# a note" gives " a note".
    EXPECT_EQ(entries[0].Comment, c.comment) << c.line;
    // The lookup uses the entry's whole host text, so the row with two names is found by both
    // names together.
    EXPECT_EQ(hosts.Comment(c.host), c.comment) << c.line;
  }
}

TEST_F(HostsTest, NamesAreFoundWithoutCaseAndOneByOne) {
  cHosts hosts(File("127.0.0.1\tlocalhost\r\n127.0.0.1 a.example.org b.example.org\r\n"));
  EXPECT_TRUE(hosts.Exists(L"LOCALHOST"));
  EXPECT_EQ(hosts.ipaddress(L"LocalHost"), L"127.0.0.1");
  EXPECT_TRUE(hosts.Exists(L"b.example.org"));
  // A line's full host text is found as well as a single name in it, again without regard to case.
  EXPECT_TRUE(hosts.Exists(L"A.example.org B.example.org"));
  EXPECT_FALSE(hosts.Exists(L"c.example.org"));
  EXPECT_EQ(hosts.ipaddress(L"c.example.org"), L"");
  // Lines are counted, not names: the second line holds two names but is one entry.
  EXPECT_EQ(hosts.Count(), 2);

  // Taking one name out rewrites its line with the names that are left. The line goes away with
  // its last name, and a further Remove of that name answers false.
  EXPECT_TRUE(hosts.Remove(L"A.EXAMPLE.ORG"));
  EXPECT_FALSE(hosts.Exists(L"a.example.org"));
  EXPECT_TRUE(hosts.Exists(L"b.example.org"));
  // FileBytes shows what the model would write; Update has not been called here.
  EXPECT_EQ(hosts.FileBytes(), "127.0.0.1\tlocalhost\r\n127.0.0.1 b.example.org\r\n");
  EXPECT_TRUE(hosts.Remove(L"b.example.org"));
  EXPECT_EQ(hosts.FileBytes(), "127.0.0.1\tlocalhost\r\n");
  EXPECT_FALSE(hosts.Remove(L"b.example.org"));
}

TEST_F(HostsTest, UntouchedLinesAreWrittenBackAsTheyWere) {
  const std::string original =
      "# Copyright line\r\n"
      "\r\n"
      "127.0.0.1       localhost\t# loopback\r\n"
      "::1             localhost\n"
      "0.0.0.0 www.korvanta.com\r\n"
      "garbage line without address\r\n"
      "0.0.0.0 www.korvanta.com\r\n"
      "10.1.1.1 keep.example.org";
  cHosts hosts(File(original));
  EXPECT_EQ(hosts.Count(), 3) << "the repeated line is one entry";
  EXPECT_EQ(hosts.FileBytes(), original);

  // Three refusals in a row: a name that exists in other case, an address that is none, and a name
  // that is absent. None may touch the model, so the Update after them must give back the original
  // bytes.
  EXPECT_FALSE(hosts.Add(L"WWW.korvanta.com", L"1.2.3.4", L""));
  EXPECT_FALSE(hosts.Add(L"new.example.org", L"not-an-address", L""));
  EXPECT_FALSE(hosts.Remove(L"absent.example.org"));
  ASSERT_TRUE(hosts.Update());
  EXPECT_EQ(Bytes(path_), original);

  // Removing a blocked name takes every line that carries it, nothing else.
  EXPECT_TRUE(hosts.Remove(L"www.korvanta.com"));
  // The old last line had no line end, so it gets one before the new line is appended, and the new
  // last line has none. The comment "new" is written as " #new".
  EXPECT_TRUE(hosts.Add(L"added.example.org", L"10.2.2.2", L"new"));
  ASSERT_TRUE(hosts.Update());
  EXPECT_EQ(Bytes(path_),
            "# Copyright line\r\n"
            "\r\n"
            "127.0.0.1       localhost\t# loopback\r\n"
            "::1             localhost\n"
            "garbage line without address\r\n"
            "10.1.1.1 keep.example.org\r\n"
            "10.2.2.2 added.example.org #new");
  // A second model reads the file again, so the comment is shown to survive writing and parsing.
  EXPECT_EQ(cHosts(path_).Comment(L"added.example.org"), L"new");
}

TEST_F(HostsTest, AModelOfTwoEntriesIsTwoLines) {
  cHosts hosts(path_);  // no file yet
  // A missing file is an empty model, not an error; the Update below creates it.
  EXPECT_EQ(hosts.Count(), 0);
  EXPECT_TRUE(hosts.Add(L"a.example.org", L"10.0.0.1", L""));
  EXPECT_TRUE(hosts.Add(L"b.example.org", L"10.0.0.2", L""));
  ASSERT_TRUE(hosts.Update());
  // Line ends stand between entries, with none after the last.
  EXPECT_EQ(Bytes(path_), "10.0.0.1 a.example.org\r\n10.0.0.2 b.example.org");
}

TEST_F(HostsTest, SettingAnAddressWritesOnlyWhenItChanges) {
  cHosts hosts(File("10.0.0.1 a.example.org b.example.org\r\n"));
  // The file is deleted once the model has read it, so its presence later shows whether
  // SetIpaddress wrote anything.
  os::RemoveFile(path_);
  EXPECT_TRUE(hosts.SetIpaddress(L"a.example.org", L"10.0.0.1"));
  EXPECT_FALSE(os::FileExists(path_)) << "the same address rewrote the file";

  // SetIpaddress writes the file itself, without Update. The name b leaves the line it shared with
  // a and gets a line of its own at the end, so the address of a does not change with it.
  EXPECT_TRUE(hosts.SetIpaddress(L"b.example.org", L"10.0.0.9"));
  EXPECT_EQ(Bytes(path_), "10.0.0.1 a.example.org\r\n10.0.0.9 b.example.org");
  // A name that is not there yet is added rather than refused.
  EXPECT_TRUE(hosts.SetIpaddress(L"c.example.org", L"10.0.0.3"));
  EXPECT_EQ(Bytes(path_), "10.0.0.1 a.example.org\r\n10.0.0.9 b.example.org\r\n10.0.0.3 c.example.org");
  EXPECT_TRUE(hosts.SetIpaddress(L"a.example.org", L"10.0.0.7"));
  EXPECT_EQ(cHosts(path_).ipaddress(L"a.example.org"), L"10.0.0.7");
}

TEST_F(HostsTest, AReadOnlyFileIsReplacedAndStaysReadOnly) {
  cHosts hosts(File("10.0.0.1 a.example.org\r\n"));
  // Attribute 1 is Windows' read-only flag. Update has to get past it and put it back on the new
  // file.
  ASSERT_TRUE(file_ops::SetAttributes(path_, 1));
  EXPECT_TRUE(hosts.Remove(L"a.example.org"));
  ASSERT_TRUE(hosts.Update());
  // Removing the only entry leaves an empty file, not a stray line end.
  EXPECT_EQ(Bytes(path_), "");
  auto attributes = file_ops::GetAttributes(path_);
  ASSERT_TRUE(attributes);
  EXPECT_TRUE(*attributes & 1);
  // Windows refuses to delete a read-only file, so the flag is cleared before the test's folder
  // goes.
  file_ops::SetAttributes(path_, 0);
}

TEST_F(HostsTest, AFailedWriteAnswersFalse) {
  // The path is a folder: nothing can replace it.
  ASSERT_TRUE(os::MakeFolders(path_));
  // A folder in place of the file still gives a usable model: Add works in memory, and the failure
  // shows first in Update.
  cHosts hosts(path_);
  EXPECT_TRUE(hosts.Add(L"a.example.org", L"10.0.0.1", L""));
  EXPECT_FALSE(hosts.Update());
  EXPECT_TRUE(os::FolderExists(path_));
  os::RemoveFolder(path_);
}

TEST(HostsPath, SystemFolderOrWindowsFolder) {
  // The paths are global to the program, so a copy is kept and put back at the end for the tests
  // that follow.
  const SystemPathGlobals saved = SystemPaths();
  SystemPathGlobals nt = saved;
  nt.SystemFolder = L"C:\\windows\\system32\\";
  nt.IsWin9x = false;
  SetSystemPaths(nt);
  EXPECT_EQ(cHosts::SystemHostsPath(), L"C:\\windows\\system32\\drivers\\etc\\hosts");
  SystemPathGlobals old = nt;
  // The system folder stays set from the first half, so the second answer shows that IsWin9x
  // decides which folder is used. That branch adds its own backslash, because WindowsFolderNoSlash
  // has none.
  old.IsWin9x = true;
  old.WindowsFolderNoSlash = L"C:\\WINDOWS";
  SetSystemPaths(old);
  EXPECT_EQ(cHosts::SystemHostsPath(), L"C:\\WINDOWS\\hosts");
  SetSystemPaths(saved);
}

}  // namespace
