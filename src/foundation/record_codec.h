// The one encoding of binary records (stores, caches, rule files).
//
// A record is written field by field in declaration order, no gaps, no
// padding, all little-endian:
//   text      16-bit length, then that many ANSI (code page 936) bytes
//   Boolean   2 bytes: -1 true, 0 false (any non-zero reads as true)
//   Int16     2 bytes; Int32 4 bytes; Byte 1 byte
//   Date      8 bytes, the floating-point day count of foundation/ole_date.h
//   dynamic array   16-bit dimension count, then per dimension a 32-bit element
//                   count and a 32-bit lower bound, then the elements (the first
//                   index varies fastest); an array never sized has 0 dimensions
//   byte array written by itself   its bytes alone
//
// RecordReader reads over a ByteView. A failed read (too few bytes, a count the
// remaining bytes cannot hold) sets failed(), yields neutral values and makes
// every later read fail too, so a reader can read a whole record and check
// once. Element counts are checked against the remaining bytes before anything
// is allocated.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_view.h"

struct ArrayDim {
  uint32_t count = 0;
  int32_t lower = 0;
};

class RecordWriter {
 public:
  void Text(std::wstring_view text);      // converted to code page 936
  void AnsiText(std::string_view bytes);  // bytes already in code page 936
  void Boolean(bool value);
  void Int16(int16_t value);
  void Int32(int32_t value);
  void Byte(uint8_t value);
  void Date(double day_count);
  void Bytes(std::span<const uint8_t> bytes);
  // Header of a dynamic array; the caller then writes the elements.
  void ArrayHeader(uint32_t count, int32_t lower = 0);
  void ArrayHeader(std::span<const ArrayDim> dims);
  // A one-dimensional array: header, then write(writer, element) for each.
  template <typename T, typename Fn>
  void Array(const std::vector<T>& items, int32_t lower, Fn write) {
    ArrayHeader(static_cast<uint32_t>(items.size()), lower);
    for (const T& item : items) write(*this, item);
  }

  // False when a value could not be encoded (a text over 65,535 bytes or an
  // array too large for its header); such a record must not be saved.
  bool ok() const { return ok_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  template <typename T>
  void Le(T v);
  std::vector<uint8_t> bytes_;
  bool ok_ = true;
};

class RecordReader {
 public:
  explicit RecordReader(ByteView bytes, uint64_t pos = 0) : r_(bytes, pos) {}

  std::wstring Text();
  std::string AnsiText();
  bool Boolean();
  int16_t Int16();
  int32_t Int32();
  uint8_t Byte();
  double Date();
  // Fills out completely, or fails and leaves it zeroed.
  bool Bytes(std::span<uint8_t> out);
  // n bytes as a vector (empty on failure); n is checked before allocating.
  std::vector<uint8_t> Bytes(uint64_t n);

  // Reads an array header. Fails when there are more than 60 dimensions, when
  // a dimension's last index overflows, or when the element count times
  // min_element_size exceeds the bytes that remain. Answers the dimensions
  // (none for an array never sized).
  std::vector<ArrayDim> ArrayHeader(uint64_t min_element_size);
  // A one-dimensional array (0 dimensions reads as empty): read(reader) -> T
  // per element. False when the header or an element fails, or the array has
  // more than one dimension; out then holds the elements read so far.
  template <typename T, typename Fn>
  bool Array(std::vector<T>& out, int32_t& lower, uint64_t min_element_size, Fn read) {
    out.clear();
    lower = 0;
    std::vector<ArrayDim> dims = ArrayHeader(min_element_size);
    if (failed()) return false;
    if (dims.empty()) return true;
    if (dims.size() != 1) return Fail();
    lower = dims[0].lower;
    out.reserve(dims[0].count);  // bounded by the remaining bytes
    for (uint32_t i = 0; i < dims[0].count; ++i) {
      T item = read(*this);
      if (failed()) return false;
      out.push_back(std::move(item));
    }
    return true;
  }

  bool failed() const { return failed_ || r_.failed(); }
  bool ok() const { return !failed(); }
  uint64_t pos() const { return r_.pos(); }
  uint64_t Remaining() const { return failed() ? 0 : r_.Remaining(); }
  // Marks the record as bad (e.g. a value the caller cannot accept).
  bool Fail() {
    failed_ = true;
    return false;
  }

 private:
  SpanReader r_;
  bool failed_ = false;
};

// A record's fields listed once serve both directions: a list is a callable
// list(io, record) that calls io(field) for each field in stored order.
// FieldWriter writes each field by its type (text, Boolean, 32-bit number,
// date as a double day count) and FieldReader reads it back; a field of any
// other type does not compile and is coded by hand.
class FieldWriter {
 public:
  explicit FieldWriter(RecordWriter& w) : w_(w) {}
  void operator()(const std::wstring& v) { w_.Text(v); }
  void operator()(bool v) { w_.Boolean(v); }
  void operator()(int32_t v) { w_.Int32(v); }
  void operator()(double v) { w_.Date(v); }
  template <typename T>
  void operator()(const T&) = delete;

 private:
  RecordWriter& w_;
};

class FieldReader {
 public:
  explicit FieldReader(RecordReader& r) : r_(r) {}
  void operator()(std::wstring& v) { v = r_.Text(); }
  void operator()(bool& v) { v = r_.Boolean(); }
  void operator()(int32_t& v) { v = r_.Int32(); }
  void operator()(double& v) { v = r_.Date(); }
  template <typename T>
  void operator()(T&) = delete;

 private:
  RecordReader& r_;
};

template <typename Record, typename List>
void WriteFields(RecordWriter& w, const Record& record, List list) {
  FieldWriter io(w);
  list(io, record);
}

template <typename Record, typename List>
void ReadFields(RecordReader& r, Record& record, List list) {
  FieldReader io(r);
  list(io, record);
}

template <typename Record, typename List>
Record ReadFields(RecordReader& r, List list) {
  Record record;
  ReadFields(r, record, list);
  return record;
}
