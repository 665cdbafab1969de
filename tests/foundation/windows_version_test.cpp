/*
 * Feeds cWindowsVersion with made-up version records, so its tests for old and new systems can be
 * checked on whatever machine runs them. Plain builds the basic record and Ex the extended one
 * with service pack, product type and suite bits; passing std::nullopt stands for a system that
 * supplies no extended record. One test compares the whole set of version flags per system, the
 * other the server editions and the service pack text.
 */
#include "foundation/windows_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

// Platform 1 is the Windows 95 family and 2 is NT. The build number is the same 1000 throughout,
// so no expectation here may depend on it.
WindowsVersionRecord Plain(uint32_t platform, uint32_t major, uint32_t minor,
                           const wchar_t* csd = L"") {
  return {major, minor, 1000, platform, csd};
}

// Product type 1 is a workstation and 3 a server; suite holds the edition bits, none by default.
WindowsVersionExRecord Ex(const WindowsVersionRecord& p, uint16_t sp_major, uint16_t sp_minor,
                          uint8_t product, uint16_t suite = 0) {
  WindowsVersionExRecord r;
  r.Plain = p;
  r.ServicePackMajor = sp_major;
  r.ServicePackMinor = sp_minor;
  r.ProductType = product;
  r.SuiteMask = suite;
  return r;
}

// Calls the version tests under their names, so that a case can also prove which of them are
// false. A new version test has to be added here to be covered.
std::map<std::string, bool> Flags(const cWindowsVersion& v) {
  return {{"Win95", v.Win95()},
          {"Win98", v.Win98()},
          {"WinME", v.WinME()},
          {"Win95Up", v.Win95Up()},
          {"Win2000", v.Win2000()},
          {"WinXP", v.WinXP()},
          {"Win2003", v.Win2003()},
          {"XP2003Longhorn", v.XP2003Longhorn()},
          {"Win2003Longhorn", v.Win2003Longhorn()},
          {"WinVista", v.WinVista()},
          {"Win2008", v.Win2008()},
          {"WinVistaPlus", v.WinVistaPlus()},
          {"Win7", v.Win7()},
          {"Win7Plus", v.Win7Plus()},
          {"WinXPSP1Plus", v.WinXPSP1Plus()},
          {"IsServer", v.IsServer()}};
}

TEST(WindowsVersion, VersionTestsOfKnownSystems) {
  struct Case {
    const char* name;
    cWindowsVersion version;
    // Names the flags that must be true; the others from Flags must be false. The spelling has to
    // match the keys of Flags, since the lookup goes from those keys to this list.
    std::vector<std::string> true_flags;
  } cases[] = {
      {"95", cWindowsVersion(Plain(1, 4, 0), std::nullopt), {"Win95"}},
      {"98", cWindowsVersion(Plain(1, 4, 10), std::nullopt), {"Win98", "Win95Up"}},
      {"ME", cWindowsVersion(Plain(1, 4, 90), std::nullopt), {"WinME", "Win95Up"}},
      {"NT 4.0", cWindowsVersion(Plain(2, 4, 0), std::nullopt), {}},
      {"2000",
       cWindowsVersion(Plain(2, 5, 0), Ex(Plain(2, 5, 0), 4, 0, 1)),
       {"Win95Up", "Win2000"}},
      {"XP SP2",
       cWindowsVersion(Plain(2, 5, 1, L"Service Pack 2"), Ex(Plain(2, 5, 1), 2, 0, 1)),
       {"Win95Up", "WinXP", "XP2003Longhorn", "WinXPSP1Plus"}},
      {"XP",
       cWindowsVersion(Plain(2, 5, 1), Ex(Plain(2, 5, 1), 0, 0, 1)),
       {"Win95Up", "WinXP", "XP2003Longhorn"}},
      {"2003 SP1",
       cWindowsVersion(Plain(2, 5, 2), Ex(Plain(2, 5, 2), 1, 0, 3)),
       {"Win95Up", "Win2003", "XP2003Longhorn", "Win2003Longhorn", "WinXPSP1Plus", "IsServer"}},
      {"Vista",
       cWindowsVersion(Plain(2, 6, 0), Ex(Plain(2, 6, 0), 0, 0, 1)),
       {"Win95Up", "XP2003Longhorn", "Win2003Longhorn", "WinVista", "WinVistaPlus",
        "WinXPSP1Plus"}},
      {"6.1",
       cWindowsVersion(Plain(2, 6, 1), Ex(Plain(2, 6, 1), 1, 0, 1)),
       {"Win95Up", "XP2003Longhorn", "Win2003Longhorn", "Win2008", "WinVistaPlus", "WinXPSP1Plus"}},
      {"7.0",
       cWindowsVersion(Plain(2, 7, 0), Ex(Plain(2, 7, 0), 0, 0, 1)),
       {"Win95Up", "Win7", "WinVistaPlus", "WinXPSP1Plus"}},
      {"10.0",
       cWindowsVersion(Plain(2, 10, 0), Ex(Plain(2, 10, 0), 0, 0, 1)),
       {"Win95Up", "Win7Plus", "WinVistaPlus", "WinXPSP1Plus"}},
  };
  for (const auto& c : cases) {
    for (const auto& [flag, value] : Flags(c.version)) {
      // For "98", Win98 and Win95Up are found in the list and expected true, while Win95 is not
      // found and must be false.
      bool expected =
          std::find(c.true_flags.begin(), c.true_flags.end(), flag) != c.true_flags.end();
      EXPECT_EQ(value, expected) << c.name << " " << flag;
    }
  }
}

