/*
 * Tests the compressor from the bottom up: code lengths, canonical codes and run encoding first,
 * then whole streams. Small inputs are compared with streams written by hand through Bits.
 * SampleSet and CompressedSet build their data once, on first use, and the larger tests share it,
 * with each Compressed pointing back at its input. Those streams go through both inflaters and, on
 * platforms other than Windows, through Python's zlib and 7-Zip.
 */
#include "readers/codecs/deflate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

#include "codec_test_util.h"
#include "foundation/error_log.h"
#include "foundation/inflate64_file.h"
#include "readers/codecs/crc32.h"
#include "readers/codecs/huffman.h"
#include "readers/codecs/inflate64.h"

using basDeflate64File::CodeEntry;
using codec_test::Bits;

namespace {

// ---- Huffman code construction ------------------------------------------------

std::vector<uint32_t> Lengths(const std::vector<CodeEntry>& tree) {
  std::vector<uint32_t> l;
  for (const auto& e : tree) l.push_back(e.len);
  return l;
}

TEST(HuffmanTest, BuildCodeLengthsTieBreaksAndCompanion) {
  {
    std::vector<uint32_t> counts(10, 0);
    // Symbol 5 is the sole one in use, yet it does not get a lone code. Symbol 0 is added as its
    // companion, and the two share the one-bit codes 0 and 1.
    counts[5] = 3;
    std::vector<CodeEntry> tree(10);
    EXPECT_FALSE(basDeflate64File::BuildCodeLengths(tree, counts, 9, 15));
    EXPECT_EQ(tree[0].len, 1u);
    EXPECT_EQ(tree[0].code, 0u);
    EXPECT_EQ(tree[5].len, 1u);
    EXPECT_EQ(tree[5].code, 1u);
  }
  {
    std::vector<uint32_t> counts = {1, 1, 1};
    std::vector<CodeEntry> tree(3);
    EXPECT_FALSE(basDeflate64File::BuildCodeLengths(tree, counts, 2, 15));
    // With equal counts the lowest symbol gets the short code. The codes are then 0, 10 and 11 in
    // binary.
    EXPECT_EQ(Lengths(tree), (std::vector<uint32_t>{1, 2, 2}));
    EXPECT_EQ(tree[1].code, 2u);
    EXPECT_EQ(tree[2].code, 3u);
  }
  {
    std::vector<uint32_t> counts(5, 0);
    // With no symbol in use, BuildCodeLengths returns true and leaves the tree alone, so the
    // length 7 set here must survive.
    std::vector<CodeEntry> tree(5, CodeEntry{77, 7});
    EXPECT_TRUE(basDeflate64File::BuildCodeLengths(tree, counts, 4, 15));
    for (const auto& e : tree) EXPECT_EQ(e.len, 7u);
  }
}

TEST(HuffmanTest, LengthsAreLimitedAndStayComplete) {
  // Fibonacci counts make an unlimited tree 24 deep.
  for (int max_bits : {7, 15}) {
    std::vector<uint32_t> counts(26);
    uint32_t a = 1, b = 1;
    for (auto& c : counts) {
      c = a;
      uint32_t t = a + b;
      a = b;
      b = t;
    }
    std::vector<CodeEntry> tree(counts.size());
    ASSERT_FALSE(basDeflate64File::BuildCodeLengths(tree, counts,
                                                    static_cast<int>(counts.size()) - 1, max_bits));
    // The Kraft sum adds 2^-len over the symbols and is 1 when the code uses up all bit patterns,
    // as lengths 1, 2, 2 do with 0.5 + 0.25 + 0.25. The terms are powers of two, so the double
    // holds the sum exactly.
    double kraft = 0;
    uint32_t longest = 0;
    for (size_t s = 0; s < tree.size(); ++s) {
      ASSERT_GE(tree[s].len, 1u);
      longest = std::max(longest, tree[s].len);
      kraft += 1.0 / (1u << tree[s].len);
      if (s > 0) {
        // The counts never fall as s grows, so the lengths must never rise.
        EXPECT_LE(tree[s].len, tree[s - 1].len);  // more frequent, never longer
      }
    }
    EXPECT_LE(longest, static_cast<uint32_t>(max_bits));
    EXPECT_DOUBLE_EQ(kraft, 1.0);
  }
}

TEST(HuffmanTest, FixedCodesAreThoseOfRfc1951) {
  std::vector<uint8_t> lens(288, 8);
  std::fill(lens.begin() + 144, lens.begin() + 256, 9);
  std::fill(lens.begin() + 256, lens.begin() + 280, 7);
  std::vector<CodeEntry> tree(288);
  // Codes are handed out from the shortest length up. The 24 seven-bit codes run from 0 to 0x17,
  // so the eight-bit ones start at 24 * 2 = 0x30. Those cover symbols 0 to 143 up to 0xBF and 280
  // to 287 up to 0xC7, and the nine-bit ones start at 0xC8 * 2 = 0x190.
  EXPECT_EQ(basDeflate64File::AssignCanonicalCodes(tree, lens, 287), 0);
  EXPECT_EQ(tree[0].code, 0x30u);
  EXPECT_EQ(tree[143].code, 0xBFu);
  EXPECT_EQ(tree[144].code, 0x190u);
  EXPECT_EQ(tree[256].code, 0u);
  EXPECT_EQ(tree[279].code, 0x17u);
  EXPECT_EQ(tree[280].code, 0xC0u);

  // Three one-bit codes cannot exist, as one bit has two patterns. The result must be negative and
  // the table must stay as it was.
  std::vector<uint8_t> over = {1, 1, 1};
  std::vector<CodeEntry> untouched(3, CodeEntry{9, 9});
  EXPECT_LT(basDeflate64File::AssignCanonicalCodes(untouched, over, 2), 0);
  EXPECT_EQ(untouched[0].len, 9u);
}

// The code-length symbols the run encoding sends, as (symbol, extra value).
std::vector<std::pair<int, int>> RunEncoded(const std::vector<uint32_t>& lens,
                                            int* highest_out = nullptr) {
  std::vector<CodeEntry> tree(lens.size());
  for (size_t i = 0; i < lens.size(); ++i) tree[i].len = lens[i];
  // A code-length tree whose code of symbol s is s in five bits.
  std::vector<CodeEntry> cl(19);
  for (uint32_t s = 0; s < 19; ++s) cl[s] = CodeEntry{s, 5};
  int highest = static_cast<int>(lens.size()) - 1;
  // Both passes lower the highest index they are given past trailing zero lengths. Each gets its
  // own variable so that the check below can tell whether they agree; a difference would make the
  // counts describe other symbols than those sent.
  int scan_highest = highest;
  std::array<uint32_t, 19> counts{};
  basDeflate64File::ScanCodeLengths(tree, scan_highest, counts);
  basDeflate64File::BitWriter w;
  basDeflate64File::SendCodeLengths(tree, highest, cl, w);
  EXPECT_EQ(scan_highest, highest);
  if (highest_out) *highest_out = highest;
  w.Finish();
  // Read the bits back.
  const auto& bytes = w.bytes();
  size_t bit = 0;
  // Huffman codes are stored with their top bit first and extra values with their lowest bit
  // first, so the reader needs both orders.
  auto get = [&](int n, bool msb_first) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit) {
      uint32_t b = (bytes[bit / 8] >> (bit % 8)) & 1;
      v = msb_first ? (v << 1) | b : v | (b << i);
    }
    return static_cast<int>(v);
  };
  size_t total = 0;
  for (uint32_t c : counts) total += c;
  std::vector<std::pair<int, int>> out;
  // The counts of the scan pass say how many symbols to read, which keeps the padding bits added
  // by Finish from being taken for another symbol.
  while (out.size() < total) {
    int sym = get(5, true);
    int extra = sym == 16   ? get(2, false)
                : sym == 17 ? get(3, false)
                : sym == 18 ? get(7, false)
                            : 0;
    out.push_back({sym, extra});
  }
  EXPECT_LE(bit, bytes.size() * 8);
  return out;
}

