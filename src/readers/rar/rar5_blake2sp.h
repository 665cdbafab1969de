// BLAKE2sp, the file hash RAR 5 archives may keep beside (or instead of) the
// CRC-32: eight BLAKE2s leaves (RFC 7693) fed 64-byte stripes in turn, and a
// root BLAKE2s over the eight leaf digests, with the tree parameters of the
// published BLAKE2 reference (fanout 8, depth 2, inner length 32).
#pragma once
#include <cstddef>
#include <cstdint>

// One BLAKE2s node of a tree, unkeyed, 32-byte digest.
class cBlake2sNode {
 public:
  cBlake2sNode(uint64_t node_offset, uint8_t node_depth, bool last_node);
  void Update(const uint8_t* data, size_t size);
  void Final(uint8_t digest[32]);

 private:
  void Compress(const uint8_t* block, bool last);

  uint32_t h_[8];
  uint64_t counter_ = 0;
  uint8_t buffer_[64];
  size_t buffered_ = 0;
  bool last_node_;
};

class cBlake2sp {
 public:
  cBlake2sp();
  void Update(const uint8_t* data, size_t size);
  // The 32-byte digest; the object is spent afterwards.
  void Final(uint8_t digest[32]);

 private:
  static constexpr size_t kStripe = 64;
  static constexpr size_t kLeaves = 8;
  cBlake2sNode leaves_[kLeaves];
  uint8_t buffer_[kStripe * kLeaves];
  size_t buffered_ = 0;
};
