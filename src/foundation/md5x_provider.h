// The platform side of cMD5X: one provider per object, one hash object at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/md5x.h"

// Platform algorithm identifiers (the provider's numbering).
constexpr uint32_t kAlgIdMD2 = 0x8001, kAlgIdMD4 = 0x8002, kAlgIdMD5 = 0x8003, kAlgIdSHA1 = 0x8004;

class cMD5X::Provider {
 public:
  Provider();
  ~Provider();
  // Acquires the provider on first use, then creates a hash object; false when refused.
  bool CreateHashObject(uint32_t algorithm_id);
  // False when the data is refused (no hash object, or its value was already read).
  bool HashData(const uint8_t* data, size_t size);
  // The digest value (ends the hash object's input); empty when none.
  std::vector<uint8_t> ReadDigest();
  // False when the platform refuses to release the hash object.
  bool DestroyHashObject();

 private:
  struct State;
  std::unique_ptr<State> s_;
};
