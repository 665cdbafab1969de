// What the program's pump (cpu_platform::PumpMessages) does with each message
// it takes out. The foundation knows no window: the program entry sets its
// windows' step at start-up (controls::ProcessMessage: the focused control's
// key filter and dialog keys before dispatch, as in the main loop), so Tab,
// Enter and Esc act the same while a long scan pumps. Unset (the protection
// server, a lower floor's tests), translation and dispatch. Win32.
#pragma once
#include <windows.h>

#include <cstdint>

namespace cpu_platform {

using MessageStep = void (*)(MSG& msg);
void SetMessageStep(MessageStep step);

// The pump's loop with a step of the caller's (for the loop of the windows'
// layer that hands its messages through its own step).
int PumpMessagesThrough(MessageStep step, int most = INT32_MAX);

}  // namespace cpu_platform
