// The number lists and folder checks of the general options page: what each
// list holds, which entry a stored number shows, and what a list's text
// stores. Portable.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace general_options {

// A list of numbers 0, step, 2 × step ... (count entries); entry 0 reads zero_text.
struct NumberList {
  int32_t step;
  int32_t count;
  const wchar_t* zero_text;
};
inline constexpr NumberList kSystemLogList{100, 51, L"0 (不记录)"};
inline constexpr NumberList kScanLogList{10, 51, L"0 (不记录)"};
inline constexpr NumberList kExpireDaysList{1, 31, L"0 (不提示)"};

// The text of an entry.
std::wstring EntryText(const NumberList& list, int32_t index);
// The entry a stored value shows: 0 below 1, else value ÷ step cut to a whole
// number; a value beyond the list shows its last entry, so every value has one.
int32_t EntryOf(const NumberList& list, int32_t value);

// The number a text starts with (blanks before it skipped, a sign and a
// fraction taken), 0 when it starts with none.
double LeadingNumber(std::wstring_view text);

// What a list's text may store, and what stands in for anything outside.
struct NumberRange {
  int32_t low;
  int32_t high;
  int32_t fallback;
};
// The ranges the start-up reads back, so a stored number survives the next start.
inline constexpr NumberRange kSystemLogRange{0, 5000, 500};
inline constexpr NumberRange kScanLogRange{0, 2000, 100};
inline constexpr NumberRange kExpireDaysRange{0, 30, 5};

// The leading number of the text, to the nearest whole number (halves to
// even); outside the range the fallback.
int32_t StoredNumber(std::wstring_view text, const NumberRange& range);

// A folder box's label without its closing colon ("临时处理目录：" → "临时处理目录").
std::wstring LabelName(std::wstring_view label);
// The notice for an empty folder box.
std::wstring EmptyFolderNotice(std::wstring_view label);
// The notice when the quarantined files could not move to a new quarantine
// folder (the reason the move gave; the folder stays as it was).
std::wstring QuarantineNotMovedNotice(std::wstring_view reason);
// A folder with a trailing backslash ("" stays "").
std::wstring WithBackslash(std::wstring folder);

}  // namespace general_options
