// Archives behind programs, pictures and documents (fixtures/appended.sh):
// every extractor finds them there, and so does the scan.
#include "container_scan_test.h"

namespace {

const wchar_t kNoRarMessage[] = L"Rar解压功能暂缺，使用智能更新请下载";

class AppendedScanTest : public container_test::ContainerScanTest {
 protected:
  void SetUp() override {
    ContainerScanTest::SetUp();
    scanner_->SetIncludeSelfExtractExe(true);
  }
  std::wstring Place(const std::wstring& fixture) {
    std::wstring to = folder_ / fixture;
    sctest::CopyFile(sctest::FixtureFile(L"appended\\" + fixture), to);
    return to;
  }
  // Items announced from inside the file, leaving out a program's own steps
  // (its self-extractor search and its pieces).
  std::vector<std::wstring> Entries() const {
    std::vector<std::wstring> out;
    for (const auto& a : Announced())
      if (a.find(L"->自解压") == std::wstring::npos && a.find(L"->PE数据流") == std::wstring::npos)
        out.push_back(a);
    return out;
  }
  // Nothing copied out or unpacked is left in the scanner's folder.
  void ExpectNothingLeft() { EXPECT_TRUE(os::RemoveFolder(scanner_->UnpackFolder())); }
};

// A RAR 4, RAR 5 or MSZIP cabinet behind a 15 KB or a 275 KB program, a
// JPEG picture or a PDF document: the sample inside is found, named as an
// entry of the file. Without the RAR library the RAR archive is still found,
// and the scan says it could not be opened.
TEST_F(AppendedScanTest, ArchivesBehindProgramsPicturesAndDocumentsAreScanned) {
  for (const wchar_t* host : {L"small", L"large", L"picture", L"document"}) {
    const std::wstring ext = host[0] == L'p' ? L".jpg" : host[0] == L'd' ? L".pdf" : L".exe";
    for (const wchar_t* kind : {L"rar4", L"rar5", L"mszip"}) {
      const std::wstring name = std::wstring(host) + L"-" + kind + ext;
      SCOPED_TRACE(text::ToUtf8(name));
      const std::wstring path = Place(name);
      ThreatScanResult r;
      const bool rar = kind[0] == L'r';
      if (rar && !scanner_->RarSupported()) {
        EXPECT_FALSE(Scan(path, r));
        EXPECT_TRUE(HasMessage(kNoRarMessage));
        EXPECT_FALSE(scanner_->LastScanComplete());
      } else {
        EXPECT_TRUE(Scan(path, r));
        EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
        EXPECT_EQ(r.strFullPathInfo, path + L"->c.exe");
      }
      ExpectNothingLeft();
    }
  }
}

// The hosts alone carry nothing: no archive is looked for in a picture or a
// document that ends as its format ends, nor in a program without bytes
// after its sections; each is scanned whole and clean. A program's appended
// archive is what the self-extractor option covers: with it off, the program
// is scanned as a program only.
TEST_F(AppendedScanTest, PlainHostsAndTheSelfExtractorOption) {
  for (const wchar_t* name : {L"small.exe", L"large.exe", L"picture.jpg", L"document.pdf"}) {
    SCOPED_TRACE(text::ToUtf8(name));
    ThreatScanResult r;
    EXPECT_FALSE(Scan(Place(name), r));
    EXPECT_TRUE(scanner_->LastScanComplete());
    EXPECT_EQ(Entries(), std::vector<std::wstring>{});
    ExpectNothingLeft();
  }
  scanner_->SetIncludeSelfExtractExe(false);
  ThreatScanResult r;
  EXPECT_FALSE(Scan(Place(L"small-mszip.exe"), r));
  EXPECT_EQ(Entries(), std::vector<std::wstring>{});
  // A picture is no program: its archive is scanned whatever the option.
  EXPECT_TRUE(Scan(Place(L"picture-mszip.jpg"), r));
  ExpectNothingLeft();
}

// A real self-extractor made by the archiver keeps its archive at 316,928,
// past the fixed window the self-extractor search reads: the entry is
// reached all the same.
TEST_F(AppendedScanTest, RealSelfExtractorBeyondTheWindowIsOpened) {
  const std::wstring sfx = Place(L"rar5_sfx.exe");
  ThreatScanResult r;
  EXPECT_FALSE(Scan(sfx, r));
  if (scanner_->RarSupported()) {
    const auto announced = Announced();
    EXPECT_NE(std::find(announced.begin(), announced.end(), sfx + L"->test.txt.txt"),
              announced.end());
    EXPECT_TRUE(scanner_->LastScanComplete());
  } else {
    EXPECT_TRUE(HasMessage(kNoRarMessage));
  }
  ExpectNothingLeft();
}

}  // namespace
