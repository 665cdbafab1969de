// Both inflaters of the program (the archive readers' basZipInflate64 and the
// foundation's basInflate64File) against zlib and 7-Zip output, and the
// archive decoder's status and message table.
#include <gtest/gtest.h>

#include <algorithm>

#include "codec_test_util.h"
#include "foundation/error_log.h"
#include "foundation/inflate64_file.h"
#include "readers/codecs/inflate64.h"

using codec_test::Bits;

namespace {

// Collects the archive decoder's messages by being its current reader for as long as it lives. The
// destructor sets the reader to null and does not restore an earlier one, so two logs must not
// overlap.
class MessageLog : public basZipInflate64::ErrorReceiver {
 public:
  MessageLog() { basZipInflate64::SetCurrentReader(this); }
  ~MessageLog() override { basZipInflate64::SetCurrentReader(nullptr); }
  void OnError(const std::wstring& message) override { messages.push_back(message); }
  std::vector<std::wstring> messages;
};

TEST(InflateTest, ZlibStreamsOfEveryLevelAndStrategyDecode) {
  MessageLog log;
  auto rows = codec_test::Manifest("zlib/manifest.txt");
  // A missing or shortened manifest must fail here, as the loop would pass with few rows or none.
  ASSERT_GE(rows.size(), 100u);
  for (const auto& r : rows) {
    auto original = codec_test::ReadFixture("corpus/" + r[1] + ".bin");
    auto stream = codec_test::ReadFixture("zlib/" + r[0]);
    for (bool deflate64 : {false, true}) {
      // The switch changes only what code 285 means; these corpora hold no
      // 258-byte repeats, so their streams never use it.
      if (deflate64 && r[1] != "text" && r[1] != "random" && r[1] != "binary") continue;
      // Inflate replaces the compressed bytes with the output, so each run starts from a fresh
      // copy.
      auto data = stream;
      int32_t status =
          basZipInflate64::Inflate(data, static_cast<int32_t>(original.size()) - 1, deflate64);
      EXPECT_EQ(status, 0) << r[0];
      EXPECT_TRUE(data == original) << r[0] << " deflate64=" << deflate64;
    }
    if (!original.empty()) {
      auto data = stream;
      // The size given here need not match the output: other tests pass 0 or the true size and
      // expect the whole output too.
      EXPECT_EQ(basInflate64File::InflateBytes(data, 100000, false), 0) << r[0];
      EXPECT_TRUE(data == original) << r[0];
    }
  }
  EXPECT_TRUE(log.messages.empty());
}

// Streams read piece by piece (pieces of 1 byte to 100 KiB) decode as the
// whole buffer does and say where they ended; the decoder never asks for
// more than its own small buffer, whatever the stream's size.
TEST(InflateTest, StreamedInputDecodesLikeWholeInput) {
  MessageLog log;
  auto rows = codec_test::Manifest("zlib/manifest.txt");
  ASSERT_GE(rows.size(), 100u);
  size_t k = 0;
  for (const auto& r : rows) {
    const auto original = codec_test::ReadFixture("corpus/" + r[1] + ".bin");
    auto stream = codec_test::ReadFixture("zlib/" + r[0]);
    // Bytes after the stream are not part of it.
    stream.insert(stream.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    // The piece size changes with each row. With at least 100 rows, each of the four sizes is used
    // 25 times or more.
    const size_t piece = std::vector<size_t>{1, 7, 4096, 100000}[k++ % 4];
    size_t at = 0, largest = 0;
    auto source = [&](uint8_t* buf, size_t room) {
      largest = std::max(largest, room);
      // The source may return fewer bytes than there is room for without meaning the end; a return
      // of 0, once at has reached the stream's size, does.
      const size_t n = std::min({room, piece, stream.size() - at});
      std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), n, buf);
      at += n;
      return n;
    };
    std::vector<uint8_t> out;
    auto sink = [&](const uint8_t* p, size_t n) {
      out.insert(out.end(), p, p + n);
      return true;
    };
    auto res = basZipInflate64::InflateFrom(source, false, sink);
    EXPECT_TRUE(res.complete) << r[0];
    // The decoder may have read ahead into the four bytes added above, but consumed must count
    // just those of the stream.
    EXPECT_EQ(res.consumed, stream.size() - 4) << r[0];
    EXPECT_TRUE(out == original) << r[0];
    // The largest request allowed is 256 KiB.
    EXPECT_LE(largest, size_t{1} << 18) << r[0];
  }
  EXPECT_TRUE(log.messages.empty());
}

