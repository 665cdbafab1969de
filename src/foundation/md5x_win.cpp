// cMD5X's provider on Windows: CryptoAPI, the enhanced RSA provider, else the base one.
#include <windows.h>

// After windows.h, whose types it uses.
#include <wincrypt.h>

#include <algorithm>

#include "foundation/md5x_provider.h"

struct cMD5X::Provider::State {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
};

cMD5X::Provider::Provider() : s_(std::make_unique<State>()) {}

cMD5X::Provider::~Provider() {
  DestroyHashObject();
  if (s_->provider) CryptReleaseContext(s_->provider, 0);
}

namespace {

// Acquired once per object: the default key container of the enhanced
// provider (created when missing), else the base provider. A context without
// key container comes last: hashing needs no keys, so a profile whose key
// store cannot be used still gets digests.
HCRYPTPROV AcquireProvider() {
  HCRYPTPROV p = 0;
  if (CryptAcquireContextW(&p, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, 0)) return p;
  if (CryptAcquireContextW(&p, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_NEWKEYSET))
    return p;
  if (CryptAcquireContextW(&p, nullptr, MS_DEF_PROV_W, PROV_RSA_FULL, 0)) return p;
  if (CryptAcquireContextW(&p, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
    return p;
  return 0;
}

}  // namespace

bool cMD5X::Provider::CreateHashObject(uint32_t algorithm_id) {
  if (!s_->provider) s_->provider = AcquireProvider();
  if (!s_->provider) return false;
  HCRYPTHASH h = 0;
  if (!CryptCreateHash(s_->provider, static_cast<ALG_ID>(algorithm_id), 0, 0, &h)) return false;
  s_->hash = h;
  return true;
}

bool cMD5X::Provider::HashData(const uint8_t* data, size_t size) {
  if (!s_->hash) return false;
  do {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!CryptHashData(s_->hash, data, chunk, 0)) return false;
    data += chunk;
    size -= chunk;
  } while (size > 0);
  return true;
}

std::vector<uint8_t> cMD5X::Provider::ReadDigest() {
  if (!s_->hash) return {};
  BYTE value[20];
  DWORD length = sizeof value;
  if (!CryptGetHashParam(s_->hash, HP_HASHVAL, value, &length, 0)) return {};
  return std::vector<uint8_t>(value, value + std::min<DWORD>(length, sizeof value));
}

bool cMD5X::Provider::DestroyHashObject() {
  if (!s_->hash) return false;
  bool ok = CryptDestroyHash(s_->hash) != FALSE;
  s_->hash = 0;
  return ok;
}
