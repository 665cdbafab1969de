/*
 * Checks how basNTFSStream lists, copies, reads and writes named streams, for the most part
 * without a file system that has them. Builder functions lay out the two binary forms, stream
 * information and backup data, so that the parsers can be given whole, cut and false buffers.
 * FakeStreams holds files in a map and answers listings through the same builders; a
 * ScopedPlatform puts it in place, and the public calls then run in memory. SparseBackup plays
 * streams too large to hold. The last test uses no fake and works on real files in a temporary
 * folder.
 */
#include "foundation/ntfs_stream.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "foundation/error_log.h"
#include "support/test_support.h"

using basNTFSStream::Bytes;
using basNTFSStream::IStreamInfoQuery;

namespace {

// Writes the low byte first whatever the host's own order: 0x01020304 becomes 04 03 02 01. The
// four bytes must already exist in the buffer, since nothing is grown here.
void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU64(Bytes& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void AppendU32(Bytes& b, uint32_t v) {
  b.resize(b.size() + 4);
  PutU32(b, b.size() - 4, v);
}
void AppendU64(Bytes& b, uint64_t v) {
  b.resize(b.size() + 8);
  PutU64(b, b.size() - 8, v);
}
// Keeps the low 16 bits of a character, low byte first. Where wchar_t has 32 bits, a character
// above U+FFFF would lose its upper part, so test names have to stay below that.
void AppendUtf16(Bytes& b, const std::wstring& s) {
  for (wchar_t c : s) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
}

struct InfoEntry {
  std::wstring name;
  uint64_t size;
};

// A stream-information buffer as the file system lays it out: entries aligned
// to 8 bytes, each pointing to the next, the last pointing nowhere.
Bytes StreamInformation(const std::vector<InfoEntry>& entries) {
  Bytes b;
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t start = b.size();
    // Holds the place of the offset to the next entry, which is known only after the name and
    // padding are written. The last entry keeps this 0, and that marks the end.
    AppendU32(b, 0);
    // The length counts bytes, not characters: "::$DATA" has 7 characters and gives 14.
    AppendU32(b, static_cast<uint32_t>(entries[i].name.size() * 2));
    AppendU64(b, entries[i].size);
    // The space taken on disk, rounded up to whole 4096-byte units: 100 gives 4096 and 0 stays 0.
    AppendU64(b, (entries[i].size + 4095) / 4096 * 4096);
    AppendUtf16(b, entries[i].name);
    while (b.size() % 8) b.push_back(0);
    // The offset runs from the start of this entry and includes the padding, so it must be taken
    // after the padding loop. For "::$DATA" it is 24 header bytes plus 14 for the name, 38, padded
    // to 40.
    if (i + 1 < entries.size()) PutU32(b, start, static_cast<uint32_t>(b.size() - start));
  }
  return b;
}

struct BackupStream {
  uint32_t kind;
  std::wstring name;  // with ":$DATA" as the platform gives it
  std::string data;
};

// A backup buffer: per stream a 20-byte header, the name, the data.
Bytes Backup(const std::vector<BackupStream>& streams) {
  Bytes b;
  for (const auto& s : streams) {
    AppendU32(b, s.kind);
    AppendU32(b, s.kind == 4 ? 0 : 8);
    AppendU64(b, s.data.size());
    AppendU32(b, static_cast<uint32_t>(s.name.size() * 2));
    AppendUtf16(b, s.name);
    // No padding follows the data; the next header starts at the very next byte, so a reader must
    // skip exactly the stated size.
    b.insert(b.end(), s.data.begin(), s.data.end());
  }
  return b;
}

std::vector<std::wstring> Names(const std::vector<cNTFSStreamData>& v) {
  std::vector<std::wstring> out;
  for (const auto& d : v) out.push_back(d.strName);
  return out;
}

// 255 characters is the longest stream name NTFS allows.
const std::wstring kLong(255, L'长');

}  // namespace

