// Alternate data streams and autorun files: the stream scan goes through the
// foundation's stream platform, here an in-memory NTFS volume, and the drive
// table's probe, here a fixed NTFS drive C: and a removable FAT drive F:.
#include <map>
#include <set>
#include <vector>

#include "detection/known_clean.h"
#include "detection/ntfs_drives.h"
#include "foundation/ntfs_stream.h"
#include "foundation/text_helpers.h"
#include "scanner_fixture.h"
#include "scanner/road/threat_scanner.h"

namespace {

using Bytes = basNTFSStream::Bytes;
using sctest::EngineFolder;
using sctest::FixtureFile;

void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU64(Bytes& b, uint64_t v) {
  PutU32(b, static_cast<uint32_t>(v));
  PutU32(b, static_cast<uint32_t>(v >> 32));
}
void PutName(Bytes& b, const std::wstring& name) {
  for (wchar_t c : name) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
}

// Named streams of files and folders held in memory. A stream is stored under
// its host's path, ":" and its bare name; the platform's listings answer in
// the system's formats (stream information entries, backup stream headers).
class MemoryVolume : public basNTFSStream::IStreamPlatform {
 public:
  struct Stream {
    std::wstring name;  // bare name, no colons
    Bytes data;
  };
  void Add(const std::wstring& host, const std::wstring& name, Bytes data) {
    hosts[host].push_back({name, std::move(data)});
  }

  std::unique_ptr<basNTFSStream::IStreamInfoQuery> OpenStreamInfo(
      const std::wstring& path) override {
    ++listings;
    auto it = hosts.find(path);
    if (it == hosts.end()) return nullptr;
    struct Listing : basNTFSStream::IStreamInfoQuery {
      Bytes answer;
      Status Query(Bytes& buffer, size_t& filled) override {
        if (buffer.size() < answer.size()) return Status::kBufferTooSmall;
        std::copy(answer.begin(), answer.end(), buffer.begin());
        filled = answer.size();
        return Status::kOk;
      }
    };
    auto q = std::make_unique<Listing>();
    std::vector<std::pair<std::wstring, uint64_t>> entries{{L"::$DATA", 10}};
    for (const auto& s : it->second) entries.push_back({L":" + s.name + L":$DATA", s.data.size()});
    for (size_t i = 0; i < entries.size(); ++i) {
      Bytes e;
      const auto& [name, size] = entries[i];
      size_t length = 24 + name.size() * 2;
      size_t aligned = (length + 7) & ~size_t{7};
      PutU32(e, i + 1 < entries.size() ? static_cast<uint32_t>(aligned) : 0);
      PutU32(e, static_cast<uint32_t>(name.size() * 2));
      PutU64(e, size);
      PutU64(e, (size + 4095) & ~uint64_t{4095});
      PutName(e, name);
      e.resize(aligned, 0);
      q->answer.insert(q->answer.end(), e.begin(), e.end());
    }
    return q;
  }
  std::unique_ptr<basNTFSStream::IBackupReader> OpenBackup(const std::wstring& path) override {
    ++listings;
    auto it = hosts.find(path);
    if (it == hosts.end()) return nullptr;
    auto backup = std::make_unique<Bytes>();
    // The folder's own data first (kind 1, no name), then each named stream (kind 4).
    PutU32(*backup, 1);
    PutU32(*backup, 0);
    PutU64(*backup, 3);
    PutU32(*backup, 0);
    backup->insert(backup->end(), {'a', 'b', 'c'});
    for (const auto& s : it->second) {
      std::wstring name = L":" + s.name + L":$DATA";
      PutU32(*backup, 4);
      PutU32(*backup, 0);
      PutU64(*backup, s.data.size());
      PutU32(*backup, static_cast<uint32_t>(name.size() * 2));
      PutName(*backup, name);
      backup->insert(backup->end(), s.data.begin(), s.data.end());
    }
    backups.push_back(std::move(backup));
    return std::make_unique<basNTFSStream::MemoryBackupReader>(ByteView(*backups.back()));
  }
  std::optional<Bytes> ReadAll(const std::wstring& path) override {
    reads.push_back(path);
    std::wstring p = path;
    if (text::EndsWithNoCase(p, L":$DATA")) p.resize(p.size() - 6);
    size_t colon = p.rfind(L':');
    if (colon == std::wstring::npos || colon < 2) return std::nullopt;
    auto it = hosts.find(p.substr(0, colon));
    if (it == hosts.end() || unreadable.count(path)) return std::nullopt;
    for (const auto& s : it->second)
      if (s.name == p.substr(colon + 1)) return s.data;
    return std::nullopt;
  }
  bool WriteAll(const std::wstring&, const Bytes&, int32_t& error) override {
    error = errors::kPermissionDenied;
    return false;
  }
  bool CanOpen(const std::wstring& path) override { return hosts.count(path) > 0; }
  bool Remove(const std::wstring&) override { return false; }
  bool CreateNew(const std::wstring&) override { return false; }
  std::optional<uint32_t> VolumeFlags(const std::wstring& root) override {
    if (root == L"C:\\") return 0x4006F;
    return 0x6;
  }

