/*
 * Keeps a common-controls tab window as a child filling the control, and turns its messages into
 * the control's events and drawing. InitProperties or ReadProperties creates the child; creation
 * attaches hooks to both windows, and the hooked messages arrive in WindowProc, which hands them
 * to the notify, measure, draw and paint methods. Captions, images and item data live in the tab
 * window, while the keys live in keys_ in the same order, so an insert or removal must change
 * both. Callers count tabs from 1, the tab window from 0; Position converts and raises when there
 * is no such tab.
 */
#include "controls/tabs/tab_control.h"

#include "controls/base/control_error.h"
#include "controls/base/screen_units.h"
#include "controls/base/window_font.h"
#include "controls/base/window_place.h"
#include "controls/images/image_list.h"

namespace controls {

namespace {

// Serves reading and writing the saved properties; a new control takes the ambient font instead.
const FontDescription kDefaultFont{L"Tahoma", 9, false, false, false, false, 134};

// The messages the control hooks on its own window and on the tab window.
constexpr UINT kControlMessages[] = {WM_NOTIFY, WM_DRAWITEM, WM_MEASUREITEM, WM_SETFOCUS};
// WM_SETFOCUS is hooked on both windows, so WindowProc must look at the window before the message.
constexpr UINT kTabMessages[] = {WM_SETFOCUS, WM_MOUSEACTIVATE, WM_DESTROY, WM_ERASEBKGND};
// Attached to the tab window only while a cool mode is on.
constexpr UINT kCoolMessages[] = {WM_PAINT, WM_NCPAINT};

// A one-pixel solid pen selected into a DC for its lifetime. Several can share a DC because they
// are destroyed in reverse order: each puts back the object it found, and the last one restores
// the DC's original pen.
class Pen {
 public:
  Pen(HDC dc, int sys_colour) : dc_(dc), pen_(CreatePen(PS_SOLID, 1, GetSysColor(sys_colour))) {
    old_ = SelectObject(dc, pen_);
  }
  ~Pen() {
    // The old object goes back first, since a pen must not be deleted while it is selected.
    SelectObject(dc_, old_);
    DeleteObject(pen_);
  }
  void Line(int x1, int y1, int x2, int y2) const {
    // Another Pen made later, or drawn with last, may be the selected one, so each line selects
    // its own.
    SelectObject(dc_, pen_);
    MoveToEx(dc_, x1, y1, nullptr);
    // LineTo leaves out the end point: from 0 to 5 it colours 0 to 4. The coordinates in
    // PaintCoolTabs count on this.
    LineTo(dc_, x2, y2);
  }

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ old_;
};

}  // namespace

ucTabControl::ucTabControl() {
  shell32_ = LoadLibraryW(L"shell32.dll");
  // The tab window class must be registered before CreateTabWindow can use it.
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TAB_CLASSES};
  InitCommonControlsEx(&icc);
}

ucTabControl::~ucTabControl() {
  // The tab window goes first, while this object can still detach its hooks and the shell32
  // reference is still held.
  DestroyTabWindow();
  key_hook_.Remove();
  if (shell32_) FreeLibrary(shell32_);
}

void ucTabControl::Raise(TabErrorCode code, const std::wstring& text) const {
  // The code is added to the base, so kTabNoSuchTab gives 0x80040419.
  throw ControlError(kTabErrorBase + code, text, os::ProgramFileTitle() + L".cTabCtrl");
}

// Builds the whole style word from the fields, for creation and for later changes alike.
// flat_buttons_ counts only together with buttons_, and right_justify_ needs no bit because
// TCS_RIGHTJUSTIFY is 0.
DWORD ucTabControl::Style() const {
  DWORD style = hot_track_ ? TCS_HOTTRACK : 0;
  if (buttons_) style |= TCS_BUTTONS | (flat_buttons_ ? TCS_FLATBUTTONS : 0);
  if (multi_line_) style |= TCS_MULTILINE;
  if (owner_draw_) style |= TCS_OWNERDRAWFIXED;
  // TCS_BOTTOM and TCS_RIGHT are the same bit; TCS_VERTICAL decides which of the two it means.
  switch (align_) {
    case kTabLeft: style |= TCS_VERTICAL; break;
    case kTabBottom: style |= TCS_BOTTOM; break;
    case kTabRight: style |= TCS_VERTICAL | TCS_RIGHT; break;
  }
  return style | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
}

void ucTabControl::SetStyleFlag(bool& field, bool on, const wchar_t* name) {
  // field refers to one of the members that Style() reads, so it must be set before the style is
  // rebuilt. Without a tab window the value just waits for CreateTabWindow.
  field = on;
  if (tab_) {
    SetWindowLongW(tab_, GWL_STYLE, static_cast<LONG>(Style()));
    InvalidateRect(tab_, nullptr, TRUE);
  }
  PropertyChanged(name);
}