// Six entries go in and four come out, in their order: the main data "::$DATA" and the stream
// named "encryptable" are left out, while an empty stream stays. Names keep their ":$DATA" ending
// here.
TEST(NTFSStream, ParsesStreamInformation) {
  Bytes b = StreamInformation({{L"::$DATA", 100},
                               {L":a:$DATA", 3},
                               {L":empty:$DATA", 0},
                               {L":encryptable:$DATA", 0},
                               {L":" + kLong + L":$DATA", 0x1'0000'0005ULL},
                               {L":b:$DATA", 7}});
  auto got = basNTFSStream::ParseStreamInformation(b, L"C:\\f.txt");
  EXPECT_EQ(Names(got), (std::vector<std::wstring>{L":a:$DATA", L":empty:$DATA",
                                                   L":" + kLong + L":$DATA", L":b:$DATA"}));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].strFile, L"C:\\f.txt");
  EXPECT_EQ(got[0].lngSize, 3);
  EXPECT_EQ(got[1].lngSize, 0);
  EXPECT_EQ(got[2].lngSize, 5);  // low 32 bits
  // This form has no field for the stream kind, so the type stays 0.
  EXPECT_EQ(got[3].udeType, 0u);

  EXPECT_TRUE(
      basNTFSStream::ParseStreamInformation(StreamInformation({{L"::$DATA", 9}}), L"x").empty());
  EXPECT_TRUE(basNTFSStream::ParseStreamInformation(Bytes{}, L"x").empty());
}

TEST(NTFSStream, StreamInformationThatLiesStaysInside) {
  Bytes good = StreamInformation({{L":a:$DATA", 1}, {L":b:$DATA", 2}});
  // Each cut of the buffer parses without reading past it.
  for (size_t n = 0; n <= good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + n);
    auto got = basNTFSStream::ParseStreamInformation(cut, L"x");
    // The bound covers the uncut buffer too, which is the last turn of the loop.
    EXPECT_LE(got.size(), 2u);
  }
  // A name length far past the end is clamped to the bytes there.
  Bytes lying = StreamInformation({{L":a:$DATA", 1}});
  // Offset 4 is the entry's name length. The name takes 16 bytes after the 24-byte header, 40 in
  // all, so there is no padding that the clamped name could pick up.
  PutU32(lying, 4, 0xFFFFFFF0u);
  auto got = basNTFSStream::ParseStreamInformation(lying, L"x");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].strName, L":a:$DATA");
  // A next-entry offset past the end ends the walk.
  Bytes past_end = StreamInformation({{L":a:$DATA", 1}, {L":b:$DATA", 2}});
  // Offset 0 is the first entry's link to the next. The first entry itself is whole and must still
  // be listed.
  PutU32(past_end, 0, 0x7FFFFFF0u);
  EXPECT_EQ(Names(basNTFSStream::ParseStreamInformation(past_end, L"x")),
            (std::vector<std::wstring>{L":a:$DATA"}));
}

// Streams without a name, here kinds 1 and 3, are passed over, and the ":$DATA" ending is cut from
// the names, unlike in the stream-information listing. The empty stream leaves no data to skip and
// must not be taken for the end.
TEST(NTFSStream, EnumeratesBackupStreamsPastEmptyOnes) {
  Bytes b = Backup({{1, L"", "main data"},
                    {4, L":a:$DATA", "abc"},
                    {4, L":empty:$DATA", ""},
                    {4, L":" + kLong + L":$DATA", "long"},
                    {3, L"", "security"},
                    {4, L":b:$DATA", "bb"}});
  basNTFSStream::MemoryBackupReader r(b);
  auto got = basNTFSStream::EnumStreamsFrom(r, L"C:\\dir");
  EXPECT_EQ(Names(got), (std::vector<std::wstring>{L":a", L":empty", L":" + kLong, L":b"}));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].lngSize, 3);
  EXPECT_EQ(got[0].udeType, 4u);
  EXPECT_EQ(got[1].lngSize, 0);
  EXPECT_EQ(got[3].strFile, L"C:\\dir");

  // Cut anywhere: the listing ends with the streams whose headers and names are whole.
  for (size_t n = 0; n <= b.size(); ++n) {
    basNTFSStream::MemoryBackupReader cut(ByteView(b.data(), n));
    EXPECT_LE(basNTFSStream::EnumStreamsFrom(cut, L"x").size(), 4u);
  }
  // A claimed name of 4 GB is corrupt, not an allocation.
  Bytes lying = Backup({{4, L":a:$DATA", "abc"}});
  // Offset 16 is the name length, after kind (4 bytes), attributes (4) and data size (8).
  PutU32(lying, 16, 0xFFFFFFFFu);
  basNTFSStream::MemoryBackupReader lr(lying);
  EXPECT_TRUE(basNTFSStream::EnumStreamsFrom(lr, L"x").empty());
}