  std::map<std::wstring, std::vector<Stream>> hosts;
  std::set<std::wstring> unreadable;
  std::vector<std::wstring> reads;
  std::vector<std::unique_ptr<Bytes>> backups;
  int listings = 0;
};

// Fixed NTFS drives: C: and, when the test folder has a drive letter, its
// drive (so real files there count as on NTFS); F: is a removable FAT drive.
class Drives : public basCoreEngine::NTFSDriveProbe {
 public:
  explicit Drives(std::wstring extra) : extra_(std::move(extra)) {}
  std::vector<std::wstring> GetDiskDrives() override {
    std::vector<std::wstring> roots{L"C:\\", L"F:\\"};
    if (!extra_.empty()) roots.push_back(extra_);
    return roots;
  }
  int32_t GetDriveTypeEx(const std::wstring& root) override {
    return root == L"F:\\" ? 2 : basCoreEngine::kDriveTypeFixed;
  }
  bool SupportsNamedStreams(const std::wstring& root) override { return root != L"F:\\"; }

 private:
  std::wstring extra_;
};

struct Message {
  std::wstring file;
  int32_t current, total;
  std::wstring text;
  bool error;
};

class StreamScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sctest::LoadTestDatabase());
    const std::wstring& p = folder_.path();
    drive_root_ = p.size() > 3 && p.compare(1, 2, L":\\") == 0 ? text::Upper(p.substr(0, 3)) : L"";
    basCoreEngine::SetNTFSDriveProbe(std::make_unique<Drives>(drive_root_));
    basCoreEngine::BuildNTFSDriveTable(true);
    scanner_ = std::make_unique<cThreatScanner>();
    scanner_->SetIncludeNTFSStreams(true);
    ASSERT_TRUE(scanner_->IncludeNTFSStreams());
    progress_ = scanner_->Progress.Subscribe([this](const std::wstring& f, int32_t, int32_t c,
                                                    int32_t n, const std::wstring& m, bool e,
                                                    bool& cancel) {
      messages_.push_back({f, c, n, m, e});
      if (cancel_at_ == c && !e) cancel = true;
    });
    package_ = scanner_->PackageFile.Subscribe(
        [this](std::wstring& f, int32_t) { nested_files_.push_back(f); });
  }
  void TearDown() override {
    basCoreEngine::SetNTFSDriveProbe(nullptr);
    basCoreEngine::DropNTFSDriveTable();
  }
  static Bytes Fixture(const std::wstring& name) {
    return testing_support::ReadAll(FixtureFile(L"scanner_files\\" + name));
  }
  // ScanNTFSStreams as the road calls it, with the display path set.
  bool ScanStreams(std::wstring host, bool folder, ThreatScanResult& r, int32_t depth = 0) {
    r.strFullPathInfo = L"P";
    scanner_->Budget().Start(0, scanner_->BudgetLimits());
    return scanner_->ScanNTFSStreams(host, folder, r, depth);
  }
  std::vector<std::wstring> Announced() const {
    std::vector<std::wstring> out;
    for (const auto& m : messages_)
      if (!m.error && m.text.empty()) out.push_back(m.file);
    return out;
  }

  EngineFolder folder_;
  MemoryVolume volume_;
  basNTFSStream::ScopedPlatform use_volume_{volume_};
  std::wstring drive_root_;
  std::unique_ptr<cThreatScanner> scanner_;
  Event<const std::wstring&, int32_t, int32_t, int32_t, const std::wstring&, bool,
        bool&>::Connection progress_;
  Event<std::wstring&, int32_t>::Connection package_;
  std::vector<Message> messages_;
  std::vector<std::wstring> nested_files_;
  int32_t cancel_at_ = -1;
};