// A stream decoded from within another stream's sink (the bytes handed over
// still in the outer decoder's buffer) leaves those bytes as they were, and
// both come out whole.
TEST(InflateTest, StreamDecodedWithinAnotherStreamsSink) {
  MessageLog log;
  auto rows = codec_test::Manifest("zlib/manifest.txt");
  ASSERT_GE(rows.size(), 2u);
  // The two largest outputs, for the most bytes either decoder could spoil.
  std::vector<std::pair<size_t, size_t>> sizes;  // (output size, row)
  for (size_t k = 0; k < rows.size(); ++k)
    sizes.emplace_back(codec_test::ReadFixture("corpus/" + rows[k][1] + ".bin").size(), k);
  // Sorting through reverse iterators puts the largest output first; among equal sizes the higher
  // row number comes first.
  std::sort(sizes.rbegin(), sizes.rend());
  const auto& outer_row = rows[sizes[0].second];
  const auto& inner_row = rows[sizes[1].second];
  const auto outer_original = codec_test::ReadFixture("corpus/" + outer_row[1] + ".bin");
  const auto inner_original = codec_test::ReadFixture("corpus/" + inner_row[1] + ".bin");
  const auto outer_stream = codec_test::ReadFixture("zlib/" + outer_row[0]);
  const auto inner_stream = codec_test::ReadFixture("zlib/" + inner_row[0]);
  // An empty outer output could leave the sink uncalled, and then the inner stream would not be
  // decoded at all.
  ASSERT_FALSE(outer_original.empty());
  std::vector<uint8_t> outer, inner;
  auto inner_sink = [&](const uint8_t* p, size_t n) {
    inner.insert(inner.end(), p, p + n);
    return true;
  };
  auto outer_sink = [&](const uint8_t* p, size_t n) {
    // Nothing has been collected on the first call, so the inner decode runs once, and before p is
    // copied. If the two decoders shared a buffer, the bytes at p would change here and the
    // comparison of the outer output would fail.
    if (outer.empty())
      EXPECT_TRUE(
          basZipInflate64::InflateTo(inner_stream.data(), inner_stream.size(), false, inner_sink)
              .complete);
    outer.insert(outer.end(), p, p + n);
    return true;
  };
  EXPECT_TRUE(basZipInflate64::InflateTo(outer_stream.data(), outer_stream.size(), false, outer_sink)
                  .complete);
  EXPECT_TRUE(outer == outer_original) << outer_row[0];
  EXPECT_TRUE(inner == inner_original) << inner_row[0];
  EXPECT_TRUE(log.messages.empty());
}

TEST(InflateTest, SevenZipDeflate64MembersDecodeLike7zX) {
  MessageLog log;
  int checked = 0;
  for (const auto& r : codec_test::Manifest("deflate64/manifest.txt")) {
    if (r[1] != "9") continue;  // 7-Zip stored the incompressible member
    auto expected = codec_test::ReadFixture("deflate64_expected/" + r[4]);
    auto data = codec_test::ReadFixture("deflate64/" + r[0]);
    // Both inflaters work in place, so the second needs its own copy of the compressed member.
    auto stream = data;
    EXPECT_EQ(basZipInflate64::Inflate(data, static_cast<int32_t>(expected.size()) - 1, true), 0)
        << r[0];
    EXPECT_TRUE(data == expected) << r[0];
    EXPECT_EQ(basInflate64File::InflateBytes(stream, 0, true), 0) << r[0];
    EXPECT_TRUE(stream == expected) << r[0];
    ++checked;
  }
  // The exact number catches a manifest whose members were all skipped or partly lost.
  EXPECT_EQ(checked, 9);
  EXPECT_TRUE(log.messages.empty());
}

