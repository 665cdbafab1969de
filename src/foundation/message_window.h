// Message-only windows: how a worker's or a queue's news reaches the thread
// that owns the window, from that thread's message loop.
#pragma once
#include <windows.h>

namespace win {

// A message-only window of class_name (registered at its first use) that
// carries owner as its user data. Null on failure.
HWND MakeMessageWindow(const wchar_t* class_name, WNDPROC proc, void* owner = nullptr);

}  // namespace win
