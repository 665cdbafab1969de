/*
 * Checks the matching of file names against masks and the splitting of a mask list. The two are
 * separate steps: ParseMaskList cuts the text at one kind of separator, and MatchesAny takes the
 * resulting items, while MatchSpec also splits at ; by itself. The first test runs over a table
 * that is defined here but declared in a header, so that other tests can share it.
 */
#include "foundation/mask_match.h"

#include <gtest/gtest.h>

#include "mask_match_cases.h"

using basMaskMatch::MatchSpec;
using basMaskMatch::ParseMaskList;

namespace mask_match_cases {

// A const array at namespace scope is local to its file by default; the extern declaration in the
// included header is what makes this one visible to others.
const MatchCase kCases[] = {
    {L"a.EXE", L"*.exe", true},
    {L"b.dll", L"*.exe;*.dll", true},
    {L"b.dll", L"*.exe; *.dll", true},
    {L"b.dll", L"*.exe;   *.dll", true},
    {L"c.txt", L"*.exe;*.dll", false},
    {L"readme", L"*.*", true},  // "*.*" takes names without a dot too
    {L"readme", L"*.", false},
    {L"readme", L"*", true},
    {L"abc", L"a?c", true},
    {L"ac", L"a?c", false},  // "?" is exactly one character
    {L"abbbc", L"a*c", true},
    {L"abbbd", L"a*c", false},
    {L"aXbXc", L"*x*X*", true},
    {L"setup.exe.txt", L"*.exe", false},
    {L"setup.exe.exe", L"*.exe", true},
    {L"文件.EXE", L"文*.exe", true},
    {L"ÄBC.txt", L"äbc.TXT", true},
    {L"", L"*", true},
    {L"x", L"", false},
    {L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", L"*a*a*a*a*a*a*a*a*a*a*a*c", false, false},
    {L"a.exe", L"*.exe ", false},  // a trailing blank is part of the mask
    {L"a.exe", L"*.com;;*.exe", true},
};
const size_t kCount = sizeof(kCases) / sizeof(kCases[0]);

}  // namespace mask_match_cases

using mask_match_cases::kCases;
using mask_match_cases::kCount;

TEST(MaskMatch, MatchesLikeTheShell) {
  for (size_t i = 0; i < kCount; ++i) {
    const auto& c = kCases[i];
    EXPECT_EQ(MatchSpec(c.name, c.mask), c.expected) << "case " << i;
  }
}

TEST(MaskMatch, ParsesMaskLists) {
  // Outer blanks are dropped, and blank text gives one empty mask, not an empty list.
  struct {
    const wchar_t* text;
    std::vector<std::wstring> expected;
  } cases[] = {
      {L"", {L""}},
      {L"   ", {L""}},
      {L"*.exe", {L"*.exe"}},
      {L" *.exe;*.dll ", {L"*.exe", L"*.dll"}},
      {L"*.exe; *.dll", {L"*.exe", L"*.dll"}},
      // "; " wins over ";": the second item keeps its ";" for the matcher.
      {L"*.exe; *.dll;*.com", {L"*.exe", L"*.dll;*.com"}},
      {L"*.exe, *.dll", {L"*.exe", L"*.dll"}},
      {L"*.exe,*.dll", {L"*.exe", L"*.dll"}},
      {L"*.exe *.dll", {L"*.exe", L"*.dll"}},
      {L"*.exe;;*.dll;", {L"*.exe", L"", L"*.dll", L""}},
      {L"a|b", {L"a", L"b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMaskList(c.text), c.expected) << c.text;
}

TEST(MaskMatch, EmptyMasksInAListMatchNothing) {
  EXPECT_FALSE(basMaskMatch::MatchesAny(L"a.exe", ParseMaskList(L"")));
  // Parsed as an empty mask and *.exe: the empty one must not end the search.
  EXPECT_TRUE(basMaskMatch::MatchesAny(L"a.exe", ParseMaskList(L";*.exe")));
}
