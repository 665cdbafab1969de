// The GDI font a control gives its common-controls window (toolbar, tab
// window): height -MulDiv(whole points, the screen's vertical pixels per
// inch, 72), weight 700 or 400, the styles and face name of the description.
#pragma once
#include <windows.h>

#include "controls/base/control_font.h"

namespace controls {

// with_charset false leaves the character set 0.
HFONT CreateWindowFont(HWND hwnd, const FontDescription& font, bool with_charset);

}  // namespace controls
