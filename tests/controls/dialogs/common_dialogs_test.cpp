// The common dialogs' text work: filters, NUL cuts, multiple selections,
// paths and the flag fields.
#include <gtest/gtest.h>

#include "controls/dialogs/common_dialogs.h"

namespace {

using namespace std::string_literals;

// Checks the text and flag functions behind the dialogs without opening one. A MultiCase holds a
// file name string as a dialog hands it back, with the folder, names and full paths expected from
// it; ParseMulti splits the string and joins the parts again. The remaining tests call one or two
// functions each with fixed values, and no test leaves state for another.
struct MultiCase {
  const char* name;
  std::wstring file_name;
  std::wstring dir;
  std::vector<std::wstring> files;
  std::vector<std::wstring> full;  // GetFullFilePath of each name with the folder
};

class ParseMulti : public ::testing::TestWithParam<MultiCase> {};

TEST_P(ParseMulti, SplitsAndJoinsBack) {
  const MultiCase& c = GetParam();
  std::wstring dir;
  std::vector<std::wstring> files;
  int32_t count = 0;
  dlgex::ParseMultiFileName(c.file_name, dir, files, count);
  EXPECT_EQ(dir, c.dir);
  EXPECT_EQ(files, c.files);
  // The count is an output of its own, so it is held against the list's length as well.
  EXPECT_EQ(count, static_cast<int32_t>(c.files.size()));
  std::vector<std::wstring> full;
  // Joins with the folder just parsed, not the expected one, so the two functions are tested as a
  // pair.
  for (const auto& f : files) full.push_back(dlgex::GetFullFilePath(f, dir));
  EXPECT_EQ(full, c.full);
}

// The s suffix keeps the NULs inside the strings; a plain literal would end at the first. The form
// decides the split: "C:\", a.txt and b.txt parted by NULs give the folder "C:", while one path
// followed by NULs stays whole with an empty folder. Without any NUL the path is cut at its last
// backslash.
INSTANTIATE_TEST_SUITE_P(
    Selections, ParseMulti,
    ::testing::Values(
        MultiCase{"TwoFilesInTheRoot", L"C:\\\0a.txt\0b.txt\0\0"s, L"C:", {L"a.txt", L"b.txt"},
                  {L"C:\\a.txt", L"C:\\b.txt"}},
        MultiCase{"TwoFilesInAFolder", L"C:\\扫描\\한글\0甲.exe\0b.dll\0\0"s, L"C:\\扫描\\한글",
                  {L"甲.exe", L"b.dll"}, {L"C:\\扫描\\한글\\甲.exe", L"C:\\扫描\\한글\\b.dll"}},
        MultiCase{"OneFileOfAMultipleSelection", L"C:\\Data\\a.txt\0\0"s, L"",
                  {L"C:\\Data\\a.txt"}, {L"C:\\Data\\a.txt"}},
        MultiCase{"SingleSelection", L"C:\\Data\\a.txt", L"C:\\Data", {L"a.txt"},
                  {L"C:\\Data\\a.txt"}},
        MultiCase{"NameWithoutBackslash", L"a.txt", L"", {L"a.txt"}, {L"\\a.txt"}},
        MultiCase{"NetworkPath", L"\\\\server\\x", L"\\\\server", {L"x"}, {L"\\\\server\\x"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A name starting with a drive or with two backslashes ignores the folder; only the bare y.txt is
// joined to it.
TEST(CommonDialogsText, FullPathKeepsRootedAndNetworkNames) {
  EXPECT_EQ(dlgex::GetFullFilePath(L"\\\\server\\x", L"C:\\Data"), L"\\\\server\\x");
  EXPECT_EQ(dlgex::GetFullFilePath(L"D:\\y.txt", L"C:\\Data"), L"D:\\y.txt");
  EXPECT_EQ(dlgex::GetFullFilePath(L"y.txt", L"C:\\Data"), L"C:\\Data\\y.txt");
}

// Each bar becomes a NUL, and the list closes with two, which is how the Windows dialogs find its
// end.
TEST(CommonDialogsText, FilterReachesTheDialogWithNulsAndTwoAtTheEnd) {
  EXPECT_EQ(dlgex::FilterForDialog(L"所有文件(*.*)|*.*"), L"所有文件(*.*)\0*.*\0\0"s);
  EXPECT_EQ(dlgex::FilterForDialog(L"程序|*.exe|库|*.dll"), L"程序\0*.exe\0库\0*.dll\0\0"s);
  EXPECT_EQ(dlgex::CutAtNul(L"C:\\a\0junk"s), L"C:\\a");
  EXPECT_EQ(dlgex::CutAtNul(L"C:\\a"), L"C:\\a");
}

// The second argument tells whether multiple selection was on. Then the part before the first NUL
// is already the folder, unless only one file was chosen.
TEST(CommonDialogsText, InitDirIsTheChosenFolder) {
  EXPECT_EQ(dlgex::InitDirAfterOpen(L"C:\\Data\\a.txt\0\0\0"s, false), L"C:\\Data");
  EXPECT_EQ(dlgex::InitDirAfterOpen(L"C:\\Data\0a.txt\0b.txt\0\0\0"s, true), L"C:\\Data");
  EXPECT_EQ(dlgex::InitDirAfterOpen(L"C:\\\0a.txt\0b.txt\0\0"s, true), L"C:");
  // One file of a multiple selection comes back as its full path.
  EXPECT_EQ(dlgex::InitDirAfterOpen(L"C:\\Data\\a.txt\0\0"s, true), L"C:\\Data");
}

// Each dialog keeps its own part of the flags. For 0x28E6 the file dialog drops 0xE0 and gets
// 0x2806, the run dialog takes the second hex digit from the right, 0xE, and the object type is
// the third, 0x8. With no flags at all the folder browser still gets 1.
TEST(CommonDialogsText, FlagFieldsPerDialog) {
  const struct {
    uint32_t flags;
    uint32_t file, folder, colour, printer, restart, run, object;
  } cases[] = {
      {0x0, 0x0, 1, 0, 0, 0, 0, 0},
      {0x28E6, 0x2806, 0x2000, 0x6, 0x08E6, 0x6, 0xE, 0x8},
      {0x1C0FFF, 0x1C0F1F, 0x1, 0xF, 0x1C0FFF, 0x7, 0xF, 0xF},
      {0x4001, 0x4001, 0x4001, 0x1, 0x1, 0x1, 0x0, 0x0},
      {0x0301, 0x0301, 1, 0x1, 0x301, 0x1, 0x0, 0x3},
  };
  for (const auto& c : cases) {
    // Adds the row's flags, in decimal, to a failure message, as all rows share the same checks.
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(dlgex::FileDialogFlags(c.flags), c.file);
    EXPECT_EQ(dlgex::FolderBrowserFlags(c.flags), c.folder);
    EXPECT_EQ(dlgex::ColourFlags(c.flags), c.colour);
    EXPECT_EQ(dlgex::PrinterFlags(c.flags), c.printer);
    EXPECT_EQ(dlgex::RestartFlags(c.flags), c.restart);
    EXPECT_EQ(dlgex::RunFlags(c.flags), c.run);
    EXPECT_EQ(dlgex::ObjectPropType(c.flags), c.object);
  }
}

TEST(CommonDialogsText, IconSizeAndApplets) {
  // 16 is kept, while 24 and 0 both become 32.
  EXPECT_EQ(dlgex::NormalIconSize(16), 16);
  EXPECT_EQ(dlgex::NormalIconSize(24), 32);
  EXPECT_EQ(dlgex::NormalIconSize(0), 32);
  // The folder must end in a backslash, because the program name is appended directly. Numbers
  // without an applet, such as 2 and 10, give an empty command line.
  EXPECT_EQ(dlgex::AppletCommandLine(4, L"C:\\windows\\system32\\"),
            L"\"C:\\windows\\system32\\rundll32.exe\" shell32.dll,Control_RunDLL intl.cpl,,0");
  EXPECT_EQ(dlgex::AppletCommandLine(9, L"S\\"), L"\"S\\rundll32.exe\" shell32.dll,Control_RunDLL inetcpl.cpl,,0");
  EXPECT_EQ(dlgex::AppletCommandLine(2, L"S\\"), L"");
  EXPECT_EQ(dlgex::AppletCommandLine(10, L"S\\"), L"");
}

}  // namespace
