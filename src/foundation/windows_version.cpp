/*
 * Answers version and edition questions by comparing numbers. Tests on major, minor and platform
 * use plain_, which is set at construction. Tests on product type, suite or service pack go
 * through Extended, which returns the record given to the constructor or asks the platform again
 * on each call; IsWin64 chooses its source in the same way. Without an extended record those tests
 * are false and the service-pack text is empty.
 */
#include "foundation/windows_version.h"

#include <utility>

namespace {

// Compared for equality, so a domain controller, which reports 2, does not match.
constexpr uint8_t kServer = 3;

}  // namespace

cWindowsVersion::cWindowsVersion() : plain_(ReadPlain()) {}

cWindowsVersion::cWindowsVersion(WindowsVersionRecord plain,
                                 std::optional<WindowsVersionExRecord> extended, bool win64)
    : plain_(std::move(plain)),
      fixed_(true),
      fixed_extended_(std::move(extended)),
      fixed_win64_(win64) {}

// The flag decides, not the optional: for a fixed system nullopt means an unreadable record and
// must not fall back to the running platform.
std::optional<WindowsVersionExRecord> cWindowsVersion::Extended() const {
  return fixed_ ? fixed_extended_ : ReadExtended();
}

// True for 5.1, 5.2 and each 6.x; false for 5.0 and for majors above 6.
bool cWindowsVersion::XP2003Longhorn() const {
  return (plain_.MajorVersion == 5 && plain_.MinorVersion > 0) || plain_.MajorVersion == 6;
}
bool cWindowsVersion::Win2003Longhorn() const {
  return (plain_.MajorVersion == 5 && plain_.MinorVersion > 1) || plain_.MajorVersion == 6;
}
bool cWindowsVersion::WinVistaPlus() const { return plain_.MajorVersion >= 6; }
bool cWindowsVersion::WinVista() const {
  return plain_.MajorVersion == 6 && plain_.MinorVersion == 0;
}
bool cWindowsVersion::Win2008() const {
  return plain_.MajorVersion == 6 && plain_.MinorVersion == 1;
}
bool cWindowsVersion::Win7() const { return plain_.MajorVersion == 7; }
bool cWindowsVersion::Win7Plus() const { return plain_.MajorVersion > 7; }
bool cWindowsVersion::Win2003() const {
  return plain_.MajorVersion == 5 && plain_.MinorVersion == 2;
}
bool cWindowsVersion::WinXP() const { return plain_.MajorVersion == 5 && plain_.MinorVersion == 1; }
// Only 5.1 needs a service pack; 5.2 and higher pass without one. The record is still required
// first, so an unreadable one gives false even for 6.0.
bool cWindowsVersion::WinXPSP1Plus() const {
  auto ex = Extended();
  if (!ex) return false;
  uint32_t major = plain_.MajorVersion, minor = plain_.MinorVersion;
  return (major == 5 && minor == 1 && ex->ServicePackMajor > 0) || (major == 5 && minor > 1) ||
         major > 5;
}
bool cWindowsVersion::Win2000() const {
  return plain_.MajorVersion == 5 && plain_.MinorVersion == 0;
}
bool cWindowsVersion::Win95() const {
  return plain_.PlatformId == 1 && plain_.MajorVersion == 4 && plain_.MinorVersion == 0;
}
// 4.0 itself is excluded, while 4.10 and 5.0 pass. The platform id plays no part.
bool cWindowsVersion::Win95Up() const {
  return (plain_.MajorVersion == 4 && plain_.MinorVersion > 0) || plain_.MajorVersion > 4;
}
bool cWindowsVersion::Win98() const {
  return plain_.PlatformId == 1 && plain_.MajorVersion == 4 && plain_.MinorVersion == 10;
}
bool cWindowsVersion::WinME() const {
  return plain_.PlatformId == 1 && plain_.MajorVersion == 4 && plain_.MinorVersion == 90;
}

// bit is a mask, not a bit index. The product type must match as well, so a workstation with the
// same suite bit gives false.
bool cWindowsVersion::ServerWithSuite(uint16_t bit) const {
  auto ex = Extended();
  return ex && ex->ProductType == kServer && (ex->SuiteMask & bit) != 0;
}

bool cWindowsVersion::IsEnterpriseServer() const { return ServerWithSuite(0x0002); }
bool cWindowsVersion::IsSmallBusinessServer() const { return ServerWithSuite(0x0001); }
bool cWindowsVersion::IsSmallBusinessRestrictedServer() const { return ServerWithSuite(0x0020); }
bool cWindowsVersion::IsBackOfficeServer() const { return ServerWithSuite(0x0004); }
bool cWindowsVersion::IsBladeServer() const { return ServerWithSuite(0x0400); }
bool cWindowsVersion::IsTerminalServer() const { return ServerWithSuite(0x0010); }
bool cWindowsVersion::IsEmbeddentServer() const { return ServerWithSuite(0x0040); }
bool cWindowsVersion::IsDataCenterServer() const { return ServerWithSuite(0x0080); }

// Unlike the tests through ServerWithSuite, this one ignores the product type.
bool cWindowsVersion::IsPersonal() const {
  auto ex = Extended();
  return ex && (ex->SuiteMask & 0x0200) != 0;
}

bool cWindowsVersion::IsServer() const {
  auto ex = Extended();
  return ex && ex->ProductType == kServer;
}

bool cWindowsVersion::IsWin64() const { return fixed_ ? fixed_win64_ : ReadWin64(); }

std::wstring cWindowsVersion::ServicePack() const {
  if (!IsServer()) return {};
  auto ex = Extended();
  // This is a second read, separate from the one in IsServer, so it can fail by itself and is
  // checked again.
  if (!ex || ex->ServicePackMajor == 0) return {};
  return L"SP " + std::to_wstring(ex->ServicePackMajor) + L"." +
         std::to_wstring(ex->ServicePackMinor);
}
