// The RAR 5 decoder and BLAKE2sp against independent answers: every RAR 5
// archive of the shared fixtures is walked with the header walker, each entry
// decoded (stored ones taken as they are, solid ones in order, split ones
// across their volumes) and compared byte for byte with what bsdtar and unar
// unpacked; the entry's CRC-32 and BLAKE2sp must hold. BLAKE2sp values come
// from Python's hashlib.blake2s built into the published tree.
#include "readers/rar/rar5_unpack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/text_codec.h"
#include "readers/archive/archive_test_util.h"
#include "readers/codecs/crc32.h"
#include "readers/rar/rar5_blake2sp.h"
#include "readers/rar/rar_format.h"
#include "readers/rar/unrar_api.h"
#include "support/test_support.h"

namespace {

using basRarFormat::RarEntry;
using basRarFormat::RarHeaderWalker;

std::wstring Rar5(const std::string& relative) { return archive_test::Fixture("rar5", relative); }

struct Piece {
  const std::vector<uint8_t>* file;
  uint64_t offset, size;
};

// An entry as the decoder sees it: its last header (which holds the whole
// entry's checksums) and its packed bytes, one piece per volume.
struct Entry {
  RarEntry header;
  std::vector<Piece> pieces;
};

enum class Outcome { kOk, kEncrypted, kRefused, kBadChecksum };

struct Result {
  std::string name;  // "/" separators, as the tools write it
  Outcome outcome = Outcome::kRefused;
  cRar5Unpack::Result decoder = cRar5Unpack::kDone;
  bool checked_blake2 = false;
  std::vector<uint8_t> bytes;
};

struct Archive {
  std::vector<std::vector<uint8_t>> volumes;
  std::vector<Entry> entries;
  bool header_refused = false;  // a damaged or unreadable header ended the walk
};

Archive Walk(const std::vector<std::string>& volume_names) {
  Archive a;
  for (const auto& v : volume_names)
    a.volumes.push_back(testing_support::ReadAll(Rar5("archives/" + v)));
  bool open_split = false;
  for (const auto& bytes : a.volumes) {
    RarHeaderWalker walker(basRarFormat::ReadFromMemory(bytes.data(), bytes.size()), bytes.size());
    if (walker.Open() != 0) {
      a.header_refused = true;
      break;
    }
    RarEntry e;
    int rc;
    while ((rc = walker.Next(e)) == 0) {
      if (e.directory) continue;
      const uint64_t have = e.data_offset < bytes.size() ? bytes.size() - e.data_offset : 0;
      const Piece piece{&bytes, e.data_offset, std::min(e.packed_size, have)};
      if (e.split_before && open_split) {
        a.entries.back().header = e;
        a.entries.back().pieces.push_back(piece);
      } else {
        a.entries.push_back({e, {piece}});
      }
      open_split = e.split_after;
    }
    if (rc != unrar_api::ERAR_END_ARCHIVE) a.header_refused = true;
  }
  return a;
}

// Packed bytes handed out in small, uneven pieces, as volumes and file reads would.
cRar5Unpack::Source PieceSource(const std::vector<Piece>& pieces, size_t& at, uint64_t& within) {
  return [&pieces, &at, &within](uint8_t* dst, size_t max) -> size_t {
    while (at < pieces.size() && within >= pieces[at].size) {
      ++at;
      within = 0;
    }
    if (at == pieces.size()) return 0;
    const Piece& p = pieces[at];
    const size_t n = static_cast<size_t>(std::min<uint64_t>({max, 777, p.size - within}));
    std::copy_n(p.file->data() + p.offset + within, n, dst);
    within += n;
    return n;
  };
}

bool ChecksumsHold(const RarEntry& h, const std::vector<uint8_t>& bytes, bool& checked_blake2) {
  if (h.has_crc && static_cast<uint32_t>(cCRC32().CalcCRC32FileEx(bytes)) != h.crc) return false;
  if (h.has_blake2) {
    cBlake2sp hash;
    hash.Update(bytes.data(), bytes.size());
    uint8_t digest[32];
    hash.Final(digest);
    if (!std::equal(digest, digest + 32, h.blake2)) return false;
    checked_blake2 = true;
  }
  return true;
}

std::vector<Result> Unpack(Archive& a, uint64_t max_window = cRar5Unpack::kDefaultMaxWindow) {
  std::vector<Result> out;
  cRar5Unpack unpack(max_window);
  for (const Entry& entry : a.entries) {
    const RarEntry& h = entry.header;
    Result r;
    r.name = text::ToUtf8(h.name);
    std::replace(r.name.begin(), r.name.end(), '\\', '/');
    if (h.redirection != 0) continue;  // a link: no data of its own
    if (h.encrypted) {
      r.outcome = Outcome::kEncrypted;
      out.push_back(std::move(r));
      continue;
    }
    if (h.method == 0) {
      for (const Piece& p : entry.pieces)
        r.bytes.insert(r.bytes.end(), p.file->begin() + p.offset,
                       p.file->begin() + p.offset + p.size);
      r.outcome = r.bytes.size() == h.unpacked_size ? Outcome::kOk : Outcome::kRefused;
    } else {
      r.decoder =
          unpack.BeginEntry(cRar5Unpack::DictionarySize(h.compression_info), h.solid,
                            h.unpacked_size, cRar5Unpack::AlgorithmVersion(h.compression_info));
      if (r.decoder == cRar5Unpack::kDone) {
        size_t at = 0;
        uint64_t within = 0;
        r.decoder = unpack.Decode(PieceSource(entry.pieces, at, within),
                                  [&r](const uint8_t* data, size_t size) {
                                    r.bytes.insert(r.bytes.end(), data, data + size);
                                    return true;
                                  });
      }
      // Never more than the header declares, whatever the data says.
      EXPECT_LE(r.bytes.size(), h.unpacked_size) << r.name;
      EXPECT_EQ(unpack.Produced(), r.bytes.size()) << r.name;
      r.outcome = r.decoder == cRar5Unpack::kDone ? Outcome::kOk : Outcome::kRefused;
    }
    if (r.outcome == Outcome::kOk && !ChecksumsHold(h, r.bytes, r.checked_blake2))
      r.outcome = Outcome::kBadChecksum;
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<std::string> ArchiveNames() {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(archive_test::HostPath(Rar5("archives"))))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The volumes of a set named by its first part; other names stand alone.
std::vector<std::string> VolumesOf(const std::string& name, const std::vector<std::string>& all) {
  const size_t part = name.find(".part01.rar");
  if (part == std::string::npos) return {name};
  std::vector<std::string> set;
  for (const auto& n : all)
    if (n.compare(0, part + 5, name, 0, part + 5) == 0) set.push_back(n);
  return set;
}

bool IsLaterVolume(const std::string& name) {
  return name.find(".part") != std::string::npos && name.find(".part01.rar") == std::string::npos;
}

// A regular file the tool wrote for an entry, if it wrote one (links are not compared).
bool ToolAnswer(const std::string& tool, const std::string& archive, const std::string& entry,
                std::vector<uint8_t>& bytes) {
  const std::wstring path = Rar5(tool + "/" + archive + "/" + entry);
  const auto host = archive_test::HostPath(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(host, ec))) return false;
  bytes = testing_support::ReadAll(path);
  return true;
}

TEST(Rar5Unpack, EveryEntryTheToolsUnpackIsDecodedToTheSameBytes) {
  const auto all = ArchiveNames();
  ASSERT_FALSE(all.empty());
  for (const auto& name : all) {
    if (IsLaterVolume(name)) continue;
    SCOPED_TRACE(name);
    Archive a = Walk(VolumesOf(name, all));
    for (const Result& r : Unpack(a)) {
      // Whatever is reported whole carries its checksums.
      EXPECT_NE(r.outcome, Outcome::kBadChecksum) << r.name << " (a damaged entry passed)";
      // Encrypted entries are refused, even where a tool wrote something.
      if (r.outcome == Outcome::kEncrypted) continue;
      for (const char* tool : {"bsdtar", "unar"}) {
        std::vector<uint8_t> answer;
        if (!ToolAnswer(tool, name, r.name, answer)) continue;
        EXPECT_EQ(r.outcome, Outcome::kOk)
            << r.name << " refused: " << text::ToUtf8(cRar5Unpack::Describe(r.decoder));
        EXPECT_TRUE(r.bytes == answer) << r.name << " differs from " << tool;
      }
    }
  }
}

// Damaged and hostile archives: each is refused somewhere (a header, an
// entry's data or its checksum) and nothing crashes or hangs.
TEST(Rar5Unpack, DamagedArchivesAreRefused) {
  const char* const damaged[] = {
      "bad_tables.rar",
      "block_size_is_too_small.rar",
      "decode_number_out_of_bounds_read.rar",
      "distance_overflow.rar",
      "invalid_dict_reference.rar",
      "leftshift1.rar",
      "leftshift2.rar",
      "loop_bug.rar",
      "truncated_huff.rar",
      "readtables_overflow.rar",
      "window_buf_and_size_desync.rar",
      "unpacked_size_exceeds_declared.rar",
  };
  for (const char* n : damaged) {
    const std::string name = std::string("test_read_format_rar5_") + n;
    SCOPED_TRACE(name);
    Archive a = Walk({name});
    const auto results = Unpack(a);
    const bool refused =
        a.header_refused || std::any_of(results.begin(), results.end(),
                                        [](const Result& r) { return r.outcome != Outcome::kOk; });
    EXPECT_TRUE(refused);
  }
}

// Volume sets, solid or not, with entries split across parts: unar answers
// for one only, so every entry must pass its own CRC-32 as well.
TEST(Rar5Unpack, VolumeSetsDecodeWholeWithTheirChecksums) {
  const auto all = ArchiveNames();
  for (const char* first : {"test_read_format_rar5_multiarchive.part01.rar",
                            "test_read_format_rar5_multiarchive_solid.part01.rar"}) {
    SCOPED_TRACE(first);
    Archive a = Walk(VolumesOf(first, all));
    ASSERT_GT(a.volumes.size(), 1u);
    const auto results = Unpack(a);
    ASSERT_FALSE(results.empty());
    for (const Result& r : results) EXPECT_EQ(r.outcome, Outcome::kOk) << r.name;
  }
}

TEST(Rar5Unpack, EncryptedEntriesAreNotDecoded) {
  for (const char* n :
       {"test_read_format_rar5_encrypted.rar", "test_read_format_rar5_solid_encrypted.rar"}) {
    SCOPED_TRACE(n);
    Archive a = Walk({n});
    const auto results = Unpack(a);
    ASSERT_FALSE(results.empty());
    EXPECT_TRUE(std::any_of(results.begin(), results.end(),
                            [](const Result& r) { return r.outcome == Outcome::kEncrypted; }));
  }
}

TEST(Rar5Unpack, Blake2spOfAnArchiveEntryIsChecked) {
  Archive a = Walk({"test_read_format_rar5_blake2.rar"});
  const auto results = Unpack(a);
  ASSERT_FALSE(results.empty());
  EXPECT_TRUE(results[0].checked_blake2);
  EXPECT_EQ(results[0].outcome, Outcome::kOk);
}

// The first compressed entry of an archive with its decoder, ready to decode.
struct FirstCompressed {
  Archive archive;
  const Entry* entry = nullptr;
  std::vector<uint8_t> whole;  // its bytes, decoded without limits
};

FirstCompressed Prepare(const std::string& name) {
  FirstCompressed f;
  f.archive = Walk({name});
  for (const Entry& e : f.archive.entries)
    if (e.header.method != 0 && !e.header.encrypted && !e.header.solid) {
      f.entry = &e;
      break;
    }
  return f;
}

cRar5Unpack::Result DecodeInto(cRar5Unpack& u, const Entry& e, uint64_t declared,
                               std::vector<uint8_t>& out, size_t stop_after = SIZE_MAX,
                               uint64_t packed_limit = UINT64_MAX) {
  const auto info = e.header.compression_info;
  auto r = u.BeginEntry(cRar5Unpack::DictionarySize(info), false, declared,
                        cRar5Unpack::AlgorithmVersion(info));
  if (r != cRar5Unpack::kDone) return r;
  std::vector<Piece> pieces = e.pieces;
  for (auto& p : pieces) {
    p.size = std::min(p.size, packed_limit);
    packed_limit -= p.size;
  }
  size_t at = 0;
  uint64_t within = 0;
  return u.Decode(PieceSource(pieces, at, within), [&](const uint8_t* data, size_t size) {
    out.insert(out.end(), data, data + size);
    return out.size() < stop_after;
  });
}

TEST(Rar5Unpack, OutputStopsAtTheDeclaredSizeTheReceiverOrTheEndOfTheData) {
  FirstCompressed f = Prepare("test_read_format_rar5_arm.rar");
  ASSERT_NE(f.entry, nullptr);
  cRar5Unpack u;
  ASSERT_EQ(DecodeInto(u, *f.entry, f.entry->header.unpacked_size, f.whole), cRar5Unpack::kDone);
  ASSERT_GT(f.whole.size(), 10000u);
  auto prefix = [&f](const std::vector<uint8_t>& part) {
    return std::equal(part.begin(), part.end(), f.whole.begin());
  };

  // A header that declares less gets exactly that much.
  std::vector<uint8_t> shorter;
  EXPECT_EQ(DecodeInto(u, *f.entry, 5000, shorter), cRar5Unpack::kDone);
  EXPECT_EQ(shorter.size(), 5000u);
  EXPECT_TRUE(prefix(shorter));

  // A receiver that has seen enough stops decoding.
  std::vector<uint8_t> stopped;
  EXPECT_EQ(DecodeInto(u, *f.entry, f.entry->header.unpacked_size, stopped, 1),
            cRar5Unpack::kStopped);
  EXPECT_LT(stopped.size(), f.whole.size());
  EXPECT_TRUE(prefix(stopped));
  // The stream is broken now: a solid entry cannot follow.
  EXPECT_EQ(u.BeginEntry(cRar5Unpack::DictionarySize(f.entry->header.compression_info), true, 10),
            cRar5Unpack::kNotReady);

  // Packed data cut short: what was decoded before the cut, then a refusal.
  std::vector<uint8_t> cut;
  EXPECT_EQ(DecodeInto(u, *f.entry, f.entry->header.unpacked_size, cut, SIZE_MAX,
                       f.entry->pieces[0].size / 2),
            cRar5Unpack::kTruncated);
  EXPECT_LT(cut.size(), f.whole.size());
  EXPECT_TRUE(prefix(cut));
}

TEST(Rar5Unpack, DictionaryAboveTheWindowCapIsRefused) {
  FirstCompressed f = Prepare("test_read_format_rar5_arm.rar");
  ASSERT_NE(f.entry, nullptr);
  const uint64_t dict = cRar5Unpack::DictionarySize(f.entry->header.compression_info);
  ASSERT_GE(dict, 128u * 1024);
  std::vector<uint8_t> out;
  cRar5Unpack small(dict - 1);
  EXPECT_EQ(DecodeInto(small, *f.entry, f.entry->header.unpacked_size, out),
            cRar5Unpack::kWindowTooLarge);
  EXPECT_TRUE(out.empty());
  cRar5Unpack exact(dict);
  EXPECT_EQ(DecodeInto(exact, *f.entry, f.entry->header.unpacked_size, out), cRar5Unpack::kDone);
}

TEST(Rar5Unpack, DictionarySizeFromTheCompressionField) {
  struct Case {
    uint64_t info;
    uint64_t size;
  } const cases[] = {
      {0 << 10, 128u * 1024},
      {3 << 10, 1u << 20},
      {15ull << 10, 4ull << 30},
      {16ull << 10, 0},                                 // beyond RAR 5.0
      {1 | (16ull << 10), 8ull << 30},                  // RAR 7 goes further
      {1 | (1ull << 10) | (16ull << 15), 384u * 1024},  // and in 1/32 steps
      {2, 0},                                           // an unknown version
  };
  for (const auto& c : cases) EXPECT_EQ(cRar5Unpack::DictionarySize(c.info), c.size) << c.info;
}

std::string Hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(digits[p[i] >> 4]);
    s.push_back(digits[p[i] & 15]);
  }
  return s;
}

