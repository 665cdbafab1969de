// Portable MD5 (RFC 1321). Every build has it, so portable code (the scanner's
// core, the caches) can ask for an MD5 without the platform's provider; the
// Windows hashing class gives the same digests through CryptoAPI.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hashing {

using Md5Value = std::array<uint8_t, 16>;

class Md5 {
 public:
  Md5() { Reset(); }
  void Reset();
  void Update(const void* data, size_t size);
  // Ends the message and answers its digest; the object is then reset.
  Md5Value Final();

 private:
  uint32_t state_[4];
  uint64_t length_;  // bytes hashed so far
  uint8_t buffer_[64];
  size_t buffered_;
};

Md5Value Md5Digest(const void* data, size_t size);
// Two upper-case hexadecimal digits per byte, the form the program compares.
std::wstring Md5Hex(const void* data, size_t size);
std::wstring HexUpper(const uint8_t* bytes, size_t size);
// The value of one hexadecimal digit (either case); -1 for any other character.
int HexDigitValue(wchar_t c);
// The bytes of a text of digit pairs; nothing for an odd count or a non-digit.
std::optional<std::vector<uint8_t>> BytesFromHex(std::wstring_view hex);

}  // namespace hashing
