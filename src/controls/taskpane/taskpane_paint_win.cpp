// The task pane's painters: the full pass, the group headers with their
// buttons, the items with their icons and focus box, the child panels, and
// the one procedure every themed element goes through.
#include <algorithm>

#include "controls/base/screen_units.h"
#include "controls/images/picture.h"
#include "controls/taskpane/taskpane.h"
#include "controls/taskpane/taskpane_panel_colours.h"
#include "foundation/error_log.h"

namespace controls {

namespace {

using taskpane::ExplorerGroup;
using taskpane::ExplorerItem;

// The top bit marks a system colour index instead of an RGB value: COLOR_WINDOW, which is 5,
// becomes 0x80000005. GDI does not know this form, so such a value must pass through ResolveColour
// before it reaches a brush, a pen or SetTextColor.
constexpr uint32_t kBtnText = 0x80000000 | COLOR_BTNTEXT;
constexpr uint32_t kHighlight = 0x80000000 | COLOR_HIGHLIGHT;
constexpr uint32_t kHighlightText = 0x80000000 | COLOR_HIGHLIGHTTEXT;
constexpr uint32_t kBtnHighlight = 0x80000000 | COLOR_BTNHIGHLIGHT;
constexpr uint32_t kBtnShadow = 0x80000000 | COLOR_BTNSHADOW;
constexpr uint32_t kBtnFace = 0x80000000 | COLOR_BTNFACE;
constexpr uint32_t kDarkShadow = 0x80000000 | COLOR_3DDKSHADOW;
constexpr uint32_t kWindow = 0x80000000 | COLOR_WINDOW;
constexpr uint32_t kGradientActiveCaption = 0x80000000 | COLOR_GRADIENTACTIVECAPTION;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kMetallicBody = 0xF5F1F0;   // RGB(240, 241, 245)
constexpr uint32_t kHomeSteadBody = 0xECF6F6;  // RGB(246, 246, 236)
// Caption flags: single line, vertically centred, word ellipsis (the
// modify-string flag of the stored value changes only a copy, so it is left out).
constexpr UINT kCaptionFlags = DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS;

void FillBox(HDC dc, int x1, int y1, int x2, int y2, uint32_t colour) {
  // FillRect leaves out the right and bottom edges; the + 1 makes x2 and y2 part of the box, so 0
  // to 67 fills 68 pixels.
  RECT rc{x1, y1, x2 + 1, y2 + 1};
  HBRUSH brush = CreateSolidBrush(ResolveColour(colour));
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}

void Outline(HDC dc, int x1, int y1, int x2, int y2, uint32_t colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, ResolveColour(colour));
  HGDIOBJ old_pen = SelectObject(dc, pen);
  // The null brush leaves the inside untouched, so a frame can go over a body already painted.
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, x1, y1, x2 + 1, y2 + 1);
  SelectObject(dc, old_brush);
  // The pen has to be out of the DC before it is deleted, as a selected GDI object must not be
  // destroyed.
  SelectObject(dc, old_pen);
  DeleteObject(pen);
}

// A one-pixel line from (x1, y1) to (x2, y2), both ends drawn.
void Line(HDC dc, int x1, int y1, int x2, int y2, uint32_t colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, ResolveColour(colour));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  // LineTo stops one pixel short of its end point, so the last pixel is set by hand.
  SetPixel(dc, x2, y2, ResolveColour(colour));
  SelectObject(dc, old);
  DeleteObject(pen);
}

// One stroke of an arrow, relative to the top left corner of a 24-pixel button.
struct Chevron {
  int x1, y1, x2, y2;
};
// The first four strokes form one arrow, two per side to thicken it; the last four repeat them 4
// pixels lower, as (9, 8)-(13, 12) becomes (9, 12)-(13, 16). kUp is built the same way.
constexpr Chevron kDown[8] = {{9, 8, 13, 12},  {10, 8, 13, 11}, {15, 8, 11, 12},
                              {14, 8, 11, 11}, {9, 12, 13, 16}, {10, 12, 13, 15},
                              {15, 12, 11, 16}, {14, 12, 11, 15}};
constexpr Chevron kUp[8] = {{9, 11, 13, 7},  {10, 11, 13, 8}, {15, 11, 11, 7},
                            {14, 11, 11, 8}, {9, 15, 13, 11}, {10, 15, 13, 12},
                            {15, 15, 11, 11}, {14, 15, 11, 12}};

// An expanded group gets the upward arrows, since the next click folds it.
void Chevrons(HDC dc, int x, int y, bool expanded, uint32_t colour) {
  for (const Chevron& c : expanded ? kUp : kDown)
    Line(dc, x + c.x1, y + c.y1, x + c.x2, y + c.y2, colour);
}

