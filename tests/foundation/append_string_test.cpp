/*
 * Pins how the string builder grows its buffer and that it returns what was appended, in order and
 * with embedded zeros.
 */
#include "foundation/append_string.h"

#include <gtest/gtest.h>

namespace {

TEST(AppendString, CapacityDoublesTheNeededLength) {
  cAppendString s;
  EXPECT_EQ(s.Value(), L"");
  s.Append(L"12345");
  EXPECT_EQ(s.Capacity(), 10);
  s.Append(L"67890");  // fits exactly
  EXPECT_EQ(s.Capacity(), 10);
  // The new length is 10 + 20 = 30, so the capacity becomes 2 * 30 = 60.
  s.Append(L"abcdefghijklmnopqrst");
  EXPECT_EQ(s.Capacity(), 60);
  EXPECT_EQ(s.Value(), L"1234567890abcdefghijklmnopqrst");
  s.Append(L"");
  EXPECT_EQ(s.Length(), 30);
  s.Clear();
  EXPECT_EQ(s.Capacity(), 0);
  EXPECT_EQ(s.Value(), L"");
  // The explicit length 5 keeps the zero and the x behind it; the bare literal would end at the
  // zero.
  s.Append(std::wstring(L"注册表\0x", 5));
  EXPECT_EQ(s.Value(), std::wstring(L"注册表\0x", 5));
}

TEST(AppendString, ManySmallAppendsKeepTheirOrder) {
  cAppendString s;
  std::wstring expected;
  for (int i = 0; i < 5000; ++i) {
    std::wstring part = std::to_wstring(i) + L",";
    s.Append(part);
    expected += part;
  }
  EXPECT_EQ(s.Value(), expected);
  EXPECT_GE(s.Capacity(), s.Length());
}

}  // namespace
