// What the scanner takes from the detection core and the user threat list.
#include <gtest/gtest.h>

#include "detection/user_threat_list.h"
#include "foundation/md5.h"
#include "scanner/road/threat_scanner.h"
#include "scanner_fixture.h"

namespace {

using sctest::FixtureFile;

class ScannerWiringTest : public sctest::ScannerTest {
 protected:
  void TearDown() override {
    basUserThreatDB::UserThreats = UserThreatListRecord();
    basUserThreatDB::HasUserThreats = false;
    sctest::ScannerTest::TearDown();
  }
  std::wstring Place(const std::wstring& fixture) {
    std::wstring to = folder_ / fixture;
    sctest::CopyFile(FixtureFile(L"scanner_files\\" + fixture), to);
    return to;
  }
  static std::wstring FileMD5(const std::wstring& path) {
    auto b = testing_support::ReadAll(path);
    return text::Lower(hashing::Md5Hex(b.data(), b.size()));
  }
  bool UserListAsked(const std::wstring& file) const {
    for (const auto& m : messages_)
      if (m.file == file + L"->用户定义") return true;
    return false;
  }
};

// The user threat list is consulted for every file that was not skipped as
// known-clean, whatever its type.
TEST_F(ScannerWiringTest, UserListForEveryFileNotSkipped) {
  const std::wstring exe = Place(L"clean.exe"), bat = Place(L"plain.bat");
  basUserThreatDB::UserThreats.Entries = {{exe, 1, FileMD5(exe)}, {bat, 1, FileMD5(bat)}};
  basUserThreatDB::UserThreats.EntryCount = 2;
  basUserThreatDB::HasUserThreats = true;
  scanner_->SetIncludeThreatUserDB(true);
  scanner_->SetUseDavazezDetect(true);
  const std::wstring kOther = L"00000000000000000000000000000000";
  // An executable that is not listed.
  const std::wstring unlisted = folder_ / L"unlisted.exe";
  auto bytes = testing_support::ReadAll(exe);
  bytes.push_back('!');
  testing_support::WriteAll(unlisted, bytes);
  struct Case {
    std::wstring file;
    std::vector<std::wstring> clean;  // the user's known-clean cache
    bool asked, found;
  } cases[] = {
      {exe, {kOther}, true, true},
      {exe, {FileMD5(exe)}, true, true},              // a listed file is never passed over as clean
      {unlisted, {FileMD5(unlisted)}, false, false},  // skipped as known-clean
      {bat, {kOther}, true, true},                    // not an executable, listed all the same
  };
  for (const auto& c : cases) {
    sctest::SetCleanCaches({}, c.clean);
    messages_.clear();
    ThreatScanResult r;
    std::wstring file = c.file;
    EXPECT_EQ(scanner_->ScanThreat2(file, L"", r, false), c.found) << text::ToUtf8(c.file);
    EXPECT_EQ(UserListAsked(c.file), c.asked) << text::ToUtf8(c.file);
    if (c.found) EXPECT_EQ(r.lngIndex, -2);
  }
}

TEST_F(ScannerWiringTest, CategoryNamesComeFromTheThreatNames) {
  struct Case {
    const wchar_t* name;
    int32_t index;
    const wchar_t* category;
  } cases[] = {
      {L"Trojan.Win32.A", 0, L"木马/后门"},
      {L"IRC-Worm.Win32.B", 3, L"IRC蠕虫"},
      {L"UserDefined.00001000", -2, L"用户自定义威胁"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scanner_->GetThreatCategoryName(c.name, c.index), c.category) << c.name;
}

}  // namespace