void ucTabControl::SetTabAlign(int32_t align) {
  align_ = align;
  PropertyChanged(L"TabAlign");
}

void ucTabControl::SetFlatSeparators(bool on) {
  flat_separators_ = on;
  ApplyFlatSeparators();
  PropertyChanged(L"FlatSeparators");
}

// The first argument is a mask, so other extended styles keep their state. A new tab window starts
// without this one, which is why ReadProperties and Rebuild call this after creating it.
void ucTabControl::ApplyFlatSeparators() {
  if (tab_)
    SendMessageW(tab_, TCM_SETEXTENDEDSTYLE, TCS_EX_FLATSEPARATORS,
                 flat_separators_ ? TCS_EX_FLATSEPARATORS : 0);
}

void ucTabControl::SetCoolTabs(int32_t mode) {
  cool_tabs_ = mode;
  if (mode != kCoolTabsOff) {
    DetachCoolHooks();
    // Does nothing while there is no hooked tab window; AttachHooks then attaches these from
    // cool_tabs_ later.
    AttachCoolHooks();
  } else {
    DetachCoolHooks();
  }
  if (tab_) {
    InvalidateRect(tab_, nullptr, TRUE);
    UpdateWindow(tab_);
  }
  PropertyChanged(L"CoolTabs");
}

void ucTabControl::SetTabFont(const FontDescription& font) {
  // An equal font ends here, with no new font handle and no change reported.
  if (font == Font().Description()) return;
  SetFont(font);
  ApplyFont();
  PropertyChanged(L"Font");
}

void ucTabControl::ApplyFont() {
  if (!tab_) return;
  // With the font's own character set: left 0, a face the system lacks is
  // replaced by a Western one and the Chinese captions show as boxes.
  HFONT font = CreateWindowFont(hwnd(), Font().Description(), true);
  SendMessageW(tab_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The tab window uses the handle it is given without copying or owning it, so the old font may
  // go only after the new one is set.
  if (font_) DeleteObject(font_);
  font_ = font;
}

// The window comes first because ApplyFont does nothing without one.
void ucTabControl::InitProperties() {
  CreateTabWindow();
  SetFont(AmbientFont().Description());
  ApplyFont();
}

// All fields are read before the window is created, since Style() takes the creation flags from
// them and AttachHooks looks at cool_tabs_.
void ucTabControl::ReadProperties(const PropertyBag& bag) {
  align_ = bag.ReadLong(L"TabAlign", kTabTop);
  hot_track_ = bag.ReadBool(L"HotTrack", false);
  buttons_ = bag.ReadBool(L"Buttons", false);
  flat_buttons_ = bag.ReadBool(L"FlatButtons", false);
  owner_draw_ = bag.ReadBool(L"OwnerDraw", false);
  multi_line_ = bag.ReadBool(L"MultiLine", false);
  right_justify_ = bag.ReadBool(L"RightJustify", false);
  flat_separators_ = bag.ReadBool(L"FlatSeparators", false);
  cool_tabs_ = bag.ReadLong(L"CoolTabs", kCoolTabsOff);
  CreateTabWindow();
  ApplyFlatSeparators();
  SetFont(bag.ReadFont(L"Font", kDefaultFont));
  ApplyFont();
}

void ucTabControl::WriteProperties(PropertyBag& bag) const {
  bag.WriteLong(L"TabAlign", align_, kTabTop);
  bag.WriteBool(L"HotTrack", hot_track_, false);
  bag.WriteBool(L"Buttons", buttons_, false);
  bag.WriteBool(L"FlatButtons", flat_buttons_, false);
  bag.WriteBool(L"OwnerDraw", owner_draw_, false);
  bag.WriteBool(L"MultiLine", multi_line_, false);
  bag.WriteBool(L"RightJustify", right_justify_, false);
  bag.WriteBool(L"FlatSeparators", flat_separators_, false);
  bag.WriteLong(L"CoolTabs", cool_tabs_, kCoolTabsOff);
  bag.WriteFont(L"Font", const_cast<ucTabControl*>(this)->Font().Description(), kDefaultFont);
}

// Replaces any existing tab window with an empty one. Items, font, image list and extended style
// are not carried over, so the caller sets them again; keys_ is left alone, which lets Rebuild
// keep its keys. On failure tab_ stays null and TabCount answers 0.
void ucTabControl::CreateTabWindow() {
  DestroyTabWindow();
  RECT rc;
  GetClientRect(hwnd(), &rc);
  tab_ = CreateWindowExW(0, WC_TABCONTROLW, L"", Style(), 0, 0, rc.right, rc.bottom, hwnd(),
                         nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!tab_) return;
  AttachHooks();
  SetBorderStyle(0);
}

void ucTabControl::DestroyTabWindow() {
  if (!tab_) return;
  // Detaching needs tab_ still set to reach the tab window's hooks.
  DetachHooks();
  HWND tab = tab_;
  // Cleared before the window is hidden and destroyed, so code run by the messages this causes
  // finds no tab window rather than a dying one.
  tab_ = nullptr;
  ShowWindow(tab, SW_HIDE);
  SetParent(tab, nullptr);
  DestroyWindow(tab);
  // Only now has the window that was using the font gone.
  if (font_) DeleteObject(font_);
  font_ = nullptr;
}

void ucTabControl::AttachHooks() {
  if (hooked_ || !tab_) return;
  for (UINT msg : kControlMessages) MSubclass::AttachMessage(this, hwnd(), msg);
  for (UINT msg : kTabMessages) MSubclass::AttachMessage(this, tab_, msg);
  // Set before AttachCoolHooks, which refuses to attach while this is false.
  hooked_ = true;
  if (cool_tabs_ != kCoolTabsOff) AttachCoolHooks();
}

// May be called twice: WM_DESTROY comes here, and DestroyTabWindow may follow later. The flag
// makes the second call do nothing.
void ucTabControl::DetachHooks() {
  if (!hooked_) return;
  DetachCoolHooks();
  for (UINT msg : kControlMessages) MSubclass::DetachMessage(this, hwnd(), msg);
  if (tab_)
    for (UINT msg : kTabMessages) MSubclass::DetachMessage(this, tab_, msg);
  hooked_ = false;
}

void ucTabControl::AttachCoolHooks() {
  if (cool_hooked_ || !tab_ || !hooked_) return;
  for (UINT msg : kCoolMessages) MSubclass::AttachMessage(this, tab_, msg);
  cool_hooked_ = true;
}

void ucTabControl::DetachCoolHooks() {
  if (!cool_hooked_) return;
  if (tab_)
    for (UINT msg : kCoolMessages) MSubclass::DetachMessage(this, tab_, msg);
  cool_hooked_ = false;
}

void ucTabControl::OnResize() {
  RECT rc;
  GetClientRect(hwnd(), &rc);
  if (tab_) controls::PlaceWindow(tab_, 0, 0, rc.right, rc.bottom, TRUE);
  UserControl::OnResize();
}

void ucTabControl::SetImageList(HIMAGELIST list) {
  // Kept because Rebuild gives it to the new window and OnDrawItem draws from it. The control
  // never destroys the list, so the caller must keep it alive while it is in use.
  images_ = list;
  if (tab_) SendMessageW(tab_, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list));
}