// The expand and collapse buttons of the two own-drawn schemes, 17 × 17
// cells: row 0 Metallic, row 1 HomeStead; across, the special group's expand
// and collapse buttons (light chevrons on a dark disc), then an ordinary
// group's (dark chevrons on a light disc).
HBITMAP MakeButtonStrip() {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC, not from the memory DC: a new memory DC holds a monochrome bitmap,
  // and a bitmap compatible with it would have no colours. The size is four cells of 17 by two
  // rows of 17.
  HBITMAP strip = CreateCompatibleBitmap(screen, 68, 34);
  ReleaseDC(nullptr, screen);
  // Either call may have failed alone, so each handle is freed only if it exists, and the caller
  // gets null.
  if (!dc || !strip) {
    if (dc) DeleteDC(dc);
    if (strip) DeleteObject(strip);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(dc, strip);
  struct Row {
    uint32_t back, dark, light, rim;
  };
  const Row kRows[2] = {
      {kMetallicBody, 0x927777, 0xFFFFFF, 0xC7B6B4},   // silver-blue
      {kHomeSteadBody, 0x3B7A6B, 0xFFFFFF, 0x9CC4B5},  // olive-green
  };
  for (int row = 0; row < 2; ++row) {
    const Row& r = kRows[row];
    // The corners outside each disc keep this colour, because DrawButton copies whole square cells
    // onto the header.
    FillBox(dc, 0, row * 17, 67, row * 17 + 16, r.back);
    for (int cell = 0; cell < 4; ++cell) {
      // Cells 0 and 1 belong to the special group, 2 and 3 to ordinary ones; the odd cell of each
      // pair is the expanded state. DrawButton computes its source offset from this same order, so
      // both must change together.
      const bool special = cell < 2, expanded = cell % 2 == 1;
      const int x = cell * 17, y = row * 17;
      HBRUSH brush = CreateSolidBrush(ResolveColour(special ? r.dark : r.light));
      HPEN pen = CreatePen(PS_SOLID, 1, ResolveColour(r.rim));
      HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
      Ellipse(dc, x, y, x + 17, y + 17);
      // Brush and pen leave the DC before they are deleted; each cell makes its own pair, so none
      // may pile up over the eight cells.
      SelectObject(dc, ob);
      SelectObject(dc, op);
      DeleteObject(brush);
      DeleteObject(pen);
      // The chevrons of a 24-pixel button, moved into the 17-pixel cell.
      Chevrons(dc, x - 4, y - 4, expanded, special ? r.light : r.dark);
    }
  }
  // A bitmap can be selected into only one DC at a time, so it is released here; DrawButton later
  // selects it into a DC of its own.
  SelectObject(dc, old);
  DeleteDC(dc);
  return strip;
}

}  // namespace

const PictureRef& isExplorerBar::ButtonStrip() {
  // Built on the first call and shared by every pane afterwards, as a static local is set up once.
  static const PictureRef strip{L"", mDeclares::BitmapToPicture(MakeButtonStrip())};
  return strip;
}

void isExplorerBar::SetThemeApi(taskpane::ThemeApi* api) {
  // Null brings back the platform's theme calls. Only the address is kept, so a given object must
  // outlive its use by the pane.
  theme_ = api ? api : &taskpane::PlatformTheme();
}

// The target is read from the request, not from the pane, because PaintChildPanel points the
// request at a panel for a while.
HDC isExplorerBar::RequestDC() const { return reinterpret_cast<HDC>(ThemeRequest.hDC); }

// Colour and font come from the pane's state, so a caller sets fore_, underline_ and bold first.
// The rectangle is a copy, and DrawTextW may change it without effect on the caller.
void isExplorerBar::DrawCaption(HDC dc, const std::wstring& text, RECT rc, UINT flags) {
  HGDIOBJ old = SelectObject(dc, CurrentFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ResolveColour(fore_));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, flags);
  SelectObject(dc, old);
}

// --- themes ---

void isExplorerBar::DetectTheme() {
  // Opening the theme serves as the test whether visual styles are there at all. The name found
  // here steers every later choice between own drawing, theme calls and the plain look.
  HANDLE theme = theme_->Open(hwnd(), L"ExplorerBar");
  if (!theme) {
    ColorSchemeName = L"Classic";
    return;
  }
  std::wstring colour;
  theme_->CurrentColourName(colour);
  ColorSchemeName = colour;
  theme_->Close(theme);
}

