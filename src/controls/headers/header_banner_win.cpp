/*
 * Builds and runs a window's header banner: titles, a home-page picture, a donation picture and a
 * rotating logo. InitProperties creates the elements and, if logo files exist, starts a timer
 * whose ticks call ShowNextLogo. Animated logos play in agLogo, a child window with its own click
 * event; still ones go into imgOEM, which is windowless like imgLogo and imgDonate, so the banner
 * does hit testing, hand cursor and tip areas for those itself. Both kinds keep their link in
 * agLogo's tag, where OpenLogoLink reads it. End must run before the elements go away, and may run
 * twice.
 */
#include "controls/headers/header_banner.h"

#include <commctrl.h>

#include <algorithm>

#include "controls/anigif/gif_reader.h"
#include "controls/base/screen_units.h"
#include "controls/headers/header_banner_services.h"
#include "controls/headers/header_colour_text.h"
#include "controls/images/image_file_info.h"
#include "controls/images/picture.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "startup/entry_services.h"
#include "startup/oem_branding.h"
#include "startup/resource_pictures.h"

namespace {

// Tool ids of the windowless images' tips.
enum TipId : UINT_PTR { kTipLogo = 1, kTipOEM = 2, kTipDonate = 3 };

// Fractions are cut off: at 15 twips a pixel, 495 twips give 33 pixels.
int PxX(double twips) { return static_cast<int>(twips / controls::TwipsPerPixelX()); }
int PxY(double twips) { return static_cast<int>(twips / controls::TwipsPerPixelY()); }

// LoadCursorW returns a shared system cursor that must not be destroyed, so the picture gets its
// own copy.
controls::PictureRef HandCursorPicture() {
  return {L"", mDeclares::IconToPicture(CopyIcon(LoadCursorW(nullptr, IDC_HAND)))};
}

bool IsWebAddress(std::wstring_view link) {
  return text::StartsWithNoCase(link, L"http://") || text::StartsWithNoCase(link, L"https://");
}

}  // namespace

ucHeader::ucHeader() = default;

ucHeader::~ucHeader() { End(); }

// Must run before anything else touches the elements. The "#" captions are placeholders until
// SetTitle and SetDescripton replace them.
void ucHeader::MakeElements() {
  SetScaleMode(controls::kScalePixels);
  imgLogo.Move(PxX(120), PxY(120), PxX(480), PxY(480));
  imgLogo.SetStretch(true);

  lblTitle.Create(*this, L"lblTitle", PxX(720), 0, 100, 20);
  lblTitle.SetBackStyle(0);
  lblTitle.SetAutoSize(true);
  controls::FontDescription title_font;
  title_font.Name = L"Arial Black";
  title_font.Size = 12;
  title_font.Bold = true;
  title_font.Charset = 0;
  lblTitle.SetFont(title_font);
  lblTitle.SetCaption(L"#");

  lblDescription.Create(*this, L"lblDescription", PxX(720), PxY(390), 100, 20);
  lblDescription.SetBackStyle(0);
  lblDescription.SetAutoSize(true);
  controls::FontDescription description_font;
  description_font.Name = L"宋体";
  description_font.Size = 12;
  description_font.Charset = 134;
  lblDescription.SetFont(description_font);
  lblDescription.SetCaption(L"#");

  agLogo.Create(*Host(), L"agLogo", float(PxX(4680)), float(PxY(120)), float(PxX(1095)),
                float(PxY(495)), nullptr, this);
  agLogo.SetVisible(false);  // until a logo shows
  agLogo.SetBackColor(BackColor());
  imgOEM.Move(PxX(4800), PxY(120), PxX(930), PxY(465));
  imgOEM.SetVisible(false);
  imgDonate.Move(PxX(5880), PxY(120), PxX(930), PxY(465));

  tips_.Create(hwnd());
  SetTip(kTipLogo, L"访问官方网站");
  SetTip(kTipDonate, L"在线捐助");
  SetTip(kTipOEM, L"");
  // The window handle serves as the tip's id here, since agLogo is a window; the windowless images
  // use the small TipId numbers.
  SetTip(reinterpret_cast<UINT_PTR>(agLogo.hwnd()), L"");

  click_link_ = agLogo.Click.Subscribe([this] { OpenLogoLink(); });
}