void ucTabControl::SetImageList(const plixImageList& list) {
  if (!list.hIml()) {
    images_ = nullptr;
    Raise(kTabBadImageList, L"Invalid Image List.");
  }
  SetImageList(list.hIml());
}

void ucTabControl::SetPadding(int32_t x, int32_t y) {
  // x travels in the low word and y in the high word; the mask clears y's top bit, so the high
  // word cannot read as negative.
  if (tab_) SendMessageW(tab_, TCM_SETPADDING, 0, MAKELPARAM(x, y & 0x7FFF));
}

int32_t ucTabControl::TabCount() const {
  return tab_ ? static_cast<int32_t>(SendMessageW(tab_, TCM_GETITEMCOUNT, 0, 0)) : 0;
}

// Turns a position or key into the 0-based index the tab window uses. With three tabs, 3 gives 2,
// while 0 and 4 raise; of duplicate keys the first wins. Without a tab window the count is 0 and
// every reference raises, so callers need no null test of their own after this.
int ucTabControl::Position(const TabRef& tab) const {
  const int count = TabCount();
  if (!tab.is_key) {
    if (tab.number >= 1 && tab.number <= count) return tab.number - 1;
  } else {
    for (int p = 0; p < count && static_cast<size_t>(p) < keys_.size(); ++p)
      if (keys_[p] == tab.key) return p;
  }
  Raise(kTabNoSuchTab, L"TabIndex " + tab.Text() + L" does not exist");
}

int32_t ucTabControl::IndexForTab(const TabRef& tab) const { return Position(tab) + 1; }

std::wstring ucTabControl::TabKey(int32_t position) const {
  const int p = Position(position);
  return static_cast<size_t>(p) < keys_.size() ? keys_[p] : L"";
}

