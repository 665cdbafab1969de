// The background colour the task pane gives the option buttons, labels and
// check boxes inside a child panel, so they sit on the group body's colour.
#pragma once
#include <windows.h>

#include <cstdint>

namespace controls::taskpane {

// Our own surfaces (a Label) take the colour as their BackColor. A standard
// button or static asks its container for its colours, so the container gets
// a hook that answers for the windows given a colour here; the hook goes with
// the container. colour is an RGB value or a system colour code.
void SetPanelControlBackColour(HWND control, uint32_t colour);

// The colour given to a standard window through its container's hook, or
// false when it has none.
bool PanelControlBackColour(HWND control, COLORREF& colour);

}  // namespace controls::taskpane
