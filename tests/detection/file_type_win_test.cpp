// A shortcut saved by the shell's own link class types as a shortcut.
#include <windows.h>
// (needs windows.h first)
#include <gtest/gtest.h>
#include <shlobj.h>

#include "detection/file_type.h"
#include "foundation/os.h"
#include "foundation/win_handles.h"
#include "support/test_support.h"

using namespace basCoreEngine;

TEST(FileTypeWinTest, ShortcutSavedByTheShellTypesAsShortcut) {
  win::ComInit com;
  testing_support::TempFolder dir;
  const std::wstring link = dir / L"notepad.lnk";
  {
    win::ComPtr<IShellLinkW> shell_link;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               shell_link.put_void()),
              S_OK);
    ASSERT_EQ(shell_link->SetPath(L"C:\\windows\\notepad.exe"), S_OK);
    win::ComPtr<IPersistFile> file;
    ASSERT_EQ(shell_link->QueryInterface(IID_IPersistFile, file.put_void()), S_OK);
    ASSERT_EQ(file->Save(link.c_str(), TRUE), S_OK);
  }
  FileTypeSignatureTable saved = FileTypeSignatures();
  BuildDefaultFileTypeSignatures();
  auto head = os::ReadFile(link, 0, 50);
  ASSERT_TRUE(head);
  EXPECT_EQ(GetFileTypeBySignature(*head, static_cast<int32_t>(head->size())), kFileTypeShortcut);
  EXPECT_EQ(GetFileTypeByExtension(link), kFileTypeShortcut);
  FileTypeSignatures() = saved;
}

// The registry editor's own export (regedit /E): UTF-16 with a byte order
// mark, so the ANSI header rows do not see it and only the extension types it.
TEST(FileTypeWinTest, RegistryEditorExportTypesByExtension) {
  testing_support::TempFolder dir;
  const std::wstring out = dir / L"export.reg";
  std::wstring command =
      L"regedit.exe /E \"" + out + L"\" \"HKEY_CURRENT_USER\\Control Panel\\Desktop\"";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &pi));
  win::Handle process(pi.hProcess), thread(pi.hThread);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  auto head = os::ReadFile(out, 0, 50);
  ASSERT_TRUE(head && head->size() > 2);
  ASSERT_EQ((*head)[0], 0xFF);
  ASSERT_EQ((*head)[1], 0xFE);
  FileTypeSignatureTable saved = FileTypeSignatures();
  BuildDefaultFileTypeSignatures();
  EXPECT_EQ(GetFileTypeBySignature(*head, static_cast<int32_t>(head->size())), kFileTypeNoMatch);
  EXPECT_EQ(GetFileTypeByExtension(out), kFileTypeRegistryFile);
  FileTypeSignatures() = saved;
}
