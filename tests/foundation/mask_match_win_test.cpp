#include <windows.h>
// Headers that need windows.h before them.
#include <gtest/gtest.h>
#include <shlwapi.h>

#include "foundation/mask_match.h"
#include "mask_match_cases.h"

using mask_match_cases::kCases;
using mask_match_cases::kCount;

// The shell's own matcher is the oracle for our portable one.
TEST(MaskMatchWin, AgreesWithPathMatchSpec) {
  for (size_t i = 0; i < kCount; ++i) {
    const auto& c = kCases[i];
    if (!c.compare_with_shell) continue;
    bool shell = PathMatchSpecW(c.name, c.mask) != FALSE;
    EXPECT_EQ(basMaskMatch::MatchSpec(c.name, c.mask), shell) << "case " << i;
  }
}
