/*
 * Encodes records into a growing byte vector and decodes them from a byte view in the same field
 * order. Errors stick on both sides: the writer clears ok_, and the reader gives zeros or empty
 * values from the first failure on. Array headers are checked before their elements are read,
 * because their counts decide how much the caller reserves.
 */
#include "foundation/record_codec.h"

#include <algorithm>
#include <cstring>

#include "foundation/text_codec.h"

namespace {

// The runtime's limit on array dimensions; more is a corrupt header.
constexpr uint16_t kMaxDimensions = 60;

}  // namespace

// Shifting writes the low byte first whatever the machine's own byte order: the 16-bit value
// 0x1234 becomes 34 12.
template <typename T>
void RecordWriter::Le(T v) {
  using U = std::make_unsigned_t<T>;
  U u = static_cast<U>(v);
  for (size_t i = 0; i < sizeof(T); ++i) bytes_.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void RecordWriter::Text(std::wstring_view text) { AnsiText(text::ToAnsi(text)); }

void RecordWriter::AnsiText(std::string_view bytes) {
  if (bytes.size() > UINT16_MAX) {
    ok_ = false;  // a 16-bit length cannot hold it; refuse rather than cut
    return;
  }
  Le<uint16_t>(static_cast<uint16_t>(bytes.size()));
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void RecordWriter::Boolean(bool value) { Le<int16_t>(value ? -1 : 0); }
void RecordWriter::Int16(int16_t value) { Le(value); }
void RecordWriter::Int32(int32_t value) { Le(value); }
void RecordWriter::Byte(uint8_t value) { bytes_.push_back(value); }

void RecordWriter::Date(double day_count) {
  uint64_t bits;
  // The bit pattern is copied unchanged, so a date reads back exactly as it was written.
  std::memcpy(&bits, &day_count, 8);
  Le(bits);
}

void RecordWriter::Bytes(std::span<const uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void RecordWriter::ArrayHeader(uint32_t count, int32_t lower) {
  ArrayDim d{count, lower};
  ArrayHeader(std::span<const ArrayDim>(&d, 1));
}

void RecordWriter::ArrayHeader(std::span<const ArrayDim> dims) {
  if (dims.size() > kMaxDimensions) {
    ok_ = false;
    return;
  }
  // The last index is worked out in 64 bits: a lower bound of 2,147,483,647 fits with a count of 1
  // but not with 2. The header is still written, so only ok() tells.
  for (const ArrayDim& d : dims)
    if (d.count > 0 && static_cast<int64_t>(d.lower) + d.count - 1 > INT32_MAX) ok_ = false;
  Le<uint16_t>(static_cast<uint16_t>(dims.size()));
  for (const ArrayDim& d : dims) {
    Le(d.count);
    Le(d.lower);
  }
}

std::string RecordReader::AnsiText() {
  uint16_t n = r_.U16();
  // Tested after the length read, so a length that could not be read is not used.
  const uint8_t* p = failed() ? nullptr : r_.Bytes(n);
  return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

std::wstring RecordReader::Text() { return text::FromAnsi(AnsiText()); }

bool RecordReader::Boolean() { return Int16() != 0; }
// The test also covers a Fail() called from outside, which r_ does not know about; without it r_
// would read on.
int16_t RecordReader::Int16() { return failed() ? 0 : r_.I16(); }
int32_t RecordReader::Int32() { return failed() ? 0 : r_.I32(); }
uint8_t RecordReader::Byte() { return failed() ? 0 : r_.U8(); }
double RecordReader::Date() { return failed() ? 0.0 : r_.F64(); }

bool RecordReader::Bytes(std::span<uint8_t> out) {
  const uint8_t* p = failed() ? nullptr : r_.Bytes(out.size());
  if (!p) {
    std::memset(out.data(), 0, out.size());
    return Fail();
  }
  std::memcpy(out.data(), p, out.size());
  return true;
}

std::vector<uint8_t> RecordReader::Bytes(uint64_t n) {
  const uint8_t* p = failed() ? nullptr : r_.Bytes(n);
  if (!p) {
    Fail();
    return {};
  }
  return std::vector<uint8_t>(p, p + n);
}

std::vector<ArrayDim> RecordReader::ArrayHeader(uint64_t min_element_size) {
  std::vector<ArrayDim> dims;
  uint16_t n = failed() ? 0 : r_.U16();
  if (failed()) return dims;
  // Each dimension takes 8 bytes, so 3 dimensions need 24 remaining bytes; testing this first
  // means the reads in the loop cannot run short.
  if (n > kMaxDimensions || uint64_t{n} * 8 > r_.Remaining()) {
    Fail();
    return dims;
  }
  uint64_t total = n ? 1 : 0;
  for (uint16_t i = 0; i < n; ++i) {
    ArrayDim d;
    d.count = r_.U32();
    d.lower = r_.I32();
    if (d.count > 0 && static_cast<int64_t>(d.lower) + d.count - 1 > INT32_MAX) {
      Fail();
      return {};
    }
    // The product only grows while it stays within the remaining bytes.
    total *= d.count;
    // One more than the remaining bytes is enough to fail the test below, and a later count of 0
    // still brings the total back to 0.
    if (total > r_.Remaining()) total = r_.Remaining() + 1;
    dims.push_back(d);
  }
  // Dividing avoids an overflow of total times element size: with 100 bytes left and 8-byte
  // elements, 12 pass and 13 fail. An element size of 0 is treated as 1.
  if (total > 0 && total > r_.Remaining() / std::max<uint64_t>(min_element_size, 1)) {
    Fail();
    return {};
  }
  return dims;
}
