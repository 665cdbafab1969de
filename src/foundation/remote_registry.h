// basLAN: network log-on to a computer's administrative shares, used by the
// registry object's remote mode. Windows builds only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace basLAN {

// Two backslashes, the computer name (trimmed of blanks and leading
// backslashes), a backslash, the share name and "$".
std::wstring ShareName(std::wstring_view computer, std::wstring_view share);
// One network connection (no drive letter when the local name is empty); the
// platform's result code, 0 on success.
uint32_t AddConnection(std::wstring_view local_name, std::wstring_view remote_name,
                       std::wstring_view user_name, std::wstring_view password);
// Cancels a connection, forced closed even with open files.
uint32_t CancelConnection(std::wstring_view name);
bool ConnectShare(std::wstring_view computer, std::wstring_view share, std::wstring_view user_name,
                  std::wstring_view password, std::wstring& error_text);
bool ConnectIPC(std::wstring_view computer, std::wstring_view user_name, std::wstring_view password,
                std::wstring& error_text);
bool DisconnectShare(std::wstring_view computer, std::wstring_view share, std::wstring& error_text);
bool DisconnectIPC(std::wstring_view computer, std::wstring& error_text);

}  // namespace basLAN