// Draws the element described by ThemeRequest and reports through ThemeDrawn. False tells the
// caller to draw its plain version, which is how the Classic scheme gets its look without touching
// the theme at all.
void isExplorerBar::DrawThemePart() {
  taskpane::ThemeDrawRequest& r = ThemeRequest;
  if (ColorSchemeName == L"Classic") {
    r.ThemeDrawn = false;
    return;
  }
  HWND target = reinterpret_cast<HWND>(r.hWnd);
  HDC dc = RequestDC();
  HANDLE theme = theme_->Open(target, r.ClassList);
  if (!theme) {
    ErrorHook(L"No theme data for class '" + r.ClassList + L"'.  - " +
              std::to_wstring(GetLastError()));
    r.ThemeDrawn = false;
    return;
  }
  r.ThemeDrawn = true;
  const RECT rc{r.Left, r.Top, r.Left + r.Width, r.Top + r.Height};
  const std::wstring part = L"', partId=" + std::to_wstring(r.PartId) +
                            L", stateId=" + std::to_wstring(r.StateId);
  // A failed parent background is only reported; ThemeDrawn turns false below only if the
  // element's own background fails.
  if (FAILED(theme_->DrawParentBackground(target, dc, rc)))
    ErrorHook(L"Failed to parent draw background for class '" + r.ClassList + part);
  if (FAILED(theme_->DrawBackground(theme, dc, r.PartId, r.StateId, rc, rc))) {
    r.ThemeDrawn = false;
    ErrorHook(L"Failed to draw background for class '" + r.ClassList + part);
  }
  if (!r.Text.empty()) {
    RECT tr = rc;
    // Only the left edge of the theme's content area is used; the other three are set from the
    // element itself. An element from 10 to 210 with a right margin of 25 has its text end at 185,
    // clear of the button.
    theme_->ContentRect(theme, dc, r.PartId, r.StateId, rc, tr);
    tr.left += r.TextIndent;
    tr.right = rc.right - r.TextRightMargin;
    tr.top = rc.top;
    tr.bottom = rc.bottom;
    if (UseUxThemeText) {
      theme_->DrawText(theme, dc, r.PartId, r.StateId, r.Text, static_cast<DWORD>(r.TextFlags), tr);
    } else {
      // Part 12 is the special group's header, as DrawSpecialGroupHeader requests it. Other parts
      // use the highlight colour in the normal state 1 and its softened form when hot or pressed.
      if (r.PartId == 12)
        fore_ = kHighlightText;
      else if (r.StateId == 1)
        fore_ = kHighlight;
      else
        fore_ = taskpane::SoftColor(ResolveColour(kHighlight));
      DrawCaption(dc, r.Text, tr, static_cast<UINT>(r.TextFlags) & ~0x10000u);
      // fore_ is shared by all painters, so it goes back to the default text colour.
      fore_ = kBtnText;
    }
  }
  theme_->Close(theme);
  InvalidateRect(target, &rc, FALSE);
}

// Three passes, each one pixel lower and two pixels wider than the last, leave stepped upper
// corners. A header 200 wide starts with 196 pixels in its top row, then 198, then the full 200.
void isExplorerBar::RoundedGradientHeader(const ExplorerGroup& g, uint32_t from, uint32_t to) {
  const int l = g.HeaderLeft, t = g.HeaderTop, r = g.HeaderRight, b = g.HeaderBottom;
  const auto f = static_cast<int32_t>(from), e = static_cast<int32_t>(to);
  DoGradient(f, e, 0, l + 2, t, (r - l) - 4, b - t);
  DoGradient(f, e, 0, l + 1, t + 1, (r - l) - 2, (b - t) - 1);
  DoGradient(f, e, 0, l, t + 2, r - l, (b - t) - 2);
}

// --- headers ---

void isExplorerBar::SetRequest(int32_t part, int32_t state, int32_t left, int32_t top,
                               int32_t width, int32_t height, const std::wstring& text) {
  // Sets only what differs between elements. Target, class, flags and text margins stay from
  // before, and so does ThemeDrawn: the own-drawn schemes skip DrawThemePart and therefore go by
  // the result of the last themed call, such as the pane background in Paint.
  ThemeRequest.PartId = part;
  ThemeRequest.StateId = state;
  ThemeRequest.Left = left;
  ThemeRequest.Top = top;
  ThemeRequest.Width = width;
  ThemeRequest.Height = height;
  ThemeRequest.Text = text;
}

