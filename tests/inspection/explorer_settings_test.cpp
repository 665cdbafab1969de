/*
 * Checks the static helpers of cExporer that work on plain values and so need no registry fixture:
 * key paths, built-in bands, name form and value conversion.
 */
#include "inspection/explorer_settings.h"

#include <gtest/gtest.h>

namespace {

// Other code appends an identifier straight to these paths, so losing the final backslash would
// join two names into one.
TEST(ExplorerSettingsNames, KeyPathsEndWithABackslash) {
  struct Case {
    std::wstring path, expected;
  } cases[] = {
      {cExporer::IEMainPath(), L"SOFTWARE\\Microsoft\\Internet Explorer\\Main\\"},
      {cExporer::IESearchPath(), L"SOFTWARE\\Microsoft\\Internet Explorer\\Search\\"},
      {cExporer::IEHomePagePath(), L"SOFTWARE\\Microsoft\\Internet Explorer\\Control Panel\\"},
      {cExporer::MenuExt(), L"SOFTWARE\\Microsoft\\Internet Explorer\\MenuExt\\"},
      {cExporer::IEToolbar(), L"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar\\"},
      {cExporer::IEExtensions(), L"SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\"},
      {cExporer::IEBHOs(),
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.path, c.expected);
}

TEST(ExplorerSettingsNames, BuiltInBandsInAnyLetterCase) {
  for (const wchar_t* id :
       {L"{30D02401-6A81-11d0-8274-00C04FD5AE38}", L"{30d02401-6a81-11d0-8274-00c04fd5ae38}",
        L"{BDEADE7F-C265-11D0-BCED-00A0C90AB50F}", L"{32683183-48A0-441B-A342-7C2A440A9478}"})
    EXPECT_TRUE(cExporer::IsBuiltInBand(id)) << id;
  // Rejected are the empty text, an identifier with its last digit changed and one without braces,
  // so the whole text has to match.
  for (const wchar_t* id :
       {L"", L"{30D02401-6A81-11d0-8274-00C04FD5AE39}", L"30D02401-6A81-11d0-8274-00C04FD5AE38"})
    EXPECT_FALSE(cExporer::IsBuiltInBand(id)) << id;
}

TEST(ExplorerSettingsNames, WellFormedNames) {
  // Only the enclosing braces count here: "{x}" passes although it is no real identifier.
  EXPECT_TRUE(cExporer::IsWellFormedName(L"{x}"));
  EXPECT_FALSE(cExporer::IsWellFormedName(L"-{x}"));
  EXPECT_FALSE(cExporer::IsWellFormedName(L"{x"));
  EXPECT_FALSE(cExporer::IsWellFormedName(L""));
}

TEST(ExplorerSettingsNames, ValuesAsTextAndAsNumbers) {
  // As a number, text gives its leading digits, so "17 things" is 17 and "things" is 0. As text, a
  // list is joined with single spaces and its empty items are dropped: "a", "", "b" becomes "a b".
  struct Case {
    RegValue value;
    std::wstring text;
    int32_t number;
  } cases[] = {
      {RegValue{}, L"", 0},
      {RegValue{std::wstring(L"17 things")}, L"17 things", 17},
      {RegValue{std::wstring(L"things")}, L"things", 0},
      {RegValue{int32_t{1024}}, L"1024", 1024},
      {RegValue{std::vector<std::wstring>{L"a", L"", L"b"}}, L"a b", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cExporer::ValueText(c.value), c.text);
    EXPECT_EQ(cExporer::ValueNumber(c.value), c.number) << c.text;
  }
}

}  // namespace
