// The header banner and the function header on real windows: rotating logos
// from a logo list the test fills (GIF in the animated picture control, JPEG
// in the still image, PNG skipped), the rotation's timer, logo links opened
// through the recording shell seam, the images' places, tips and the border;
// the function header's caption colour and bottom line.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/base/screen_units.h"
#include "controls/base/tip_window.h"
#include "controls/headers/function_header.h"
#include "controls/headers/header_banner.h"
#include "controls/headers/header_banner_services.h"
#include "support/layout_checks.h"
#include "foundation/error_log.h"
#include "startup/entry_services.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/helpers/shell_commands.h"

namespace {

using testing_support::CaptureClient;
using testing_support::DibColour;

std::wstring Fixture(const std::wstring& name) {
  return testing_support::FixtureDir("controls") + name;
}

std::shared_ptr<cAppLogo> Logo(const std::wstring& file, const std::wstring& url, int32_t interval,
                               const std::wstring& description = L"推荐软件") {
  auto logo = std::make_shared<cAppLogo>();
  logo->LocalFile = Fixture(file);
  logo->GotoURL = url;
  logo->Interval = interval;
  logo->Description = description;
  return logo;
}

const std::wstring kGif = L"anigif_control\\three.gif";
const std::wstring kJpeg = L"image_info\\colour.jpg";
const std::wstring kPng = L"image_info\\rgb.png";

// The test forms' size in twips (520 by 120 pixels at 96 DPI), so that the
// controls placed on them in twips fit at every density.
constexpr double kFormWidth = 7800, kFormHeight = 1800;

// A form with a banner placed on it over the logo list given; openings recorded.
struct Banner {
  testing_support::TestWindow window{{}, L"Korvanta test", WS_POPUP | WS_BORDER,
                                     controls::PixelsX(kFormWidth), controls::PixelsY(kFormHeight)};
  controls::ControlHost host{window.hwnd()};
  std::vector<std::wstring> opened;
  std::unique_ptr<ucHeader> banner;

