/*
 * Connects the task pane's model and layout to a real window: it makes the scroll bar, loads and
 * saves properties, turns window messages into scrolling, hover ticks and repaints, and supplies
 * the measuring and drawing helpers. InitProperties and ReadProperties both run Load first and
 * start the subclassing last. Input from the scroll bar and the wheel meets in ScrollTo, which
 * limits it to max_, the value the layout last set through SetScrollBarRange. The nested Layout
 * class reads and changes the pane's private state and lives for one RunLayout call.
 */
#include "controls/taskpane/taskpane.h"

#include <shellapi.h>

#include <algorithm>

#include "controls/base/screen_units.h"
#include "controls/images/picture.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"

namespace controls {

namespace {

using taskpane::ExplorerGroup;
using taskpane::ExplorerItem;

// The pane's link pointer, drawn here: a pointing hand, 32 × 32, one bit deep,
// its hot spot at the fingertip (6, 0). '#' black, 'o' white, else clear.
constexpr const char* kHandRows[] = {
    "     ##",
    "    #oo#",
    "    #oo#",
    "    #oo#",
    "    #oo#",
    "    #oo###",
    "    #oo#oo###",
    "    #oo#oo#oo##",
    "### #oo#oo#oo#o#",
    "#oo##oooooooo#o#",
    "#ooo#ooooooooooo#",
    " #oo#ooooooooooo#",
    "  #o#ooooooooooo#",
    "  #ooooooooooooo#",
    "   #oooooooooooo#",
    "   #ooooooooooo#",
    "    #oooooooooo#",
    "    #ooooooooo#",
    "     #oooooooo#",
    "     #oooooooo#",
    "     ##########",
};

// The masks start as fully clear: AND bits 1, XOR bits 0. A black pixel clears its AND bit, and a
// white one also sets its XOR bit. Each row takes 4 bytes with the leftmost pixel in the high bit,
// so the first row's '#' at x = 5 clears 0x80 >> 5 = 0x04 in byte 0.
HCURSOR MakeHandCursor() {
  BYTE and_mask[32 * 4], xor_mask[32 * 4];
  std::fill(std::begin(and_mask), std::end(and_mask), BYTE{0xFF});
  std::fill(std::begin(xor_mask), std::end(xor_mask), BYTE{0});
  for (size_t y = 0; y < std::size(kHandRows); ++y) {
    // Rows differ in length and end at their NUL; the pixels beyond stay clear. A row may not
    // exceed 32 characters, or it would write into the next row's bytes.
    for (size_t x = 0; kHandRows[y][x]; ++x) {
      const char c = kHandRows[y][x];
      if (c != '#' && c != 'o') continue;
      const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
      and_mask[y * 4 + x / 8] &= static_cast<BYTE>(~bit);
      if (c == 'o') xor_mask[y * 4 + x / 8] |= bit;
    }
  }
  return CreateCursor(GetModuleHandleW(nullptr), 6, 0, 32, 32, and_mask, xor_mask);
}

const PictureRef& HandPointer() {
  // Built on the first call and kept, so repeated hovers do not create new cursors.
  static const PictureRef hand{L"", mDeclares::IconToPicture(MakeHandCursor())};
  return hand;
}

SCROLLINFO ScrollInfo(UINT mask) {
  SCROLLINFO si{};
  // The scroll calls fail unless cbSize holds the size of the structure.
  si.cbSize = sizeof(si);
  si.fMask = mask;
  return si;
}

}  // namespace

// The layout's view of the window: the real font's measures and the scroll bar.
class isExplorerBar::Layout : public taskpane::LayoutHost {
 public:
  explicit Layout(isExplorerBar& bar) : bar_(bar) {}
  int32_t TextWidth(const std::wstring& text) override {
    HDC dc = bar_.hDC();
    // The font is selected only for the measurement and the old one put back, since the device
    // context is the pane's own and is used for drawing too.
    HGDIOBJ old = SelectObject(dc, bar_.CurrentFont());
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    return size.cx;
  }
  int32_t TextHeight(int32_t left, int32_t right, const std::wstring& text, bool bold) override {
    // MeasureText takes its font from CurrentFont, which looks at bold_, so the flag is switched
    // for the measurement and then restored to what the caller had.
    const bool was = bar_.bold_;
    bar_.SetBold(bold);
    const int32_t h = bar_.MeasureText(left, right, text);
    bar_.SetBold(was);
    return h;
  }
  int32_t PanelHeight(const ExplorerGroup& group) override {
    // A client rectangle starts at 0, so its bottom is the height. A group without a panel, or
    // with a panel whose window is gone, throws instead of counting as height 0.
    RECT rc{};
    if (!group.ChildPanel || !GetClientRect(group.ChildPanel->hwnd(), &rc))
      throw std::runtime_error("panel height");
    return rc.bottom;
  }
  bool PaneVisible() override { return bar_.Visible(); }
  bool ScrollBarVisible() override { return bar_.ScrollBarShown(); }
  int32_t ScrollBarWidth() override {
    RECT rc{};
    // Before the bar exists the system's standard width stands in.
    if (bar_.scroll_bar_ && GetWindowRect(bar_.scroll_bar_, &rc)) return rc.right - rc.left;
    return GetSystemMetrics(SM_CXVSCROLL);
  }
  void SetScrollBarRange(int32_t small_change, int32_t large_change, int32_t max) override {
    if (!bar_.scroll_bar_) throw std::runtime_error("no scroll bar");
    bar_.small_change_ = small_change;
    // SIF_DISABLENOSCROLL greys the bar when there is nothing to scroll; without it the system
    // would hide the bar by itself, against what ShowScrollBar decides.
    SCROLLINFO si = ScrollInfo(SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL);
    // The bar's value runs from 0 to max; the page is the platform's way of
    // showing the large change, so the range grows by it.
    si.nMin = 0;
    // The system stops the thumb at nMax - nPage + 1. With max 200 and a large change of 50, nMax
    // is 249 and the last position is 249 - 50 + 1 = 200, which is max again.
    si.nMax = max + large_change - 1;
    si.nPage = static_cast<UINT>(large_change);
    SetScrollInfo(bar_.scroll_bar_, SB_CTL, &si, TRUE);
    bar_.large_change_ = large_change;
    bar_.max_ = max;
  }
  void PlaceScrollBar(int32_t left, int32_t top, int32_t width, int32_t height) override {
    if (!MoveWindow(bar_.scroll_bar_, left, top, width, height, TRUE))
      throw std::runtime_error("scroll bar place");
  }
  void ShowScrollBar(bool visible) override {
    ::ShowWindow(bar_.scroll_bar_, visible ? SW_SHOW : SW_HIDE);
  }
  void DoEvents() override { bar_.DoEvents(); }

