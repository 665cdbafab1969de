// The message box's text work: the count-down text, the caption table and
// the centring.
#include <gtest/gtest.h>

#include "controls/dialogs/timed_message_box.h"

namespace {

using modMsgBox::ButtonCaption;
using modMsgBox::CaptionPlan;

TEST(TimedMessageBoxText, CountdownReplacesEveryBackslashT) {
  EXPECT_EQ(modMsgBox::CountdownText(L"将于 \\t 秒后自动确定。", 10), L"将于 10 秒后自动确定。");
  EXPECT_EQ(modMsgBox::CountdownText(L"\\t/\\t", 0), L"0/0");
  // A tab character and a capital T are not the mark.
  EXPECT_EQ(modMsgBox::CountdownText(L"a\tb \\T c", 5), L"a\tb \\T c");
  EXPECT_EQ(modMsgBox::CountdownText(L"\\\\t", 3), L"\\3");
  EXPECT_EQ(modMsgBox::CountdownText(L"", 3), L"");
}

struct CaptionCase {
  const char* name;
  int32_t flags;
  const wchar_t *c1, *c2, *c3;
  std::vector<ButtonCaption> expected;
};

class CaptionTable : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionTable, FirstMatchingRuleDecides) {
  const CaptionCase& c = GetParam();
  EXPECT_EQ(CaptionPlan(c.flags, c.c1, c.c2, c.c3), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, CaptionTable,
    ::testing::Values(
        CaptionCase{"RetryCancel", 5, L"再试", L"放弃", L"", {{4, L"再试"}, {2, L"放弃"}}},
        CaptionCase{"RetryCancelOneCaption", 5, L"再试", L"", L"", {}},
        CaptionCase{"YesNo", 4, L"继续", L"停止", L"", {{6, L"继续"}, {7, L"停止"}}},
        CaptionCase{"YesNoWithIconAndDefault", 4 | 0x20 | 0x100, L"继续", L"停止", L"",
                    {{6, L"继续"}, {7, L"停止"}}},
        CaptionCase{"YesNoOneCaption", 4, L"继续", L"", L"", {}},
        CaptionCase{"YesNoCancel", 3, L"是的", L"不", L"取消吧",
                    {{6, L"是的"}, {7, L"不"}, {2, L"取消吧"}}},
        CaptionCase{"YesNoCancelTwoCaptions", 3, L"是的", L"不", L"", {}},
        CaptionCase{"AbortRetryIgnore", 2, L"中止", L"重试", L"忽略",
                    {{3, L"中止"}, {4, L"重试"}, {5, L"忽略"}}},
        CaptionCase{"OkCancel", 1, L"好", L"算了", L"", {{1, L"好"}, {2, L"算了"}}},
        CaptionCase{"Ok", 0x40, L"知道了", L"", L"", {{1, L"知道了"}}},
        CaptionCase{"NoFirstCaption", 4, L"", L"停止", L"", {}},
        // Cancel, try again, continue (6) has bit 2: the yes/no rule, for
        // buttons the box does not have.
        CaptionCase{"CancelTryContinue", 6, L"a", L"b", L"c", {{6, L"a"}, {7, L"b"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimedMessageBoxText, CentresWithHalvesCutTowardZero) {
  EXPECT_EQ(modMsgBox::CentreOn(100, 50, 601, 401, 200, 100), (modMsgBox::BoxOrigin{300, 200}));
  // A box larger than its owner: the negative half is cut toward zero.
  EXPECT_EQ(modMsgBox::CentreOn(0, 0, 100, 100, 301, 203), (modMsgBox::BoxOrigin{-100, -51}));
}

}  // namespace
