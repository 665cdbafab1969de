/*
 * Computes MD2, MD4 and SHA-1 digests and puts the Md5 class behind the same Digest interface,
 * with NewDigest choosing one by number. Update cuts the input into blocks and hashes each one as
 * it fills; Final adds the padding and returns the state as bytes. MD4 and SHA-1 share their
 * buffering and padding through BlockDigest, while MD2 has its own. For these three, Final pads
 * the live state without resetting it, so an object serves one message only.
 */
#include "foundation/hash_algorithms.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/md5.h"

namespace hashing {
namespace {

// Shared buffering of the Merkle-Damgard digests with 64-byte blocks.
template <typename Derived>
class BlockDigest : public Digest {
 public:
  // The result does not depend on how the caller splits the data, because bytes wait in buffer_
  // until a block is full. With 60 bytes waiting, a call with 10 takes 4, hashes the block and
  // keeps 6.
  void Update(const void* data, size_t size) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    length_ += size;
    while (size > 0) {
      size_t take = std::min(size, 64 - buffered_);
      std::memcpy(buffer_ + buffered_, p, take);
      buffered_ += take;
      p += take;
      size -= take;
      if (buffered_ == 64) {
        // Resolved at compile time, without a virtual call; Block must be accessible from this
        // base, which is why the derived classes have it public.
        static_cast<Derived*>(this)->Block(buffer_);
        buffered_ = 0;
      }
    }
  }

 protected:
  // Pads with 0x80, zeros and the bit length (little- or big-endian).
  void Pad(bool big_endian_length) {
    // Must be taken before the Update below, which counts the padding into length_ as well.
    const uint64_t bits = length_ * 8;
    uint8_t pad[72] = {0x80};
    // Fills up to the last 8 bytes of a block, which hold the length. With 55 bytes waiting, one
    // padding byte is enough; with 56 the length no longer fits, so 64 are added and the message
    // runs into another block. That longest case, 64 + 8, is the size of pad.
    size_t pad_len = (buffered_ < 56 ? 56 : 120) - buffered_;
    for (int i = 0; i < 8; ++i)
      pad[pad_len + i] = static_cast<uint8_t>(bits >> (big_endian_length ? 56 - 8 * i : 8 * i));
    // Ends exactly on a block boundary, so the last Block call happens in here and the state is
    // complete on return.
    Update(pad, pad_len + 8);
  }

  uint64_t length_ = 0;
  uint8_t buffer_[64];
  // Below 64 whenever Update returns; Pad relies on that.
  size_t buffered_ = 0;
};

class Md5Adapter final : public Digest {
 public:
  void Update(const void* data, size_t size) override { md5_.Update(data, size); }
  std::vector<uint8_t> Final() override {
    Md5Value v = md5_.Final();
    return {v.begin(), v.end()};
  }

 private:
  Md5 md5_;
};

class Md4Digest final : public BlockDigest<Md4Digest> {
 public:
  void Block(const uint8_t* p) {
    // MD4 reads its words low byte first: 01 02 03 04 becomes 0x04030201.
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
      x[i] = uint32_t{p[4 * i]} | uint32_t{p[4 * i + 1]} << 8 | uint32_t{p[4 * i + 2]} << 16 |
             uint32_t{p[4 * i + 3]} << 24;
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3];
    auto f = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
    auto g = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
    auto h = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
    static const int kS1[4] = {3, 7, 11, 19}, kS2[4] = {3, 5, 9, 13}, kS3[4] = {3, 9, 11, 15};
    for (int i = 0; i < 16; ++i) {
      uint32_t t = a + f(b, c, d) + x[i];
      // The order matters: t needs the old a, and each variable is copied on before it is
      // overwritten.
      a = d, d = c, c = b, b = std::rotl(t, kS1[i % 4]);
    }
    // The second and third rounds use the same 16 words in a different order.
    static const int kOrder2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 16; ++i) {
      uint32_t t = a + g(b, c, d) + x[kOrder2[i]] + 0x5A827999u;
      a = d, d = c, c = b, b = std::rotl(t, kS2[i % 4]);
    }
    static const int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
      uint32_t t = a + h(b, c, d) + x[kOrder3[i]] + 0x6ED9EBA1u;
      a = d, d = c, c = b, b = std::rotl(t, kS3[i % 4]);
    }
    // Adding to the earlier state, not replacing it, chains this block to those before it.
    h_[0] += a, h_[1] += b, h_[2] += c, h_[3] += d;
  }
  std::vector<uint8_t> Final() override {
    Pad(false);
    std::vector<uint8_t> out(16);
    // Low byte first, like the input: 0x67452301 would go out as 01 23 45 67.
    for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(h_[i / 4] >> (8 * (i % 4)));
    return out;
  }

 private:
  uint32_t h_[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
};

