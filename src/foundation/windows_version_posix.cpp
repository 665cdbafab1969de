#include "foundation/windows_version.h"

// Not a Windows system: no version, no extended record.
WindowsVersionRecord cWindowsVersion::ReadPlain() { return {}; }
std::optional<WindowsVersionExRecord> cWindowsVersion::ReadExtended() { return std::nullopt; }
bool cWindowsVersion::ReadWin64() { return false; }
