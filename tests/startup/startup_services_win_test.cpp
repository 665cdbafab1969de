// The start-up services against the real system under Wine: the protection
// server's processes (a stand-in server that records its arguments), the
// branding picture and address, the clean-exit marker of a headless run.
#include <windows.h>

#include <optional>
#include <utility>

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

// The relative part is appended without a separator, so the program's folder has to come with its
// trailing backslash.
std::wstring StandInServer() {
  return basHelper2::GetAppFolder() + L"startup_helpers\\KorvantaShield.exe";
}

// Waits until the number of server processes with this path is as asked
// (a process start under Wine takes its time).
bool WaitForServers(const std::wstring& path, bool running) {
  // Thirty seconds from now, on the 64-bit tick count, which does not wrap as the 32-bit one does
  // after about 49 days.
  const ULONGLONG deadline = GetTickCount64() + 30000;
  // What is compared is whether a process id was found, not how many servers there are: with
  // running true the loop goes on while the id is 0, with running false while it is not. One
  // server or several both count as running, so a doubled start has to be looked for with
  // ServersWithPath.
  while ((cProcess().GetProcessIDEx(path) != 0) != running) {
    if (GetTickCount64() > deadline) return false;
    Sleep(50);
  }
  return true;
}

// Counts full paths in a process list taken at the call, without regard to letter case. It does
// not wait, so a test calls it after WaitForServers has seen the process.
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
  // The blank sends a path through the start that a command line could split in two.
  const std::wstring first = dir / L"with space";
  const std::wstring second = dir / L"other";
  ASSERT_TRUE(os::MakeFolders(first) && os::MakeFolders(second));
  const std::wstring a = first + L"\\KorvantaShield.exe";
  const std::wstring b = second + L"\\KorvantaShield.exe";
  ASSERT_TRUE(CopyFileW(StandInServer().c_str(), a.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(StandInServer().c_str(), b.c_str(), FALSE));

  // The start may return before the process can be found, so the wait comes before the second
  // start. Without it the second call could miss the first server and the count below would mean
  // nothing.
  ASSERT_TRUE(basDefender::StartShieldServerAt(a));
  ASSERT_TRUE(WaitForServers(a, true));
  // A second start while it runs starts nothing.
  ASSERT_TRUE(basDefender::StartShieldServerAt(a));
  EXPECT_EQ(ServersWithPath(a), 1);
  // A server of another folder does not count.
  ASSERT_TRUE(basDefender::StartShieldServerAt(b));
  ASSERT_TRUE(WaitForServers(b, true));
  EXPECT_EQ(ReadText(first + L"\\shield_args.log"), "-Embedding\r\n");

  // The call takes no path, so it has to find both servers itself although they run from different
  // folders.
  basDefender::KillShieldProcess();
  EXPECT_TRUE(WaitForServers(a, false));
  EXPECT_TRUE(WaitForServers(b, false));
}

// Depends on no server being left over from another test: the look-up by bare name, with no
// folder, must find none at all.
TEST(ShieldProcesses, KillWithNoServerDoesNothing) {
  basDefender::KillShieldProcess();
  EXPECT_EQ(cProcess().GetProcessIDEx(L"KorvantaShield.exe"), 0);
}

std::wstring RegisteredTypeLibInfo() {
  wchar_t path[MAX_PATH] = {};
  // In bytes, as the registry call wants it, not in characters: 260 wide characters make 520.
  DWORD size = sizeof path;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\KorvantaTests\\TlbInf", L"Registered",
                   RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS)
    return L"";
  return path;
}

TEST(TypeLibInfo, RegisteredFromTheProgramFolderOnlyWhenTheSystemLacksIt) {
  // A value left by a run that broke off would make the first check below fail, so the key goes
  // before anything is done.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KorvantaTests\\TlbInf");
  testing_support::TempFolder system, program;
  const std::wstring local = program / L"TLBINF32.DLL";
  ASSERT_TRUE(CopyFileW((basHelper2::GetAppFolder() + L"startup_helpers\\TLBINF32.dll").c_str(),
                        local.c_str(), FALSE));
  // The system has its own: nothing is registered.
  testing_support::WriteAll(system / L"TLBINF32.DLL", std::string("MZ"));
  // Two bytes are no library that could be loaded, so the mere presence of the file in the system
  // folder has to decide here.
  basDefender::EnsureTypeLibInfoRegistered(system.path(), program.path());
  EXPECT_EQ(RegisteredTypeLibInfo(), L"");
  // Without: the program folder's copy registers itself.
  ASSERT_TRUE(os::RemoveFile(system / L"TLBINF32.DLL"));
  basDefender::EnsureTypeLibInfoRegistered(system.path(), program.path());
  EXPECT_TRUE(text::EqualsNoCase(RegisteredTypeLibInfo(), local)) << RegisteredTypeLibInfo();
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KorvantaTests\\TlbInf");
}

