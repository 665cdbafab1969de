// Under Wine: stored passwords are enciphered for the user and read back, and
// the hosts file of the test prefix survives a rewrite byte for byte; a hosts
// file held open by another program is not replaced.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/ini.h"
#include "foundation/program_folders.h"
#include "startup/settings_env.h"
#include "support/test_support.h"
#include "update/hosts_file.h"
#include "update/password_protect.h"
#include "update/update_servers.h"

namespace {

std::string Bytes(const std::wstring& path) {
  auto b = testing_support::ReadAll(path);
  return std::string(b.begin(), b.end());
}

TEST(UpdatePassword, StoredEncipheredAndReadBack) {
  SettingsEnv env;
  env.WriteFile("");
  basUpdate::SaveUpdateServer(-1, L"私有", L"mirror.example.org", 8080, L"/info.zip", true, false,
                              false, L"", L"admin", L"口令 p@ss", L"");
  const std::string file = Bytes(basDefender::GetSettingsFilePath());
  EXPECT_EQ(file.find("p@ss"), std::string::npos) << file;
  EXPECT_NE(file.find("UpdateServer1Password=DPAPI:"), std::string::npos) << file;

  basUpdate::LoadUpdateServers();
  ASSERT_EQ(basUpdate::UpdateServers().size(), 1u);
  EXPECT_EQ(basUpdate::UpdateServer(1).strPassword, L"口令 p@ss");

  // An older plain value is read as it is and enciphered at the next save.
  cINI ini;
  ini.SetPath(basDefender::GetSettingsFilePath());
  ini.SetSection(L"DavazezUpdate");
  ini.SetKey(L"UpdateServer1Password");
  ini.SetValue(L"plain-old");
  basUpdate::LoadUpdateServers();
  EXPECT_EQ(basUpdate::UpdateServer(1).strPassword, L"plain-old");
  basUpdate::SaveUpdateServers();
  EXPECT_EQ(Bytes(basDefender::GetSettingsFilePath()).find("plain-old"), std::string::npos);
  basUpdate::LoadUpdateServers();
  EXPECT_EQ(basUpdate::UpdateServer(1).strPassword, L"plain-old");

  // A damaged value loses the password, not the server.
  ini.SetValue(L"DPAPI:00FF");
  basUpdate::LoadUpdateServers();
  ASSERT_EQ(basUpdate::UpdateServers().size(), 1u);
  EXPECT_EQ(basUpdate::UpdateServer(1).strPassword, L"");
  basUpdate::UpdateServers().clear();
}

TEST(SystemHosts, ThePrefixFileIsUnchangedAfterRemovingAnAbsentName) {
  basHelper2::InitSystemPaths();
  cHosts hosts;
  ASSERT_EQ(hosts.Path(), SystemPaths().SystemFolder + L"drivers\\etc\\hosts");
  const std::string before = Bytes(hosts.Path());
  for (const wchar_t* name : update_hosts::kBlockedHostNames) EXPECT_FALSE(hosts.Exists(name));
  EXPECT_FALSE(hosts.Remove(L"absent.example.org"));
  ASSERT_TRUE(hosts.Update());
  EXPECT_EQ(Bytes(hosts.Path()), before);
}

TEST(SystemHosts, AFileHeldByAnotherProgramIsKept) {
  testing_support::TempFolder dir;
  const std::wstring path = dir / L"hosts";
  testing_support::WriteAll(path, std::string("0.0.0.0 www.korvanta.com\r\n"));
  cHosts hosts(path);
  ASSERT_TRUE(hosts.Remove(L"www.korvanta.com"));
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(hosts.Update());
  CloseHandle(held);
  EXPECT_EQ(Bytes(path), "0.0.0.0 www.korvanta.com\r\n");
}

}  // namespace