void ucTabControl::AddTab(const std::wstring& text, int32_t image, const TabRef& before,
                          const std::wstring& key, intptr_t item_data) {
  if (!tab_) return;
  const int n = TabCount();
  // Makes room for the new key. Position does not look at the extra slot, because it stops at the
  // tab window's count.
  keys_.resize(n + 1);
  int at = n;
  if (before.is_key)
    at = Position(before);
  else if (before.number > 0)
    at = before.number - 1;
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  item.cchTextMax = static_cast<int>(text.size());
  item.iImage = image;
  item.lParam = item_data;
  const int placed = static_cast<int>(SendMessageW(tab_, TCM_INSERTITEMW, at, reinterpret_cast<LPARAM>(&item)));
  // If the insert failed, the extra slot is dropped again and keys_ matches the tabs.
  if (placed != at) {
    keys_.resize(TabCount());
    return;
  }
  // Shifts from the end so that no key is overwritten before it is moved. With keys a, b, c and a
  // new tab before position 2, at is 1 and the result is a, new, b, c.
  for (int p = n; p > at; --p) keys_[p] = keys_[p - 1];
  keys_[at] = key;
}

void ucTabControl::RemoveTab(const TabRef& tab) {
  const int p = Position(tab);
  // Read before the deletion, because removing the selected tab leaves no selection to ask for.
  const int selected = static_cast<int>(SendMessageW(tab_, TCM_GETCURSEL, 0, 0));
  if (!SendMessageW(tab_, TCM_DELETEITEM, p, 0)) return;
  const int count = TabCount();
  if (count == 0) {
    keys_.clear();
    return;
  }
  if (static_cast<size_t>(p) < keys_.size()) keys_.erase(keys_.begin() + p);
  keys_.resize(count);
  // SelectTab counts from 1. Removing the second of three tabs gives p 1 and count 2, so tab 2 is
  // selected, the one that moved into the gap; removing the third gives p 2, and again tab 2, now
  // the last. TabClick is raised for it.
  if (p == selected) SelectTab(p < count ? p + 1 : count);
}

void ucTabControl::RemoveAllTabs() {
  if (!tab_) return;
  SendMessageW(tab_, TCM_DELETEALLITEMS, 0, 0);
  if (TabCount() == 0) keys_.clear();
}

int32_t ucTabControl::SelectedTab() const {
  return tab_ ? static_cast<int32_t>(SendMessageW(tab_, TCM_GETCURSEL, 0, 0)) + 1 : 0;
}

// Selects from code. The tab window sends no change notifications for TCM_SETCURSEL, so both
// events are raised here by hand, unless no_events is set.
void ucTabControl::SelectTab(const TabRef& tab, bool no_events) {
  const int p = Position(tab);
  if (p < 0) return;
  bool cancel = false;
  const int selected = SelectedTab();
  // The handler gets the tab being left, not the one asked for, as in OnNotify, and can refuse the
  // change. It is skipped when nothing is selected.
  if (!no_events && selected > 0) TabSelecting.Raise(selected, cancel);
  if (cancel) return;
  // TCM_SETCURSEL answers the previous selection, -1 also when there was
  // none (the selected tab was just removed): success is the new selection.
  SendMessageW(tab_, TCM_SETCURSEL, p, 0);
  if (SendMessageW(tab_, TCM_GETCURSEL, 0, 0) == p && !no_events) TabClick.Raise(p + 1);
}

// Saves every tab, makes a new window with the current style and puts the tabs back in the same
// order, so keys_ stays right untouched.
void ucTabControl::Rebuild() {
  // The caption needs its own copy, because the item's pointer leads to a buffer that ends with
  // each pass of the loop.
  struct Saved {
    std::wstring text;
    TCITEMW item;
  };
  std::vector<Saved> tabs;
  const int count = TabCount();
  for (int p = 0; p < count; ++p) {
    wchar_t text[256] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_RTLREADING | TCIF_PARAM | TCIF_STATE;
    item.dwStateMask = TCIS_BUTTONPRESSED;
    item.pszText = text;
    // One less than the buffer, so there is room for the terminating zero; longer captions are
    // cut.
    item.cchTextMax = 255;
    SendMessageW(tab_, TCM_GETITEMW, p, reinterpret_cast<LPARAM>(&item));
    tabs.push_back({text, item});
  }
  // Must be asked before CreateTabWindow destroys the old window.
  const int selected = SelectedTab();
  CreateTabWindow();
  ApplyFlatSeparators();
  for (int p = 0; p < static_cast<int>(tabs.size()); ++p) {
    // Set only now that the vector has stopped growing, since moving a short string can move its
    // characters.
    tabs[p].item.pszText = tabs[p].text.data();
    tabs[p].item.cchTextMax = static_cast<int>(tabs[p].text.size());
    SendMessageW(tab_, TCM_INSERTITEMW, p, reinterpret_cast<LPARAM>(&tabs[p].item));
  }
  ApplyFont();
  SendMessageW(tab_, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_));
  RECT rc;
  GetWindowRect(tab_, &rc);
  // The size stays the same; SWP_FRAMECHANGED makes the window work out its frame again.
  SetWindowPos(tab_, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  // Silent, since for the program the selection has not changed.
  if (selected > 0) SelectTab(selected, true);
}

