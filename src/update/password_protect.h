// Passwords kept in the settings file are enciphered for the user, never
// stored as they were typed.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace update_password {

// Stored form: kMarker followed by the hexadecimal bytes of the enciphered
// UTF-16 text. An empty password stays empty. nullopt when the platform could
// not encipher it.
inline constexpr std::wstring_view kMarker = L"DPAPI:";
std::optional<std::wstring> Protect(std::wstring_view password);
// The password of a stored value: an enciphered one deciphered (nullopt when
// that fails, e.g. another user's value), any other text as it stands (lists
// written before passwords were enciphered).
std::optional<std::wstring> Reveal(std::wstring_view stored);
bool IsProtected(std::wstring_view stored);

}  // namespace update_password
