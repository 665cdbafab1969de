// Names that are no regular file, under Wine: a device opens, yet has no
// file's attributes; it is said as what it is, not as a file gone.
#include <windows.h>

#include "scanner_fixture.h"

namespace {

class SpecialFilesTest : public sctest::ScannerTest {};

TEST_F(SpecialFilesTest, ADeviceIsSaidNotARegularFile) {
  // Wine shows the host's root as drive Z:, its devices below Z:\dev.
  if (!os::FolderExists(L"Z:\\dev")) GTEST_SKIP() << "no host devices under Z:";
  for (const wchar_t* name : {L"Z:\\dev\\null", L"Z:\\dev\\zero"}) {
    SCOPED_TRACE(text::ToUtf8(name));
    std::wstring file = name;
    ThreatScanResult r;
    EXPECT_FALSE(scanner_->ScanThreat2(file, L"", r, false));
    ASSERT_EQ(scanner_->SkipNotes().size(), 1u);
    EXPECT_EQ(scanner_->SkipNotes()[0].message, L"不是普通文件（设备或管道），未完整扫描。");
  }
  // A name that is not there at all is still said gone.
  std::wstring gone = folder_ / L"gone.zip";
  ThreatScanResult r;
  EXPECT_FALSE(scanner_->ScanThreat2(gone, L"", r, false));
  ASSERT_EQ(scanner_->SkipNotes().size(), 1u);
  EXPECT_EQ(scanner_->SkipNotes()[0].message, L"文件已不存在，未完整扫描。");
}

}  // namespace