void isExplorerBar::DrawButton(const ExplorerGroup& g, bool special) {
  HDC dc = hDC();
  // The button is 24 pixels wide, so 8 pixels remain between it and the right end of the available
  // width.
  const int bl = AvailableWidth - 32, bt = g.HeaderTop;
  const int expanded = g.Expanded ? -1 : 0;
  // An expanded group asks for the part one lower: 10 instead of 11 for the special group, 6
  // instead of 7 for an ordinary one.
  SetRequest(expanded + (special ? 11 : 7), g.HeaderState, bl, bt, 24, 24, L"");
  // HomeStead takes its special button from the theme, although the strip has cells for it;
  // Metallic uses the strip for both kinds.
  const bool own_strip = ColorSchemeName == L"Metallic" ||
                         (!special && ColorSchemeName == L"HomeStead");
  if (own_strip) {
    // An ordinary expanded group gives 34 + 17 = 51, the left edge of the fourth cell; a special
    // collapsed one gives 0, the first.
    const int x = (special ? 0 : 34) + (g.Expanded ? 17 : 0);
    const int y = ColorSchemeName == L"Metallic" ? 0 : 17;
    HDC src = CreateCompatibleDC(dc);
    const auto& strip = ButtonStrip().picture;
    if (src && strip) {
      HGDIOBJ old = SelectObject(src, strip->Handle());
      // The offset of 4 puts the 17-pixel cell inside the 24-pixel button and matches the shift of
      // 4 with which the strip's chevrons were drawn.
      BitBlt(dc, bl + 4, bt + 4, 17, 17, src, x, y, SRCCOPY);
      SelectObject(src, old);
    }
    if (src) DeleteDC(src);
  } else {
    DrawThemePart();
  }
  if (!ThemeRequest.ThemeDrawn) {
    const uint32_t normal = special ? kHighlight : GroupHeaderBackColor;
    // In the normal state both edge colours equal the plain header's fill, so the frame cannot be
    // seen. Hot puts the light edge on top and left for a raised look; pressed swaps the two for a
    // sunken one.
    uint32_t dark = normal, light = normal;
    if (g.HeaderState == 3) {
      dark = kBtnHighlight;
      light = kBtnShadow;
    } else if (g.HeaderState == 2) {
      dark = kBtnShadow;
      light = kBtnHighlight;
    }
    Line(dc, bl + 4, bt + 20, bl + 20, bt + 20, dark);
    Line(dc, bl + 20, bt + 4, bl + 20, bt + 20, dark);
    Line(dc, bl + 4, bt + 4, bl + 4, bt + 20, light);
    Line(dc, bl + 4, bt + 4, bl + 20, bt + 4, light);
    DrawChevrons(bl, bt, g.Expanded, special ? kWindow : kBtnText);
  }
}

void isExplorerBar::DrawChevrons(int32_t x, int32_t y, bool expanded, uint32_t colour) {
  Chevrons(hDC(), x, y, expanded, colour);
}

// Shared by ordinary groups and the details group. The indent counts only in the plain version;
// the gradient schemes start the caption 12 pixels in for both, and the theme sets its own.
void isExplorerBar::DrawOrdinaryHeader(ExplorerGroup& g, int caption_indent) {
  HDC dc = hDC();
  const int l = g.HeaderLeft, t = g.HeaderTop, r = g.HeaderRight, b = g.HeaderBottom;
  underline_ = false;
  SetBold(true);
  SetRequest(8, g.HeaderState, l, t, r - l, b - t, g.Caption);
  // Clears the indent left by another element, such as the 32 that Paint sets for the pane
  // background.
  ThemeRequest.TextIndent = 0;
  if (ColorSchemeName == L"HomeStead" || ColorSchemeName == L"Metallic") {
    const bool home = ColorSchemeName == L"HomeStead";
    RoundedGradientHeader(g, home ? 0xECFCFF : 0xFFFFFF, home ? 0xB8E7E0 : 0xE0D7D6);
    fore_ = home ? (g.HeaderHover ? kHighlight : kDarkShadow)
                 : (g.HeaderHover ? kDarkShadow : kBtnText);
    underline_ = false;
    SetBold(true);
    // The 25 pixels kept free on the right keep a long caption from running under the button; it
    // ends in an ellipsis instead.
    DrawCaption(dc, g.Caption, {l + 12, t, r - 25, b}, kCaptionFlags);
    fore_ = kBtnText;
    SetBold(false);
  } else {
    DrawThemePart();
  }
  // Must be tested before DrawButton, which makes a request of its own and may change ThemeDrawn.
  if (!ThemeRequest.ThemeDrawn) {
    FillBox(dc, l, t, r, b, GroupHeaderBackColor);
    Outline(dc, l, t, r, b, GroupBorderColor);
    fore_ = kBtnText;
    SetBold(true);
    DrawCaption(dc, g.Caption, {l + caption_indent, t, r - 25, b}, kCaptionFlags);
    fore_ = kBtnText;
    SetBold(false);
  }
  DrawButton(g, false);
  // Right and bottom are drawn pixels here, while InvalidateRect leaves those edges out, hence the
  // + 1.
  RECT rc{l, t, r + 1, b + 1};
  InvalidateRect(hwnd(), &rc, FALSE);
}