  explicit Banner(std::vector<std::shared_ptr<cAppLogo>> logos) {
    basAppLogos::AppLogos() = std::move(logos);
    basAppLogos::AppLogoFileExists() = !basAppLogos::AppLogos().empty();
    header_shell::Seam() = [this](const std::wstring& target) { opened.push_back(target); };
    basHelper::ShellSeam() = [this](const basHelper::ShellRequest& request) -> intptr_t {
      opened.push_back(request.file);
      return 42;
    };
    banner = std::make_unique<ucHeader>();
    EXPECT_TRUE(banner->Create(host, L"hdrMain", 0, 0, 6870, 735));
    testing_support::PumpUntilIdle();
  }
  ~Banner() {
    banner.reset();
    header_shell::Seam() = nullptr;
    basHelper::ShellSeam() = nullptr;
    basAppLogos::AppLogos().clear();
    basAppLogos::AppLogoFileExists() = false;
  }
  void ClickAt(const RECT& rc) {
    testing_support::PostClick(banner->hwnd(), (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    testing_support::PumpUntilIdle();
  }
};

TEST(HeaderBanner, AFirstStillLogoNeverStartsTheTimer) {
  Banner b({Logo(kJpeg, L"http://example.com/app", 3)});
  ASSERT_TRUE(b.banner->LogoTimer());
  EXPECT_FALSE(b.banner->LogoTimer()->Enabled());
  EXPECT_TRUE(b.banner->OEMImage().Visible());
  EXPECT_EQ(b.banner->OEMImage().PixelRect().right - b.banner->OEMImage().PixelRect().left, 45);
  EXPECT_EQ(b.banner->ToolTip(L"imgOEM"), L"推荐软件");
  // Clicking the still logo opens its web link.
  b.ClickAt(b.banner->OEMImage().PixelRect());
  EXPECT_EQ(b.opened, (std::vector<std::wstring>{L"http://example.com/app"}));
}

TEST(HeaderBanner, AnAnimatedLogoSetsTheRotationInterval) {
  for (const auto& [interval, expected] :
       std::vector<std::pair<int32_t, int32_t>>{{0, 10000}, {1, 10000}, {3, 3000}}) {
    SCOPED_TRACE(interval);
    auto logo = Logo(kGif, L"https://example.com/gif", interval, L"动画标志");
    Banner b({logo});
    ASSERT_TRUE(b.banner->LogoTimer());
    EXPECT_TRUE(b.banner->LogoTimer()->Enabled());
    EXPECT_EQ(b.banner->LogoTimer()->Interval(), expected);
    EXPECT_EQ(b.banner->AniLogo().FrameCount(), 3);
    EXPECT_EQ(b.banner->AniLogo().Stretch(), anigif::kStretchAutoSize);
    EXPECT_TRUE(b.banner->AniLogo().Visible());
    EXPECT_EQ(b.banner->ToolTip(L"agLogo"), L"动画标志");
    EXPECT_EQ(b.banner->AniLogo().Tag(), L"https://example.com/gif");
  }
}

TEST(HeaderBanner, APngLogoIsSkippedAndTheIndexAdvances) {
  Banner b({Logo(kPng, L"http://example.com/png", 3), Logo(kGif, L"http://example.com/gif", 4)});
  EXPECT_EQ(b.banner->LogoIndex(), 1);
  EXPECT_FALSE(b.banner->AniLogo().Visible());
  EXPECT_FALSE(b.banner->OEMImage().Visible());
  EXPECT_FALSE(b.banner->LogoTimer()->Enabled());
  b.banner->ShowNextLogo();  // what a tick does
  EXPECT_EQ(b.banner->LogoIndex(), 0);  // wrapped
  EXPECT_TRUE(b.banner->AniLogo().Visible());
  EXPECT_EQ(b.banner->LogoTimer()->Interval(), 4000);
}

TEST(HeaderBanner, LogoLinksOpenOnlyWebAddresses) {
  const std::wstring home = basDefender::HomePageAddress();
  struct Row {
    std::wstring link, opened;
  } rows[] = {{L"http://example.com/a", L"http://example.com/a"},
              {L"HTTPS://example.com/b", L"HTTPS://example.com/b"},
              {L"file:///C:/Windows/notepad.exe", home},
              {L"C:\\Windows\\notepad.exe", home},
              {L"   ", home}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.link);
    Banner b({Logo(kJpeg, r.link, 3)});
    b.ClickAt(b.banner->OEMImage().PixelRect());
    EXPECT_EQ(b.opened, (std::vector<std::wstring>{r.opened}));
  }
  // The maker's logo opens the home page; the animated logo its link.
  Banner b({Logo(kGif, L"http://example.com/gif", 3)});
  b.ClickAt(b.banner->LogoImage().PixelRect());
  testing_support::PostClick(b.banner->AniLogo().hwnd(), 2, 2);
  testing_support::PumpUntilIdle();
  EXPECT_EQ(b.opened, (std::vector<std::wstring>{home, L"http://example.com/gif"}));
  EXPECT_EQ(b.banner->ToolTip(L"imgLogo"), L"访问官方网站");
  EXPECT_EQ(b.banner->ToolTip(L"imgDonate"), L"在线捐助");
}

// Made while a start-up defers tooltip windows, the banner has none; when the
// deferral ends its tips carry each image's text over that image's place.
TEST(HeaderBanner, ItsTipsWaitForTheDeferralAndThenCoverEachImage) {
  controls::TipWindow::DeferMaking(true);
  Banner b({Logo(kJpeg, L"http://example.com/app", 3, L"推荐软件")});
  EXPECT_EQ(b.banner->TipsWindow(), nullptr);
  controls::TipWindow::DeferMaking(false);
  HWND tips = b.banner->TipsWindow();
  ASSERT_NE(tips, nullptr);
  const struct {
    const controls::Image* image;
    const wchar_t* text;
  } rows[] = {{&b.banner->LogoImage(), L"访问官方网站"},
              {&b.banner->OEMImage(), L"推荐软件"},
              {&b.banner->DonateImage(), L"在线捐助"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const RECT place = row.image->PixelRect();
    std::wstring found;
    wchar_t text[128] = {};
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.lpszText = text;
    for (WPARAM i = 0; SendMessageW(tips, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&info)); ++i)
      if (info.hwnd == b.banner->hwnd() && EqualRect(&info.rect, &place)) found = text;
    EXPECT_EQ(found, row.text);
  }
}

TEST(HeaderBanner, ImagesAreArrangedFromTheRightEdge) {
  Banner b({Logo(kGif, L"http://example.com/gif", 3)});
  const double tpp = controls::TwipsPerPixelX();
  const int gap_donate = static_cast<int>(60 / static_cast<int>(tpp));
  const int gap_logo = static_cast<int>(100 / static_cast<int>(tpp));
  if (tpp == 15) {
    EXPECT_EQ(gap_donate, 4);
    EXPECT_EQ(gap_logo, 6);
  }
  RECT client{};
  GetClientRect(b.banner->hwnd(), &client);
  const RECT donate = b.banner->DonateImage().PixelRect();
  EXPECT_EQ(donate.right, client.right - gap_donate);
  RECT logo{};
  GetWindowRect(b.banner->AniLogo().hwnd(), &logo);
  MapWindowPoints(nullptr, b.banner->hwnd(), reinterpret_cast<POINT*>(&logo), 2);
  EXPECT_EQ(logo.right, donate.left - gap_logo);
  EXPECT_EQ(logo.right - logo.left, 8);  // the GIF's own size
  EXPECT_NEAR(logo.top, (client.bottom - 8) / 2.0, 0.5);  // centred, to the pixel
  // Hiding the donation image keeps the logos where they were.
  b.banner->HideDonateLogo();
  EXPECT_FALSE(b.banner->DonateImage().Visible());
  b.banner->Move(0, 0, 6870 + 300, 735);
  b.banner->Move(0, 0, 6870, 735);
  RECT again{};
  GetWindowRect(b.banner->AniLogo().hwnd(), &again);
  MapWindowPoints(nullptr, b.banner->hwnd(), reinterpret_cast<POINT*>(&again), 2);
  EXPECT_EQ(again.left, logo.left);
}

TEST(HeaderBanner, BorderIsPaintedOnlyWhenSet) {
  Banner b({});
  EXPECT_FALSE(b.banner->LogoTimer());  // no logos: no timer
  b.banner->SetUseBackground(false);
  b.banner->SetBackColor(0xFFFFFF);
  b.banner->SetBorderColor(0x0000FF);  // red
  auto dib = CaptureClient(b.banner->hwnd());
  EXPECT_EQ(dib.At(0, dib.height / 2), 0xFFFFFFu);
  b.banner->SetUseBorder(true);
  dib = CaptureClient(b.banner->hwnd());
  const uint32_t red = DibColour(RGB(255, 0, 0));
  EXPECT_EQ(dib.At(0, dib.height / 2), red);
  EXPECT_EQ(dib.At(dib.width - 1, dib.height / 2), red);
  EXPECT_EQ(dib.At(dib.width / 2, dib.height - 1), red);
  EXPECT_EQ(dib.At(dib.width / 2, dib.height / 2), 0xFFFFFFu);

  b.banner->SetTitle(L"Korvanta");
  b.banner->SetDescripton(L"实时防护已开启");
  b.banner->SetDescriptonFont(L"255");
  EXPECT_EQ(b.banner->DescriptionLabel().ForeColor(), 255u);
  EXPECT_EQ(b.banner->TitleLabel().Caption(), L"Korvanta");
  try {
    b.banner->SetDescriptonFont(L"红色");
    FAIL() << "no type error";
  } catch (const errors::KorvantaError& e) {
    EXPECT_EQ(e.number(), errors::kTypeMismatch);
  }
}

TEST(FunctionHeader, CaptionColourAndTheBottomLineFollowingAResize) {
  testing_support::TestWindow window({}, L"Korvanta test", WS_POPUP | WS_BORDER,
                                    controls::PixelsX(kFormWidth), controls::PixelsY(kFormHeight));
  controls::ControlHost host(window.hwnd());
  ucFunctionHeader header;
  ASSERT_TRUE(header.Create(host, L"fhFunction", 0, 0, 7485, 375));
  header.SetTitle(L"扫描设置");
  EXPECT_EQ(header.Title(), L"扫描设置");
  header.SetTitleFont(L" 32768 ");
  EXPECT_EQ(header.TitleLabel().ForeColor(), 32768u);
  EXPECT_THROW(header.SetTitleFont(L"绿"), errors::KorvantaError);
  int resized = 0;
  auto link = header.Resize.Subscribe([&] { ++resized; });

  const uint32_t line = DibColour(RGB(192, 192, 192)), back = DibColour(RGB(240, 240, 240));
  for (float height : {375.0f, 600.0f}) {
    SCOPED_TRACE(height);
    header.Move(0, 0, 7485, height);
    auto dib = CaptureClient(header.hwnd());
    EXPECT_EQ(dib.At(dib.width - 1, dib.height - 1), line);
    EXPECT_EQ(dib.At(0, dib.height - 1), line);
    EXPECT_EQ(dib.At(dib.width - 1, dib.height - 2), back);
  }
  EXPECT_GE(resized, 1);
}

// The main window's banner (white, a grey border, no picture) grown and
// narrowed step by step, as a drag on the window's edge does, shows what it
// paints when asked to paint it all: no border line of an earlier size
// stays inside it, and its right edge has its line.
TEST(HeaderBanner, AResizeLeavesNoLinesInTheBanner) {
  Banner b({});
  b.banner->SetTitle(L"澄岚工坊");
  b.banner->SetDescripton(L"卫犀(Korvanta)");
  b.banner->SetUseBackground(false);
  b.banner->SetBackColor(0xFFFFFF);
  b.banner->SetUseBorder(true);
  b.banner->SetBorderColor(RGB(192, 192, 192));
  testing_support::PumpUntilIdle();
  for (float width : {4400.0f, 5000.0f, 5800.0f, 5200.0f, 4800.0f}) {  // inside the form at 120 DPI
    b.banner->Move(0, 0, width, 735);
    testing_support::PumpUntilIdle();
  }
  EXPECT_EQ(layout_checks::StalePaint(b.banner->hwnd()), "");
}

}  // namespace