TEST(Blake2sp, MatchesTheTreeBuiltFromBlake2s) {
  // Input byte i is (7i + 3) mod 251; lengths around the 64-byte stripe and
  // the 512-byte row.
  struct Case {
    size_t size;
    const char* digest;
  } const cases[] = {
      {0, "dd0e891776933f43c7d032b08a917e25741f8aa9a12c12e1cac8801500f2ca4f"},
      {1, "456da349adc8eaa1ee5fd8397d9c181c21a8e9173ad90f22613fd34e1d576d44"},
      {64, "fdf085ce974e8b8faf93fa550382d1fcfe943744924954dc445004d7807a64db"},
      {65, "7e2795c8d98965fe799660d6dbe4baac64a194ada95298253cbd19ebf0041663"},
      {511, "88caca50e8c7bab5146f41f3d865feaff89c0da476949044909dd2f88e1780eb"},
      {512, "c4b95164374d38e74afb4da11bf2dcc3f229811c06cfb0196a404fcb7cec0815"},
      {513, "7e060d7b0e891d654af7835b71edee577dd03e5a11cc34313e01ec69e910a782"},
      {1000, "763a8f5500435999f361527a9f30019a2c54cfdee59f06ccd4414cbc5ee2f819"},
      {4099, "e97cffbfa3a5e5a0eb34cc0b5e52c6c796b8284a7bedad2392c4662a7a8d07a3"},
      {70000, "181b1055153034bdb5949796e482fdb8b73a0b3af8f6ec2fd750d793838a5687"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> data(c.size);
    for (size_t i = 0; i < c.size; ++i) data[i] = static_cast<uint8_t>((i * 7 + 3) % 251);
    // Whole, and in uneven pieces.
    for (size_t step : {c.size + 1, size_t{1}, size_t{63}, size_t{600}}) {
      cBlake2sp h;
      for (size_t at = 0; at < c.size; at += step)
        h.Update(data.data() + at, std::min(step, c.size - at));
      uint8_t digest[32];
      h.Final(digest);
      EXPECT_EQ(Hex(digest, 32), c.digest) << c.size << " bytes in pieces of " << step;
    }
  }
}

}  // namespace
