/*
 * Checks the binary record format in both directions: RecordWriter must produce the bytes written
 * out in kGolden, and RecordReader must turn them back into the same values. Write and Read walk
 * the fields of SampleRecord in one fixed order, because the bytes carry no names or type marks. A
 * reader that fails stays failed, so Read asks ok() once at the end. The later tests feed
 * truncated data, impossible counts and oversized values, which must be refused without leaving
 * partial results.
 */
#include "foundation/record_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ole_date.h"

using Bytes = std::vector<uint8_t>;

namespace {

// Blanks are dropped first, so the hex texts can be grouped by field. Digits are then taken in
// pairs, 0400 giving the bytes 04 and 00; a single digit left at the end is ignored.
Bytes FromHex(std::string hex) {
  Bytes out;
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// One record with every field kind, in declaration order.
struct SampleRecord {
  std::wstring strEmpty;
  std::wstring strName;
  bool blnOn = false;
  bool blnOff = false;
  int16_t intKind = 0;
  int32_t lngCount = 0;
  uint8_t bytFlag = 0;
  double dtmSaved = 0;
  std::vector<int16_t> intValues;
  // Index of the first element. The format stores it beside the count, and a vector has no place
  // for it, so it travels as a separate field.
  int32_t lngValuesLower = 0;
  uint8_t bytTail[2] = {};
};

// The order and type of these calls are the format. Moving one here without moving it in Read
// makes every later field read the wrong bytes.
void Write(RecordWriter& w, const SampleRecord& r) {
  w.Text(r.strEmpty);
  w.Text(r.strName);
  w.Boolean(r.blnOn);
  w.Boolean(r.blnOff);
  w.Int16(r.intKind);
  w.Int32(r.lngCount);
  w.Byte(r.bytFlag);
  w.Date(r.dtmSaved);
  w.Array(r.intValues, r.lngValuesLower, [](RecordWriter& w, int16_t v) { w.Int16(v); });
  // A fixed-size array goes out without a count, since its length is known from the type; the
  // golden text ends in DEAD alone.
  w.Bytes(r.bytTail);
}

bool Read(RecordReader& rd, SampleRecord& r) {
  r = SampleRecord{};  // a record is cleared before it is read
  r.strEmpty = rd.Text();
  r.strName = rd.Text();
  r.blnOn = rd.Boolean();
  r.blnOff = rd.Boolean();
  r.intKind = rd.Int16();
  r.lngCount = rd.Int32();
  r.bytFlag = rd.Byte();
  r.dtmSaved = rd.Date();
  // The 2 is the size of one element in bytes. It lets the reader compare the claimed count with
  // the bytes left before it makes room for the elements.
  rd.Array(r.intValues, r.lngValuesLower, 2, [](RecordReader& rd) { return rd.Int16(); });
  rd.Bytes(r.bytTail);
  return rd.ok();
}

// Expected bytes written out by hand from the record rules; the date's eight
// bytes are Python's struct.pack('<d') of its datetime day count.
const char* const kGolden =
    "0000"                    // empty text
    "0400 D6D0 CEC4"          // 中文: 16-bit length, GBK bytes
    "FFFF 0000"               // Booleans -1 and 0
    "FEFF"                    // -2
    "78563412"                // 0x12345678
    "AB"                      // byte
    "7eb1e4177157e340"        // 2008-06-12 12:49:12
    "0100 03000000 01000000"  // one dimension: 3 elements from index 1
    "0100 0200 0300"          // the elements
    "DEAD";                   // byte array alone

// strEmpty and blnOff keep their defaults on purpose, so the sample also covers an empty text and
// a False. The array starts at index 1 to show that the lower bound is really stored.
SampleRecord Sample() {
  SampleRecord r;
  r.strName = L"中文";
  r.blnOn = true;
  r.intKind = -2;
  r.lngCount = 0x12345678;
  r.bytFlag = 0xAB;
  r.dtmSaved = *oledate::FromParts(2008, 6, 12, 12, 49, 12);
  r.intValues = {1, 2, 3};
  r.lngValuesLower = 1;
  r.bytTail[0] = 0xDE;
  r.bytTail[1] = 0xAD;
  return r;
}

TEST(RecordCodecTest, WritesTheGoldenBytesAndReadsThemBack) {
  RecordWriter w;
  Write(w, Sample());
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w.bytes(), FromHex(kGolden));

  Bytes golden = FromHex(kGolden);
  RecordReader rd(golden);
  SampleRecord r;
  ASSERT_TRUE(Read(rd, r));
  EXPECT_EQ(rd.Remaining(), 0u);
  EXPECT_EQ(r.strEmpty, L"");
  EXPECT_EQ(r.strName, L"中文");
  EXPECT_TRUE(r.blnOn);
  EXPECT_FALSE(r.blnOff);
  EXPECT_EQ(r.intKind, -2);
  EXPECT_EQ(r.lngCount, 0x12345678);
  EXPECT_EQ(r.bytFlag, 0xAB);
  // Exact comparison of doubles is right here, because the date is stored as its eight raw bytes
  // and nothing is rounded on the way.
  EXPECT_EQ(r.dtmSaved, *oledate::FromParts(2008, 6, 12, 12, 49, 12));
  EXPECT_EQ(r.intValues, (std::vector<int16_t>{1, 2, 3}));
  EXPECT_EQ(r.lngValuesLower, 1);
  EXPECT_EQ(r.bytTail[1], 0xAD);
}

// Cuts the golden record at every length short of the whole, so each field gets its turn at being
// incomplete. After a failure Remaining is 0, which keeps a loop that runs until the data is used
// up from going on for ever.
TEST(RecordCodecTest, EveryTruncationFailsCleanly) {
  Bytes golden = FromHex(kGolden);
  for (size_t n = 0; n < golden.size(); ++n) {
    Bytes cut(golden.begin(), golden.begin() + static_cast<long>(n));
    RecordReader rd(cut);
    SampleRecord r;
    EXPECT_FALSE(Read(rd, r)) << "prefix " << n;
    EXPECT_EQ(rd.Remaining(), 0u);
  }
}

TEST(RecordCodecTest, NonZeroBooleanReadsTrue) {
  // Read as little-endian 16-bit numbers, these are 1, -32768 and 0. Only the last is False,
  // although True is written as -1.
  Bytes b = FromHex("0100 0080 0000");
  RecordReader rd(b);
  EXPECT_TRUE(rd.Boolean());
  EXPECT_TRUE(rd.Boolean());
  EXPECT_FALSE(rd.Boolean());
}

// Counts from the file are claims: each is checked against the bytes that
// remain before anything is allocated or read.
TEST(RecordCodecTest, ImpossibleCountsAndBoundsFail) {
  // In the product case each dimension claims 65536 elements; the product is 2^32, which would
  // wrap to 0 in 32 bits and look harmless. In the last case the two elements are really present,
  // but starting at 2147483647 the second would have an index beyond int32_t.
  struct Case {
    const char* name;
    const char* hex;
  } cases[] = {
      {"text longer than the rest", "FFFF 414243"},
      {"element count beyond the rest", "0100 FFFFFFFF 00000000 0100"},
      {"product of dimensions beyond the rest", "0200 00000100 00000000 00000100 00000000 00"},
      {"too many dimensions", "3D00"},
      {"dimension header cut", "0100 0300"},
      {"last index overflows", "0100 02000000 FFFFFF7F 0100 0200"},
  };
  for (const auto& c : cases) {
    Bytes b = FromHex(c.hex);
    RecordReader rd(b);
    // The case name picks the call: a name that begins with "text" is read as a text, and the
    // others as arrays.
    if (std::string(c.name).rfind("text", 0) == 0) {
      EXPECT_EQ(rd.Text(), L"") << c.name;
    } else {
      std::vector<int16_t> v;
      int32_t lower = 0;
      EXPECT_FALSE(rd.Array(v, lower, 2, [](RecordReader& r) { return r.Int16(); })) << c.name;
      EXPECT_TRUE(v.empty()) << c.name;
    }
    EXPECT_TRUE(rd.failed()) << c.name;
    // A failed reader stays failed and yields neutral values.
    EXPECT_EQ(rd.Int32(), 0) << c.name;
    EXPECT_TRUE(rd.Bytes(2).empty()) << c.name;
  }
}

TEST(RecordCodecTest, ArrayShapes) {
  RecordWriter w;
  w.ArrayHeader(std::span<const ArrayDim>());  // never sized
  // Each pair is a count and a lower bound, so the grid has 2 x 3 = 6 elements. ArrayHeader writes
  // only the dimensions, and the caller adds the elements itself.
  const ArrayDim grid[] = {{2, 0}, {3, 1}};
  w.ArrayHeader(grid);
  for (int i = 0; i < 6; ++i) w.Byte(static_cast<uint8_t>(i));
  EXPECT_EQ(w.bytes(), FromHex("0000 0200 02000000 00000000 03000000 01000000 000102030405"));

  RecordReader rd(w.bytes());
  std::vector<int16_t> none;
  // Starts at 7 to show that an array which was never sized sets the bound back to 0 and still
  // counts as a successful read.
  int32_t lower = 7;
  EXPECT_TRUE(rd.Array(none, lower, 2, [](RecordReader& r) { return r.Int16(); }));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(lower, 0);
  // With one byte per element the header claims 6 bytes, exactly what is left, so the check
  // against the remaining data must let it pass.
  auto dims = rd.ArrayHeader(1);
  ASSERT_EQ(dims.size(), 2u);
  EXPECT_EQ(dims[1].count, 3u);
  EXPECT_EQ(dims[1].lower, 1);
  EXPECT_EQ(rd.Bytes(6), FromHex("000102030405"));
  EXPECT_TRUE(rd.ok());
}

TEST(RecordCodecTest, OversizedValuesAreRefusedByTheWriter) {
  RecordWriter w;
  // 65535 is the longest text that the 16-bit length can describe; one byte more must be refused
  // rather than stored with a wrapped length.
  w.AnsiText(std::string(65535, 'a'));
  EXPECT_TRUE(w.ok());
  w.AnsiText(std::string(65536, 'a'));
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(w.bytes().size(), 2u + 65535u);  // nothing of the refused text

  RecordWriter bounds;
  // Two elements from INT32_MAX would put the last index beyond int32_t, the same limit that the
  // reader enforces.
  bounds.ArrayHeader(2, INT32_MAX);
  EXPECT_FALSE(bounds.ok());
}

}  // namespace
