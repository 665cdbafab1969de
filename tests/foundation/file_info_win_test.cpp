/*
 * Runs cFileInfo against real files, so the expected values come from Windows itself and not from
 * a fake. Each test creates its files in a temporary folder, points the object at one with
 * SetFullPathName, which loads the details, and then reads the getters. One object is reused
 * across paths to show what a later call replaces and what it keeps. The write tests compare the
 * getters with the attributes on disk.
 */
#include <windows.h>
// Headers that need windows.h before them.
#include <gtest/gtest.h>
#include <oleauto.h>

#include "foundation/file_info.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "support/test_support.h"

namespace {

class FileInfoWin : public ::testing::Test {
 protected:
  // Declared before the folder, so COM is initialised first and released last.
  win::ComInit com_;
  testing_support::TempFolder dir_;
};

// Builds a variant date: whole days plus a fraction of a day, so 12:00 adds 0.5. Milliseconds stay
// zero.
double Date(int y, int m, int d, int hh, int mm, int ss) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(hh);
  st.wMinute = static_cast<WORD>(mm);
  st.wSecond = static_cast<WORD>(ss);
  double v = 0;
  SystemTimeToVariantTime(&st, &v);
  return v;
}

}  // namespace

TEST_F(FileInfoWin, NamesInStoredCase) {
  ASSERT_TRUE(CreateDirectoryW((dir_ / L"MixedFolder").c_str(), nullptr));
  testing_support::WriteAll(dir_ / L"MixedFolder\\Report.Data.TXT", std::string("12345"));
  cFileInfo f;
  // The path is given in lower case, so the mixed case expected below can only come from the disk.
  f.SetFullPathName(text::Lower(dir_ / L"mixedfolder\\report.data.txt"));
  ASSERT_TRUE(f.FileExists());
  EXPECT_EQ(f.FileName(), L"Report.Data.TXT");
  EXPECT_TRUE(f.FilePath().ends_with(L"\\MixedFolder\\")) << f.FilePath();
  EXPECT_TRUE(text::EqualsNoCase(f.FilePath(), dir_ / L"MixedFolder\\"));
  EXPECT_EQ(f.FullPathName(), f.FilePath() + L"Report.Data.TXT");
  EXPECT_EQ(f.FilePath().substr(0, 3), text::Upper(f.FilePath().substr(0, 3)));
  EXPECT_EQ(f.FileExtension(), L"TXT");
  EXPECT_EQ(f.FileSize(), 5);
  EXPECT_EQ(f.FileSizeHigh(), 0);
  EXPECT_FALSE(f.DisplayName().empty());
  EXPECT_FALSE(f.ShortPathName().empty());
  EXPECT_EQ(f.ShortPath() + f.ShortName(), f.ShortPathName());

  // A missing file changes nothing but FileExists.
  f.SetFullPathName(dir_ / L"gone.txt");
  EXPECT_FALSE(f.FileExists());
  EXPECT_TRUE(f.PathExists());
  EXPECT_EQ(f.FileName(), L"Report.Data.TXT");
  EXPECT_EQ(f.FileSize(), 5);
}

TEST_F(FileInfoWin, ShortNamesAndTypeNames) {
  testing_support::WriteAll(dir_ / L"data.xyz", std::string("x"));
  testing_support::WriteAll(dir_ / L"noext", std::string("x"));
  cFileInfo f;
  f.SetFullPathName(dir_ / L"data.xyz");
  // The name already fits the 8.3 form, so its short name differs only in case.
  EXPECT_EQ(f.ShortName(), L"DATA.XYZ");
  // The shell names unregistered types itself; the fallback gives the same words.
  EXPECT_TRUE(text::EqualsNoCase(f.TypeName(), L"XYZ File")) << f.TypeName();
  EXPECT_NE(f.hIcon(), nullptr);
  f.SetFullPathName(dir_ / L"noext");
  EXPECT_EQ(f.FileExtension(), L"");
  EXPECT_EQ(f.TypeName(), L"File");
}

TEST_F(FileInfoWin, LargeFileSizes) {
  const std::wstring path = dir_ / L"big.bin";
  {
    // The handle allows no sharing, so this block closes it before the file is queried.
    win::FileHandle h(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(h);
    LARGE_INTEGER at;
    at.QuadPart = 3'000'000'000LL;
    ASSERT_TRUE(SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN));
    // Sets the length without writing three billion bytes.
    ASSERT_TRUE(SetEndOfFile(h.get()));
  }
  cFileInfo f;
  f.SetSimpleInfo(true);
  f.SetFullPathName(path);
  EXPECT_EQ(f.FileSizeHigh(), 0);
  // The low 32 bits, read as signed, are 3,000,000,000 - 4,294,967,296 = -1,294,967,296. FileSize
  // is expected to give the magnitude of that, while Length gives the real size.
  EXPECT_EQ(f.FileSize(), 1'294'967'296);
  EXPECT_EQ(f.Length(), 3'000'000'000ULL);
  EXPECT_EQ(f.ShortName(), L"");  // simple refresh stops before the names
}

TEST_F(FileInfoWin, WritesTimesAndAttributes) {
  const std::wstring path = dir_ / L"times.txt";
  testing_support::WriteAll(path, std::string("t"));
  cFileInfo f;
  f.SetFullPathName(path);
  const double when = Date(2019, 7, 14, 9, 30, 15);
  f.SetModifyTime(when);
  EXPECT_DOUBLE_EQ(f.ModifyTime(), when);
  f.SetLastAccessTime(Date(2020, 1, 2, 3, 4, 5));
  EXPECT_DOUBLE_EQ(f.LastAccessTime(), Date(2020, 1, 2, 3, 4, 5));

  f.SetAttrReadOnly(true);
  EXPECT_TRUE(f.AttrReadOnly());
  EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
  // Times can still be written on a read-only file.
  f.SetModifyTime(Date(2018, 2, 3, 4, 5, 6));
  EXPECT_DOUBLE_EQ(f.ModifyTime(), Date(2018, 2, 3, 4, 5, 6));
  // Setting the temporary attribute is expected to leave the reported attributes as they were.
  const int32_t before = f.Attributes();
  f.SetAttrTemporary(true);
  EXPECT_EQ(f.Attributes(), before);
  f.SetAttrReadOnly(false);
  EXPECT_FALSE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);

  const std::wstring text = cFileInfo::FormatFileDate(when);
  EXPECT_NE(text.find(L"2019"), std::wstring::npos) << text;
  // Matches only minutes and seconds, so a 12-hour or 24-hour format both pass.
  EXPECT_NE(text.find(L"30:15"), std::wstring::npos) << text;
}
