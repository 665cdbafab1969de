// The walk over a directory-change buffer: records are taken in order and
// whole; a header, name or next-entry offset that leaves the transferred
// bytes, or points back into the record before, ends the walk.
#include "foundation/dir_change_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using dir_changes::WalkChangeRecords;

// Writes the low byte first: 0x100 becomes 00 01 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One record as the platform lays it out: `next` 0 or the record's size
// rounded up to 4 (`next_override` replaces it); `length_override` replaces
// the name length in the header.
struct Rec {
  uint32_t action;
  std::u16string name;
  bool last = false;
  // A negative value means no override. The fields are 64 bits wide so that 0xFFFFFFFF stays a
  // positive, usable override.
  int64_t next_override = -1;
  int64_t length_override = -1;
};

// Lays the records end to end. The overrides alter just the numbers written into a header; the
// name bytes and padding keep their true size, so a header can be made to disagree with the bytes
// that follow it.
std::vector<uint8_t> Buffer(const std::vector<Rec>& recs) {
  std::vector<uint8_t> out;
  for (const Rec& r : recs) {
    const uint32_t length = static_cast<uint32_t>(r.name.size() * 2);
    // The header takes 12 bytes: next offset, action and name length. A one-letter name gives 12 +
    // 2 = 14, rounded up to 16; a two-letter name is 16 already and gets no padding.
    const uint32_t size = (12 + length + 3) & ~3u;
    // An override wins even over `last`; otherwise the last record gets 0, which ends the chain.
    Put32(out, r.next_override >= 0 ? static_cast<uint32_t>(r.next_override) : r.last ? 0 : size);
    Put32(out, r.action);
    Put32(out, r.length_override >= 0 ? static_cast<uint32_t>(r.length_override) : length);
    for (char16_t c : r.name) {
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.resize(out.size() + (size - 12 - length), 0);
  }
  return out;
}

struct Expect {
  uint32_t action;
  std::u16string name;
};

const std::u16string kLong = [] {
  std::u16string s;
  for (int i = 0; i < 60; ++i) s += u"folder" + std::u16string(1, u'0' + i % 10) + u"\\";
  return s + u"file.txt";  // 488 characters of folders and a name: over 512 in all
}();

TEST(DirChangeRecords, WalksOnlyWhatTheHeadersAllow) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<Expect> expected;
    // True if the walk reached the chain's proper end, false if it was cut short. Records taken
    // before the break are still expected in the result.
    bool whole;
  };
  // Shortens the transferred bytes without touching the headers, so a header can promise more than
  // is there. Cutting at 16 + 8 leaves one full record and 8 of the next header's 12 bytes.
  auto cut = [](std::vector<uint8_t> v, size_t n) {
    v.resize(n);
    return v;
  };
  auto stale = [](std::vector<uint8_t> v) {  // bytes of an earlier read after the last record
    std::vector<uint8_t> old = Buffer({{1, u"old.txt", true}});
    v.insert(v.end(), old.begin(), old.end());
    return v;
  };
  // Rows with a bad name length expect that record to be dropped, while rows with a bad next
  // offset expect the record holding it to be kept, since its own name is complete. Length 3 is
  // one whole UTF-16 unit and a half, hence "a". Length 0xFFFFFFFF added to 12 in 32 bits would
  // wrap to 11 and seem to fit. For "abcd" the next offset 12 points at the start of its own name.
  const std::vector<Case> cases = {
      {"nothing transferred", {}, {}, true},
      {"one record", Buffer({{1, u"a.txt", true}}), {{1, u"a.txt"}}, true},
      {"rename pair in order",
       Buffer({{4, u"dir\\old.txt"}, {5, u"dir\\新文件.txt", true}}),
       {{4, u"dir\\old.txt"}, {5, u"dir\\新文件.txt"}},
       true},
      {"every action",
       Buffer({{1, u"x"}, {2, u"x"}, {3, u"x"}, {4, u"x"}, {5, u"y", true}}),
       {{1, u"x"}, {2, u"x"}, {3, u"x"}, {4, u"x"}, {5, u"y"}},
       true},
      {"a name over 512 characters stays whole", Buffer({{1, kLong, true}}), {{1, kLong}}, true},
      {"what follows the last record is not read",
       stale(Buffer({{3, u"b", true}})),
       {{3, u"b"}},
       true},
      {"an odd name length drops the half character",
       Buffer({{1, u"ab", true, -1, 3}}),
       {{1, u"a"}},
       true},
      {"an empty name", Buffer({{3, u"", true}}), {{3, u""}}, true},
      {"bytes end inside the second header",
       cut(Buffer({{1, u"a"}, {2, u"b", true}}), 16 + 8),
       {{1, u"a"}},
       false},
      {"bytes end inside the first name", cut(Buffer({{1, u"abcdef", true}}), 12 + 5), {}, false},
      {"a name length past the bytes", Buffer({{1, u"a", true, -1, 0x100}}), {}, false},
      {"a name length that wraps", Buffer({{1, u"a", true, -1, 0xFFFFFFFF}}), {}, false},
      {"a next-entry offset past the bytes",
       Buffer({{1, u"a", false, 4096}, {2, u"b", true}}),
       {{1, u"a"}},
       false},
      {"a next-entry offset that wraps",
       Buffer({{1, u"a", false, 0xFFFFFFFC}, {2, u"b", true}}),
       {{1, u"a"}},
       false},
      {"a next-entry offset into its own name",
       Buffer({{1, u"abcd", false, 12}, {2, u"b", true}}),
       {{1, u"abcd"}},
       false},
      {"a next-entry offset into its own header",
       Buffer({{1, u"a", false, 4}, {2, u"b", true}}),
       {{1, u"a"}},
       false},
      {"a record that ends exactly at the bytes but names a next one",
       cut(Buffer({{1, u"ab"}, {2, u"b", true}}), 16),
       {{1, u"ab"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto walk = WalkChangeRecords(ByteView(c.bytes));
    // Stops here on a count mismatch, because the loop below indexes the walk's records by the
    // expected count.
    ASSERT_EQ(walk.records.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(walk.records[i].action, c.expected[i].action);
      EXPECT_TRUE(walk.records[i].name == c.expected[i].name) << i;
    }
    EXPECT_EQ(walk.whole, c.whole);
  }
}

}  // namespace
