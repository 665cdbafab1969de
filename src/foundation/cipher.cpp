/*
 * Applies the RC4 keystream to byte buffers, texts and files, and converts bytes to and from
 * hexadecimal. The text and file methods turn their input into bytes and pass them to EncryptByte,
 * which selects the key and XORs in place; deciphering takes the same path. The object remembers
 * the last key and its schedule, so a call with an empty key depends on the calls made before it.
 * The hexadecimal and file-reading helpers are static and use none of that state.
 */
#include "foundation/cipher.h"

#include <numeric>

#include "foundation/error_log.h"
#include "foundation/md5.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"

namespace {

// Value of a pair: its leading hex digits; blanks, tabs and line feeds are
// passed over the way the number parse does.
uint8_t PairValue(wchar_t a, wchar_t b) {
  // A skipped blank does not shift the value, so both " 7" and "7 " give 7.
  unsigned v = 0;
  for (wchar_t c : {a, b}) {
    if (c == L' ' || c == L'\t' || c == L'\n') continue;
    int d = hashing::HexDigitValue(c);
    if (d < 0) break;
    v = v * 16 + static_cast<unsigned>(d);
  }
  return static_cast<uint8_t>(v);
}

std::string_view AsChars(const cHelp::Bytes& b) {
  return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

cHelp::Bytes AnsiBytes(std::wstring_view text) {
  std::string a = text::ToAnsi(text);
  return cHelp::Bytes(a.begin(), a.end());
}

}  // namespace

void cHelp::SetKey(std::string_view key_bytes) {
  // A repeated key leaves the schedule as it is. This is valid only because EncryptByte never
  // changes schedule_ while producing the keystream.
  if (key_bytes == key_) return;
  key_.assign(key_bytes);
  // The mixing loop divides by key_.size(), so an empty key must leave before it.
  if (key_.empty()) {
    // No key at all: the state of a new object (bytes pass unchanged).
    schedule_.fill(0);
    return;
  }
  std::iota(schedule_.begin(), schedule_.end(), uint8_t{0});
  uint8_t j = 0;
  for (size_t i = 0; i < 256; ++i) {
    // The uint8_t arithmetic keeps j within 0 to 255, and a short key is repeated. For the key
    // "AB" (65, 66), the first step gives j = 65 and the second 65 + 1 + 66 = 132.
    j = static_cast<uint8_t>(j + schedule_[i] + static_cast<uint8_t>(key_[i % key_.size()]));
    std::swap(schedule_[i], schedule_[j]);
  }
}

void cHelp::SetKey(std::wstring_view key_text) { SetKey(text::ToAnsi(key_text)); }

void cHelp::EncryptByte(std::span<uint8_t> bytes, std::string_view key) {
  if (!key.empty()) SetKey(key);
  // Producing the keystream swaps table entries, so it works on a copy. Swapping in schedule_
  // itself would make the next call with the same key continue from a changed table.
  std::array<uint8_t, 256> s = schedule_;
  uint8_t i = 0, j = 0;
  for (uint8_t& b : bytes) {
    // The index advances before it is used, so the first byte starts from s[1]; after 255 it wraps
    // to 0.
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    b ^= s[static_cast<uint8_t>(s[i] + s[j])];
  }
}

std::wstring cHelp::EncryptText(std::wstring_view text, std::string_view key) {
  if (text.empty()) return {};
  Bytes b = AnsiBytes(text);
  EncryptByte(b, key);
  return EnHexEx2(b);
}

std::wstring cHelp::DecryptText(std::wstring_view hex, std::string_view key) {
  if (hex.empty()) return {};
  // Decoding comes first, so a text that raises here leaves the object's current key unchanged.
  Bytes b = DeHexEx(hex);
  DecryptByte(b, key);
  return text::FromAnsi(AsChars(b));
}

std::wstring cHelp::EncryptString(std::wstring_view text, std::string_view key, bool hex) {
  if (hex) return EncryptText(text, key);
  if (text.empty()) return {};
  Bytes b = AnsiBytes(text);
  EncryptByte(b, key);
  return text::FromAnsi(AsChars(b));
}

std::wstring cHelp::DecryptString(std::wstring_view text, std::string_view key, bool hex) {
  if (hex) return DecryptText(text, key);
  // The same operation: the carried characters give back their ANSI bytes.
  return EncryptString(text, key, false);
}

bool cHelp::EncryptFile(std::wstring_view input, std::wstring_view output, bool overwrite,
                        std::string_view key) {
  try {
    if (!os::FileExists(input)) return false;
    // Overwrite is honoured in both directions, so deciphering never replaces
    // a file the caller meant to keep.
    if (!overwrite && os::FileExists(output)) return false;
    auto bytes = os::ReadFile(input);
    if (!bytes) return false;
    EncryptByte(*bytes, key);
    return os::WriteFileReplacing(output, bytes->data(), bytes->size());
  } catch (...) {
    errors::SetErrorFromCurrentException();
    return false;
  }
}

bool cHelp::DecryptFile(std::wstring_view input, std::wstring_view output, bool overwrite,
                        std::string_view key) {
  return EncryptFile(input, output, overwrite, key);
}

std::wstring cHelp::EnHexEx(std::span<const uint8_t> bytes) {
  return hashing::HexUpper(bytes.data(), bytes.size());
}

std::wstring cHelp::EnHexText(std::wstring_view text) {
  if (text.empty()) return {};
  return EnHexEx(AnsiBytes(text));
}

cHelp::Bytes cHelp::DeHexEx(std::wstring_view hex) {
  // Empty text counts as an error here, so DecryptText and DeHexText, which accept it, test for it
  // before calling.
  if (hex.empty() || hex.size() % 2 != 0)
    errors::Raise(errors::kSubscript, L"hexadecimal text needs an even number of digits");
  Bytes out(hex.size() / 2);
  for (size_t k = 0; k < out.size(); ++k) out[k] = PairValue(hex[2 * k], hex[2 * k + 1]);
  return out;
}

std::wstring cHelp::DeHexText(std::wstring_view hex) {
  if (hex.empty()) return {};
  // AsChars only views the vector, and the temporary from DeHexEx lives until the end of this
  // statement. Keeping the view in a variable would leave it dangling.
  return text::FromAnsi(AsChars(DeHexEx(hex)));
}

void cHelp::byteA2hexA(std::span<const uint8_t> bytes, Bytes& out) {
  static constexpr char kLower[] = "0123456789abcdef";
  // The input must not view out's own storage: resize may move it, and the loop writes two bytes
  // for each one it reads.
  out.resize(bytes.size() * 2);
  for (size_t k = 0; k < bytes.size(); ++k) {
    out[2 * k] = static_cast<uint8_t>(kLower[bytes[k] >> 4]);
    out[2 * k + 1] = static_cast<uint8_t>(kLower[bytes[k] & 0xF]);
  }
}

bool cHelp::ReadFileContent(std::wstring_view path, Bytes& bytes) {
  try {
    auto r = os::ReadFile(path);
    if (!r || r->empty()) return false;
    // The caller's vector is replaced only on success; a missing or empty file leaves its old
    // contents.
    bytes = std::move(*r);
    return true;
  } catch (...) {
    errors::SetErrorFromCurrentException();
    return false;
  }
}

std::wstring cHelp::EnHexFileBytes(std::wstring_view path, int64_t count, int64_t offset) {
  try {
    // Negative values must be turned away before the casts below, where they would become huge
    // unsigned numbers.
    if (count <= 0 || offset < 0) return {};
    // ReadFile reads only what exists, so a claimed count allocates nothing extra.
    auto r = os::ReadFile(path, static_cast<uint64_t>(offset), static_cast<uint64_t>(count));
    return r ? EnHexEx2(*r) : std::wstring();
  } catch (...) {
    errors::SetErrorFromCurrentException();
    return {};
  }
}

std::wstring cHelp::EnHexFileEx(std::wstring_view path) {
  Bytes b;
  return ReadFileContent(path, b) ? EnHexEx2(b) : std::wstring();
}

std::wstring cHelp::EnHexFileEx2(std::wstring_view path) {
  Bytes b, hex;
  if (!ReadFileContent(path, b)) return {};
  byteA2hexA(b, hex);
  // Gives the same text as EnHexFileEx by way of the lower-case form: 'f' becomes 'F', and the
  // digits 0 to 9, which sort below 'a', are copied as they are.
  std::wstring out(hex.size(), L'0');
  for (size_t k = 0; k < hex.size(); ++k)
    out[k] = static_cast<wchar_t>(hex[k] >= 'a' ? hex[k] - 'a' + 'A' : hex[k]);
  return out;
}

cHelp& Help() {
  thread_local cHelp instance;
  return instance;
}
