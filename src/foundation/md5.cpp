/*
 * Computes MD5 digests in memory and converts between bytes and hexadecimal text. Md5 takes a
 * message in pieces of any size: Update sends whole 64-byte blocks to Blocks and keeps the
 * remainder in buffer_, and Final pads that remainder, reads the digest out of state_ and resets
 * the object. Md5Digest and Md5Hex wrap this for data that is already in one piece. The
 * hexadecimal helpers hold no state and can be used without the hash.
 */
#include "foundation/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace hashing {
namespace {

// MD5 reads its message words low byte first. The memcpy allows p to have any alignment, which
// matters because Update passes the caller's own pointer down to here; big-endian machines swap
// the bytes afterwards.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) {
    v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  }
  return v;
}

// The four round functions, written so that each step's dependency chain on
// the previous result stays short (the message word and constant are added
// first, off the chain).
#define MD5_STEP_F(a, b, c, d, x, t, s)         \
  a += (x) + (t) + ((((c) ^ (d)) & (b)) ^ (d)); \
  a = std::rotl(a, s) + (b);
// The two halves of the round function can be added separately because d selects bits for one and
// ~d for the other. They share no set bit, so the sum equals their bitwise OR and no carry arises.
#define MD5_STEP_G(a, b, c, d, x, t, s) \
  a += (x) + (t) + ((~(d)) & (c));      \
  a += ((d) & (b));                     \
  a = std::rotl(a, s) + (b);
#define MD5_STEP_H(a, b, c, d, x, t, s) \
  a += (x) + (t) + ((b) ^ (c) ^ (d));   \
  a = std::rotl(a, s) + (b);
#define MD5_STEP_I(a, b, c, d, x, t, s)  \
  a += (x) + (t) + ((c) ^ ((b) | ~(d))); \
  a = std::rotl(a, s) + (b);

