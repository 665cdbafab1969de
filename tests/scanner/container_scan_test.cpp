#include "scanner/containers/container_scan.h"

#include "container_scan_test.h"
#include "readers/archive/entry_name.h"
#include "readers/mail/mime.h"

namespace {

using container_test::ContainerScanTest;

// Each container fixture holds the test database's MD5 sample somewhere; the
// display path tells where, in the form the scanner reports it.
TEST_F(ContainerScanTest, FindsTheSampleInsideEachContainer) {
  scanner_->SetIncludeISO(true);
  scanner_->SetIncludeMailbox(true);
  scanner_->SetMaxPackageDepth(5);
  struct Case {
    const wchar_t* fixture;
    const wchar_t* inside;  // appended to the container's path
    int32_t type;           // the container's type, as the caller sees it
  };
  const Case cases[] = {
      // ZIP -> GZip -> GNU TAR; the TAR is typed by "ustar" at offset 257.
      {L"a.zip", L"->b.tar.gz->b.tar->c.exe", kFileTypeZip},
      {L"pax.tar", L"->c.exe", kFileTypeTar},
      {L"z1.zip", L"->z2.zip->z3.zip->z4.zip->z5.zip->c.exe", kFileTypeZip},
      // ZIP entries whose stored names climb out are still scanned, below the
      // unpack folder, and shown with the name as stored.
      {L"hostile.zip", L"->../../evil.exe", kFileTypeZip},
      // A mail attached to a mail: the outer attachment is what is shown. The
      // mail reader keeps the blank before a short subject.
      {L"nested.eml", L"->邮件: Outer->附件:inner.eml", kFileTypeMail},
      // A Foxmail box names the one message that holds the threat (not every
      // message before it, which made a box of many messages a path without end).
      {L"box.dbx", L"->邮件:Message 3->附件:three.exe", kFileTypeMailbox},
      {L"image.iso", L"->SUB\\C.EXE", kFileTypeISO},
      // Each message of a Unix mailbox is a mail of its own.
      {L"two.mbox", L"->邮件: Second->附件:c.exe", kFileTypeMail},
      {L"image.cab", L"->sub\\c.exe", kFileTypeCab},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.fixture));
    const std::wstring path = Place(c.fixture);
    ThreatScanResult r;
    EXPECT_TRUE(Scan(path, r));
    EXPECT_EQ(r.strFullPathInfo, path + c.inside);
    EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
    EXPECT_EQ(r.udeFileType, c.type);
    // Nothing unpacked is left behind.
    EXPECT_TRUE(os::RemoveFolder(scanner_->UnpackFolder()));
  }
}

TEST_F(ContainerScanTest, CleanContainersLeaveOnlyTheirMailTags) {
  // A mail whose attachments are clean still shows its subject in the path.
  const std::wstring mail = Place(L"clean.eml");
  ThreatScanResult r;
  EXPECT_FALSE(Scan(mail, r));
  EXPECT_EQ(r.strFullPathInfo, mail + L"->邮件: Clean");
  EXPECT_EQ((std::vector<std::wstring>{mail + L"->邮件: Clean->附件:a.exe",
                                       mail + L"->邮件: Clean->附件:b.exe"}),
            Announced());
  // Without the options, mailboxes and images are not opened.
  EXPECT_FALSE(Scan(Place(L"box.dbx"), r));
  EXPECT_FALSE(Scan(Place(L"image.iso"), r));
  EXPECT_TRUE(Announced().empty());
}

// The container counter counts the containers on the path to an item
// against MaxPackageDepth; containers beside each other do not add up.
TEST_F(ContainerScanTest, ContainerCounterLimitsWhatIsOpened) {
  const std::wstring z1 = Place(L"z1.zip");
  ThreatScanResult r;
  // Limit 3: z1, z2 and z3 are opened; z4 is not, so z5 is never seen.
  EXPECT_FALSE(Scan(z1, r));
  EXPECT_EQ((std::vector<std::wstring>{z1 + L"->z2.zip", z1 + L"->z2.zip->z3.zip",
                                       z1 + L"->z2.zip->z3.zip->z4.zip"}),
            Announced());
  EXPECT_EQ(r.strFullPathInfo, z1);
  // Limit 0: not even the outer archive, and the file is reported as not
  // fully scanned.
  scanner_->SetMaxPackageDepth(0);
  EXPECT_FALSE(Scan(z1, r));
  EXPECT_TRUE(Announced().empty());
  EXPECT_TRUE(HasMessage(L"压缩包嵌套层数超过设置，未完整扫描。"));
  EXPECT_FALSE(scanner_->LastScanComplete());

  // Four ZIPs beside each other: each is opened at depth 2, and the plain
  // file after them is scanned.
  scanner_->SetMaxPackageDepth(2);
  const std::wstring wide = Place(L"wide.zip");
  EXPECT_TRUE(Scan(wide, r));
  EXPECT_EQ(r.strFullPathInfo, wide + L"->last.exe");
  EXPECT_EQ((std::vector<std::wstring>{wide + L"->w1.zip", wide + L"->w1.zip->c.exe",
                                       wide + L"->w2.zip", wide + L"->w2.zip->c.exe",
                                       wide + L"->w3.zip", wide + L"->w3.zip->c.exe",
                                       wide + L"->w4.zip", wide + L"->w4.zip->c.exe",
                                       wide + L"->last.exe"}),
            Announced());
}

