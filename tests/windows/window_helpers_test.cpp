// The window helpers' rules without a window: the remembered window state,
// placeholders, the average character width, what a list takes from a drop,
// the file dialog's flags, the shell commands' composed addresses and the
// progress bar's number.
#include "windows/helpers/window_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/format_text.h"
#include "startup/entry_services.h"
#include "windows/helpers/drop_helpers.h"
#include "windows/helpers/progress_bar.h"
#include "windows/helpers/shell_commands.h"

namespace {

using namespace basHelper;

TEST(WindowHelpers, StoredWindowStateReadsAsNormalMinimisedOrMaximised) {
  // The key is the form name without its leading "frm", followed by ".WindowState".
  EXPECT_EQ(WindowStateKey(L"frmExport"), L"Export.WindowState");
  EXPECT_EQ(WindowStateKey(L"frmNetMonitor"), L"NetMonitor.WindowState");
  // The stored text is read as a number from its start, so leading blanks, trailing letters,
  // hexadecimal and exponent forms count. It is rounded before the range check, with halves going
  // to the even neighbour: 2.5 becomes 2 and is kept, while 2.51 becomes 3 and falls back to 0
  // like any result outside 0 to 2.
  struct Row {
    const wchar_t* stored;
    int32_t state;
  } rows[] = {{L"2", 2},   {L"1", 1},   {L"0", 0},  {L"1.6", 2}, {L"1.5", 2}, {L"2.5", 2},
              {L"0.5", 0}, {L"3", 0},   {L"-1", 0}, {L"", 0},    {L"x", 0},   {L" 2 maxi", 2},
              {L"&H2", 2}, {L"1e0", 1}, {L"-2", 0}, {L"2.51", 0}};
  for (const Row& r : rows) EXPECT_EQ(WindowStateFromText(r.stored), r.state) << r.stored;
}

TEST(WindowHelpers, PlaceholdersAreFilledInOnePass) {
  // Ten values are needed to show that %10 is read as one number; taken as %1 and a zero it would
  // give "a a0".
  const std::initializer_list<std::wstring_view> ten = {L"a", L"b", L"c", L"d", L"e",
                                                        L"f", L"g", L"h", L"i", L"J"};
  EXPECT_EQ(FormatText(L"%1 %10", ten), L"a J");
  EXPECT_EQ(FormatText(L"%1 und %2", {L"3", L"7"}), L"3 und 7");
  // A placeholder without a value stays in the text as written.
  EXPECT_EQ(FormatText(L"%1 und %2", {L"3"}), L"3 und %2");
  // Text put in stays as it came, placeholders included.
  EXPECT_EQ(FormatText(L"%2-%1", {L"%2", L"x"}), L"x-%2");
  EXPECT_EQ(FormatText(L"100% %", {L"v"}), L"100% %");
  // Numbering starts at 1 without leading zeros, and a number too large for 32 bits must not wrap
  // round to a valid index.
  EXPECT_EQ(FormatText(L"%0 %01 %99999999999 %", {L"v"}), L"%0 %01 %99999999999 %");
}

TEST(WindowHelpers, AverageCharacterWidthIsTheMeasureOverFiftyTwo) {
  EXPECT_EQ(kAverageWidthSample.size(), 52u);
  // The division truncates: 311 / 52 is 5.98 and gives 5, and 312 is the first measure to give 6.
  EXPECT_EQ(AverageCharWidthFromMeasure(311), 5);
  EXPECT_EQ(AverageCharWidthFromMeasure(312), 6);
  EXPECT_EQ(AverageCharWidthFromMeasure(51), 0);
}

TEST(WindowHelpers, AListTakesOnlyEntriesItDoesNotHoldIgnoringCase) {
  const std::vector<std::wstring> rows = {L"C:\\Data\\One.txt", L"c:\\data\\二.TXT"};
  struct Row {
    // The additions keep the order of the drop.
    std::vector<std::wstring> dropped, added;
  } cases[] = {
      {{L"c:\\DATA\\one.TXT"}, {}},
      {{L"C:\\Data\\二.txt", L"C:\\Data\\Three.txt"}, {L"C:\\Data\\Three.txt"}},
      // Entries taken earlier in the same drop count as present.
      {{L"D:\\x", L"d:\\X", L"D:\\y"}, {L"D:\\x", L"D:\\y"}},
      {{}, {}},
  };
  for (const Row& c : cases) EXPECT_EQ(ListDropAdditions(rows, c.dropped), c.added);
}

TEST(WindowHelpers, FileDialogFlagsAndTheDefaultFilter) {
  EXPECT_EQ(FileDialogFlags(true, true), 0x80000u | 0x800u | 0x1000u);
  EXPECT_EQ(FileDialogFlags(true, false), 0x80000u | 0x800u);
  // The second argument adds a different bit depending on the first: 0x1000 when that is true, 0x2
  // when it is false, where 0x800 is missing too.
  EXPECT_EQ(FileDialogFlags(false, true), 0x80000u | 0x2u);
  EXPECT_EQ(FileDialogFilter(L""), L"所有文件(*.*)|*.*");
  EXPECT_EQ(FileDialogFilter(L"文本(*.txt)|*.txt"), L"文本(*.txt)|*.txt");
}

TEST(WindowHelpers, ShellCommandsAreComposedWithTheTermAndPathKeptWhole) {
  // UTF-8 bytes of 病毒: E7 97 85 E6 AF 92.
  EXPECT_EQ(SearchWebAddress(L"a&b 病毒"),
            L"https://" + basDefender::SearchEngineHost() +
                L"/search?q=a%26b%20%E7%97%85%E6%AF%92&?hl=zh-CN&lr=lang_zh-CN");
  EXPECT_EQ(FeedbackMailAddress(L"关于 K&V"), L"mailto:" + basDefender::SupportMailAddress() +
                                                  L"?subject=%E5%85%B3%E4%BA%8E%20K%26V");
  // The folder already ends in a backslash. The quotes keep the comma and the blank inside the
  // path, since Explorer separates its switches by commas.
  EXPECT_EQ(ExplorerCommandLine(L"C:\\windows\\", L"C:\\a,b\\x y.txt"),
            L"C:\\windows\\explorer.exe /e,/select,\"C:\\a,b\\x y.txt\"");
}

TEST(WindowHelpers, ProgressPercentAndItsPlace) {
  // Without exact ends the number stays within 1 to 99: 0.004 is 0.4 percent and shows 1, 0.996 is
  // 99.6 and shows 99. With exact ends they round to 0 and 100, and fractions outside 0 to 1 are
  // clamped.
  struct Row {
    float fraction;
    bool exact;
    int32_t shown;
  } rows[] = {{0.004f, true, 0},   {0.004f, false, 1},  {0.006f, true, 1}, {0.5f, true, 50},
              {0.996f, true, 100}, {0.996f, false, 99}, {1.0f, false, 99}, {0.42f, false, 42},
              {-3.0f, true, 0},    {7.0f, true, 100}};
  for (const Row& r : rows)
    EXPECT_EQ(ProgressPercent(r.fraction, r.exact), r.shown) << r.fraction << " " << r.exact;
  EXPECT_EQ(CentredStart(100, 20), 40);
  EXPECT_EQ(CentredStart(101, 20), 40);  // halves to the even neighbour
  EXPECT_EQ(CentredStart(103, 20), 42);
  // Something wider than its space starts at a negative place, so it overhangs equally on both
  // sides.
  EXPECT_EQ(CentredStart(10, 20), -5);
}

}  // namespace
