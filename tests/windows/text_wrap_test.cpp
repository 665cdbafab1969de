#include "windows/text_wrap.h"

#include <gtest/gtest.h>

namespace {

// Every character is 10 units wide.
int Fixed(std::wstring_view s) { return static_cast<int>(s.size()) * 10; }

TEST(TextWrap, BreaksBetweenCharactersKeepsLineBreaksAndClosingMarks) {
  struct Case {
    const wchar_t* text;
    int width;
    std::vector<std::wstring> lines;
  } cases[] = {
      {L"一般的威胁应该直接删除", 40, {L"一般的威", L"胁应该直", L"接删除"}},
      {L"一般的威胁应该直接删除", 200, {L"一般的威胁应该直接删除"}},
      {L"甲乙丙，丁戊", 30, {L"甲乙丙，", L"丁戊"}},    // the comma hangs
      {L"甲乙\r\n丙丁戊己", 30, {L"甲乙", L"丙丁戊", L"己"}},
      {L"甲\n\n乙", 30, {L"甲", L"", L"乙"}},
      {L"", 30, {L""}},
      {L"甲乙", 5, {L"甲", L"乙"}},  // a character wider than the line still gets one
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_wrap::WrapLines(c.text, c.width, Fixed), c.lines) << c.text << c.width;
  EXPECT_EQ(text_wrap::Wrap(L"甲乙丙丁", 20, Fixed), L"甲乙\r\n丙丁");
}

}  // namespace
