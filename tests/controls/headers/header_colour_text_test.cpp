// Colours given as decimal text: numbers, blanks, fractions, and the errors
// for anything else.
#include <gtest/gtest.h>

#include "controls/headers/header_colour_text.h"
#include "foundation/error_log.h"

namespace {

TEST(HeaderColourText, DecimalTextNamesAColour) {
  EXPECT_EQ(controls::ColourFromDecimalText(L"255"), 255u);
  EXPECT_EQ(controls::ColourFromDecimalText(L"0"), 0u);
  // The blanks around the number are dropped; 16711680 is 255 * 65536, hence 0xFF0000.
  EXPECT_EQ(controls::ColourFromDecimalText(L"  16711680 "), 0xFF0000u);
  EXPECT_EQ(controls::ColourFromDecimalText(L"2.5"), 2u);  // halves to even
  // A negative number keeps its 32-bit pattern, so -1 becomes all ones.
  EXPECT_EQ(controls::ColourFromDecimalText(L"-1"), 0xFFFFFFFFu);
  for (const wchar_t* bad : {L"", L"红", L"12a", L"0x10", L"1.2.3", L"-"}) {
    SCOPED_TRACE(testing::Message() << "text " << bad);
    try {
      controls::ColourFromDecimalText(bad);
      // Unlike FAIL, this does not leave the test, so the remaining texts are still tried.
      ADD_FAILURE() << "no error";
    } catch (const errors::KorvantaError& e) {
      EXPECT_EQ(e.number(), errors::kTypeMismatch);
    }
  }
  // This is numeric but too large for 32 bits; only the error's type is checked, not its number.
  EXPECT_THROW(controls::ColourFromDecimalText(L"99999999999"), errors::KorvantaError);
}

}  // namespace
