#include "scanner/road/threat_scanner.h"

#include <vector>

#include "detection/own_files.h"
#include "foundation/md5.h"
#include "foundation/text_codec.h"
#include "scanner/heuristic/behavior_rules.h"
#include "scanner_fixture.h"
#include "scanner_test_util.h"

namespace {

using sctest::EngineFolder;
using sctest::FixtureFile;

class ScanRoadTest : public sctest::ScannerTest {
 protected:
  // A fixture file copied into the test folder (under another name if asked).
  std::wstring Place(const std::wstring& fixture, const std::wstring& as = L"") {
    std::wstring to = folder_ / (as.empty() ? fixture : as);
    sctest::CopyFile(FixtureFile(L"scanner_files\\" + fixture), to);
    return to;
  }
  bool Scan(std::wstring file, ThreatScanResult& r) {
    file_ = file;
    return scanner_->ScanThreat2(file_, L"", r, false);
  }
  std::wstring file_;
};

std::wstring FileMD5(const std::wstring& path) {
  auto b = testing_support::ReadAll(path);
  return text::Lower(hashing::Md5Hex(b.data(), b.size()));
}

TEST_F(ScanRoadTest, FindsEachRecordKind) {
  scanner_->SetIncludeHTMLScript(true);
  struct Case {
    const wchar_t* fixture;
    const wchar_t* threat;  // null: clean
    int32_t type;
  };
  const Case cases[] = {
      {L"evil.exe", L"Test.MD5.Evil", 2},
      {L"clean.exe", nullptr, 2},
      {L"patched.bat", L"Test.Byte.Bat", 36},
      {L"plain.bat", nullptr, 36},
      {L"evil.js", L"Test.Text.Script", 38},
      // A web page is scanned as script and comes back typed so.
      {L"evil.htm", L"Test.Text.Script", 38},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.fixture));
    std::wstring path = Place(c.fixture);
    ThreatScanResult r;
    bool found = Scan(path, r);
    EXPECT_EQ(found, c.threat != nullptr);
    EXPECT_EQ(r.udeFileType, c.type);
    EXPECT_EQ(r.strFullPathInfo, path);
    if (c.threat) {
      EXPECT_EQ(r.strThreat, c.threat);
      EXPECT_GE(r.lngIndex, 0);
    } else {
      EXPECT_EQ(r.strThreat, L"");
      EXPECT_EQ(r.lngIndex, -1);
    }
  }
  // Without the script option a script gets only its MD5 look-up.
  scanner_->SetIncludeHTMLScript(false);
  ThreatScanResult r;
  EXPECT_FALSE(Scan(Place(L"evil.js"), r));
  // The MD5 the road computed is the file's.
  std::wstring exe = Place(L"evil.exe");
  ASSERT_TRUE(Scan(exe, r));
  EXPECT_EQ(r.strSig, FileMD5(exe));
  // A text given without a path is looked up by its MD5 only.
  std::wstring none;
  EXPECT_FALSE(scanner_->ScanThreat2(none, L"eval(unescape(", r, false));
}

TEST_F(ScanRoadTest, ExtensionFallbackAndIdentification) {
  // An ".exe" without the executable signature is typed 1 when identifying by
  // content, 2 when typing by extension.
  std::wstring fake = folder_ / L"fake.exe";
  testing_support::WriteAll(fake, std::string("just text, no header"));
  ThreatScanResult r;
  Scan(fake, r);
  EXPECT_EQ(r.udeFileType, 1);
  scanner_->SetIdentifyFileFormat(false);
  Scan(fake, r);
  EXPECT_EQ(r.udeFileType, 2);
  // An empty file is typed 1; a missing one changes only strSig and blnSkipped.
  std::wstring empty = folder_ / L"empty.exe";
  testing_support::WriteAll(empty, std::string());
  Scan(empty, r);
  EXPECT_EQ(r.udeFileType, 1);
  r.udeFileType = 77;
  r.strSig = L"x";
  r.blnSkipped = true;
  std::wstring missing = folder_ / L"missing.exe";
  int32_t depth = 0;
  EXPECT_FALSE(scanner_->ScanThreatEx(missing, r, false, depth));
  EXPECT_EQ(r.udeFileType, 77);
  EXPECT_EQ(r.strSig, L"");
  EXPECT_FALSE(r.blnSkipped);
}