TEST(HuffmanTest, RunEncodingOfCodeLengths) {
  using P = std::vector<std::pair<int, int>>;
  // Symbol 16 repeats the previous length 3 + extra times, so seven eights become one 8 and a
  // repeat of 3 + 3 = 6.
  EXPECT_EQ(RunEncoded({5, 8, 8, 8, 8, 8, 8, 8, 9}), (P{{5, 0}, {8, 0}, {16, 3}, {9, 0}}));
  std::vector<uint32_t> zeros(139, 0);
  zeros.push_back(1);
  // Symbol 18 covers 11 + extra zeros and ends at 11 + 127 = 138, so the 139th zero is sent by
  // itself.
  EXPECT_EQ(RunEncoded(zeros), (P{{18, 127}, {0, 0}, {1, 0}}));
  int highest = 0;
  // After the first 3 just two are left, fewer than the three a repeat needs, so they are sent
  // singly. The trailing zeros are dropped and the highest index becomes 2.
  EXPECT_EQ(RunEncoded({3, 3, 3, 0, 0, 0, 0}, &highest), (P{{3, 0}, {3, 0}, {3, 0}}));
  EXPECT_EQ(highest, 2);
  // Symbol 17 covers 3 + extra zeros, here 3 + 2 = 5.
  EXPECT_EQ(RunEncoded({0, 0, 0, 0, 0, 2, 2}), (P{{17, 2}, {2, 0}, {2, 0}}));
}

