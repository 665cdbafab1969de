#include "update/password_protect.h"

#include <cstdint>
#include <vector>

#include "update/password_protect_platform.h"

namespace update_password {
namespace {

std::wstring HexOf(const std::vector<uint8_t>& bytes) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

int DigitOf(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

std::optional<std::vector<uint8_t>> BytesOf(std::wstring_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = DigitOf(hex[i]), lo = DigitOf(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

}  // namespace

bool IsProtected(std::wstring_view stored) { return stored.starts_with(kMarker); }

std::optional<std::wstring> Protect(std::wstring_view password) {
  if (password.empty()) return std::wstring();
  std::vector<uint8_t> plain(password.size() * 2);
  for (size_t i = 0; i < password.size(); ++i) {
    plain[2 * i] = static_cast<uint8_t>(password[i] & 0xFF);
    plain[2 * i + 1] = static_cast<uint8_t>((password[i] >> 8) & 0xFF);
  }
  auto sealed = password_platform::Seal(plain);
  if (!sealed) return std::nullopt;
  return std::wstring(kMarker) + HexOf(*sealed);
}

std::optional<std::wstring> Reveal(std::wstring_view stored) {
  if (!IsProtected(stored)) return std::wstring(stored);
  auto sealed = BytesOf(stored.substr(kMarker.size()));
  if (!sealed) return std::nullopt;
  auto plain = password_platform::Open(*sealed);
  if (!plain || plain->size() % 2 != 0) return std::nullopt;
  std::wstring out(plain->size() / 2, L'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<wchar_t>((*plain)[2 * i] | (*plain)[2 * i + 1] << 8);
  return out;
}

}  // namespace update_password
