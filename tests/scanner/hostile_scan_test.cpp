// Hostile files (fixtures/hostile.sh): the scan survives them, stays within
// the budget of the file, reports what it could not see, and never lets a
// partly scanned level into the known-clean buffer.
#include <filesystem>

#include "detection/known_clean.h"
#include "readers/archive/archive_reader.h"
#include "hostile_scan_test.h"

namespace {

using hostile_test::HostileScanTest;

// A section table that claims 2 GB, random corruptions of a real DLL and a
// resource tree 1,000 deep each end as that file's own outcome: the scan
// returns, and the next file is scanned as ever.
TEST_F(HostileScanTest, HostileExecutablesEndAsTheirOwnOutcome) {
  scanner_->SetIncludePEResources(true);
  // Resources are the subject: the cutter of embedded executables would
  // scan each of the bomb's thousand headers at every level as well.
  scanner_->SetIncludePEStreams(false);
  struct Case {
    const wchar_t* file;
    bool complete;  // false: the file must be reported as not fully scanned
  };
  const Case cases[] = {
      {L"bad_section.dll", false}, {L"resource_bomb.dll", false}, {L"corrupt0.dll", true},
      {L"corrupt1.dll", true},     {L"corrupt2.dll", true},       {L"corrupt3.dll", true},
      {L"corrupt4.dll", true},     {L"corrupt5.dll", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.file));
    ThreatScanResult r;
    const bool found = Scan(Place(c.file), r);
    if (!c.complete) {
      EXPECT_FALSE(found);
      EXPECT_FALSE(scanner_->LastScanComplete());
    } else if (!found) {
      // A corruption may leave the sample readable or not; unread parts are noted.
      EXPECT_TRUE(scanner_->LastScanComplete() || !scanner_->SkipNotes().empty());
    }
    ExpectSampleBesideFound();
    ExpectNothingLeft();
  }
  // The bomb stops at the nesting cap of containers.
  ThreatScanResult r;
  Scan(Place(L"resource_bomb.dll"), r);
  EXPECT_TRUE(HasSkip(L"容器嵌套层数超过上限，扫描忽略。"));
}

// Mail shapes that mail readers decode (files uuencoded into a mail's text
// among them), and files that cost a naive reader time or memory without end
// (hostile.sh): the sample in each is found, and the sample beside each still is.
TEST_F(HostileScanTest, MailShapesAndCostlyFilesFindTheSample) {
  scanner_->SetIncludeMailbox(true);
  const wchar_t* const files[] = {
      L"mail_b64_trailing_blanks.eml",
      L"mail_b64_foreign.eml",
      L"mail_b64_empty_lines.eml",
      L"mail_delimiter_padding.eml",
      L"mail_no_blank_after_header.eml",
      L"mail_unclosed_last_line.eml",
      L"mail_mixed_line_ends.eml",
      L"mail_qp_text.eml",
      L"mail_uu_plain.eml",
      L"mail_uu_plain_lf.eml",
      L"mail_uu_text_part.eml",
      L"mail_uu_untyped_part.eml",
      L"mail_uu_part.eml",
      L"many_members.gz",
      L"many_mbox.eml",
      L"many_foxmail.box",
  };
  for (const wchar_t* file : files) {
    SCOPED_TRACE(text::ToUtf8(file));
    ThreatScanResult r;
    EXPECT_TRUE(Scan(Place(file), r));
    EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
    // The path names the one message that holds the sample, not those before it.
    size_t messages = 0;
    for (size_t at = r.strFullPathInfo.find(L"->邮件"); at != std::wstring::npos;
         at = r.strFullPathInfo.find(L"->邮件", at + 1))
      ++messages;
    EXPECT_LE(messages, 1u) << text::ToUtf8(r.strFullPathInfo.substr(0, 200));
    ExpectSampleBesideFound();
    ExpectNothingLeft();
  }
  // A uuencoded file is an attachment named by its "begin" line.
  ThreatScanResult r;
  const std::wstring uu = Place(L"mail_uu_plain.eml");
  ASSERT_TRUE(Scan(uu, r));
  EXPECT_TRUE(r.strFullPathInfo.starts_with(uu + L"->邮件:"));
  EXPECT_TRUE(r.strFullPathInfo.ends_with(L"->附件:evil.exe"));
  // A mail whose last header runs on for a megabyte is read through, clean.
  EXPECT_FALSE(Scan(Place(L"long_subject.eml"), r));
  EXPECT_TRUE(scanner_->LastScanComplete());
  ExpectSampleBesideFound();
}

