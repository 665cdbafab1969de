// Cabinets (our own reader, as in every build), RAR archives (through
// unrar.dll) and installer packages (through structured storage), under Wine.
#include <windows.h>

#include <algorithm>

#include "container_scan_test.h"
#include "detection/file_type.h"
#include "detection/known_clean.h"
#include "foundation/program_folders.h"
#include "readers/archive/disk_io.h"

namespace {

using container_test::ContainerScanTest;

TEST_F(ContainerScanTest, FindsTheSampleInACabinet) {
  const std::wstring cab = Place(L"image.cab");
  ThreatScanResult r;
  EXPECT_TRUE(Scan(cab, r));
  EXPECT_EQ(r.strFullPathInfo, cab + L"->sub\\c.exe");
  EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
  EXPECT_EQ(Announced(), (std::vector<std::wstring>{cab + L"->first.exe", cab + L"->sub\\c.exe"}));
  EXPECT_TRUE(os::RemoveFolder(scanner_->UnpackFolder()));
  // Over the size limit a cabinet is not opened.
  scanner_->SetPackageLargestFileSize(10);
  EXPECT_FALSE(Scan(cab, r));
  EXPECT_TRUE(Announced().empty());
}

// RAR archives open through the program's own unrar.dll beside it.
TEST_F(ContainerScanTest, FindsTheSampleInRarArchives) {
  ASSERT_TRUE(scanner_->RarSupported());
  for (const wchar_t* name : {L"image4.rar", L"image5.rar"}) {
    const std::wstring rar = Place(name);
    ThreatScanResult r;
    EXPECT_TRUE(Scan(rar, r)) << name;
    EXPECT_EQ(r.strFullPathInfo, rar + L"->sub\\c.exe");
    EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
    EXPECT_TRUE(os::RemoveFolder(scanner_->UnpackFolder()));
  }
}

// The sample followed by a clean entry of the same name: each is written to
// a file of its own and scanned, so the clean one cannot hide the sample.
TEST_F(ContainerScanTest, SameNamedRarEntriesAreEachScanned) {
  ASSERT_TRUE(scanner_->RarSupported());
  for (const wchar_t* name : {L"same4.rar", L"same5.rar"}) {
    SCOPED_TRACE(text::ToUtf8(name));
    const std::wstring rar = Place(name);
    ThreatScanResult r;
    EXPECT_TRUE(Scan(rar, r));
    EXPECT_EQ(r.strFullPathInfo, rar + L"->same.exe");
    EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
    EXPECT_TRUE(os::RemoveFolder(scanner_->UnpackFolder()));
  }
}

// A real archive made by the archiver: its LZ-compressed first entry is
// unpacked through unrar.dll and found by its MD5 with the entry's display path.
TEST_F(ContainerScanTest, FindsACompressedEntryOfARealRarArchive) {
  ASSERT_TRUE(scanner_->RarSupported());
  const std::wstring rar = Place(L"lz4.rar");
  ThreatScanResult r;
  EXPECT_TRUE(Scan(rar, r));
  EXPECT_EQ(r.strFullPathInfo, rar + L"->LibarchiveAddingTest.html");
  EXPECT_EQ(r.strThreat, L"Test.MD5.RarLz");
  EXPECT_TRUE(os::RemoveFolder(scanner_->UnpackFolder()));
}

// Encrypted entries are refused one by one (the plain ones are scanned): each
// leaves a skip note with its display path, and the archive, not fully
// scanned, never enters the known-clean buffer.
TEST_F(ContainerScanTest, EncryptedRarEntriesAreSkippedAndNeverBufferedClean) {
  ASSERT_TRUE(scanner_->RarSupported());
  sctest::SetCleanCaches({}, {L"00000000000000000000000000000000"});
  scanner_->SetUseDavazezDetect(true);
  for (const wchar_t* name : {L"encrypted4.rar", L"encrypted5.rar"}) {
    SCOPED_TRACE(name);
    const int32_t before = basCoreEngine::CleanHashBufferCount();
    const std::wstring locked = Place(name);
    ThreatScanResult r;
    EXPECT_FALSE(Scan(locked, r));
    EXPECT_FALSE(scanner_->LastScanComplete());
    std::vector<std::wstring> skipped;
    for (const auto& n : scanner_->SkipNotes()) skipped.push_back(n.path);
    EXPECT_NE(std::find(skipped.begin(), skipped.end(), locked + L"->b.txt"), skipped.end());
    EXPECT_EQ(basCoreEngine::CleanHashBufferCount(), before);
    EXPECT_TRUE(os::RemoveFolder(scanner_->UnpackFolder()));
  }
}

// The installer's embedded cabinet is one of its streams; the stream is
// scanned (and the cabinet opened) below the unpack folder.
TEST_F(ContainerScanTest, FindsTheSampleInAnInstallerAndLeavesItUnchanged) {
  scanner_->SetIncludeMSI(true);
  const std::wstring msi = Place(L"setup.msi");
  ASSERT_TRUE(SetFileAttributesW(msi.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::vector<uint8_t> before = testing_support::ReadAll(msi);
  WIN32_FILE_ATTRIBUTE_DATA a{};
  ASSERT_TRUE(GetFileAttributesExW(msi.c_str(), GetFileExInfoStandard, &a));

  ThreatScanResult r;
  EXPECT_TRUE(Scan(msi, r));
  EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
  const std::wstring prefix = msi + L"->MSI包数据:Stream";
  ASSERT_EQ(r.strFullPathInfo.size(), prefix.size() + 4) << text::ToUtf8(r.strFullPathInfo);
  EXPECT_EQ(r.strFullPathInfo.substr(0, prefix.size()), prefix);
  EXPECT_EQ(r.strFullPathInfo.find_first_not_of(L"0123456789", prefix.size()), std::wstring::npos);
  // The cabinet inside was opened and its file (named by its File Id) announced.
  const auto announced = Announced();
  EXPECT_NE(std::find(announced.begin(), announced.end(), msi + L"->Payload"), announced.end());

  // Same bytes, same times, still read-only.
  EXPECT_EQ(testing_support::ReadAll(msi), before);
  WIN32_FILE_ATTRIBUTE_DATA b{};
  ASSERT_TRUE(GetFileAttributesExW(msi.c_str(), GetFileExInfoStandard, &b));
  EXPECT_EQ(CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime), 0);
  EXPECT_NE(b.dwFileAttributes & FILE_ATTRIBUTE_READONLY, 0u);
  SetFileAttributesW(msi.c_str(), FILE_ATTRIBUTE_NORMAL);

  // Without the option the package is not opened.
  scanner_->SetIncludeMSI(false);
  EXPECT_FALSE(Scan(msi, r));
}

// The installer's stream handler by itself, over streams handed to it as the
// reader hands them: the sample is written out, scanned, named by the package
// and its stream number and stops the walk; a clean program is scanned and
// let go; a stream too short to type is not written; a spent budget stops
// the walk with no threat. Nothing written stays behind.
TEST_F(ContainerScanTest, InstallerStreamHandlerFindsAndNamesTheSample) {
  const std::vector<uint8_t> evil =
      testing_support::ReadAll(sctest::FixtureFile(L"scanner_files\\evil.exe"));
  const std::vector<uint8_t> clean =
      testing_support::ReadAll(sctest::FixtureFile(L"scanner_files\\clean.exe"));
  ScanBudgetLimits none;
  none.Entries = 0;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    ScanBudgetLimits limits;
    bool scanned, threat, stopped;
  } cases[] = {
      {"sample", evil, {}, true, true, true},
      {"clean program", clean, {}, true, false, false},
      {"short stream", std::vector<uint8_t>(evil.begin(), evil.begin() + 51), {}, false, false,
       false},
      {"budget spent", evil, none, false, false, true},
  };
  const std::wstring package = folder_ / L"setup.msi";
  const std::wstring display = package + L"->MSI包数据:Stream0003";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    scanner_->Budget().Start(static_cast<int64_t>(c.bytes.size()), c.limits);
    cContainerScans::InstallerWalk walk;
    walk.container = package;
    walk.containerType = kFileTypeStructuredStorage;
    walk.folder = scanner_->UnpackFolder() + L"package";
    basZipDiskIO::cUnpackOutput output(walk.folder, nullptr);
    walk.output = &output;
    std::vector<uint8_t> bytes = c.bytes;
    bool cancel = false, skipped = false;
    std::wstring path = package, threat, sig;
    int32_t index = 0, streamIndex = 0, streamType = 0, risks = 0, depth = 1, size = 0;
    scanner_->Containers().OnInstallerStreamFound(walk, 5, 3, L"{0A1B}", bytes, true, cancel,
                                                  path, threat, index, streamIndex, streamType,
                                                  risks, depth, skipped, sig, size);
    EXPECT_EQ(walk.threat, c.threat);
    EXPECT_EQ(cancel, c.stopped);
    EXPECT_EQ(walk.spent, c.stopped && !c.threat);
    EXPECT_EQ(threat, c.threat ? L"Test.MD5.Evil" : L"");
    EXPECT_EQ(path, c.threat ? display : package);
    const auto announced = Announced();
    EXPECT_EQ(std::find(announced.begin(), announced.end(), display) != announced.end(),
              c.scanned);
    // The package's folder, if the stream made it, holds nothing (removed only when empty).
    EXPECT_TRUE(!os::FolderExists(walk.folder) || os::RemoveFolder(walk.folder));
    os::RemoveFolder(scanner_->UnpackFolder());
  }
}