// A file listed for the scan but gone (deleted, moved) when its turn comes was
// never looked at: the scan says so with the reason. A folder has no content
// of its own to miss.
TEST_F(ScanRoadTest, AFileGoneBeforeItsScanIsSaidUnread) {
  const struct {
    std::wstring path;
    bool noted;
  } cases[] = {{folder_ / L"gone.exe", true}, {folder_.path(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.path));
    ThreatScanResult r;
    EXPECT_FALSE(Scan(c.path, r));
    EXPECT_EQ(scanner_->LastScanComplete(), !c.noted);
    if (!c.noted) continue;
    ASSERT_FALSE(scanner_->SkipNotes().empty());
    EXPECT_EQ(scanner_->SkipNotes()[0].path, c.path);
    EXPECT_EQ(scanner_->SkipNotes()[0].message, L"文件已不存在，未完整扫描。");
  }
}

TEST_F(ScanRoadTest, KnownCleanFilesAreSkipped) {
  std::wstring exe = Place(L"evil.exe");
  const std::wstring md5 = FileMD5(exe);
  // The system cache answers only below the Windows folder.
  sctest::SetCleanCaches({md5}, {});
  scanner_->SetUseDavazezDetect(true);
  ThreatScanResult r;
  EXPECT_TRUE(Scan(exe, r));
  EXPECT_FALSE(r.blnSkipped);
  std::wstring inWin = SystemPaths().WindowsFolder + L"evil.exe";
  os::MakeFolders(SystemPaths().WindowsFolder);
  sctest::CopyFile(exe, inWin);
  EXPECT_FALSE(Scan(inWin, r));
  EXPECT_TRUE(r.blnSkipped);
  // The user cache answers anywhere; the option off stops both.
  sctest::SetCleanCaches({}, {md5});
  EXPECT_FALSE(Scan(exe, r));
  EXPECT_TRUE(r.blnSkipped);
  EXPECT_EQ(r.strSig, md5);
  scanner_->SetUseDavazezDetect(false);
  EXPECT_TRUE(Scan(exe, r));
  EXPECT_FALSE(r.blnSkipped);
}

// A file the user puts on the threat list after a scan marked it clean is
// reported by the next scan: the list takes the mark away, and a mark still
// in a cache (the shipped one, one written elsewhere) does not hide it.
TEST_F(ScanRoadTest, AListedFileIsFoundAfterACleanScan) {
  scanner_->SetIncludeThreatUserDB(true);
  scanner_->SetUseDavazezDetect(true);
  sctest::SetCleanCaches({}, {L"00000000000000000000000000000000"}, scanner_->MarkDepth());
  const std::wstring exe = Place(L"clean.exe");
  const std::wstring md5 = FileMD5(exe);
  ThreatScanResult r;
  EXPECT_FALSE(Scan(exe, r));
  basCoreEngine::BuildUserCache(0, false);
  EXPECT_FALSE(Scan(exe, r));
  ASSERT_TRUE(r.blnSkipped);  // marked clean
  ASSERT_TRUE(basUserThreatDB::AddOrUpdateUserThreat(exe, 1));
  EXPECT_FALSE(basCoreEngine::InUserCache(md5));
  EXPECT_TRUE(Scan(exe, r));
  EXPECT_FALSE(r.blnSkipped);
  EXPECT_EQ(r.lngIndex, -2);
  // Marks the list did not take away: the user cache and, below the Windows
  // folder, the system cache.
  const std::wstring in_windows = SystemPaths().WindowsFolder + L"clean.exe";
  sctest::CopyFile(exe, in_windows);
  sctest::SetCleanCaches({md5}, {md5});
  for (const std::wstring& file : {exe, in_windows}) {
    SCOPED_TRACE(text::ToUtf8(file));
    EXPECT_TRUE(Scan(file, r));
    EXPECT_FALSE(r.blnSkipped);
    EXPECT_EQ(r.lngIndex, -2);
  }
  // Off the list, the marks count again.
  basUserThreatDB::RemoveUserThreat(exe);
  EXPECT_FALSE(Scan(exe, r));
  EXPECT_TRUE(r.blnSkipped);
}

