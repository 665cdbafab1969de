// The PPMd decoder of RAR 3 archives against real archives made by the RAR
// archiver, with bsdtar's extraction as the answer; damaged and hostile
// streams must end in a refusal, never a fault or an endless run.
#include "readers/rar/rar_ppmd.h"

#include <cstdio>
#include <random>

#include <gtest/gtest.h>

#include "readers/archive/archive_test_util.h"
#include "readers/codecs/crc32.h"
#include "readers/rar/rar_format.h"
#include "readers/rar/rar_ppmd_driver.h"
#include "readers/rar/unrar_api.h"
#include "support/test_support.h"

namespace {

using rar_ppmd_test::ByteSource;
using rar_ppmd_test::PpmEnd;
using rar_ppmd_test::UnpackPpm;
using testing_support::ReadAll;

std::wstring Ppmd(const std::string& name) { return archive_test::Fixture("rar_ppmd", name); }

struct Packed {
  basRarFormat::RarEntry entry;
  std::vector<uint8_t> data;  // the packed bytes of every volume, joined
};

// The entry `name` of a set of volumes, found by the header walker.
Packed FindEntry(const std::vector<std::string>& volumes, const std::wstring& name) {
  Packed found;
  for (const auto& v : volumes) {
    const std::vector<uint8_t> file = ReadAll(Ppmd(v));
    basRarFormat::RarHeaderWalker walker(rar_ppmd_test::ReadFrom(file), file.size());
    EXPECT_EQ(walker.Open(), 0) << v;
    basRarFormat::RarEntry e;
    int rc;
    while ((rc = walker.Next(e)) == 0) {
      if (e.name != name) continue;
      EXPECT_LE(e.data_offset + e.packed_size, file.size());
      found.entry = e;
      found.data.insert(found.data.end(), file.begin() + e.data_offset,
                        file.begin() + e.data_offset + e.packed_size);
    }
    EXPECT_EQ(rc, unrar_api::ERAR_END_ARCHIVE) << v;
  }
  EXPECT_FALSE(found.data.empty()) << text::ToUtf8(name);
  return found;
}

uint32_t Crc(const std::vector<uint8_t>& b) { return ~crc32_detail::Update(0xFFFFFFFFu, b.data(), b.size()); }

const std::vector<std::string> kVolumes = {"test_read_format_rar_multivolume.part0003.rar",
                                           "test_read_format_rar_multivolume.part0004.rar"};

struct Case {
  std::wstring entry;
  std::string answer;
};

// Entries made of PPMd blocks only, one of them split over two volumes.
TEST(RarPpmd, UnpacksLikeBsdtar) {
  const Case cases[] = {
      {L"testdir\\test.txt", "testdir/test.txt"},
      {L"testdir\\LibarchiveAddingTest.html", "testdir/LibarchiveAddingTest.html"},
      {L"LibarchiveAddingTest.html", "LibarchiveAddingTest.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const Packed p = FindEntry(kVolumes, c.entry);
    ASSERT_EQ(p.entry.method, 5u);  // best
    ASSERT_TRUE(p.data[0] & 0x80) << "not a PPMd block";
    ByteSource in(p.data);
    std::vector<uint8_t> out;
    EXPECT_EQ(UnpackPpm(in, p.entry.unpacked_size, out), PpmEnd::kSize);
    EXPECT_EQ(out, ReadAll(Ppmd("answer/" + c.answer)));
    EXPECT_EQ(Crc(out), p.entry.crc);
  }
}

// This entry's first block is PPMd, then the archiver switched to LZ: what
// comes before the switch is the start of bsdtar's output.
TEST(RarPpmd, FirstBlockOfMixedEntryMatchesBsdtar) {
  const Packed p = FindEntry({"test_read_format_rar_ppmd_lzss_conversion.rar"},
                             L"ppmd_lzss_conversion_test.txt");
  ByteSource in(p.data);
  std::vector<uint8_t> out;
  ASSERT_EQ(UnpackPpm(in, p.entry.unpacked_size, out), PpmEnd::kLzSwitch);
  std::vector<uint8_t> head = ReadAll(Ppmd("answer/ppmd_lzss_conversion_head.txt"));
  ASSERT_GT(out.size(), 1000u);
  ASSERT_LE(out.size(), head.size());
  head.resize(out.size());
  EXPECT_EQ(out, head);
}

// Cut short anywhere, the stream ends in a refusal before the full output.
TEST(RarPpmd, TruncatedStreamFails) {
  const Packed p = FindEntry(kVolumes, L"testdir\\LibarchiveAddingTest.html");
  for (size_t keep : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{100}, p.data.size() / 2,
                      p.data.size() - 20}) {
    SCOPED_TRACE(keep);
    ByteSource in(p.data.data(), keep);
    std::vector<uint8_t> out;
    EXPECT_EQ(UnpackPpm(in, p.entry.unpacked_size, out), PpmEnd::kBad);
    EXPECT_LT(out.size(), p.entry.unpacked_size);
  }
}

// Changed bytes give wrong output or a refusal, never a fault; the run ends.
TEST(RarPpmd, DamagedStreamNeverFaults) {
  const Packed p = FindEntry(kVolumes, L"testdir\\LibarchiveAddingTest.html");
  const std::vector<uint8_t> want = ReadAll(Ppmd("answer/testdir/LibarchiveAddingTest.html"));
  std::mt19937 rng(5);
  for (int round = 0; round < 24; round++) {
    std::vector<uint8_t> bad = p.data;
    const size_t at = 3 + rng() % (bad.size() / 2);
    bad[at] ^= static_cast<uint8_t>(1 + rng() % 255);
    if (round % 4 == 0) bad[1] = static_cast<uint8_t>(rng());  // model size too
    ByteSource in(bad);
    std::vector<uint8_t> out;
    const PpmEnd end = UnpackPpm(in, p.entry.unpacked_size, out, size_t{25} << 20);
    EXPECT_FALSE(end == PpmEnd::kSize && out == want) << "byte " << at;
  }
}

// Archives made to break other PPMd decoders: their packed bytes, read from
// every offset, never fault.
TEST(RarPpmd, HostileArchivesNeverFault) {
  for (const char* name : {"test_read_format_rar_ppmd_use_after_free.rar",
                           "test_read_format_rar_ppmd_use_after_free2.rar"}) {
    const std::vector<uint8_t> file = ReadAll(Ppmd(name));
    for (size_t from = 0; from < file.size(); from++) {
      ByteSource in(file.data() + from, file.size() - from);
      std::vector<uint8_t> out;
      UnpackPpm(in, 1 << 20, out, size_t{8} << 20);
    }
  }
}

// Lines of words from a fixed vocabulary: text of the kind PPMd is chosen for.
std::vector<uint8_t> WordText(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> words;
  for (int i = 0; i < 3000; i++) {
    std::string w;
    for (int n = 2 + static_cast<int>(rng() % 9); n > 0; n--) w.push_back(static_cast<char>('a' + rng() % 26));
    words.push_back(w);
  }
  std::vector<uint8_t> text;
  while (text.size() < size) {
    // Zipf-like choice: a few words are common, most are rare.
    const size_t r = rng() % words.size();
    const std::string& w = words[(r * r) / words.size()];
    text.insert(text.end(), w.begin(), w.end());
    text.push_back(rng() % 12 == 0 ? '\n' : ' ');
  }
  text.resize(size);
  return text;
}

#ifndef _WIN32
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// A RAR 1.5-4 block: CRC-16 (low half of the CRC-32), type, flags, size, body.
void Block(std::vector<uint8_t>& out, uint8_t type, uint16_t flags, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> rest = {type};
  Put16(rest, flags);
  Put16(rest, static_cast<uint32_t>(7 + body.size()));
  rest.insert(rest.end(), body.begin(), body.end());
  Put16(out, Crc(rest) & 0xFFFF);
  out.insert(out.end(), rest.begin(), rest.end());
}

// A RAR 3 archive of one entry whose packed bytes are `packed` (method 5,
// unpack version 2.9).
std::vector<uint8_t> Rar3Archive(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& text) {
  std::vector<uint8_t> out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
  Block(out, 0x73, 0, {0, 0, 0, 0, 0, 0});
  const std::string name = "words.txt";
  std::vector<uint8_t> body;
  Put32(body, static_cast<uint32_t>(packed.size()));
  Put32(body, static_cast<uint32_t>(text.size()));
  body.push_back(2);  // made on Windows
  Put32(body, Crc(text));
  Put32(body, 0x58B16A05);  // 2024-05-17 12:30:10
  body.push_back(29);
  body.push_back(0x35);
  Put16(body, static_cast<uint32_t>(name.size()));
  Put32(body, 0x20);
  body.insert(body.end(), name.begin(), name.end());
  Block(out, 0x74, 0x8000, body);
  out.insert(out.end(), packed.begin(), packed.end());
  Block(out, 0x7B, 0x4000, {});
  return out;
}

std::vector<uint8_t> BsdtarUnpack(const std::wstring& archive) {
  const std::string cmd = "bsdtar -xOf '" + archive_test::HostPath(archive).string() + "' 2>/dev/null";
  std::vector<uint8_t> out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(f);
  return out;
}
#endif

// Streams of our own encoder (the decoder's model run the other way) with
// small models on long text, so the model fills its memory, merges free
// blocks and restarts many times: libarchive's reader (through bsdtar) must
// unpack them to the text, as must our decoder. Under Wine only the second.
TEST(RarPpmd, SmallModelStreamsUnpackLikeBsdtar) {
  struct RoundCase {
    int order;
    int mb;
    size_t size;
  };
  const RoundCase cases[] = {{8, 1, 500000}, {16, 1, 300000}, {4, 1, 400000}, {2, 2, 200000}};
#ifndef _WIN32
  testing_support::TempFolder tmp;
#endif
  unsigned seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE("order " + std::to_string(c.order) + ", " + std::to_string(c.mb) + " MB");
    const std::vector<uint8_t> text = WordText(c.size, seed++);
    constexpr int kEsc = 0xFF;  // not in the text
    rarcodec::cRarPpmdEncoder enc(c.order, c.mb, kEsc);
    for (uint8_t b : text) ASSERT_TRUE(enc.Put(b));
    ASSERT_TRUE(enc.Put(kEsc));
    ASSERT_TRUE(enc.Put(2));  // end of the entry
    const std::vector<uint8_t> packed = enc.Finish();
    ASSERT_FALSE(packed.empty());
    ASSERT_LT(packed.size(), text.size() * 3 / 5);

    ByteSource in(packed);
    std::vector<uint8_t> out;
    EXPECT_EQ(UnpackPpm(in, text.size() + 1, out), PpmEnd::kEndMark);
    EXPECT_TRUE(out == text);
#ifndef _WIN32
    const std::wstring path = tmp / L"words.rar";
    testing_support::WriteAll(path, Rar3Archive(packed, text));
    EXPECT_TRUE(BsdtarUnpack(path) == text);
#endif
  }
}

