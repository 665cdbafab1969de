// The real Korvanta.exe ended while the quarantine item dialog is open: the
// program copy's quarantine holds one record (written by the store here),
// the quarantine page (F8) opens the dialog on it through its "信息" button,
// and the exit command with Yes ends the process within a bounded wait.
// It starts the real program, so main_shutdown_win_test.sh runs it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "actions/quarantines.h"
#include "actions/threat_action.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "main_program_support.h"
#include "startup/scan_settings_store.h"
#include "support/test_support.h"
#include "windows/main/main_shutdown_win.h"
#include "windows/quarantine/quarantine_page.h"
#include "xdo_input.h"

namespace {

using main_program::ProgramCopy;
using main_program::RunningProgram;
using main_program::WaitForTitled;
using main_program::WaitForWindow;
using main_program::WaitUntil;

struct Found {
  const wchar_t* cls;
  HWND hwnd = nullptr;
};

BOOL CALLBACK FindClass(HWND hwnd, LPARAM lparam) {
  auto* found = reinterpret_cast<Found*>(lparam);
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (std::wstring_view(cls) == found->cls && IsWindowVisible(hwnd)) {
    found->hwnd = hwnd;
    return FALSE;
  }
  return TRUE;
}

HWND Descendant(HWND root, const wchar_t* cls) {
  Found found{cls};
  if (root) EnumChildWindows(root, FindClass, reinterpret_cast<LPARAM>(&found));
  return found.hwnd;
}

BOOL CALLBACK AddTitle(HWND hwnd, LPARAM lparam) {
  auto* seen = reinterpret_cast<std::pair<DWORD, std::wstring>*>(lparam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (pid == seen->first && IsWindowVisible(hwnd))
    seen->second += std::wstring(cls) + L":" + main_program::TextOf(hwnd) + L":" +
                    main_program::TextOf(GetDlgItem(hwnd, 0xFFFF)) + L"|";
  return TRUE;
}

HWND TopShown(const wchar_t* cls, DWORD pid) {
  for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w; w = FindWindowExW(nullptr, w, cls, nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

// The titles of the process's shown top-level windows, for a failure's message.
std::wstring Shown(DWORD pid) {
  std::pair<DWORD, std::wstring> seen{pid, L""};
  EnumWindows(AddTitle, reinterpret_cast<LPARAM>(&seen));
  return seen.second;
}

TEST(MainShutdownProgram, TheExitEndsTheProgramWithTheQuarantineItemDialogOpen) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  {
    // One record in the copy's own quarantine.
    SetBaseFolder(program.folder.path());
    os::MakeFolders(ConfigFolder());
    basQuarantines::ResetQuarantines();
    const std::wstring sample = program.folder / L"样本.exe";
    testing_support::WriteAll(sample, std::string("MZ quarantined by hand"));
    std::wstring id, text;
    bool success = false, done = false;
    ASSERT_EQ(basCoreEngine::DefendThreatAction(sample, L"", L"Trojan.Sample", -1, 0,
                                                basCoreEngine::kActionQuarantine, false, id, text,
                                                basDefender::SystemScanSettings(), success, done, 0),
              6)
        << text::ToUtf8(text);
    basQuarantines::ResetQuarantines();
    SetBaseFolder(L"");
    // The action's own "last file acted on" mark would ask the recovery question.
    DeleteFileW((program.folder / L"KorvantaConfig\\KorvantaScan.cfg").c_str());
  }
  RunningProgram run(program, L"/DebugMode");
  ASSERT_TRUE(run.started);
  const DWORD pid = run.pi.dwProcessId;
  HWND main = nullptr;
  // A question at start (a box of the program) would hold the window back.
  WaitUntil([&] {
    main = TopShown(L"KorvantaMain", pid);
    return main || TopShown(L"#32770", pid);
  }, 180);
  ASSERT_NE(main, nullptr) << "the main window did not show; shown: " << text::ToUtf8(Shown(pid));
  ASSERT_TRUE(main_program::WaitUntilTakesKeys(main, 30));
  ASSERT_TRUE(xdo::KeyUnwaited(main, L"F8"));  // another program's window: see RunUnwaited
  HWND page = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (page = Descendant(main, L"KorvantaQuarantinePage")) != nullptr; }, 60));
  HWND bar = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (bar = Descendant(page, L"ToolbarWindow32")) != nullptr; }, 30));
  // "信息" on the first row, as the toolbar reports a click.
  PostMessageW(GetParent(bar), WM_COMMAND, MAKEWPARAM(frmQuarantine::kInfo, BN_CLICKED),
               reinterpret_cast<LPARAM>(bar));
  ASSERT_NE(WaitForWindow(L"KorvantaQuarantineItem", pid, 60), nullptr) << "the dialog did not open";

  PostMessageW(main, WM_COMMAND, MainShutdown::kExitCommandId, 0);
  HWND box = WaitForTitled(L"#32770", L"确认退出澄岚工坊－卫犀(Korvanta)", pid, 60);
  ASSERT_NE(box, nullptr) << "no exit question";
  const int yes = GetDlgItem(box, IDYES) ? IDYES : IDOK;
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(yes, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, yes)));
  EXPECT_EQ(run.EndCode(60), 0) << "the program did not end with the dialog open";
}

}  // namespace