// A resource payload continues the chain of the file it came from, and the
// stream index stays -1 as at the top level.
TEST_F(HostileScanTest, ResourceHitShowsTheContainerChain) {
  scanner_->SetIncludePEResources(true);
  const std::wstring dll = Place(L"resources.dll");
  ThreatScanResult r;
  ASSERT_TRUE(Scan(dll, r));
  EXPECT_EQ(r.strFullPathInfo, dll + L"->资源:RCDATA_101");
  EXPECT_EQ(r.lngStreamIndex, -1);
  ExpectNothingLeft();
  const std::wstring zip = Place(L"resource_in.zip");
  ASSERT_TRUE(Scan(zip, r));
  EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
  EXPECT_EQ(r.strFullPathInfo, zip + L"->b.exe->资源:RCDATA_101");
  EXPECT_EQ(r.lngStreamIndex, -1);
  ExpectNothingLeft();
  // A file that merely starts with "MZ" holds no resources: nothing unseen.
  EXPECT_TRUE(Scan(Place(L"evil.exe"), r));
  EXPECT_TRUE(scanner_->LastScanComplete());
}

// A resource tree with bad parts (a type that loops back to the root,
// directories past the end of the file, more entries than the cap) loses
// only those parts: the payload of the good type after them is found, and a
// file whose good parts are clean is reported as not fully scanned.
TEST_F(HostileScanTest, BadResourceSubtreesHideOnlyThemselves) {
  scanner_->SetIncludePEResources(true);
  scanner_->SetIncludePEStreams(false);
  const std::wstring dll = Place(L"bad_tree.dll");
  ThreatScanResult r;
  ASSERT_TRUE(Scan(dll, r));
  EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
  EXPECT_EQ(r.strFullPathInfo, dll + L"->资源:RCDATA_1");
  ExpectNothingLeft();
  EXPECT_FALSE(Scan(Place(L"bad_tree_clean.dll"), r));
  EXPECT_FALSE(scanner_->LastScanComplete());
  ExpectNothingLeft();
}

// A ZIP of the sample appended to a JPEG, a PNG, a GIF, a PDF or a small
// program: the file opens as what it starts with, and the archive at its
// end is scanned as the ZIP it also is.
TEST_F(HostileScanTest, ZipAppendedToAnotherFileIsFound) {
  scanner_->SetIncludeSelfExtractExe(true);  // what covers archives behind programs
  for (const wchar_t* name : {L"zip_after.jpg", L"zip_after.png", L"zip_after.gif",
                              L"zip_after.pdf", L"zip_after.exe"}) {
    SCOPED_TRACE(text::ToUtf8(name));
    const std::wstring file = Place(name);
    ThreatScanResult r;
    ASSERT_TRUE(Scan(file, r));
    EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
    EXPECT_EQ(r.strFullPathInfo, file + L"->evil.exe");
    ExpectNothingLeft();
  }
  ExpectSampleBesideFound();
}

