// The general options page's number lists and folder texts: which entry a
// stored number shows, what a list's text stores, the notice of an empty
// folder box.
#include <gtest/gtest.h>

#include "windows/general_options/general_options_rules.h"

namespace {

using namespace general_options;

// A stored number is divided by the list's step, dropping the remainder, and held between the
// first and last entry. With a step of 10 in the scan list, 155 shows entry 15 and 2000 stops at
// entry 50; the system list steps by 100, so 99 shows entry 0.
TEST(GeneralOptionsRules, EveryStoredNumberShowsAnEntry) {
  struct Row {
    const NumberList* list;
    int32_t value, entry;
  } rows[] = {
      {&kScanLogList, -5, 0},     {&kScanLogList, 0, 0},     {&kScanLogList, 155, 15},
      {&kScanLogList, 500, 50},   {&kScanLogList, 509, 50},  {&kScanLogList, 2000, 50},
      {&kSystemLogList, 3000, 30}, {&kSystemLogList, 99, 0}, {&kSystemLogList, 5000, 50},
      {&kExpireDaysList, 5, 5},   {&kExpireDaysList, 30, 30}, {&kExpireDaysList, 100, 30},
  };
  for (const Row& r : rows) EXPECT_EQ(EntryOf(*r.list, r.value), r.entry) << r.value;
  // Entry 0 carries a note after its number; the other entries tested are the bare entry times
  // step, such as 40 * 100.
  EXPECT_EQ(EntryText(kSystemLogList, 0), L"0 (不记录)");
  EXPECT_EQ(EntryText(kSystemLogList, 40), L"4000");
  EXPECT_EQ(EntryText(kScanLogList, 15), L"150");
  EXPECT_EQ(EntryText(kExpireDaysList, 0), L"0 (不提示)");
}

// A number outside the range stores the range's default, not the nearest bound: 6000 and -1 both
// give 500. Text without a number counts as 0, which is within range and so is kept. Halves round
// to the even neighbour, so 12.5 gives 12 but 13.5 gives 14.
TEST(GeneralOptionsRules, AListTextStoresItsLeadingNumberWithinTheRange) {
  struct Row {
    const wchar_t* text;
    const NumberRange* range;
    int32_t stored;
  } rows[] = {
      {L"4000", &kSystemLogRange, 4000},      {L"3000", &kSystemLogRange, 3000},
      {L"6000", &kSystemLogRange, 500},       {L"1234", &kSystemLogRange, 1234},
      {L"  77条", &kSystemLogRange, 77},      {L"0 (不记录)", &kSystemLogRange, 0},
      {L"abc", &kSystemLogRange, 0},          {L"", &kSystemLogRange, 0},
      {L"-1", &kSystemLogRange, 500},         {L"12.5", &kSystemLogRange, 12},
      {L"13.5", &kSystemLogRange, 14},        {L"99999999999999999999", &kSystemLogRange, 500},
      {L"150", &kScanLogRange, 150},          {L"2001", &kScanLogRange, 100},
      {L"30", &kExpireDaysRange, 30},         {L"0 (不提示)", &kExpireDaysRange, 0},
      {L"31", &kExpireDaysRange, 5},
  };
  for (const Row& r : rows) EXPECT_EQ(StoredNumber(r.text, *r.range), r.stored) << r.text;
}

TEST(GeneralOptionsRules, FolderTexts) {
  // The label's closing colon, full-width or ASCII, is dropped before the name goes into the
  // notice.
  EXPECT_EQ(EmptyFolderNotice(L"隔离保存目录："), L"目录不能为空：隔离保存目录");
  EXPECT_EQ(LabelName(L"Temp:"), L"Temp");
  EXPECT_EQ(WithBackslash(L"C:\\Data"), L"C:\\Data\\");
  EXPECT_EQ(WithBackslash(L"C:\\"), L"C:\\");
  // An empty path stays empty, since a lone backslash would name the root of the current drive.
  EXPECT_EQ(WithBackslash(L""), L"");
}

}  // namespace
