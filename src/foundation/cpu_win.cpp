#include <windows.h>

#include <atomic>

#include "foundation/cpu.h"
#include "foundation/message_step.h"

namespace cpu_platform {

namespace {
void TranslateAndDispatch(MSG& msg) {
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}
// Set once at start-up; read by the pumps of any thread.
std::atomic<MessageStep> g_step{nullptr};
}  // namespace

void SetMessageStep(MessageStep step) { g_step = step; }

int PumpMessagesThrough(MessageStep step, int most) {
  if (!step) step = TranslateAndDispatch;
  int count = 0;
  MSG msg;
  while (count < most && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The loop that owns the thread must still see it, or the program never ends.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return kQuitTaken;
    }
    step(msg);
    ++count;
  }
  return count;
}

int PumpMessages(int most) { return PumpMessagesThrough(g_step.load(), most); }

std::wstring GroupSeparator() {
  wchar_t buf[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, buf, 8) <= 0) return L",";
  return buf;
}

}  // namespace cpu_platform