 private:
  isExplorerBar& bar_;
};

isExplorerBar::isExplorerBar()
    : taskpane::ExplorerBarModel(static_cast<PaneServices&>(*this)),
      theme_(&taskpane::PlatformTheme()) {}

isExplorerBar::~isExplorerBar() {
  // The timer and the subclassing both call back into this object, so they stop before its members
  // are destroyed.
  timUpdate.SetEnabled(false);
  thunk_.Subclass_StopAll();
  if (bold_font_) DeleteObject(bold_font_);
}

void isExplorerBar::OnDestroy() {
  timUpdate.SetEnabled(false);
  if (subclassed_) thunk_.Subclass_StopAll();
  // With the flag cleared, StartSubclassing can hook a window again later.
  subclassed_ = false;
}

// --- life cycle ---

void isExplorerBar::Load() {
  SetScaleMode(kScalePixels);
  SetAutoRedraw(true);
  MakeScrollBar();
  timUpdate.SetEnabled(false);
  // The interval is set while the timer is off; Load itself does not start the ticking.
  timUpdate.SetInterval(10);
  tick_ = timUpdate.Timer.Subscribe([this] { HoverTick(); });
  LoadDefaults(reinterpret_cast<intptr_t>(hDC()));
}

void isExplorerBar::InitProperties() {
  Load();
  StartSubclassing();
}

void isExplorerBar::ReadProperties(const PropertyBag& bag) {
  Load();
  // Each key alone: one that cannot be read leaves its target as it was.
  try {
    FontDescription font = Font().Description();
    font.Name = bag.ReadText(L"FontName", AmbientFont().Name());
    if (font.Name != Font().Name()) SetFont(font);
  } catch (...) {
  }
  try {
    if (bag.Contains(L"FontCharset")) {
      // The description is read afresh so that the charset is added to the name set just above
      // instead of undoing it.
      FontDescription font = Font().Description();
      font.Charset = bag.ReadLong(L"FontCharset", font.Charset);
      SetFont(font);
    }
  } catch (...) {
  }
  try {
    UseUxThemeText = bag.ReadBool(L"UxThemeText", true);
  } catch (...) {
  }
  StartSubclassing();
}

void isExplorerBar::WriteProperties(PropertyBag& bag) const {
  auto& font = const_cast<isExplorerBar*>(this)->Font();
  bag.WriteText(L"FontName", font.Name(), L"Verdana");
  // Always stored: a default that is never the value.
  bag.WriteLong(L"FontCharset", font.Charset(), font.Charset() + 1);
  bag.WriteBool(L"UxThemeText", UseUxThemeText, true);
}

void isExplorerBar::StartSubclassing() {
  // Does nothing at design time, without a window, or when already hooked, so a repeated call adds
  // no second hook.
  if (subclassed_ || !AmbientUserMode() || !hwnd()) return;
  try {
    if (thunk_.Subclass_Start(hwnd()) < 0) return;
    // Set before the messages are added: if one of those calls throws, OnDestroy still knows there
    // is a hook to stop.
    subclassed_ = true;
    thunk_.Subclass_AddMsg(hwnd(), WM_THEMECHANGED, MSG_AFTER);
    thunk_.Subclass_AddMsg(hwnd(), WM_SYSCOLORCHANGE, MSG_AFTER);
    thunk_.Subclass_AddMsg(hwnd(), WM_MOUSEMOVE, MSG_AFTER);
    // Asked for before the previous procedure runs, because zSubclass_Proc changes the message
    // that procedure will see.
    thunk_.Subclass_AddMsg(hwnd(), WM_CTLCOLORSCROLLBAR, MSG_BEFORE);
    thunk_.Subclass_AddMsg(hwnd(), WM_MOUSEWHEEL, MSG_AFTER);
    thunk_.Subclass_AddMsg(hwnd(), WM_MOUSELEAVE, MSG_AFTER);
    thunk_.Subclass_AddMsg(hwnd(), WM_MOUSEHOVER, MSG_AFTER);
  } catch (...) {
    // The pane then works without the wheel and the theme-change repaint.
  }
}

void isExplorerBar::MakeScrollBar() {
  if (scroll_bar_ || !hwnd()) return;
  RECT rc{};
  GetClientRect(hwnd(), &rc);
  const int w = GetSystemMetrics(SM_CXVSCROLL);
  // Created without WS_VISIBLE, at the right edge and over the full height; the layout later
  // places and shows it through PlaceScrollBar and ShowScrollBar.
  scroll_bar_ = CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | SBS_VERT, rc.right - w, 0, w,
                                rc.bottom, hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
  if (scroll_bar_) SetControlName(scroll_bar_, L"m_ScrollBar");
}

void isExplorerBar::OnResize() { Paint(); }

void isExplorerBar::AmbientChanged(const std::wstring&) { Paint(); }

void isExplorerBar::zSubclass_Proc(bool bBefore, bool& bHandled, LRESULT& lReturn, HWND& hWnd,
                                   UINT& uMsg, WPARAM& wParam, LPARAM& lParam) {
  (void)bHandled, (void)lReturn, (void)hWnd, (void)lParam;
  try {
    if (bBefore) {
      // The scroll bar keeps the system's colours: the previous procedure
      // sees a null message.
      if (uMsg == WM_CTLCOLORSCROLLBAR) uMsg = WM_NULL;
      return;
    }
    switch (uMsg) {
      case WM_THEMECHANGED:
      case WM_SYSCOLORCHANGE:
        DoEvents();
        Paint();
        break;
      case WM_MOUSEWHEEL:
        Wheel(wParam);
        break;
      default:
        break;
    }
  } catch (...) {
    // Caught and logged here because an exception must not travel out through a window procedure
    // into the system.
    basCoreEngine::LogCaught(L"(isExplorerBar.zSubclass_Proc)");
  }
}

void isExplorerBar::Wheel(WPARAM wParam) {
  if (!ScrollBarShown()) return;
  if (GET_KEYSTATE_WPARAM(wParam) != 0) return;  // a key or button held: not for the pane
  const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
  // 32 pixels per notch of 120 units; what a finer wheel sends below a whole
  // pixel is carried to its next message, in 1/120 pixels. A turn the other
  // way starts afresh.
  if ((delta > 0) != (wheel_rest_ > 0)) wheel_rest_ = 0;
  // A full notch gives 120 * 32 = 3840, so 32 pixels and no rest. A wheel that sends 1 unit at a
  // time gives 32, 64, 96, then 128: the fourth message moves 1 pixel and keeps 8.
  wheel_rest_ += delta * 32;
  const int pixels = wheel_rest_ / 120;
  wheel_rest_ -= pixels * 120;
  if (pixels == 0) return;
  // Turning the wheel away from the user gives a positive delta and so a smaller offset, which
  // moves the view up.
  const int32_t target = ScrollOffset - pixels;
  if (target <= 0 || target >= max_) wheel_rest_ = 0;  // at an end nothing is kept
  // std::clamp needs an upper bound that is not below the lower one, hence the inner max for a
  // negative max_.
  ScrollTo(std::clamp(target, 0, std::max(0, max_)));
}

LRESULT isExplorerBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
    // For WM_SHOWWINDOW a nonzero wParam means the window is being shown; a hide must not count as
    // the first time on screen.
    case WM_SHOWWINDOW:
      // The first time the pane is on screen it starts painting.
      if (!shown_ && (msg == WM_PAINT || wParam)) {
        shown_ = true;
        UpdatesEnabled = true;
        Paint();
      }
      break;
    case WM_MOUSELEAVE:
      // The window system says the pointer left: the tick that polls for it
      // runs now.
      HoverTick();
      break;
    case WM_VSCROLL:
      // lParam names the scroll bar control that sent the message. It is null for a window's
      // built-in bar, which would match a scroll_bar_ not yet created, hence the second test.
      if (reinterpret_cast<HWND>(lParam) == scroll_bar_ && scroll_bar_) {
        SCROLLINFO si = ScrollInfo(SIF_ALL);
        GetScrollInfo(scroll_bar_, SB_CTL, &si);
        int32_t value = si.nPos;
        switch (LOWORD(wParam)) {
          case SB_LINEUP: value -= small_change_; break;
          case SB_LINEDOWN: value += small_change_; break;
          case SB_PAGEUP: value -= large_change_; break;
          case SB_PAGEDOWN: value += large_change_; break;
          case SB_THUMBTRACK:
          // The tracking position is read from the bar because the one packed into wParam has only
          // 16 bits.
          case SB_THUMBPOSITION: value = si.nTrackPos; break;
          case SB_TOP: value = 0; break;
          case SB_BOTTOM: value = max_; break;
          // Other codes, such as the end of a scroll, move nothing and need no repaint.
          default: return 0;
        }
        // The value may lie outside the range here; a page up of 50 from position 10 asks for -40,
        // and ScrollTo makes it 0.
        ScrollTo(value);
        return 0;
      }
      break;
    default:
      break;
  }
  return UserControl::WindowProc(msg, wParam, lParam);
}

