/*
 * TranslationKey joins language and code page as four upper-case hex digits apiece: 2052 and 1200
 * give 0804 and 04B0.
 */
#include "foundation/version_info.h"

#include <gtest/gtest.h>

TEST(VersionInfo, TranslationKeysAreUnsigned) {
  using basFileVerInfo::TranslationKey;
  EXPECT_EQ(TranslationKey(2052, 1200), L"080404B0");
  EXPECT_EQ(TranslationKey(0x0409, 65001), L"0409FDE9");
  EXPECT_EQ(TranslationKey(0x8409, 0x8000), L"84098000");
  EXPECT_EQ(TranslationKey(0xFFFF, 0xFFFF), L"FFFFFFFF");
  EXPECT_EQ(TranslationKey(0, 0), L"00000000");
}
