// The tray icon's portable half: record generations, field fitting, the
// notification values and the window binding's message tables.
#include <gtest/gtest.h>

#include "controls/tray/tray_icon.h"
#include "controls/tray/tray_icon_thunks.h"

namespace {

using controls::ClassifyTrayNotification;
using controls::ThunkMessageTable;
using controls::TrayEvent;

// The cases stand on both sides of each step: 6 gives 3, 5 gives 2 and 4 gives 1. A newer major
// such as 10 stays at 3, and 0 or a negative number gives the first generation instead of failing.
TEST(TrayIconRecord, GenerationFollowsTheShellMajorVersion) {
  const struct {
    int major, version;
  } cases[] = {{10, 3}, {6, 3}, {5, 2}, {4, 1}, {0, 1}, {-1, 1}};
  for (const auto& c : cases) EXPECT_EQ(controls::NotifyRecordVersion(c.major), c.version) << c.major;
}

TEST(TrayIconRecord, FieldsKeepRoomForTheirZero) {
  // The size counts the closing zero, so a field of 4 holds three units: two characters pass
  // unchanged and four are cut to three.
  EXPECT_EQ(controls::FitField(L"卫犀", 4), L"卫犀");
  EXPECT_EQ(controls::FitField(L"卫犀卫犀", 4), L"卫犀卫");
  // U+20BB7 as the pair of halves a record holds: it goes whole or not at all.
  const std::wstring pair = {L'a', L'b', wchar_t(0xD842), wchar_t(0xDFB7)};
  // Size 4 leaves room for a, b and the first half of the pair, so that half is dropped too. Size
  // 5 has room for all four units.
  EXPECT_EQ(controls::FitField(pair, 4), L"ab");
  EXPECT_EQ(controls::FitField(pair, 5), pair);
  // Size 0 has no room even for the zero and must give an empty text, not a length that wraps
  // below zero.
  EXPECT_EQ(controls::FitField(L"abc", 0), L"");
  // Only the outer spaces go. The one between the words is part of the text.
  EXPECT_EQ(controls::TrimSpaces(L"  卫犀 实时防护  "), L"卫犀 实时防护");
  EXPECT_EQ(controls::TrimSpaces(L"   "), L"");
}

// A text without characters gets no space at all, but a break at the end opens one more line, and
// that empty line gets its own: "a\r\n" becomes a, space, break, space. A lone \n ends a line just
// as \r\n does, and the breaks themselves are kept as they came.
TEST(TrayIconRecord, BalloonLinesEndInAnIdeographicSpace) {
  struct Case {
    const wchar_t *in, *out;
  } cases[] = {{L"", L""},
               {L"实时保护启动了", L"实时保护启动了\u3000"},
               {L"卫犀\r\n启用中", L"卫犀\u3000\r\n启用中\u3000"},
               {L"a\nb", L"a\u3000\nb\u3000"},
               {L"a\r\n", L"a\u3000\r\n\u3000"}};
  for (const Case& c : cases) EXPECT_EQ(controls::PadBalloonLines(c.in), c.out) << c.in;
}

// Buttons are numbered 1, 2 and 4 for left, right and middle. Hide, close and click each end the
// balloon, while show does not. The last two values, 0x20A and 0x401, lie just outside the known
// ranges and must raise nothing.
TEST(TrayIconNotifications, ValuesRaiseTheirEvents) {
  const struct {
    uint32_t value;
    TrayEvent event;
    int16_t button;
    bool ends_balloon;
  } cases[] = {
      {0x200, TrayEvent::kMouseMove, 0, false},    {0x201, TrayEvent::kMouseDown, 1, false},
      {0x202, TrayEvent::kMouseUp, 1, false},      {0x203, TrayEvent::kMouseDblClick, 1, false},
      {0x204, TrayEvent::kMouseDown, 2, false},    {0x205, TrayEvent::kMouseUp, 2, false},
      {0x206, TrayEvent::kMouseDblClick, 2, false}, {0x207, TrayEvent::kMouseDown, 4, false},
      {0x208, TrayEvent::kMouseUp, 4, false},      {0x209, TrayEvent::kMouseDblClick, 4, false},
      {0x402, TrayEvent::kBalloonShow, 0, false},  {0x403, TrayEvent::kBalloonHide, 0, true},
      {0x404, TrayEvent::kBalloonClose, 0, true},  {0x405, TrayEvent::kBalloonClick, 0, true},
      {0x20A, TrayEvent::kNone, 0, false},         {0x401, TrayEvent::kNone, 0, false},
  };
  for (const auto& c : cases) {
    const auto notice = ClassifyTrayNotification(c.value);
    EXPECT_EQ(notice.event, c.event) << std::hex << c.value;
    EXPECT_EQ(notice.button, c.button) << std::hex << c.value;
    EXPECT_EQ(notice.ends_balloon, c.ends_balloon) << std::hex << c.value;
  }
}

TEST(TrayIconThunkTable, AddsOnceAndRefusesBeyondItsEntries) {
  ThunkMessageTable table;
  EXPECT_FALSE(table.Matches(0x200));
  EXPECT_EQ(table.zAddMsg(0x200), ThunkMessageTable::Outcome::kDone);
  // Adding a held message again succeeds without using a second entry, so the count below stays 1.
  EXPECT_EQ(table.zAddMsg(0x200), ThunkMessageTable::Outcome::kDone);
  EXPECT_EQ(table.Count(), 1);
  EXPECT_TRUE(table.Matches(0x200));
  EXPECT_FALSE(table.Matches(0x201));
  // One entry is already taken by 0x200, so the loop runs on the count and not on a fixed number
  // of adds. Its values start at 0x1001 and never repeat, so each add uses a new entry.
  for (uint32_t m = 1; table.Count() < ThunkMessageTable::kEntries; ++m)
    EXPECT_EQ(table.zAddMsg(0x1000 + m), ThunkMessageTable::Outcome::kDone);
  EXPECT_EQ(table.zAddMsg(0x2000), ThunkMessageTable::Outcome::kOverflow);
  EXPECT_FALSE(table.Matches(0x2000));
  // A full table refuses even a message it holds.
  EXPECT_EQ(table.zAddMsg(0x200), ThunkMessageTable::Outcome::kOverflow);
}

TEST(TrayIconThunkTable, DeletedWordMatchesTheNullMessageUntilReused) {
  ThunkMessageTable table;
  table.zAddMsg(0x200);
  table.zAddMsg(0xC123);
  EXPECT_EQ(table.zDelMsg(0x200), ThunkMessageTable::Outcome::kDone);
  // Deleting writes zero over the word and leaves the count at 2. That zero is compared like an
  // entry, which is why message 0 matches until the next add fills the word.
  EXPECT_EQ(table.Count(), 2);
  EXPECT_FALSE(table.Matches(0x200));
  EXPECT_TRUE(table.Matches(0));
  EXPECT_EQ(table.zAddMsg(0x202), ThunkMessageTable::Outcome::kDone);  // takes the zero word
  EXPECT_EQ(table.Count(), 2);
  EXPECT_FALSE(table.Matches(0));
  EXPECT_EQ(table.zDelMsg(0x1234), ThunkMessageTable::Outcome::kNotFound);
  EXPECT_EQ(ThunkMessageTable::NotFoundText(0x1234), L"Message &H1234 not found in table");
}

TEST(TrayIconThunkTable, EveryMessageUntilOneIsAdded) {
  ThunkMessageTable table;
  table.zAddMsg(controls::kAllMessages);
  // A count of -1 stands for every message, with no single entries listed.
  EXPECT_EQ(table.Count(), -1);
  EXPECT_TRUE(table.Matches(0x1234));
  EXPECT_TRUE(table.Matches(0));
  // Adding one message ends the match on everything: the count goes from -1 to 1 and 0x1234 no
  // longer matches.
  table.zAddMsg(0x200);
  EXPECT_EQ(table.Count(), 1);
  EXPECT_TRUE(table.Matches(0x200));
  EXPECT_FALSE(table.Matches(0x1234));
  // Deleting kAllMessages empties the table, single entries included.
  table.zDelMsg(controls::kAllMessages);
  EXPECT_EQ(table.Count(), 0);
  EXPECT_FALSE(table.Matches(0x200));
}

}  // namespace
