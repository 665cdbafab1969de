// The main window's layout table, caption and exit question (portable rules).
#include "windows/main/main_layout.h"

#include <gtest/gtest.h>

namespace {

using frmKorvantaLayout::Rect;

// Works out where the main window's parts go from its inner size in twips, and checks the caption
// and the exit question built from plain facts. These kept sizes go into each layout call; the
// layout sets the positions, and sizes the banner, pane and host to fit. A part whose step cannot
// be done comes back unset, so tests look for a value before reading it. The caption test starts
// each row from fresh facts and changes only what that row is about.
const frmKorvantaLayout::KeptSizes kButtons{1095, 495, 1095, 495, 5250, 1785};

TEST(MainWindowLayout, TableAtTheDesignSizeAndLarger) {
  struct Case {
    float width, height;
    bool oem;
    // Left, top, width, height. At 10980 x 7290 the banner is 10980 - 100 = 10880 wide and the
    // pane 7290 - 785 = 6505 high. The wait box is placed relative to the host, so its left is
    // (9065 - 5250) / 2 = 1907.5 without the host's own 1855.
    Rect header, pane, host, help, settings, wait;
  } cases[] = {
      // The design's inner size, plain and branded (the buttons leave 1400 for the image).
      {10980, 7290, false, {40, 40, 10880, 705}, {0, 785, 1815, 6505}, {1855, 845, 9065, 6405},
       {8785, 120, 1095, 495}, {7590, 120, 1095, 495}, {1907.5f, 2310, 5250, 1785}},
      {10980, 7290, true, {40, 40, 10880, 705}, {0, 785, 1815, 6505}, {1855, 845, 9065, 6405},
       {7385, 120, 1095, 495}, {6190, 120, 1095, 495}, {1907.5f, 2310, 5250, 1785}},
      // A maximised 1280 x 1024 screen's inner size at 96 DPI.
      {19200, 14760, false, {40, 40, 19100, 705}, {0, 785, 1815, 13975}, {1855, 845, 17285, 13875},
       {17005, 120, 1095, 495}, {15810, 120, 1095, 495}, {6017.5f, 6045, 5250, 1785}},
  };
  for (const Case& c : cases) {
    const frmKorvantaLayout::Layout l = frmKorvantaLayout::ArrangeControls(c.width, c.height, c.oem, kButtons);
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " oem " << c.oem);
    // An unset part is unequal to any rectangle, so a skipped step fails here too.
    EXPECT_EQ(l.hdrMain, c.header);
    EXPECT_EQ(l.exbFunctions, c.pane);
    EXPECT_EQ(l.picPerspective, c.host);
    EXPECT_EQ(l.ibHelp, c.help);
    EXPECT_EQ(l.ibSettings, c.settings);
    EXPECT_EQ(l.stWait, c.wait);
  }
}

TEST(MainWindowLayout, ButtonPlaceIsRoundedToWholeTwips) {
  frmKorvantaLayout::KeptSizes odd = kButtons;
  odd.help_width = 1095.4f;
  const auto l = frmKorvantaLayout::ArrangeControls(10980, 7290, false, odd);
  ASSERT_TRUE(l.ibHelp);
  EXPECT_EQ(l.ibHelp->left, 8785);  // 10980 - 1100 - 1095.4 = 8784.6
  // Counted from the rounded help button: 7590, where the unrounded 8784.6 would give 7589.6.
  EXPECT_FLOAT_EQ(l.ibSettings->left, 8785 - 1095 - 100);
}

TEST(MainWindowLayout, ATooSmallWindowSkipsOnlyTheFailingSteps) {
  // 60 x 800 twips: the banner and the host would get negative widths and
  // stay put; the pane and the buttons still move.
  const auto l = frmKorvantaLayout::ArrangeControls(60, 800, false, kButtons);
  // The banner would be 60 - 100 = -40 wide.
  EXPECT_FALSE(l.hdrMain);
  EXPECT_FALSE(l.picPerspective);
  EXPECT_FALSE(l.stWait);  // centred in a host that was not placed
  ASSERT_TRUE(l.exbFunctions);
  EXPECT_EQ(*l.exbFunctions, (Rect{0, 785, 1815, 15}));
  ASSERT_TRUE(l.ibHelp);
  // This is -2135: a negative position is accepted, unlike a negative width.
  EXPECT_EQ(l.ibHelp->left, 60 - 1100 - 1095);
}