void isExplorerBar::DrawGroupHeader(int16_t g) {
  // Number 0 or one past the list must stop here, before it is used as an index.
  if (!GroupExists(g)) return;
  DrawOrdinaryHeader(Groups[static_cast<size_t>(g)], 12);
}

void isExplorerBar::DrawDetailsGroupHeader() { DrawOrdinaryHeader(DetailsGroup, 4); }

void isExplorerBar::DrawSpecialGroupHeader() {
  HDC dc = hDC();
  ExplorerGroup& g = SpecialGroup;
  const int l = g.HeaderLeft, t = g.HeaderTop, r = g.HeaderRight, b = g.HeaderBottom;
  // Each part of the header runs on its own: if one throws, the following ones are still drawn,
  // and nothing is logged.
  const auto step = [](auto&& body) {
    try {
      body();
    } catch (...) {
    }
  };
  step([&] {
    underline_ = false;
    SetBold(true);
    SetRequest(12, g.HeaderState, l, t, r - l, b - t, g.Caption);
    // Makes room for the icon, which covers x 12 to 43: with the header's left edge at 8, the
    // caption starts at 44.
    ThemeRequest.TextIndent = 36;
  });
  step([&] {
    if (ColorSchemeName == L"Metallic") {
      RoundedGradientHeader(g, 0x927777, 0xC7B6B4);
      fore_ = g.HeaderHover ? kBtnFace : kBtnHighlight;
      underline_ = false;
      SetBold(true);
      DrawCaption(dc, g.Caption, {l + 36, t, r - 25, b}, kCaptionFlags);
      fore_ = kBtnText;
      underline_ = true;
      SetBold(false);
    } else {
      DrawThemePart();
    }
  });
  step([&] {
    // This leaves only the present step; button and icon are still drawn below.
    if (ThemeRequest.ThemeDrawn) return;
    FillBox(dc, l, t, r, b, kHighlight);
    fore_ = kHighlightText;
    underline_ = false;
    SetBold(true);
    DrawCaption(dc, g.Caption, {l + 36, t, r - 25, b}, kCaptionFlags);
    fore_ = 0;
    SetBold(false);
  });
  step([&] {
    // The indent belongs to this caption alone and is cleared before the next request.
    ThemeRequest.TextIndent = 0;
    DrawButton(g, true);
  });
  step([&] {
    // Drawn after header and button because it overlaps them: it starts 8 pixels above the
    // header's top edge.
    if (special_icon_.picture) special_icon_.picture->Render(dc, 12, t - 8, 32, 32);
  });
  RECT rc{l, t, r + 1, b + 1};
  InvalidateRect(hwnd(), &rc, FALSE);
}

// --- items ---

void isExplorerBar::DrawItem(int16_t groupIndex, int16_t itemIndex, int16_t mode) {
  // The themed path of DrawOrdinaryHeader leaves bold on, so the items switch it off themselves.
  SetBold(false);
  // Mode 1 is the normal link, 2 the hovered and 3 the pressed one. Mode 0 comes from the full
  // pass and keeps the colour already set.
  if (mode == 1) fore_ = kBtnText;
  if (mode == 2) fore_ = kHighlight;
  if (mode == 3) fore_ = kGradientActiveCaption;
  ExplorerGroup* g = GroupRecord(groupIndex);
  if (!g || itemIndex < 1 || itemIndex > g->ItemCount) return;
  const ExplorerItem& item = g->Items[static_cast<size_t>(itemIndex)];
  HDC dc = hDC();
  // The first 20 pixels belong to the icon, so the caption wraps beside it.
  RECT tr{item.Left + 20, item.Top, AvailableWidth - 12, item.Bottom};
  // Mode 0 needs no cleaning, since Paint has just filled the body.
  if (mode != 0 && groupIndex > 0 && g->Expanded) {
    // A hover or click draws the link again: on its own piece of the group's
    // body, or the caption drawn before (its colour, its underline) stays
    // around the new one and every visited link looks highlighted.
    const int saved = SaveDC(dc);
    // The body is painted in full below so that its fill and border fall as in the full pass, but
    // the clip lets only this item's strip through. The + 1 keeps the bottom row, which a clip
    // rectangle leaves out.
    IntersectClipRect(dc, item.Left, item.Top, AvailableWidth - 12, item.Bottom + 1);
    const int l = g->HeaderLeft, t = g->HeaderBottom, w = g->HeaderRight - g->HeaderLeft;
    FillBox(dc, l, t, l + w, t + g->BodyHeight, GroupBackColor);
    SchemeBody(l, t, w, g->BodyHeight, 5, GroupBorderColor);
    // Takes the clip off again; otherwise the focus box and everything drawn later would be cut to
    // this strip.
    RestoreDC(dc, saved);
  }
  // Must come before tr.bottom is cut to the measured text: DrawFocusBox erases old frames by each
  // item's Bottom, so the frame has to be drawn with the same edge.
  if (groupIndex == CurrentItemGroup && itemIndex == CurrentItemIndex) DrawFocusBox(tr);
  tr.bottom = tr.top + MeasureText(tr.left, tr.right, item.Caption);
  DrawCaption(dc, item.Caption, tr, DT_WORDBREAK);
  InvalidateRect(hwnd(), &tr, FALSE);
  try {
    // The throws lead both cases into the handler that also takes failures of the drawing itself.
    // The caption is already on the pane by then, so an item without a usable icon still shows its
    // text.
    if (ImageListKind != 2 || !image_list_) throw std::runtime_error("no image list");
    // The list draws nothing for an index it lacks: that is a failed icon too.
    if (image_list_->ItemIndex(item.IconIndex) < 0) throw std::runtime_error("no such image");
    image_list_->DrawImage(item.IconIndex, dc, static_cast<int16_t>(item.Left),
                           static_cast<int16_t>(item.Top));
    RECT icon{item.Left, item.Top, item.Left + image_list_->IconSizeX(),
              item.Top + image_list_->IconSizeY()};
    InvalidateRect(hwnd(), &icon, FALSE);
  } catch (...) {
    ErrorHook(L"No Defined Imagelist or invalid Image Index");
    return;
  }
  fore_ = kBtnText;
}

