// The installer stream reader on packages made by wixl, with olefile's and
// msiinfo's view of the same files as the answer.
#include <windows.h>

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/win_handles.h"
#include "readers/msi/msi_reader.h"
#include "readers/storage/structured_storage.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempFolder;

std::wstring MsiFixture(const std::wstring& name) {
  return testing_support::FixtureDir("readers") + L"msi\\" + name;
}

// Writes the low byte of each UTF-16 unit first, so "A" becomes "4100". This matches the names in
// the olefile listing and those of its extracted files, and it works for stream names that cannot
// be file names.
std::string HexName(const std::wstring& name) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (wchar_t c : name) {
    const uint8_t lo = c & 0xFF, hi = (c >> 8) & 0xFF;
    for (uint8_t b : {lo, hi}) {
      out.push_back(digits[b >> 4]);
      out.push_back(digits[b & 15]);
    }
  }
  return out;
}

// One event of the reader, copied. The listener receives the bytes by reference, so they are
// stored here to be compared after the walk.
struct Found {
  int32_t total, item;
  std::wstring clsid, name;
  int32_t size;
  std::vector<uint8_t> data;
};

// Bundles a reader, a listener that records every event, and the variables that Parse takes by
// reference. A test sets cancel_at before Parse if the walk is to stop early; 0 never matches, as
// the count is at least 1 when it is compared.
struct Walk {
  cMSI msi;
  std::vector<Found> events;
  int cancel_at = 0;  // cancel in the event with this 1-based count
  std::wstring full_path, threat, sig;
  int32_t index = 0, stream_index = 0, stream_type = 0, risks = 0, depth = 0, file_size = 0;
  bool skipped = false;
  // Declared after msi, so it is destroyed before the reader whose event it is connected to.
  decltype(msi.FoundResource)::Connection conn;

  Walk() {
    // The listener keeps a pointer to this object, so a Walk must stay where it was built and not
    // be copied or moved.
    conn = msi.FoundResource.Subscribe(
        [this](int32_t total, int32_t item, const std::wstring&, const std::wstring& clsid,
               const std::wstring& name, int32_t size, std::vector<uint8_t>& data, bool,
               bool& cancel, std::wstring&, std::wstring& threat_out, int32_t&, int32_t&,
               int32_t&, int32_t&, int32_t& depth_out, bool&, std::wstring&, int32_t&) {
          events.push_back({total, item, clsid, name, size, data});
          // One "+" and one step of depth for each event leave a count in the caller's variables,
          // which the first test compares with the number of events.
          threat_out += L"+";
          ++depth_out;
          if (static_cast<int>(events.size()) == cancel_at) cancel = true;
        });
  }
  // True means that the listener cancelled. False covers both a walk that reached its end and a
  // file that could not be read, so tests ask msi.Failed() as well.
  bool Parse(const std::wstring& path) {
    return msi.Parse(path, true, full_path, threat, index, stream_index, stream_type, risks,
                     depth, skipped, sig, file_size);
  }
};

TEST(MsiReader, YieldsEveryTopLevelStreamLikeOlefileAndMsiinfo) {
  // Built before the walk and so destroyed after it, which keeps COM ready for as long as the
  // reader exists.
  win::ComInit com;
  Walk walk;
  EXPECT_FALSE(walk.Parse(MsiFixture(L"app.msi")));
  EXPECT_FALSE(walk.msi.Failed());

  // olefile: "<kind> <UTF-16LE name in hex> <size>" per top-level element.
  const auto listing = ReadAll(MsiFixture(L"app.elements"));
  std::map<std::string, size_t> expected;  // streams with bytes
  size_t elements = 0;
  std::string line;
  // A line counts only once its newline is reached, so the listing has to end with one.
  for (uint8_t b : listing) {
    if (b != '\n') {
      line.push_back(static_cast<char>(b));
      continue;
    }
    // Storages and empty streams are counted too, because the reader's total includes them
    // although they raise no event.
    ++elements;
    const size_t s1 = line.find(' '), s2 = line.rfind(' ');
    const std::string hex = line.substr(s1 + 1, s2 - s1 - 1);
    // Only streams with bytes are expected. The hex name lies between the first and the last blank
    // of the line, and the size follows the last.
    if (line.starts_with("stream ") && std::stoul(line.substr(s2 + 1)) > 0)
      expected[hex] = std::stoul(line.substr(s2 + 1));
    line.clear();
  }
  ASSERT_FALSE(expected.empty());

  std::map<std::string, size_t> got;
  std::set<std::vector<uint8_t>> buffers;
  int32_t last_item = 0;
  for (const auto& e : walk.events) {
    EXPECT_EQ(e.total, static_cast<int32_t>(elements));
    // Positions must rise but may leave gaps, where a storage or an empty stream was passed over.
    EXPECT_GT(e.item, last_item);
    last_item = e.item;
    EXPECT_EQ(e.clsid, std::to_wstring(e.item));
    EXPECT_EQ(e.size, static_cast<int32_t>(e.data.size()));
    const std::string hex = HexName(e.name);
    got[hex] = e.data.size();
    EXPECT_EQ(e.data, ReadAll(MsiFixture(L"olefile\\" + std::wstring(hex.begin(), hex.end()) +
                                         L".bin")));
    // The msiinfo extracts below are only numbered, so they are looked up by content among all the
    // buffers seen.
    buffers.insert(e.data);
  }
  EXPECT_EQ(got, expected);
  for (int n = 1; n <= 3; ++n)  // msiinfo's streams (the cabinet, the binary, the summary)
    EXPECT_TRUE(buffers.count(ReadAll(MsiFixture(L"msiinfo\\" + std::to_wstring(n) + L".bin"))))
        << n;
  // The caller's variables went to the listener by reference.
  EXPECT_EQ(walk.threat, std::wstring(walk.events.size(), L'+'));
  EXPECT_EQ(walk.depth, static_cast<int32_t>(walk.events.size()));
}

