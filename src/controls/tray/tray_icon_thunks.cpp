/*
 * Keeps the list of window messages that one side of a binding lets through to its handler. The
 * count is also the mode: below 0 it matches everything, otherwise only the first count_ words are
 * compared.
 */
#include "controls/tray/tray_icon_thunks.h"

#include <algorithm>

namespace controls {

ThunkMessageTable::Outcome ThunkMessageTable::zAddMsg(uint32_t message) {
  if (message == kAllMessages) {
    count_ = -1;
    return Outcome::kDone;
  }
  // After -1 the table holds no words of its own: the message is the first.
  if (count_ < 0) count_ = 0;
  if (count_ >= kEntries) return Outcome::kOverflow;
  for (int32_t i = 0; i < count_; ++i) {
    if (words_[i] == 0) {
      words_[i] = message;
      return Outcome::kDone;
    }
    if (words_[i] == message) return Outcome::kDone;
  }
  words_[count_++] = message;
  return Outcome::kDone;
}

ThunkMessageTable::Outcome ThunkMessageTable::zDelMsg(uint32_t message) {
  if (message == kAllMessages) {
    count_ = 0;
    return Outcome::kDone;
  }
  // The word is zeroed in place instead of closing the gap, and zAddMsg fills the first such word
  // before it appends.
  for (int32_t i = 0; i < count_; ++i) {
    if (words_[i] == message) {
      words_[i] = 0;
      return Outcome::kDone;
    }
  }
  return Outcome::kNotFound;
}

bool ThunkMessageTable::Matches(uint32_t message) const {
  // This must come first, since a count of -1 would put the end of the search before the array.
  if (count_ < 0) return true;
  return std::find(words_.begin(), words_.begin() + count_, message) != words_.begin() + count_;
}

std::wstring ThunkMessageTable::OverflowText() {
  return L"Message table overflow. Either increase the number of table entries or add every "
         L"message (-1) instead of specific message values";
}

std::wstring ThunkMessageTable::NotFoundText(uint32_t message) {
  wchar_t hex[16];
  // A 32-bit value has at most 8 hex digits, so 16 characters hold it with its zero.
  swprintf(hex, 16, L"%X", message);
  return std::wstring(L"Message &H") + hex + L" not found in table";
}

}  // namespace controls
