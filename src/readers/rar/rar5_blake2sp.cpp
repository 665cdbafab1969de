/*
 * Computes a 32-byte BLAKE2sp digest from data handed over in pieces of any size. cBlake2sp deals
 * 64-byte stripes to eight leaf nodes in turn, then hashes their digests in a root node of the
 * same class. Both levels hold back their latest full buffer until more data comes, because the
 * last block of a node must be compressed with a flag set. Final therefore has to be called once,
 * after all Update calls.
 */
#include "readers/rar/rar5_blake2sp.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kIv[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                             0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

constexpr uint8_t kSigma[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
};

constexpr size_t kBlock = 64;
constexpr uint8_t kDigest = 32;
constexpr uint8_t kFanout = 8;
constexpr uint8_t kDepth = 2;

inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t Load32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// Leaf 3 gets p[0] = 0x02080020, p[2] = 3 and p[3] = 0x20000000; the root differs in p[2] = 0 and
// p[3] = 0x20010000. Distinct parameters make nodes hash the same bytes differently.
cBlake2sNode::cBlake2sNode(uint64_t node_offset, uint8_t node_depth, bool last_node)
    : last_node_(last_node) {
  // The parameter block, word by word: digest and key length, fanout, depth;
  // leaf length 0; a 48-bit node offset; node depth and inner length.
  const uint32_t p[8] = {
      static_cast<uint32_t>(kDigest) | (kFanout << 16) | (static_cast<uint32_t>(kDepth) << 24),
      0,
      static_cast<uint32_t>(node_offset),
      static_cast<uint32_t>((node_offset >> 32) & 0xFFFF) | (uint32_t{node_depth} << 16) |
          (uint32_t{kDigest} << 24),
      0,
      0,
      0,
      0};
  for (int i = 0; i < 8; ++i) h_[i] = kIv[i] ^ p[i];
}

void cBlake2sNode::Compress(const uint8_t* block, bool last) {
  uint32_t m[16], v[16];
  for (int i = 0; i < 16; ++i) m[i] = Load32(block + 4 * i);
  for (int i = 0; i < 8; ++i) {
    v[i] = h_[i];
    v[i + 8] = kIv[i];
  }
  // The counter must already include this block's bytes, so Update and Final advance it before
  // calling.
  v[12] ^= static_cast<uint32_t>(counter_);
  v[13] ^= static_cast<uint32_t>(counter_ >> 32);
  if (last) {
    v[14] = ~v[14];
    // Set only for the eighth leaf and the root, the last nodes of their levels.
    if (last_node_) v[15] = ~v[15];
  }
  auto g = [&v, &m](int a, int b, int c, int d, int x, int y) {
    v[a] = v[a] + v[b] + m[x];
    v[d] = Rotr(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = Rotr(v[b] ^ v[c], 12);
    v[a] = v[a] + v[b] + m[y];
    v[d] = Rotr(v[d] ^ v[a], 8);
    v[c] = v[c] + v[d];
    v[b] = Rotr(v[b] ^ v[c], 7);
  };
  // Each of the ten rounds mixes the four columns of the 4x4 state, then its four diagonals,
  // taking the message words in that round's order.
  for (const auto& s : kSigma) {
    g(0, 4, 8, 12, s[0], s[1]);
    g(1, 5, 9, 13, s[2], s[3]);
    g(2, 6, 10, 14, s[4], s[5]);
    g(3, 7, 11, 15, s[6], s[7]);
    g(0, 5, 10, 15, s[8], s[9]);
    g(1, 6, 11, 12, s[10], s[11]);
    g(2, 7, 8, 13, s[12], s[13]);
    g(3, 4, 9, 14, s[14], s[15]);
  }
  for (int i = 0; i < 8; ++i) h_[i] ^= v[i] ^ v[i + 8];
}

void cBlake2sNode::Update(const uint8_t* data, size_t size) {
  // The last block is held back: it is compressed with the final flag.
  while (size > 0) {
    if (buffered_ == kBlock) {
      counter_ += kBlock;
      Compress(buffer_, false);
      buffered_ = 0;
    }
    const size_t n = std::min(size, kBlock - buffered_);
    std::memcpy(buffer_ + buffered_, data, n);
    buffered_ += n;
    data += n;
    size -= n;
  }
}

void cBlake2sNode::Final(uint8_t digest[32]) {
  counter_ += buffered_;
  // The zero padding is compressed but not counted; the counter holds real data bytes only.
  std::memset(buffer_ + buffered_, 0, kBlock - buffered_);
  Compress(buffer_, true);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(h_[i] >> (8 * j));
}

cBlake2sp::cBlake2sp()
    : leaves_{{0, 0, false}, {1, 0, false}, {2, 0, false}, {3, 0, false},
              {4, 0, false}, {5, 0, false}, {6, 0, false}, {7, 0, true}} {}

void cBlake2sp::Update(const uint8_t* data, size_t size) {
  // A full row of stripes goes out only when more data follows, so every
  // leaf still holds its last stripe when Final runs.
  while (size > 0) {
    if (buffered_ == sizeof(buffer_)) {
      for (size_t i = 0; i < kLeaves; ++i) leaves_[i].Update(buffer_ + i * kStripe, kStripe);
      buffered_ = 0;
    }
    if (buffered_ == 0) {
      // Whole rows skip the buffer while more data follows. With an empty buffer, 1024 bytes send
      // 512 straight to the leaves and keep the other 512.
      while (size > sizeof(buffer_)) {
        for (size_t i = 0; i < kLeaves; ++i) leaves_[i].Update(data + i * kStripe, kStripe);
        data += sizeof(buffer_);
        size -= sizeof(buffer_);
      }
    }
    const size_t n = std::min(size, sizeof(buffer_) - buffered_);
    std::memcpy(buffer_ + buffered_, data, n);
    buffered_ += n;
    data += n;
    size -= n;
  }
}

void cBlake2sp::Final(uint8_t digest[32]) {
  uint8_t leaf_digests[kLeaves * 32];
  for (size_t i = 0; i < kLeaves; ++i) {
    // With 150 bytes left, leaves 0 and 1 get 64 each, leaf 2 gets 22 and the rest get nothing. A
    // leaf without data still adds its digest, so the root's input is always 256 bytes.
    if (buffered_ > i * kStripe)
      leaves_[i].Update(buffer_ + i * kStripe, std::min(kStripe, buffered_ - i * kStripe));
    leaves_[i].Final(leaf_digests + i * 32);
  }
  cBlake2sNode root(0, 1, true);
  root.Update(leaf_digests, sizeof(leaf_digests));
  root.Final(digest);
}
