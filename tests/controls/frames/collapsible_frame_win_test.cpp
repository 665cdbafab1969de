// The collapsible frame on a real window: header clicks posted to its header,
// schemes, stored settings, the drawn gradient and the hover colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/base/screen_units.h"
#include "controls/frames/collapsible_frame.h"
#include "support/gui_support.h"

namespace {

using controls::ucFrame;

// Runs a ucFrame on a real popup window and checks its height, events, colours and stored settings
// after clicks, setters and pointer moves. FrameForm builds the window, the host and the frame, in
// that order because each needs the one before, and records both events in log, so a test can
// compare what was raised and in which order. ClickHeader drains the message queue before it
// returns, so the assertions after it see the finished state. The connections are declared last
// and so go first, before the log their handlers write to.
struct FrameForm {
  testing_support::TestWindow form{{}, L"Korvanta frame", WS_POPUP | WS_BORDER, 400, 300};
  controls::ControlHost host{form.hwnd()};
  ucFrame frame;
  std::vector<std::string> log;
  Event<>::Connection clicked, click;

  explicit FrameForm(const controls::PropertyBag* stored = nullptr) {
    // Only the stacking order changes here; being topmost keeps ordinary windows off the header,
    // which the hover test looks up by screen point.
    SetWindowPos(form.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // With stored null the frame starts from its new-control values; 2400 is the height that later
    // expansions must return to.
    frame.Create(host, L"fraApps", 0, 0, 4800, 2400, stored);
    clicked = frame.ButtonClicked.Subscribe([this] { log.push_back("button"); });
    click = frame.Click.Subscribe([this] { log.push_back("click"); });
    testing_support::PumpUntilIdle();
  }
  // A click on the header at x (header pixels), after the move that finds its zone.
  void ClickHeader(int x) {
    HWND h = frame.Header().hwnd();
    // The click acts on the zone found by the last move, so the move must be queued first.
    PostMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(x, 5));
    testing_support::PostClick(h, x, 5);
    testing_support::PumpUntilIdle();
  }
};

TEST(CollapsibleFrame, AHeaderClickTogglesTheHeightThenRaisesButtonClickedAndClick) {
  FrameForm f;
  f.frame.SetButton(true);
  f.ClickHeader(20);
  EXPECT_EQ(f.frame.Height(), 315);
  EXPECT_FALSE(f.frame.Expanded());
  EXPECT_EQ(f.log, (std::vector<std::string>{"button", "click"}));
  EXPECT_EQ(f.frame.ExpandedHeight(), 2400) << "a resize to 315 keeps it";
  // The second click has to recall 2400 from before the collapse, because the current height is
  // now 315.
  f.ClickHeader(20);
  EXPECT_EQ(f.frame.Height(), 2400);
  EXPECT_TRUE(f.frame.Expanded());

  // Pinned, the header still raises Click, but the height stays and ButtonClicked is not raised.
  f.log.clear();
  f.frame.SetFramePinned(true);
  f.ClickHeader(20);
  EXPECT_EQ(f.frame.Height(), 2400);
  EXPECT_EQ(f.log, std::vector<std::string>{"click"});
  f.frame.SetExpanded(false);  // pinned: the height stays
  EXPECT_EQ(f.frame.Height(), 2400);
  f.frame.SetFramePinned(false);
  f.frame.SetExpanded(false);
  EXPECT_EQ(f.frame.Height(), 315);
  f.frame.SetExpanded(true);
  EXPECT_EQ(f.frame.Height(), 2400);
}

TEST(CollapsibleFrame, WithoutTheButtonAHeaderClickTogglesThePin) {
  FrameForm f;
  f.frame.SetButtonPin(true);
  f.ClickHeader(20);
  EXPECT_TRUE(f.frame.FramePinned());
  EXPECT_EQ(f.frame.Height(), 2400);
  EXPECT_EQ(f.log, std::vector<std::string>{"click"});
  f.ClickHeader(200);
  EXPECT_FALSE(f.frame.FramePinned());
}

TEST(CollapsibleFrame, SchemesAndTheDisabledRow) {
  FrameForm f;
  const ucFrame::SchemeRow blue = ucFrame::SchemeColours(1);
  // Number 7 must give the same colours as row 1, compared one by one.
  f.frame.SetCOLORSCHEME(7);
  for (int c = 0; c < ucFrame::kSchemeColours; ++c)
    EXPECT_EQ(f.frame.Colour(static_cast<ucFrame::SchemeColour>(c)), blue[c]);
  f.frame.SetCOLORSCHEME(2);
  EXPECT_EQ(f.frame.Colour(ucFrame::kBorderColor), 0x74AA9Bu);
  // Disabling shows row 4 without forgetting scheme 2, whose border colour returns once the frame
  // is enabled again.
  f.frame.SetFrameEnabled(false);
  for (int c = 0; c < ucFrame::kSchemeColours; ++c)
    EXPECT_EQ(f.frame.Colour(static_cast<ucFrame::SchemeColour>(c)), ucFrame::SchemeColours(4)[c]);
  f.frame.SetFrameEnabled(true);
  EXPECT_EQ(f.frame.Colour(ucFrame::kBorderColor), 0x74AA9Bu);
}

TEST(CollapsibleFrame, NewAndStoredValuesDifferWhereTheKeysSaySo) {
  FrameForm fresh;
  EXPECT_EQ(fresh.frame.Colour(ucFrame::kHeaderGradientBottom), 0xC06E40u);
  EXPECT_TRUE(fresh.frame.FrameEnabled());
  EXPECT_EQ(fresh.frame.Caption(), L"fraApps");
  const controls::PropertyBag bag =
      controls::PropertyBag::FromText(L"Caption = \"产品推荐\"\nButton = True\nEnabled = True\n");
  // The bag has no HeaderGradientBottom, and the absent key reads as 0xC27345, not the 0xC06E40 of
  // a new frame.
  FrameForm stored(&bag);
  EXPECT_EQ(stored.frame.Colour(ucFrame::kHeaderGradientBottom), 0xC27345u);
  EXPECT_EQ(stored.frame.Caption(), L"产品推荐");
  EXPECT_TRUE(stored.frame.Button());
  const controls::PropertyBag bare = controls::PropertyBag::FromText(L"Caption = \"x\"\n");
  FrameForm absent(&bare);
  EXPECT_FALSE(absent.frame.FrameEnabled()) << "an absent Enabled reads False";
  const std::wstring text = stored.frame.SaveProperties().ToText();
  EXPECT_NE(text.find(L"Button = True"), std::wstring::npos) << text;
  // The colour still equals what an absent key reads as, so it is not written, and a reload gives
  // the same value.
  EXPECT_EQ(text.find(L"HeaderGradientBottom"), std::wstring::npos) << text;
}

TEST(CollapsibleFrame, FontSizeZeroBecomesEightAtTheNextPaint) {
  FrameForm f;
  f.frame.SetFontSize(0);
  EXPECT_EQ(f.frame.FontSize(), 8);
}

TEST(CollapsibleFrame, TheHeaderGradientRunsFromTopToBottomColourExactly) {
  FrameForm f;
  f.frame.SetCaption(L"");
  auto dib = testing_support::CaptureClient(f.frame.Header().hwnd());
  // The header is 300 twips high: at 15 twips per pixel that is 20 rows, so the last one sampled
  // is row 19.
  ASSERT_EQ(dib.height, static_cast<int>(300 / controls::TwipsPerPixelY()));
  EXPECT_EQ(dib.At(1, 0), testing_support::DibColour(0xF8E9DE));
  EXPECT_EQ(dib.At(1, dib.height - 1), testing_support::DibColour(0xC06E40));
  auto body = testing_support::CaptureClient(f.frame.hwnd());
  EXPECT_EQ(body.At(0, body.height / 2), testing_support::DibColour(0xCF9365)) << "the border";
}

TEST(CollapsibleFrame, TheHoverColourFollowsThePointerOntoTheHeaderAndOff) {
  FrameForm f;
  f.frame.SetButton(true);
  RECT rc;
  GetWindowRect(f.frame.Header().hwnd(), &rc);
  POINT on{rc.left + 20, rc.top + 5};
  SetCursorPos(on.x, on.y);
  PostMessageW(f.frame.Header().hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 5));
  testing_support::PumpUntilIdle();
  EXPECT_TRUE(f.frame.HoverTimer().Enabled());
  // The colour depends on which window is really under the pointer, so a covered header skips the
  // rest; the timer check above has already run.
  if (WindowFromPoint(on) != f.frame.Header().hwnd()) GTEST_SKIP() << "another window covers it";
  EXPECT_TRUE(testing_support::PumpUntil(
      [&] { return f.frame.CurrentButtonColour() == 0xFFFFFFu; }, 5000));
  // This leaves the header only: at 15 twips per pixel the frame is 160 pixels high, and 120 below
  // a 20-pixel header is still over its body.
  SetCursorPos(rc.left + 20, rc.bottom + 120);
  EXPECT_TRUE(testing_support::PumpUntil(
      [&] { return f.frame.CurrentButtonColour() == 0xBB6132u; }, 5000));
}

}  // namespace
