// The image button on a real window: its title drawn in (36, 8)-(100, 24),
// replaced by the next one and cut at x = 100, and one Click per click.
#include "controls/buttons/image_button.h"

#include <gtest/gtest.h>

#include "controls/buttons/hand_cursor.h"
#include "support/gui_support.h"

namespace {

using controls::ucImageButton;

// Puts one image button on a real window and judges its title by the pixels drawn. InkColumns
// captures the client area and marks the columns that differ from the window colour, and AnyIn
// asks whether a span of them holds a mark. The title must be set before the capture, since each
// call takes a fresh picture. The click and logo tests use the same form but read the event count
// and the properties instead.
struct Form {
  testing_support::TestWindow form{{}, L"Korvanta image button", WS_POPUP | WS_BORDER, 300, 120};
  controls::ControlHost host{form.hwnd()};
  ucImageButton ib;
  Form() {
    ib.Create(host, L"ibHelp", 150, 150, 2400, 495);  // wider than the title box
    testing_support::PumpUntilIdle();
  }
  // Columns of the title rows (0 to the bottom) that hold something besides the background.
  std::vector<bool> InkColumns(int from_row = 0, int to_row = 10000) {
    const auto dib = testing_support::CaptureClient(ib.hwnd());
    const uint32_t back = testing_support::DibColour(GetSysColor(COLOR_WINDOW));
    // The scan starts at x = 40, so columns 0 to 39 stay unmarked and a span asked for from 36 is
    // in effect tested from 40. The default last row of 10000 is cut to the picture's height.
    std::vector<bool> ink(dib.width, false);
    for (int y = std::max(0, from_row); y < std::min(dib.height, to_row); ++y)
      for (int x = 40; x < dib.width; ++x)
        if (dib.At(x, y) != back) ink[x] = true;
    return ink;
  }
};

// The span is half open, so (60, 100) tests columns 60 to 99; a span past the picture's right edge
// is cut there.
bool AnyIn(const std::vector<bool>& ink, int from, int to) {
  for (int x = from; x < to && x < static_cast<int>(ink.size()); ++x)
    if (ink[x]) return true;
  return false;
}

TEST(ImageButton, ASecondTitleReplacesTheFirst) {
  Form f;
  f.ib.SetTitle(L"WWWWWWWW");
  // The wide first title must reach past x = 60, or the check after the short one would prove
  // nothing about leftovers.
  EXPECT_TRUE(AnyIn(f.InkColumns(), 60, 100));
  f.ib.SetTitle(L"帮");
  const auto ink = f.InkColumns();
  EXPECT_TRUE(AnyIn(ink, 36, 52));
  EXPECT_FALSE(AnyIn(ink, 60, 100));
}

TEST(ImageButton, ALongTitleIsCutAtXHundredAndNotWrapped) {
  Form f;
  f.ib.SetTitle(L"设置 Settings and more settings");
  const auto ink = f.InkColumns();
  // Ink right up to the edge shows that the title is long enough to need cutting.
  EXPECT_TRUE(AnyIn(ink, 90, 100));
  EXPECT_FALSE(AnyIn(ink, 100, static_cast<int>(ink.size())));
  EXPECT_FALSE(AnyIn(f.InkColumns(24), 36, 100));  // nothing below the box
}

TEST(ImageButton, TheLogoAndTheButtonRaiseOneClickEach) {
  Form f;
  int clicks = 0;
  auto c = f.ib.Click.Subscribe([&] { ++clicks; });
  testing_support::PostClick(f.ib.LogoBox().hwnd(), 8, 8);
  testing_support::PumpUntilIdle();
  EXPECT_EQ(clicks, 1);
  testing_support::PostClick(f.ib.hwnd(), 60, 20);
  testing_support::PumpUntilIdle();
  // The count is not reset, so 2 here means that the second click added exactly one.
  EXPECT_EQ(clicks, 2);
}

TEST(ImageButton, ShowsTheHandPointerAndItsLogo) {
  Form f;
  EXPECT_EQ(f.ib.MousePointer(), controls::kPointerCustom);
  // Asserted first, because two null pictures would also compare equal on the next line.
  ASSERT_TRUE(basHelper::HandCursor().picture != nullptr);
  EXPECT_EQ(f.ib.MouseIcon().picture, basHelper::HandCursor().picture);
  // LoadIconW with a null instance returns a shared system icon, so the picture is given a copy of
  // it.
  f.ib.SetLogo({L"", mDeclares::IconToPicture(CopyIcon(LoadIconW(nullptr, IDI_INFORMATION)))});
  EXPECT_TRUE(f.ib.Logo().picture != nullptr);
  const auto dib = testing_support::CaptureClient(f.ib.LogoBox().hwnd());
  EXPECT_GE(dib.DistinctColours(), 3);
  f.ib.SetBackColor(0x00E0E0E0);
  EXPECT_EQ(f.ib.BackColor(), 0x00E0E0E0u);
}

}  // namespace