// One stream and what both inflaters must make of it. Status and message are separate results:
// some damaged streams give status 0 and a message, others a negative status and no message.
struct StatusCase {
  const char* what;
  std::vector<uint8_t> stream;
  int32_t expected_size;
  int32_t status;
  std::wstring message;  // empty: none
  std::string output;    // "<unchanged>": the buffer keeps the compressed bytes
  int file_result;       // basInflate64File's result, or -1 when it raises
  std::string file_output;
};

std::vector<StatusCase> StatusCases() {
  std::vector<StatusCase> cases;
  cases.push_back({"stored block of three bytes",
                   Bits().Put(1, 1).Put(0, 2).Bytes({3, 0, 0xFC, 0xFF, 'a', 'b', 'c'}).Done(), 3, 0,
                   L"", "abc", 0, "abc"});
  // The complement of length 3 is 0xFFFC, but the stream holds 0xFF00. Both inflaters still return
  // the bytes; the foundation's result 254 is -2 as an unsigned byte.
  cases.push_back({"stored NLEN wrong: copied, status -2",
                   Bits().Put(1, 1).Put(0, 2).Bytes({3, 0, 0x00, 0xFF, 'a', 'b', 'c'}).Done(), 3,
                   -2, L"", "abc", 254, "abc"});
  // The bytes of the first block are kept although the second has an invalid type. The
  // foundation's result 255 is again the status, -1, as a byte.
  cases.push_back(
      {"block type 3 after a stored block",
       Bits().Put(0, 1).Put(0, 2).Bytes({2, 0, 0xFD, 0xFF, 'h', 'i'}).Put(1, 1).Put(3, 2).Done(),
       10, -1, L"", "hi", 255, "hi"});
  // The block claims nine bytes and two follow. Those two are not returned: one inflater gives an
  // empty buffer, the other raises.
  cases.push_back({"stored block longer than the input",
                   Bits().Put(1, 1).Put(0, 2).Bytes({9, 0, 0xF6, 0xFF, 'a', 'b'}).Done(), 9, -1,
                   L"", "", -1, ""});
  // A stored block that would pass the expected size is refused whole, not cut to two bytes. In a
  // compressed block the output is cut instead, as "more output than expected" shows.
  cases.push_back({"stored block longer than the expected size",
                   Bits().Put(1, 1).Put(0, 2).Bytes({3, 0, 0xFC, 0xFF, 'a', 'b', 'c'}).Done(), 2,
                   -1, L"", "", 0, "abc"});
  // The output is already full when the last block is read; a block that adds nothing must still
  // end in success.
  cases.push_back({"final empty stored block after data",
                   Bits()
                       .Put(0, 1)
                       .Put(1, 2)
                       .Fixed('o')
                       .Fixed('k')
                       .Fixed(256)
                       .Put(1, 1)
                       .Put(0, 2)
                       .Bytes({0, 0, 0xFF, 0xFF})
                       .Done(),
                   2, 0, L"", "ok", 0, "ok"});
  // Fixed codes: "abc", then length 6 (code 260) at distance 3 (code 2).
  cases.push_back({"overlapping back-reference",
                   Bits()
                       .Put(1, 1)
                       .Put(1, 2)
                       .Fixed('a')
                       .Fixed('b')
                       .Fixed('c')
                       .Fixed(260)
                       .FixedDist(2)
                       .Fixed(256)
                       .Done(),
                   9, 0, L"", "abcabcabc", 0, "abcabcabc"});
  // The three header bits and three eight-bit codes make 27 bits, padded to 32. The five zero bits
  // left are too few for the seven-bit end-of-block code, so the input really runs out. The status
  // is still 0, and the message alone reports it.
  cases.push_back({"stream ends inside a block",
                   Bits().Put(1, 1).Put(1, 2).Fixed('a').Fixed('b').Fixed('c').Done(), 9, 0,
                   L"不正常的文件结束", "abc", -1, ""});
  // The copy of six bytes is cut after two, which fills the five expected bytes with "abcab". The
  // foundation's inflater returns all nine.
  cases.push_back({"more output than expected",
                   Bits()
                       .Put(1, 1)
                       .Put(1, 2)
                       .Fixed('a')
                       .Fixed('b')
                       .Fixed('c')
                       .Fixed(260)
                       .FixedDist(2)
                       .Fixed(256)
                       .Done(),
                   5, 0, L"不正确的解压大小", "abcab", 0, "abcabcabc"});
  // Distance code 1 means two bytes back, but just one byte has been written. The archive decoder
  // then leaves the caller's compressed bytes in place and reports by message.
  cases.push_back({"back-reference before the start",
                   Bits().Put(1, 1).Put(1, 2).Fixed('a').Fixed(257).FixedDist(1).Fixed(256).Done(),
                   4, 0, L"回溯距离超出了已解压的数据", "<unchanged>", -1, ""});
  // The distance code after 286 is still read from the stream, though nothing is copied; otherwise
  // its bits would be taken for the next symbol and 'b' would not come out.
  cases.push_back(
      {"codes 286 and 287 copy nothing",
       Bits().Put(1, 1).Put(1, 2).Fixed('a').Fixed(286).FixedDist(0).Fixed('b').Fixed(256).Done(),
       2, 0, L"", "ab", 0, "ab"});
  return cases;
}

