// What a system-scan run asks of the user and of the session: its message
// boxes, the count-down question before an after-scan action and the
// session and power calls that action makes. The program's answers are the
// platform's; tests put their own in, so no box waits for a person and no
// test ends the session it runs in. Also the calls other windows make on the
// page (the main window's quick links). Win32.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class cSystemShutdown;

struct SystemScanServices {
  // A message box owned by the page: answers IDOK, IDYES, IDNO or IDCANCEL.
  std::function<int32_t(HWND owner, const std::wstring& text, UINT flags)> Ask;
  // The count-down box (modMsgBox::MsgBoxEx): IDYES, IDNO or 0 when the
  // count-down ran out.
  std::function<int32_t(HWND owner, const std::wstring& text, const std::wstring& title,
                        int32_t seconds)>
      AskTimed;
  // The session and power object an after-scan action works through.
  std::function<std::unique_ptr<cSystemShutdown>()> MakeShutdown;
};

// The program-wide services (the platform's until a test replaces them).
SystemScanServices& SystemScanCalls();
// Puts the platform's answers back.
void ResetSystemScanCalls();

// The program-wide flag that stops a running system scan (set by the stop
// command, by a stop on errors and at the program's exit).
bool SystemScanCancelled();
void SetSystemScanCancelled(bool cancelled);

// The main window's quick links: selects the kind's stored targets on the
// page, or starts them (ScanTargetsEx(kind, "", start)).
void SystemScanTargetsEx(int32_t kind, bool start);
// "自定义...": custom targets named in the header, their stored targets ticked.
void SystemScanCustomTargets();
