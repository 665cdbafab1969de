// Small shared pieces of the threat database: the keys by role, the RC4 byte
// and text ciphers with the keystream computed once per key, the record-file
// reader and writer, and the leading-number parse of number texts.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_view.h"

namespace threat_db {

enum class KeyRole { kRegistry, kSource, kCacheHeader, kCacheRecord };

// The first n (at most 512) bytes of the keystream of a freshly keyed RC4 for
// the role's key (from the key table). Every record and every text of the
// database restarts the keystream, so one computed stream serves all of them.
// False for a longer stream.
bool CopyKeystream(KeyRole role, uint8_t* out, size_t n);
// The byte cipher (cHelp): RC4 over the bytes, keystream restarted.
void CipherBytes(uint8_t* data, size_t n, KeyRole role);
inline void CipherBytes(std::vector<uint8_t>& v, KeyRole role) { CipherBytes(v.data(), v.size(), role); }
// The text cipher: ANSI bytes enciphered, written as upper-case hexadecimal.
std::wstring EncryptText(std::wstring_view text, KeyRole role);
// Reverses EncryptText; false for an odd number of digits.
bool DecryptText(std::wstring_view hex, KeyRole role, std::wstring& out);
// Hexadecimal digit pairs to bytes; a pair with a non-digit takes the value of
// its leading digits. False for an odd count.
bool DeHexBytes(std::wstring_view hex, std::string& out);
// The bytes of DeHexBytes read back as ANSI text.
bool DeHexText(std::wstring_view hex, std::wstring& out);

// Long database steps let the window messages run through this hook (set by
// the program's window side; nothing by default).
void SetYieldHook(void (*hook)());
void YieldToMessageLoop();

// The leading-number value of a text (0 when there is none).
double Val(std::wstring_view s);
// Val rounded to a 32-bit integer, halves to even; false when out of range.
bool ValToInt32(std::wstring_view s, int32_t& out);

// Writer of the record-file layout: 16-bit length + ANSI text, little-endian
// integers, 2-byte Booleans (-1/0), arrays with dimension count and bounds.
class RecordWriter {
 public:
  void Text(std::wstring_view s);
  void I32(int32_t v);
  void I16(int16_t v);
  void Bool(bool v) { I16(v ? -1 : 0); }
  // A one-dimensional array header with lower bound 0.
  void ArrayHeader(uint32_t count);
  const std::vector<uint8_t>& bytes() const { return out_; }

 private:
  std::vector<uint8_t> out_;
};

// Reader of the same layout. A failed read sets failed() and answers zero values.
class RecordReader {
 public:
  explicit RecordReader(ByteView v, uint64_t pos = 0) : r_(v, pos) {}
  std::wstring Text();
  int32_t I32() { return r_.I32(); }
  int16_t I16() { return r_.I16(); }
  bool Bool() { return r_.I16() != 0; }
  // A one-dimensional array header: its element count, when each element
  // needs at least min_element_bytes (a claimed count larger than the bytes
  // left fails). A zero-dimension array reads as empty.
  uint32_t ArrayHeader(uint32_t min_element_bytes);
  bool failed() const { return failed_ || r_.failed(); }
  uint64_t pos() const { return r_.pos(); }

 private:
  SpanReader r_;
  bool failed_ = false;
};

}  // namespace threat_db