TEST(InflateTest, StatusTable) {
  for (const auto& c : StatusCases()) {
    // A new log for each case, so messages of one case cannot count for the next.
    MessageLog log;
    auto data = c.stream;
    EXPECT_EQ(basZipInflate64::Inflate(data, c.expected_size - 1, false), c.status) << c.what;
    std::string got(data.begin(), data.end());
    std::string want =
        c.output == "<unchanged>" ? std::string(c.stream.begin(), c.stream.end()) : c.output;
    EXPECT_EQ(got, want) << c.what;
    if (c.message.empty()) {
      EXPECT_TRUE(log.messages.empty()) << c.what;
    } else {
      EXPECT_EQ(log.messages, std::vector<std::wstring>{c.message}) << c.what;
    }
    // The foundation's inflater has no expected size: it returns all it
    // decodes, or raises for what the callers must treat as missing data.
    data = c.stream;
    if (c.file_result < 0) {
      EXPECT_THROW(basInflate64File::InflateBytes(data, c.expected_size, false),
                   errors::KorvantaError)
          << c.what;
      // When it raises, the buffer must still hold the compressed bytes.
      EXPECT_EQ(data, c.stream) << c.what;
    } else {
      EXPECT_EQ(basInflate64File::InflateBytes(data, c.expected_size, false), c.file_result)
          << c.what;
      EXPECT_EQ(std::string(data.begin(), data.end()), c.file_output) << c.what;
    }
  }
}

TEST(InflateTest, DynamicBlocksWithLoneOrNoDistanceCode) {
  // Literals 'a', 'b', end of block and length code 257 (3 bytes), two bits each.
  std::vector<int> lit(258, 0);
  // Four two-bit codes use up all patterns. In symbol order 'a' gets 0, 'b' 1, end of block 2 and
  // length code 257 gets 3.
  lit['a'] = lit['b'] = lit[256] = lit[257] = 2;
  {
    Bits b;
    // A single one-bit code leaves the pattern 1 unused, so it is incomplete, but DEFLATE allows
    // it for distances.
    auto codes = codec_test::DynamicHeader(b, true, lit, {1});  // one distance code of one bit
    b.Code(codes.lit['a'], 2)
        .Code(codes.lit['b'], 2)
        .Code(codes.lit[257], 2)
        .Code(0, 1)
        .Code(codes.lit[256], 2);
    auto data = b.Done();
    auto stream = data;
    MessageLog log;
    EXPECT_EQ(basZipInflate64::Inflate(data, 4, false), 0);
    // After "ab" the copy takes three bytes at distance 1 and so repeats the 'b' three times. That
    // makes five bytes, hence the last index 4 above.
    EXPECT_EQ(std::string(data.begin(), data.end()), "abbbb");
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(basInflate64File::InflateBytes(stream, 0, false), 0);
    EXPECT_EQ(std::string(stream.begin(), stream.end()), "abbbb");
  }
  {
    Bits b;
    // The header cannot announce zero distance lengths, so a block of literals alone sends one
    // length of 0.
    auto codes = codec_test::DynamicHeader(b, true, lit, {0});  // no distance codes
    b.Code(codes.lit['b'], 2).Code(codes.lit['a'], 2).Code(codes.lit[256], 2);
    auto data = b.Done();
    MessageLog log;
    EXPECT_EQ(basZipInflate64::Inflate(data, 1, false), 0);
    EXPECT_EQ(std::string(data.begin(), data.end()), "ba");
  }
  {
    // The lone distance code's unused bit pattern is still no code.
    Bits b;
    auto codes = codec_test::DynamicHeader(b, true, lit, {1});
    // The sole distance code is 0, so the bit 1 written here matches no code and must be reported,
    // not taken for that code.
    b.Code(codes.lit['a'], 2).Code(codes.lit[257], 2).Code(1, 1).Code(codes.lit[256], 2);
    auto data = b.Done();
    MessageLog log;
    basZipInflate64::Inflate(data, 3, false);
    EXPECT_EQ(log.messages, std::vector<std::wstring>{L"无效的压缩编码"});
  }
}

