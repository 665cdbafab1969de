// Stand-ins, a few lines each, for what the program entry calls in areas that
// are not built yet: the start-up window and the main window.
// Each is replaced by its own module when that lands; until then the entry
// and the headless scan run end to end.
#pragma once

namespace basDefender::standin {

// The start-up window (nothing yet) and a minimal main window that carries the
// instance mark, receives the hand-over and records the clean exit; the caller
// runs the message loop.
void ShowStartupWindow();
void ShowMainWindow();

}  // namespace basDefender::standin