class Sha1Digest final : public BlockDigest<Sha1Digest> {
 public:
  void Block(const uint8_t* p) {
    // SHA-1 reads its words high byte first, so 01 02 03 04 becomes 0x01020304; the 16 words are
    // then stretched to 80, one for each step.
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t{p[4 * i]} << 24 | uint32_t{p[4 * i + 1]} << 16 | uint32_t{p[4 * i + 2]} << 8 |
             uint32_t{p[4 * i + 3]};
    for (int i = 16; i < 80; ++i) w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d), k = 0x5A827999u;
      } else if (i < 40) {
        f = b ^ c ^ d, k = 0x6ED9EBA1u;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
      } else {
        f = b ^ c ^ d, k = 0xCA62C1D6u;
      }
      // Uses all five old values, so it comes before the shift below.
      uint32_t t = std::rotl(a, 5) + f + e + k + w[i];
      e = d, d = c, c = std::rotl(b, 30), b = a, a = t;
    }
    h_[0] += a, h_[1] += b, h_[2] += c, h_[3] += d, h_[4] += e;
  }
  std::vector<uint8_t> Final() override {
    Pad(true);
    std::vector<uint8_t> out(20);
    // The shift runs 24, 16, 8, 0 within each word, giving the high byte first.
    for (int i = 0; i < 20; ++i) out[i] = static_cast<uint8_t>(h_[i / 4] >> (24 - 8 * (i % 4)));
    return out;
  }

 private:
  uint32_t h_[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
};

// MD2 works on 16-byte blocks with its own padding and checksum.
class Md2Digest final : public Digest {
 public:
  void Update(const void* data, size_t size) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
      size_t take = std::min(size, 16 - buffered_);
      std::memcpy(buffer_ + buffered_, p, take);
      buffered_ += take;
      p += take;
      size -= take;
      if (buffered_ == 16) {
        Block(buffer_);
        buffered_ = 0;
      }
    }
  }
  std::vector<uint8_t> Final() override {
    uint8_t pad[16];
    // Each padding byte holds the padding's length, from 1 to 16: with 5 bytes waiting, 11 bytes
    // of value 11 follow. A message that ends on a block boundary still gets a whole block of 16s.
    uint8_t n = static_cast<uint8_t>(16 - buffered_);
    std::memset(pad, n, n);
    Update(pad, n);
    uint8_t checksum[16];
    // Block changes checksum_ while it reads its input, so it gets a copy. The padding must
    // already be in, since the checksum covers it.
    std::memcpy(checksum, checksum_, 16);
    Block(checksum);
    // Only the first 16 of the 48 state bytes are the digest.
    return std::vector<uint8_t>(x_, x_ + 16);
  }

 private:
  void Block(const uint8_t* m) {
    static const uint8_t kPi[256] = {
        41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,  98,  167,
        5,   243, 192, 199, 115, 140, 152, 147, 43,  217, 188, 76,  130, 202, 30,  155, 87,  60,
        253, 212, 224, 22,  103, 66,  111, 24,  138, 23,  229, 18,  190, 78,  196, 214, 218, 158,
        222, 73,  160, 251, 245, 142, 187, 47,  238, 122, 169, 104, 121, 145, 21,  178, 7,   63,
        148, 194, 16,  137, 11,  34,  95,  33,  128, 127, 93,  154, 90,  144, 50,  39,  53,  62,
        204, 231, 191, 247, 151, 3,   255, 25,  48,  179, 72,  165, 181, 209, 215, 94,  146, 42,
        172, 86,  170, 198, 79,  184, 56,  210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116,
        4,   241, 69,  157, 112, 89,  100, 113, 135, 32,  134, 91,  207, 101, 230, 45,  168, 2,
        27,  96,  37,  173, 174, 176, 185, 246, 28,  70,  97,  105, 52,  64,  126, 15,  85,  71,
        163, 35,  221, 81,  175, 58,  195, 92,  249, 206, 186, 197, 234, 38,  44,  83,  13,  110,
        133, 40,  132, 9,   211, 223, 205, 244, 65,  129, 77,  82,  106, 220, 55,  200, 108, 193,
        171, 250, 36,  225, 123, 8,   12,  189, 177, 74,  120, 136, 149, 139, 227, 99,  232, 109,
        233, 203, 213, 254, 59,  0,   29,  57,  242, 239, 183, 14,  102, 88,  208, 228, 166, 119,
        114, 248, 235, 117, 75,  10,  49,  68,  80,  180, 143, 237, 31,  26,  219, 153, 141, 51,
        159, 17,  131, 20};
    // The first third of the state carries over from earlier blocks; the other two are rebuilt
    // from this block.
    for (int j = 0; j < 16; ++j) {
      x_[16 + j] = m[j];
      x_[32 + j] = static_cast<uint8_t>(x_[16 + j] ^ x_[j]);
    }
    uint8_t t = 0;
    for (int j = 0; j < 18; ++j) {
      // Each new byte picks the table entry for the next, so the bytes cannot be handled out of
      // order or in parallel.
      for (int k = 0; k < 48; ++k) t = x_[k] ^= kPi[t];
      t = static_cast<uint8_t>(t + j);
    }
    // The checksum is updated by message blocks only (the final checksum block
    // itself is hashed after it is complete, so updating it then is harmless).
    uint8_t l = checksum_[15];
    // l carries over in the same way, starting from the last checksum byte of the block before.
    for (int j = 0; j < 16; ++j) l = checksum_[j] ^= kPi[m[j] ^ l];
  }

  uint8_t x_[48] = {};
  uint8_t checksum_[16] = {};
  uint8_t buffer_[16];
  size_t buffered_ = 0;
};

}  // namespace

// An unknown number gives nullptr, not an exception, so the caller has to test the result.
std::unique_ptr<Digest> NewDigest(int32_t algorithm) {
  switch (algorithm) {
    case kHashMD2:
      return std::make_unique<Md2Digest>();
    case kHashMD4:
      return std::make_unique<Md4Digest>();
    case kHashMD5:
      return std::make_unique<Md5Adapter>();
    case kHashSHA1:
      return std::make_unique<Sha1Digest>();
    default:
      return nullptr;
  }
}

}  // namespace hashing