TEST(InflateTest, OtherIncompleteOrOversubscribedCodesAreRejected) {
  std::vector<int> complete(258, 0);
  // Completeness is the sum of 2^-len over the codes. These four give 1; without 257 the sum is
  // 3/4, and with 'c' added it is 5/4. Among the distance sets, {2} gives 1/4, {1, 2} gives 3/4
  // and {1, 1, 1} gives 3/2. A lone distance code is thus accepted with length 1 but not with
  // length 2.
  complete['a'] = complete['b'] = complete[256] = complete[257] = 2;
  std::vector<int> incomplete_lit = complete;
  incomplete_lit[257] = 0;
  std::vector<int> oversubscribed = complete;
  oversubscribed['c'] = 2;
  struct Case {
    const char* what;
    std::vector<int> lit, dist;
  } cases[] = {{"incomplete literal code", incomplete_lit, {1}},
               {"over-subscribed literal code", oversubscribed, {1}},
               {"two-bit lone distance code", complete, {2}},
               {"incomplete distance code of two codes", complete, {1, 2}},
               {"over-subscribed distance code", complete, {1, 1, 1}}};
  for (const auto& c : cases) {
    Bits b;
    codec_test::DynamicHeader(b, true, c.lit, c.dist);
    // Zero bits after the header give the decoder something to read, so that the bad code and not
    // the end of input is what stops it.
    b.Put(0, 16);
    auto data = b.Done();
    auto stream = data;
    MessageLog log;
    basZipInflate64::Inflate(data, 9, false);
    EXPECT_EQ(log.messages, std::vector<std::wstring>{L"在创建动态解压树都时候出现错误"}) << c.what;
    // The codes are rejected before anything is decoded, and the buffer keeps the compressed
    // bytes.
    EXPECT_EQ(data, stream) << c.what;
    EXPECT_THROW(basInflate64File::InflateBytes(stream, 0, false), errors::KorvantaError) << c.what;
  }
}