// ---- Compressor ------------------------------------------------------------------

std::vector<uint8_t> Deflate(std::vector<uint8_t> data, int level, bool deflate64) {
  basDeflate64File::DeflateBytes(data, static_cast<int16_t>(level), deflate64);
  return data;
}

TEST(DeflateTest, ExactOutputsOfSmallInputs) {
  // One final bit, two bits for block type 1 and the seven zero bits of end of block make ten
  // bits, padded to two bytes. The first byte is 1 + 2 = 3.
  EXPECT_EQ(Deflate({}, 6, false), (std::vector<uint8_t>{0x03, 0x00}));
  EXPECT_EQ(Deflate({}, 1, true), (std::vector<uint8_t>{0x03, 0x00}));
  // Level 0 stores: the header byte, the length 3 with its low byte first, its complement 0xFFFC,
  // then the bytes as they are.
  EXPECT_EQ(Deflate({'a', 'b', 'c'}, 0, false),
            (std::vector<uint8_t>{0x01, 3, 0, 0xFC, 0xFF, 'a', 'b', 'c'}));
  EXPECT_EQ(Deflate({}, 0, false), (std::vector<uint8_t>{0x01, 0, 0, 0xFF, 0xFF}));
  // A literal, 8 bytes at distance 1 (length code 262), a literal: the last
  // byte is never part of a match.
  EXPECT_EQ(
      Deflate(std::vector<uint8_t>(10, 'a'), 6, false),
      Bits().Put(1, 1).Put(1, 2).Fixed('a').Fixed(262).FixedDist(0).Fixed('a').Fixed(256).Done());
  EXPECT_EQ(Deflate({'x', 'y', 'z'}, 9, false),
            Bits().Put(1, 1).Put(1, 2).Fixed('x').Fixed('y').Fixed('z').Fixed(256).Done());
}

TEST(DeflateTest, BadLevelRaisesAndKeepsTheData) {
  std::vector<uint8_t> data = {1, 2, 3};
  // DeflateBytes works in place, so a rejected level must leave the caller's buffer untouched.
  EXPECT_THROW(basDeflate64File::DeflateBytes(data, 10, false), errors::KorvantaError);
  EXPECT_THROW(basDeflate64File::DeflateBytes(data, -1, false), errors::KorvantaError);
  EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3}));
}

struct Sample {
  std::string name;
  std::vector<uint8_t> data;
  // CompressedSet tries each of these levels twice, as plain DEFLATE and as Deflate64.
  std::vector<int> levels;
};

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

std::vector<uint8_t> TextBytes(size_t n) {
  auto text = codec_test::ReadFixture("corpus/text.bin");
  std::vector<uint8_t> v;
  v.reserve(n);
  uint8_t salt = 0;
  while (v.size() < n) {
    // In every second copy of the text the spaces become '!', so neighbouring copies differ.
    for (uint8_t c : text) v.push_back(c == ' ' ? static_cast<uint8_t>(' ' + (salt & 1)) : c);
    ++salt;
  }
  v.resize(n);
  return v;
}