TEST(MsiReader, ListenerStopsTheWalk) {
  win::ComInit com;
  Walk walk;
  walk.cancel_at = 3;
  EXPECT_TRUE(walk.Parse(MsiFixture(L"app.msi")));
  // The event that cancels is itself recorded, so three events with cancel_at at 3 means that none
  // came after it.
  EXPECT_EQ(walk.events.size(), 3u);
}

// Top-level positions count storages and empty streams as the platform
// enumerates them; the streams inside storages follow the top level.
TEST(MsiReader, PositionsCountStoragesAndStoragesAreEntered) {
  win::ComInit com;
  TempFolder dir;
  const std::wstring path = dir / L"mixed.stg";
  {
    // The file is created for exclusive use, so these objects live in a block of their own and are
    // gone before it is opened again.
    mdlStorage::OLEStorage ole;
    const uint32_t mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    auto root = ole.CreateStorageFile(path, mode, false, false);
    root->CreateStorage(L"folder", mode)->CreateStream(L"hidden", mode)->WriteBuf({1, 2, 3});
    root->CreateStream(L"empty", mode);
    root->CreateStream(L"one", mode)->WriteBuf({'1'});
    root->CreateStream(L"two", mode)->WriteBuf({'2', '2'});
  }
  // The positions as the platform enumerates them.
  std::map<std::wstring, int32_t> position;
  {
    mdlStorage::OLEStorage ole;
    auto list = ole.OpenStorageFile(path, STGM_READ | STGM_SHARE_DENY_WRITE)->Elements();
    // The order of creation does not fix the order of enumeration, so the expected positions are
    // read from the file and not written into the test.
    for (int32_t i = 1; i <= list->Count(); ++i) position[list->Item(i).Name()] = i;
  }
  ASSERT_EQ(position.size(), 4u);
  Walk walk;
  EXPECT_FALSE(walk.Parse(path));
  EXPECT_FALSE(walk.msi.Failed());
  std::map<std::wstring, int32_t> seen;
  std::map<std::wstring, std::vector<uint8_t>> bytes;
  for (auto& e : walk.events) {
    // Four elements at the top level and one stream inside the storage. "folder" and "empty" count
    // towards the total but raise no event, and "hidden" comes last, at 5.
    EXPECT_EQ(e.total, 5);
    seen[e.name] = e.item;
    bytes[e.name] = e.data;
  }
  EXPECT_EQ(seen, (std::map<std::wstring, int32_t>{
                      {L"one", position[L"one"]}, {L"two", position[L"two"]}, {L"hidden", 5}}));
  EXPECT_EQ(bytes[L"hidden"], (std::vector<uint8_t>{1, 2, 3}));
}

TEST(MsiReader, ReadOnlyPackageIsScannedAndLeftUnchanged) {
  win::ComInit com;
  TempFolder dir;
  const std::wstring path = dir / L"ro.msi";
  testing_support::WriteAll(path, ReadAll(MsiFixture(L"app.msi")));
  FILETIME old{};
  // A fixed time far in the past, so that a write to the package during the scan would show as a
  // changed write time at the end.
  SYSTEMTIME st{2015, 6, 0, 15, 10, 30, 0, 0};
  SystemTimeToFileTime(&st, &old);
  {
    // The block closes this handle before the file is made read-only and scanned.
    win::FileHandle h(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                  0, nullptr));
    ASSERT_TRUE(h);
    ASSERT_TRUE(SetFileTime(h.get(), &old, &old, &old));
  }
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  const auto before = ReadAll(path);

  Walk plain;
  plain.Parse(path);
  EXPECT_FALSE(plain.msi.Failed()) << testing::PrintToString(plain.msi.FailureText());
  EXPECT_FALSE(plain.events.empty());

  // Another process holding the file open for writing: it is still read.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  {
    // The writer asks for write access, which is why the read-only attribute was taken off first.
    // Sharing works both ways on Windows: this handle allows other readers, but the reader must
    // also allow writing when it opens the file, or the open fails.
    win::FileHandle writer(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr));
    ASSERT_TRUE(writer);
    Walk shared;
    shared.Parse(path);
    EXPECT_FALSE(shared.msi.Failed()) << testing::PrintToString(shared.msi.FailureText());
    // The open writer must not cost any stream, so the count has to equal that of the first scan.
    EXPECT_EQ(shared.events.size(), plain.events.size());
  }

  EXPECT_EQ(ReadAll(path), before);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &old), 0);
}

