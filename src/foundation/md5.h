// Portable MD5 (RFC 1321). Every build has it, so portable code (the scanner's
// core, the caches) can ask for an MD5 without the platform's provider; the
// Windows hashing class gives the same digests through CryptoAPI.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace hashing