// The classes root of a test: the keys the server's registration writes, as
// it writes them, under a key of the test's own.
constexpr wchar_t kTestClasses[] = L"Software\\KorvantaTests\\ShieldClasses";
// Serves both as the name of the library's key and as the data that ties an interface to it.
constexpr wchar_t kLibId[] = L"{38FD6B4D-0644-4C25-ACBA-BBB97DB4C822}";

// Writes the unnamed value of a key, creating the key and those above it where they are missing.
// The assertion ends this helper alone; the calling test runs on after it, marked as failed.
void SetDefault(HKEY root, const std::wstring& path, const std::wstring& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the closing null: a text of two characters is stored as (2 +
  // 1) * 2 = 6 bytes.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// Lays down a complete registration for one server path. The type library holds the path bare
// while LocalServer32 holds it in quotes, and the rows of the test below rely on that difference.
void WriteRegistration(HKEY root, const std::wstring& server) {
  SetDefault(root, std::wstring(L"TypeLib\\") + kLibId + L"\\1.0\\0\\win64", server);
  const std::pair<std::wstring, std::wstring> classes[] = {
      {L"{C3D42879-242B-4A8D-A835-2EE2C8A50B62}", L"KorvantaShield.AsyncClass"},
      {L"{26B87BB0-4A02-42B4-BDE2-E3A28EBE5D23}", L"KorvantaShield.cSystemMonitor"},
      {L"{3B2617F6-5296-4D30-B95E-2DA3F79ED0DF}", L"KorvantaShield.ICallBackInterface"}};
  // Class and ProgID point at each other, so either direction can be broken on its own.
  for (const auto& [clsid, progId] : classes) {
    SetDefault(root, L"CLSID\\" + clsid + L"\\LocalServer32", L"\"" + server + L"\"");
    SetDefault(root, L"CLSID\\" + clsid + L"\\ProgID", progId);
    SetDefault(root, progId + L"\\CLSID", clsid);
  }
  for (const wchar_t* iid : {L"{A6050E47-805E-4FE8-9D75-148B3067B2E7}",
                             L"{B46AC829-20E2-422F-91F7-61DAB0008D29}",
                             L"{C463FE2B-4C4F-4BAF-AC21-6B0D1A7D3A09}",
                             L"{84E792FD-9E8F-4A35-BF17-7C921962D6FF}",
                             L"{763B3FC2-888D-4D88-9E2D-4E9AE00C1C33}"}) {
    SetDefault(root, std::wstring(L"Interface\\") + iid + L"\\TypeLib", kLibId);
    SetDefault(root, std::wstring(L"Interface\\") + iid + L"\\ProxyStubClsid32",
               L"{00020424-0000-0000-C000-000000000046}");
  }
}

// A row starts from the full registration and changes at most one key, so a wrong answer points at
// a single condition. Letter case in the path is no difference, but missing quotes around a
// class's server are, even where the path is the right one.
TEST(ShieldRegistration, RunOnlyWhenTheRegistryDoesNotNameThisServer) {
  const std::wstring server = L"C:\\Program Files\\Korvanta\\KorvantaShield.exe";
  const std::wstring other = L"D:\\Old copy\\KorvantaShield.exe";
  struct Row {
    const char* name;
    std::wstring key;                   // below the classes root; empty: no change
    std::optional<std::wstring> value;  // none: the key is deleted
    bool current;
  } rows[] = {
      {"as the registration writes it", {}, {}, true},
      {"the path in another case", L"TypeLib\\{38FD6B4D-0644-4C25-ACBA-BBB97DB4C822}\\1.0\\0\\win64",
       L"c:\\program files\\korvanta\\korvantashield.exe", true},
      {"another copy's type library",
       L"TypeLib\\{38FD6B4D-0644-4C25-ACBA-BBB97DB4C822}\\1.0\\0\\win64", other, false},
      {"no type library", L"TypeLib\\{38FD6B4D-0644-4C25-ACBA-BBB97DB4C822}", std::nullopt, false},
      {"a class served by another copy",
       L"CLSID\\{26B87BB0-4A02-42B4-BDE2-E3A28EBE5D23}\\LocalServer32", L"\"" + other + L"\"", false},
      {"a class's server unquoted",
       L"CLSID\\{3B2617F6-5296-4D30-B95E-2DA3F79ED0DF}\\LocalServer32", server, false},
      {"a class missing", L"CLSID\\{C3D42879-242B-4A8D-A835-2EE2C8A50B62}", std::nullopt, false},
      {"an interface missing", L"Interface\\{84E792FD-9E8F-4A35-BF17-7C921962D6FF}", std::nullopt,
       false},
      {"the other automation marshaller",
       L"Interface\\{84E792FD-9E8F-4A35-BF17-7C921962D6FF}\\ProxyStubClsid32",
       L"{00020420-0000-0000-C000-000000000046}", true},
      {"an interface without its marshaller",
       L"Interface\\{C463FE2B-4C4F-4BAF-AC21-6B0D1A7D3A09}\\ProxyStubClsid32", std::nullopt, false},
      {"an interface with another marshaller",
       L"Interface\\{A6050E47-805E-4FE8-9D75-148B3067B2E7}\\ProxyStubClsid32",
       L"{00000000-0000-0000-0000-000000000000}", false},
      {"a ProgID missing", L"KorvantaShield.cSystemMonitor", std::nullopt, false},
      {"a ProgID naming another class", L"KorvantaShield.AsyncClass\\CLSID",
       L"{26B87BB0-4A02-42B4-BDE2-E3A28EBE5D23}", false},
      {"a class without its ProgID",
       L"CLSID\\{3B2617F6-5296-4D30-B95E-2DA3F79ED0DF}\\ProgID", std::nullopt, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Takes away what the row before changed; a key it added or altered would otherwise still be
    // there for this one.
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestClasses);
    HKEY root = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestClasses, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &root, nullptr),
              ERROR_SUCCESS);
    WriteRegistration(root, server);
    // The unchanged row has neither key nor value, so without this test it would fall into the
    // deletion branch.
    if (!row.key.empty()) {
      if (row.value)
        SetDefault(root, row.key, *row.value);
      else
        EXPECT_EQ(RegDeleteTreeW(root, row.key.c_str()), ERROR_SUCCESS);
    }
    // The root is handed in, so the check reads the test's own tree and not the classes registered
    // on the machine.
    EXPECT_EQ(basDefender::ShieldRegistrationCurrent(root, server), row.current);
    RegCloseKey(root);
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, kTestClasses);
}

