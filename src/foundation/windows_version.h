// Which Windows version and edition the program runs on (cWindowsVersion).
// The tests are portable: a version can also be given as numbers (another
// machine's report, tests); the platform read lives in windows_version_win.cpp.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct WindowsVersionRecord {
  uint32_t MajorVersion = 0;
  uint32_t MinorVersion = 0;
  uint32_t BuildNumber = 0;
  uint32_t PlatformId = 0;  // 1 Windows 95 family, 2 NT family
  std::wstring CSDVersion;  // service-pack text
};

struct WindowsVersionExRecord {
  WindowsVersionRecord Plain;
  uint16_t ServicePackMajor = 0;
  uint16_t ServicePackMinor = 0;
  uint16_t SuiteMask = 0;
  uint8_t ProductType = 0;  // 1 workstation, 2 domain controller, 3 server
};

class cWindowsVersion {
 public:
  // The running system; the plain record is read once here.
  cWindowsVersion();
  // A fixed system; extended is nullopt when its extended record cannot be read.
  cWindowsVersion(WindowsVersionRecord plain, std::optional<WindowsVersionExRecord> extended,
                  bool win64 = false);

  std::wstring CSDVersion() const { return plain_.CSDVersion; }
  uint32_t Platform() const { return plain_.PlatformId; }
  uint32_t MajorVersion() const { return plain_.MajorVersion; }
  uint32_t MinorVersion() const { return plain_.MinorVersion; }
  uint32_t BuildNumber() const { return plain_.BuildNumber; }
  bool XP2003Longhorn() const;
  bool Win2003Longhorn() const;
  bool WinVistaPlus() const;
  bool WinVista() const;
  bool Win2008() const;
  bool Win7() const;
  bool Win7Plus() const;
  bool Win2003() const;
  bool WinXP() const;
  bool WinXPSP1Plus() const;
  bool Win2000() const;
  bool Win95() const;
  bool Win95Up() const;
  bool Win98() const;
  bool WinME() const;
  bool IsEnterpriseServer() const;
  bool IsSmallBusinessServer() const;
  bool IsSmallBusinessRestrictedServer() const;
  bool IsBackOfficeServer() const;
  bool IsBladeServer() const;
  bool IsTerminalServer() const;
  bool IsEmbeddentServer() const;
  bool IsDataCenterServer() const;
  // The personal-edition suite bit.
  bool IsPersonal() const;
  bool IsServer() const;
  // A 64-bit system (also for a 32-bit program running on one).
  bool IsWin64() const;
  // "SP major.minor" for a server with a service pack; empty otherwise.
  std::wstring ServicePack() const;

  // Platform reads (windows_version_win.cpp / _posix.cpp).
  static WindowsVersionRecord ReadPlain();
  static std::optional<WindowsVersionExRecord> ReadExtended();
  static bool ReadWin64();

 private:
  // Each edition test reads the extended record anew, as the platform reports it now.
  std::optional<WindowsVersionExRecord> Extended() const;
  bool ServerWithSuite(uint16_t bit) const;

  WindowsVersionRecord plain_;
  bool fixed_ = false;
  std::optional<WindowsVersionExRecord> fixed_extended_;
  bool fixed_win64_ = false;
};
