// Ordinary shapes that once hid the sample (fixtures/shapes.sh): containers
// beside each other, members only a name gave a type, a ZIP behind junk, and
// archives of many empty entries, scanned from memory.
#include "detection/known_clean.h"
#include "container_scan_test.h"

namespace {

class ShapesScanTest : public container_test::ContainerScanTest {
 protected:
  // A fixture of shapes.sh copied into the test folder under a name of the test's.
  std::wstring Place(const std::wstring& fixture, const std::wstring& as = L"") {
    std::wstring to = folder_ / (as.empty() ? fixture : as);
    sctest::CopyFile(sctest::FixtureFile(L"shapes\\" + fixture), to);
    return to;
  }
  // Nothing unpacked is left in the scanner's folder.
  void ExpectNothingLeft() { EXPECT_TRUE(os::RemoveFolder(scanner_->UnpackFolder())); }
};

// Each container counts the containers on its own path: five clean ZIPs
// beside each other do not push the sixth past the depth limit, nor do six
// clean ZIP resources of an executable push the seventh.
TEST_F(ShapesScanTest, SiblingContainersDoNotDeepenEachOther) {
  scanner_->SetIncludePEResources(true);
  struct Case {
    const wchar_t* fixture;
    const wchar_t* inside;
  };
  const Case cases[] = {
      {L"siblings.zip", L"->s6.zip->c.exe"},
      {L"resource_zips.dll", L"->资源:RCDATA_107"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.fixture));
    scanner_->SetMaxPackageDepth(3);
    const std::wstring path = Place(c.fixture);
    ThreatScanResult r;
    EXPECT_TRUE(Scan(path, r));
    EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
    EXPECT_EQ(r.strFullPathInfo, path + c.inside);
    EXPECT_FALSE(HasMessage(L"压缩包嵌套层数超过设置，未完整扫描。"));
    ExpectNothingLeft();
  }
  // The limit still holds on a path: with 1, the inner ZIPs lie too deep.
  scanner_->SetMaxPackageDepth(1);
  ThreatScanResult r;
  EXPECT_FALSE(Scan(Place(L"siblings.zip"), r));
  EXPECT_TRUE(HasMessage(L"压缩包嵌套层数超过设置，未完整扫描。"));
  EXPECT_FALSE(scanner_->LastScanComplete());
}

// A gzip without a member name holding an old TAR (no "ustar" mark): the
// member is typed by its header, so x.gz finds the sample as x.tgz does,
// also after x.gz was scanned with the known-clean buffer at work.
TEST_F(ShapesScanTest, MemberWithoutATypedNameIsTypedByContent) {
  sctest::SetCleanCaches({}, {L"00000000000000000000000000000000"});
  scanner_->SetUseDavazezDetect(true);
  const std::pair<const wchar_t*, const wchar_t*> names[] = {
      {L"x.gz", L"->x->c.exe"}, {L"x.tgz", L"->x.tar->c.exe"}, {L"x.gz", L"->x->c.exe"}};
  for (const auto& [name, inside] : names) {
    SCOPED_TRACE(text::ToUtf8(name));
    const std::wstring path = Place(L"x.gz", name);
    ThreatScanResult r;
    EXPECT_TRUE(Scan(path, r));
    EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
    EXPECT_EQ(r.strFullPathInfo, path + inside);
    EXPECT_FALSE(r.blnSkipped);
    ExpectNothingLeft();
  }
}

// A member only its name gives a type (a batch file in a gzip without a
// member name): the gzip's verdict depends on its name, so it never enters
// the known-clean buffer, which answers by content; the same bytes under a
// name that types the member find the pattern.
TEST_F(ShapesScanTest, NameTypedVerdictsAreNeverBufferedClean) {
  sctest::SetCleanCaches({}, {L"00000000000000000000000000000000"});
  scanner_->SetUseDavazezDetect(true);
  const int32_t before = basCoreEngine::CleanHashBufferCount();
  ThreatScanResult r;
  EXPECT_FALSE(Scan(Place(L"plain.gz", L"p.gz"), r));
  EXPECT_EQ(basCoreEngine::CleanHashBufferCount(), before);
  EXPECT_TRUE(Scan(Place(L"plain.gz", L"p.bat.gz"), r));
  EXPECT_EQ(r.strThreat, L"Test.Byte.Bat");
  // A clean container whose members are all typed by content is buffered
  // (with its member).
  EXPECT_FALSE(Scan(Place(L"clean.zip"), r));
  EXPECT_TRUE(scanner_->LastScanComplete());
  EXPECT_GT(basCoreEngine::CleanHashBufferCount(), before);
  ExpectNothingLeft();
}

// A ZIP behind 1 MB of junk is read through its end record, whatever its name.
TEST_F(ShapesScanTest, ZipBehindJunkIsRead) {
  for (const wchar_t* name : {L"junk.zip", L"junk.bin"}) {
    SCOPED_TRACE(text::ToUtf8(name));
    const std::wstring path = Place(L"junk.zip", name);
    ThreatScanResult r;
    EXPECT_TRUE(Scan(path, r));
    EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
    EXPECT_EQ(r.strFullPathInfo, path + L"->c.exe");
    ExpectNothingLeft();
  }
}