// The way to move the pane for both wheel and bar: it limits the value, then sets the thumb and
// ScrollOffset to the same number before painting, so the two agree.
void isExplorerBar::ScrollTo(int32_t value) {
  value = std::clamp(value, 0, std::max(0, max_));
  if (scroll_bar_) {
    SCROLLINFO si = ScrollInfo(SIF_POS);
    si.nPos = value;
    SetScrollInfo(scroll_bar_, SB_CTL, &si, TRUE);
  }
  ScrollOffset = value;
  Paint();
}

// Bounded: a flood of posted messages must not keep the pane here.
void isExplorerBar::DoEvents() { cpu_platform::PumpMessages(1000); }

// --- services ---

void isExplorerBar::ShowErrorBox(const std::wstring& text) {
  MessageBoxW(hwnd(), taskpane::ErrorBoxMessage(text).c_str(), taskpane::kErrorBoxCaption,
              MB_OK | MB_ICONSTOP);
}

int isExplorerBar::ImageCount() {
  if (!image_list_) throw std::runtime_error("no image list");
  return image_list_->ImageCount();
}

void isExplorerBar::UnloadChildPanels() {
  // Groups count from 1, so slot 0 holds no panel and is kept by the resize at the end.
  for (size_t i = 1; i < m_pChild.size(); ++i) {
    if (!m_pChild[i]) continue;
    // SetGroupChild stored the original panel's name as the tag. The controls of that name on the
    // host are hidden here, while the pane's own panel window is destroyed below.
    const std::wstring tag = m_pChild[i]->Tag();
    if (Host() && !tag.empty()) {
      ForEachControl(Host()->hwnd(), [&](const ControlInfo& c) {
        if (c.name == tag) ShowWindow(c.hwnd, SW_HIDE);
      });
    }
    if (m_pChild[i]->hwnd()) DestroyWindow(m_pChild[i]->hwnd());
    m_pChild[i].reset();
  }
  m_pChild.resize(std::min<size_t>(m_pChild.size(), 1));
}

