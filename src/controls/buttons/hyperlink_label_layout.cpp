/*
 * Pure rules for a link's width and look, free of any window.
 */
#include "controls/buttons/hyperlink_label_layout.h"

#include "foundation/text_codec.h"

namespace controls::hyperlink_layout {

double CaptionWidth(double width_of_a, std::wstring_view caption) {
  return (width_of_a + 2) * static_cast<double>(text::ToAnsi(caption).size());
}

Look LinkLook(int32_t action, bool hover, bool pressed, Look font) {
  Look look = font;
  if (action == 1) look.underline = !hover;
  if (action == 2) look.bold = hover;
  // Red needs both states: a press whose pointer has left the text shows blue again.
  look.colour = hover && pressed ? kLinkRed : kLinkBlue;
  return look;
}

}  // namespace controls::hyperlink_layout
