#include "foundation/path_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PathPattern, Table) {
  struct Case {
    const wchar_t* path;
    const wchar_t* entry;
    bool match;
  };
  const Case cases[] = {
      // "*" runs across backslashes, also empty
      {L"C:\\Docs\\Recent\\sub\\deep\\x.lnk", L"c:\\docs\\recent\\*.lnk", true},
      {L"c:\\docs\\recent\\.lnk", L"c:\\docs\\recent\\*.lnk", true},
      {L"c:\\docs\\recent\\x.lnkx", L"c:\\docs\\recent\\*.lnk", false},
      {L"c:\\a\\b", L"*", true},
      {L"", L"*", true},
      {L"c:\\aXbXc", L"c:\\a*b*c", true},
      {L"c:\\abcbc", L"c:\\a*bc", true},
      {L"c:\\ab", L"c:\\a**b", true},
      // "?" exactly one character, a backslash too
      {L"c:\\sp2.cab", L"c:\\sp?.cab", true},
      {L"c:\\sp.cab", L"c:\\sp?.cab", false},
      {L"c:\\sp12.cab", L"c:\\sp?.cab", false},
      {L"c:\\a\\b", L"c:\\a?b", true},
      // "#" one digit
      {L"log7.txt", L"log#.txt", true},
      {L"logx.txt", L"log#.txt", false},
      {L"log.txt", L"log#.txt", false},
      // lists and ranges
      {L"file-b.dat", L"file-[a-c].dat", true},
      {L"file-d.dat", L"file-[a-c].dat", false},
      {L"file-x.dat", L"file-[axz].dat", true},
      {L"file-d.dat", L"file-[!a-c].dat", true},
      {L"file-b.dat", L"file-[!a-c].dat", false},
      {L"a-", L"a[-x]", true},
      {L"a*", L"a[*]", true},
      {L"ab", L"a[*]", false},
      {L"a1", L"a[z-a]1", false},  // a descending range takes no character
      {L"ab", L"a[]b", true},      // an empty list takes nothing
      // a literal "["
      {L"x[1].txt", L"x[[]1].txt", true},
      {L"x[1].txt", L"x[1].txt", true},  // equal to the entry
      {L"x1.txt", L"x[1].txt", true},    // as a pattern "[1]" is the list "1"
      {L"x[1.txt", L"x[1.txt", true},    // no closing bracket: "[" is itself
      {L"xa1.txt", L"x[1.txt", false},
      // case: both sides are folded
      {L"C:\\WINDOWS\\System32\\CONFIG\\sam.log", L"c:\\windows\\system32\\config\\SAM.LOG", true},
      {L"C:\\ÄÖ\\Б.TXT", L"c:\\äö\\б.txt", true},
      {L"c:\\游戏\\A.EXE", L"C:\\游戏\\*.exe", true},
      // plain entries only equal
      {L"c:\\temp\\", L"C:\\TEMP\\", true},
      {L"c:\\temp\\x", L"C:\\TEMP\\", false},
      {L"c:\\temp", L"C:\\TEMP\\", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(basPathPattern::PathMatches(c.path, c.entry), c.match) << "case " << (&c - cases);
}

// Kept inside one folder, no wildcard takes a separator ("\" or "/"); the
// literal separators of the entry still match, and so does equality.
TEST(PathPattern, OneFolderReachKeepsWildcardsInTheirFolder) {
  struct Case {
    const wchar_t* path;
    const wchar_t* entry;
    bool one_folder, across;
  };
  const Case cases[] = {
      {L"C:\\App\\Korvanta.exe", L"c:\\app\\korvanta*.*", true, true},
      {L"c:\\app\\KorvantaSetup.com", L"c:\\app\\korvanta*.*", true, true},
      {L"c:\\app\\KorvantaData\\x.com", L"c:\\app\\korvanta*.*", false, true},
      {L"c:\\app\\KorvantaConfig\\Korvanta.cfg", L"c:\\app\\korvanta*.*", false, true},
      {L"c:\\app\\Korvanta/x.com", L"c:\\app\\korvanta*.*", false, true},
      {L"c:\\docs\\recent\\sub\\x.lnk", L"c:\\docs\\recent\\*.lnk", false, true},
      {L"c:\\docs\\recent\\x.lnk", L"c:\\docs\\recent\\*.lnk", true, true},
      {L"c:\\a\\b", L"c:\\a?b", false, true},
      {L"c:\\a\\b", L"c:\\a[\\]b", false, true},
      {L"c:\\a\\b", L"c:\\a[!x]b", false, true},
      {L"c:\\axb", L"c:\\a[!x]b", false, false},
      {L"c:\\ayb", L"c:\\a[!x]b", true, true},
      // the entry's own separators, a star on each side of one
      {L"c:\\x\\y\\z.cab", L"c:\\*\\*\\z.cab", true, true},
      {L"c:\\x\\y\\w\\z.cab", L"c:\\*\\*\\z.cab", false, true},
      {L"c:\\ab\\cb\\d", L"c:\\a*b\\*", false, true},
      {L"c:\\ab\\cbd", L"c:\\a*b\\*", true, true},
      // equal to the entry, pattern characters and all
      {L"c:\\k*\\x", L"c:\\k*\\x", true, true},
  };
  for (const auto& c : cases) {
    const std::wstring lower = basPathPattern::LowerPath(c.path);
    EXPECT_EQ(
        basPathPattern::CompiledPattern(c.entry, basPathPattern::Reach::kOneFolder).Matches(lower),
        c.one_folder)
        << "case " << (&c - cases);
    EXPECT_EQ(basPathPattern::CompiledPattern(c.entry).Matches(lower), c.across)
        << "case " << (&c - cases);
  }
  basPathPattern::CompiledPatternList list;
  list.Append(L"c:\\app\\korvanta*.*", basPathPattern::Reach::kOneFolder);
  list.Append(L"c:\\app\\mine\\*");
  EXPECT_EQ(list.Find(L"C:\\APP\\Korvanta.exe"), 0);
  EXPECT_EQ(list.Find(L"c:\\app\\KorvantaData\\x.com"), -1);
  EXPECT_EQ(list.Find(L"c:\\app\\mine\\deep\\x.com"), 1);
}

TEST(PathPattern, FirstMatchingEntryWins) {
  basPathPattern::CompiledPatternList list;
  list.Assign({L"c:\\a\\b.exe", L"c:\\a\\*", L"c:\\*"});
  EXPECT_EQ(list.Find(L"C:\\A\\B.EXE"), 0);
  EXPECT_EQ(list.Find(L"c:\\a\\c.exe"), 1);
  EXPECT_EQ(list.Find(L"c:\\b"), 2);
  EXPECT_EQ(list.Find(L"d:\\b"), -1);
}

TEST(PathPattern, BacktrackingStaysLinear) {
  // Many stars against a long near-miss must still end quickly and correctly.
  std::wstring path(5000, L'a');
  EXPECT_FALSE(basPathPattern::PathMatches(path, L"*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(basPathPattern::PathMatches(path + L"b", L"*a*a*a*a*a*a*a*a*b"));
}

}  // namespace
