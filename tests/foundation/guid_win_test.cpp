// The platform headers need windows.h first.
// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/guid.h"

namespace {

// The platform's own formatting is the reference for our text form.
TEST(GuidWinTest, TextFormEqualsThePlatformsFormatting) {
  for (int i = 0; i < 20; ++i) {
    GUID g;
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    if (i == 0) std::memset(&g, 0xFF, sizeof g);
    wchar_t expected[40] = {};
    ASSERT_EQ(StringFromGUID2(g, expected, 40), 39);
    basGUID::Guid ours;
    ours.Data1 = g.Data1;
    ours.Data2 = g.Data2;
    ours.Data3 = g.Data3;
    std::memcpy(ours.Data4, g.Data4, 8);
    EXPECT_EQ(basGUID::GUIDToString(ours), expected);
  }
}

TEST(GuidWinTest, NewGuidsParseBack) {
  std::wstring text = basGUID::NewGUIDString(L"");
  GUID g;
  ASSERT_EQ(CLSIDFromString(text.c_str(), &g), NOERROR) << text.c_str();
  wchar_t back[40] = {};
  StringFromGUID2(g, back, 40);
  EXPECT_EQ(text, back);
}

}  // namespace
