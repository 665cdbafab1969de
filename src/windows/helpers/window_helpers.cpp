/*
 * Small rules for a window's stored state and for the average width of a character.
 */
#include "windows/helpers/window_helpers.h"

#include "foundation/text_helpers.h"

namespace basHelper {

std::wstring WindowStateKey(std::wstring_view form_name) {
  // The first three characters are cut: "frmMain" gives "Main.WindowState", and a name of three or
  // fewer gives ".WindowState".
  const std::wstring_view rest = form_name.size() > 3 ? form_name.substr(3) : std::wstring_view{};
  return std::wstring(rest) + L".WindowState";
}

int32_t WindowStateFromText(std::wstring_view text) {
  const std::optional<int32_t> state = basHelper2::ToInt32(basHelper2::Val(text));
  // Any other number, or one that does not fit, becomes 0.
  if (state && (*state == 1 || *state == 2)) return *state;
  return 0;
}

int32_t AverageCharWidthFromMeasure(int32_t measured_width) {
  return measured_width / static_cast<int32_t>(kAverageWidthSample.size());
}

}  // namespace basHelper
