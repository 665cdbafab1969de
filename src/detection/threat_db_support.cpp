#include "detection/threat_db_support.h"

#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#include "foundation/cipher.h"
#include "foundation/keys.h"
#include "foundation/text_codec.h"

namespace threat_db {
namespace {

basKeys::KeyId KeyOf(KeyRole role) {
  switch (role) {
    case KeyRole::kRegistry: return basKeys::KeyId::kThreatDBRegistryKey;
    case KeyRole::kSource: return basKeys::KeyId::kThreatDBSourceKey;
    case KeyRole::kCacheHeader: return basKeys::KeyId::kCacheHeaderKey;
    case KeyRole::kCacheRecord: return basKeys::KeyId::kCacheRecordKey;
  }
  return basKeys::KeyId::kCacheRecordKey;
}

// Records are short; their keystream is kept for the key it was made with.
constexpr size_t kKeptKeystream = 512;

struct Stream {
  std::string key;
  std::vector<uint8_t> bytes;
};

std::mutex g_lock;
std::array<Stream, 4> g_streams;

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

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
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

void CipherBytes(uint8_t* data, size_t n, KeyRole role) {
  if (n == 0) return;
  std::lock_guard<std::mutex> g(g_lock);
  if (n > kKeptKeystream) {
    Help().EncryptByte(std::span<uint8_t>(data, n), basKeys::CipherKey(KeyOf(role)));
    return;
  }
  const uint8_t* ks = StreamFor(role).bytes.data();
  for (size_t k = 0; k < n; ++k) data[k] ^= ks[k];
}

std::wstring EncryptText(std::wstring_view text, KeyRole role) {
  std::lock_guard<std::mutex> g(g_lock);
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
  std::lock_guard<std::mutex> g(g_lock);
  out = Help().DecryptText(hex, basKeys::CipherKey(KeyOf(role)));
  return true;
}

double Val(std::wstring_view s) {
  // Blanks, tabs and line feeds are passed over wherever they stand.
  std::wstring t;
  t.reserve(s.size());
  for (wchar_t c : s)
    if (c != L' ' && c != L'\t' && c != L'\n') t += c;
  size_t p = 0;
  if (t.size() >= 2 && t[0] == L'&' && (t[1] == L'H' || t[1] == L'h' || t[1] == L'O' || t[1] == L'o')) {
    bool hex = t[1] == L'H' || t[1] == L'h';
    uint64_t v = 0;
    size_t digits = 0;
    for (p = 2; p < t.size(); ++p) {
      int d = HexDigit(t[p]);
      if (d < 0 || (!hex && d > 7)) break;
      v = v * (hex ? 16 : 8) + static_cast<uint64_t>(d);
      if (++digits > 16) break;
    }
    // Short forms are 16-bit and 32-bit values, as the runtime reads them.
    if (v <= 0xFFFF && ((hex && digits <= 4) || (!hex && digits <= 6)))
      return static_cast<int16_t>(v);
    if (v <= 0xFFFFFFFFull) return static_cast<int32_t>(static_cast<uint32_t>(v));
    return static_cast<double>(v);
  }
  std::string num;
  if (p < t.size() && (t[p] == L'+' || t[p] == L'-')) num += static_cast<char>(t[p++]);
  bool any = false;
  while (p < t.size() && t[p] >= L'0' && t[p] <= L'9') num += static_cast<char>(t[p++]), any = true;
  if (p < t.size() && t[p] == L'.') {
    num += '.';
    ++p;
    while (p < t.size() && t[p] >= L'0' && t[p] <= L'9') num += static_cast<char>(t[p++]), any = true;
  }
  if (!any) return 0;
  if (p < t.size() && (t[p] == L'e' || t[p] == L'E' || t[p] == L'd' || t[p] == L'D')) {
    std::string e = "e";
    size_t q = p + 1;
    if (q < t.size() && (t[q] == L'+' || t[q] == L'-')) e += static_cast<char>(t[q++]);
    bool ed = false;
    while (q < t.size() && t[q] >= L'0' && t[q] <= L'9' && e.size() < 8) e += static_cast<char>(t[q++]), ed = true;
    if (ed) num += e;
  }
  return std::strtod(num.c_str(), nullptr);
}

bool ValToInt32(std::wstring_view s, int32_t& out) {
  double v = std::nearbyint(Val(s));  // the default rounding mode: halves to even
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

void RecordWriter::Text(std::wstring_view s) {
  std::string b = text::ToAnsi(s);
  if (b.size() > 0xFFFF) b.resize(0xFFFF);
  I16(static_cast<int16_t>(static_cast<uint16_t>(b.size())));
  out_.insert(out_.end(), b.begin(), b.end());
}

void RecordWriter::I32(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) out_.push_back(static_cast<uint8_t>(u >> (8 * k)));
}

void RecordWriter::I16(int16_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  out_.push_back(static_cast<uint8_t>(u));
  out_.push_back(static_cast<uint8_t>(u >> 8));
}

void RecordWriter::ArrayHeader(uint32_t count) {
  I16(1);
  I32(static_cast<int32_t>(count));
  I32(0);
}

std::wstring RecordReader::Text() {
  uint16_t n = static_cast<uint16_t>(r_.I16());
  const uint8_t* p = r_.Bytes(n);
  if (!p) return {};
  return text::FromAnsi(std::string_view(reinterpret_cast<const char*>(p), n));
}

uint32_t RecordReader::ArrayHeader(uint32_t min_element_bytes) {
  int16_t dims = r_.I16();
  if (r_.failed()) return 0;
  if (dims == 0) return 0;
  uint32_t count = r_.U32();
  int32_t lower = r_.I32();
  if (dims != 1 || lower != 0 || r_.failed()) {
    failed_ = true;
    return 0;
  }
  if (min_element_bytes && count > r_.Remaining() / min_element_bytes) {
    failed_ = true;
    return 0;
  }
  return count;
}

}  // namespace threat_db