TEST_F(StreamScanTest, NothingToScanGivesFalseWithoutEvents) {
  const std::wstring host = L"C:\\v\\host.exe";
  volume_.hosts[host];  // only its default data stream
  volume_.Add(L"F:\\v\\host.exe", L"payload", Fixture(L"evil.exe"));
  volume_.Add(L"\\\\server\\share\\host.exe", L"payload", Fixture(L"evil.exe"));
  ThreatScanResult r;
  EXPECT_FALSE(ScanStreams(host, false, r));
  // A removable FAT drive and a network path are not asked at all.
  const int listed = volume_.listings;
  EXPECT_FALSE(ScanStreams(L"F:\\v\\host.exe", false, r));
  EXPECT_FALSE(ScanStreams(L"\\\\server\\share\\host.exe", false, r));
  EXPECT_EQ(volume_.listings, listed);
  // Nor is anything with the option off.
  volume_.Add(host, L"payload", Fixture(L"evil.exe"));
  scanner_->SetIncludeNTFSStreams(false);
  EXPECT_FALSE(ScanStreams(host, false, r));
  EXPECT_EQ(volume_.listings, listed);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(StreamScanTest, ThreatInAStreamNamesTheStream) {
  const std::wstring host = L"C:\\v\\host.exe";
  volume_.Add(host, L"notes", Fixture(L"plain.bat"));
  volume_.unreadable.insert(host + L":locked:$DATA");
  volume_.Add(host, L"locked", Fixture(L"evil.exe"));
  volume_.Add(host, L"payload", Fixture(L"evil.exe"));
  volume_.Add(host, L"after", Fixture(L"evil.exe"));
  struct Case {
    int32_t depth, stream_index;
  };
  // At top level the stream's number is kept; inside a container it is not.
  for (const Case& c : {Case{0, 3}, Case{1, -1}}) {
    SCOPED_TRACE(c.depth);
    messages_.clear();
    nested_files_.clear();
    ThreatScanResult r;
    ASSERT_TRUE(ScanStreams(host, false, r, c.depth));
    EXPECT_EQ(r.strFullPathInfo, L"P->NTFS数据流->:payload:$DATA");
    EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
    EXPECT_EQ(r.lngStreamType, kStreamNTFS);
    EXPECT_EQ(r.lngStreamIndex, c.stream_index);
    EXPECT_EQ(r.udeFileType, 2);
    // Each stream up to the hit was announced with its number; the
    // unreadable one was said as not scanned.
    EXPECT_TRUE(std::any_of(messages_.begin(), messages_.end(), [](const Message& m) {
      return m.error && m.file == L"P->NTFS数据流->:locked:$DATA" &&
             m.text == L"无法读取文件，未完整扫描。";
    }));
    EXPECT_EQ(Announced(), (std::vector<std::wstring>{L"P->NTFS数据流->:notes:$DATA",
                                                      L"P->NTFS数据流->:locked:$DATA",
                                                      L"P->NTFS数据流->:payload:$DATA"}));
    for (const auto& m : messages_)
      if (m.file == L"P->NTFS数据流->:payload:$DATA") {
        EXPECT_EQ(m.current, 3);
        EXPECT_EQ(m.total, 4);
      }
    // Inside a container the copies announce themselves; their names turn
    // the colons into hyphens.
    if (c.depth > 0) {
      ASSERT_EQ(nested_files_.size(), 2u);
      EXPECT_TRUE(nested_files_[1].ends_with(L"\\-payload-$DATA"))
          << text::ToUtf8(nested_files_[1]);
      EXPECT_TRUE(nested_files_[1].starts_with(scanner_->UnpackFolder()));
    }
  }
  // The stream after the hit was never read, and no copy stays behind.
  EXPECT_EQ(std::count(volume_.reads.begin(), volume_.reads.end(), host + L":after:$DATA"), 0);
  std::wstring unpack = scanner_->UnpackFolder();
  EXPECT_TRUE(os::RemoveFolder(unpack.substr(0, unpack.size() - 1)));  // empty folders only
}

// A stream that cannot be read, or does not fit in what is left of the
// file's budget, is not passed over in silence: the file is not fully scanned.
TEST_F(StreamScanTest, UnreadOrOverBudgetStreamLeavesTheFileNotFullyScanned) {
  const std::wstring host = L"C:\\v\\host.exe";
  volume_.Add(host, L"locked", Fixture(L"plain.bat"));
  volume_.unreadable.insert(host + L":locked:$DATA");
  ThreatScanResult r;
  EXPECT_FALSE(ScanStreams(host, false, r));
  EXPECT_EQ(scanner_->SkippedParts(), 1u);

  const Bytes evil = Fixture(L"evil.exe");
  volume_.hosts.clear();
  volume_.Add(host, L"big", evil);
  ScanBudgetLimits small;
  small.WrittenBase = static_cast<int64_t>(evil.size()) - 1;
  small.WrittenFactor = 0;
  scanner_->SetBudgetLimits(small);
  messages_.clear();
  r = ThreatScanResult();
  EXPECT_FALSE(ScanStreams(host, false, r));
  EXPECT_TRUE(scanner_->Budget().Spent());
  EXPECT_EQ(scanner_->SkippedParts(), 2u);
  EXPECT_TRUE(std::any_of(messages_.begin(), messages_.end(), [](const Message& m) {
    return m.error && m.text == L"解压数据量超过本文件的上限，未完整扫描。";
  }));
  // Within the budget the same stream is scanned and found.
  small.WrittenBase = static_cast<int64_t>(evil.size());
  scanner_->SetBudgetLimits(small);
  r = ThreatScanResult();
  EXPECT_TRUE(ScanStreams(host, false, r));
}

TEST_F(StreamScanTest, FolderStreamsComeFromTheBackupListing) {
  const std::wstring folder = L"C:\\v\\folder";
  volume_.Add(folder, L"hidden", Fixture(L"evil.exe"));
  ThreatScanResult r;
  ASSERT_TRUE(ScanStreams(folder, true, r));
  // Backup names come without the data type.
  EXPECT_EQ(r.strFullPathInfo, L"P->NTFS数据流->:hidden");
  EXPECT_EQ(r.lngStreamIndex, 1);
  // A clean stream: false, and the caller's display path stays.
  volume_.hosts[folder][0].data = Fixture(L"clean.exe");
  r = ThreatScanResult();
  EXPECT_FALSE(ScanStreams(folder, true, r));
  EXPECT_EQ(r.strFullPathInfo, L"P");
  EXPECT_EQ(r.lngStreamType, kStreamFile);
}

TEST_F(StreamScanTest, CancelStopsAfterTheAnnouncement) {
  const std::wstring host = L"C:\\v\\host.exe";
  volume_.Add(host, L"one", Fixture(L"clean.exe"));
  volume_.Add(host, L"two", Fixture(L"evil.exe"));
  int yields = 0;
  scanner_->SetYield([&] { ++yields; });
  cancel_at_ = 1;
  ThreatScanResult r;
  EXPECT_FALSE(ScanStreams(host, false, r));
  EXPECT_TRUE(scanner_->Cancel());
  EXPECT_EQ(yields, 1);
  EXPECT_TRUE(volume_.reads.empty());
  EXPECT_EQ(Announced(), std::vector<std::wstring>{L"P->NTFS数据流->:one:$DATA"});
}

// The road's own step: needs a real file on a drive the table marks NTFS,
// which only the Windows build's temporary folder has.
TEST_F(StreamScanTest, RoadScansStreamsAndKeepsItsOwnHeuristic) {
  if (drive_root_.empty()) GTEST_SKIP() << "test folder has no drive letter";
  std::wstring host = folder_ / L"host.exe";
  testing_support::WriteAll(host, Fixture(L"clean.exe"));
  volume_.Add(host, L"script", Fixture(L"plain.bat"));
  std::vector<int32_t> heuristic_types;
  std::wstring scanned = host;
  scanner_->Executable().ScanBehaviors = [&](const std::wstring& f, int32_t, int32_t type,
                                             const std::wstring&, int32_t, BehaviorVerdict& v) {
    EXPECT_EQ(f, scanned);
    heuristic_types.push_back(type);
    v.blnFound = false;
  };
  scanner_->SetProvocativeHeuristic(50);
  ThreatScanResult r;
  std::wstring file = host;
  EXPECT_FALSE(scanner_->ScanThreat2(file, L"", r, false));
  // The clean batch stream did not switch the executable's heuristic off.
  EXPECT_EQ(heuristic_types, std::vector<int32_t>{2});
  // The caller sees the last file scanned: the stream's copy, a text without
  // an extension.
  EXPECT_EQ(r.udeFileType, 1);

  // A threat in the stream: found at top level with the stream's tag.
  volume_.hosts[host][0].data = Fixture(L"evil.exe");
  ASSERT_TRUE(scanner_->ScanThreat2(file, L"", r, false));
  EXPECT_EQ(file, host);
  EXPECT_EQ(r.strFullPathInfo, host + L"->NTFS数据流->:script:$DATA");
  EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
  EXPECT_EQ(r.lngStreamIndex, 1);
  EXPECT_EQ(r.lngStreamType, kStreamNTFS);
  EXPECT_EQ(heuristic_types.size(), 1u);

  // A stream that cannot be read: the file is neither clean nor known clean
  // (a file of its own, whose bytes no earlier scan has seen).
  std::wstring other = folder_ / L"other.exe";
  Bytes bytes = Fixture(L"clean.exe");
  bytes.push_back(0);
  testing_support::WriteAll(other, bytes);
  volume_.Add(other, L"script", Fixture(L"plain.bat"));
  volume_.unreadable.insert(other + L":script:$DATA");
  const int32_t known = basCoreEngine::CleanHashBufferCount();
  file = scanned = other;
  EXPECT_FALSE(scanner_->ScanThreat2(file, L"", r, false));
  EXPECT_FALSE(scanner_->LastScanComplete());
  EXPECT_EQ(basCoreEngine::CleanHashBufferCount(), known);
}

// --- Autorun files ---

class AutorunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sub_ = scanner_.RequireScanFile.Subscribe([this](const std::wstring& f) { seen_.push_back(f); });
  }
  void TearDown() override {
    basHelper2::SetFullPathCompleter([](const std::wstring& n) { return n; });
  }
  void WriteAutorun(const std::wstring& folder, const std::wstring& content) {
    os::MakeFolders(folder);
    testing_support::WriteAll(folder + L"\\autorun.inf", text::ToAnsi(content));
  }
  EngineFolder folder_;
  cThreatScanner scanner_;
  Event<const std::wstring&>::Connection sub_;
  std::vector<std::wstring> seen_;
};

