// Portable message digests for the hashing class's native side: MD2 (RFC 1319),
// MD4 (RFC 1320), MD5 (RFC 1321, foundation/md5.h) and SHA-1 (FIPS 180-4).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The values of cMD5X's Algorithm property.
enum HashAlgorithmCode : int32_t {
  kHashMD2 = 0,
  kHashMD4 = 1,
  kHashMD5 = 2,
  kHashSHA1 = 3,
};

namespace hashing {

class Digest {
 public:
  virtual ~Digest() = default;
  virtual void Update(const void* data, size_t size) = 0;
  // Ends the message and answers the digest (16 bytes, 20 for SHA-1).
  virtual std::vector<uint8_t> Final() = 0;
};

// nullptr for a HashAlgorithmCode outside 0 to 3.
std::unique_ptr<Digest> NewDigest(int32_t algorithm);

}  // namespace hashing