// Takes the control's rectangle in its parent's client pixels and lets the tab window cut it down
// to the page area. With 15 twips to the pixel, a left edge at pixel 8 answers 120.
float ucTabControl::DisplayArea(int which) const {
  if (!tab_) return 0;
  RECT rc;
  GetWindowRect(hwnd(), &rc);
  // A rectangle is mapped as its two corner points, here from screen coordinates.
  MapWindowPoints(nullptr, GetParent(hwnd()), reinterpret_cast<POINT*>(&rc), 2);
  SendMessageW(tab_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rc));
  const double tx = TwipsPerPixelX(), ty = TwipsPerPixelY();
  switch (which) {
    case 0: return static_cast<float>(rc.left * tx);
    case 1: return static_cast<float>(rc.top * ty);
    case 2: return static_cast<float>((rc.right - rc.left) * tx);
    default: return static_cast<float>((rc.bottom - rc.top) * ty);
  }
}

std::wstring ucTabControl::TabText(const TabRef& tab) const {
  const int p = Position(tab);
  wchar_t text[256] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = 255;
  if (!SendMessageW(tab_, TCM_GETITEMW, p, reinterpret_cast<LPARAM>(&item)))
    Raise(kTabGetText, L"TabIndex " + tab.Text() + L" does not exist");
  // The tab window may answer with a pointer of its own instead of filling the buffer, so the
  // item's pointer is read, not text.
  return item.pszText ? item.pszText : L"";
}

int32_t ucTabControl::TabImage(const TabRef& tab) const {
  const int p = Position(tab);
  TCITEMW item{};
  item.mask = TCIF_IMAGE;
  if (!SendMessageW(tab_, TCM_GETITEMW, p, reinterpret_cast<LPARAM>(&item)))
    Raise(kTabGetImage, L"Failed to get image for tab " + tab.Text());
  return item.iImage;
}

void ucTabControl::SetTabImage(const TabRef& tab, int32_t image) {
  const int p = Position(tab);
  TCITEMW item{};
  // The mask limits the change to the image; caption and item data keep their values.
  item.mask = TCIF_IMAGE;
  item.iImage = image;
  if (!SendMessageW(tab_, TCM_SETITEMW, p, reinterpret_cast<LPARAM>(&item)))
    Raise(kTabSetImage, L"Failed to set image for tab " + tab.Text());
}

intptr_t ucTabControl::TabItemData(const TabRef& tab) const {
  const int p = Position(tab);
  TCITEMW item{};
  item.mask = TCIF_PARAM;
  if (!SendMessageW(tab_, TCM_GETITEMW, p, reinterpret_cast<LPARAM>(&item)))
    Raise(kTabGetItemData, L"Failed to get item data for tab " + tab.Text());
  return item.lParam;
}

void ucTabControl::SetTabItemData(const TabRef& tab, intptr_t data) {
  const int p = Position(tab);
  TCITEMW item{};
  item.mask = TCIF_PARAM;
  item.lParam = data;
  if (!SendMessageW(tab_, TCM_SETITEMW, p, reinterpret_cast<LPARAM>(&item)))
    Raise(kTabSetItemData, L"Failed to set item data for tab " + tab.Text());
}

// Reads the highlight state, which TCM_HIGHLIGHTITEM sets. This is not the mouse-over state that
// OnDrawItem passes to DrawTab as hot.
bool ucTabControl::TabHot(const TabRef& tab) const {
  const int p = Position(tab);
  TCITEMW item{};
  item.mask = TCIF_STATE;
  item.dwStateMask = TCIS_HIGHLIGHTED;
  if (!SendMessageW(tab_, TCM_GETITEMW, p, reinterpret_cast<LPARAM>(&item)))
    Raise(kTabGetItemData, L"Failed to get hot state for tab " + tab.Text());
  return (item.dwState & TCIS_HIGHLIGHTED) != 0;
}

