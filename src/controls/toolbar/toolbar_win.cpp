/*
 * Builds a common-controls toolbar as a child of the control's own window and turns its messages
 * into the control's events. Initialize creates the window and image list, applies the font and
 * then starts the subclassing that delivers those messages. Captions, images and states live in
 * the toolbar and are read and written by message, while tips and tags sit in two vectors indexed
 * by identifier minus 1. Clicks, hot-tracking, drop-downs and tip requests arrive at the parent,
 * where zSubclass_Proc takes them and hands notifications to OnNotify. The control frees its font,
 * its own image list and the greyed copy, but not a shared list.
 */
#include "controls/toolbar/toolbar.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "controls/base/screen_units.h"
#include "controls/base/window_font.h"
#include "controls/base/window_place.h"

namespace controls {

namespace {

// Longest tip or tag kept, in UTF-16 units; Cut drops the rest without notice.
constexpr size_t kMaxTip = 80;

std::wstring Cut(const std::wstring& text) { return text.substr(0, kMaxTip); }

// The greyed copy of every image as the toolbar's disabled list (kept by
// the toolbar window), made again when the images changed: a disabled
// button then shows its icon greyed, not the platform's embossed silhouette
// (a grey block for a filled icon). Each image drawn on white and on black
// gives its colours and coverage; the copy is its grey, lightened towards
// the button face, with the same mask.
void MakeDisabledImages(HWND toolbar, HIMAGELIST images) {
  if (!toolbar || !images) return;
  const int count = ImageList_GetImageCount(images);
  HIMAGELIST before =
      reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETDISABLEDIMAGELIST, 0, 0));
  // The image count is the test for a change: with 3 greyed copies and a fourth icon added since,
  // the next call makes all 4 again.
  if (before && ImageList_GetImageCount(before) == count) return;
  int cx = 0, cy = 0;
  if (count == 0 || !ImageList_GetIconSize(images, &cx, &cy) || cx <= 0 || cy <= 0) return;
  HIMAGELIST made = ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, count, 0);
  if (!made) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = cx;
  // A negative height stores the rows top-down, so pixel p is at column p % cx and row p / cx, the
  // same order as the mask's rows. At 32 bits a pixel the rows have no padding.
  info.bmiHeader.biHeight = -cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  void* on_white_bits = nullptr;
  void* on_black_bits = nullptr;
  HBITMAP on_white = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &on_white_bits, nullptr, 0);
  HBITMAP on_black = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &on_black_bits, nullptr, 0);
  HBITMAP mask = CreateBitmap(cx, cy, 1, 1, nullptr);
  // The mask's rows as the platform keeps a 1-bit bitmap (each row padded to
  // 16 bits, set = white): written whole, not a pixel at a time, which costs
  // a call into the graphics layer per pixel.
  const int mask_stride = (cx + 15) / 16 * 2;
  // At cx 20 the stride is (20 + 15) / 16 * 2 = 4 bytes, at cx 16 it is 2; a 20 by 20 mask
  // therefore takes 80 bytes.
  std::vector<uint8_t> mask_bits(static_cast<size_t>(mask_stride) * static_cast<size_t>(cy));
  const uint32_t face = GetSysColor(COLOR_BTNFACE);
  const int face_grey = (GetRValue(face) * 30 + GetGValue(face) * 59 + GetBValue(face) * 11) / 100;
  // Stays true only while each step succeeds. A failure ends the loop, and the partial list is
  // destroyed instead of being given to the toolbar, whose images must match the normal ones index
  // for index.
  bool whole = on_white && on_black && mask && dc;
  for (int i = 0; whole && i < count; ++i) {
    const auto draw = [&](HBITMAP target, COLORREF back) {
      HGDIOBJ old = SelectObject(dc, target);
      HBRUSH brush = CreateSolidBrush(back);
      RECT rc{0, 0, cx, cy};
      FillRect(dc, &rc, brush);
      DeleteObject(brush);
      ImageList_Draw(images, i, dc, 0, 0, ILD_NORMAL);
      // GDI may still hold the drawing in its batch; the pixels are read straight from memory
      // below, so it has to be finished first.
      GdiFlush();
      // The bitmap must be out of the device context before ImageList_Add takes it.
      SelectObject(dc, old);
    };
    draw(on_white, RGB(255, 255, 255));
    draw(on_black, RGB(0, 0, 0));
    auto* white = static_cast<uint32_t*>(on_white_bits);
    auto* black = static_cast<uint32_t*>(on_black_bits);
    std::fill(mask_bits.begin(), mask_bits.end(), uint8_t{0});
    for (int p = 0; p < cx * cy; ++p) {
      // A half-covered pixel may read 178 on white and 50 on black: 255 - (178 - 50) gives a cover
      // of 127. An opaque pixel reads the same on both and gives 255; an untouched one gives 0.
      // Green alone is enough, since both backgrounds are neutral.
      const uint32_t w = white[p], b = black[p];
      // Coverage: how much of the background the image hides.
      const int cover = 255 - (static_cast<int>((w >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF));
      const int grey = ((b >> 16 & 0xFF) * 30 + (b >> 8 & 0xFF) * 59 + (b & 0xFF) * 11) / 100;
      // On black the colour is already dimmed by its coverage, so dividing restores it: grey 50 at
      // cover 127 becomes 100. Zero coverage would divide by zero and takes the face's grey
      // instead.
      const int seen = cover > 0 ? std::min(255, grey * 255 / cover) : face_grey;
      // One third image, two thirds face, then a little brighter. With a face grey of 240, black
      // gives 184, 100 gives 217, and white gives 269, which the clamp brings to 255.
      const int light = (seen + 2 * face_grey) / 3 + 24;
      const uint32_t v = static_cast<uint32_t>(std::clamp(light, 0, 255));
      // The mask has one bit a pixel, so partial coverage is decided here: from 96 up the pixel is
      // opaque, below it is transparent and must be black under its set mask bit. The result
      // overwrites the black rendering, whose old value is already in b.
      black[p] = cover >= 96 ? (v << 16 | v << 8 | v) : 0;
      if (cover < 96) {
        const int x = p % cx, y = p / cx;
        // The leftmost pixel is the highest bit: x = 10 falls in byte 1 of its row, as 0x80 >> 2 =
        // 0x20.
        mask_bits[static_cast<size_t>(y * mask_stride + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
    // The image list copies both bitmaps, so the same pair serves the next image.
    whole = SetBitmapBits(mask, static_cast<LONG>(mask_bits.size()), mask_bits.data()) != 0 &&
            ImageList_Add(made, on_black, mask) >= 0;
  }
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(on_white), static_cast<HGDIOBJ>(on_black),
                    static_cast<HGDIOBJ>(mask)})
    if (o) DeleteObject(o);
  if (dc) DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  if (!whole) {
    ImageList_Destroy(made);
    return;
  }
  // The toolbar does not own its lists. The old one is destroyed only after the new one has taken
  // its place.
  SendMessageW(toolbar, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(made));
  if (before) ImageList_Destroy(before);
}

}  // namespace

ucToolbar::ucToolbar() = default;

ucToolbar::~ucToolbar() {
  if (!initialised_) return;
  // Stopped first, so that messages sent while the toolbar is torn down no longer reach this
  // object.
  Subclass_StopAll();
  if (font_) DeleteObject(font_);
  if (images_ && !shared_images_) ImageList_Destroy(images_);
  HIMAGELIST disabled = nullptr;
  if (toolbar_ && IsWindow(toolbar_)) {
    // The window is the only holder of the greyed list's handle, so it is asked before it is
    // destroyed; the list itself goes afterwards.
    disabled = reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar_, TB_GETDISABLEDIMAGELIST, 0, 0));
    DestroyWindow(toolbar_);
  }
  if (disabled) ImageList_Destroy(disabled);
}

