// Hostile installer packages (fixtures/hostile.sh) under Wine: compound files
// whose sector chains or directory loop, or whose sizes lie, are read by our
// own bounded reader; each scan ends, says what it could not read, and the
// sample beside it is found.
#include "hostile_scan_test.h"

namespace {

using hostile_test::HostileScanTest;

TEST_F(HostileScanTest, LoopingInstallerPackagesEndAndSayWhatTheyMissed) {
  scanner_->SetIncludeMSI(true);
  struct Case {
    const wchar_t* file;
    const wchar_t* note;
  };
  const Case cases[] = {
      {L"fat-loop.msi", L"复合文档扇区链损坏，未完整扫描。"},
      {L"mini-loop.msi", L"复合文档扇区链损坏，未完整扫描。"},
      {L"dir-loop.msi", L"复合文档扇区链损坏，未完整扫描。"},
      {L"sibling-loop.msi", L"复合文档目录损坏，未完整扫描。"},
      {L"self-child.msi", L"复合文档目录损坏，未完整扫描。"},
      {L"size-beyond.msi", L"复合文档数据流短于其记录的大小，未完整扫描。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.file));
    const std::wstring msi = Place(c.file);
    ThreatScanResult r;
    EXPECT_FALSE(Scan(msi, r));
    EXPECT_FALSE(scanner_->LastScanComplete());
    EXPECT_TRUE(HasSkip(c.note));
    ExpectSampleBesideFound();
    ExpectNothingLeft();
  }
}

// The streams a loop does not hide are read, those inside storages too: the
// sample in a sub-storage of a package whose top level loops is found under
// its position (the three top-level elements first). The file names no
// installer class and holds no installer tables, so its streams are shown as
// a compound file's, not as an installer's.
TEST_F(HostileScanTest, SampleInsideALoopingPackageIsFound) {
  scanner_->SetIncludeMSI(true);
  const std::wstring msi = Place(L"loop_sample.msi");
  ThreatScanResult r;
  ASSERT_TRUE(Scan(msi, r));
  EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
  EXPECT_EQ(r.strFullPathInfo, msi + L"->复合文档数据:Stream0004");
  ExpectNothingLeft();
  // The streams read are charged to the file's budget: with less than the
  // first stream left, nothing more is read and the package is said unread.
  ScanBudgetLimits small;
  small.WrittenBase = 1000;
  small.WrittenFactor = 0;
  scanner_->SetBudgetLimits(small);
  EXPECT_FALSE(Scan(msi, r));
  EXPECT_FALSE(scanner_->LastScanComplete());
  EXPECT_TRUE(HasSkip(L"解压数据量超过本文件的上限，未完整扫描。"));
  ExpectNothingLeft();
}

}  // namespace
