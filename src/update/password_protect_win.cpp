/*
 * Seals and opens byte buffers with the Windows data protection API; both directions pass the
 * buffer the API allocated through Take, which copies and releases it.
 */
#include <windows.h>
#include <wincrypt.h>

#include "update/password_protect_platform.h"

namespace password_platform {
namespace {

// Call only after the API succeeded, when out holds its LocalAlloc buffer. The wipe must precede
// LocalFree: after Open the buffer holds the plain password.
std::optional<std::vector<uint8_t>> Take(DATA_BLOB& out) {
  std::vector<uint8_t> bytes(out.pbData, out.pbData + out.cbData);
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return bytes;
}

}  // namespace

std::optional<std::vector<uint8_t>> Seal(const std::vector<uint8_t>& plain) {
  DATA_BLOB in{static_cast<DWORD>(plain.size()), const_cast<BYTE*>(plain.data())};
  DATA_BLOB out{};
  // With UI forbidden, the call fails where it would otherwise prompt.
  if (!CryptProtectData(&in, L"Korvanta", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &out))
    return std::nullopt;
  return Take(out);
}

std::optional<std::vector<uint8_t>> Open(const std::vector<uint8_t>& sealed) {
  DATA_BLOB in{static_cast<DWORD>(sealed.size()), const_cast<BYTE*>(sealed.data())};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
    return std::nullopt;
  return Take(out);
}

}  // namespace password_platform
