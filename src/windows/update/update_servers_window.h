// The update servers as the update window shows them when no server may be
// used: the options' update servers page (the program's one page) in a
// window of its own, modal to the update window. The page goes back where
// it stood (the options page) when the window closes. Win32,
// user-interface thread only.
#pragma once
#include <windows.h>

namespace update_servers_window {

// Shows the servers over owner and returns once the user closed them. The
// thread's other windows wait meanwhile.
void ShowModal(HWND owner);

}  // namespace update_servers_window