std::vector<Sample> Samples() {
  std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<Sample> s;
  s.push_back({"empty", {}, all});
  s.push_back({"one", {'q'}, all});
  // A stored block holds at most 65,535 bytes, so the sizes 65,535 and 65,536 lie on either side
  // of the point where a second block is needed.
  s.push_back({"random65535", RandomBytes(65535, 1), {0, 1, 6}});
  s.push_back({"random65536", RandomBytes(65536, 2), {0, 6, 9}});
  s.push_back({"text65535", TextBytes(65535), all});
  s.push_back({"text65536", TextBytes(65536), {0, 4, 6}});
  std::vector<uint8_t> runs(70000, 'r');
  // A changing byte every 997 positions interrupts the long run, so matches have to stop and start
  // again.
  for (size_t i = 0; i < runs.size(); i += 997) runs[i] = static_cast<uint8_t>(i);
  s.push_back({"runs", runs, {1, 6, 9}});
  auto distant = RandomBytes(40000, 3);
  auto middle = RandomBytes(20000, 4);
  distant.insert(distant.end(), middle.begin(), middle.end());
  distant.insert(distant.end(), distant.begin(), distant.begin() + 40000);
  s.push_back({"far", distant, {6}});
  s.push_back({"text10M", TextBytes(10u << 20), {1}});
  s.push_back({"random10M", RandomBytes(10u << 20, 5), {6}});
  return s;
}

struct Compressed {
  std::string name;
  bool deflate64;
  std::vector<uint8_t> stream;
  // Points into the static vector of SampleSet, which is not changed after it is built, so the
  // pointer stays valid.
  const std::vector<uint8_t>* original;
};

const std::vector<Sample>& SampleSet() {
  static const std::vector<Sample> samples = Samples();
  return samples;
}

const std::vector<Compressed>& CompressedSet() {
  static const std::vector<Compressed> all = [] {
    std::vector<Compressed> v;
    for (const auto& s : SampleSet()) {
      for (bool d64 : {false, true}) {
        for (int level : s.levels) {
          // Names such as "text65535.d64.l6" later serve as map keys, file names and archive
          // member names, so they must be unique.
          v.push_back({s.name + (d64 ? ".d64" : "") + ".l" + std::to_string(level), d64,
                       Deflate(s.data, level, d64), &s.data});
        }
      }
    }
    return v;
  }();
  return all;
}

TEST(DeflateTest, EveryLevelDecodesWithTheProjectsInflaters) {
  for (const auto& c : CompressedSet()) {
    auto data = c.stream;
    EXPECT_EQ(
        basZipInflate64::Inflate(data, static_cast<int32_t>(c.original->size()) - 1, c.deflate64),
        0)
        << c.name;
    EXPECT_TRUE(data == *c.original) << c.name;
    // The second inflater is run on non-empty samples below 100,000 bytes. This leaves out "far",
    // which has exactly that size, and the two of 10 MiB.
    if (!c.original->empty() && c.original->size() < 100000) {
      data = c.stream;
      basInflate64File::InflateBytes(data, 0, c.deflate64);
      EXPECT_TRUE(data == *c.original) << c.name;
    }
  }
}

TEST(DeflateTest, CompressesLikeACompressor) {
  std::map<std::string, size_t> size;
  for (const auto& c : CompressedSet()) size[c.name] = c.stream.size();
  EXPECT_LT(size["text65535.l6"], 65535u / 3);
  EXPECT_LT(size["text65535.l9"], size["text65535.l1"]);
  // The ten spare bytes are room for two stored blocks, each with five bytes of header: 65,535
  // bytes in the first and one in the second.
  EXPECT_LE(size["random65536.l6"], 65536u + 10);  // falls back to stored blocks
  EXPECT_LT(size["runs.l9"], 3000u);
  // The repeated 40,000 bytes are beyond the 32,768 bytes plain DEFLATE can look back, so that
  // stream stays near 100,000 bytes. Deflate64 can come down to about 60,000, well under three
  // quarters of it.
  EXPECT_LT(size["far.d64.l6"], size["far.l6"] * 3 / 4);  // Deflate64 reaches 60,000 bytes back
  EXPECT_LT(size["text10M.l1"], (10u << 20) / 2);
}

