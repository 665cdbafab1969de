// Small shared pieces of the threat database: the keys by role, the RC4 byte
// and text ciphers with the keystream computed once per key, and the
// leading-number parse of number texts.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace threat_db {

enum class KeyRole { kRegistry, kSource, kCacheHeader, kCacheRecord, kHashCache, kBuiltInData };

// The first n (at most 512) bytes of the keystream of a freshly keyed RC4 for
// the role's key (from the key table). Every record and every text of the
// database restarts the keystream, so one computed stream serves all of them.
// False for a longer stream.
bool CopyKeystream(KeyRole role, uint8_t* out, size_t n);
// The byte cipher (cHelp): RC4 over the bytes, keystream restarted.
void CipherBytes(uint8_t* data, size_t n, KeyRole role);
inline void CipherBytes(std::vector<uint8_t>& v, KeyRole role) {
  CipherBytes(v.data(), v.size(), role);
}
// The text cipher: ANSI bytes enciphered, written as upper-case hexadecimal.
std::wstring EncryptText(std::wstring_view text, KeyRole role);
// Reverses EncryptText; false for an odd number of digits.
bool DecryptText(std::wstring_view hex, KeyRole role, std::wstring& out);
// Hexadecimal digit pairs to bytes; a pair with a non-digit takes the value of
// its leading digits. False for an odd count.
bool DeHexBytes(std::wstring_view hex, std::string& out);
// The bytes of DeHexBytes read back as ANSI text.
bool DeHexText(std::wstring_view hex, std::wstring& out);

// Long database steps let the window messages run through this hook (set by
// the program's window side; nothing by default).
void SetYieldHook(void (*hook)());
void YieldToMessageLoop();

// The leading-number value of a text (0 when there is none; basHelper2::Val).
double Val(std::wstring_view s);
// Val rounded to a 32-bit integer, halves to even; false when out of range.
bool ValToInt32(std::wstring_view s, int32_t& out);

// The binary search of the sorted stores over the records 0 to count - 1:
// compare(i) tells how record i stands to the key (< 0 before it, 0 equal,
// > 0 after). The range tests come before the bounds move, so the probes, and
// the record found among equal keys, are always the same. The index found,
// or -1. (An empty store is the caller's to pass over: it probes record 0.)
template <class Compare>
int64_t ProbeSearch(int64_t count, Compare compare) {
  int64_t lo = 0, hi = count - 1;
  for (;;) {
    const int64_t mid = (lo + hi) / 2;  // truncates toward zero
    const int c = compare(mid);
    if (c == 0) return mid;
    if (c < 0) {
      if (lo > hi) return -1;
      lo = mid + 1;
    } else {
      if (lo >= hi) return -1;
      hi = mid - 1;
    }
  }
}

}  // namespace threat_db