MsgResponseCode ucTabControl::MsgResponse() {
  switch (MSubclass::CurrentMessage()) {
    case WM_DRAWITEM: return kResponseOwnNotCalled;
    // The answer depends on the mode because only in shaded mode does WindowProc fill the
    // background itself.
    case WM_ERASEBKGND:
      return cool_tabs_ == kCoolTabsShaded ? kResponseOwnNotCalled : kResponseOwnBefore;
    default: return kResponseOwnBefore;
  }
}

// Handles the hooked messages of both windows, told apart by hWnd. A tab window that is no longer
// tab_, as during DestroyTabWindow, is ignored.
LRESULT ucTabControl::WindowProc(HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == hwnd()) {
    switch (iMsg) {
      case WM_NOTIFY: return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
      case WM_DRAWITEM: return OnDrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
      case WM_MEASUREITEM: return OnMeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
      case WM_SETFOCUS:
        // The control passes the focus on to the tab window, which is where the keys are handled.
        if (tab_) SetFocus(tab_);
        return 0;
    }
    return 0;
  }
  if (hWnd != tab_) return 0;
  switch (iMsg) {
    case WM_SETFOCUS:
      // Each time the tab window gains the focus, the hook is set to send the navigation keys to
      // it.
      key_hook_.Install(hwnd(), SendKeyDownTo(tab_, kTabNavigationKeys));
      return 0;
    case WM_MOUSEACTIVATE:
      if (GetFocus() == tab_) return MSubclass::CallOldWindowProc(hWnd, iMsg, wParam, lParam);
      // Starts a chain: the control's WM_SETFOCUS passes the focus to the tab window, whose own
      // WM_SETFOCUS installs the key hook.
      SetFocus(hwnd());
      // The focus has already been moved; this answer activates nothing more but still lets the
      // click reach the tabs.
      return MA_NOACTIVATE;
    case WM_DESTROY:
      // Reached when the window is destroyed other than through DestroyTabWindow, which detaches
      // beforehand.
      DetachHooks();
      return 0;
    case WM_ERASEBKGND:
      if (cool_tabs_ == kCoolTabsShaded) {
        RECT rc;
        GetClientRect(tab_, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
      }
      return 1;
    case WM_PAINT:
    case WM_NCPAINT:
      // Draws through GetDC, which does not validate the update region; that stays with the tab
      // window's own procedure.
      PaintCoolTabs();
      return 0;
  }
  return 0;
}

LRESULT ucTabControl::OnNotify(const NMHDR& header) {
  if (!tab_ || header.hwndFrom != tab_) return 0;
  switch (header.code) {
    case TCN_SELCHANGING: {
      const int selected = SelectedTab();
      if (selected <= 0) return 0;
      bool cancel = false;
      // This notification comes before the change, so the selected tab is the one being left.
      // Answering 1 keeps it selected.
      TabSelecting.Raise(selected, cancel);
      return cancel ? 1 : 0;
    }
    case TCN_SELCHANGE:
      // Sent after the change, so this is the new tab.
      TabClick.Raise(SelectedTab());
      return 0;
    case NM_RCLICK:
      TabRightClick.Raise();
      return 0;
  }
  return 0;
}

LRESULT ucTabControl::OnMeasureItem(MEASUREITEMSTRUCT& item) {
  // The handler works on copies. If it sets a width of 80 but leaves do_default true, the
  // structure keeps its old size.
  int32_t width = static_cast<int32_t>(item.itemWidth), height = static_cast<int32_t>(item.itemHeight);
  bool do_default = true;
  MeasureTab.Raise(static_cast<int32_t>(item.itemID), width, height, do_default);
  if (do_default) return 0;
  item.itemWidth = static_cast<UINT>(width);
  item.itemHeight = static_cast<UINT>(height);
  return 1;
}

