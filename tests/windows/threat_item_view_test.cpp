// The detail window's rules apart from its window: where a position request
// lands, what a threat shows, and which commands a position enables.
#include "windows/threat_item/threat_item_view.h"

#include <gtest/gtest.h>

namespace {

using namespace threat_item;

// Positions count from 1, and 0 is the answer only for an empty collection, whatever was
// requested. A request is either a named step or a plain position. Both are held within the ends:
// previous from 1 stays at 1, next from 5 of 5 stays at 5, and position 7 of 5 becomes 5. A
// current position of 9 with 5 threats also comes back as 5.
TEST(ThreatItemView, RequestsLandInsideTheCollection) {
  struct Case {
    int32_t request, current, count, expected;
  } cases[] = {
      {kFirst, 3, 5, 1},    {kPrevious, 3, 5, 2}, {kPrevious, 1, 5, 1}, {kCurrent, 4, 5, 4},
      {kLast, 2, 5, 5},     {kNext, 2, 5, 3},     {kNext, 5, 5, 5},     {7, 1, 5, 5},
      {3, 1, 5, 3},         {kCurrent, 9, 5, 5},  {kLast, 0, 0, 0},     {2, 1, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolvePosition(c.request, c.current, c.count), c.expected)
        << c.request << " from " << c.current << " of " << c.count;
}

TEST(ThreatItemView, TextThreatShowsItsTextAndLength) {
  cThreatItem item;
  item.Text = L"恶意脚本文本";
  // Differs from the text's length on purpose: the expected size of 6 can then only come from
  // counting the characters.
  item.FileSize = 99;
  item.Index = 3;
  const ThreatTexts t = DescribeThreat(item);
  EXPECT_EQ(t.Object, L"恶意脚本文本");
  EXPECT_EQ(t.Size, L"6");
  EXPECT_EQ(t.Kind, L"文本");
  EXPECT_EQ(t.Status, L"(请马上清除！)");
  EXPECT_TRUE(t.ColourStatus);
  EXPECT_TRUE(t.StatusAlarm);
  EXPECT_FALSE(t.ReportEnabled);
}

TEST(ThreatItemView, HandledFileThreatShowsItsResultAndKeepsHeuristicColours) {
  cThreatItem item;
  item.File = L"C:\\下载\\a.exe";
  item.FileSize = 4096;
  // With this status the description shown is ActionResult; back at 0 below, the same item shows
  // its own Description again, though ActionResult is still set.
  item.ThreatStatus = 2;
  item.ActionResult = L"删除成功";
  item.Description = L"建议清除";
  item.Index = -1;
  item.ThreatScanMethod = 1;
  const ThreatTexts t = DescribeThreat(item);
  EXPECT_EQ(t.Object, L"C:\\下载\\a.exe");
  EXPECT_EQ(t.Size, L"4096");
  EXPECT_EQ(t.Description, L"删除成功");
  EXPECT_EQ(t.ScanMethod, L"实时保护");
  EXPECT_FALSE(t.ColourStatus);
  EXPECT_TRUE(t.ReportEnabled);
  item.ThreatStatus = 0;  // unhandled: the advice, whatever a result says
  EXPECT_EQ(DescribeThreat(item).Description, L"建议清除");
  item.ThreatScanMethod = 2;
  EXPECT_EQ(DescribeThreat(item).ScanMethod, L"");
}

TEST(ThreatItemView, PreviousAndNextFollowThePosition) {
  struct Case {
    int32_t position, count;
    bool previous, next;
  } cases[] = {{1, 1, false, false}, {1, 3, false, true}, {2, 3, true, true},
               {3, 3, true, false}, {0, 0, false, false}};
  for (const Case& c : cases) {
    const CommandStates s = StatesFor(c.position, c.count, true, false);
    EXPECT_EQ(s.Previous, c.previous) << c.position << "/" << c.count;
    EXPECT_EQ(s.Next, c.next) << c.position << "/" << c.count;
  }
  // Both calls pass true last, so only the third argument can account for the different Report
  // state.
  EXPECT_FALSE(StatesFor(1, 2, false, true).Report);
  EXPECT_TRUE(StatesFor(1, 2, true, true).Report);
  EXPECT_EQ(CountText(12), L"共12个");
}

}  // namespace
