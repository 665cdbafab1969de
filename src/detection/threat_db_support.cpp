#include "detection/threat_db_support.h"

#include <array>
#include <cmath>
#include <mutex>

#include "foundation/text_codec.h"

namespace threat_db {
namespace {

// The fixed keys of the database files, by role.
std::string_view KeyText(KeyRole role) {
  switch (role) {
    case KeyRole::kRegistry: return "b?4Dn!6Ws:0Ej>9Lu=";
    case KeyRole::kSource: return "Gt7&yN]e2Kx;bW9~hQ1vA";
    case KeyRole::kCacheHeader: return "k!9Lw&3Tz%p7Qe=8mB";
    case KeyRole::kCacheRecord: return "m;5Vr~8Jd)1Zc?6Hy!";
  }
  return {};
}

struct Stream {
  std::array<uint8_t, 256> s{};
  uint8_t i = 0, j = 0;
  std::vector<uint8_t> out;
  bool keyed = false;
};

std::mutex g_lock;
std::array<Stream, 4> g_streams;

void Extend(Stream& st, std::string_view key, size_t n) {
  if (!st.keyed) {
    for (int k = 0; k < 256; ++k) st.s[k] = static_cast<uint8_t>(k);
    uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
      j = static_cast<uint8_t>(j + st.s[k] + static_cast<uint8_t>(key[k % key.size()]));
      std::swap(st.s[k], st.s[j]);
    }
    st.keyed = true;
  }
  if (st.out.size() >= n) return;
  size_t want = std::max<size_t>(n, std::max<size_t>(4096, st.out.size() * 2));
  st.out.reserve(want);
  while (st.out.size() < want) {
    st.i = static_cast<uint8_t>(st.i + 1);
    st.j = static_cast<uint8_t>(st.j + st.s[st.i]);
    std::swap(st.s[st.i], st.s[st.j]);
    st.out.push_back(st.s[static_cast<uint8_t>(st.s[st.i] + st.s[st.j])]);
  }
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

const uint8_t* Keystream(KeyRole role, size_t n) {
  std::lock_guard<std::mutex> g(g_lock);
  Stream& st = g_streams[static_cast<size_t>(role)];
  Extend(st, KeyText(role), n);
  return st.out.data();
}

void CipherBytes(uint8_t* data, size_t n, KeyRole role) {
  if (n == 0) return;
  std::lock_guard<std::mutex> g(g_lock);
  Stream& st = g_streams[static_cast<size_t>(role)];
  Extend(st, KeyText(role), n);
  const uint8_t* ks = st.out.data();
  for (size_t k = 0; k < n; ++k) data[k] ^= ks[k];
}

std::wstring EncryptText(std::wstring_view text, KeyRole role) {
  if (text.empty()) return {};
  std::string b = text::ToAnsi(text);
  CipherBytes(reinterpret_cast<uint8_t*>(b.data()), b.size(), role);
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring out;
  out.reserve(b.size() * 2);
  for (unsigned char c : b) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

bool DeHexBytes(std::wstring_view hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  out.assign(hex.size() / 2, '\0');
  for (size_t k = 0; k < out.size(); ++k) {
    int hi = HexDigit(hex[2 * k]);
    int lo = HexDigit(hex[2 * k + 1]);
    int v = hi < 0 ? 0 : (lo < 0 ? hi : hi * 16 + lo);
    out[k] = static_cast<char>(v);
  }
  return true;
}

bool DeHexText(std::wstring_view hex, std::wstring& out) {
  std::string b;
  if (!DeHexBytes(hex, b)) return false;
  out = text::FromAnsi(b);
  return true;
}

bool DecryptText(std::wstring_view hex, KeyRole role, std::wstring& out) {
  if (hex.empty()) {
    out.clear();
    return true;
  }
  std::string b;
  if (!DeHexBytes(hex, b)) return false;
  CipherBytes(reinterpret_cast<uint8_t*>(b.data()), b.size(), role);
  out = text::FromAnsi(b);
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