// A clean mark hides a file only from a scan that runs no step the marking
// scan did not run, and no keener heuristic.
TEST_F(ScanRoadTest, ACleanMarkHidesAFileOnlyFromScansNoDeeper) {
  struct Rules {
    ~Rules() { basProvocativeHeuristic::SetRules({}); }
  } rules;
  testing_support::WriteAll(
      basProvocativeHeuristic::GetRuleFilePath(),
      testing_support::ReadAll(scanner_test::DataFixture("KorvantaCore.kph")));
  basProvocativeHeuristic::LoadRules();
  ASSERT_TRUE(basProvocativeHeuristic::IsReady());
  struct Settings {
    bool scripts = false, resources = false;
    int32_t heuristic = 0;
  };
  struct Case {
    const char* name;
    Settings marking, later;
    bool skipped;
  } cases[] = {
      {"same settings", {}, {}, true},
      {"later scan reads scripts", {}, {true, false, 0}, false},
      {"later scan reads fewer parts", {true, true, 0}, {false, true, 0}, true},
      {"neither reads all the other reads", {true, false, 0}, {false, true, 0}, false},
      {"heuristic only later", {}, {false, false, 50}, false},
      {"heuristic only when marking", {false, false, 50}, {}, true},
      {"keener heuristic later", {false, false, 70}, {false, false, 50}, false},
      {"milder heuristic later", {false, false, 50}, {false, false, 70}, true},
  };
  const std::wstring exe = Place(L"clean.exe");
  auto scanner = [](const Settings& s) {
    auto made = std::make_unique<cThreatScanner>();
    made->SetIncludeHTMLScript(s.scripts);
    made->SetIncludePEResources(s.resources);
    made->SetProvocativeHeuristic(s.heuristic);
    made->Executable().ScanBehaviors = [](const std::wstring&, int32_t, int32_t,
                                          const std::wstring&, int32_t,
                                          BehaviorVerdict& v) { v.blnFound = false; };
    made->SetUseDavazezDetect(true);
    return made;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto marking = scanner(c.marking), later = scanner(c.later);
    // A cache of the marking scan's depth, which its mark then joins; no
    // marks of the case before wait.
    basCoreEngine::CloseThreatCaches();
    sctest::SetCleanCaches({}, {L"00000000000000000000000000000000"}, marking->MarkDepth());
    ThreatScanResult r;
    std::wstring file = exe;
    EXPECT_FALSE(marking->ScanThreat2(file, L"", r, false));
    ASSERT_FALSE(r.blnSkipped);
    basCoreEngine::BuildUserCache(0, false);
    file = exe;
    EXPECT_FALSE(marking->ScanThreat2(file, L"", r, false));
    ASSERT_TRUE(r.blnSkipped);
    file = exe;
    EXPECT_FALSE(later->ScanThreat2(file, L"", r, false));
    EXPECT_EQ(r.blnSkipped, c.skipped);
  }
}

TEST_F(ScanRoadTest, SizeLimitMessages) {
  std::wstring exe = Place(L"evil.exe");
  const int32_t size = static_cast<int32_t>(*os::FileSize(exe));
  struct Case {
    int32_t limit;
    bool looked_up;
  };
  // A file of exactly the limit gets no MD5 look-up, one byte under does.
  for (const Case& c : {Case{size, false}, Case{size + 1, true}, Case{2048, true}}) {
    SCOPED_TRACE(c.limit);
    messages_.clear();
    scanner_->SetMD5LargestFileSize(c.limit);
    ThreatScanResult r;
    EXPECT_EQ(Scan(exe, r), c.looked_up);
    bool said = false;
    for (const auto& m : messages_)
      said = said || (m.error && m.text == L"文件大小超过限制：" +
                                               std::to_wstring(c.limit / 1024) + L"K，扫描忽略。");
    EXPECT_EQ(said, !c.looked_up);
  }
  // The pattern scan: a file of exactly the limit is not scanned.
  std::wstring bat = Place(L"patched.bat");
  const int32_t batSize = static_cast<int32_t>(*os::FileSize(bat));
  ThreatScanResult r;
  scanner_->SetHexLargestFileSize(batSize);
  EXPECT_FALSE(Scan(bat, r));
  scanner_->SetHexLargestFileSize(batSize + 1);
  EXPECT_TRUE(Scan(bat, r));
}

