/*
 * Paints the frame and its header child and carries out what FrameState answers to the mouse. A
 * property setter stores its value and repaints what depends on it. PaintBody draws the gradient
 * and border and ends by forcing PaintHeader, which otherwise returns at once while
 * header_painted_ is true, so code that changes just the header must clear that flag first. The
 * body gradient is cached in the same way through gradient_built_. Moves over the header start a
 * timer, whose ticks switch the button colour as the pointer enters or leaves.
 */
#include "controls/frames/collapsible_frame.h"

#include <cmath>

#include "controls/base/screen_units.h"
#include "controls/images/picture.h"

namespace controls {

namespace {

using frame_layout::kCollapsedHeight;

constexpr uint32_t kNewHeaderGradientBottom = 0xC06E40;
// The default for both reading and writing this colour. It differs from the 0xC06E40 of scheme 1,
// so a frame loaded without the key has a slightly different header from a newly initialised one.
constexpr uint32_t kAbsentHeaderGradientBottom = 0xC27345;

// A gradient picture of w x h pixels (top row `top`, last row `bottom`).
PictureRef GradientPicture(int w, int h, uint32_t top, uint32_t bottom) {
  const std::vector<uint32_t> pixels = frame_layout::GradientPixels(w, h, top, bottom);
  if (pixels.empty()) return {};
  HBITMAP bitmap = CreateBitmap(w, h, 1, 32, nullptr);
  if (!bitmap) return {};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Rows are padded to 4 bytes, which at 32 bits a pixel adds nothing: a width of 10 gives (320 +
  // 31) / 32 = 10 units, or 40 bytes a row.
  info.bmiHeader.biSizeImage = static_cast<DWORD>(h * ((32 * w + 31) / 32) * 4);
  HDC screen = GetDC(nullptr);
  SetDIBits(screen, bitmap, 0, static_cast<UINT>(h), pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return {L"", mDeclares::BitmapToPicture(bitmap)};
}

// Takes twips and converts both ends to pixels. LineTo leaves out the end pixel, so callers give
// an end one step past the last pixel they want. The old pen goes back before the delete, because
// a pen still selected into a DC must not be deleted.
void DrawLine(HDC dc, Surface& s, uint32_t colour, int x1, int y1, int x2, int y2) {
  HPEN pen = CreatePen(PS_SOLID, 1, ResolveColour(colour));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, s.ToPixelsX(x1), s.ToPixelsY(y1), nullptr);
  LineTo(dc, s.ToPixelsX(x2), s.ToPixelsY(y2));
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

// A row outside 0 to 4 falls back to row 1. The columns must stay in the order of the SchemeColour
// enum, which indexes them everywhere.
const ucFrame::SchemeRow& ucFrame::SchemeColours(int row) {
  static const SchemeRow kRows[5] = {
      {0x000000, 0xAFAFAF, 0xCFCFCF, 0x000000, 0xEFEFEF, 0xFFFFFF, 0xCFCFCF, 0xF8F8F8},
      {0xBB6132, 0xFFFFFF, 0xCF9365, 0xFFFFFF, 0xEBC2A5, 0xFFFFFF, 0xC06E40, 0xF8E9DE},
      {0x447864, 0x74AA9B, 0x74AA9B, 0x447864, 0xE3EFEC, 0xFFFFFF, 0x79B1A2, 0xE3EFEC},
      {0x7E6666, 0xBBA9A8, 0xBBA9A8, 0x7E6666, 0xF2EBEC, 0xFFFFFF, 0xD7C3C6, 0xF5F0F0},
      {0x759797, 0xCFCFCF, 0x80A7BF, 0x759797, 0xF8FAFA, 0xFFFFFF, 0x90ABAB, 0xE0E7E7},
  };
  return kRows[row < 0 || row > 4 ? 1 : row];
}

ucFrame::ucFrame() = default;

// Stops the timer here as well as in OnDestroy, so that no tick reaches a frame being torn down,
// whichever of the two comes first.
ucFrame::~ucFrame() { tmrMouseMove.SetEnabled(false); }

void ucFrame::OnDestroy() { tmrMouseMove.SetEnabled(false); }

// Creates the header once, as soon as the frame has a window; InitProperties, ReadProperties and
// OnResize all call it, as any of them may be first. The flag is set before the work, so a nested
// call during creation returns at once.
void ucFrame::MakeChildren() {
  if (children_made_ || !hwnd()) return;
  children_made_ = true;
  // The inset of 15 on each side leaves the border visible: a frame 4800 wide gets a header of
  // 4770. The top inset plus the header's 300 makes the collapsed height of 315.
  picHeader.Create(nullptr, this, L"picHeader", 15, 15, std::max(0.0f, Width() - 30), 300);
  picHeader.SetBorderStyle(0);
  picHeader.SetAutoRedraw(true);
  picHeader.SetVisible(true);
  tmrMouseMove.SetEnabled(false);
  tmrMouseMove.SetInterval(10);
  // Stays hidden: PaintHeader renders the picture itself and uses this control just for the
  // picture's width.
  imgFramePic.SetVisible(false);
  header_move_ = picHeader.MouseMove.Subscribe(
      [this](int16_t, int16_t, float x, float) { HeaderMove(x); });
  header_click_ = picHeader.Click.Subscribe([this] { HeaderClick(); });
  tick_ = tmrMouseMove.Timer.Subscribe([this] { HoverTick(); });
}

void ucFrame::InitProperties() {
  SetAutoRedraw(true);
  state_ = {};
  state_.expanded = true;
  display_picture_ = enable_gradient_ = false;
  bold_ = italic_ = strike_ = underline_ = false;
  font_size_ = 8;
  scheme_ = 1;
  colours_ = SchemeColours(1);
  current_button_colour_ = colours_[kButtonColor];
  caption_ = AmbientDisplayName();
  MakeChildren();
  picHeader.SetForeColor(colours_[kForeColor]);
  FontDescription font = picHeader.Font().Description();
  font.Size = 8;
  picHeader.SetFont(font);
}

// Loads the stored state, then lets OnResize place the header and paint with the final values. The
// scheme goes first because it fills the whole colour row; the single colours read after it
// replace its entries.
void ucFrame::ReadProperties(const PropertyBag& bag) {
  SetAutoRedraw(true);
  MakeChildren();
  scheme_ = bag.ReadLong(L"ColorScheme", 1);
  ApplyScheme();
  SetBackColor(bag.ReadColour(L"BackColor", 0x8000000F));
  colours_[kBorderColor] = bag.ReadColour(L"BorderColor", 0xCF9365);
  state_.button = bag.ReadBool(L"Button", false);
  colours_[kButtonColor] = bag.ReadColour(L"ButtonColor", 0xBB6132);
  colours_[kButtonHighlightColor] = bag.ReadColour(L"ButtonHighlightColor", 0xFFFFFF);
  state_.button_pin = bag.ReadBool(L"ButtonPin", false);
  caption_ = bag.ReadText(L"Caption", AmbientDisplayName());
  display_picture_ = bag.ReadBool(L"DisplayPicture", false);
  SetEnabled(bag.ReadBool(L"Enabled", false));
  // A disabled frame takes the disabled row here, over the border and button colours just read.
  // The text and gradient colours are read further down and so come from the bag again.
  if (!Enabled()) ApplyScheme();
  enable_gradient_ = bag.ReadBool(L"EnableGradient", false);
  state_.expanded = bag.ReadBool(L"Expanded", true);
  FontDescription font = AmbientFont().Description();
  // Just the name is taken from the stored font; size and styles have keys of their own and are
  // applied by PaintHeader.
  if (bag.Contains(L"Font")) font.Name = bag.ReadFont(L"Font", font).Name;
  picHeader.SetFont(font);
  bold_ = bag.ReadBool(L"FontBold", false);
  italic_ = bag.ReadBool(L"FontItalic", false);
  font_size_ = bag.ReadDouble(L"FontSize", 0);
  strike_ = bag.ReadBool(L"FontStrikethru", false);
  underline_ = bag.ReadBool(L"FontUnderline", false);
  colours_[kForeColor] = bag.ReadColour(L"ForeColor", 0xFFFFFF);
  picHeader.SetForeColor(colours_[kForeColor]);
  state_.pinned = bag.ReadBool(L"FramePinned", false);
  colours_[kGradientBottom] = bag.ReadColour(L"GradientBottom", 0xEBC2A5);
  colours_[kGradientTop] = bag.ReadColour(L"GradientTop", 0xFFFFFF);
  colours_[kHeaderGradientBottom] =
      bag.ReadColour(L"HeaderGradientBottom", kAbsentHeaderGradientBottom);
  colours_[kHeaderGradientTop] = bag.ReadColour(L"HeaderGradientTop", 0xF8E9DE);
  picture_ = ResolvePicture(bag.ReadPicture(L"Picture"));
  imgFramePic.SetPicture(picture_);
  OnResize();
}

// The last argument of each write is the default that ReadProperties uses for the same key. Change
// the two together, or a value equal to the default may not survive a save and load.
void ucFrame::WriteProperties(PropertyBag& bag) const {
  bag.WriteColour(L"BackColor", BackColor(), 0x8000000F);
  bag.WriteColour(L"BorderColor", colours_[kBorderColor], 0xCF9365);
  bag.WriteBool(L"Button", state_.button, false);
  bag.WriteColour(L"ButtonColor", colours_[kButtonColor], 0xBB6132);
  bag.WriteColour(L"ButtonHighlightColor", colours_[kButtonHighlightColor], 0xFFFFFF);
  bag.WriteBool(L"ButtonPin", state_.button_pin, false);
  bag.WriteLong(L"ColorScheme", scheme_, 1);
  bag.WriteText(L"Caption", caption_, AmbientDisplayName());
  bag.WriteBool(L"DisplayPicture", display_picture_, false);
  bag.WriteBool(L"Enabled", Enabled(), false);
  bag.WriteBool(L"EnableGradient", enable_gradient_, false);
  bag.WriteBool(L"Expanded", state_.expanded, true);
  auto& header = const_cast<PictureBox&>(picHeader);
  // Size and styles are written from the header's live font, to which PaintHeader has applied the
  // stored fields.
  const FontDescription& font = header.Font().Description();
  FontDescription absent = const_cast<ucFrame*>(this)->AmbientFont().Description();
  bag.WriteFont(L"Font", font, absent);
  bag.WriteBool(L"FontBold", font.Bold, false);
  bag.WriteColour(L"ForeColor", colours_[kForeColor], 0xFFFFFF);
  bag.WriteBool(L"FontItalic", font.Italic, false);
  bag.WriteDouble(L"FontSize", font.Size, 0);
  bag.WriteBool(L"FontStrikethru", font.Strikethrough, false);
  bag.WriteBool(L"FontUnderline", font.Underline, false);
  bag.WriteBool(L"FramePinned", state_.pinned, false);
  bag.WriteColour(L"GradientBottom", colours_[kGradientBottom], 0xEBC2A5);
  bag.WriteColour(L"GradientTop", colours_[kGradientTop], 0xFFFFFF);
  bag.WriteColour(L"HeaderGradientBottom", colours_[kHeaderGradientBottom],
                  kAbsentHeaderGradientBottom);
  bag.WriteColour(L"HeaderGradientTop", colours_[kHeaderGradientTop], 0xF8E9DE);
  bag.WritePicture(L"Picture", picture_);
}

// Disabled wins over the chosen scheme. A scheme outside 0 to 4 leaves the colours as they are,
// while a valid one overwrites the whole row, including colours set one by one. The hover colour
// starts again from the plain button colour.
void ucFrame::ApplyScheme() {
  const int row = !Enabled() ? 4 : scheme_;
  if (row >= 0 && row <= 4) colours_ = SchemeColours(row);
  current_button_colour_ = colours_[kButtonColor];
}

void ucFrame::DropGradient() {
  if (!enable_gradient_) return;
  gradient_built_ = false;
  SetPicture({});
}

void ucFrame::SetColour(SchemeColour which, uint32_t colour) {
  colours_[which] = colour;
  // Indexed by the enum, so the order must match it.
  static const wchar_t* kNames[] = {L"ButtonColor",    L"ButtonHighlightColor", L"BorderColor",
                                    L"ForeColor",      L"GradientBottom",       L"GradientTop",
                                    L"HeaderGradientBottom", L"HeaderGradientTop"};
  PropertyChanged(kNames[which]);
  switch (which) {
    case kForeColor:
      picHeader.SetForeColor(colour);
      return;
    case kGradientTop:
    case kGradientBottom:
      // The cached picture has to go first, since PaintBody builds a new one only when
      // gradient_built_ is false.
      DropGradient();
      PaintBody();
      return;
    case kHeaderGradientTop:
    case kHeaderGradientBottom:
      picHeader.Cls();
      // Without this PaintHeader would return at once; the body does not use these two colours and
      // is left alone.
      header_painted_ = false;
      PaintHeader();
      return;
    default:
      if (which == kButtonColor) current_button_colour_ = colour;
      PaintBody();
  }
}

void ucFrame::SetFrameBackColor(uint32_t colour) {
  SetBackColor(colour);
  PropertyChanged(L"BackColor");
  PaintBody();
}

void ucFrame::SetButton(bool on) {
  state_.button = on;
  PropertyChanged(L"Button");
  PaintBody();
}

void ucFrame::SetButtonPin(bool on) {
  state_.button_pin = on;
  PropertyChanged(L"ButtonPin");
  PaintBody();
}

void ucFrame::SetFramePinned(bool on) {
  state_.pinned = on;
  PropertyChanged(L"FramePinned");
  PaintBody();
}

void ucFrame::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  PropertyChanged(L"Caption");
  PaintBody();
}

void ucFrame::SetCOLORSCHEME(int32_t scheme) {
  scheme_ = scheme;
  ApplyScheme();
  DropGradient();
  PaintBody();
}

void ucFrame::SetFrameEnabled(bool on) {
  SetEnabled(on);
  // Passes the state to the direct children but skips the header. A child that was disabled on its
  // own comes back enabled with the frame.
  for (HWND child = GetWindow(hwnd(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (child != picHeader.hwnd()) EnableWindow(child, on);
  // Must follow SetEnabled, because the row is picked from Enabled().
  ApplyScheme();
  DropGradient();
  PropertyChanged(L"Enabled");
  PaintBody();
}

void ucFrame::SetEnableGradient(bool on) {
  // DropGradient does nothing once the flag is off, so the old picture must be removed before the
  // flag changes.
  if (!on) DropGradient();
  enable_gradient_ = on;
  ApplyScheme();
  PropertyChanged(L"EnableGradient");
  PaintBody();
}

void ucFrame::SetExpanded(bool on) {
  state_.expanded = on;
  PropertyChanged(L"Expanded");
  // A pinned frame keeps its height, though the flag and the header are still updated.
  if (!state_.pinned) SetHeight(on ? static_cast<float>(state_.expanded_height) : kCollapsedHeight);
  header_painted_ = false;
  PaintHeader();
}

void ucFrame::SetDisplayPicture(bool on) {
  display_picture_ = on;
  PropertyChanged(L"DisplayPicture");
  OnResize();
}

void ucFrame::SetFramePicture(const PictureRef& picture) {
  picture_ = ResolvePicture(picture);
  imgFramePic.SetPicture(picture_);
  PropertyChanged(L"Picture");
  // Setting a picture also turns its display on.
  display_picture_ = true;
  OnResize();
  header_painted_ = false;
  PaintHeader();
}

void ucFrame::SetHeaderFont(const FontDescription& font) {
  picHeader.SetFont(font);
  // PaintHeader rebuilds the font from these fields on each paint, so without the copies the new
  // styles and size would be lost at once.
  bold_ = font.Bold;
  italic_ = font.Italic;
  font_size_ = font.Size;
  strike_ = font.Strikethrough;
  underline_ = font.Underline;
  PropertyChanged(L"Font");
  OnResize();
}

void ucFrame::SetFontSize(double size) {
  font_size_ = size;
  header_painted_ = false;
  PaintHeader();
}

void ucFrame::OnResize() {
  MakeChildren();
  if (!picHeader.hwnd()) return;
  picHeader.Move(15, 15, std::max(0.0f, Width() - 30), 300);
  // Raises the header above its sibling controls, so none of them covers it, without moving focus.
  SetWindowPos(picHeader.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The picture was built for the old pixel size.
  if (enable_gradient_) gradient_built_ = false;
  // The collapsed height in whole pixels counts as collapsed at any density.
  if (PlaceToPixelsY(Height()) != PlaceToPixelsY(kCollapsedHeight)) state_.Resized(Height());
  PaintBody();
  UserControl::OnResize();
}

void ucFrame::PaintBody() {
  if (!hwnd()) return;
  if (enable_gradient_ && !gradient_built_) {
    gradient_built_ = true;
    const int w = static_cast<int>(std::lround(Width() / TwipsPerPixelX()));
    const int h = static_cast<int>(std::lround(Height() / TwipsPerPixelY()));
    SetPicture(GradientPicture(w, h, colours_[kGradientTop], colours_[kGradientBottom]));
  }
  Cls();
  HDC dc = hDC();
  const int w = static_cast<int>(std::lround(ScaleWidth())),
            h = static_cast<int>(std::lround(ScaleHeight()));
  const uint32_t border = colours_[kBorderColor];
  DrawLine(dc, *this, border, 0, 0, w, 0);
  // The right and bottom lines sit 15 twips inside, since the edge itself is just outside the
  // drawing area: a height of 2400 puts the bottom line at 2385.
  DrawLine(dc, *this, border, 0, h - 15, w, h - 15);
  DrawLine(dc, *this, border, 0, 0, 0, h);
  DrawLine(dc, *this, border, w - 15, 0, w - 15, h);
  Refresh();
  header_painted_ = false;
  PaintHeader();
}

// Redraws the header from scratch in layers: gradient, picture and caption, pin, chevrons, then
// the line near the bottom. Later layers lie over earlier ones, so the order matters.
void ucFrame::PaintHeader() {
  if (header_painted_ || !picHeader.hwnd()) return;
  PictureBox& header = picHeader;
  const int w = static_cast<int>(std::lround(header.ScaleWidth()));
  const int h = static_cast<int>(std::lround(header.ScaleHeight()));
  header.SetPicture(GradientPicture(header.ToPixelsX(w), header.ToPixelsY(h),
                                    colours_[kHeaderGradientTop], colours_[kHeaderGradientBottom]));
  header.Cls();
  FontDescription font = header.Font().Description();
  font.Bold = bold_;
  font.Italic = italic_;
  // Zero means that no size was stored; this paint keeps the size the header's font already has.
  if (font_size_ != 0)
    font.Size = font_size_;
  else
    font_size_ = 8;  // applied at the next paint
  font.Strikethrough = strike_;
  font.Underline = underline_;
  // Set only on a difference, so an ordinary repaint does not replace the font.
  if (!(font == header.Font().Description())) header.SetFont(font);
  HDC dc = header.hDC();
  int text_x = 75;
  if (display_picture_ && picture_.picture) {
    picture_.picture->Render(dc, header.ToPixelsX(15), header.ToPixelsY(15));
    // The caption starts 75 twips after the picture's width: a picture 240 wide moves it from 75
    // to 315.
    text_x = static_cast<int>(imgFramePic.Width()) + 75;
  }
  const int text_y = static_cast<int>((h - header.TextHeight(caption_)) / 2);
  HGDIOBJ old_font = SelectObject(dc, header.FontHandle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ResolveColour(colours_[kForeColor]));
  TextOutW(dc, header.ToPixelsX(text_x), header.ToPixelsY(text_y), caption_.c_str(),
           static_cast<int>(caption_.size()));
  SelectObject(dc, old_font);
  if (state_.button_pin) {
    // Just the part under the pointer follows the hover colour; the other keeps the plain one.
    const uint32_t c = state_.over_pin ? current_button_colour_ : colours_[kButtonColor];
    for (const auto& l : frame_layout::PinLines(w, state_.button, state_.pinned))
      DrawLine(dc, header, c, l.x1, l.y1, l.x2, l.y2);
  }
  if (state_.button) {
    const uint32_t c = state_.over_button ? current_button_colour_ : colours_[kButtonColor];
    // Compares the real height and not the expanded flag, so a frame the host has resized still
    // shows the right direction.
    const bool up = static_cast<int>(std::lround(Height())) == state_.expanded_height;
    for (const auto& l : frame_layout::ChevronLines(w, up))
      DrawLine(dc, header, c, l.x1, l.y1, l.x2, l.y2);
  }
  // With a header 300 high the line is at 270, the second pixel row from the bottom at 15 twips a
  // pixel.
  DrawLine(dc, header, BackColor(), 0, h - 30, w, h - 30);
  header.Refresh();
  header.SetForeColor(colours_[kForeColor]);
  header_painted_ = true;
}

void ucFrame::HeaderMove(float x) {
  const int w = static_cast<int>(std::lround(picHeader.ScaleWidth()));
  if (!state_.MouseOver(x, w)) return;
  // No move arrives once the pointer has left the header, so the timer has to notice that.
  tmrMouseMove.SetEnabled(true);
  header_painted_ = false;
  PaintHeader();
}

// Compares the window under the pointer with the header and repaints only when the colour must
// change, so most ticks cost little. If the position cannot be read, the look stays as it is.
void ucFrame::HoverTick() {
  POINT p;
  if (!GetCursorPos(&p)) return;
  const uint32_t wanted = WindowFromPoint(p) == picHeader.hwnd() ? colours_[kButtonHighlightColor]
                                                                 : colours_[kButtonColor];
  if (current_button_colour_ == wanted) return;
  current_button_colour_ = wanted;
  header_painted_ = false;
  PaintHeader();
}

void ucFrame::HeaderClick() {
  const frame_layout::FrameState::Click click =
      state_.HeaderClick(static_cast<int>(std::lround(Height())));
  // The resize comes first, so that ButtonClicked handlers see the new height and the repaint
  // below picks the chevrons by it.
  if (click.resize) SetHeight(static_cast<float>(click.new_height));
  if (click.button_clicked) ButtonClicked.Raise();
  if (click.repaint) {
    header_painted_ = false;
    PaintHeader();
  }
  // Reported on each header click, even when a pinned frame or a click on the pin leaves the
  // height alone.
  PropertyChanged(L"Expanded");
  Click.Raise();
}

}  // namespace controls