TEST(WindowsVersion, EditionsAndServicePack) {
  auto plain = Plain(2, 5, 2, L"Service Pack 1");
  // Bits 0x0002 and 0x0010 together make 0x0012: enterprise and terminal server at once, which
  // shows that a bit is tested by itself and not by comparing the whole mask.
  cWindowsVersion server(plain, Ex(plain, 1, 0, 3, 0x0002 | 0x0010));
  EXPECT_EQ(server.ServicePack(), L"SP 1.0");
  EXPECT_EQ(server.CSDVersion(), L"Service Pack 1");
  EXPECT_TRUE(server.IsEnterpriseServer());
  EXPECT_TRUE(server.IsTerminalServer());
  EXPECT_FALSE(server.IsDataCenterServer());
  EXPECT_FALSE(server.IsSmallBusinessServer());

  // Pairs a suite bit with the one method that must answer to it, so the loop can try it on a
  // server, on a workstation and without an extended record.
  struct Suite {
    uint16_t bit;
    bool (cWindowsVersion::*test)() const;
  } suites[] = {
      {0x0002, &cWindowsVersion::IsEnterpriseServer},
      {0x0001, &cWindowsVersion::IsSmallBusinessServer},
      {0x0020, &cWindowsVersion::IsSmallBusinessRestrictedServer},
      {0x0004, &cWindowsVersion::IsBackOfficeServer},
      {0x0400, &cWindowsVersion::IsBladeServer},
      {0x0010, &cWindowsVersion::IsTerminalServer},
      {0x0040, &cWindowsVersion::IsEmbeddentServer},
      {0x0080, &cWindowsVersion::IsDataCenterServer},
  };
  for (const auto& s : suites) {
    EXPECT_TRUE((cWindowsVersion(plain, Ex(plain, 0, 0, 3, s.bit)).*s.test)()) << s.bit;
    // The same suite on a workstation is no server edition.
    EXPECT_FALSE((cWindowsVersion(plain, Ex(plain, 0, 0, 1, s.bit)).*s.test)()) << s.bit;
    // Without the extended record there is no suite to read, and the answer is no.
    EXPECT_FALSE((cWindowsVersion(plain, std::nullopt).*s.test)()) << s.bit;
  }

  auto xp = Plain(2, 5, 1, L"Service Pack 2");
  // Suite bit 0x0200 is the personal edition, which unlike the server editions is expected on a
  // workstation.
  cWindowsVersion workstation(xp, Ex(xp, 2, 0, 1, 0x0200));
  EXPECT_EQ(workstation.ServicePack(), L"");  // only servers name their service pack
  EXPECT_TRUE(workstation.IsPersonal());
  EXPECT_FALSE(workstation.IsServer());
  // A server with service pack 0.0 has no text either; 2 and 1 give "SP 2.1".
  EXPECT_EQ(cWindowsVersion(plain, Ex(plain, 0, 0, 3)).ServicePack(), L"");
  EXPECT_EQ(cWindowsVersion(plain, Ex(plain, 2, 1, 3)).ServicePack(), L"SP 2.1");
}

}  // namespace
