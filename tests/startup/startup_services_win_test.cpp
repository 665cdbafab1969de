// The start-up services against the real system under Wine: the protection
// server's processes (a stand-in server that records its arguments), the
// branding picture and address, the clean-exit marker of a headless run.
#include <windows.h>

#include <gtest/gtest.h>

#include "controls/headers/header_banner_services.h"
#include "controls/images/picture.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "inspection/process.h"
#include "settings_env.h"
#include "startup/app_init.h"
#include "startup/oem_branding.h"
#include "startup/program_entry.h"
#include "startup/resource_pictures.h"
#include "startup/shield_control.h"
#include "support/test_support.h"

namespace {

std::wstring StandInServer() {
  return basHelper2::GetAppFolder() + L"startup_helpers\\KorvantaShield.exe";
}

// Waits until the number of server processes with this path is as asked
// (a process start under Wine takes its time).
bool WaitForServers(const std::wstring& path, bool running) {
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while ((cProcess().GetProcessIDEx(path) != 0) != running) {
    if (GetTickCount64() > deadline) return false;
    Sleep(50);
  }
  return true;
}

int ServersWithPath(const std::wstring& path) {
  int n = 0;
  for (const cProcessInfo& p : cProcess().GetProcessListNT(false))
    if (text::EqualsNoCase(p.strFileName, path)) ++n;
  return n;
}

std::string ReadText(const std::wstring& path) {
  std::vector<uint8_t> bytes = testing_support::ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(ShieldProcesses, StartOncePerFolderAndKillEveryFolder) {
  testing_support::TempFolder dir;
  const std::wstring first = dir / L"with space";
  const std::wstring second = dir / L"other";
  ASSERT_TRUE(os::MakeFolders(first) && os::MakeFolders(second));
  const std::wstring a = first + L"\\KorvantaShield.exe";
  const std::wstring b = second + L"\\KorvantaShield.exe";
  ASSERT_TRUE(CopyFileW(StandInServer().c_str(), a.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(StandInServer().c_str(), b.c_str(), FALSE));

  ASSERT_TRUE(basDefender::StartShieldServerAt(a));
  ASSERT_TRUE(WaitForServers(a, true));
  // A second start while it runs starts nothing.
  ASSERT_TRUE(basDefender::StartShieldServerAt(a));
  EXPECT_EQ(ServersWithPath(a), 1);
  // A server of another folder does not count.
  ASSERT_TRUE(basDefender::StartShieldServerAt(b));
  ASSERT_TRUE(WaitForServers(b, true));
  EXPECT_EQ(ReadText(first + L"\\shield_args.log"), "-Embedding\r\n");

  basDefender::KillShieldProcess();
  EXPECT_TRUE(WaitForServers(a, false));
  EXPECT_TRUE(WaitForServers(b, false));
}

TEST(ShieldProcesses, KillWithNoServerDoesNothing) {
  basDefender::KillShieldProcess();
  EXPECT_EQ(cProcess().GetProcessIDEx(L"KorvantaShield.exe"), 0);
}

std::wstring RegisteredTypeLibInfo() {
  wchar_t path[MAX_PATH] = {};
  DWORD size = sizeof path;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\KorvantaTests\\TlbInf", L"Registered",
                   RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS)
    return L"";
  return path;
}

TEST(TypeLibInfo, RegisteredFromTheProgramFolderOnlyWhenTheSystemLacksIt) {
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KorvantaTests\\TlbInf");
  testing_support::TempFolder system, program;
  const std::wstring local = program / L"TLBINF32.DLL";
  ASSERT_TRUE(CopyFileW((basHelper2::GetAppFolder() + L"startup_helpers\\TLBINF32.dll").c_str(),
                        local.c_str(), FALSE));
  // The system has its own: nothing is registered.
  testing_support::WriteAll(system / L"TLBINF32.DLL", std::string("MZ"));
  basDefender::EnsureTypeLibInfoRegistered(system.path(), program.path());
  EXPECT_EQ(RegisteredTypeLibInfo(), L"");
  // Without: the program folder's copy registers itself.
  ASSERT_TRUE(os::RemoveFile(system / L"TLBINF32.DLL"));
  basDefender::EnsureTypeLibInfoRegistered(system.path(), program.path());
  EXPECT_TRUE(text::EqualsNoCase(RegisteredTypeLibInfo(), local)) << RegisteredTypeLibInfo();
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KorvantaTests\\TlbInf");
}

class Branding : public testing::Test {
 protected:
  void SetUp() override {
    basOEM::ResetOEM();
    header_shell::Seam() = [this](const std::wstring& target) { opened.push_back(target); };
  }
  void TearDown() override {
    header_shell::Seam() = nullptr;
    basDefender::BrandingFilePath().clear();
    basOEM::ResetOEM();
  }
  void Load(const std::wstring& name) {
    basDefender::BrandingFilePath() = testing_support::FixtureDir("startup") + L"oem\\" + name;
    basOEM::LoadOEM();
  }
  std::vector<std::wstring> opened;
};

TEST_F(Branding, PictureAndAddressOfTheFile) {
  Load(L"oem_full.dat");
  ASSERT_TRUE(basOEM::IsOEM());
  ASSERT_TRUE(basOEM::OEMPicture().picture);
  const SIZE size = basOEM::OEMPicture().picture->SizePixels();
  EXPECT_EQ(size.cx, 40);
  EXPECT_EQ(size.cy, 20);
  basOEM::OpenOEMWebSite();
  EXPECT_EQ(opened, std::vector<std::wstring>{L"https://oem.example.com/家"});
}

TEST_F(Branding, FileAddressIsRefused) {
  Load(L"oem_file_url.dat");
  EXPECT_TRUE(basOEM::IsOEM());
  basOEM::OpenOEMWebSite();
  EXPECT_TRUE(opened.empty());
}

TEST_F(Branding, NoFileNoPicture) {
  Load(L"missing.dat");
  EXPECT_FALSE(basOEM::IsOEM());
  EXPECT_FALSE(basOEM::OEMPicture().picture);
}

TEST(ResourcePictures, BytesThatAreNoPictureGiveNone) {
  EXPECT_FALSE(basHelper2::PictureFromBits({'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}).picture);
  const std::vector<uint8_t> bmp =
      testing_support::ReadAll(testing_support::FixtureDir("startup") + L"oem\\logo.bmp");
  EXPECT_TRUE(basHelper2::PictureFromBits(bmp).picture);
}

TEST(SafeExitMarker, HeadlessRunsNeverAskAndKeepAnUncleanEnd) {
  SettingsEnv env;
  env.SetKey(L"SafeExit", L"0");
  basHelper::TrackSafeExit(true, true);  // would block on a question if it asked
  EXPECT_EQ(env.Key(L"SafeExit"), L"0");
  basHelper::TrackSafeExit(false, true);
  EXPECT_EQ(env.Key(L"SafeExit"), L"0");
  EXPECT_FALSE(basHelper::SafeModeFlag());
}

TEST(SafeExitMarker, CleanRunGoesZeroThenOne) {
  SettingsEnv env;
  basHelper::TrackSafeExit(true, true);
  EXPECT_EQ(env.Key(L"SafeExit"), L"0");
  basHelper::TrackSafeExit(false, true);
  EXPECT_EQ(env.Key(L"SafeExit"), L"1");
}

TEST(SafeExitMarker, SafeModeNeitherAsksNorWrites) {
  SettingsEnv env;
  env.SetKey(L"SafeExit", L"0");
  basHelper::SafeModeFlag() = true;
  basHelper::TrackSafeExit(true, false);
  EXPECT_EQ(env.Key(L"SafeExit"), L"0");
  basHelper::TrackSafeExit(false, false);
  EXPECT_EQ(env.Key(L"SafeExit"), L"1");
  basHelper::SafeModeFlag() = false;
}

}  // namespace
