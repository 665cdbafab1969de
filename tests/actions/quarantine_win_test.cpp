// Quarantine of files another process holds, with the inspection helper
// program holding them. The restart case runs only from
// quarantine_restart_win_test.sh, in a Wine prefix of its own.
#include <windows.h>

#include <cstdlib>

#include "actions/pending_reboot.h"
#include "actions/quarantines.h"
#include "actions/swap_crypt.h"
#include "foundation/text_codec.h"
#include "inspection/process.h"
#include "inspection/process_helper_client.h"
#include "store_test_env.h"

namespace {

using inspection_test::Helper;

// The helper program beside the test program, as the build lays them out
// (and as the own-prefix run copies them).
std::wstring HelperBesideUs() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring p = self;
  return p.substr(0, p.find_last_of(L'\\') + 1) + L"inspection_helper\\proc_helper.exe";
}

std::wstring PendingRenames() {
  HKEY key;
  std::wstring all;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return all;
  DWORD size = 0;
  if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) ==
      ERROR_SUCCESS) {
    std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
    RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr,
                     reinterpret_cast<BYTE*>(buf.data()), &size);
    for (wchar_t& c : buf)
      if (c == L'\0') c = L'|';
    all = buf;
  }
  RegCloseKey(key);
  return all;
}

class HeldQuarantine : public store_test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    basQuarantines::ResetQuarantines();
    basPendingRebootFiles::ResetPendingRebootFiles();
    ProgramSystemObjects().clear();
  }
  void TearDown() override {
    ProgramSystemObjects().clear();
    basQuarantines::ResetQuarantines();
    basPendingRebootFiles::ResetPendingRebootFiles();
    StoreTest::TearDown();
  }
};

TEST_F(HeldQuarantine, ALockedFileIsCopiedOnceItsHandlesAreClosed) {
  std::wstring held = temp_ / L"held.exe";
  Helper h(L"hold \"" + held + L"\" kv_a2_" + std::to_wstring(GetCurrentProcessId()),
           HelperBesideUs());
  ASSERT_TRUE(h.ok());
  // The batch's handle snapshot, as the result view takes it before its actions.
  ASSERT_TRUE(ProgramProcess().ListSystemObjects(ProgramSystemObjects(), kObjectTypeFile, L"", 0));
  std::wstring text;
  ASSERT_TRUE(basQuarantines::QuarantineFile(held, L"Trojan.Held", 1, 0, L"HELD-1", 2, 0, 3, held,
                                             0, 0, false, text));
  EXPECT_EQ(text, L"隔离成功");
  EXPECT_FALSE(os::FileExists(held));
  EXPECT_TRUE(os::FileExists(basQuarantines::GetQuarantineFilePath(L"HELD-1")));
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(held), -1);
  EXPECT_TRUE(h.Stop());
}

TEST_F(HeldQuarantine, ALockedFileWithoutASnapshotIsNotQuarantined) {
  std::wstring held = temp_ / L"held.exe";
  Helper h(L"hold \"" + held + L"\" kv_a2b_" + std::to_wstring(GetCurrentProcessId()),
           HelperBesideUs());
  ASSERT_TRUE(h.ok());
  std::wstring text;
  EXPECT_FALSE(basQuarantines::QuarantineFile(held, L"Trojan.Held", 1, 0, L"HELD-2", 2, 0, 3, held,
                                              0, 0, false, text));
  EXPECT_EQ(basQuarantines::FindQuarantine(L"HELD-2"), -1);
  EXPECT_TRUE(h.Stop());
  EXPECT_TRUE(os::FileExists(held));
}

// Leaves its files for the script: KORVANTA_RESTART_DIR is the base folder,
// "evil.exe" the threat (the script made it), held while it is quarantined.
TEST(RestartQuarantine, AFileThatCannotBeDeletedGoesAtTheNextStart) {
  const char* dir = std::getenv("KORVANTA_RESTART_DIR");
  if (!dir) GTEST_SKIP() << "run by quarantine_restart_win_test.sh";
  std::wstring base = text::FromUtf8(dir);
  if (base.back() != L'\\') base += L'\\';
  SetBaseFolder(base);
  os::MakeFolders(ConfigFolder());
  basQuarantines::ResetQuarantines();
  basPendingRebootFiles::ResetPendingRebootFiles();
  basPendingRebootFiles::LoadPendingRebootFiles();
  std::wstring evil = base + L"evil.exe";
  Helper h(L"hold-readable \"" + evil + L"\"", HelperBesideUs());
  ASSERT_TRUE(h.ok());
  std::wstring text = L"发现威胁";
  ASSERT_TRUE(basQuarantines::QuarantineFile(evil, L"Trojan.Held", 1, 0, L"RESTART-1", 2, 0, 3,
                                             evil, 0, 0, false, text));
  EXPECT_EQ(text, L"发现威胁，隔离成功，系统重新启动后删除原文件");
  EXPECT_TRUE(os::FileExists(evil));
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(evil), 0);
  EXPECT_NE(text::FindNoCase(PendingRenames(), evil), std::wstring::npos) << PendingRenames();
  EXPECT_TRUE(h.Stop());
}

}  // namespace
