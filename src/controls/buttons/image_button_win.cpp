#include "controls/buttons/image_button.h"

#include "controls/base/screen_units.h"
#include "controls/buttons/hand_cursor.h"
#include "foundation/text_codec.h"

namespace controls {

void ucImageButton::Build() {
  Surface::SetBackColor(0x80000005);
  SetAutoRedraw(true);
  FontDescription font = Font().Description();
  font.Name = L"Tahoma";
  font.Size = 9;
  SetFont(font);
  imgLogo.Create(nullptr, this, L"imgLogo", 0, 0, 480, 480);
  imgLogo.SetBorderStyle(0);
  imgLogo.SetBackColor(BackColor());
  logo_click_ = imgLogo.Click.Subscribe([this] { Click.Raise(); });
  basHelper::SetHandCursor(*this);
  basHelper::SetHandCursor(imgLogo);
}

void ucImageButton::SetTitle(const std::wstring& title) {
  Cls();
  HDC dc = hDC();
  if (!dc) return;
  // ANSI text (code page 936), as the title has always been drawn.
  const std::string ansi = text::ToAnsi(title);
  // Placed for 96 DPI (15 twips a pixel) beside the 480-twip picture; scaled
  // with the screen so the picture, wider in pixels at higher DPI, never
  // covers the title.
  auto x = [](int px) { return static_cast<LONG>(px * 15.0 / TwipsPerPixelX() + 0.5); };
  auto y = [](int px) { return static_cast<LONG>(px * 15.0 / TwipsPerPixelY() + 0.5); };
  RECT rc{x(36), y(8), x(100), y(24)};
  DrawTextA(dc, ansi.c_str(), static_cast<int>(ansi.size()), &rc, 0);
  Refresh();
}

void ucImageButton::SetLogo(const PictureRef& picture) { imgLogo.SetPicture(picture); }

void ucImageButton::SetBackColor(uint32_t colour) {
  Surface::SetBackColor(colour);
  imgLogo.SetBackColor(colour);
}

}  // namespace controls
