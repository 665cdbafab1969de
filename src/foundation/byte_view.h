// Bounded access to untrusted bytes. Every parser of file content reads through
// ByteView: a request that does not fit fails cleanly instead of reading past
// the end, so a lying header length becomes an ordinary "malformed" outcome.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ByteView {
 public:
  ByteView() = default;
  ByteView(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
  ByteView(const std::vector<uint8_t>& v) : data_(v.data()), size_(v.size()) {}  // NOLINT
  ByteView(std::span<const uint8_t> s) : data_(s.data()), size_(s.size()) {}    // NOLINT

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // True when [offset, offset + length) lies inside the view (overflow-safe).
  bool Fits(uint64_t offset, uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  // Pointer to length bytes at offset, or nullptr when they do not all exist.
  const uint8_t* Need(uint64_t offset, uint64_t length) const {
    return Fits(offset, length) ? data_ + offset : nullptr;
  }
  // The part of the view from offset on, at most length bytes (clamped, never past the end).
  ByteView Sub(uint64_t offset, uint64_t length = UINT64_MAX) const {
    if (offset >= size_) return {};
    size_t n = static_cast<size_t>(std::min<uint64_t>(length, size_ - offset));
    return ByteView(data_ + offset, n);
  }

  std::optional<uint8_t> U8(uint64_t off) const {
    auto p = Need(off, 1);
    return p ? std::optional<uint8_t>(*p) : std::nullopt;
  }
  std::optional<uint16_t> U16(uint64_t off) const { return Le<uint16_t>(off); }
  std::optional<uint32_t> U32(uint64_t off) const { return Le<uint32_t>(off); }
  std::optional<uint64_t> U64(uint64_t off) const { return Le<uint64_t>(off); }
  std::optional<int16_t> I16(uint64_t off) const { return Le<int16_t>(off); }
  std::optional<int32_t> I32(uint64_t off) const { return Le<int32_t>(off); }
  std::optional<uint16_t> U16BE(uint64_t off) const { return Be<uint16_t>(off); }
  std::optional<uint32_t> U32BE(uint64_t off) const { return Be<uint32_t>(off); }

  // Bytes [offset, offset+length) as a string of bytes, clamped to what exists.
  std::string Str(uint64_t offset, uint64_t length) const {
    ByteView s = Sub(offset, length);
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
  }
  bool Equals(uint64_t offset, std::string_view expected) const {
    auto p = Need(offset, expected.size());
    return p && std::memcmp(p, expected.data(), expected.size()) == 0;
  }

 private:
  template <typename T>
  std::optional<T> Le(uint64_t off) const {
    auto p = Need(off, sizeof(T));
    if (!p) return std::nullopt;
    using U = std::make_unsigned_t<T>;
    U v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
    return static_cast<T>(v);
  }
  template <typename T>
  std::optional<T> Be(uint64_t off) const {
    auto p = Need(off, sizeof(T));
    if (!p) return std::nullopt;
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>((v << 8) | p[i]);
    return v;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// A cursor over a ByteView for sequential formats. Any failed read sets
// failed() and yields zero values, so a parser can read a whole header and
// check once.
class SpanReader {
 public:
  explicit SpanReader(ByteView v, uint64_t pos = 0) : v_(v), pos_(pos) {}
  uint64_t pos() const { return pos_; }
  void Seek(uint64_t pos) { pos_ = pos; }
  uint64_t Remaining() const { return pos_ < v_.size() ? v_.size() - pos_ : 0; }
  bool failed() const { return failed_; }
  bool Skip(uint64_t n) {
    if (!v_.Fits(pos_, n)) return Fail();
    pos_ += n;
    return true;
  }
  uint8_t U8() { return Take(v_.U8(pos_), 1); }
  uint16_t U16() { return Take(v_.U16(pos_), 2); }
  uint32_t U32() { return Take(v_.U32(pos_), 4); }
  uint64_t U64() { return Take(v_.U64(pos_), 8); }
  int16_t I16() { return Take(v_.I16(pos_), 2); }
  int32_t I32() { return Take(v_.I32(pos_), 4); }
  double F64() {
    uint64_t bits = U64();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  // n bytes, or nullptr (and failed) when fewer remain.
  const uint8_t* Bytes(uint64_t n) {
    auto p = v_.Need(pos_, n);
    if (!p) {
      Fail();
      return nullptr;
    }
    pos_ += n;
    return p;
  }

 private:
  template <typename T>
  T Take(std::optional<T> v, uint64_t n) {
    if (!v) {
      Fail();
      return T{};
    }
    pos_ += n;
    return *v;
  }
  bool Fail() {
    failed_ = true;
    return false;
  }
  ByteView v_;
  uint64_t pos_;
  bool failed_ = false;
};