// A file its own row refuses for its size (the MD5 limit of a program, the
// archive limit of a ZIP) is not hashed whole for the known-clean check
// first: a file of gigabytes took seconds only to be refused. It is then
// not passed over either, and its scan says why it was cut.
TEST_F(ScanRoadTest, AFileRefusedForItsSizeIsNotHashedFirst) {
  const std::wstring exe = Place(L"evil.exe");
  const std::wstring zip = folder_ / L"c.zip";
  sctest::CopyFile(sctest::FixtureFile(L"shapes\\clean.zip"), zip);
  scanner_->SetUseDavazezDetect(true);
  sctest::SetCleanCaches({}, {FileMD5(exe), FileMD5(zip)});
  const int32_t exeSize = static_cast<int32_t>(*os::FileSize(exe));
  const int32_t zipSize = static_cast<int32_t>(*os::FileSize(zip));
  // Within the limits both are hashed and passed over as known clean.
  for (const std::wstring& f : {exe, zip}) {
    ThreatScanResult r;
    EXPECT_FALSE(Scan(f, r));
    EXPECT_TRUE(r.blnSkipped);
    EXPECT_EQ(r.strSig, FileMD5(f));
  }
  scanner_->SetMD5LargestFileSize(exeSize);
  scanner_->SetPackageLargestFileSize(zipSize - 1);
  for (const std::wstring& f : {exe, zip}) {
    SCOPED_TRACE(text::ToUtf8(f));
    ThreatScanResult r;
    EXPECT_FALSE(Scan(f, r));
    EXPECT_FALSE(r.blnSkipped);
    EXPECT_NE(r.strSig, FileMD5(f));
    EXPECT_FALSE(scanner_->LastScanComplete());
  }
}

TEST_F(ScanRoadTest, ShortcutIsFollowedWithItsPath) {
  std::wstring target = Place(L"evil.exe");
  std::wstring link = folder_ / L"evil.lnk";
  testing_support::WriteAll(link, std::string("L\0\0\0 stand-in link", 19));
  scanner_->SetShortcutResolver([&](const std::wstring& f, std::wstring& t) {
    if (f != link) return false;
    t = target;
    return true;
  });
  ThreatScanResult r;
  EXPECT_FALSE(Scan(link, r));  // shortcuts off
  scanner_->SetIncludeShortcut(true);
  ASSERT_TRUE(Scan(link, r));
  EXPECT_EQ(r.strFullPathInfo, link + L"->" + link);
  EXPECT_EQ(file_, target);
  EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
  // A link to itself ends without a stack overflow.
  scanner_->SetShortcutResolver([&](const std::wstring& f, std::wstring& t) {
    t = f;
    return true;
  });
  EXPECT_FALSE(Scan(link, r));
}

TEST_F(ScanRoadTest, TraceOnlyWithDetailLogAndDebugMode) {
  std::wstring exe = Place(L"clean.exe");
  auto logText = [] {
    auto b = os::ReadFile(basCoreEngine::ErrorLogPath());
    return b ? text::FromAnsi(std::string(b->begin(), b->end())) : std::wstring();
  };
  struct Case {
    bool detail, debug, traced;
  };
  for (const Case& c : {Case{true, false, false}, Case{false, true, false}, Case{true, true, true}}) {
    os::RemoveFile(basCoreEngine::ErrorLogPath());
    scanner_->SetDetailLog(c.detail);
    scanner_->SetDebugMode(c.debug);
    ThreatScanResult r;
    Scan(exe, r);
    std::wstring log = logText();
    EXPECT_EQ(log.find(L"st:begin") != std::wstring::npos, c.traced);
    EXPECT_EQ(log.find(L"st:finished") != std::wstring::npos, c.traced);
    if (c.traced) {
      EXPECT_LT(log.find(L"st:begin"), log.find(L"st:r2"));
    }
  }
  scanner_->SetDebugMode(false);
  scanner_->SetDetailLog(false);
}

