/*
 * Checks the file helpers against Windows sharing rules and real shortcut files. Handles opened in
 * inner scopes decide what the helpers may do, and closing them gives the file back. The shortcut
 * test saves a link with cShellLink and then resolves it by several names.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "foundation/helper2_system.h"
#include "foundation/shell_link.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "support/test_support.h"

namespace {

TEST(Helper2SystemWin, FilesHeldWithoutSharingCannotBeOpenedOrDeleted) {
  testing_support::TempFolder dir;
  std::wstring f = dir / L"locked.bin";
  testing_support::WriteAll(f, std::string("x"));
  {
    win::FileHandle h(CreateFileW(f.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(h);
    EXPECT_FALSE(basHelper2::CanOpenFile(f));
    EXPECT_FALSE(basHelper2::DeleteFileApi(f));
  }
  {
    // Another reader that shares reading and writing does not stop it.
    win::FileHandle h(CreateFileW(f.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(h);
    EXPECT_TRUE(basHelper2::CanOpenFile(f));
  }
  // Neither handle above shared deletion, so this succeeds only because both scopes have closed
  // theirs.
  EXPECT_TRUE(basHelper2::DeleteFileApi(f));
}

TEST(Helper2SystemWin, ShortcutsResolveToTheirTargets) {
  // Declared first so that it is destroyed last, after the shortcut object that needs COM.
  win::ComInit com;
  testing_support::TempFolder dir;
  const std::wstring target = dir / L"目标.exe";
  testing_support::WriteAll(target, std::string("MZ"));
  {
    cShellLink w;
    w.SetTargetFile(target);
    w.Save(dir / L"link.lnk");
  }
  struct Case {
    std::wstring path;
    bool result;
    std::wstring after;  // empty: the target
  } cases[] = {
      {dir / L"link.lnk", true, L""},
      {L"link.LNK", true, L""},                     // found in the folder
      {L"missing.lnk", true, dir / L"missing.lnk"},  // a shortcut, not resolved
      {dir / L"目标.exe", false, dir / L"目标.exe"},
  };
  for (auto& c : cases) {
    // The call rewrites its path argument, so each case passes a copy and keeps c.path for the
    // message. A bare name such as missing.lnk comes back joined to the folder, with true,
    // although there is no link to resolve.
    std::wstring path = c.path;
    EXPECT_EQ(basHelper2::ResolveShortcutTarget(dir.path(), path), c.result) << text::ToUtf8(c.path);
    EXPECT_TRUE(text::EqualsNoCase(path, c.after.empty() ? target : c.after)) << text::ToUtf8(path);
  }
}

}  // namespace
