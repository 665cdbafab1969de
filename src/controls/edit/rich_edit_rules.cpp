/*
 * Computes border style bits, view mode requests and loaded text as plain values, without touching
 * a window, so the caller reads the current state, passes it in and applies the result.
 */
#include "controls/edit/rich_edit_rules.h"

#include "foundation/text_codec.h"

namespace controls {

// Both edges are cleared before one is set, so switching styles cannot leave two. With value 1,
// style 0x503000C4 becomes 0x50B000C4; other bits pass through unchanged.
WindowStyles BorderStyleBits(int32_t value, WindowStyles now) {
  now.ex_style &= ~kExClientEdge;
  now.style &= ~kStyleBorder;
  if (value == 1)
    now.style |= kStyleBorder;
  else if (value != 0)
    now.ex_style |= kExClientEdge;
  return now;
}

ViewTarget ViewModeTarget(int32_t stored, int32_t value) {
  ViewTarget t;
  if (value == stored) return t;
  switch (value) {
    case 0: t.send = true; t.line_width = 1; break;
    case 1: t.send = true; t.line_width = 0; break;
    case 2: t.send = true; t.printer = true; break;
    default: break;
  }
  return t;
}

std::wstring LoadedFileText(std::string_view bytes) { return text::FromAnsi(bytes) + L"\r"; }

}  // namespace controls