namespace {

// A backup source whose data is not held: stream sizes beyond 4 GB skip by
// count, as the platform's seek does.
class SparseBackup : public basNTFSStream::IBackupReader {
 public:
  struct Stream {
    uint32_t kind;
    std::wstring name;
    uint64_t size;
  };
  explicit SparseBackup(std::vector<Stream> s) : streams_(std::move(s)) {}
  // Hands out headers and names, never data. Each one is built when the one before has been used
  // up, and a single call may cross from a header into its name.
  size_t Read(uint8_t* buffer, size_t size) override {
    size_t total = 0;
    while (total < size) {
      if (pending_.empty()) {
        // While data of the current stream is still unskipped, no further header comes and the
        // call returns short, as at the end. A reader that skips too little therefore loses the
        // streams that follow.
        if (data_left_ > 0 || at_ >= streams_.size()) break;
        const auto& s = streams_[at_++];
        pending_.clear();
        AppendU32(pending_, s.kind);
        AppendU32(pending_, 0);
        AppendU64(pending_, s.size);
        AppendU32(pending_, static_cast<uint32_t>(s.name.size() * 2));
        AppendUtf16(pending_, s.name);
        data_left_ = s.size;
      }
      size_t n = std::min(size - total, pending_.size());
      std::copy(pending_.begin(), pending_.begin() + n, buffer + total);
      pending_.erase(pending_.begin(), pending_.begin() + n);
      total += n;
    }
    return total;
  }
  // Stops at the end of the current stream's data and returns how far it got, so a request that is
  // too large cannot run into the next header.
  uint64_t Seek(uint64_t bytes) override {
    uint64_t n = std::min(bytes, data_left_);
    data_left_ -= n;
    return n;
  }

 private:
  std::vector<Stream> streams_;
  size_t at_ = 0;
  // The bytes of the current header and name that have not been read yet.
  Bytes pending_;
  uint64_t data_left_ = 0;
};

}  // namespace