// Two RCDATA resources with one id, in two languages or listed twice, the
// sample in the second: both are read.
TEST_F(HostileScanTest, ResourcesWithOneIdAreEachRead) {
  scanner_->SetIncludePEResources(true);
  scanner_->SetIncludePEStreams(false);
  struct Case {
    const wchar_t* file;
    const wchar_t* shown;
  } cases[] = {{L"same_id.dll", L"->资源:RCDATA_101"}, {L"dup_id.dll", L"->资源:RCDATA_1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.file));
    const std::wstring dll = Place(c.file);
    ThreatScanResult r;
    ASSERT_TRUE(Scan(dll, r));
    EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
    EXPECT_EQ(r.strFullPathInfo, dll + c.shown);
    ExpectNothingLeft();
  }
}

// A cabinet whose first file record is bad loses that file only: the sample
// after it is found, and a clean cabinet of the same kind is reported as not
// fully scanned, naming the lost file.
TEST_F(HostileScanTest, BadCabinetRecordHidesOnlyItsFile) {
  const std::wstring cab = Place(L"bad_record.cab");
  ThreatScanResult r;
  ASSERT_TRUE(Scan(cab, r));
  EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
  EXPECT_EQ(r.strFullPathInfo, cab + L"->evil.exe");
  ExpectNothingLeft();
  const std::wstring clean = Place(L"bad_record_clean.cab");
  EXPECT_FALSE(Scan(clean, r));
  EXPECT_FALSE(scanner_->LastScanComplete());
  ASSERT_FALSE(scanner_->SkipNotes().empty());
  EXPECT_EQ(scanner_->SkipNotes()[0].path, clean + L"->first.txt");
  ExpectNothingLeft();
}

// Overlapping entries, many entries and time: each budget cuts the file, the
// file is not fully scanned, and the unpack folder is left empty.
TEST_F(HostileScanTest, BudgetsCutBombs) {
  struct Case {
    const wchar_t* file;
    ScanBudgetLimits limits;
    bool slowClock;
    const wchar_t* message;
  };
  ScanBudgetLimits written;
  written.WrittenBase = 4 * 1024 * 1024;
  written.WrittenFactor = 0;
  ScanBudgetLimits entries;
  entries.Entries = 100;
  const Case cases[] = {
      {L"overlap.zip", written, false, L"解压数据量超过本文件的上限，未完整扫描。"},
      {L"many.zip", entries, false, L"内含项目数超过本文件的上限，未完整扫描。"},
      {L"many.zip", ScanBudgetLimits(), true, L"扫描时间超过本文件的上限，未完整扫描。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.file));
    scanner_->SetBudgetLimits(c.limits);
    // Every reading of the clock a quarter of an hour later than the one before.
    int64_t now = 0;
    if (c.slowClock) scanner_->Budget().SetClock([&now] { return now += 15 * 60 * 1000; });
    ThreatScanResult r;
    EXPECT_FALSE(Scan(Place(c.file), r));
    EXPECT_FALSE(scanner_->LastScanComplete());
    EXPECT_TRUE(HasSkip(c.message));
    bool told = false;
    for (const auto& m : messages_) told = told || (m.error && m.text == c.message);
    EXPECT_TRUE(told);
    scanner_->Budget().SetClock([] { return int64_t{0}; });
    ExpectSampleBesideFound();
    ExpectNothingLeft();
  }
  // With the default budget the same archive is scanned whole.
  scanner_->SetBudgetLimits(ScanBudgetLimits());
  ThreatScanResult r;
  EXPECT_FALSE(Scan(Place(L"many.zip"), r));
  EXPECT_TRUE(scanner_->LastScanComplete());
}

// Only a level scanned whole enters the known-clean buffer: a ZIP whose inner
// ZIP lies beyond the depth limit holds what was never seen.
TEST_F(HostileScanTest, PartlyScannedLevelsAreNeverBufferedClean) {
  sctest::SetCleanCaches({}, {L"00000000000000000000000000000000"});
  scanner_->SetUseDavazezDetect(true);
  scanner_->SetMaxPackageDepth(1);
  const int32_t before = basCoreEngine::CleanHashBufferCount();
  ThreatScanResult r;
  EXPECT_FALSE(Scan(Place(L"deep.zip"), r));
  EXPECT_FALSE(scanner_->LastScanComplete());
  EXPECT_TRUE(HasSkip(L"压缩包嵌套层数超过设置，未完整扫描。"));
  EXPECT_EQ(basCoreEngine::CleanHashBufferCount(), before);
  // The inner ZIP on its own is found, not skipped as known clean.
  EXPECT_TRUE(Scan(Place(L"inner.zip"), r));
  // A ZIP scanned whole is buffered.
  EXPECT_FALSE(Scan(Place(L"many.zip"), r));
  EXPECT_TRUE(scanner_->LastScanComplete());
  EXPECT_EQ(basCoreEngine::CleanHashBufferCount(), before + 1);
}

// A reader that lists two entries and writes only the first, as a library
// does that refuses an entry (an unknown method, a damaged header).
class RefusingReader : public ArchiveReader {
 public:
  explicit RefusingReader(std::wstring sample) : sample_(std::move(sample)) {}
  bool GetContents(const std::wstring&) override { return true; }
  int32_t FileCount() const override { return 2; }
  std::wstring FileName(int32_t n) const override { return n == 2 ? L"refused.exe" : L"b.txt"; }
  int16_t Unpack(const std::vector<bool>& selected, const std::wstring& to) override {
    ResetWrittenPaths(2);
    if (selected.size() > 1 && selected[1]) {
      const std::wstring path = to + L"\\b.txt";
      testing_support::WriteAll(path, std::string("plain text"));
      SetWrittenPath(1, path);
    }
    return kUnpackRefused;
  }

 private:
  std::wstring sample_;
};

TEST_F(HostileScanTest, RefusedEntryLeavesTheArchiveNotFullyScanned) {
  std::wstring file = Place(L"many.zip");
  ThreatScanResult r;
  r.strFullPathInfo = file;
  r.udeFileType = kFileTypeRar;
  int32_t depth = 1;
  ScanStep step{*scanner_, file, r, false, depth};
  scanner_->Budget().Start(0, ScanBudgetLimits());  // as a top-level scan starts it
  EXPECT_FALSE(scanner_->Containers().ScanPackage(std::make_shared<RefusingReader>(file),
                                                  cContainerScans::kSlotRar, 0, step));
  ASSERT_FALSE(scanner_->SkipNotes().empty());
  EXPECT_EQ(scanner_->SkipNotes()[0].path, file + L"->refused.exe");
  EXPECT_EQ(scanner_->SkipNotes()[0].message, L"无法解压此项，未完整扫描。");
  ExpectNothingLeft();
}

TEST(ScanBudget, EachLimitSpendsTheBudget) {
  ScanBudgetLimits limits;
  limits.WrittenBase = 100;
  limits.WrittenFactor = 2;
  limits.Entries = 3;
  limits.Seconds = 10;
  int64_t now = 0;
  cScanBudget b;
  b.SetClock([&now] { return now; });
  b.Start(50, limits);  // 2 x 50 + 100 bytes
  EXPECT_TRUE(b.ChargeWritten(200));
  EXPECT_EQ(b.WrittenLeft(), 0);
  EXPECT_FALSE(b.ChargeWritten(1));
  EXPECT_FALSE(b.ChargeEntries(0));  // spent stays spent
  b.Start(50, limits);
  EXPECT_TRUE(b.ChargeEntries(3));
  EXPECT_FALSE(b.ChargeEntries(1));
  b.Start(50, limits);
  now = 10000;
  EXPECT_TRUE(b.CheckTime());
  now = 10001;
  EXPECT_FALSE(b.CheckTime());
  EXPECT_FALSE(b.Message().empty());
  // A file size that would overflow the product gives the largest budget.
  b.Start(INT64_MAX / 2, limits);
  EXPECT_TRUE(b.ChargeWritten(INT64_MAX / 2));
}

TEST(DisplayPath, ControlCharactersAndCharactersOutsideTheCodePageAreEscaped) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  };
  const Case cases[] = {
      {L"C:\\a\\b.exe", L"C:\\a\\b.exe"},
      {L"a\r\nThreat:(NOT VIRUS)", L"a<0D><0A>Threat:(NOT VIRUS)"},
      {L"t\tx\x7f\x85", L"t<09>x<7F><85>"},
      {L"p\x2028q", L"p<2028>q"},
      {L"中文名", L"中文名"},
      // No character in code page 936: a lone byte read back as private use,
      // the private-use area, the euro sign's lone byte.
      {L"a\xF8F5.com", L"a<F8F5>.com"},
      {L"b\xE000" L"c", L"b<E000>c"},
      {L"\x20AC" L"1", L"<20AC>1"},
      {L"\x00E9t\x00E9", L"\x00E9t\x00E9"},  // in the code page: as it is
  };
  for (const auto& c : cases) EXPECT_EQ(scanner_text::DisplayPath(c.in), c.out);
}

TEST(LinkOnTheWay, LinksBelowTheFolderAreFound) {
  testing_support::TempFolder dir;
  os::MakeFolders(dir / L"real\\sub\\");
  EXPECT_FALSE(scanner_platform::LinkOnTheWay(dir.path(), dir / L"real\\sub\\file.bin"));
  std::error_code ec;
  const std::string host = text::ToUtf8(dir.path());
  std::string native = host;
  for (char& c : native)
    if (c == '\\') c = '/';
  std::filesystem::create_directory_symlink(std::filesystem::path(native) / "real",
                                            std::filesystem::path(native) / "link", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here";
  EXPECT_TRUE(scanner_platform::LinkOnTheWay(dir.path(), dir / L"link\\sub\\file.bin"));
  EXPECT_TRUE(scanner_platform::LinkOnTheWay(dir.path(), dir / L"link"));
}

}  // namespace