// Executable pieces come from the PE analyser's hook; a stand-in splits the
// file in two here.
TEST_F(ScanRoadTest, LevelKeepsItsOwnTypeAndMD5AfterNestedScans) {
  std::wstring exe = Place(L"clean.exe");
  std::wstring piece_source = Place(L"plain.bat");
  scanner_->Executable().ExtractStreams = [&](const std::wstring&, const std::wstring& folder,
                                              int32_t mode, int32_t,
                                              std::vector<ExecutablePiece>& list) {
    if (mode == 0) list.clear();
    ExecutablePiece p;
    p.BaseName = mode == 0 ? L"Stream0001" : L"Stream0002";
    p.strFile = folder + p.BaseName;
    p.EndPos = 10;
    os::MakeFolders(folder);
    sctest::CopyFile(piece_source, p.strFile);
    list.push_back(p);
    return true;
  };
  int heuristic_runs = 0;
  scanner_->Executable().ScanBehaviors = [&](const std::wstring& f, int32_t, int32_t type,
                                             const std::wstring&, int32_t, BehaviorVerdict& v) {
    ++heuristic_runs;
    EXPECT_EQ(f, exe);
    EXPECT_EQ(type, 2);
    v.blnFound = false;
  };
  scanner_->SetProvocativeHeuristic(50);
  // The user list holds the executable's own MD5, not the pieces'.
  basUserThreatDB::UserThreats.Entries = {{exe, 1, FileMD5(exe)}};
  basUserThreatDB::UserThreats.EntryCount = 1;
  basUserThreatDB::HasUserThreats = true;
  scanner_->SetIncludeThreatUserDB(true);
  scanner_->SetUseDavazezDetect(true);
  sctest::SetCleanCaches({}, {L"00000000000000000000000000000000"});
  ThreatScanResult r;
  ASSERT_TRUE(Scan(exe, r));
  const int32_t size = static_cast<int32_t>(*os::FileSize(exe));
  wchar_t hex[16];
  swprintf(hex, 16, L"%08X", size);
  EXPECT_EQ(r.strThreat, std::wstring(L"UserDefined.") + hex);
  EXPECT_EQ(r.lngIndex, -2);
  // Without the list entry the heuristic still runs for the executable,
  // although the last nested scan was of a batch piece.
  basUserThreatDB::HasUserThreats = false;
  EXPECT_FALSE(Scan(exe, r));
  EXPECT_EQ(heuristic_runs, 1);
  EXPECT_EQ(r.udeFileType, 1);  // the caller still sees the last file scanned (a piece)
  // The pieces were announced with their tags and removed again.
  bool announced = false;
  for (const auto& m : messages_)
    announced = announced || m.file == exe + L"->PE数据流->Stream0002";
  EXPECT_TRUE(announced);
  EXPECT_FALSE(os::FolderExists(scanner_->UnpackFolder() + scanner_->FolderKey(exe)));
}

// The user threat list takes any file the user names: a text, a batch file,
// a picture or an archive on it is found by its MD5 like a program, with or
// without the known-clean caches open; a file not on it stays clean.
TEST_F(ScanRoadTest, AnyFileOnTheUserListIsFound) {
  struct Case {
    const char* label;
    std::wstring path;
    int32_t type;
  };
  std::string gif = "GIF89a";
  gif.append(200, '\x01');
  const Case cases[] = {
      {"text", folder_ / L"notes.txt", kFileTypeUnknown},
      {"batch file", Place(L"plain.bat"), 36},
      {"picture", folder_ / L"photo.gif", kFileTypeGIF},
      {"archive", folder_ / L"packed.zip", kFileTypeZip},
  };
  testing_support::WriteAll(cases[0].path, std::string("a plain text the user distrusts\r\n"));
  testing_support::WriteAll(cases[2].path, gif);
  sctest::CopyFile(sctest::FixtureFile(L"hostile\\many.zip"), cases[3].path);
  scanner_->SetIncludeThreatUserDB(true);
  for (const bool caches : {false, true}) {
    if (caches) {
      scanner_->SetUseDavazezDetect(true);
      sctest::SetCleanCaches({}, {L"00000000000000000000000000000000"});
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (caches ? " with caches" : ""));
      basUserThreatDB::UserThreats.Entries = {{c.path, 1, FileMD5(c.path)}};
      basUserThreatDB::UserThreats.EntryCount = 1;
      basUserThreatDB::HasUserThreats = true;
      ThreatScanResult r;
      ASSERT_TRUE(Scan(c.path, r));
      EXPECT_EQ(r.udeFileType, c.type);
      wchar_t hex[16];
      swprintf(hex, 16, L"%08X", static_cast<uint32_t>(*os::FileSize(c.path)));
      EXPECT_EQ(r.strThreat, std::wstring(L"UserDefined.") + hex);
      EXPECT_EQ(r.lngIndex, -2);
      // Another file on the list leaves this one clean.
      basUserThreatDB::UserThreats.Entries = {{c.path, 1, L"0123456789abcdef0123456789abcdef"}};
      EXPECT_FALSE(Scan(c.path, r));
    }
  }
}

