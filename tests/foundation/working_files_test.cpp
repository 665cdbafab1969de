// The program's own writes as protection tells them: a file kept by its
// stamp stays the program's only while nobody writes it again; a value line
// kept is the program's whatever the spelling of its key.
#include "foundation/working_files.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

TEST(WorkingFiles, AFileIsTheProgramsUntilAnotherWriteChangesIt) {
  testing_support::TempFolder folder;
  const std::wstring link = folder / L"Korvanta.lnk";
  testing_support::WriteAll(link, std::string("written by the program"));
  EXPECT_FALSE(working_files::StillAsWritten(link)) << "not kept yet";
  working_files::KeepAsWritten(link);
  EXPECT_TRUE(working_files::StillAsWritten(link));
  EXPECT_FALSE(working_files::StillAsWritten(folder / L"other.lnk"));
  // Written again by another hand: no longer the program's.
  testing_support::WriteAll(link, std::string("written over by something else"));
  EXPECT_FALSE(working_files::StillAsWritten(link));
  // Kept again after the program's own next write.
  working_files::KeepAsWritten(link);
  EXPECT_TRUE(working_files::StillAsWritten(link));
}

TEST(WorkingFiles, AValueLineIsTheProgramsByItsKeyAndText) {
  const std::wstring kept =
      L"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce]"
      L"\"KorvantaUpdate\"=\"\\\"C:\\\\Korvanta\\\\~KorvantaUpdate.bat\\\"\"";
  working_files::KeepValueLine(kept);
  EXPECT_TRUE(working_files::IsKeptValueLine(kept));
  // The key as the watch spells it: another case, a trailing separator.
  EXPECT_TRUE(working_files::IsKeptValueLine(
      L"[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\]"
      L"\"KorvantaUpdate\"=\"\\\"C:\\\\Korvanta\\\\~KorvantaUpdate.bat\\\"\""));
  // Another value under the name, or another key: somebody else's.
  EXPECT_FALSE(working_files::IsKeptValueLine(
      L"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce]"
      L"\"KorvantaUpdate\"=\"C:\\\\evil.exe\""));
  EXPECT_FALSE(working_files::IsKeptValueLine(
      L"[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce]"
      L"\"KorvantaUpdate\"=\"\\\"C:\\\\Korvanta\\\\~KorvantaUpdate.bat\\\"\""));
  EXPECT_FALSE(working_files::IsKeptValueLine(L""));
}

}  // namespace
