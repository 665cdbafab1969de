// The one way this program hooks a window's messages. The core puts one window
// procedure of its own in per window (SetWindowLongPtr, in the window's own
// ANSI or Unicode form, which it keeps) and finds the window's hooks in a
// table of the thread's own: no message asks the window server for a property.
// Hooks run newest first; CallNext goes on below the hook whose handler runs.
// Hooks of any face come and go in any order, also while their own handler or
// another's runs: the message in progress goes on down the chain as it stands.
//
// A window already in the platform's subclass chain (comctl32's
// SetWindowSubclass) gets the core as one entry of that chain instead: its
// last removal puts back the procedure it replaced, whatever came after, and
// would cut ours off. Platform subclassers put in after ours sit above it.
//
// The window's procedure is given back when its last hook goes only while
// ours is still the window's current one; when someone replaced it after us
// (SetWindowLongPtr, SetWindowSubclass) the core stays as a pass-through until
// WM_NCDESTROY: giving it back then would cut the later subclasser off.
//
// Every face (the message engine, the per-window thunk, cResize and
// cEasySubclass_v1) builds on this; Win32 only, user-interface thread only.
#pragma once
#include <windows.h>

namespace subclass_core {

// The hook's handler; it passes a message on with CallNext.
using HookProc = LRESULT (*)(void* owner, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

struct Hook;

// Puts a new hook at the head of the window's chain (it sees messages before
// every hook installed earlier). nullptr when the window is not one of this
// thread's, its WM_NCDESTROY has begun, or the platform refuses.
Hook* Install(HWND hWnd, HookProc proc, void* owner);

// Ends the hook: from now on it passes every message on; it is freed once no
// message of its window is in progress. The caller forgets it.
// At WM_NCDESTROY the core ends every hook itself after calling its handler,
// so handlers forget their hook there and never Remove it afterwards. A hook
// whose handler never saw it (one above kept the message) is let go: its
// owner's Remove frees it.
void Remove(Hook* hook);

// Inside a handler: the rest of the chain below this hook (earlier hooks, then
// the window's own procedure) with these arguments.
LRESULT CallNext(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The procedures below this hook for one message, also outside a handler (then
// the message is sent to the window with this hook stepping aside for it).
LRESULT CallBelow(Hook* hook, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The hook's window; true while the hook's handler runs (nested calls count).
HWND Window(const Hook* hook);
bool Running(const Hook* hook);

}  // namespace subclass_core
