// The host system an archive header names by number: ZIP's "version made by"
// and GZip's OS byte number the first ten systems alike.
#pragma once
#include <iterator>
#include <span>
#include <string>

namespace basZipDiskIO {

inline constexpr const wchar_t* kSharedHostSystems[] = {
    L"MS-DOS and OS/2 (FAT / VFAT / FAT32 file systems)",
    L"Amiga",
    L"2 - OpenVMS",
    L"UNIX",
    L"VM/CMS",
    L"Atari ST",
    L"OS/2 H.P.F.S.",
    L"Macintosh",
    L"Z-System",
    L"CP/M"};

// `more` names the format's own systems from number 10 on; a number beyond
// them is "UnKnown".
inline std::wstring HostSystemName(unsigned number, std::span<const wchar_t* const> more) {
  constexpr unsigned shared = std::size(kSharedHostSystems);
  if (number < shared) return kSharedHostSystems[number];
  return number - shared < more.size() ? more[number - shared] : L"UnKnown";
}

}  // namespace basZipDiskIO
