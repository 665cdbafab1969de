// The hyperlink label's width rule and link-state look, apart from its window
// so they are tested natively.
#pragma once
#include <cstdint>
#include <string_view>

namespace controls::hyperlink_layout {

constexpr uint32_t kLinkBlue = 0xFF0000;  // 0x00BBGGRR
constexpr uint32_t kLinkRed = 0x0000FF;

// The control's width for a caption: (width of "A" + 2) for each byte of the
// caption in code page 936, so a Chinese character counts twice.
double CaptionWidth(double width_of_a, std::wstring_view caption);

// How the text looks in a link state. `underline` and `bold` start as the
// font has them; Action 1 underlines while not hovered, 2 is bold while hovered.
struct Look {
  bool underline = false;
  bool bold = false;
  uint32_t colour = kLinkBlue;
};
Look LinkLook(int32_t action, bool hover, bool pressed, Look font);

}  // namespace controls::hyperlink_layout
