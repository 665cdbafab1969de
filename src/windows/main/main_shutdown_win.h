// The main window's close and the program's shut-down (Win32): the close
// request with its exit question, the refusal to the tray, the first half
// (timers, scan, pages, other windows) and the second half (stores, server,
// update batch or uninstaller, report files), then the process ends.
//
// Unload modes as the window sees them: the close box (WM_SYSCOMMAND
// SC_CLOSE) is 0, an unload the program orders (ExitProgram, Quit, the
// update's close) 1, a Windows log-off or shut-down (WM_ENDSESSION) 2, and a
// bare WM_CLOSE from another program (the task manager, taskkill) 3.
#pragma once
#include <windows.h>

#include <cstdint>

#include "windows/main/main_shutdown.h"

namespace MainShutdown {

// The menu command of the exit ("退出(&X)") as it reaches the main window.
constexpr UINT kExitCommandId = 0x4B58;

// The mode the next WM_CLOSE carries; without one it is 3.
void SetNextCloseMode(int32_t mode);
int32_t TakeCloseMode();

// The window's close: the decision (question, refusal) and, when the close
// goes on, the whole shut-down; the process then ends and this never returns.
void QueryUnload(HWND form, int32_t unload_mode);

// True from a close request until it is refused, and through the shut-down:
// a later start's hand-over is refused then, and that start waits for the end.
bool IsClosing();

// The exit command: sets exit requested, then unloads the window.
void ExitProgram();
// Unloads the window without setting exit requested.
void Quit();
// The uninstall question; Yes unloads the window, which then runs the uninstaller.
void UninstallMe();

// The history entry of the program's exit.
void AddProgramExitHistory();

// The exit's update steps: a running update window is unloaded (it may
// still set the update to apply); with a program update pending, the
// update's batch runs as the update wrote it and the caches follow
// (RebuildCachesAfterUpdate), or a box says the batch is missing.
void FinishUpdateAtExit(HWND form);

// The exit's step after a pending update's batch started: the load pass
// again when the update asked for a rebuild or replaced the harm-site list
// (that list's cache rebuilt then), then the threat caches closed.
void RebuildCachesAfterUpdate();

}  // namespace MainShutdown
