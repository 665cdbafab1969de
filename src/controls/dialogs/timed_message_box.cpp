/*
 * Works out the count-down text, the button captions and the box's position from the arguments
 * alone, without touching a window or shared state.
 */
#include "controls/dialogs/timed_message_box.h"

namespace modMsgBox {

std::wstring CountdownText(std::wstring_view prompt, int32_t seconds) {
  const std::wstring number = std::to_wstring(seconds);
  std::wstring text;
  text.reserve(prompt.size());
  size_t from = 0;
  for (size_t at = prompt.find(L"\\t"); at != std::wstring_view::npos;
       at = prompt.find(L"\\t", from)) {
    text.append(prompt.substr(from, at - from));
    text.append(number);
    // Skips both marker characters, so inserted digits are not searched again: "in \t s" with 9
    // gives "in 9 s".
    from = at + 2;
  }
  text.append(prompt.substr(from));
  return text;
}

std::vector<ButtonCaption> CaptionPlan(int32_t flags, const std::wstring& caption1,
                                       const std::wstring& caption2,
                                       const std::wstring& caption3) {
  if (caption1.empty()) return {};
  const bool two = !caption2.empty();
  const bool three = two && !caption3.empty();
  // The order matters: 5 contains the bits of 4 and 1, and 3 those of 2 and 1, so combined values
  // are tested first. A matching kind with too few captions ends at the empty plan.
  if ((flags & 5) == 5) {  // retry, cancel
    if (two) return {{4, caption1}, {2, caption2}};
  } else if (flags & 4) {  // yes, no
    if (two) return {{6, caption1}, {7, caption2}};
  } else if ((flags & 3) == 3) {  // yes, no, cancel
    if (three) return {{6, caption1}, {7, caption2}, {2, caption3}};
  } else if (flags & 2) {  // abort, retry, ignore
    if (three) return {{3, caption1}, {4, caption2}, {5, caption3}};
  } else if (flags & 1) {  // OK, cancel
    if (two) return {{1, caption1}, {2, caption2}};
  } else {  // OK
    return {{1, caption1}};
  }
  return {};
}

BoxOrigin CentreOn(int32_t owner_left, int32_t owner_top, int32_t owner_width,
                   int32_t owner_height, int32_t box_width, int32_t box_height) {
  // An owner at 100, 400 wide, puts a box 300 wide at 150; a box 501 wide goes to 50.
  return {owner_left + (owner_width - box_width) / 2, owner_top + (owner_height - box_height) / 2};
}

}  // namespace modMsgBox