void ucHeader::InitProperties() {
  MakeElements();
  // 1. The donation picture; branding; the rotating logos.
  imgDonate.SetPicture(basHelper::DonatePicture());
  if (basOEM::IsOEM()) {
    imgOEM.SetPicture(basOEM::OEMPicture());
    SetTip(kTipOEM, basOEM::OEMToolTip());
    imgOEM.SetVisible(true);
  }
  // Without a logo file no timer is made, and imgOEM keeps the branding picture, if there is one.
  if (basAppLogos::AppLogoFileExists()) {
    m_ucmTimer = cTimer::Create();
    tick_link_ = m_ucmTimer->Timer.Subscribe([this] { ShowNextLogo(); });
    logo_index_ = 0;
    // Shows the first logo at once instead of waiting for a tick.
    ShowNextLogo();
  }
  use_border_ = false;
  border_colour_ = kButtonFace;
  agLogo.SetMouseIcon(HandCursorPicture());
  agLogo.SetMousePointer(controls::kPointerCustom);
  SetUseBackground(true);
  // Needed here too because ShowNextLogo, which also arranges the images, may not have run or may
  // have returned early.
  ArrangeImages();
}

// An id above kTipDonate is a window handle, and SetTool is told so by its last argument. When it
// answers true, the areas of the windowless images are set again.
void ucHeader::SetTip(UINT_PTR id, const std::wstring& text) {
  if (tips_.SetTool(id, text, id > kTipDonate)) UpdateTipPlaces();
}

// A name other than agLogo, imgLogo or imgOEM gets the donation tip.
std::wstring ucHeader::ToolTip(const std::wstring& element) const {
  if (element == L"agLogo") return tips_.Text(reinterpret_cast<UINT_PTR>(agLogo.hwnd()));
  return tips_.Text(element == L"imgLogo" ? kTipLogo : element == L"imgOEM" ? kTipOEM : kTipDonate);
}

// Tips of windowless images are tied to rectangles, not windows, so this must run again whenever
// an image moves.
void ucHeader::UpdateTipPlaces() {
  const struct {
    UINT_PTR id;
    const controls::Image* image;
  } places[] = {{kTipLogo, &imgLogo}, {kTipOEM, &imgOEM}, {kTipDonate, &imgDonate}};
  for (const auto& p : places) tips_.SetArea(p.id, p.image->PixelRect());
}

void ucHeader::SetTitle(const std::wstring& title) { lblTitle.SetCaption(title); }

void ucHeader::SetDescripton(const std::wstring& text) { lblDescription.SetCaption(text); }

// Sets the text colour, not the font. The text is converted first, so an invalid one raises its
// error and leaves the old colour in place.
void ucHeader::SetDescriptonFont(const std::wstring& colour) {
  lblDescription.SetForeColor(controls::ColourFromDecimalText(colour));
  lblDescription.Refresh();
}

void ucHeader::SetLogo(const controls::PictureRef& picture) { imgLogo.SetPicture(picture); }

void ucHeader::SetUseBorder(bool on) {
  use_border_ = on;
  if (hwnd()) InvalidateRect(hwnd(), nullptr, FALSE);
}

void ucHeader::SetBorderColor(uint32_t colour) {
  border_colour_ = colour;
  if (hwnd()) InvalidateRect(hwnd(), nullptr, FALSE);
}

void ucHeader::SetUseBackground(bool on) {
  // The gradient spans the banner at any width (the picture is narrower than most windows).
  SetPictureFillsSurface(on);
  SetPicture(on ? basHelper::HeaderPicture() : controls::PictureRef{});
  Refresh();
  RepaintTitles();
}

// agLogo paints its own window, so it needs the same colour or it would stand out as a block.
void ucHeader::SetBackColor(uint32_t colour) {
  Surface::SetBackColor(colour);
  agLogo.SetBackColor(colour);
  RepaintTitles();
}

// The titles are transparent: they show the banner's background, so a new
// background is painted through them too, not only around them.
void ucHeader::RepaintTitles() {
  for (const controls::Label* title : {&lblTitle, &lblDescription})
    if (title->hwnd() && IsWindowVisible(title->hwnd())) InvalidateRect(title->hwnd(), nullptr, FALSE);
}

void ucHeader::HideDonateLogo() { imgDonate.SetVisible(false); }

void ucHeader::HideOEMLogo() { imgOEM.SetVisible(false); }

