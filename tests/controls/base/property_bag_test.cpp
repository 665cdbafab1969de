// The control property store: case-insensitive keys, defaults, the text form.
#include "controls/base/property_bag.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using controls::FontDescription;
using controls::PropertyBag;

struct ReadCase {
  const char* name;
  const wchar_t* stored;  // text form of the store
  const wchar_t* key;     // key as read (any case)
  // Turns whatever it reads into text, so one comparison serves every kind of value.
  std::function<std::wstring(const PropertyBag&)> read;
  std::wstring expected;
};

// A Boolean passes through int32_t on its way here, so true prints as 1. A stored True read as a
// number prints as -1 instead, which keeps the two conversions apart in the table.
std::wstring Str(int32_t v) { return std::to_wstring(v); }

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

// The bag is built from text for each row, so parsing and reading are tested together.
TEST_P(ReadTable, AnswersStoredValueOrDefault) {
  const ReadCase& c = GetParam();
  PropertyBag bag = PropertyBag::FromText(c.stored);
  EXPECT_EQ(c.read(bag), c.expected);
}

// A value that cannot be converted gives the caller's default and raises nothing. Where the stored
// value should win, the row passes a different default, so a lookup that failed would show.
// Rounding goes to the even neighbour: 2.5 gives 2, not 3.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadTable,
    ::testing::Values(
        ReadCase{"LowerCaseKey", L"caption = \"产品推荐\"", L"Caption",
                 [](const PropertyBag& b) { return b.ReadText(L"CAPTION", L"x"); }, L"产品推荐"},
        ReadCase{"AbsentTakesDefault", L"Other = 3", L"Min",
                 [](const PropertyBag& b) { return Str(b.ReadLong(L"Min", 7)); }, L"7"},
        ReadCase{"BooleanStoredAsTrue", L"AutoOpen = False", L"autoopen",
                 [](const PropertyBag& b) { return Str(b.ReadBool(L"autoopen", true)); }, L"0"},
        ReadCase{"NumberAsBoolean", L"Enabled = -1", L"Enabled",
                 [](const PropertyBag& b) { return Str(b.ReadBool(L"Enabled", false)); }, L"1"},
        ReadCase{"BooleanAsNumber", L"Enabled = True", L"Enabled",
                 [](const PropertyBag& b) { return Str(b.ReadLong(L"Enabled", 0)); }, L"-1"},
        ReadCase{"DoubleRoundsHalfToEven", L"Value = 2.5", L"Value",
                 [](const PropertyBag& b) { return Str(b.ReadLong(L"Value", 0)); }, L"2"},
        ReadCase{"SystemColour", L"BackColor = 0x8000000F", L"backcolor",
                 [](const PropertyBag& b) { return Str(b.ReadColour(L"backcolor", 0)); },
                 Str(static_cast<int32_t>(0x8000000F))},
        ReadCase{"TextWhereNumberExpectedTakesDefault", L"Max = \"ten\"", L"Max",
                 [](const PropertyBag& b) { return Str(b.ReadLong(L"Max", 10)); }, L"10"},
        ReadCase{"NumberTooLargeTakesDefault", L"Max = 1e20", L"Max",
                 [](const PropertyBag& b) { return Str(b.ReadLong(L"Max", 10)); }, L"10"},
        ReadCase{"BadLineSkippedOthersRead", L"Broken line\nMin = 4\nMax = font(", L"Min",
                 [](const PropertyBag& b) {
                   // Min stands after a line with no equals sign and Max has an unclosed font
                   // value, so 4,10 shows that reading goes on past one bad line and that the
                   // other falls back to its default.
                   return Str(b.ReadLong(L"Min", 0)) + L"," + Str(b.ReadLong(L"Max", 10));
                 },
                 L"4,10"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PropertyBag, ValueEqualToDefaultIsNotWritten) {
  PropertyBag bag;
  bag.WriteLong(L"Min", 0, 0);
  bag.WriteColour(L"HeaderGradientBottom", 0xC06E40, 0xC27345);
  bag.WriteBool(L"AutoOpen", true, true);
  bag.WriteText(L"URL", L"", L"");
  bag.WritePicture(L"Picture", {});
  // Of the five writes only this colour differs from its default; an empty picture counts as
  // nothing to store. Colours are written with eight hex digits.
  EXPECT_EQ(bag.ToText(), L"HeaderGradientBottom = 0x00C06E40\r\n");
  // Writing the default later takes an earlier value out, whatever the key's case.
  bag.WriteColour(L"headergradientbottom", 0xC27345, 0xC27345);
  EXPECT_TRUE(bag.Empty());
}

TEST(PropertyBag, TextFormRoundTripKeepsEveryKindAndOrder) {
  PropertyBag bag;
  FontDescription font;
  font.Name = L"Tahoma";
  font.Size = 8.25;
  font.Bold = true;
  font.Underline = true;
  // The quotes, backslash, line break and tab all have to be escaped: stores are read line by
  // line, and a raw break would cut the value in two.
  bag.WriteText(L"Caption", L"链接 \"a\\b\"\r\n\t", L"");
  bag.WriteBool(L"Button", true, false);
  bag.WriteLong(L"ColorScheme", -3, 1);
  bag.WriteDouble(L"FontSize", 9.75, 0);
  // A double with no fraction is the doubtful case, as its text could be taken for a whole number
  // on the way back.
  bag.WriteDouble(L"Whole", 12, 0);
  bag.WriteColour(L"BackColor", 0x80000005, 0x8000000F);
  bag.WriteFont(L"Font", font, FontDescription{});
  // The picture is stored by its source text; the pointer beside it is null here, and the source
  // is what is checked after reading.
  bag.WritePicture(L"Picture", {L"res:101", nullptr});

  std::wstring text = bag.ToText();
  PropertyBag back = PropertyBag::FromText(text);
  ASSERT_EQ(back.Entries().size(), 8u);
  // Comparing the entries checks keys, values and order. Writing the text again then shows that a
  // second save changes nothing.
  EXPECT_EQ(back.Entries(), bag.Entries());
  EXPECT_EQ(back.ToText(), text);
  EXPECT_EQ(back.ReadDouble(L"whole", 0), 12.0);
  EXPECT_EQ(back.ReadFont(L"FONT", {}), font);
  EXPECT_EQ(back.ReadPicture(L"picture").source, L"res:101");
}

TEST(ControlFont, ChangeEventNamesTheAttributeAndFollowersCopy) {
  controls::ControlFont ambient, own;
  std::vector<std::wstring> changes;
  auto c = ambient.FontChanged.Subscribe([&](const std::wstring& n) { changes.push_back(n); });
  controls::FontFollower follower(own);
  // From here each change of the ambient font is copied into own, until Follow is given null.
  follower.Follow(&ambient);
  ambient.SetSize(12);
  ambient.SetSize(12);  // same value: no event
  ambient.SetBold(true);
  EXPECT_EQ(changes, (std::vector<std::wstring>{L"Size", L"Bold"}));
  // The whole description is compared, so attributes that never changed must agree too.
  EXPECT_EQ(own.Description(), ambient.Description());
  // Null ends the following, so the later name change stays with the ambient font.
  follower.Follow(nullptr);
  ambient.SetName(L"Verdana");
  EXPECT_NE(own.Name(), L"Verdana");
}

}  // namespace
