/*
 * Resolves each role to its key and applies the byte and text ciphers with it. Buffers of up to
 * 512 bytes are XORed with a keystream kept per role; longer ones and texts go to the cipher
 * object with the same key. One lock covers building and reading the kept streams. The hexadecimal
 * helpers refuse an odd digit count before decoding, and leave the output untouched when they do.
 */
#include "detection/threat_db_support.h"

#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#include "foundation/cipher.h"
#include "foundation/keys.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace threat_db {
namespace {

basKeys::KeyId KeyOf(KeyRole role) {
  switch (role) {
    case KeyRole::kRegistry:
      return basKeys::KeyId::kThreatDBRegistryKey;
    case KeyRole::kSource:
      return basKeys::KeyId::kThreatDBSourceKey;
    case KeyRole::kCacheHeader:
      return basKeys::KeyId::kCacheHeaderKey;
    case KeyRole::kCacheRecord:
      return basKeys::KeyId::kCacheRecordKey;
    case KeyRole::kHashCache:
      return basKeys::KeyId::kHashCacheKey;
    case KeyRole::kBuiltInData:
      return basKeys::KeyId::kBuiltInDataKey;
  }
  return basKeys::KeyId::kCacheRecordKey;
}

// Records are short; their keystream is kept for the key it was made with.
constexpr size_t kKeptKeystream = 512;

struct Stream {
  std::string key;
  std::vector<uint8_t> bytes;
};

// The kept keystreams are shared by every thread that ciphers records, so
// the lock guards them; the cipher object itself is each thread's own.
std::mutex g_lock;
// Indexed by the value of KeyRole, one slot for each of its six enumerators; a new role needs a
// larger array as well as a case in KeyOf.
std::array<Stream, 6> g_streams;

// Call with g_lock held and use the reference only while holding it, since a changed key rebuilds
// the slot in place. Enciphering zero bytes leaves the bare keystream, because 0 XOR k is k.
const Stream& StreamFor(KeyRole role) {
  Stream& st = g_streams[static_cast<size_t>(role)];
  const std::string& key = basKeys::CipherKey(KeyOf(role));
  if (st.bytes.empty() || st.key != key) {
    st.key = key;
    st.bytes.assign(kKeptKeystream, 0);
    Help().EncryptByte(st.bytes, key);
  }
  return st;
}

void (*g_yield)() = nullptr;

}  // namespace

void SetYieldHook(void (*hook)()) { g_yield = hook; }
void YieldToMessageLoop() {
  if (g_yield) g_yield();
}

bool CopyKeystream(KeyRole role, uint8_t* out, size_t n) {
  if (n > kKeptKeystream) return false;
  std::lock_guard<std::mutex> g(g_lock);
  std::memcpy(out, StreamFor(role).bytes.data(), n);
  return true;
}

// XOR undoes itself, so the same call enciphers and deciphers. 512 bytes still use the kept
// stream; 513 take the direct path.
void CipherBytes(uint8_t* data, size_t n, KeyRole role) {
  if (n == 0) return;
  if (n > kKeptKeystream) {
    Help().EncryptByte(std::span<uint8_t>(data, n), basKeys::CipherKey(KeyOf(role)));
    return;
  }
  std::lock_guard<std::mutex> g(g_lock);
  const uint8_t* ks = StreamFor(role).bytes.data();
  for (size_t k = 0; k < n; ++k) data[k] ^= ks[k];
}

std::wstring EncryptText(std::wstring_view text, KeyRole role) {
  return Help().EncryptText(text, basKeys::CipherKey(KeyOf(role)));
}

bool DeHexBytes(std::wstring_view hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  if (hex.empty()) {
    out.clear();
    return true;
  }
  auto b = cHelp::DeHexEx(hex);
  out.assign(b.begin(), b.end());
  return true;
}

bool DeHexText(std::wstring_view hex, std::wstring& out) {
  if (hex.size() % 2 != 0) return false;
  out = cHelp::DeHexText(hex);
  return true;
}

bool DecryptText(std::wstring_view hex, KeyRole role, std::wstring& out) {
  if (hex.size() % 2 != 0) return false;
  out = Help().DecryptText(hex, basKeys::CipherKey(KeyOf(role)));
  return true;
}

double Val(std::wstring_view s) { return basHelper2::Val(s); }

// On failure out keeps its former value.
bool ValToInt32(std::wstring_view s, int32_t& out) {
  auto v = basHelper2::ValInt32(s);
  if (!v) return false;
  out = *v;
  return true;
}

}  // namespace threat_db