// The branding lives in state shared by the whole process, so it is reset on both sides of a test.
// Addresses that would be opened land in a list through the seam instead of starting a browser.
class Branding : public testing::Test {
 protected:
  void SetUp() override {
    basOEM::ResetOEM();
    header_shell::Seam() = [this](const std::wstring& target) { opened.push_back(target); };
  }
  void TearDown() override {
    // The seam's function holds a pointer to this fixture, so it must be gone before the fixture
    // is destroyed.
    header_shell::Seam() = nullptr;
    basDefender::BrandingFilePath().clear();
    basOEM::ResetOEM();
  }
  // The path has to be set before the load, which takes no argument of its own.
  void Load(const std::wstring& name) {
    basDefender::BrandingFilePath() = testing_support::FixtureDir("startup") + L"oem\\" + name;
    basOEM::LoadOEM();
  }
  std::vector<std::wstring> opened;
};

TEST_F(Branding, PictureAndAddressOfTheFile) {
  Load(L"oem_full.dat");
  ASSERT_TRUE(basOEM::IsOEM());
  // An assertion, since the next line goes through the pointer.
  ASSERT_TRUE(basOEM::OEMPicture().picture);
  const SIZE size = basOEM::OEMPicture().picture->SizePixels();
  EXPECT_EQ(size.cx, 40);
  EXPECT_EQ(size.cy, 20);
  basOEM::OpenOEMWebSite();
  // Comparing the whole list shows that there was exactly one opening and that the character
  // outside ASCII came through unchanged.
  EXPECT_EQ(opened, std::vector<std::wstring>{L"https://oem.example.com/家"});
}

// The file still counts as branding; what is refused is opening its address, so the list stays
// empty.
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
  // The nine bytes spell "not a pic". The bitmap read below goes through the same function, which
  // shows that it does not simply turn everything down.
  EXPECT_FALSE(basHelper2::PictureFromBits({'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}).picture);
  const std::vector<uint8_t> bmp =
      testing_support::ReadAll(testing_support::FixtureDir("startup") + L"oem\\logo.bmp");
  EXPECT_TRUE(basHelper2::PictureFromBits(bmp).picture);
}

// The first argument tells the start of a run from its end, the second says that it is headless.
// The 0 found at the start stands for an earlier unclean end, and the end call leaves it there
// instead of covering it with a 1.
TEST(SafeExitMarker, HeadlessRunsNeverAskAndKeepAnUncleanEnd) {
  SettingsEnv env;
  env.SetKey(L"SafeExit", L"0");
  basHelper::TrackSafeExit(true, true);  // would block on a question if it asked
  EXPECT_EQ(env.Key(L"SafeExit"), L"0");
  basHelper::TrackSafeExit(false, true);
  EXPECT_EQ(env.Key(L"SafeExit"), L"0");
  EXPECT_FALSE(basHelper::SafeModeFlag());
}

// Nothing unclean is found here, so the start writes 0 and the end 1. The end call is the same as
// in the test above and also meets a 0, yet the result differs: it depends on what the start call
// found, so the two belong together in this order.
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
  // The run is not headless this time, so it is this flag that has to hold the question back.
  // Unlike in the headless case, the end then turns the 0 into a 1.
  basHelper::SafeModeFlag() = true;
  basHelper::TrackSafeExit(true, false);
  EXPECT_EQ(env.Key(L"SafeExit"), L"0");
  basHelper::TrackSafeExit(false, false);
  EXPECT_EQ(env.Key(L"SafeExit"), L"1");
  // The flag outlives the test and would change how later ones start.
  basHelper::SafeModeFlag() = false;
}

}  // namespace