// Runs at start and on each timer tick. Exceptions are logged and stop here, so one bad logo file
// does not break the tick.
void ucHeader::ShowNextLogo() {
  try {
    // Moves logo_index_ on before the file is checked, so a missing or unreadable file is skipped
    // and the next call tries the following logo.
    std::shared_ptr<cAppLogo> item = basAppLogos::GetNextAppLogo(logo_index_);
    if (!item) {
      errors::SetError(errors::kInvalidCall, L"No logo");
      basCoreEngine::WriteErrorLog(L"(Header.Logo)Null=" + std::to_wstring(logo_index_));
      return;
    }
    if (!os::FileExists(item->LocalFile)) return;
    cImageInfo info;
    info.ReadImageInfo(item->LocalFile);
    switch (info.ImageType()) {
      case kImageGif: {
        // imgOEM and agLogo share the place left of the donation picture, so the still image has
        // to go first.
        imgOEM.SetVisible(false);
        agLogo.SetStretch(anigif::kStretchAutoSize);
        agLogo.SetTag(item->GotoURL);
        agLogo.SetAction(anigif::kActionStop);
        agLogo.LoadAnimatedGIF_File(item->LocalFile);
        SetTip(reinterpret_cast<UINT_PTR>(agLogo.hwnd()), item->Description);
        agLogo.SetVisible(true);
        agLogo.SetAction(anigif::kActionPlay);
        // Handles waiting messages in the middle of this method, so other handlers can run here;
        // End, for one, resets the timer, which is why it is tested again below.
        cpu_platform::PumpMessages();
        // The correction is written to the shared list item, so it holds for later rounds too.
        if (item->Interval <= 1) item->Interval = 10;
        // Seconds become milliseconds in 64 bits, then are capped: 10 gives 10000, while 3000000
        // would give 3000000000 and is held at 2147483647.
        if (m_ucmTimer)
          m_ucmTimer->SetInterval(
              static_cast<int32_t>(std::min<int64_t>(int64_t{item->Interval} * 1000, INT32_MAX)));
        break;
      }
      case kImageJpeg:
      case kImageBmp: {
        // The picture goes into imgOEM but the link into agLogo's tag, because a click on imgOEM
        // ends in OpenLogoLink, which reads it there.
        agLogo.SetTag(item->GotoURL);
        auto bytes = os::ReadFile(item->LocalFile, 0, anigif::kMaxGifDataBytes);
        // If the file cannot be read, the image gets a null picture rather than the previous logo.
        imgOEM.SetPicture({L"", bytes ? anigif::LoadPictureFromBytes(*bytes) : nullptr});
        SetTip(kTipOEM, item->Description);
        imgOEM.SetVisible(true);
        break;
      }
      default:
        break;  // PNG and others: nothing shown
    }
    ArrangeImages();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Header.Logo)" + std::to_wstring(logo_index_));
  }
}

void ucHeader::OpenLogoLink() {
  const std::wstring link = agLogo.Tag();
  const std::wstring trimmed = basHelper2::TrimBlanks(link);
  // A logo without a link leads to the home page, as does one whose link is refused below.
  if (trimmed.empty()) {
    header_shell::Open(basDefender::HomePageAddress());
    return;
  }
  // Links come with downloaded logo data: only web addresses are opened.
  if (!IsWebAddress(trimmed)) {
    errors::SetError(errors::kInvalidCall, L"Logo link is no web address: " + link);
    basCoreEngine::WriteErrorLog(L"(Header.Logo)Link");
    header_shell::Open(basDefender::HomePageAddress());
    return;
  }
  header_shell::Open(link);
}