// Folds count consecutive 64-byte blocks into state. The working values stay in locals across the
// whole run and are written back once at the end, so p must not be expected to influence state
// before the return.
void Blocks(uint32_t state[4], const uint8_t* p, size_t count) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; count > 0; --count, p += 64) {
    const uint32_t x0 = Load32(p), x1 = Load32(p + 4), x2 = Load32(p + 8), x3 = Load32(p + 12),
                   x4 = Load32(p + 16), x5 = Load32(p + 20), x6 = Load32(p + 24),
                   x7 = Load32(p + 28), x8 = Load32(p + 32), x9 = Load32(p + 36),
                   x10 = Load32(p + 40), x11 = Load32(p + 44), x12 = Load32(p + 48),
                   x13 = Load32(p + 52), x14 = Load32(p + 56), x15 = Load32(p + 60);
    // The values from before the block are added back after the 64 steps; this addition is part of
    // the algorithm, and the digest would be wrong without it.
    const uint32_t aa = a, bb = b, cc = c, dd = d;

    // The register arguments shift by one place per step, so the value just computed becomes the b
    // input of the next step. Order, word index, constant and rotation all belong together, and
    // changing one alters every digest.
    MD5_STEP_F(a, b, c, d, x0, 0xd76aa478u, 7)
    MD5_STEP_F(d, a, b, c, x1, 0xe8c7b756u, 12)
    MD5_STEP_F(c, d, a, b, x2, 0x242070dbu, 17)
    MD5_STEP_F(b, c, d, a, x3, 0xc1bdceeeu, 22)
    MD5_STEP_F(a, b, c, d, x4, 0xf57c0fafu, 7)
    MD5_STEP_F(d, a, b, c, x5, 0x4787c62au, 12)
    MD5_STEP_F(c, d, a, b, x6, 0xa8304613u, 17)
    MD5_STEP_F(b, c, d, a, x7, 0xfd469501u, 22)
    MD5_STEP_F(a, b, c, d, x8, 0x698098d8u, 7)
    MD5_STEP_F(d, a, b, c, x9, 0x8b44f7afu, 12)
    MD5_STEP_F(c, d, a, b, x10, 0xffff5bb1u, 17)
    MD5_STEP_F(b, c, d, a, x11, 0x895cd7beu, 22)
    MD5_STEP_F(a, b, c, d, x12, 0x6b901122u, 7)
    MD5_STEP_F(d, a, b, c, x13, 0xfd987193u, 12)
    MD5_STEP_F(c, d, a, b, x14, 0xa679438eu, 17)
    MD5_STEP_F(b, c, d, a, x15, 0x49b40821u, 22)

    MD5_STEP_G(a, b, c, d, x1, 0xf61e2562u, 5)
    MD5_STEP_G(d, a, b, c, x6, 0xc040b340u, 9)
    MD5_STEP_G(c, d, a, b, x11, 0x265e5a51u, 14)
    MD5_STEP_G(b, c, d, a, x0, 0xe9b6c7aau, 20)
    MD5_STEP_G(a, b, c, d, x5, 0xd62f105du, 5)
    MD5_STEP_G(d, a, b, c, x10, 0x02441453u, 9)
    MD5_STEP_G(c, d, a, b, x15, 0xd8a1e681u, 14)
    MD5_STEP_G(b, c, d, a, x4, 0xe7d3fbc8u, 20)
    MD5_STEP_G(a, b, c, d, x9, 0x21e1cde6u, 5)
    MD5_STEP_G(d, a, b, c, x14, 0xc33707d6u, 9)
    MD5_STEP_G(c, d, a, b, x3, 0xf4d50d87u, 14)
    MD5_STEP_G(b, c, d, a, x8, 0x455a14edu, 20)
    MD5_STEP_G(a, b, c, d, x13, 0xa9e3e905u, 5)
    MD5_STEP_G(d, a, b, c, x2, 0xfcefa3f8u, 9)
    MD5_STEP_G(c, d, a, b, x7, 0x676f02d9u, 14)
    MD5_STEP_G(b, c, d, a, x12, 0x8d2a4c8au, 20)

    MD5_STEP_H(a, b, c, d, x5, 0xfffa3942u, 4)
    MD5_STEP_H(d, a, b, c, x8, 0x8771f681u, 11)
    MD5_STEP_H(c, d, a, b, x11, 0x6d9d6122u, 16)
    MD5_STEP_H(b, c, d, a, x14, 0xfde5380cu, 23)
    MD5_STEP_H(a, b, c, d, x1, 0xa4beea44u, 4)
    MD5_STEP_H(d, a, b, c, x4, 0x4bdecfa9u, 11)
    MD5_STEP_H(c, d, a, b, x7, 0xf6bb4b60u, 16)
    MD5_STEP_H(b, c, d, a, x10, 0xbebfbc70u, 23)
    MD5_STEP_H(a, b, c, d, x13, 0x289b7ec6u, 4)
    MD5_STEP_H(d, a, b, c, x0, 0xeaa127fau, 11)
    MD5_STEP_H(c, d, a, b, x3, 0xd4ef3085u, 16)
    MD5_STEP_H(b, c, d, a, x6, 0x04881d05u, 23)
    MD5_STEP_H(a, b, c, d, x9, 0xd9d4d039u, 4)
    MD5_STEP_H(d, a, b, c, x12, 0xe6db99e5u, 11)
    MD5_STEP_H(c, d, a, b, x15, 0x1fa27cf8u, 16)
    MD5_STEP_H(b, c, d, a, x2, 0xc4ac5665u, 23)

    MD5_STEP_I(a, b, c, d, x0, 0xf4292244u, 6)
    MD5_STEP_I(d, a, b, c, x7, 0x432aff97u, 10)
    MD5_STEP_I(c, d, a, b, x14, 0xab9423a7u, 15)
    MD5_STEP_I(b, c, d, a, x5, 0xfc93a039u, 21)
    MD5_STEP_I(a, b, c, d, x12, 0x655b59c3u, 6)
    MD5_STEP_I(d, a, b, c, x3, 0x8f0ccc92u, 10)
    MD5_STEP_I(c, d, a, b, x10, 0xffeff47du, 15)
    MD5_STEP_I(b, c, d, a, x1, 0x85845dd1u, 21)
    MD5_STEP_I(a, b, c, d, x8, 0x6fa87e4fu, 6)
    MD5_STEP_I(d, a, b, c, x15, 0xfe2ce6e0u, 10)
    MD5_STEP_I(c, d, a, b, x6, 0xa3014314u, 15)
    MD5_STEP_I(b, c, d, a, x13, 0x4e0811a1u, 21)
    MD5_STEP_I(a, b, c, d, x4, 0xf7537e82u, 6)
    MD5_STEP_I(d, a, b, c, x11, 0xbd3af235u, 10)
    MD5_STEP_I(c, d, a, b, x2, 0x2ad7d2bbu, 15)
    MD5_STEP_I(b, c, d, a, x9, 0xeb86d391u, 21)

    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef MD5_STEP_F
#undef MD5_STEP_G
#undef MD5_STEP_H
#undef MD5_STEP_I

}  // namespace

