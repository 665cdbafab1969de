/*
 * Turns a key argument into a 0-based image position and keeps a list of key texts in step with
 * the images of a list reached through ImageSlots. A lookup first asks whether the key reads as a
 * number; if it does not, the text is compared with the stored keys. An add runs InsertPosition
 * before the image goes in and Added afterwards, while a removal is followed by Removed. Slot p of
 * the key table must describe image p, so images and keys move together.
 */
#include "controls/images/image_list_keys.h"

#include <cmath>
#include <cwchar>
#include <cwctype>

#include "controls/base/control_error.h"

namespace controls {

// The whole text is scanned before wcstod sees it, because wcstod would also take hex, "inf" or a
// number with trailing letters. " 1.5e3 " gives 1500, while "1e", "." and "12a" give nothing and
// so remain usable as keys.
std::optional<double> ReadNumericText(const std::wstring& text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == L' ') ++b;
  while (e > b && text[e - 1] == L' ') --e;
  if (b == e) return std::nullopt;
  size_t i = b;
  if (text[i] == L'+' || text[i] == L'-') ++i;
  size_t digits = 0;
  while (i < e && iswdigit(text[i])) ++i, ++digits;
  if (i < e && text[i] == L'.') {
    ++i;
    while (i < e && iswdigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < e && (text[i] == L'e' || text[i] == L'E')) {
    ++i;
    if (i < e && (text[i] == L'+' || text[i] == L'-')) ++i;
    size_t exp_digits = 0;
    while (i < e && iswdigit(text[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != e) return std::nullopt;
  return std::wcstod(std::wstring(text, b, e - b).c_str(), nullptr);
}

bool IsBlankKey(const std::wstring& key) {
  return key.find_first_not_of(L' ') == std::wstring::npos;
}

std::optional<int64_t> ImageKey::Number() const {
  double value;
  if (kind_ == kNumber) {
    value = number_;
  } else if (kind_ == kText) {
    auto read = ReadNumericText(text_);
    if (!read) return std::nullopt;
    value = *read;
  } else {
    return std::nullopt;
  }
  // A value no 32-bit position can have reads as "no such image".
  if (!std::isfinite(value) || std::fabs(value) > 2147483647.0) return INT64_MIN;
  // With the default rounding mode "2.5" gives 2 and "3.5" gives 4.
  return static_cast<int64_t>(std::nearbyint(value));
}

std::wstring ImageKey::Text() const {
  if (kind_ == kText) return text_;
  if (kind_ == kNumber) {
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%.15g", number_);
    return buf;
  }
  return L"";
}

void ImageKeyTable::RaiseSubscript() const {
  throw ControlError(9, L"Subscript out of range", source_);
}

// A key that reads as a number is not tried as text: "7" in a list of 3 raises the error even if a
// slot holds "7".
int ImageKeyTable::Position(const ImageKey& key, int count) const {
  if (auto n = key.Number()) {
    if (*n >= 1 && *n <= count) return static_cast<int>(*n - 1);
  } else if (!key.Missing()) {
    const std::wstring text = key.Text();
    for (size_t p = 0; p < keys_.size(); ++p)
      if (keys_[p] == text) return static_cast<int>(p);
  }
  RaiseSubscript();
}

void ImageKeyTable::CheckNumber(int64_t index, int count) const {
  if (index < 1 || index > count) RaiseSubscript();
}

void ImageKeyTable::Store(int p, const ImageKey& key) {
  if (p < 0) return;
  // The table grows before the missing-key test, so slot p exists even when no key is given.
  if (keys_.size() < static_cast<size_t>(p) + 1) keys_.resize(static_cast<size_t>(p) + 1);
  if (key.Missing()) return;
  const std::wstring text = key.Text();
  for (size_t i = 0; i < keys_.size(); ++i) {
    // Blank slots are skipped, so several images may go without a key.
    if (static_cast<int>(i) == p || IsBlankKey(keys_[i])) continue;
    if (keys_[i] == text) return;
  }
  keys_[p] = text;
}

const std::wstring& ImageKeyTable::Key(int p) const {
  static const std::wstring empty;
  return p >= 0 && static_cast<size_t>(p) < keys_.size() ? keys_[p] : empty;
}

bool ImageKeyTable::Exists(const std::wstring& key) const {
  for (const auto& k : keys_)
    if (k == key) return true;
  return false;
}

void ImageKeyTable::SwapKeys(int a, int b) {
  const int needed = (a > b ? a : b) + 1;
  if (keys_.size() < static_cast<size_t>(needed)) keys_.resize(needed);
  std::swap(keys_[a], keys_[b]);
}

int ImageKeyTable::InsertPosition(const ImageKey& after, int count) const {
  if (after.Missing() || count < 1) return -1;
  if (auto n = after.Number(); n && *n == 0) return -1;
  return Position(after, count);
}

void ImageKeyTable::Added(int added, int insert_at, const ImageKey& key, ImageSlots& slots) {
  const int count = slots.Count();
  int place = added;
  if (insert_at >= 0) {
    place = insert_at;
    const int last = count - 1;
    if (insert_at < last) {
      Resize(count);
      // Neighbour swaps keep the order of the images passed over. With last = 3 and insert_at = 1
      // the swaps are 3-2 and 2-1, so the old images 1 and 2 end at 2 and 3.
      for (int p = last; p > insert_at; --p) {
        slots.SwapImages(p, p - 1);
        SwapKeys(p, p - 1);
      }
    }
  }
  Store(place, key);
  Resize(count);
}

void ImageKeyTable::Removed(int p, int new_count) {
  if (p >= 0 && static_cast<size_t>(p) < keys_.size()) keys_.erase(keys_.begin() + p);
  Resize(new_count);
}

}  // namespace controls
