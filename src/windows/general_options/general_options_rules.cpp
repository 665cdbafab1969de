/*
 * Turns list entries into text and values into entries, reads typed text as a number within a
 * range, and words the folder notices. It keeps no state and touches no window; the page passes
 * text in and puts the results into controls or settings. EntryText and EntryOf must agree that
 * entry i stands for i times the step.
 */
#include "windows/general_options/general_options_rules.h"

#include <cmath>

namespace general_options {

std::wstring EntryText(const NumberList& list, int32_t index) {
  if (index == 0) return list.zero_text;
  return std::to_wstring(static_cast<int64_t>(index) * list.step);
}

// Rounds down: with step 100, 250 gives entry 2. The step must not be 0.
int32_t EntryOf(const NumberList& list, int32_t value) {
  if (value < 1) return 0;
  const int32_t entry = value / list.step;
  return entry < list.count ? entry : list.count - 1;
}

// Stops at the first character that does not fit: "12.5x" gives 12.5, and text without a leading
// number gives 0.
double LeadingNumber(std::wstring_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  double sign = 1;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    if (text[i] == L'-') sign = -1;
    ++i;
  }
  double value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
    value = value * 10 + (text[i] - L'0');
  if (i < text.size() && text[i] == L'.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i, scale /= 10)
      value += (text[i] - L'0') * scale;
  }
  return sign * value;
}

int32_t StoredNumber(std::wstring_view text, const NumberRange& range) {
  // Halves go to the even neighbour, as the settings' other whole numbers do.
  const double number = std::nearbyint(LeadingNumber(text));
  // Out of range means the fallback, not the nearer limit. Testing before the cast keeps numbers
  // too big for int32_t out of it.
  if (!(number >= range.low && number <= range.high)) return range.fallback;
  return static_cast<int32_t>(number);
}

std::wstring LabelName(std::wstring_view label) {
  if (!label.empty() && (label.back() == L'：' || label.back() == L':')) label.remove_suffix(1);
  return std::wstring(label);
}

std::wstring EmptyFolderNotice(std::wstring_view label) {
  return L"目录不能为空：" + LabelName(label);
}

std::wstring QuarantineNotMovedNotice(std::wstring_view reason) {
  return L"隔离目录没有改变：" + std::wstring(reason);
}

// An empty folder stays empty instead of turning into "\", the root of the current drive.
std::wstring WithBackslash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

}  // namespace general_options
