// The fixed files of start-up and the small readers every settings key goes
// through. The general settings, the scan-settings records and the real-time
// options share one accessor (MainSettingsINI) pointed at the settings file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class cINI;

namespace basDefender {

std::wstring GetSettingsFilePath();   // ConfigFolder + "Korvanta.cfg"
std::wstring GetScanStateFilePath();  // ConfigFolder + "KorvantaScan.cfg"
std::wstring GetProgramFilePath();    // program folder + "Korvanta.exe"
std::wstring GetOEMFilePath();        // program folder + "\KorvantaOEM.dat"

// Points the scan-state accessor at its file and section "KorvantaScan", then
// the shared settings accessor at the settings file and section "Korvanta"
// (both file mode).
void OpenSettingsFiles();
// The shared accessor pointed at the settings file, section "Korvanta".
cINI& SettingsINI();

// Readers of one key of the shared accessor's section; def is the text that
// stands for an absent key. Numbers read leniently: the leading number,
// rounded half to even; anything else (and a number past 32 bits) is 0. A
// switch is on only when its text reads as exactly the number 1.
int32_t ReadNumber(std::wstring_view key, std::wstring_view def);
bool ReadSwitch(std::wstring_view key, bool def);
std::wstring ReadText(std::wstring_view key, std::wstring_view def);
// A number that must lie in low..high, else fallback.
int32_t ReadRanged(std::wstring_view key, int32_t def, int32_t low, int32_t high,
                   int32_t fallback);
void WriteText(std::wstring_view key, std::wstring_view value);
void WriteNumber(std::wstring_view key, int32_t value);
void WriteSwitch(std::wstring_view key, bool on);

// Text forms of the lenient reads.
bool SwitchText(std::wstring_view text);
std::wstring SwitchValue(bool on);  // "1" or "0"

}  // namespace basDefender