LRESULT ucTabControl::OnDrawItem(DRAWITEMSTRUCT& item) {
  if (item.CtlType != ODT_TAB) return 0;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool hot = (item.itemState & ODS_HOTLIGHT) != 0;
  RECT rc = item.rcItem;
  if (!selected) rc.bottom += 1;
  int32_t left = rc.left, top = rc.top, right = rc.right, bottom = rc.bottom;
  // Starts false, the reverse of MeasureTab: a handler that wants the drawing below must set it to
  // true.
  bool do_default = false;
  DrawTab.Raise(static_cast<int32_t>(item.itemID), item.hDC, selected, hot, left, top, right,
                bottom, do_default);
  if (!do_default) return 0;
  // In shaded mode the tabs that are not selected swap the roles: shadow colour behind, face
  // colour for the text.
  const bool shaded = cool_tabs_ == kCoolTabsShaded && !selected;
  FillRect(item.hDC, &rc, GetSysColorBrush(shaded ? COLOR_BTNSHADOW : COLOR_BTNFACE));
  SetTextColor(item.hDC, GetSysColor(shaded ? COLOR_BTNFACE : COLOR_WINDOWTEXT));
  wchar_t text[256] = {};
  TCITEMW tab{};
  tab.mask = TCIF_TEXT | TCIF_IMAGE;
  tab.pszText = text;
  tab.cchTextMax = 255;
  SendMessageW(tab_, TCM_GETITEMW, item.itemID, reinterpret_cast<LPARAM>(&tab));
  RECT text_rc = rc;
  if (tab.iImage >= 0 && images_) {
    int cx = 0, cy = 0;
    ImageList_GetIconSize(images_, &cx, &cy);
    // With rc.left 10 and an icon 16 wide, a selected tab has its icon at 16 and its text from 33,
    // another tab at 12 and 29.
    const int x = rc.left + (selected ? 6 : 2);
    ImageList_Draw(images_, tab.iImage, item.hDC, x, rc.top + (rc.bottom - rc.top - cy) / 2,
                   ILD_TRANSPARENT);
    text_rc.left = x + cx + 1;
  }
  SetBkMode(item.hDC, TRANSPARENT);
  DrawTextW(item.hDC, tab.pszText, -1, &text_rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  return 0;
}

// Draws the flat or shaded look over the tab window's edges, for tabs at the top or bottom only.
// All drawing is kept left of stop, so the scroll arrows are not painted over.
void ucTabControl::PaintCoolTabs() {
  if (!tab_ || cool_tabs_ == kCoolTabsOff) return;
  const bool top = align_ == kTabTop, bottom = align_ == kTabBottom;
  if (!top && !bottom) return;
  RECT client;
  GetClientRect(tab_, &client);
  const int width = client.right, height = client.bottom;
  // The scroll arrows end the drawing at their left edge.
  int stop = width, arrows_bottom = 0;
  HWND arrows = FindWindowExW(tab_, nullptr, UPDOWN_CLASSW, nullptr);
  // Hidden arrows leave stop at the full width and arrows_bottom at 0, as if there were none.
  if (arrows && IsWindowVisible(arrows)) {
    RECT ar;
    GetWindowRect(arrows, &ar);
    MapWindowPoints(nullptr, tab_, reinterpret_cast<POINT*>(&ar), 2);
    stop = ar.left;
    arrows_bottom = ar.bottom;
  }
  HDC dc = GetDC(tab_);
  const int count = TabCount();
  const int sel = SelectedTab() - 1;
  {
    // The pens live in an inner block so that they are deselected and deleted before the DC is
    // released.
    Pen face(dc, COLOR_BTNFACE), shadow(dc, COLOR_BTNSHADOW), light(dc, COLOR_3DHILIGHT);
    auto pixel = [&](int x, int y, int colour) {
      // Single points are checked against stop here; the tab lines rely on rectangles cut to it
      // beforehand.
      if (x < stop) SetPixel(dc, x, y, GetSysColor(colour));
    };
    auto line = [&](int colour, int x1, int y1, int x2, int y2) {
      Pen pen(dc, colour);
      pen.Line(x1, y1, x2, y2);
    };
    if (buttons_) {
      if (!flat_buttons_) {
        for (int i = 0; i < count; ++i) {
          RECT r;
          SendMessageW(tab_, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
          if (r.left >= stop) continue;
          // A button running under the arrows gets no right edge, as that edge would lie on or
          // beyond them.
          const bool cut = r.right > stop;
          if (i == sel) {  // pressed: shadow on the left and top, face inside
            // Ends one pixel short of r.top; the next line starts there and fills the corner.
            line(COLOR_BTNSHADOW, r.left, r.bottom - 1, r.left, r.top);
            line(COLOR_BTNSHADOW, r.left, r.top, r.right, r.top);
            line(COLOR_BTNFACE, r.left + 1, r.bottom - 2, r.left + 1, r.top + 1);
            line(COLOR_BTNFACE, r.left + 1, r.top + 1, r.right - 1, r.top + 1);
          } else {
            line(COLOR_BTNSHADOW, r.left, r.bottom - 1, r.right, r.bottom - 1);
            line(COLOR_BTNFACE, r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 2);
            if (!cut) {
              line(COLOR_BTNSHADOW, r.right - 1, r.top, r.right - 1, r.bottom);
              line(COLOR_BTNFACE, r.right - 2, r.top + 1, r.right - 2, r.bottom - 1);
            }
          }
        }
      }
    } else {
      RECT display = client;
      // Cuts the client area down to the page area, whose edges place the strip and the border
      // lines.
      SendMessageW(tab_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
      if (cool_tabs_ == kCoolTabsShaded) {
        // The strip beside and between the tabs, shaded.
        RECT strip = top ? RECT{0, 0, stop, display.top - 2} : RECT{0, display.bottom + 2, stop, height};
        const int saved = SaveDC(dc);
        // Takes each tab out of the clip region, so the single fill below colours only what lies
        // around and between them.
        for (int i = 0; i < count; ++i) {
          RECT r;
          SendMessageW(tab_, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
          // The selected tab stands out 2 pixels on every side of its item rectangle:
          // (50,2)-(100,20) becomes (48,0)-(102,22).
          if (i == sel) InflateRect(&r, 2, 2);
          ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
        }
        FillRect(dc, &strip, GetSysColorBrush(COLOR_BTNSHADOW));
        // Undoes the clipping, which would otherwise hide the selected tab's edges drawn next.
        RestoreDC(dc, saved);
      } else if (top) {
        // The right border starts below the arrows so that it does not cross them.
        face.Line(width - 1, arrows ? arrows_bottom : 0, width - 1, height);
        face.Line(0, height - 1, width, height - 1);
      } else {
        face.Line(width - 1, 0, width - 1, height);
        RECT sr{};
        if (sel >= 0) SendMessageW(tab_, TCM_GETITEMRECT, sel, reinterpret_cast<LPARAM>(&sr));
        const int y = display.bottom + 1;
        // The line between page and tabs is broken at the selected tab. For a tab from 50 to 100
        // it runs 0 to 48 and 102 to the width; with no selection the first part is empty and the
        // second spans the whole width.
        face.Line(0, y, sr.left - 2 > 0 ? sr.left - 2 : 0, y);
        face.Line(sel >= 0 ? sr.right + 2 : 0, y, width, y);
      }
      for (int i = 0; i < count; ++i) {
        // In shaded mode the other tabs have no edges to draw.
        if (cool_tabs_ == kCoolTabsShaded && i != sel) continue;
        RECT r;
        SendMessageW(tab_, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
        bool corner = true, right_edge = true;
        // The selected tab grows over its neighbours, which give way. With tabs at 0-50, 50-100
        // and 100-150 and the middle one selected, it becomes 48-102, the left one 0-48 without a
        // right edge and the right one 102-150 without a corner.
        if (i == sel) {
          r.left -= 2;
          r.right += 2;
          if (top) r.top -= 2; else r.bottom += 2;
        } else if (i == sel - 1) {
          r.right -= 2;
          right_edge = false;
        } else if (i == sel + 1) {
          r.left += 2;
          corner = false;
        }
        if (r.left >= stop) continue;
        if (r.right > stop) {
          r.right = stop;
          // The cut is not the tab's real end, so no edge is drawn there.
          right_edge = false;
        }
        if (top) {
          if (corner) {
            // Three highlight points form the corner around one face-coloured point.
            pixel(r.left, r.top, COLOR_3DHILIGHT);
            pixel(r.left, r.top + 1, COLOR_3DHILIGHT);
            pixel(r.left + 1, r.top, COLOR_3DHILIGHT);
            pixel(r.left + 1, r.top + 1, COLOR_BTNFACE);
          }
          if (right_edge) {
            pixel(r.right - 2, r.top, COLOR_3DHILIGHT);
            face.Line(r.right - 2, r.top + 1, r.right - 2, r.bottom);
            shadow.Line(r.right - 1, r.top, r.right - 1, r.bottom);
            if (i == sel) {
              // r.bottom is already one row below the tab; colouring it carries the selected tab's
              // edge on into the page border.
              pixel(r.right - 2, r.bottom, COLOR_BTNFACE);
              pixel(r.right - 1, r.bottom, COLOR_BTNSHADOW);
            }
          }
        } else {
          if (corner) pixel(r.left, r.bottom - 2, COLOR_3DHILIGHT);
          face.Line(r.left + 1, r.bottom - 2, r.right - 2, r.bottom - 2);
          // Together with the right edge below, this leaves out the outermost corner point, which
          // rounds the corner.
          shadow.Line(r.left + 1, r.bottom - 1, r.right - 1, r.bottom - 1);
          if (right_edge) {
            face.Line(r.right - 2, r.top, r.right - 2, r.bottom - 1);
            shadow.Line(r.right - 1, r.top, r.right - 1, r.bottom - 1);
            // The mirror of the top case: the row above the tab joins it to the page.
            if (i == sel) pixel(r.right - 2, r.top - 1, COLOR_BTNFACE);
          }
        }
      }
      (void)light;
    }
  }
  ReleaseDC(tab_, dc);
}

}  // namespace controls
