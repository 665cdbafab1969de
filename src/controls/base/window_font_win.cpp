/*
 * Builds a GDI font from a font description at the screen's density; the caller owns the handle
 * and frees it with DeleteObject.
 */
#include "controls/base/window_font.h"

#include <cmath>

#include "controls/base/screen_units.h"

namespace controls {

HFONT CreateWindowFont(HWND hwnd, const FontDescription& d, bool with_charset) {
  (void)hwnd;  // a window's density is the screen's
  const int dpi = LogicalDpiY();
  LOGFONTW lf{};
  // A size of 12 at 96 pixels per inch gives -16; a negative height means character height without
  // internal leading.
  lf.lfHeight = -MulDiv(static_cast<int>(std::lround(d.Size)), dpi, 72);
  lf.lfWeight = d.Bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = d.Italic;
  lf.lfUnderline = d.Underline;
  lf.lfStrikeOut = d.Strikethrough;
  lf.lfCharSet = with_charset ? static_cast<BYTE>(d.Charset) : 0;
  lstrcpynW(lf.lfFaceName, d.Name.c_str(), LF_FACESIZE);
  return CreateFontIndirectW(&lf);
}

}  // namespace controls