// --- operations of the window ---

void isExplorerBar::AddGroup(const std::wstring& sKey, const std::wstring& sCaption, int16_t iType,
                             const PictureRef& imgIcon, const PictureRef& imgBackground,
                             uint32_t lMaskColor) {
  (void)iType, (void)imgIcon, (void)imgBackground, (void)lMaskColor;
  ExplorerBarModel::AddGroup(sKey, sCaption);
}

void isExplorerBar::SetImageList(plixImageList* ImageListObj) {
  image_list_ = ImageListObj;
  ImageListKind = ImageListObj ? 2 : 0;
}

void isExplorerBar::AddSpecialGroup(const std::wstring& Caption, const PictureRef& Icon,
                                    const PictureRef& Background) {
  // Both pictures are stored before the model adds the group, so that anything drawn during that
  // call already finds them.
  special_icon_ = ResolvePicture(Icon);
  special_background_ = ResolvePicture(Background);
  ExplorerBarModel::AddSpecialGroup(Caption);
}

void isExplorerBar::SetDetailsImage(const PictureRef& picture) {
  details_image_ = ResolvePicture(picture);
  HasDetailsImage = details_image_.picture != nullptr;
  Paint();
}

void isExplorerBar::SetGroupChild(const taskpane::PaneArg& Group, PictureBox& pChild,
                                  int16_t pChildPointer) {
  int16_t g = 0;
  // Turns the Group argument into the index g; on false nothing about the panel has been changed
  // here yet.
  if (!SetGroupChildRecord(Group, &pChild, g)) return;
  pChild.SetScaleMode(kScalePixels);
  pChild.SetMousePointer(pChildPointer);
  // A move over the panel ends the pane's hovers.
  panel_moves_.push_back(pChild.MouseMove.Subscribe(
      [this](int16_t, int16_t shift, float, float) { MouseMoveHandler(0, shift, 3, 3); }));
  if (g >= 1) {
    // The index is used directly as the slot, so group 3 needs a vector of at least 4.
    if (m_pChild.size() <= static_cast<size_t>(g)) m_pChild.resize(static_cast<size_t>(g) + 1);
    auto host = std::make_unique<PictureBox>();
    // The new window is a hidden sibling of the pane, 15 by 15 at first, that takes over the given
    // panel's picture.
    if (host->Create(Host() ? Host()->hwnd() : GetParent(hwnd()), nullptr,
                     L"m_pChild" + std::to_wstring(g), 0, 0, 15, 15)) {
      host->SetVisible(false);
      host->SetPicture(pChild.Picture());
      host->SetScaleMode(kScalePixels);
      host->SetTag(pChild.Name());
      host->SetAutoRedraw(true);
    }
    // Stored even when Create failed, so an entry may lack a window; UnloadChildPanels checks for
    // that before destroying.
    m_pChild[static_cast<size_t>(g)] = std::move(host);
  }
  Paint();
}