TEST_F(AutorunTest, EveryKeyInKeyOrder) {
  // Written in the reverse of the key order, with keys the scan does not read
  // and an empty value between; the file is in the ANSI code page.
  const std::wstring drive = folder_ / L"drive";
  WriteAutorun(drive,
               L"[AutoRun]\r\n"
               L"icon=icon.ico\r\n"
               L"shell\\Auto\\command=f.exe\r\n"
               L"shell\\Open\\command=\"e.exe\" /s\r\n"
               L"shell\\播放\\command=播放器.exe\r\n"
               L"shell\\打开(&O)\\command=c.exe -x\r\n"
               L"shellexecute=\r\n"
               L"open=a.exe\r\n"
               L"[Other]\r\nopen=z.exe\r\n");
  scanner_.ScanAutoRunInf(drive + L"\\");
  const std::wstring at = drive + L"\\";
  EXPECT_EQ(seen_, (std::vector<std::wstring>{at + L"a.exe", at + L"c.exe", at + L"播放器.exe",
                                              at + L"e.exe", at + L"f.exe"}));
}

TEST_F(AutorunTest, TargetsJoinTheFolderUnlessCompleted) {
  const std::wstring drive = folder_ / L"drive";
  WriteAutorun(drive,
               L"[AutoRun]\r\nopen=tools\\setup.exe /auto\r\n"
               L"shell\\Open\\command=tools\\setup.exe\r\n"
               L"shell\\Auto\\command=notepad.exe readme.txt\r\n");
  // The completion from the system folders finds notepad there.
  const std::wstring system = L"C:\\WINDOWS\\system32\\";
  basHelper2::SetFullPathCompleter([&](const std::wstring& name) {
    return text::EqualsNoCase(name, L"notepad.exe") ? system + name : name;
  });
  scanner_.ScanAutoRunInf(drive);
  // The same target twice, once per key.
  EXPECT_EQ(seen_, (std::vector<std::wstring>{drive + L"\\tools\\setup.exe",
                                              drive + L"\\tools\\setup.exe",
                                              system + L"notepad.exe"}));
  // No autorun file, or one without the section: nothing.
  seen_.clear();
  scanner_.ScanAutoRunInf(folder_ / L"nowhere");
  WriteAutorun(folder_ / L"other", L"[Setup]\r\nopen=a.exe\r\n");
  scanner_.ScanAutoRunInf(folder_ / L"other");
  EXPECT_TRUE(seen_.empty());
}

}  // namespace
