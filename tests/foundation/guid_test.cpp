/*
 * Checks how GUIDs are written as text. Known values fix the exact layout of GUIDToString, while
 * the random results of NewGUIDString can only be checked by length, separator places and digit
 * set.
 */
#include "foundation/guid.h"

#include <gtest/gtest.h>

#include <cwctype>

namespace {

TEST(GuidTest, BracedTextForm) {
  basGUID::Guid zero;
  EXPECT_EQ(basGUID::GUIDToString(zero), L"{00000000-0000-0000-0000-000000000000}");
  basGUID::Guid unknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  EXPECT_EQ(basGUID::GUIDToString(unknown), L"{00000000-0000-0000-C000-000000000046}");
  basGUID::Guid g{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
  EXPECT_EQ(basGUID::GUIDToString(g), L"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
}

TEST(GuidTest, NewGuidTextForms) {
  const std::wstring braced = basGUID::NewGUIDString(L"");
  ASSERT_EQ(braced.size(), 38u);
  EXPECT_EQ(braced.front(), L'{');
  EXPECT_EQ(braced.back(), L'}');
  // The opening brace and eight digits put the first dash at index 9; each group of four digits
  // and its dash then adds five: 14, 19, 24.
  for (size_t dash : {9u, 14u, 19u, 24u}) EXPECT_EQ(braced[dash], L'-') << braced;

  const std::wstring dashed = basGUID::NewGUIDString(L"{}");
  ASSERT_EQ(dashed.size(), 36u);
  EXPECT_EQ(dashed[8], L'-');

  const std::wstring bare = basGUID::NewGUIDString(L"{}-");
  ASSERT_EQ(bare.size(), 32u);
  for (wchar_t c : bare) EXPECT_TRUE(std::iswdigit(c) || (c >= L'A' && c <= L'F')) << bare;
  EXPECT_NE(bare, basGUID::NewGUIDString(L"{}-"));
}

}  // namespace