// A help file made by chmcmd: its files come out of our help-file reader, are
// scanned under "->" and their path inside the help file, and nothing of the
// extraction stays behind.
TEST_F(ContainerScanTest, FindsTheSampleInAHelpFile) {
  ASSERT_TRUE(scanner_->CHMSupported());
  scanner_->SetIncludeCHM(true);
  const std::wstring chm = Place(L"help.chm");
  ThreatScanResult r;
  EXPECT_TRUE(Scan(chm, r));
  EXPECT_EQ(r.strFullPathInfo, chm + L"->sub\\c.exe");
  EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
  const auto announced = Announced();
  EXPECT_NE(std::find(announced.begin(), announced.end(), chm + L"->sub\\c.exe"), announced.end());
  EXPECT_FALSE(os::FolderExists(scanner_->UnpackFolder() + scanner_->FolderKey(chm)));
  for (const auto& m : messages_) EXPECT_FALSE(m.error) << text::ToUtf8(m.text);

  // Past the container depth, or without the option, the help file is not
  // opened, and the report says it was not scanned whole.
  struct Case {
    int32_t depth;
    bool include;
  } cases[] = {{0, true}, {3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    scanner_->SetMaxPackageDepth(c.depth);
    scanner_->SetIncludeCHM(c.include);
    EXPECT_FALSE(Scan(chm, r));
    EXPECT_FALSE(scanner_->LastScanComplete());
    bool noted = false;
    for (const auto& m : messages_)
      noted = noted || (m.error && m.file == chm && m.text.find(L"未完整扫描") != std::wstring::npos);
    EXPECT_TRUE(noted);
  }
}

// The files of a help file are scanned from memory as the reader finishes
// each one: no file of them exists while it is scanned, and the reader made
// no unpack folder before the first (a step that needs a file, as a
// plug-in's type does, still writes one). With no room in memory they go
// through files, removed after.
TEST_F(ContainerScanTest, HelpFileEntriesAreScannedFromMemory) {
  scanner_->SetIncludeCHM(true);
  const std::wstring chm = Place(L"help.chm");
  const std::wstring unpacked = scanner_->UnpackFolder() + scanner_->FolderKey(chm);
  std::vector<std::wstring> onDisk, inMemory;
  bool folderSeen = false;
  auto seen = scanner_->PackageFile.Subscribe([&](std::wstring& file, int32_t) {
    if (onDisk.empty() && inMemory.empty()) folderSeen = os::FolderExists(unpacked);
    (os::FileExists(file) ? onDisk : inMemory).push_back(file.substr(file.rfind(L'\\') + 1));
  });
  ScanBudgetLimits none;
  none.MemoryEntryBytes = 0;
  for (const ScanBudgetLimits& limits : {ScanBudgetLimits(), none}) {
    const bool kept = limits.MemoryEntryBytes > 0;
    SCOPED_TRACE(kept ? "in memory" : "on disk");
    onDisk.clear();
    inMemory.clear();
    folderSeen = false;
    scanner_->SetBudgetLimits(limits);
    ThreatScanResult r;
    EXPECT_TRUE(Scan(chm, r));
    EXPECT_EQ(r.strFullPathInfo, chm + L"->sub\\c.exe");
    EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
    const auto& scanned = kept ? inMemory : onDisk;
    EXPECT_NE(std::find(scanned.begin(), scanned.end(), L"c.exe"), scanned.end());
    EXPECT_TRUE((kept ? onDisk : inMemory).empty());
    EXPECT_EQ(folderSeen, !kept);
    EXPECT_FALSE(os::FolderExists(unpacked));
  }
}

TEST_F(ContainerScanTest, UnreadableInstallerIsReportedNotClean) {
  scanner_->SetIncludeMSI(true);
  // A compound-file signature over nothing a storage can open.
  const std::wstring broken = folder_ / L"broken.msi";
  std::string bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  bytes.append(600, '\0');
  testing_support::WriteAll(broken, bytes);
  ThreatScanResult r;
  EXPECT_FALSE(Scan(broken, r));
  bool reported = false;
  for (const auto& m : messages_) reported = reported || (m.error && m.file == broken);
  EXPECT_TRUE(reported);
}

}  // namespace
