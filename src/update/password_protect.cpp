/*
 * Turns a password into marked hexadecimal text and back, leaving the enciphering to
 * password_platform. Protect splits characters into bytes, seals them and prefixes kMarker; Reveal
 * undoes these steps in reverse, and a failed step gives nullopt.
 */
#include "update/password_protect.h"

#include <cstdint>
#include <vector>

#include "foundation/md5.h"
#include "update/password_protect_platform.h"

namespace update_password {

bool IsProtected(std::wstring_view stored) { return stored.starts_with(kMarker); }

std::optional<std::wstring> Protect(std::wstring_view password) {
  // Stays unmarked, so Reveal hands it back through its plain-text path.
  if (password.empty()) return std::wstring();
  std::vector<uint8_t> plain(password.size() * 2);
  for (size_t i = 0; i < password.size(); ++i) {
    // Low byte first: 0x20AC becomes AC 20.
    plain[2 * i] = static_cast<uint8_t>(password[i] & 0xFF);
    plain[2 * i + 1] = static_cast<uint8_t>((password[i] >> 8) & 0xFF);
  }
  auto sealed = password_platform::Seal(plain);
  if (!sealed) return std::nullopt;
  return std::wstring(kMarker) + hashing::HexUpper(sealed->data(), sealed->size());
}

std::optional<std::wstring> Reveal(std::wstring_view stored) {
  if (!IsProtected(stored)) return std::wstring(stored);
  auto sealed = hashing::BytesFromHex(stored.substr(kMarker.size()));
  if (!sealed) return std::nullopt;
  auto plain = password_platform::Open(*sealed);
  // An odd count cannot form whole two-byte characters.
  if (!plain || plain->size() % 2 != 0) return std::nullopt;
  std::wstring out(plain->size() / 2, L'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<wchar_t>((*plain)[2 * i] | (*plain)[2 * i + 1] << 8);
  return out;
}

}  // namespace update_password
