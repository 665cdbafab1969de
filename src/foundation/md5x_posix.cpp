// cMD5X's provider in the native build: the portable digests.
#include "foundation/hash_algorithms.h"
#include "foundation/md5x_provider.h"

struct cMD5X::Provider::State {
  std::unique_ptr<hashing::Digest> digest;
  std::vector<uint8_t> value;
  bool ended = false;  // like the platform's, a hash object takes no data once read
};

cMD5X::Provider::Provider() : s_(std::make_unique<State>()) {}
cMD5X::Provider::~Provider() = default;

bool cMD5X::Provider::CreateHashObject(uint32_t algorithm_id) {
  // The identifiers are consecutive from kAlgIdMD2, so the subtraction gives a zero-based number:
  // 0x8003 for MD5 becomes 2.
  s_->digest = hashing::NewDigest(static_cast<int32_t>(algorithm_id - kAlgIdMD2));
  s_->value.clear();
  s_->ended = false;
  return s_->digest != nullptr;
}

bool cMD5X::Provider::HashData(const uint8_t* data, size_t size) {
  if (!s_->digest || s_->ended) return false;
  s_->digest->Update(data, size);
  return true;
}

std::vector<uint8_t> cMD5X::Provider::ReadDigest() {
  if (!s_->digest) return {};
  // Final runs on the first read alone; later reads answer with the kept value. From then on
  // HashData refuses data until CreateHashObject starts a new digest, which matches the platform's
  // hash objects.
  if (!s_->ended) {
    s_->value = s_->digest->Final();
    s_->ended = true;
  }
  return s_->value;
}

bool cMD5X::Provider::DestroyHashObject() {
  bool had = s_->digest != nullptr;
  s_->digest.reset();
  s_->value.clear();
  s_->ended = false;
  return had;
}