// An entry of 1 MiB (a TAR holding the sample after a 1 MiB text, gzipped
// or in a ZIP) is scanned from memory under the default bound: no file and
// no unpack folder exist while its levels are scanned. Under a bound below
// their size the TAR and its text go through files, and the sample is found
// all the same.
TEST_F(ShapesScanTest, EntriesUpToTheMemoryBoundAreScannedFromMemory) {
  std::vector<std::wstring> onDisk, folders;
  auto seen = scanner_->PackageFile.Subscribe([&](std::wstring& file, int32_t) {
    if (os::FileExists(file)) onDisk.push_back(file.substr(file.rfind(L'\\') + 1));
    const std::wstring folder = file.substr(0, file.rfind(L'\\'));
    if (os::FolderExists(folder)) folders.push_back(folder);
  });
  ScanBudgetLimits below;
  below.MemoryEntryBytes = 256 * 1024;
  struct Case {
    const wchar_t* fixture;
    ScanBudgetLimits limits;
    std::vector<std::wstring> written;
  };
  const Case cases[] = {
      {L"big.tgz", ScanBudgetLimits(), {}},
      {L"big.zip", ScanBudgetLimits(), {}},
      {L"big.tgz", below, {L"big.tar", L"fill.txt"}},
      {L"big.zip", below, {L"big.tar", L"fill.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.fixture) + " bound " + std::to_string(c.limits.MemoryEntryBytes));
    onDisk.clear();
    folders.clear();
    scanner_->SetBudgetLimits(c.limits);
    const std::wstring path = Place(c.fixture);
    ThreatScanResult r;
    EXPECT_TRUE(Scan(path, r));
    EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
    EXPECT_EQ(r.strFullPathInfo, path + L"->big.tar->c.exe");
    EXPECT_EQ(onDisk, c.written);
    if (c.written.empty()) EXPECT_EQ(folders, std::vector<std::wstring>{});
    EXPECT_TRUE(scanner_->LastScanComplete());
    ExpectNothingLeft();
  }
}

// Small entries are scanned from memory: while the road looks at an empty
// entry or a small script, no file of it exists; a pattern in such a script
// is found, and entries a step needs on disk (an executable) are written for
// it and removed again. A small ZIP in a ZIP is read from memory too, and a
// container whose entries all stay in memory has no unpack folder made for
// it. The RAR library writes the entries it does not keep (all but the empty
// ones) into a folder of its own.
TEST_F(ShapesScanTest, SmallEntriesAreScannedFromMemory) {
  std::vector<std::wstring> onDisk, inMemory, zips, zipsOnDisk, folders;
  auto seen = scanner_->PackageFile.Subscribe([&](std::wstring& file, int32_t) {
    const bool exists = os::FileExists(file);
    (exists ? onDisk : inMemory).push_back(file);
    const std::wstring folder = file.substr(0, file.rfind(L'\\'));
    if (!exists && os::FolderExists(folder)) folders.push_back(folder);
    for (const auto& zip : zips)
      if (os::FileExists(zip)) zipsOnDisk.push_back(zip);
    if (file.size() > 4 && file.substr(file.size() - 4) == L".zip") zips.push_back(file);
  });
  struct Case {
    const wchar_t* fixture;
    const wchar_t* inside;
    const wchar_t* threat;
    std::vector<std::wstring> written;  // entries written by the reader
    bool folderless;  // no unpack folder exists while its entries are scanned
  };
  std::vector<Case> cases = {
      {L"empties.zip", L"->last.exe", L"Test.MD5.Evil", {}, true},
      {L"small.zip", L"->patched.bat", L"Test.Byte.Bat", {}, false},
      {L"siblings.zip", L"->s6.zip->c.exe", L"Test.MD5.Evil", {}, true},
  };
  if (scanner_->RarSupported())
    cases.push_back({L"empties.rar", L"->last.exe", L"Test.MD5.Evil", {L"last.exe"}, false});
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.fixture));
    onDisk.clear();
    inMemory.clear();
    zips.clear();
    zipsOnDisk.clear();
    folders.clear();
    const std::wstring path = Place(c.fixture);
    ThreatScanResult r;
    EXPECT_TRUE(Scan(path, r));
    EXPECT_EQ(r.strThreat, c.threat);
    EXPECT_EQ(r.strFullPathInfo, path + c.inside);
    std::vector<std::wstring> names;
    for (const auto& f : onDisk) names.push_back(f.substr(f.rfind(L'\\') + 1));
    EXPECT_EQ(names, c.written);
    EXPECT_FALSE(inMemory.empty());
    EXPECT_EQ(zipsOnDisk, std::vector<std::wstring>{});
    if (c.folderless) EXPECT_EQ(folders, std::vector<std::wstring>{});
    EXPECT_TRUE(scanner_->LastScanComplete());
    ExpectNothingLeft();
  }
}

}  // namespace