// Loads the standard MD5 starting state and forgets buffered bytes, which lets one object hash
// several messages in turn.
void Md5::Reset() {
  state_[0] = 0x67452301u;
  state_[1] = 0xefcdab89u;
  state_[2] = 0x98badcfeu;
  state_[3] = 0x10325476u;
  length_ = 0;
  buffered_ = 0;
}

// Between calls buffered_ stays below 64 and counts the bytes waiting at the front of buffer_.
// Splitting a message differently over several calls does not change the digest.
void Md5::Update(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  length_ += size;
  if (buffered_ > 0) {
    // Tops up the waiting block first, since its bytes come earlier in the message. With 60 bytes
    // waiting and 10 arriving, 4 complete the block and 6 go on to the code below.
    size_t take = std::min(size, 64 - buffered_);
    std::memcpy(buffer_ + buffered_, p, take);
    buffered_ += take;
    p += take;
    size -= take;
    if (buffered_ < 64) return;
    Blocks(state_, buffer_, 1);
    buffered_ = 0;
  }
  // Whole blocks are hashed straight from the caller's memory without a copy. For size 200 that is
  // 3 blocks, p advances by 192 and 8 bytes remain.
  if (size >= 64) {
    Blocks(state_, p, size / 64);
    p += size & ~size_t{63};
    size &= 63;
  }
  // The buffer is empty whenever this point is reached, so the tail can go to its start.
  if (size > 0) {
    std::memcpy(buffer_, p, size);
    buffered_ = size;
  }
}

Md5Value Md5::Final() {
  // Taken before the padding is added, because Update also counts the padding bytes in length_.
  const uint64_t bits = length_ * 8;
  uint8_t pad[72] = {0x80};
  // Pads to 56 bytes modulo 64, leaving 8 for the bit length. With 3 bytes buffered pad_len is 53,
  // and 3 + 53 + 8 fills one block. With 56 buffered it is 64, the largest case, which uses all 72
  // bytes of pad and spills into a second block.
  size_t pad_len = (buffered_ < 56 ? 56 : 120) - buffered_;
  for (int i = 0; i < 8; ++i) pad[pad_len + i] = static_cast<uint8_t>(bits >> (8 * i));
  Update(pad, pad_len + 8);
  Md5Value out;
  // The digest is the four state words written low byte first, whatever the machine's byte order.
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(state_[i] >> (8 * k));
  Reset();
  return out;
}

Md5Value Md5Digest(const void* data, size_t size) {
  Md5 m;
  m.Update(data, size);
  return m.Final();
}

std::wstring HexUpper(const uint8_t* bytes, size_t size) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring out(size * 2, L'0');
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

int HexDigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

// Reads digits in pairs, high half first, so "3fA0" gives the bytes 0x3F and 0xA0. An empty text
// is valid and gives an empty vector, which callers must tell apart from the missing result of a
// bad text.
std::optional<std::vector<uint8_t>> BytesFromHex(std::wstring_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigitValue(hex[i]), lo = HexDigitValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

std::wstring Md5Hex(const void* data, size_t size) {
  Md5Value v = Md5Digest(data, size);
  return HexUpper(v.data(), v.size());
}

}  // namespace hashing
