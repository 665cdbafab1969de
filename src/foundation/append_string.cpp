/*
 * Appends text to a single owned buffer, replacing it with a larger one when the text no longer
 * fits.
 */
#include "foundation/append_string.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

void cAppendString::Append(std::wstring_view text) {
  if (text.empty()) return;
  int64_t needed = static_cast<int64_t>(used_) + static_cast<int64_t>(text.size());
  // Half the int32_t range is the limit so that the doubling below cannot overflow.
  if (needed > std::numeric_limits<int32_t>::max() / 2) throw std::length_error("cAppendString");
  if (needed > capacity_) {
    // With 3 characters used of 6, adding 5 needs 8 and allocates 16.
    int32_t capacity = static_cast<int32_t>(needed * 2);
    auto bigger = std::make_unique<wchar_t[]>(static_cast<size_t>(capacity));
    if (used_ > 0) std::copy_n(buffer_.get(), used_, bigger.get());
    buffer_ = std::move(bigger);
    capacity_ = capacity;
  }
  std::copy(text.begin(), text.end(), buffer_.get() + used_);
  used_ = static_cast<int32_t>(needed);
}

void cAppendString::Clear() {
  used_ = 0;
  capacity_ = 0;
  buffer_.reset();
}