TEST(NTFSStream, SeeksPastStreamsLargerThan4GB) {
  // Both sizes break a 32-bit skip: 5,000,000,000 would shrink to 705,032,704, and 0x1'0000'0000
  // to 0, so ":after" would not be reached.
  SparseBackup r(
      {{1, L"", 5'000'000'000ULL}, {4, L":big:$DATA", 0x1'0000'0000ULL}, {4, L":after:$DATA", 1}});
  auto got = basNTFSStream::EnumStreamsFrom(r, L"x");
  EXPECT_EQ(Names(got), (std::vector<std::wstring>{L":big", L":after"}));
}

// Kinds 1, 5 and 10 have no text. The others are compared letter by letter.
TEST(NTFSStream, StreamTypeNames) {
  const std::map<uint32_t, std::wstring> names = {{1, L""},
                                                  {2, L"Extended Data"},
                                                  {3, L"Security Data"},
                                                  {4, L"Alternate Data"},
                                                  {5, L""},
                                                  {6, L"Proprety Data"},
                                                  {7, L"Object ID"},
                                                  {8, L"Reparse Data"},
                                                  {9, L"Sparse Block"},
                                                  {10, L""}};
  for (const auto& [kind, name] : names) EXPECT_EQ(basNTFSStream::GetStreamTypeName(kind), name);
}

namespace {

// A file system with named streams, in memory. Paths with ":" address streams.
class FakeStreams : public basNTFSStream::IStreamPlatform {
 public:
  struct InfoQuery : IStreamInfoQuery {
    Bytes answer;
    // Points at the fake's own counter, so the fake has to outlive the query.
    int* calls;
    Status Query(Bytes& buffer, size_t& filled) override {
      ++*calls;
      // Leaves buffer and filled untouched; the caller has to come back with a larger buffer.
      if (buffer.size() < answer.size()) return Status::kBufferTooSmall;
      std::copy(answer.begin(), answer.end(), buffer.begin());
      filled = answer.size();
      return Status::kOk;
    }
  };
  // The main data comes first, then the named streams in the map's sorted order, which the tests'
  // expected lists rely on. The count check comes before files[path], because that lookup would
  // create a missing file.
  std::unique_ptr<IStreamInfoQuery> OpenStreamInfo(const std::wstring& path) override {
    if (!files.count(path)) return nullptr;
    auto q = std::make_unique<InfoQuery>();
    q->calls = &query_calls;
    std::vector<InfoEntry> entries{{L"::$DATA", files[path].size()}};
    for (auto& [p, d] : files)
      if (p.starts_with(path + L":"))
        entries.push_back({p.substr(path.size()) + L":$DATA", d.size()});
    q->answer = StreamInformation(entries);
    return q;
  }
  std::unique_ptr<basNTFSStream::IBackupReader> OpenBackup(const std::wstring& path) override {
    if (!files.count(path)) return nullptr;
    std::vector<BackupStream> streams{{1, L"", ToString(files[path])}};
    for (auto& [p, d] : files)
      if (p.starts_with(path + L":"))
        streams.push_back({4, p.substr(path.size()) + L":$DATA", ToString(d)});
    // The reader works on bytes kept in backups, which live as long as the fake. The unique_ptr
    // holds them at a fixed address when the vector grows.
    backups.push_back(std::make_unique<Bytes>(Backup(streams)));
    return std::make_unique<basNTFSStream::MemoryBackupReader>(*backups.back());
  }
  std::optional<Bytes> ReadAll(const std::wstring& path) override {
    if (!files.count(path) || unreadable.count(path)) return std::nullopt;
    return files[path];
  }
  bool WriteAll(const std::wstring& path, const Bytes& data, int32_t& error) override {
    // Noted before the refusal below, so writes lists attempts, including those that fail.
    writes.push_back(path);
    if (unwritable.count(path)) {
      error = errors::kPermissionDenied;
      return false;
    }
    files[path] = data;
    return true;
  }
  bool CanOpen(const std::wstring& path) override { return files.count(path) > 0; }
  bool Remove(const std::wstring& path) override { return files.erase(path) > 0; }
  // An existing path keeps its content and gives false, because emplace does not replace.
  bool CreateNew(const std::wstring& path) override { return files.emplace(path, Bytes{}).second; }
  std::optional<uint32_t> VolumeFlags(const std::wstring& root) override {
    if (root == L"C:\\") return 0x4006F;
    if (root == L"F:\\") return 0x6;
    return std::nullopt;
  }

  static std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }

  std::map<std::wstring, Bytes> files;
  // Paths in unreadable still appear in listings; just reading their content fails.
  std::set<std::wstring> unreadable, unwritable;
  std::vector<std::wstring> writes;
  std::vector<std::unique_ptr<Bytes>> backups;
  int query_calls = 0;
};

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

TEST(NTFSStream, ListsThroughThePlatform) {
  FakeStreams fs;
  // Declared after fs and so destroyed before it, which keeps the platform from outliving its
  // fake.
  basNTFSStream::ScopedPlatform use(fs);
  fs.files[L"C:\\f.txt"] = B("main");
  EXPECT_TRUE(basNTFSStream::QueryStreamNames(L"C:\\f.txt").empty());
  EXPECT_TRUE(basNTFSStream::EnumStreams(L"C:\\f.txt").empty());
  // Enough long names that the first 4096-byte buffer is too small.
  std::vector<std::wstring> expected_query, expected_enum;
  for (int i = 0; i < 20; ++i) {
    // Three digits and 252 long characters make a 255-character name. With the colon and ":$DATA"
    // an entry takes 24 + 524 bytes, padded to 552, so twenty need 11,040. The numbers 100 to 119
    // sort the same as text, which matches the map's order.
    std::wstring name = L":" + std::to_wstring(100 + i) + kLong.substr(3);
    fs.files[L"C:\\f.txt" + name] = B("x");
    expected_query.push_back(name + L":$DATA");
    expected_enum.push_back(name);
  }
  EXPECT_EQ(Names(basNTFSStream::QueryStreamNames(L"C:\\f.txt")), expected_query);
  // The bare file took at least one query and this listing at least two, one refused for its
  // buffer and one with a larger buffer.
  EXPECT_GT(fs.query_calls, 2);
  EXPECT_EQ(Names(basNTFSStream::EnumStreams(L"C:\\f.txt")), expected_enum);
  EXPECT_TRUE(basNTFSStream::QueryStreamNames(L"C:\\missing").empty());
  EXPECT_TRUE(basNTFSStream::EnumStreams(L"C:\\missing").empty());
  EXPECT_TRUE(basNTFSStream::SupportsNamedStreams(L"C:\\"));
  EXPECT_FALSE(basNTFSStream::SupportsNamedStreams(L"F:\\"));
  EXPECT_FALSE(basNTFSStream::SupportsNamedStreams(L"Q:\\"));
}

TEST(NTFSStream, CopiesReadableStreamsAndSkipsTheRest) {
  FakeStreams fs;
  basNTFSStream::ScopedPlatform use(fs);
  fs.files[L"C:\\src"] = B("main");
  fs.files[L"C:\\src:a"] = B("alpha");
  fs.files[L"C:\\src:b"] = B("locked");
  fs.files[L"C:\\src:c"] = B("gamma");
  fs.files[L"C:\\src:d"] = B("delta");
  fs.files[L"C:\\dst"] = B("target");
  fs.unreadable.insert(L"C:\\src:b");
  fs.unwritable.insert(L"C:\\dst:c");

  // The result is true although two streams were not copied: a single failure does not stop the
  // rest.
  EXPECT_TRUE(basNTFSStream::CopyNTFSStreams(L"C:\\src", L"C:\\dst"));
  EXPECT_EQ(fs.files[L"C:\\dst:a"], B("alpha"));
  EXPECT_FALSE(fs.files.count(L"C:\\dst:b"));
  EXPECT_FALSE(fs.files.count(L"C:\\dst:c"));
  EXPECT_EQ(fs.files[L"C:\\dst:d"], B("delta"));
  EXPECT_EQ(fs.files[L"C:\\dst"], B("target"));
  // ":b" is missing because its read failed before a write was tried; ":c" was tried and refused,
  // and ":d" still followed.
  EXPECT_EQ(fs.writes, (std::vector<std::wstring>{L"C:\\dst:a", L"C:\\dst:c", L"C:\\dst:d"}));

  // A source on a network path gives false. A source on F:\, which has no named streams, gives
  // true and writes nothing.
  EXPECT_FALSE(basNTFSStream::CopyNTFSStreams(L"\\\\server\\share\\src", L"C:\\dst"));
  fs.writes.clear();
  fs.files[L"F:\\src"] = B("x");
  fs.files[L"F:\\src:a"] = B("x");
  EXPECT_TRUE(basNTFSStream::CopyNTFSStreams(L"F:\\src", L"C:\\dst"));
  EXPECT_TRUE(fs.writes.empty());
}

TEST(NTFSStream, ReadAndSaveThroughThePlatform) {
  FakeStreams fs;
  basNTFSStream::ScopedPlatform use(fs);
  fs.files[L"C:\\f"] = B("host");
  // Starts with a byte in it, to show that a failed read empties the buffer.
  Bytes data{1};
  EXPECT_FALSE(basNTFSStream::ReadStreamData(L"C:\\f:missing", data));
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(basNTFSStream::SaveStreamData(L"C:\\f:s", B("new stream")));
  // The backslash at the end is dropped, so this reads the stream ":s" saved above.
  EXPECT_TRUE(basNTFSStream::ReadStreamData(L"C:\\f:s\\", data));
  EXPECT_EQ(data, B("new stream"));
  EXPECT_EQ(fs.files[L"C:\\f"], B("host"));
  fs.unwritable.insert(L"C:\\f:locked");
  // A refused write comes out as an exception carrying the number that WriteAll put in error, not
  // as false.
  try {
    basNTFSStream::SaveStreamData(L"C:\\f:locked", B("x"));
    ADD_FAILURE() << "no error raised";
  } catch (const errors::KorvantaError& e) {
    EXPECT_EQ(e.number(), errors::kPermissionDenied);
  }
}

// The system's own platform on real files (Wine and POSIX): plain paths work
// like streams without a name.
TEST(NTFSStream, ReadsAndReplacesWholeFiles) {
  testing_support::TempFolder dir;
  const std::wstring f = dir / L"data.bin";
  Bytes data{9};
  EXPECT_FALSE(basNTFSStream::ReadStreamData(f, data));
  EXPECT_TRUE(data.empty());
  EXPECT_FALSE(basNTFSStream::CanOpenStream(f));

  EXPECT_TRUE(basNTFSStream::CreateEmptyStream(f));
  EXPECT_FALSE(basNTFSStream::CreateEmptyStream(f));
  EXPECT_TRUE(basNTFSStream::CanOpenStream(f));
  data = {9};
  EXPECT_TRUE(basNTFSStream::ReadStreamData(f, data));
  EXPECT_TRUE(data.empty());

  EXPECT_TRUE(basNTFSStream::SaveStreamData(f, B("a longer first content")));
  // Shorter than the content before it, so a tail left over from the old text would show.
  EXPECT_TRUE(basNTFSStream::SaveStreamData(f, B("short")));
  EXPECT_TRUE(basNTFSStream::ReadStreamData(f, data));
  EXPECT_EQ(data, B("short"));

  // Saving into a missing folder throws, while reading or removing a missing file just gives
  // false.
  EXPECT_THROW(basNTFSStream::SaveStreamData(dir / L"no\\such\\folder\\x", B("x")),
               errors::KorvantaError);
  EXPECT_TRUE(basNTFSStream::RemoveStream(f));
  EXPECT_FALSE(basNTFSStream::RemoveStream(f));
  EXPECT_TRUE(basNTFSStream::QueryStreamNames(dir.path() + L"missing").empty());
}