// Keeps at most one frame visible by painting white over the frame position of every item in the
// expanded groups and then drawing the new one.
void isExplorerBar::DrawFocusBox(const RECT& tr) {
  if (!ShowFocusRect) return;
  HDC dc = hDC();
  const auto erase = [&](const ExplorerGroup& g) {
    for (int16_t i = 1; i <= g.ItemCount; ++i) {
      const ExplorerItem& it = g.Items[static_cast<size_t>(i)];
      // These edges must match the frame drawn below. With 200 pixels available, the caller's
      // right edge is 188 and the frame ends at 188 - 9 = 179, the same as 200 - 21 here.
      Outline(dc, it.Left + 19, it.Top - 1, AvailableWidth - 21, it.Bottom + 1, kWhite);
    }
  };
  if (SpecialGroup.Expanded) erase(SpecialGroup);
  for (int16_t g = 1; g <= NumGroups; ++g) {
    const ExplorerGroup& group = Groups[static_cast<size_t>(g)];
    if (group.Expanded && group.Key != taskpane::kDetailsGroupKey) erase(group);
  }
  Outline(dc, tr.left - 1, tr.top - 1, tr.right - 9, tr.bottom + 1, 0xFF0000);  // RGB(0, 0, 255)
  // The erased frames may lie anywhere in the pane, so the whole client area is marked.
  InvalidateRect(hwnd(), nullptr, FALSE);
}

// --- bodies and panels ---

void isExplorerBar::SchemeBody(int l, int t, int w, int h, int32_t part, uint32_t fallback) {
  HDC dc = hDC();
  SetRequest(part, 1, l, t, w, h, L"");
  if (ColorSchemeName == L"Metallic") {
    FillBox(dc, l, t, l + w - 1, t + h, kMetallicBody);
    Outline(dc, l, t, l + w - 1, t + h, kWhite);
  } else if (ColorSchemeName == L"HomeStead") {
    FillBox(dc, l, t, l + w - 1, t + h, kHomeSteadBody);
    Outline(dc, l, t, l + w - 1, t + h, kWhite);
  } else {
    DrawThemePart();
  }
  if (!ThemeRequest.ThemeDrawn) Outline(dc, l, t, l + w, t + h, fallback);
}