// A stream whose element record claims far more than the file holds hands over
// only the bytes that exist.
TEST(MsiReader, ClaimedSizeIsBoundedByTheFile) {
  win::ComInit com;
  TempFolder dir;
  const std::wstring path = dir / L"claims.stg";
  {
    mdlStorage::OLEStorage ole;
    const uint32_t mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    auto root = ole.CreateStorageFile(path, mode, false, false);
    // 5,000 bytes is over the 4,096 below which the compound file format keeps a stream in its
    // mini stream, so this one has sectors of its own.
    root->CreateStream(L"liar", mode)->WriteBuf(std::vector<uint8_t>(5000, 0x41));
  }
  auto bytes = ReadAll(path);
  // Directory entry: UTF-16 name at its start, 32-bit size at offset 0x78.
  const uint8_t name[] = {'l', 0, 'i', 0, 'a', 0, 'r', 0, 0, 0};
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(name), std::end(name));
  ASSERT_NE(at, bytes.end());
  const size_t entry = static_cast<size_t>(at - bytes.begin());
  // Directory entries are 128 bytes long and start on multiples of that. This confirms that the
  // name was found in an entry and not in other data, before the bytes at 0x78 are overwritten.
  ASSERT_EQ(entry % 128, 0u);
  // 2,147,483,392, just under the largest signed 32-bit number, so it stays positive as an
  // int32_t. The loop stores it low byte first, as 00 FF FF 7F.
  const uint32_t claim = 0x7FFFFF00;
  for (int i = 0; i < 4; ++i) bytes[entry + 0x78 + i] = static_cast<uint8_t>(claim >> (8 * i));
  testing_support::WriteAll(path, bytes);

  Walk walk;
  walk.Parse(path);
  // No buffer of the claimed size reaches the listener, and the package is
  // said not read whole.
  ASSERT_LE(walk.events.size(), 1u);
  for (const auto& e : walk.events) {
    EXPECT_LE(e.data.size(), bytes.size());
    EXPECT_EQ(e.size, static_cast<int32_t>(e.data.size()));
  }
  // The failure must be reported whether or not the existing bytes were handed over, so that a
  // partial read can be told from a full one.
  EXPECT_TRUE(walk.msi.Failed());
}

TEST(MsiReader, UnreadableFilesAreReportedNotClean) {
  win::ComInit com;
  TempFolder dir;
  testing_support::WriteAll(dir / L"plain.msi", std::string("not a compound file"));
  // A file of the wrong format and a path with no file must end alike: no events, a failure flag
  // and a text for it. Parse returns false here just as after a full walk, so the flag is what
  // tells them apart.
  for (const std::wstring& path : {dir / L"plain.msi", dir / L"missing.msi"}) {
    Walk walk;
    EXPECT_FALSE(walk.Parse(path));
    EXPECT_TRUE(walk.msi.Failed());
    EXPECT_FALSE(walk.msi.FailureText().empty());
    EXPECT_TRUE(walk.events.empty());
  }
}

// A reader's failure is logged in debug mode only, like every reader's.
TEST(MsiReader, OpenFailuresAreLoggedOnlyInDebugMode) {
  win::ComInit com;
  TempFolder dir;
  SetBaseFolder(dir.path());
  os::MakeFolders(ConfigFolder());
  // The order matters: false has to come first, since a log written in debug mode would still
  // exist and fail the check for no log.
  for (bool debug : {false, true}) {
    basCoreEngine::SetDebugMode(debug);
    Walk walk;
    EXPECT_FALSE(walk.Parse(dir / L"missing.msi"));
    EXPECT_EQ(os::FileExists(basCoreEngine::ErrorLogPath()), debug);
  }
  const auto log = ReadAll(basCoreEngine::ErrorLogPath());
  EXPECT_NE(std::string(log.begin(), log.end()).find("(MSI.Parse)"), std::string::npos);
  // The debug mode and the base folder are shared by the whole program, so both are put back for
  // the tests that run later.
  basCoreEngine::SetDebugMode(false);
  SetBaseFolder(L"");
}

}  // namespace