int32_t isExplorerBar::OpenLink(const std::wstring& sLink) {
  // ShellExecuteW reports success with a value above 32; smaller values are error codes, and the
  // caller gets the number unchanged.
  return static_cast<int32_t>(reinterpret_cast<INT_PTR>(
      ShellExecuteW(hwnd(), L"open", sLink.c_str(), nullptr, nullptr, SW_SHOWNORMAL)));
}

void isExplorerBar::SetBackColor(uint32_t colour) {
  // The colour is kept twice, in the model's field and in the surface, and both must change
  // together.
  PaneBackColor = colour;
  Surface::SetBackColor(colour);
}

void isExplorerBar::SetUseUxThemeText(bool on) {
  UseUxThemeText = on;
  Paint();
}

void isExplorerBar::SetPaneFont(const FontDescription& font) {
  // Starts from the current font, so only name, size and charset are taken over; weight, slant and
  // the rest of the given font are ignored.
  FontDescription d = Font().Description();
  d.Name = font.Name;
  d.Size = font.Size;
  d.Charset = font.Charset;
  SetFont(d);
}

// --- drawing helpers ---

bool isExplorerBar::DoGradient(int32_t fromColor, int32_t toColor, int32_t direction,
                               int32_t left, int32_t top, int32_t width, int32_t height) {
  // The fill wants 16 bits per channel, so each 8-bit value is multiplied by 256: 255 becomes
  // 65280, or 0xFF00. The two vertices are opposite corners of the rectangle, and direction goes
  // straight in as the fill mode. The result is false when the library or function is not there,
  // or when the fill fails.
  TRIVERTEX v[2]{};
  int32_t r, g, b;
  Long2RGB(fromColor, r, g, b);
  v[0] = {left, top, static_cast<COLOR16>(r * 256), static_cast<COLOR16>(g * 256),
          static_cast<COLOR16>(b * 256), 0};
  Long2RGB(toColor, r, g, b);
  v[1] = {left + width, top + height, static_cast<COLOR16>(r * 256),
          static_cast<COLOR16>(g * 256), static_cast<COLOR16>(b * 256), 0};
  GRADIENT_RECT mesh{0, 1};
  // The gradient fill lives in its own system library, bound on first use.
  using Fill = BOOL(WINAPI*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);
  static const Fill fill = [] {
    HMODULE lib = LoadLibraryW(L"msimg32.dll");
    return lib ? reinterpret_cast<Fill>(reinterpret_cast<void*>(GetProcAddress(lib, "GradientFill")))
               : nullptr;
  }();
  return fill && fill(hDC(), v, 2, &mesh, 1, static_cast<ULONG>(direction)) != FALSE;
}

