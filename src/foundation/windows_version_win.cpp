/*
 * Supplies the platform reads of cWindowsVersion. Version data comes from GetVersionExW through
 * Read and Plain, the 64-bit answer from the processor architecture. A failed version read gives a
 * zeroed record or nullopt, not an exception.
 */
#include <windows.h>

#include "foundation/windows_version.h"

namespace {

// GetVersionEx is marked deprecated; the program wants exactly what it reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool Read(OSVERSIONINFOEXW& v, bool extended) {
  v = {};
  // The size tells the platform which of the two layouts to fill, so it must be set before the
  // call.
  v.dwOSVersionInfoSize = extended ? sizeof(OSVERSIONINFOEXW) : sizeof(OSVERSIONINFOW);
  return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v)) != 0;
}
#pragma GCC diagnostic pop

WindowsVersionRecord Plain(const OSVERSIONINFOEXW& v) {
  WindowsVersionRecord r;
  r.MajorVersion = v.dwMajorVersion;
  r.MinorVersion = v.dwMinorVersion;
  r.BuildNumber = v.dwBuildNumber;
  r.PlatformId = v.dwPlatformId;
  // The array holds 128 characters; the bound stops the scan there if no NUL is found.
  r.CSDVersion.assign(v.szCSDVersion, wcsnlen(v.szCSDVersion, 128));
  return r;
}

}  // namespace

WindowsVersionRecord cWindowsVersion::ReadPlain() {
  OSVERSIONINFOEXW v;
  if (!Read(v, false)) return {};
  return Plain(v);
}

std::optional<WindowsVersionExRecord> cWindowsVersion::ReadExtended() {
  OSVERSIONINFOEXW v;
  if (!Read(v, true)) return std::nullopt;
  WindowsVersionExRecord r;
  r.Plain = Plain(v);
  r.ServicePackMajor = v.wServicePackMajor;
  r.ServicePackMinor = v.wServicePackMinor;
  r.SuiteMask = v.wSuiteMask;
  r.ProductType = v.wProductType;
  return r;
}

bool cWindowsVersion::ReadWin64() {
  // The native variant describes the real machine even to a 32-bit program under WOW64.
  SYSTEM_INFO si{};
  GetNativeSystemInfo(&si);
  switch (si.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
    case PROCESSOR_ARCHITECTURE_IA64:
    case 12:  // ARM64
      return true;
    default:
      return false;
  }
}
