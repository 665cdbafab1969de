// The real Korvanta.exe started with a damaged core database: the start tells
// the user in a message box (its text read back), logs the failure and,
// once the box is answered, goes on to its main window. It starts the real
// program, so it runs from main_window_win_test.sh (MainWindowProgram.*).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "main_program_support.h"
#include "support/test_support.h"

namespace {

using main_program::ConfigFile;
using main_program::ProgramCopy;
using main_program::RunningProgram;
using main_program::TextOf;
using main_program::WaitForWindow;
using main_program::WaitUntil;

const std::wstring kFailure = L"在加载数据库的过程中出现严重错误：";

// A message box of the process whose text begins with the start.
HWND BoxSaying(DWORD pid, const std::wstring& start) {
  for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w;
       w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid && IsWindowVisible(w) && TextOf(GetDlgItem(w, 0xFFFF)).rfind(start, 0) == 0)
      return w;
  }
  return nullptr;
}

TEST(MainWindowProgram, ADamagedDatabaseIsToldAtTheStart) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  // The core source beside the program, moved into the data folder at the start.
  testing_support::WriteAll(program.folder / L"KorvantaCore.ktf",
                            std::string("damaged: these bytes are no threat database"));
  RunningProgram run(program, L"/DebugMode");
  ASSERT_TRUE(run.started);
  const DWORD pid = run.pi.dwProcessId;
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = BoxSaying(pid, kFailure)) != nullptr; }, 180))
      << "no message about the damaged database";
  const std::wstring text = TextOf(GetDlgItem(box, 0xFFFF));
  EXPECT_NE(text.find(L"KorvantaCore.ktf: "), std::wstring::npos) << text::ToUtf8(text);
  EXPECT_NE(ConfigFile(program, L"KorvantaLog.txt").find("(Definitions.Load)"), std::string::npos);
  // Answered, the start goes on.
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_NE(WaitForWindow(L"KorvantaMain", pid, 180), nullptr) << "no main window after the message";
  main_program::CloseFirstUseWizard(pid);
}

}  // namespace