bool ucToolbar::Initialize(int32_t image_size, bool flat, bool list, bool divider) {
  if (initialised_ || !hwnd()) return false;
  bool made = false;
  for (int attempt = 0; attempt < 3 && !made; ++attempt)
    made = CreateToolbar(image_size, flat, list, divider);
  if (!made) return false;
  initialised_ = true;
  FollowFont(&AmbientFont());
  font_link_ = Font().FontChanged.Subscribe([this](const std::wstring&) { ApplyFont(); });
  // The subscription covers only later changes, so the current font is applied once by hand.
  ApplyFont();
  // The control's window is subclassed, not the toolbar's, because a toolbar sends WM_COMMAND and
  // WM_NOTIFY to its parent.
  thunk_.Subclass_Start(hwnd());
  for (UINT msg : {WM_SIZE, WM_NOTIFY, WM_COMMAND, WM_ERASEBKGND})
    thunk_.Subclass_AddMsg(hwnd(), msg, MSG_BEFORE);
  return true;
}

bool ucToolbar::CreateToolbar(int32_t image_size, bool flat, bool list, bool divider) {
  RECT rc;
  GetClientRect(hwnd(), &rc);
  // With CCS_NORESIZE the toolbar does not size itself; the WM_SIZE handler does it. The window
  // starts hidden and is shown once it is set up.
  DWORD style = WS_CHILD | CCS_NORESIZE | TBSTYLE_TOOLTIPS | (flat ? TBSTYLE_FLAT : 0) |
                (list ? TBSTYLE_LIST : 0) | (divider ? 0 : CCS_NODIVIDER);
  toolbar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", style, 0, 0, rc.right, rc.bottom, hwnd(),
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!toolbar_) return false;
  // Failing here is not fatal: the toolbar then works without images, and AddBitmap and AddIcon
  // answer 0.
  for (int attempt = 0; attempt < 5 && !images_; ++attempt)
    images_ = ImageList_Create(image_size, image_size, ILC_COLORDDB | ILC_MASK, 0, 0);
  if (images_) SendMessageW(toolbar_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_));
  // The structure size and the bitmap size must be set before the first button is added.
  SendMessageW(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageW(toolbar_, TB_SETBITMAPSIZE, 0, MAKELPARAM(image_size, image_size));
  SendMessageW(toolbar_, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  ShowWindow(toolbar_, SW_SHOW);
  return true;
}

void ucToolbar::ApplyFont() {
  if (!toolbar_) return;
  HFONT font = CreateWindowFont(hwnd(), Font().Description(), true);
  // The toolbar uses the font without owning it, so it gets the new one before the old one is
  // deleted.
  SendMessageW(toolbar_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (font_) DeleteObject(font_);
  font_ = font;
}

int32_t ucToolbar::AddBitmap(HBITMAP bitmap, int32_t mask_colour) {
  if (!toolbar_ || !images_ || shared_images_) return 0;
  // A failed add answers -1, whereas 0 means either the first image or that nothing was tried.
  if (mask_colour == -1) return ImageList_Add(images_, bitmap, nullptr);
  return ImageList_AddMasked(images_, bitmap, static_cast<COLORREF>(mask_colour));
}

int32_t ucToolbar::AddIcon(HICON icon) {
  if (!toolbar_ || !images_ || shared_images_) return 0;
  // Index -1 appends. The list keeps its own copy, so the icon remains the caller's to destroy.
  return ImageList_ReplaceIcon(images_, -1, icon);
}

void ucToolbar::ShareImageList(HIMAGELIST images) {
  if (!toolbar_ || !images) return;
  if (images_ && !shared_images_) ImageList_Destroy(images_);
  images_ = images;
  // Keeps the destructor and a later call from destroying a list that belongs to others. Nothing
  // resets it, so sharing is final, and the caller must keep the list alive as long as the toolbar
  // uses it.
  shared_images_ = true;
  SendMessageW(toolbar_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_));
}

void ucToolbar::AddButton(const std::wstring& caption, int32_t image, const std::wstring& tip,
                          int32_t style, bool auto_size, int32_t item_data) {
  if (!toolbar_) return;
  // Identifiers follow the count, so the third button gets 3 and its texts go to index 2 of both
  // vectors. Separators use up a number too.
  const int32_t id = ButtonCount() + 1;
  TBBUTTON button{};
  button.iBitmap = image;
  button.idCommand = id;
  button.fsState = TBSTATE_ENABLED;
  button.fsStyle = static_cast<BYTE>(style | (auto_size && style != kToolbarSeparator ? BTNS_AUTOSIZE : 0));
  button.dwData = static_cast<DWORD_PTR>(item_data);
  button.iString = reinterpret_cast<INT_PTR>(caption.c_str());
  SendMessageW(toolbar_, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
  tips_.resize(id);
  tips_[id - 1] = Cut(tip);
  tags_.resize(id);
  // The tag starts as the item data in decimal, so the default gives "0" and not an empty text.
  tags_[id - 1] = std::to_wstring(item_data);
}

std::wstring ucToolbar::ButtonCaption(int32_t button) const {
  if (!toolbar_) return L"";
  // Room for 260 characters and the closing null.
  wchar_t text[261] = {};
  TBBUTTONINFOW info{sizeof(info)};
  info.dwMask = TBIF_TEXT;
  info.pszText = text;
  info.cchText = 261;
  if (SendMessageW(toolbar_, TB_GETBUTTONINFOW, button, reinterpret_cast<LPARAM>(&info)) == -1)
    return L"";
  text[260] = 0;
  return text;
}

void ucToolbar::SetButtonCaption(int32_t button, const std::wstring& caption) {
  if (!toolbar_) return;
  TBBUTTONINFOW info{sizeof(info)};
  info.dwMask = TBIF_TEXT;
  info.pszText = const_cast<wchar_t*>(caption.c_str());
  SendMessageW(toolbar_, TB_SETBUTTONINFOW, button, reinterpret_cast<LPARAM>(&info));
}

int32_t ucToolbar::ButtonImage(int32_t button) const {
  if (!toolbar_) return 0;
  TBBUTTONINFOW info{sizeof(info)};
  info.dwMask = TBIF_IMAGE;
  if (SendMessageW(toolbar_, TB_GETBUTTONINFOW, button, reinterpret_cast<LPARAM>(&info)) == -1)
    return 0;
  return info.iImage;
}

void ucToolbar::SetButtonImage(int32_t button, int32_t image) {
  if (!toolbar_) return;
  TBBUTTONINFOW info{sizeof(info)};
  info.dwMask = TBIF_IMAGE;
  info.iImage = image;
  SendMessageW(toolbar_, TB_SETBUTTONINFOW, button, reinterpret_cast<LPARAM>(&info));
}

std::wstring ucToolbar::ButtonTag(int32_t button) const {
  // The lower bound is tested before the cast, which would turn a negative number into a huge one.
  // Before Initialize the vector is empty and the answer is "".
  return button >= 1 && static_cast<size_t>(button) <= tags_.size() ? tags_[button - 1] : L"";
}
void ucToolbar::SetButtonTag(int32_t button, const std::wstring& tag) {
  if (button >= 1 && static_cast<size_t>(button) <= tags_.size()) tags_[button - 1] = Cut(tag);
}
std::wstring ucToolbar::ButtonTipText(int32_t button) const {
  return button >= 1 && static_cast<size_t>(button) <= tips_.size() ? tips_[button - 1] : L"";
}
void ucToolbar::SetButtonTipText(int32_t button, const std::wstring& tip) {
  if (button >= 1 && static_cast<size_t>(button) <= tips_.size()) tips_[button - 1] = Cut(tip);
}

bool ucToolbar::StateBit(int32_t button, BYTE bit) const {
  if (!toolbar_) return false;
  LRESULT state = SendMessageW(toolbar_, TB_GETSTATE, button, 0);
  // An unknown identifier answers -1, which has every bit set, so it must be ruled out before the
  // bit is tested.
  return state != -1 && (state & bit) != 0;
}

void ucToolbar::SetStateBit(int32_t button, BYTE bit, bool on) {
  if (!toolbar_) return;
  // The greyed images have to be in place before the button is drawn disabled.
  if (bit == TBSTATE_ENABLED && !on) MakeDisabledImages(toolbar_, images_);
  LRESULT state = SendMessageW(toolbar_, TB_GETSTATE, button, 0);
  if (state == -1) return;
  // TB_SETSTATE replaces the whole state, so the other bits are carried over: enabled and checked
  // is 5, and clearing checked leaves 4.
  state = on ? (state | bit) : (state & ~static_cast<LRESULT>(bit));
  SendMessageW(toolbar_, TB_SETSTATE, button, MAKELPARAM(state, 0));
}

bool ucToolbar::ButtonVisible(int32_t button) const {
  if (!toolbar_) return false;
  LRESULT state = SendMessageW(toolbar_, TB_GETSTATE, button, 0);
  // Not written as the negation of StateBit, which would report an unknown button as visible.
  return state != -1 && !(state & TBSTATE_HIDDEN);
}

int32_t ucToolbar::ButtonCount() const {
  return toolbar_ ? static_cast<int32_t>(SendMessageW(toolbar_, TB_BUTTONCOUNT, 0, 0)) : 0;
}

int32_t ucToolbar::ToolbarHeight() const {
  if (!toolbar_) return 0;
  RECT rc{};
  int32_t height = 0;
  // This message takes a zero-based index, not an identifier. Without buttons it fails and the
  // height stays 0, before the divider is added.
  if (SendMessageW(toolbar_, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rc))) height = rc.bottom;
  if (!(GetWindowLongW(toolbar_, GWL_STYLE) & CCS_NODIVIDER)) height += 2;
  return height;
}

POINT ucToolbar::DropDownCorner(int32_t button) const {
  RECT rc{};
  SendMessageW(toolbar_, TB_GETITEMRECT, button - 1, reinterpret_cast<LPARAM>(&rc));
  POINT corner{rc.left, rc.bottom};
  // A surface set by the caller comes first, then a plain window, then the container. Setting
  // either kind of form clears the other, so at most one is set.
  Surface* surface = parent_surface_ ? parent_surface_ : (parent_form_ ? nullptr : Container());
  HWND form = surface ? surface->hwnd() : (parent_form_ ? parent_form_ : GetParent(hwnd()));
  MapWindowPoints(toolbar_, form, &corner, 1);
  if (surface) return {static_cast<LONG>(std::lround(surface->FromPixelsX(corner.x))),
                       static_cast<LONG>(std::lround(surface->FromPixelsY(corner.y)))};
  // A form's unit is the twip.
  return {static_cast<LONG>(std::lround(corner.x * TwipsPerPixelX())),
          static_cast<LONG>(std::lround(corner.y * TwipsPerPixelY()))};
}

void ucToolbar::OnNotify(const NMHDR& header, LPARAM lParam, bool& handled, LRESULT& result) {
  if (header.hwndFrom == toolbar_ && header.code == TBN_HOTITEMCHANGE) {
    const auto& hot = *reinterpret_cast<const NMTBHOTITEM*>(lParam);
    const int32_t old_id = hot.idOld, new_id = hot.idNew;
    // Identifier 0 means no button, which is free because numbering starts at 1. Moving from
    // outside to enabled button 2 raises ToolbarEnter and ButtonEnter(2); on to enabled button 3,
    // ButtonLeave(2) and ButtonEnter(3); then out, ButtonLeave(3) and ToolbarLeave. Entering over
    // a disabled button raises neither enter event.
    if (old_id != 0)
      ButtonLeave.Raise(old_id);
    else if (ButtonEnabled(new_id))
      ToolbarEnter.Raise();
    if (new_id != 0) {
      if (ButtonEnabled(new_id)) ButtonEnter.Raise(new_id);
    } else {
      ToolbarLeave.Raise();
    }
  } else if (header.hwndFrom == toolbar_ && header.code == TBN_DROPDOWN) {
    const int32_t id = reinterpret_cast<const NMTOOLBARW*>(lParam)->iItem;
    POINT corner = DropDownCorner(id);
    ButtonDropDown.Raise(id, corner.x, corner.y);
  } else if (header.code == TTN_GETDISPINFOA || header.code == TTN_GETDISPINFOW) {
    // The sender is the tool tip window, so hwndFrom is not compared with the toolbar; idFrom
    // carries the button's identifier.
    const size_t id = header.idFrom;
    if (id < 1 || id > tips_.size() || tips_[id - 1].empty()) return;
    // The text stays with the control until the next request.
    if (header.code == TTN_GETDISPINFOW) {
      tip_wide_ = tips_[id - 1];
      reinterpret_cast<NMTTDISPINFOW*>(lParam)->lpszText = tip_wide_.data();
    } else {
      // The length -1 includes the closing null in the count, so "Scan" needs 5 bytes. If the
      // conversion fails, a single null byte is kept and the tip is empty.
      int n = WideCharToMultiByte(CP_ACP, 0, tips_[id - 1].c_str(), -1, nullptr, 0, nullptr,
                                  nullptr);
      tip_ansi_.assign(n > 0 ? n : 1, '\0');
      WideCharToMultiByte(CP_ACP, 0, tips_[id - 1].c_str(), -1, tip_ansi_.data(), n, nullptr,
                          nullptr);
      reinterpret_cast<NMTTDISPINFOA*>(lParam)->lpszText = tip_ansi_.data();
    }
    handled = true;
    result = 0;
  }
}

void ucToolbar::zSubclass_Proc(bool bBefore, bool& bHandled, LRESULT& lReturn, HWND& hWnd,
                               UINT& uMsg, WPARAM& wParam, LPARAM& lParam) {
  if (!bBefore || hWnd != hwnd()) return;
  switch (uMsg) {
    case WM_SIZE: {
      RECT rc;
      GetClientRect(hwnd(), &rc);
      // Fills the client area again, since the toolbar does not follow its parent's size.
      if (toolbar_) controls::PlaceWindow(toolbar_, 0, 0, rc.right, rc.bottom, TRUE);
      break;
    }
    case WM_ERASEBKGND:
      // The control's own background is never erased (the toolbar covers
      // it); a flat toolbar asks for its see-through ground with its own
      // device context, which gets the control's back colour. That context's
      // origin is moved to the control's (by the divider's height), so the
      // whole area it may draw is filled, not the client rectangle: that left
      // the last rows unpainted (black on the screen, over the icons at 120 DPI).
      if (toolbar_ && WindowFromDC(reinterpret_cast<HDC>(wParam)) == toolbar_) {
        RECT rc;
        if (GetClipBox(reinterpret_cast<HDC>(wParam), &rc) == ERROR) GetClientRect(toolbar_, &rc);
        HBRUSH brush = CreateSolidBrush(ResolveColour(BackColor()));
        FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
        DeleteObject(brush);
      }
      bHandled = true;
      lReturn = 1;
      break;
    case WM_COMMAND:
      // Commands from menus and other child windows carry a different lParam and are left alone.
      if (toolbar_ && reinterpret_cast<HWND>(lParam) == toolbar_)
        ButtonClick.Raise(static_cast<int32_t>(LOWORD(wParam)));
      break;
    case WM_NOTIFY:
      OnNotify(*reinterpret_cast<const NMHDR*>(lParam), lParam, bHandled, lReturn);
      break;
  }
}

}  // namespace controls