// An image whose sample lies below the depth its directory walk goes: the
// cut is reported and the image is not fully scanned, never clean.
TEST_F(ContainerScanTest, ImageTreeTooDeepIsNotFullyScanned) {
  scanner_->SetIncludeISO(true);
  ThreatScanResult r;
  EXPECT_FALSE(Scan(Place(L"deep.iso"), r));
  EXPECT_TRUE(HasMessage(L"目录层数超过上限，未完整扫描。"));
  EXPECT_FALSE(scanner_->LastScanComplete());
  EXPECT_TRUE(Scan(Place(L"image.iso"), r));
  EXPECT_FALSE(HasMessage(L"目录层数超过上限，未完整扫描。"));
}

// A chain of mails, each carrying the next as an attachment; the last
// carries the sample.
std::string MailChain(int depth) {
  std::vector<uint8_t> payload =
      testing_support::ReadAll(sctest::FixtureFile(L"scanner_files\\evil.exe"));
  std::string body;
  for (int level = depth; level >= 1; --level) {
    const std::string n = std::to_string(level);
    const std::string name = level == depth ? "c.exe" : "m" + std::to_string(level + 1) + ".eml";
    std::vector<uint8_t> b64 = cMIME::EncodeBase64Byte(payload);
    body = "From: a@example.com\r\nSubject: M" + n +
           "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b" + n +
           "\"\r\n\r\n--b" + n +
           "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"" +
           name + "\"\r\n\r\n" + std::string(b64.begin(), b64.end()) + "\r\n--b" + n + "--\r\n";
    payload.assign(body.begin(), body.end());
  }
  return body;
}

// Whatever the options say, containers nest only so deep: a chain of mails
// (which restart the counter for each attachment) ends with a message.
TEST_F(ContainerScanTest, NestingIsCappedWhateverTheOptions) {
  scanner_->SetMaxPackageDepth(1000000);
  const std::wstring deep = folder_ / L"deep.eml";
  testing_support::WriteAll(deep, MailChain(cContainerScans::kMaxContainerNesting + 2));
  ThreatScanResult r;
  EXPECT_FALSE(Scan(deep, r));
  EXPECT_TRUE(HasMessage(L"容器嵌套层数超过上限，扫描忽略。"));
  EXPECT_EQ(scanner_->Containers().Nesting(), 0);
  const std::wstring shallow = folder_ / L"shallow.eml";
  testing_support::WriteAll(shallow, MailChain(3));
  EXPECT_TRUE(Scan(shallow, r));
  EXPECT_EQ(r.strFullPathInfo, shallow + L"->邮件: M1->附件:m2.eml");
  EXPECT_FALSE(HasMessage(L"容器嵌套层数超过上限，扫描忽略。"));
}

// A mail of one base64 attachment, after a preamble of padding bytes.
std::string MailWith(const std::string& subject, const std::string& name,
                     const std::string& content, size_t padding = 0) {
  std::vector<uint8_t> bytes(content.begin(), content.end());
  const std::vector<uint8_t> b64 = cMIME::EncodeBase64Byte(bytes);
  std::string preamble;
  while (preamble.size() < padding) preamble += std::string(78, '.') + "\r\n";
  return "From: a@example.com\r\nSubject: " + subject +
         "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n" +
         preamble +
         "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"" +
         name + "\"\r\n\r\n" + std::string(b64.begin(), b64.end()) + "\r\n--b--\r\n";
}