struct HeaderCase {
  const char* what;
  std::vector<uint8_t> bytes;
  size_t cap;
  bool ok;
};

TEST(RarPpmd, BlockHeader) {
  const HeaderCase cases[] = {
      {"order 8, 25 MB", {0xA7, 0x18, 1, 2, 3, 4}, size_t{32} << 20, true},
      {"escape byte given", {0xE7, 0x00, 0x11, 1, 2, 3, 4}, size_t{1} << 20, true},
      {"order 64 (last)", {0xBF, 0x00, 1, 2, 3, 4}, size_t{1} << 20, true},
      {"memory over the cap", {0xA7, 0xFF, 1, 2, 3, 4}, size_t{16} << 20, false},
      {"memory one MB over the cap", {0xA7, 0x10, 1, 2, 3, 4}, size_t{16} << 20, false},
      {"order 1", {0xA0, 0x00, 1, 2, 3, 4}, size_t{1} << 20, false},
      {"continue without a model", {0x87, 1, 2, 3, 4}, size_t{1} << 20, false},
      {"empty", {}, size_t{1} << 20, false},
      {"no memory byte", {0xA7}, size_t{1} << 20, false},
      {"no escape byte", {0xE7, 0x00}, size_t{1} << 20, false},
      {"range decoder cut short", {0xA7, 0x00, 1, 2, 3}, size_t{1} << 20, false},
  };
  for (const auto& c : cases) {
    ByteSource in(c.bytes);
    rarcodec::cRarPpmd ppm(c.cap);
    int esc = 2;
    EXPECT_EQ(ppm.DecodeInit(in, esc), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(ppm.DecodeChar(), -1) << c.what;
    }
  }
}

// A block without the reset flag continues the model of the previous one; the
// escape byte changes only when the block gives one.
TEST(RarPpmd, NextBlockContinuesModel) {
  rarcodec::cRarPpmd ppm(size_t{1} << 20);
  const std::vector<uint8_t> first = {0xA7, 0x00, 0x40, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> second = {0x07, 0x40, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> third = {0x47, 0x33, 0x40, 0, 0, 0, 0, 0};
  int esc = 2;
  ByteSource a(first), b(second), c(third);
  ASSERT_TRUE(ppm.DecodeInit(a, esc));
  EXPECT_GE(ppm.DecodeChar(), 0);
  EXPECT_TRUE(ppm.DecodeInit(b, esc));
  EXPECT_EQ(esc, 2);
  EXPECT_GE(ppm.DecodeChar(), 0);
  EXPECT_TRUE(ppm.DecodeInit(c, esc));
  EXPECT_EQ(esc, 0x33);
}

}  // namespace
