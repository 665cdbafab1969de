// The scan-state key's writer, read back by Wine's own profile reader: while
// it holds the file a shorter text leaves the file's end where it was and
// still reads exactly; the end of the hold leaves the exact bytes; the other
// keys keep theirs; another writer's whole-file replacement during the hold
// succeeds and neither loses a write.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "foundation/ini_profile.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"
#include "windows/system_scan/last_scan_file.h"
#include "windows/system_scan/scan_run_rules.h"

using testing_support::TempFolder;

namespace {

std::wstring Profile(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  wchar_t value[1024] = {};
  GetPrivateProfileStringW(section, key, L"(none)", value, 1024, file.c_str());
  return value;
}

std::string Bytes(const std::wstring& file) {
  const auto bytes = testing_support::ReadAll(file);
  return std::string(bytes.begin(), bytes.end());
}

const char kBefore[] =
    "[KorvantaScan]\r\nLastDefendFile=C:\\d.exe\r\nLastScanFile=\r\n[Other]\r\nA=1\r\n";

}  // namespace

TEST(LastScanFileWriter, HeldWritesReadExactlyAndTheEndLeavesTheExactBytes) {
  TempFolder dir;
  const std::wstring file = dir / L"KorvantaScan.cfg";
  testing_support::WriteAll(file, std::string(kBefore));
  system_scan::LastScanFileWriter writer(file);
  const std::wstring long_path = L"C:\\扫描目标\\一个很长的文件夹名\\a b.exe";
  size_t longest = 0;
  for (const std::wstring& path : {long_path, std::wstring(L"C:\\x.dll"), std::wstring()}) {
    ASSERT_TRUE(writer.Write(path)) << text::ToUtf8(path);
    EXPECT_TRUE(writer.IsOpen());
    EXPECT_EQ(Profile(file, L"KorvantaScan", L"LastScanFile"), path) << text::ToUtf8(path);
    EXPECT_EQ(Profile(file, L"KorvantaScan", L"LastDefendFile"), L"C:\\d.exe");
    EXPECT_EQ(Profile(file, L"Other", L"A"), L"1");
    // Shorter texts are padded: the file never gets shorter while held.
    const size_t size = Bytes(file).size();
    EXPECT_GE(size, longest) << text::ToUtf8(path);
    longest = std::max(longest, size);
  }
  ASSERT_TRUE(writer.Finish());
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(Bytes(file), kBefore);
  // Let go: the file can be removed.
  EXPECT_TRUE(DeleteFileW(file.c_str()));

  // A missing file is made; the end of the hold keeps a text still set.
  ASSERT_TRUE(writer.Write(long_path));
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(Bytes(file), "[KorvantaScan]\r\nLastScanFile=" + text::ToAnsi(long_path) + "\r\n");
}

TEST(LastScanFileWriter, AnotherWriterReplacesTheHeldFileAndNeitherLosesAWrite) {
  TempFolder dir;
  const std::wstring file = dir / L"KorvantaScan.cfg";
  testing_support::WriteAll(file, std::string(kBefore));
  system_scan::LastScanFileWriter writer(file);
  ASSERT_TRUE(writer.Write(L"C:\\first.exe"));
  // The settings writer (temporary file, then a replace) lets the hold go first.
  ASSERT_TRUE(ini_profile::WriteString(file, "KorvantaScan", "LastDefendFile", "C:\\e.exe"));
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(Profile(file, L"KorvantaScan", L"LastScanFile"), L"C:\\first.exe");
  ASSERT_TRUE(writer.Write(L"C:\\second.exe"));
  EXPECT_EQ(Profile(file, L"KorvantaScan", L"LastScanFile"), L"C:\\second.exe");
  EXPECT_EQ(Profile(file, L"KorvantaScan", L"LastDefendFile"), L"C:\\e.exe");
  ASSERT_TRUE(writer.Write(L""));
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(Bytes(file),
            "[KorvantaScan]\r\nLastDefendFile=C:\\e.exe\r\nLastScanFile=\r\n[Other]\r\nA=1\r\n");
}