// A mail attachment above 64 KB (a mail itself) is scanned from memory, and so
// is its own attachment: neither is a file while it is typed and scanned
// (an executable's steps that read a file still write one and remove it).
// With no room in memory both go through files.
TEST_F(ContainerScanTest, MailAttachmentsAreScannedFromMemory) {
  const std::vector<uint8_t> sample =
      testing_support::ReadAll(sctest::FixtureFile(L"scanner_files\\evil.exe"));
  const std::string inner =
      MailWith("Inner", "c.exe", std::string(sample.begin(), sample.end()), 80 * 1024);
  ASSERT_GT(inner.size(), 64u * 1024);
  const std::wstring mail = folder_ / L"outer.eml";
  testing_support::WriteAll(mail, MailWith("Outer", "inner.eml", inner));
  std::vector<bool> onDisk;  // per item scanned, in order: a file while scanned
  auto seen = scanner_->PackageFile.Subscribe(
      [&](std::wstring& file, int32_t) { onDisk.push_back(os::FileExists(file)); });
  ScanBudgetLimits none;
  none.MemoryEntryBytes = 0;
  for (const ScanBudgetLimits& limits : {ScanBudgetLimits(), none}) {
    const bool kept = limits.MemoryEntryBytes > 0;
    SCOPED_TRACE(kept ? "in memory" : "on disk");
    onDisk.clear();
    scanner_->SetBudgetLimits(limits);
    ThreatScanResult r;
    EXPECT_TRUE(Scan(mail, r));
    EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
    EXPECT_EQ(r.strFullPathInfo, mail + L"->邮件: Outer->附件:inner.eml");
    // inner.eml, then its c.exe.
    EXPECT_EQ(onDisk, std::vector<bool>(2, !kept));
    EXPECT_TRUE(os::RemoveFolder(scanner_->UnpackFolder()));
  }
}

// Stored names never decide what is written, scanned or deleted: entries
// that climb out are written below the unpack folder and nothing outside it
// is touched.
TEST_F(ContainerScanTest, HostileNamesStayInsideTheUnpackFolder) {
  const std::wstring root = scanner_->TempUnpackPath();
  const std::wstring unpack = scanner_->UnpackFolder();
  const std::wstring tmp = SystemPaths().TempFolder;
  const std::vector<std::wstring> outside = {root + L"sentinel.txt", tmp + L"sentinel.txt",
                                             root + L"evil.exe", tmp + L"evil.exe"};
  for (const auto& f : {outside[0], outside[1]}) testing_support::WriteAll(f, std::string("keep"));
  const std::wstring zip = Place(L"hostile.zip");
  ThreatScanResult r;
  EXPECT_TRUE(Scan(zip, r));
  EXPECT_EQ(r.strFullPathInfo, zip + L"->../../evil.exe");
  for (const auto& f : {outside[0], outside[1]}) {
    auto bytes = testing_support::ReadAll(f);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "keep") << text::ToUtf8(f);
  }
  EXPECT_FALSE(os::FileExists(outside[2]));
  EXPECT_FALSE(os::FileExists(outside[3]));
  EXPECT_TRUE(os::RemoveFolder(unpack));
}

// Each scanner unpacks into a sub-folder of its own and removes only that.
TEST_F(ContainerScanTest, DestructionRemovesOnlyItsOwnFolder) {
  const std::wstring root = scanner_->TempUnpackPath();
  const std::wstring other = root + L"other\\keep.txt";
  os::MakeFolders(root + L"other\\");
  testing_support::WriteAll(other, std::string("another scanner's file"));
  testing_support::WriteAll(root + L"loose.txt", std::string("left by someone"));
  auto second = std::make_unique<cThreatScanner>();
  const std::wstring mine = scanner_->UnpackFolder();
  const std::wstring theirs = second->UnpackFolder();
  ASSERT_FALSE(mine.empty());
  EXPECT_NE(mine, theirs);
  EXPECT_TRUE(basEntryName::IsBelowFolder(mine, root));
  // A scan that stops half-way leaves files; destruction takes them.
  os::MakeFolders(mine + L"left\\");
  testing_support::WriteAll(mine + L"left\\over.bin", std::string("x"));
  second.reset();
  EXPECT_FALSE(os::FolderExists(theirs));
  EXPECT_TRUE(os::FolderExists(mine));
  scanner_.reset();
  EXPECT_FALSE(os::FolderExists(mine));
  EXPECT_TRUE(os::FileExists(other));
  EXPECT_TRUE(os::FileExists(root + L"loose.txt"));
}

// Without the RAR library a RAR file gets the one message, whatever its size.
// (The Windows tests carry the program's unrar.dll beside them.)
TEST_F(ContainerScanTest, RarWithoutTheLibraryIsReported) {
  if (scanner_->RarSupported()) GTEST_SKIP() << "unrar.dll is beside the tests";
  const std::wstring rar = folder_ / L"x.rar";
  testing_support::WriteAll(rar, std::string("Rar!\x1A\x07\x00", 7) + std::string(100, 'r'));
  ThreatScanResult r;
  EXPECT_FALSE(Scan(rar, r));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].file, rar);
  EXPECT_EQ(messages_[0].type, kFileTypeRar);
  EXPECT_EQ(messages_[0].text, L"Rar解压功能暂缺，使用智能更新请下载");
  EXPECT_TRUE(messages_[0].error);
}

TEST_F(ContainerScanTest, TarTypedByItsSignatureAt257) {
  // A name that says nothing: only the content types it.
  const std::wstring plain = folder_ / L"archive.bin";
  sctest::CopyFile(Place(L"pax.tar"), plain);
  EXPECT_EQ(scanner_->GetFileTypeEx2(plain), kFileTypeTar);
}

}  // namespace