void isExplorerBar::SetHandCur(bool hand) {
  if (hand) {
    SetMouseIcon(HandPointer());
    SetMousePointer(kPointerCustom);
  } else {
    SetMousePointer(kPointerDefault);
  }
}

// Returns the plain font, or one styled copy of it that is cached until the base font, bold or
// underline changes. The handle stays owned by the pane, so callers must not delete it.
HFONT isExplorerBar::CurrentFont() {
  HFONT regular = FontHandle();
  if (!bold_ && !underline_) return regular;
  if (bold_source_ != regular || !bold_font_ || styled_bold_ != bold_ ||
      styled_underline_ != underline_) {
    LOGFONTW lf{};
    GetObjectW(regular, sizeof(lf), &lf);
    if (bold_) lf.lfWeight = FW_BOLD;
    lf.lfUnderline = underline_ ? TRUE : FALSE;
    // The earlier styled font ends here, so a caller must have selected it out of its device
    // context before asking for another style.
    if (bold_font_) DeleteObject(bold_font_);
    bold_font_ = CreateFontIndirectW(&lf);
    bold_source_ = regular;
    styled_bold_ = bold_;
    styled_underline_ = underline_;
  }
  // If the styled font could not be created, text still appears in the plain one.
  return bold_font_ ? bold_font_ : regular;
}

void isExplorerBar::SetBold(bool on) { bold_ = on; }

int32_t isExplorerBar::MeasureText(int32_t left, int32_t right, const std::wstring& text) {
  if (text.empty()) return 0;  // no lines (the platform would answer one line's height)
  HDC dc = hDC();
  RECT inner{};
  GetClientRect(hwnd(), &inner);
  // Only the width matters: DT_CALCRECT draws nothing and returns the height of the text wrapped
  // between left and right, even when that is taller than the rectangle given.
  RECT rc{left, 0, right, inner.bottom};
  HGDIOBJ old = SelectObject(dc, CurrentFont());
  const int h = DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc,
                          DT_CALCRECT | DT_WORDBREAK);
  SelectObject(dc, old);
  return h;
}

// Goes by screen position alone, so another window lying on top does not change the answer. If
// either position cannot be read, the pointer counts as outside.
bool isExplorerBar::IsCursorOverWindow(HWND hWnd) {
  POINT pt{};
  RECT rc{};
  if (!GetCursorPos(&pt) || !GetWindowRect(hWnd, &rc)) return false;
  return pt.x >= rc.left && pt.x <= rc.right && pt.y >= rc.top && pt.y <= rc.bottom;
}

void isExplorerBar::RunLayout() {
  Layout layout(*this);
  // The size is passed in pixels, because Load set the scale mode to pixels.
  taskpane::LayOutPane(*this, layout, static_cast<int32_t>(ScaleWidth()),
                       static_cast<int32_t>(ScaleHeight()));
}

}  // namespace controls
