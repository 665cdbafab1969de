// The hyperlink label on a real window, driven by posted mouse messages to its
// text: link events, the shell-open seam, colours and the hover effects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/base/screen_units.h"
#include "controls/buttons/hyperlink_label.h"
#include "support/gui_support.h"

namespace {

using controls::ucHyperLink;

// Builds a link whose click event, popup event and opener all write to one log, so a test can
// check both what was raised and in which order. Mouse messages are posted straight to the text's
// window and pumped until idle, after which the tests read the log, hover, press, colour, capture
// and font. The opener is shared by all links, so it is saved while the members are initialised,
// replaced in the constructor and put back in the destructor.
struct LinkForm {
  testing_support::TestWindow form{{}, L"Korvanta link", WS_POPUP | WS_BORDER, 300, 100};
  controls::ControlHost host{form.hwnd()};
  ucHyperLink link;
  std::vector<std::wstring> log;
  Event<const std::wstring&>::Connection click, popup;
  std::function<void(const std::wstring&)> saved_open = ucHyperLink::OpenLink();

  LinkForm() {
    link.Create(host, L"lnkManual", 150, 150, 1500, 300);
    link.SetCaption(L"使用手册");
    link.SetURL(L"cmd:manual");
    click = link.LinkClick.Subscribe([this](const std::wstring& u) { log.push_back(L"click " + u); });
    popup = link.LinkPopup.Subscribe([this](const std::wstring& u) { log.push_back(L"popup " + u); });
    // The replacement captures this form, so it must not outlive it; it also keeps the tests from
    // opening anything for real.
    ucHyperLink::OpenLink() = [this](const std::wstring& u) { log.push_back(L"open " + u); };
    testing_support::PumpUntilIdle();
  }
  ~LinkForm() { ucHyperLink::OpenLink() = saved_open; }
  void Post(UINT msg, WPARAM keys, int x, int y) {
    // MAKELPARAM keeps the low 16 bits of each coordinate, so -40 still reads as -40 when taken as
    // a signed word.
    PostMessageW(link.TextHwnd(), msg, keys, MAKELPARAM(x, y));
    testing_support::PumpUntilIdle();
  }
  // Onto the text: the first move ends the starting hover, the next begins one.
  void Hover() {
    Post(WM_MOUSEMOVE, 0, 5, 5);
    if (!link.Hover()) Post(WM_MOUSEMOVE, 0, 6, 5);
  }
  uint32_t Colour() const { return link.LinkForeColor(); }
};

TEST(HyperlinkLabel, ALeftClickRaisesLinkClickAndOpensOnlyWithAutoOpen) {
  LinkForm f;
  f.link.SetAutoOpen(false);
  f.Hover();
  ASSERT_TRUE(f.link.Hover());
  EXPECT_EQ(GetCapture(), f.link.TextHwnd()) << "hover holds the capture";
  f.Post(WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
  EXPECT_EQ(f.Colour(), controls::hyperlink_layout::kLinkRed);
  f.Post(WM_LBUTTONUP, 0, 5, 5);
  EXPECT_EQ(f.log, std::vector<std::wstring>{L"click cmd:manual"});
  EXPECT_EQ(f.Colour(), controls::hyperlink_layout::kLinkBlue);

  f.log.clear();
  f.link.SetAutoOpen(true);
  f.Hover();
  f.Post(WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
  f.Post(WM_LBUTTONUP, 0, 5, 5);
  // The event comes before the opening; with AutoOpen off, the log above held the click alone.
  EXPECT_EQ(f.log, (std::vector<std::wstring>{L"click cmd:manual", L"open cmd:manual"}));

  f.log.clear();
  f.Hover();
  f.Post(WM_RBUTTONDOWN, MK_RBUTTON, 5, 5);
  f.Post(WM_RBUTTONUP, 0, 5, 5);
  EXPECT_EQ(f.log, std::vector<std::wstring>{L"popup cmd:manual"});
}

TEST(HyperlinkLabel, AReleaseOffTheTextRaisesNothingAndAMiddleReleaseResets) {
  LinkForm f;
  f.Hover();
  f.Post(WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
  f.Post(WM_MOUSEMOVE, MK_LBUTTON, -40, 5);  // held: still heard outside
  EXPECT_FALSE(f.link.Hover());
  // Leaving ends the hover but not the press, and the colour falls back to blue because red needs
  // both.
  EXPECT_TRUE(f.link.Pressed());
  EXPECT_EQ(f.Colour(), controls::hyperlink_layout::kLinkBlue);
  f.Post(WM_LBUTTONUP, 0, -40, 5);
  EXPECT_TRUE(f.log.empty());
  EXPECT_FALSE(f.link.Pressed());

  f.Hover();
  f.Post(WM_MBUTTONDOWN, MK_MBUTTON, 5, 5);
  EXPECT_TRUE(f.link.Pressed());
  f.Post(WM_MBUTTONUP, 0, 5, 5);
  EXPECT_TRUE(f.log.empty());
  // The pointer is still at (5, 5), so it is the middle release itself that clears the hover, not
  // a move away.
  EXPECT_FALSE(f.link.Hover());
  EXPECT_FALSE(f.link.Pressed());
}

TEST(HyperlinkLabel, ActionOneUnderlinesWhileTheMouseIsAway) {
  LinkForm f;
  f.link.SetAction(1);
  // Setting the action does not underline yet, since the link starts out as hovered.
  ASSERT_FALSE(f.link.Text().Font().Description().Underline);
  auto underlined = [&] { return f.link.Text().Font().Description().Underline; };
  f.Post(WM_MOUSEMOVE, 0, 5, 5);  // the starting hover ends: underlined
  EXPECT_TRUE(underlined());
  f.Post(WM_MOUSEMOVE, 0, 6, 5);  // now hovered
  EXPECT_FALSE(underlined());
  f.Post(WM_MOUSEMOVE, 0, -30, 5);  // away
  EXPECT_TRUE(underlined());
  EXPECT_NE(GetCapture(), f.link.TextHwnd()) << "leaving gives the capture back";
}

TEST(HyperlinkLabel, WidthCountsCodePage936Bytes) {
  LinkForm f;
  const float a = f.link.TextWidth(L"A");
  const float pixel = controls::TwipsPerPixelX();  // the width is whole pixels
  // The four characters of the caption take two bytes each, hence 8 letter widths, each with 2
  // added; "About" below takes one byte a letter, hence 5.
  EXPECT_NEAR(f.link.Width(), 8 * (a + 2), pixel);
  f.link.SetCaption(L"About");
  EXPECT_NEAR(f.link.Width(), 5 * (a + 2), pixel);
}

}  // namespace
