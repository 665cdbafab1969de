// Help files whose directory chunk names itself as the next one (the
// platform's help storage walked such a file for ever): the scan ends, a
// sample inside is still found, a clean one is reported as not fully
// scanned, and the sample beside it is found after it. Help files whose
// 2,500 names all name one 1 MiB run of bytes cost that run once: the
// sample behind it is found, the scan whole.
#include "container_scan_test.h"

namespace {

class HostileHelpTest : public container_test::ContainerScanTest {
 protected:
  std::wstring PlaceHostile(const std::wstring& fixture) {
    std::wstring to = folder_ / fixture;
    sctest::CopyFile(sctest::FixtureFile(L"hostile\\" + fixture), to);
    return to;
  }
};

TEST_F(HostileHelpTest, SelfNamingDirectoryChunkEnds) {
  scanner_->SetIncludeCHM(true);
  struct Case {
    const wchar_t* file;
    bool holds_sample;
  } cases[] = {{L"loop_help.chm", true}, {L"loop_help_clean.chm", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.file));
    const std::wstring chm = PlaceHostile(c.file);
    ThreatScanResult r;
    EXPECT_EQ(Scan(chm, r), c.holds_sample);
    if (c.holds_sample) {
      EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
      EXPECT_EQ(r.strFullPathInfo, chm + L"->payload.exe");
    } else {
      EXPECT_FALSE(scanner_->LastScanComplete());
      bool noted = false;
      for (const auto& n : scanner_->SkipNotes())
        noted = noted || (n.path == chm && n.message.find(L"未完整扫描") != std::wstring::npos);
      EXPECT_TRUE(noted);
    }
    EXPECT_FALSE(os::FolderExists(scanner_->UnpackFolder() + scanner_->FolderKey(chm)));
    const std::wstring beside = PlaceHostile(L"evil.exe");
    EXPECT_TRUE(Scan(beside, r));
    EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
  }
}

TEST_F(HostileHelpTest, NamesForTheSameBytesCostThemOnce) {
  scanner_->SetIncludeCHM(true);
  for (const wchar_t* file : {L"overlap_help.chm", L"overlap_packed_help.chm"}) {
    SCOPED_TRACE(text::ToUtf8(file));
    const std::wstring chm = PlaceHostile(file);
    ThreatScanResult r;
    EXPECT_TRUE(Scan(chm, r));
    EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
    EXPECT_EQ(r.strFullPathInfo, chm + L"->payload.exe");
    EXPECT_TRUE(scanner_->LastScanComplete());
    // The run itself was scanned once, under its first name.
    std::vector<std::wstring> entries;
    for (const auto& m : messages_)
      if (!m.error && m.text.empty() && m.file.starts_with(chm + L"->")) entries.push_back(m.file);
    EXPECT_EQ(entries, (std::vector<std::wstring>{chm + L"->same0000.bin", chm + L"->payload.exe"}));
    EXPECT_FALSE(os::FolderExists(scanner_->UnpackFolder() + scanner_->FolderKey(chm)));
  }
}

}  // namespace
