// The table of name/mask cases: checked natively against the expected answers
// and under Wine against the shell's own matcher.
#pragma once
#include <cstddef>

namespace mask_match_cases {

struct MatchCase {
  const wchar_t* name;
  const wchar_t* mask;
  bool expected;
  // False where the shell's matcher back-tracks exponentially (it would take minutes).
  bool compare_with_shell = true;
};

extern const MatchCase kCases[];
extern const size_t kCount;

}  // namespace mask_match_cases
