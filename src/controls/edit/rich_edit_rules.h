// The rich edit box's decisions that need no window: style bits of a border
// style, what a view mode asks of the control, which highlight matches keep
// their colour, and the text a loaded file becomes. Portable.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace controls {

constexpr uint32_t kRichEditStyle = 0x503000C4;  // child, visible, both bars, auto scroll, multi-line
constexpr uint32_t kStyleBorder = 0x800000;       // WS_BORDER
constexpr uint32_t kExClientEdge = 0x200;         // WS_EX_CLIENTEDGE
constexpr uint32_t kSystemWindowColour = 0x80000005;
constexpr uint32_t kHiliteColour = 0x800000;      // navy
constexpr uint32_t kHiliteKeptColour = 0x8000;    // green matches stay green

struct WindowStyles {
  uint32_t style = 0;
  uint32_t ex_style = 0;
  bool operator==(const WindowStyles&) const = default;
};
// BorderStyle: 0 neither edge, 1 a one-pixel border, anything else a client edge.
WindowStyles BorderStyleBits(int32_t value, WindowStyles now);

// What EM_SETTARGETDEVICE gets for a new view mode (stored is the old one).
struct ViewTarget {
  bool send = false;      // nothing is sent for an unchanged or unknown mode
  bool printer = false;   // mode 2: the printer's device and width
  int32_t line_width = 0; // mode 0: 1 (no wrapping); mode 1: 0 (wrap at the window)
};
ViewTarget ViewModeTarget(int32_t stored, int32_t value);

// A match already coloured kHiliteKeptColour keeps it; others are recoloured.
constexpr bool HiliteRecolours(uint32_t colour) { return colour != kHiliteKeptColour; }

// BackColor: the system window colour is kept as it is and sent as "use the
// system colour"; any other value is stored translated.
constexpr bool BackColourUsesSystem(uint32_t colour) { return colour == kSystemWindowColour; }

// A file's bytes as the box shows them: code page 936 text and a final CR.
std::wstring LoadedFileText(std::string_view bytes);

}  // namespace controls