// Lays the images out from the right edge: the donation picture first, then imgOEM and agLogo,
// both directly left of it and centred vertically. A hidden donation picture still keeps its
// place, as visibility is not looked at.
void ucHeader::ArrangeImages() {
  try {
    const double tpx = controls::TwipsPerPixelX(), tpy = controls::TwipsPerPixelY();
    const int gap_donate = static_cast<int>(60 / static_cast<int>(tpx));
    const int gap_logo = static_cast<int>(100 / static_cast<int>(tpx));
    const int height = static_cast<int>(static_cast<int64_t>(Height()) / static_cast<int>(tpy));
    // At 15 twips a pixel the gaps are 4 and 6 pixels: in a banner 800 wide, a donation picture of
    // 62 starts at 734 and a logo of 73 at 734 - 73 - 6 = 655.
    const float donate_left = ScaleWidth() - imgDonate.Width() - gap_donate;
    imgDonate.Move(donate_left, imgDonate.Top(), imgDonate.Width(), imgDonate.Height());
    imgOEM.Move(donate_left - imgOEM.Width() - gap_logo, (height - imgOEM.Height()) / 2,
                imgOEM.Width(), imgOEM.Height());
    const float logo_width = agLogo.Width();  // the banner's unit: pixels
    const float logo_height = agLogo.Height();
    agLogo.Move(donate_left - logo_width - gap_logo, (height - logo_height) / 2, logo_width,
                logo_height);
    // Comes last, since the tip areas are taken from the images' new rectangles.
    UpdateTipPlaces();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Logo.Resize)");
  }
}

void ucHeader::OnResize() {
  // The border runs along the edges, which a new size moves: a size
  // report uncovers only the new strip, so the old right edge's line would
  // stay inside a wider banner and a narrower one would have none.
  if (use_border_ && hwnd()) InvalidateRect(hwnd(), nullptr, FALSE);
  ArrangeImages();
  UserControl::OnResize();
}

void ucHeader::OnPaint(HDC dc) {
  if (use_border_) {
    RECT rc{};
    GetClientRect(hwnd(), &rc);
    HPEN pen = CreatePen(PS_SOLID, 1, controls::ResolveColour(border_colour_));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    // The hollow brush keeps Rectangle from filling the banner.
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, rc.right, rc.bottom);  // the outline through (w - 1, h - 1)
    // The old objects go back before DeleteObject, because a pen must not be deleted while
    // selected into a device context.
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
  }
  UserControl::OnPaint(dc);
}

// Takes client pixels. Hidden images are passed over, so they neither react to clicks nor show the
// hand; where images overlap, the first in the list wins. Null means no image was hit.
const controls::Image* ucHeader::ImageAt(int x, int y) const {
  for (const controls::Image* image : {&imgLogo, &imgOEM, &imgDonate}) {
    if (!image->Visible()) continue;
    const RECT rc = image->PixelRect();
    const POINT p{x, y};
    if (PtInRect(&rc, p)) return image;
  }
  return nullptr;
}

// Null matches no branch, so a click beside the images does nothing.
void ucHeader::ImageClicked(const controls::Image* image) {
  if (image == &imgLogo) {
    header_shell::Open(basDefender::HomePageAddress());
  } else if (image == &imgDonate) {
    header_shell::Open(basDefender::DonationPageAddress());
  } else if (image == &imgOEM) {
    // The same image shows either a rotating logo or the branding picture; this flag decides whose
    // link a click follows.
    if (basAppLogos::AppLogoFileExists())
      OpenLogoLink();
    else
      basOEM::OpenOEMWebSite();
  }
}

void ucHeader::OnMouseUp(int16_t button, int16_t shift, float x, float y) {
  UserControl::OnMouseUp(button, shift, x, y);
  if (button == controls::kLeftButton)
    ImageClicked(ImageAt(ToPixelsX(x), ToPixelsY(y)));
}

LRESULT ucHeader::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Child windows pass this message up to their parent, so wParam is compared to leave their
  // cursors alone. The message carries no position, hence GetCursorPos.
  if (msg == WM_SETCURSOR && reinterpret_cast<HWND>(wParam) == hwnd() &&
      LOWORD(lParam) == HTCLIENT) {
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(hwnd(), &p);
    if (ImageAt(p.x, p.y)) {
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      // TRUE ends the processing; otherwise the default handling would set the arrow again.
      return TRUE;
    }
  }
  return UserControl::WindowProc(msg, wParam, lParam);
}

// Called from both OnDestroy and the destructor; ended_ makes the second call do nothing.
void ucHeader::End() {
  if (ended_) return;
  ended_ = true;
  if (m_ucmTimer) {
    agLogo.SetAction(anigif::kActionStop);
    m_ucmTimer->SetInterval(0);
    // The tick handler holds a bare this pointer, so it is cut off before the timer is released.
    tick_link_.Disconnect();
    m_ucmTimer.reset();
  }
  tips_.Destroy();
}

void ucHeader::OnDestroy() {
  End();
  UserControl::OnDestroy();
}