TEST_F(ScanRoadTest, CleanBufferReceivesOwnMD5) {
  sctest::SetCleanCaches({}, {L"00000000000000000000000000000000"});
  scanner_->SetUseDavazezDetect(true);
  std::wstring exe = Place(L"clean.exe");
  const int32_t before = basCoreEngine::CleanHashBufferCount();
  ThreatScanResult r;
  for (int i = before; i < basCoreEngine::kCleanHashBufferSize; ++i) Scan(exe, r);
  // The 2000th entry wrote the buffer out and the count starts again.
  EXPECT_EQ(basCoreEngine::CleanHashBufferCount(), 0);
  // The temp list ends with the last buffered hash.
  auto bytes = testing_support::ReadAll(basCoreEngine::GetUserTempCachePath());
  std::string list(bytes.begin(), bytes.end());
  EXPECT_TRUE(list.ends_with(text::ToAnsi(FileMD5(exe)) + "\r\n")) << list.size();
}

// The program's own files are known by what they are, not by what they
// claim: the running program by its path (in any letter case), the files
// of its folders by their bytes as they were when taken, wherever such a
// file lies. Other findings stay, and a folder taken again with other bytes
// leaves the old bytes to be found.
TEST_F(ScanRoadTest, TheProgramsOwnFilesAreNeverReported) {
  struct Forget {
    ~Forget() { basOwnFiles::RecordOwnFiles(L"", {}); }
  } forget;
  const std::wstring program_folder = folder_ / L"program\\";
  os::MakeFolders(program_folder);
  const std::wstring own = Place(L"evil.exe", L"program\\own.exe");
  const std::wstring copy = Place(L"evil.exe", L"copy of own.exe");
  const std::wstring running = Place(L"patched.bat", L"running.bat");
  const std::wstring other = Place(L"patched.bat", L"other.bat");
  ThreatScanResult r;
  ASSERT_TRUE(Scan(own, r)) << "the fixtures are threats";
  ASSERT_TRUE(Scan(running, r));
  basOwnFiles::RecordOwnFiles(text::Upper(running), {{program_folder, L"*.*"}});
  const struct {
    std::wstring path;
    bool found;
  } rows[] = {{own, false}, {copy, false}, {running, false}, {other, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(text::ToUtf8(row.path));
    r = ThreatScanResult{};
    EXPECT_EQ(Scan(row.path, r), row.found);
    EXPECT_EQ(r.strThreat.empty(), !row.found);
    if (!row.found) EXPECT_EQ(r.lngIndex, -1);
  }
  testing_support::WriteAll(own, std::string("other bytes, same name"));
  basOwnFiles::RecordOwnFiles(L"", {{program_folder, L"*.*"}});
  EXPECT_TRUE(Scan(copy, r));
  EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
}

TEST_F(ScanRoadTest, NotLoadedDatabaseScansNothing) {
  sctest::ResetEngineState();
  std::wstring exe = Place(L"evil.exe");
  ThreatScanResult r;
  r.strThreat = L"kept";
  EXPECT_FALSE(Scan(exe, r));
  EXPECT_EQ(r.strThreat, L"kept");
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