TEST(InflateTest, Deflate64LengthsAndDistances) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    bool deflate64;
    size_t length;  // of a run of 'x'
  };
  // 'x' then one copy at distance 1.
  auto run = [](int length_code, uint32_t extra, int extra_bits) {
    return Bits()
        .Put(1, 1)
        .Put(1, 2)
        .Fixed('x')
        .Fixed(length_code)
        .Put(extra, extra_bits)
        .FixedDist(0)
        .Fixed(256)
        .Done();
  };
  // In Deflate64 code 285 has base 3 and 16 extra bits, so it reaches 3 + 65,535 = 65,538. In
  // plain DEFLATE it has no extra bits and means 258. Code 284 is the same in both: 227 + 31 =
  // 258. The leading 'x' adds one to each length.
  Case cases[] = {
      {"285 + 0xFFFF in Deflate64", run(285, 0xFFFF, 16), true, 1 + 65538},
      {"285 + 0 in Deflate64", run(285, 0, 16), true, 1 + 3},
      {"285 in plain DEFLATE", run(285, 0, 0), false, 1 + 258},
      {"284 + 31 in Deflate64 is 258", run(284, 31, 5), true, 1 + 258},
      {"284 + 31 in plain DEFLATE", run(284, 31, 5), false, 1 + 258},
  };
  for (const auto& c : cases) {
    MessageLog log;
    auto data = c.stream;
    EXPECT_EQ(basZipInflate64::Inflate(data, static_cast<int32_t>(c.length) - 1, c.deflate64), 0)
        << c.what;
    EXPECT_EQ(data, std::vector<uint8_t>(c.length, 'x')) << c.what;
    EXPECT_TRUE(log.messages.empty()) << c.what;
    auto again = c.stream;
    EXPECT_EQ(basInflate64File::InflateBytes(again, 0, c.deflate64), 0) << c.what;
    EXPECT_EQ(again, std::vector<uint8_t>(c.length, 'x')) << c.what;
  }

  // Distance code 31 with all extra bits set reaches 65,536 bytes back, in both modes.
  std::vector<uint8_t> prefix(65536);
  // The i / 251 term breaks the 256-byte period of i * 7. A copy from 32,768 bytes back would
  // start with 130, not with prefix[0], which is 0.
  for (size_t i = 0; i < prefix.size(); ++i) prefix[i] = static_cast<uint8_t>(i * 7 + i / 251);
  Bits b;
  // One stored block ends at 65,535 bytes, so the 65,536th byte goes into a second one. Bytes pads
  // to a byte boundary after the three header bits, as stored blocks require, and the eight-bit
  // puts below stay aligned.
  b.Put(0, 1).Put(0, 2).Bytes({0xFF, 0xFF, 0x00, 0x00});
  for (size_t i = 0; i < 65535; ++i) b.Put(prefix[i], 8);
  b.Put(0, 1).Put(0, 2).Bytes({0x01, 0x00, 0xFE, 0xFF, prefix[65535]});
  // Code 31 starts at 49,153, and 0x3FFF adds 16,383, which gives 65,536. The copy of three bytes
  // therefore begins at the first byte of the output.
  b.Put(1, 1).Put(1, 2).Fixed(257).FixedDist(31).Put(0x3FFF, 14).Fixed(256);
  auto stream = b.Done();
  std::vector<uint8_t> expected = prefix;
  expected.insert(expected.end(), {prefix[0], prefix[1], prefix[2]});
  for (bool deflate64 : {false, true}) {
    MessageLog log;
    auto data = stream;
    EXPECT_EQ(basZipInflate64::Inflate(data, static_cast<int32_t>(expected.size()) - 1, deflate64),
              0);
    EXPECT_TRUE(data == expected) << deflate64;
  }
}

TEST(InflateTest, ClaimedSizesAreBoundedByTheInput) {
  // A tiny stream claiming 2 GiB: decoded without allocating the claim.
  auto stream = Bits().Put(1, 1).Put(1, 2).Fixed('h').Fixed('i').Fixed(256).Done();
  MessageLog log;
  auto data = stream;
  // The argument is the last index, so this claims 0x7FFFFFFF bytes. Output shorter than the claim
  // still gives status 0, and the buffer shrinks to the two bytes decoded.
  EXPECT_EQ(basZipInflate64::Inflate(data, 0x7FFFFFFE, false), 0);
  EXPECT_EQ(std::string(data.begin(), data.end()), "hi");
  auto again = stream;
  EXPECT_EQ(basInflate64File::InflateBytes(again, 0x7FFFFFFF, false), 0);
  EXPECT_EQ(std::string(again.begin(), again.end()), "hi");
  // Negative sizes from a confused caller decode to nothing.
  data = stream;
  // The status is left open here; the test just requires that the buffer comes back empty.
  basZipInflate64::Inflate(data, -7, false);
  EXPECT_TRUE(data.empty());
}

}  // namespace
