#include "detection/own_files.h"

#include <gtest/gtest.h>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"

namespace {

// Each test's identities go with it.
struct ForgetOwnFiles {
  ~ForgetOwnFiles() { basOwnFiles::RecordOwnFiles(L"", {}); }
};

// Identity by bytes: a file of the taken folders that the masks name, or any
// copy of it, is ours; a file of the same size with other bytes, an empty
// file, a file the masks leave out, a file below the folder and one whose
// bytes changed after they were taken are not.
TEST(OwnFiles, AFileIsOursByItsBytesAsTaken) {
  ForgetOwnFiles forget;
  testing_support::TempFolder folder;
  const std::wstring program = folder / L"program\\";
  os::MakeFolders(program + L"below\\");
  testing_support::WriteAll(program + L"a.dll", std::string("the bytes of a"));
  testing_support::WriteAll(program + L"data.kdb", std::string("database bytes"));
  testing_support::WriteAll(program + L"empty.txt", std::string());
  testing_support::WriteAll(program + L"beside.exe", std::string("somebody's file"));
  testing_support::WriteAll(program + L"below\\b.dll", std::string("the bytes of b"));
  testing_support::WriteAll(folder / L"copy of a.dll", std::string("the bytes of a"));
  testing_support::WriteAll(folder / L"same size.dll", std::string("the bytes of x"));
  testing_support::WriteAll(folder / L"b.dll", std::string("the bytes of b"));
  testing_support::WriteAll(folder / L"empty.dat", std::string());
  EXPECT_FALSE(basOwnFiles::IsOwnFile(program + L"a.dll")) << "nothing taken yet";
  basOwnFiles::RecordOwnFiles(program + L"Korvanta.exe", {{program, L"*.dll;*.kdb;*.txt"}});
  const struct {
    std::wstring path;
    bool own;
  } rows[] = {
      {program + L"a.dll", true},
      {program + L"data.kdb", true},
      {folder / L"copy of a.dll", true},
      {program + L"KORVANTA.EXE", true},  // the program's path, existing or not
      {folder / L"same size.dll", false},
      {program + L"empty.txt", false},
      {program + L"beside.exe", false},
      {folder / L"empty.dat", false},
      {folder / L"b.dll", false},
      {folder / L"missing.dll", false},
      {L"", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(basOwnFiles::IsOwnFile(row.path), row.own) << text::ToUtf8(row.path);
  testing_support::WriteAll(program + L"a.dll", std::string("changed bytes!"));
  EXPECT_FALSE(basOwnFiles::IsOwnFile(program + L"a.dll"));
  EXPECT_TRUE(basOwnFiles::IsOwnFile(folder / L"copy of a.dll")) << "the bytes as taken";
}

// The bytes are taken when the files are recorded, not at a later check:
// whatever a taken file holds afterwards (other bytes, of its old size or
// another) is nobody's, while a copy of the bytes as taken stays ours.
TEST(OwnFiles, TheBytesAreThoseOfTheRecord) {
  ForgetOwnFiles forget;
  testing_support::TempFolder folder;
  const std::wstring program = folder / L"program\\";
  os::MakeFolders(program);
  testing_support::WriteAll(program + L"a.dll", std::string("the bytes of a"));
  testing_support::WriteAll(program + L"b.dll", std::string("bytes of b"));
  testing_support::WriteAll(folder / L"old a.dll", std::string("the bytes of a"));
  testing_support::WriteAll(folder / L"copy of b.dll", std::string("bytes of b"));
  testing_support::WriteAll(folder / L"new b.dll", std::string("bytes of B"));
  basOwnFiles::RecordOwnFiles(program + L"Korvanta.exe", {{program, L"*.dll"}});
  testing_support::WriteAll(program + L"a.dll", std::string("other bytes, longer"));
  testing_support::WriteAll(program + L"b.dll", std::string("bytes of B"));
  EXPECT_TRUE(basOwnFiles::IsOwnFile(folder / L"old a.dll"));
  EXPECT_FALSE(basOwnFiles::IsOwnFile(program + L"a.dll"));
  EXPECT_TRUE(basOwnFiles::IsOwnFile(folder / L"copy of b.dll"));
  EXPECT_FALSE(basOwnFiles::IsOwnFile(program + L"b.dll"));
  EXPECT_FALSE(basOwnFiles::IsOwnFile(folder / L"new b.dll"));
}

}  // namespace
