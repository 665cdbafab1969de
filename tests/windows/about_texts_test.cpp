// The about window's caption rule and the support page's link table.
#include <gtest/gtest.h>

#include "windows/about/about_texts.h"

namespace {

// The branding flag decides, not the text: the second case passes a branding text with the flag
// off and its caption stays plain. With the flag on, the text follows after one space.
TEST(AboutTexts, TheCaptionIsTitleVersionAndTheBrandingTextOnlyUnderBranding) {
  struct Case {
    bool oem;
    const wchar_t* branding;
    const wchar_t* caption;
  };
  for (const Case& c : {Case{false, L"", L"澄岚工坊－卫犀(Korvanta) 1.02.0.35"},
                        Case{false, L"合作版", L"澄岚工坊－卫犀(Korvanta) 1.02.0.35"},
                        Case{true, L"合作版", L"澄岚工坊－卫犀(Korvanta) 1.02.0.35 合作版"}})
    EXPECT_EQ(about_texts::AboutWindowCaption(L"澄岚工坊－卫犀(Korvanta)", L"1.02.0.35", c.oem,
                                              c.branding),
              c.caption);
}

TEST(AboutTexts, TheAboutTextNamesTheVersionAndTheListsEndWithTheReadersName) {
  const std::wstring credits = about_texts::CreditsText(L"1.02.0.35");
  EXPECT_NE(credits.find(L"1.02.0.35"), std::wstring::npos);
  EXPECT_NE(credits.find(L"support@korvanta.com"), std::wstring::npos);
  // The addresses can be taken because both functions return references to strings, not
  // temporaries.
  for (const std::wstring* list : {&about_texts::DonatesText(), &about_texts::SampleContributorsText()})
    EXPECT_TRUE(list->ends_with(L". (您的名字)")) << list->size();
}

TEST(AboutTexts, CommandLinksHaveNoAddressAndWebLinksOpenTheMakersSite) {
  int columns[2] = {};
  for (const about_texts::SupportLink& link : about_texts::SupportLinks()) {
    // The column serves as an index here, so the table may use only 0 and 1: commands in 0, web
    // links in 1.
    ++columns[link.column];
    const bool web = link.action == about_texts::SupportAction::kWeb;
    EXPECT_EQ(link.column, web ? 1 : 0);
    if (web)
      EXPECT_TRUE(link.url.starts_with(L"https://www.korvanta.com/")) << link.url.size();
    else
      EXPECT_TRUE(link.url.empty());
  }
  // Adding or removing a link means changing these totals too.
  EXPECT_EQ(columns[0], 5);
  EXPECT_EQ(columns[1], 4);
}

}  // namespace