#if !defined(_WIN32)
std::string HostPath(const std::wstring& p) {
  std::string s = text::ToUtf8(p);
  for (auto& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

// A ZIP archive of Deflate64 members (method 9), for 7-Zip to extract.
std::vector<uint8_t> ZipOf(const std::vector<const Compressed*>& members) {
  std::vector<uint8_t> zip, central;
  auto u16 = [](std::vector<uint8_t>& v, uint32_t x) {
    v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)});
  };
  auto u32 = [&](std::vector<uint8_t>& v, uint32_t x) { u16(v, x & 0xFFFF), u16(v, x >> 16); };
  cCRC32 crc;
  for (const auto* m : members) {
    // Taken before the local header is appended, because the central entry must hold the position
    // where that header starts.
    uint32_t offset = static_cast<uint32_t>(zip.size());
    uint32_t c = static_cast<uint32_t>(crc.CalcCRC32FileEx(*m->original));
    // The local header and the central entry share most of their fields in the same order, so one
    // pass writes both. The central entry alone gets the extra fields, and the local one is
    // followed by the compressed bytes.
    for (auto* v : {&zip, &central}) {
      u32(*v, v == &zip ? 0x04034b50 : 0x02014b50);
      if (v == &central) u16(*v, 21);
      u16(*v, 21), u16(*v, 0), u16(*v, 9), u16(*v, 0), u16(*v, 0x21);
      u32(*v, c), u32(*v, static_cast<uint32_t>(m->stream.size())),
          u32(*v, static_cast<uint32_t>(m->original->size()));
      u16(*v, static_cast<uint32_t>(m->name.size())), u16(*v, 0);
      if (v == &central) u16(*v, 0), u16(*v, 0), u16(*v, 0), u32(*v, 0), u32(*v, offset);
      v->insert(v->end(), m->name.begin(), m->name.end());
      if (v == &zip) v->insert(v->end(), m->stream.begin(), m->stream.end());
    }
  }
  // The end record needs the directory's start, so the size is read before the directory is
  // appended.
  uint32_t cd_offset = static_cast<uint32_t>(zip.size());
  zip.insert(zip.end(), central.begin(), central.end());
  u32(zip, 0x06054b50), u16(zip, 0), u16(zip, 0), u16(zip, static_cast<uint32_t>(members.size())),
      u16(zip, static_cast<uint32_t>(members.size()));
  u32(zip, static_cast<uint32_t>(central.size())), u32(zip, cd_offset), u16(zip, 0);
  return zip;
}

TEST(DeflateTest, ZlibAndSevenZipDecodeTheOutput) {
  testing_support::TempFolder dir;
  std::vector<const Compressed*> d64;
  for (const auto& c : CompressedSet()) {
    if (c.deflate64) {
      // zlib has no Deflate64 decoder, so these streams are collected for 7-Zip.
      d64.push_back(&c);
    } else {
      testing_support::WriteAll(dir / text::FromUtf8(c.name), c.stream);
    }
  }
  std::string folder = HostPath(dir.path());
  // The window value -15 means raw DEFLATE without a zlib header. The script fails if a stream
  // does not reach its end or has bytes left over. It takes the folder listing before writing its
  // ".out" files, so it does not try to decode them.
  std::string zlib_check =
      "python3 -c \"import sys,os,zlib\n"
      "for f in os.listdir(sys.argv[1]):\n"
      "  d=zlib.decompressobj(-15); p=os.path.join(sys.argv[1],f); "
      "r=d.decompress(open(p,'rb').read())+d.flush()\n"
      "  assert d.eof and not d.unused_data, f\n"
      "  open(p+'.out','wb').write(r)\n\" '" +
      folder + "'";
  ASSERT_EQ(std::system(zlib_check.c_str()), 0);
  for (const auto& c : CompressedSet()) {
    if (c.deflate64) continue;
    EXPECT_TRUE(testing_support::ReadAll(dir / text::FromUtf8(c.name + ".out")) == *c.original)
        << c.name;
  }

  // Written after the Python run, which reads whatever is in the folder as a DEFLATE stream.
  testing_support::WriteAll(dir / L"d64.zip", ZipOf(d64));
  std::string seven = "7z x -y -o'" + folder + "x' '" + folder + "d64.zip' >/dev/null";
  ASSERT_EQ(std::system(seven.c_str()), 0);
  for (const auto* c : d64) {
    EXPECT_TRUE(testing_support::ReadAll(dir / text::FromUtf8("x\\" + c->name)) == *c->original)
        << c->name;
  }
}
#endif

}  // namespace
