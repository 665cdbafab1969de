// MD5 of plug-in files. The foundation's hashing is not in the tree yet; this
// small RFC 1321 digest stands in until it is.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "detection/extension_plugin.h"
#include "foundation/os.h"

namespace basCoreEngine {
namespace {

// Block adds kK[i] in step i, so the order of the entries matters as much as their values: one
// changed or moved entry alters the digests, and they no longer equal standard MD5 texts.
constexpr uint32_t kK[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// c must lie in 1 to 31, since a shift by 32 is undefined; kShift holds 4 to 23.
uint32_t Rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// Reads exactly 64 bytes at p and folds them into h, so blocks must be passed in file order.
void Block(std::array<uint32_t, 4>& h, const uint8_t* p) {
  uint32_t m[16];
  // Words are put together byte by byte, low byte first, so neither the host's byte order nor the
  // alignment of p matters.
  for (int i = 0; i < 16; ++i)
    m[i] = uint32_t(p[i * 4]) | uint32_t(p[i * 4 + 1]) << 8 | uint32_t(p[i * 4 + 2]) << 16 |
           uint32_t(p[i * 4 + 3]) << 24;
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Each round of 16 steps mixes b, c and d differently and takes the words in another order:
    // step 17 reads word (5 * 17 + 1) % 16 = 6.
    if (i < 16) {
      f = (b & c) | (~b & d), g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d, g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d), g = (7 * i) % 16;
    }
    uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kK[i] + m[g], kShift[i]);
    a = t;
  }
  h[0] += a, h[1] += b, h[2] += c, h[3] += d;
}

std::wstring Md5Hex(const std::vector<uint8_t>& data) {
  std::array<uint32_t, 4> h = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  size_t full = data.size() / 64 * 64;
  for (size_t i = 0; i < full; i += 64) Block(h, data.data() + i);
  uint8_t tail[128] = {};
  size_t rest = data.size() - full;
  // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
  if (rest) std::memcpy(tail, data.data() + full, rest);
  tail[rest] = 0x80;
  // The 0x80 mark and the 8 length bytes must fit behind the rest: 55 + 1 + 8 fills one block,
  // while a rest of 56 needs a second.
  size_t tail_len = rest < 56 ? 64 : 128;
  uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  for (int i = 0; i < 8; ++i) tail[tail_len - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
  for (size_t i = 0; i < tail_len; i += 64) Block(h, tail + i);
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring out;
  for (uint32_t word : h)
    for (int i = 0; i < 4; ++i) {
      // Low byte first again: the word 0x67452301 prints as "01234567".
      uint8_t byte = static_cast<uint8_t>(word >> (8 * i));
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    }
  return out;
}

}  // namespace

std::wstring PluginFileMD5(std::wstring_view path) {
  auto bytes = os::ReadFile(path);
  // Md5Hex gives 32 digits for any input, so empty text can only mean a failed read.
  if (!bytes) return {};
  return Md5Hex(*bytes);
}

}  // namespace basCoreEngine