TEST(MainWindowLayout, MinimumSizeInPixelsAtBothDpis) {
  // 15 twips a pixel at 96 DPI, 12 at 120 DPI.
  EXPECT_EQ(static_cast<int>(frmKorvantaLayout::kMinWidth / 15), 700);
  // The cast drops the fraction, so both divisions together hold the minimum height to at least
  // 7248 and below 7260 twips.
  EXPECT_EQ(static_cast<int>(frmKorvantaLayout::kMinHeight / 15), 483);
  EXPECT_EQ(static_cast<int>(frmKorvantaLayout::kMinWidth / 12), 875);
  EXPECT_EQ(static_cast<int>(frmKorvantaLayout::kMinHeight / 12), 604);
}

TEST(MainWindowLayout, CaptionRules) {
  const std::wstring title = L"澄岚工坊－卫犀(Korvanta)";
  auto facts = [&] {
    frmKorvantaLayout::CaptionFacts f;
    f.app_title = title;
    f.version = L"1.00.0.0";
    f.safe_start_file = L"C:\\Korvanta\\kv3F2A.exe";
    return f;
  };
  struct Case {
    const char* what;
    // A plain function pointer, so the rows' lambdas must capture nothing and work only on the
    // facts handed to them.
    void (*set)(frmKorvantaLayout::CaptionFacts&);
    std::wstring caption;
  } cases[] = {
      {"plain", [](frmKorvantaLayout::CaptionFacts&) {}, title + L" 1.00.0.0"},
      {"safe mode", [](frmKorvantaLayout::CaptionFacts& f) { f.safe_mode = true; },
       L"C:\\Korvanta\\kv3F2A.exe 1.00.0.0  (安全原因随机改变程序名) (安全模式)"},
      {"safe start-up", [](frmKorvantaLayout::CaptionFacts& f) { f.safe_startup = true; },
       L"C:\\Korvanta\\kv3F2A.exe 1.00.0.0  (安全原因随机改变程序名)"},
      {"debug, no caches", [](frmKorvantaLayout::CaptionFacts& f) { f.debug_mode = true; },
       title + L" 1.00.0.0 (调试模式) (提速模式)"},
      {"debug, everything",
       [](frmKorvantaLayout::CaptionFacts& f) {
         // Sets everything at once to pin the order of the tags, which the rows with a single fact
         // cannot show.
         f.debug_mode = f.signature_caches_open = f.clean_cache_open = f.user_threats = true;
         f.force_ph_only = f.force_no_cache = true;
       },
       title + L" 1.00.0.0 (调试模式) (缓冲模式) (vEzoruz) (用户数据) (PHO) (NOC)"},
      {"cache states count only in debug mode",
       [](frmKorvantaLayout::CaptionFacts& f) { f.signature_caches_open = f.user_threats = true; },
       title + L" 1.00.0.0"},
      {"branding last",
       [](frmKorvantaLayout::CaptionFacts& f) {
         f.debug_mode = true;
         f.oem = true;
         f.oem_name = L"蓝山网吧专用版";
       },
       title + L" 1.00.0.0 (调试模式) (提速模式) 蓝山网吧专用版"},
  };
  for (const Case& c : cases) {
    // A new copy for each row; otherwise flags set by one row would leak into the next caption.
    frmKorvantaLayout::CaptionFacts f = facts();
    c.set(f);
    EXPECT_EQ(frmKorvantaLayout::CaptionText(f), c.caption) << c.what;
  }
}

TEST(MainWindowLayout, ExitQuestionHoldsTheCountdownMark) {
  const std::wstring q = frmKorvantaLayout::ExitQuestionText();
  EXPECT_EQ(q,
            L"您真的要退出澄岚工坊－卫犀(Korvanta)吗？如果是，您将失去实时保护功能！\r\n"
            L"按“是”退出，按“否”继续。\r\n\r\n将于 \\t 秒后自动退出。");
  // The mark is a backslash followed by the letter t, two characters and not a tab, and has to
  // survive any rewording of the question.
  EXPECT_NE(q.find(L"\\t"), std::wstring::npos);
}

}  // namespace