// Places the caller's panel under the group's header and paints a matching body into the panel's
// own DC. A collapsed group or one without a panel is left alone; Paint hides the panel of a
// collapsed ordinary group.
void isExplorerBar::PaintChildPanel(int16_t g) {
  const ExplorerGroup* group = GroupRecord(g);
  if (!group || !group->Expanded || !group->ChildPanel) return;
  Surface& panel = *group->ChildPanel;
  const auto step = [](auto&& body) {
    try {
      body();
    } catch (...) {
    }
  };
  step([&] {
    const double tx = TwipsPerPixelX(), ty = TwipsPerPixelY();
    // Header positions are pixels and are multiplied into twips for Move. The width follows the
    // header, while the panel keeps its own height.
    panel.Move(static_cast<float>(group->HeaderLeft * tx),
               static_cast<float>(group->HeaderBottom * ty),
               static_cast<float>((group->HeaderRight - group->HeaderLeft) * tx), panel.Height());
    panel.SetVisible(true);
    // Above the pane, which a panel made after it would otherwise lie under.
    SetWindowPos(panel.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    panel.SetAutoRedraw(true);
  });
  RECT inner{};
  GetClientRect(panel.hwnd(), &inner);
  // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
  const int w = inner.right, h = inner.bottom;
  // The shared request is pointed at the panel so that DrawThemePart paints there. The pane's own
  // target is put back at the end, which is reached because the steps between swallow their
  // exceptions.
  const intptr_t own_dc = ThemeRequest.hDC, own_wnd = ThemeRequest.hWnd;
  HDC dc = panel.hDC();
  ThemeRequest.hDC = reinterpret_cast<intptr_t>(dc);
  ThemeRequest.hWnd = reinterpret_cast<intptr_t>(panel.hwnd());
  SetRequest(5, 1, 0, 0, w, h, L"");
  uint32_t body = kWindow;
  step([&] {
    if (ColorSchemeName == L"Metallic" || ColorSchemeName == L"HomeStead") {
      body = ColorSchemeName == L"Metallic" ? kMetallicBody : kHomeSteadBody;
      FillBox(dc, 0, 0, w - 1, h, body);
      Outline(dc, 0, 0, w - 1, h - 1, kWhite);
    } else if (ColorSchemeName == L"Classic") {
      FillBox(dc, 0, 0, w - 1, h, kWindow);
      Outline(dc, 0, 0, w - 1, h - 1, kBtnFace);
      ThemeRequest.ThemeDrawn = false;
    } else {
      DrawThemePart();
      // The theme gives no colour directly, so it is read from a pixel just painted, 4 in from
      // each edge and thus clear of a thin border.
      body = GetPixel(dc, 4, 4);
    }
  });
  step([&] {
    if (!ThemeRequest.ThemeDrawn) Outline(dc, 0, 0, w, h, GroupBorderColor);
  });
  // The caller's option buttons, labels and check boxes in the panel sit on
  // the body's colour; its other controls keep theirs.
  step([&] {
    // For the special group -1 becomes a huge unsigned value, fails the size test below, and the
    // panel's own name is used.
    const size_t slot = static_cast<size_t>(g);
    const std::wstring tag =
        slot < m_pChild.size() && m_pChild[slot] ? m_pChild[slot]->Tag() : panel.Name();
    HWND form = Host() ? Host()->hwnd() : GetParent(hwnd());
    if (tag.empty() || !form) return;
    // The controls are gathered first and coloured after the walk has ended, so no colour change
    // happens in the middle of it.
    std::vector<HWND> chosen;
    ForEachControl(form, [&](const ControlInfo& c) {
      if (c.container_name == tag &&
          (c.kind == L"OptionButton" || c.kind == L"Label" || c.kind == L"CheckBox"))
        chosen.push_back(c.hwnd);
    });
    for (HWND control : chosen) taskpane::SetPanelControlBackColour(control, body);
  });
  // Comes last, so the refresh shows the body and the new control colours together.
  step([&] { panel.Refresh(); });
  ThemeRequest.hDC = own_dc;
  ThemeRequest.hWnd = own_wnd;
}

// --- the pass ---

void isExplorerBar::Paint() {
  // With updates disabled or no window, nothing happens at all, not even the layout.
  // ClearStructure switches updates on for its repaint because of this test.
  if (!UpdatesEnabled || !hwnd()) return;
  try {
    SetBold(false);
    // The layout runs before any drawing because the painters read their rectangles from the
    // records; the theme is detected next, as each painter compares the scheme name.
    RunLayout();
    DetectTheme();
    HDC dc = hDC();
    RECT outer{};
    GetWindowRect(hwnd(), &outer);
    ThemeRequest.hDC = reinterpret_cast<intptr_t>(dc);
    ThemeRequest.hWnd = reinterpret_cast<intptr_t>(hwnd());
    ThemeRequest.ClassList = L"Explorerbar";
    SetRequest(1, 1, 0, 0, outer.right - outer.left, outer.bottom - outer.top, ThemeRequest.Text);
    ThemeRequest.TextIndent = 32;
    ThemeRequest.TextRightMargin = 25;
    ThemeRequest.TextFlags = 0x40024;
    if (ColorSchemeName == L"Classic")
      Cls();
    else
      DrawThemePart();

    if (SpecialGroupVisible) {
      DrawSpecialGroupHeader();
      ExplorerGroup& s = SpecialGroup;
      if (s.Expanded) {
        const int l = s.HeaderLeft, t = s.HeaderBottom, w = s.HeaderRight - s.HeaderLeft,
                  h = s.BodyHeight;
        SchemeBody(l, t, w, h, 9, kHighlight);
        if (special_background_.picture) {
          // Combined with what is there by AND, stretched inside the outline.
          HDC src = CreateCompatibleDC(dc);
          const auto& pic = special_background_.picture;
          // Only a bitmap picture has a handle that can be selected into a DC; other kinds leave
          // the body plain.
          if (src && pic->Type() == PICTYPE_BITMAP) {
            const SIZE size = pic->SizePixels();
            HGDIOBJ old = SelectObject(src, pic->Handle());
            // With AND, white parts of the picture leave the body as it is and dark parts darken
            // it. The rectangle is one pixel smaller on each side to spare the outline.
            StretchBlt(dc, l + 1, t + 1, w - 2, h - 2, src, 0, 0, size.cx, size.cy, SRCAND);
            SelectObject(src, old);
          }
          if (src) DeleteDC(src);
        }
        for (int16_t i = 1; i <= s.ItemCount; ++i) DrawItem(-1, i, 0);
      }
    }

    // Up to the first expanded group with a panel, an exception ends the whole pass and is logged
    // by the outer handler. After it, a failing group is dropped silently and the next one is
    // still drawn.
    bool skipping = false;
    for (int16_t g = 1; g <= NumGroups; ++g) {
      const auto draw_group = [&] {
        ExplorerGroup& group = Groups[static_cast<size_t>(g)];
        DrawGroupHeader(g);
        if (!group.Expanded) {
          // The panel is a window of its own and would stay over the pane, so a collapsed group
          // has to hide it.
          if (group.ChildPanel) group.ChildPanel->SetVisible(false);
          return;
        }
        if (group.ChildPanel) {
          skipping = true;  // from here on a failing step is skipped
          PaintChildPanel(g);
          // The panel takes the place of the body, so the group's items are not drawn.
          return;
        }
        const int l = group.HeaderLeft, t = group.HeaderBottom,
                  w = group.HeaderRight - group.HeaderLeft, h = group.BodyHeight;
        FillBox(dc, l, t, l + w, t + h, GroupBackColor);
        Outline(dc, l, t, l + w, t + h, GroupBorderColor);
        SchemeBody(l, t, w, h, 5, GroupBorderColor);
        // Items come after the body, whose fill would cover them.
        for (int16_t i = 1; i <= group.ItemCount; ++i) DrawItem(g, i, 0);
      };
      if (!skipping) {
        draw_group();
      } else {
        try {
          draw_group();
        } catch (...) {
        }
      }
    }

    if (DetailsGroupVisible) {
      const auto draw_details = [&] {
        DrawDetailsGroupHeader();
        ExplorerGroup& d = DetailsGroup;
        if (!d.Expanded) return;
        const int l = d.HeaderLeft, t = d.HeaderBottom, w = d.HeaderRight - d.HeaderLeft,
                  h = d.BodyHeight;
        FillBox(dc, l, t, l + w, t + h, GroupBackColor);
        Outline(dc, l, t, l + w, t + h, GroupBorderColor);
        SchemeBody(l, t, w, h, 5, GroupBorderColor);
        const int sw = static_cast<int>(ScaleWidth());
        const RECT text{DetailsTextRect.left, DetailsTextRect.top, DetailsTextRect.right,
                        DetailsTextRect.bottom};
        underline_ = false;
        SetBold(true);
        if (HasDetailsImage) {
          // The title goes below the picture, a square of side sw - 128 drawn from t + 8. With sw
          // at 200 the picture is 72 pixels high and ends at t + 80, and the title starts at t +
          // 83.
          DrawCaption(dc, DetailsTitle, {DetailsTextRect.left, t + 11 + (sw - 128), sw - 128, t + 11 + sw},
                      DT_WORDBREAK);
        } else {
          DrawCaption(dc, DetailsTitle, {DetailsTextRect.left, t + 11, sw - 32, t + 68}, DT_WORDBREAK);
        }
        SetBold(false);
        // Uses the rectangle worked out by the layout, with bold switched off just before, as only
        // the title is bold.
        DrawCaption(dc, DetailsText, text, DT_WORDBREAK);
        InvalidateRect(hwnd(), &text, FALSE);
        if (HasDetailsImage && details_image_.picture)
          details_image_.picture->Render(dc, 64, t + 8, sw - 128, sw - 128);
      };
      if (!skipping) {
        draw_details();
      } else {
        try {
          draw_details();
        } catch (...) {
        }
      }
    }
    // Reached only if nothing escaped above; it brings the finished drawing to the screen in one
    // go.
    Surface::Refresh();
  } catch (...) {
    basCoreEngine::LogCaught(L"(ExplorerBar.Paint)");
  }
}

}  // namespace controls
