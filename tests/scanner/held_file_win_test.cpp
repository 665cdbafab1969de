// A file that another program holds with no sharing cannot be read: the scan
// says so, with the system's reason, and never passes it as scanned. And the
// scan's own reads hold nothing open once the file's type is known: the type's
// step (a plug-in, an action) may take the file for itself.
#include <windows.h>

#include "container_scan_test.h"

namespace {

class HeldFileTest : public container_test::ContainerScanTest {};

TEST_F(HeldFileTest, AFileHeldWithNoSharingIsNotFullyScanned) {
  const std::wstring file = folder_ / L"held.exe";
  testing_support::WriteAll(file,
                            testing_support::ReadAll(sctest::FixtureFile(L"hostile\\evil.exe")));
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ThreatScanResult r;
  EXPECT_FALSE(Scan(file, r));
  EXPECT_FALSE(scanner_->LastScanComplete());
  ASSERT_FALSE(scanner_->SkipNotes().empty());
  const std::wstring& note = scanner_->SkipNotes()[0].message;
  EXPECT_NE(note.find(L"未完整扫描"), std::wstring::npos) << text::ToUtf8(note);
  // The reason stands between the brackets.
  const size_t open = note.find(L"（"), close = note.find(L"）");
  ASSERT_NE(open, std::wstring::npos);
  ASSERT_NE(close, std::wstring::npos);
  EXPECT_GT(close, open + 1);
  CloseHandle(held);

  // Released, the same file is read and found.
  EXPECT_TRUE(Scan(file, r));
  EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
  EXPECT_TRUE(scanner_->LastScanComplete());
}

TEST_F(HeldFileTest, TheTypesStepFindsTheFileClosed) {
  // Read whole by the typing, and larger than that read (its head only).
  for (const size_t size : {size_t{4096}, size_t{300000}}) {
    const std::wstring file = folder_ / (L"picture" + std::to_wstring(size) + L".gif");
    std::vector<uint8_t> bytes(size, 0x20);
    const char head[] = "GIF89a";
    std::copy(head, head + 6, bytes.begin());
    testing_support::WriteAll(file, bytes);
    bool ran = false, alone = false;
    scanner_->SetTypeHandler(kFileTypeGIF, [&](ScanStep&) {
      ran = true;
      HANDLE own = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      alone = own != INVALID_HANDLE_VALUE;
      if (alone) CloseHandle(own);
      return false;
    });
    ThreatScanResult r;
    EXPECT_FALSE(Scan(file, r)) << size;
    EXPECT_TRUE(ran) << size;
    EXPECT_TRUE(alone) << size << ": the scan still held the file open";
  }
}

}  // namespace
