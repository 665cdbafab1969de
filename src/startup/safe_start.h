// Safe start: when the setting "SafeStartup" is not 1, the program copies
// itself under a random name ("K" + hexadecimal digits + ".exe") into the
// program folder, starts the copy with "/SafeStartup" and ends; the setting
// is 1 again at once, so one change of it gives one safe start.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace basDefender {

// "K" + the upper-case hexadecimal digits of number (0 to 999999) + ".exe".
std::wstring SafeStartCopyName(uint32_t number);
// True only for a name of that form ("K", one to five hexadecimal digits,
// ".exe"; letters in any case): the only files the clean-up deletes.
bool IsSafeStartCopyName(std::wstring_view name);

// "SafeStartFile" as read at start-up (the copy's name, or "0").
std::wstring& SafeStartFileName();

// Reads (write false) or stores (write true) "SafeStartup" of the settings
// file, section "Korvanta"; an absent key reads as 1.
void SafeStartupFlag(bool& flag, bool write);

#ifdef _WIN32
// The start's safe-start step. True when the process is to end because a copy
// was started. A headless run makes no copy (its report must come from this
// process); a copy that cannot be made or started is logged and the start
// goes on normally.
bool HandleSafeStartup(bool headless = false);
#endif

}  // namespace basDefender
