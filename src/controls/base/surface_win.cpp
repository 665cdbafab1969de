/*
 * Runs the child window behind a surface: creation, message routing, painting, mouse events,
 * units, fonts and drag and drop. Route ties the window to its object at WM_NCCREATE and unties it
 * at WM_NCDESTROY, so hwnd_ is null before and after. In between, WindowProc turns messages into
 * the virtual On... handlers. A paint either copies the retained bitmap or draws background and
 * content afresh, then puts the images on top. Places are converted in the container's unit,
 * content in the surface's own.
 */
#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"
#include "controls/base/surface.h"
#include "controls/base/window_place.h"
#include "foundation/com_object.h"
#include "foundation/error_log.h"

namespace controls {

namespace {

const wchar_t kSurfaceClass[] = L"KorvantaSurface";

bool RegisterSurfaceClass(WNDPROC proc) {
  // The first call's result is kept, so a failure is not retried. A class already registered under
  // this name counts as success.
  static const bool done = [proc] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // Own device context: hDC() of a directly drawn surface keeps its settings.
    wc.style = CS_OWNDC | CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kSurfaceClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return done;
}

// Whether the window and every window it stands in are shown, read from
// their own styles (the platform's visibility call asks Wine's server for
// the chain of parents). A window not shown is painted whole when it shows,
// so what it would invalidate meanwhile is a request for nothing.
bool ShownWithItsParents(HWND hwnd) {
  for (HWND w = hwnd; w; w = GetParent(w)) {
    const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
    if (!(style & WS_VISIBLE)) return false;
    // Stops at the first window that is not a child: for a popup GetParent returns the owner,
    // which does not contain it.
    if (!(style & WS_CHILD)) break;
  }
  return true;
}

int16_t ButtonOf(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      return kLeftButton;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      return kRightButton;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      return kMiddleButton;
  }
  return 0;
}

int16_t ButtonsHeld(WPARAM keys) {
  return static_cast<int16_t>(((keys & MK_LBUTTON) ? kLeftButton : 0) |
                              ((keys & MK_RBUTTON) ? kRightButton : 0) |
                              ((keys & MK_MBUTTON) ? kMiddleButton : 0));
}

using win::ComObject;

// An empty data object: a drag that carries nothing.
class EmptyData final : public ComObject<IDataObject, IID_IDataObject> {
 public:
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
};

// Ends the drag when the buttons are released (drop) or Esc is pressed.
class ButtonDropSource final : public ComObject<IDropSource, IID_IDropSource> {
 public:
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    if (!(keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) return DRAGDROP_S_DROP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

}  // namespace

// The drop target of a surface: passes the drop on as OLEDragDrop.
class Surface::Dropper final : public ComObject<IDropTarget, IID_IDropTarget> {
 public:
  explicit Dropper(Surface* owner) : owner_(owner) {}
  // Another holder may keep a reference beyond the surface's life, so the back pointer is cleared
  // and a late drop does nothing.
  void Detach() { owner_ = nullptr; }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override {
    if (!owner_ || !effect) return S_OK;
    POINT p{at.x, at.y};
    // OLE gives the point in screen pixels; the event reports it in the surface's unit.
    ScreenToClient(owner_->hwnd_, &p);
    int16_t shift = static_cast<int16_t>(((keys & MK_SHIFT) ? kShiftMask : 0) |
                                         ((keys & MK_CONTROL) ? kCtrlMask : 0) |
                                         ((keys & MK_ALT) ? kAltMask : 0));
    DWORD chosen = *effect;
    owner_->OLEDragDrop.Raise(data, chosen, ButtonsHeld(keys), shift, owner_->FromPixelsX(p.x),
                              owner_->FromPixelsY(p.y));
    *effect = chosen;
    return S_OK;
  }

 private:
  Surface* owner_;
};

// Mouse messages carry flags for Shift and Ctrl but none for Alt, so Alt is read from the keyboard
// state. Ctrl with Alt gives 2 | 4 = 6.
int16_t MouseShiftMask(WPARAM keys) {
  return static_cast<int16_t>(((keys & MK_SHIFT) ? kShiftMask : 0) |
                              ((keys & MK_CONTROL) ? kCtrlMask : 0) |
                              ((GetKeyState(VK_MENU) < 0) ? kAltMask : 0));
}

Surface::Surface() {
  font_link_ = font_.FontChanged.Subscribe([this](const std::wstring&) {
    if (font_handle_) DeleteObject(font_handle_);
    font_handle_ = nullptr;
  });
}

// Destroying the window first lets WM_DESTROY end the drop registration and WM_NCDESTROY clear
// hwnd_ while the members still exist. The derived part has gone by then, so its overrides of
// OnDestroy and WindowProc are not called. Images are not owned: each loses its back pointer, so
// its own destructor leaves this surface alone.
Surface::~Surface() {
  if (hwnd_) DestroyWindow(hwnd_);
  SetAutoRedraw(false);
  if (font_handle_) DeleteObject(font_handle_);
  for (Image* image : images_) image->container_ = nullptr;
}

bool Surface::CreateSurface(HWND parent, Surface* container, const std::wstring& name, float left,
                            float top, float width, float height) {
  if (hwnd_ || !RegisterSurfaceClass(Route)) return false;
  // Set before the PlaceToPixels calls below, which pick the unit from container_.
  container_ = container;
  if (container) parent = container->hwnd();
  CreateWindowExW(0, kSurfaceClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                  PlaceToPixelsX(left), PlaceToPixelsY(top), std::max(PlaceToPixelsX(width), 0),
                  std::max(PlaceToPixelsY(height), 0), parent, nullptr, GetModuleHandleW(nullptr),
                  this);
  // Route fills hwnd_ during CreateWindowExW, so it is tested in place of the return value. If
  // creation fails after WM_NCCREATE, WM_NCDESTROY has cleared it again.
  if (!hwnd_) {
    errors::SetError(static_cast<int32_t>(GetLastError()), L"Cannot create the window");
    basCoreEngine::WriteErrorLog(L"(Surface.Create)Name=" + name);
    return false;
  }
  SetControlName(hwnd_, name);
  return true;
}

LRESULT CALLBACK Surface::Route(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<Surface*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Surface*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // The window's last message: the link is cut both ways, so methods that test hwnd_ do nothing
  // from here on.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return self->WindowProc(msg, wParam, lParam);
}

LRESULT Surface::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers the whole update region
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      RECT rc;
      GetClientRect(hwnd_, &rc);
      if (retained_dc_) {
        BitBlt(dc, 0, 0, rc.right, rc.bottom, retained_dc_, 0, 0, SRCCOPY);
      } else {
        PaintSurfaceBackground(dc, rc);
        // The class has its own device context, so hDC() returns the one BeginPaint clipped, now
        // with font and text colour selected.
        OnPaint(hDC());
      }
      // Drawn last and on the window, not the retained bitmap, so an image can move without
      // spoiling what was drawn.
      DrawImages(dc);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_SIZE:
      if (retained_dc_) ResizeRetained();
      OnResize();
      // A stretched picture changes everywhere, not only in the strip a
      // larger size uncovers; the transparent children draw over it.
      if (picture_fills_ && picture_.picture && ShownWithItsParents(hwnd_))
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
      return 0;
    case WM_SETCURSOR:
      // DefWindowProcW offers a child's cursor message to its parent first; the handle test keeps
      // a container's pointer off its children.
      if (reinterpret_cast<HWND>(wParam) == hwnd_ && LOWORD(lParam) == HTCLIENT && SetPointer())
        return TRUE;
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      MouseMessage(msg, wParam, lParam);
      return 0;
    case WM_CAPTURECHANGED:
      // Once the capture is lost the release may go elsewhere, so no press stays pending and a
      // stray release is ignored.
      buttons_down_ = 0;
      break;
    case WM_DESTROY:
      // The handle is still valid here, as RevokeDragDrop needs it to be.
      SetOLEDropMode(0);
      OnDestroy();
      break;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

// A press sets the button's bit in buttons_down_ and takes the capture; a release whose bit is
// missing is ignored, as when the press fell on another window. If the left button goes down
// inside and up 5 pixels left of the surface, MouseUp reports X as -75 twips at 15 per pixel, and
// no Click follows.
void Surface::MouseMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The signed macros matter: under capture, positions left of or above the surface are negative.
  const int px = GET_X_LPARAM(lParam), py = GET_Y_LPARAM(lParam);
  const float x = FromPixelsX(px), y = FromPixelsY(py);
  const int16_t shift = MouseShiftMask(wParam);
  const int16_t button = ButtonOf(msg);
  switch (msg) {
    case WM_MOUSEMOVE:
      OnMouseMove(ButtonsHeld(wParam), shift, x, y);
      return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      buttons_down_ |= button;
      SetCapture(hwnd_);  // the surface hears the release wherever it happens
      OnMouseDown(button, shift, x, y);
      return;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      buttons_down_ |= button;
      SetCapture(hwnd_);
      // A left double press raises DblClick in place of MouseDown; the other buttons have no
      // double event and count as a second press.
      if (button == kLeftButton)
        OnDblClick();
      else
        OnMouseDown(button, shift, x, y);
      return;
    default: {  // a release
      if (!(buttons_down_ & button)) return;
      buttons_down_ &= ~button;
      if (!buttons_down_ && GetCapture() == hwnd_) ReleaseCapture();
      OnMouseUp(button, shift, x, y);
      RECT rc;
      GetClientRect(hwnd_, &rc);
      POINT p{px, py};
      if (button == kLeftButton && PtInRect(&rc, p)) OnClick();
    }
  }
}

// Returns false to leave the pointer to the class cursor: for the default, for a code missing from
// the table such as 4, and for a custom pointer without an icon picture.
bool Surface::SetPointer() {
  static const struct {
    int16_t pointer;
    const wchar_t* cursor;
  } kCursors[] = {
      {kPointerArrow, IDC_ARROW},        {kPointerCross, IDC_CROSS},
      {kPointerIBeam, IDC_IBEAM},        {kPointerSizeAll, IDC_SIZEALL},
      {kPointerSizeNESW, IDC_SIZENESW},  {kPointerSizeNS, IDC_SIZENS},
      {kPointerSizeNWSE, IDC_SIZENWSE},  {kPointerSizeWE, IDC_SIZEWE},
      {kPointerUpArrow, IDC_UPARROW},    {kPointerHourglass, IDC_WAIT},
      {kPointerNoDrop, IDC_NO},          {kPointerArrowHourglass, IDC_APPSTARTING},
      {kPointerArrowQuestion, IDC_HELP}, {kPointerHand, IDC_HAND},
  };
  if (mouse_pointer_ == kPointerCustom) {
    auto& icon = mouse_icon_.picture;
    if (!icon || icon->Type() != PICTYPE_ICON) return false;
    SetCursor(static_cast<HCURSOR>(icon->Handle()));
    return true;
  }
  for (const auto& c : kCursors) {
    if (c.pointer == mouse_pointer_) {
      SetCursor(LoadCursorW(nullptr, c.cursor));
      return true;
    }
  }
  return false;  // the class cursor
}

// Places follow the container's unit, or twips on a form; this surface's own unit plays no part.
// At 96 dots per inch a pixel is 1440 / 96 = 15 twips, so 1507 twips round to 100 pixels.
int Surface::PlaceToPixelsX(double units) const {
  if (container_) return container_->ToPixelsX(units);
  return static_cast<int>(std::lround(units / TwipsPerPixelX()));
}
int Surface::PlaceToPixelsY(double units) const {
  if (container_) return container_->ToPixelsY(units);
  return static_cast<int>(std::lround(units / TwipsPerPixelY()));
}
float Surface::PlaceFromPixelsX(int pixels) const {
  return container_ ? container_->FromPixelsX(pixels)
                    : static_cast<float>(pixels * TwipsPerPixelX());
}
float Surface::PlaceFromPixelsY(int pixels) const {
  return container_ ? container_->FromPixelsY(pixels)
                    : static_cast<float>(pixels * TwipsPerPixelY());
}

namespace {
RECT PlaceOf(HWND hwnd) {
  RECT rc{};
  if (!hwnd) return rc;
  GetWindowRect(hwnd, &rc);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}
}  // namespace

float Surface::Left() const { return PlaceFromPixelsX(PlaceOf(hwnd_).left); }
float Surface::Top() const { return PlaceFromPixelsY(PlaceOf(hwnd_).top); }
float Surface::Width() const {
  RECT rc = PlaceOf(hwnd_);
  return PlaceFromPixelsX(rc.right - rc.left);
}
float Surface::Height() const {
  RECT rc = PlaceOf(hwnd_);
  return PlaceFromPixelsY(rc.bottom - rc.top);
}

void Surface::Move(float left, float top, float width, float height) {
  if (!hwnd_) return;
  controls::PlaceWindow(hwnd_, PlaceToPixelsX(left), PlaceToPixelsY(top),
                        std::max(PlaceToPixelsX(width), 0), std::max(PlaceToPixelsY(height), 0),
                        TRUE);
}

std::wstring Surface::Name() const { return ControlName(hwnd_); }

// Measures the client area, so a border counts in Width() but not here: a window 100 pixels wide
// with a border leaves 98, or 1470 twips at 15 each.
float Surface::ScaleWidth() const {
  RECT rc{};
  if (hwnd_) GetClientRect(hwnd_, &rc);
  return FromPixelsX(rc.right);
}

float Surface::ScaleHeight() const {
  RECT rc{};
  if (hwnd_) GetClientRect(hwnd_, &rc);
  return FromPixelsY(rc.bottom);
}

// In twips mode the screen's scale applies; any other mode is taken as pixels and just rounded.
int Surface::ToPixelsX(double units) const {
  return static_cast<int>(
      std::lround(scale_mode_ == kScaleTwips ? units / TwipsPerPixelX() : units));
}
int Surface::ToPixelsY(double units) const {
  return static_cast<int>(
      std::lround(scale_mode_ == kScaleTwips ? units / TwipsPerPixelY() : units));
}
float Surface::FromPixelsX(int pixels) const {
  return static_cast<float>(scale_mode_ == kScaleTwips ? pixels * TwipsPerPixelX() : pixels);
}
float Surface::FromPixelsY(int pixels) const {
  return static_cast<float>(scale_mode_ == kScaleTwips ? pixels * TwipsPerPixelY() : pixels);
}

void Surface::SetAutoRedraw(bool on) {
  if (on == AutoRedraw()) return;
  if (!on) {
    // A bitmap still selected into a device context cannot be deleted, so the original one goes
    // back first.
    SelectObject(retained_dc_, retained_old_);
    DeleteObject(retained_bitmap_);
    DeleteDC(retained_dc_);
    retained_dc_ = nullptr;
    retained_bitmap_ = nullptr;
    return;
  }
  // Without a window there is no size to take, so the request is dropped; it has to be made after
  // CreateSurface.
  if (!hwnd_) return;
  HDC window_dc = GetDC(hwnd_);
  retained_dc_ = CreateCompatibleDC(window_dc);
  ReleaseDC(hwnd_, window_dc);
  ResizeRetained();
}

// Makes a bitmap of the new client size, paints the background and copies the old content over it,
// unscaled from the top-left corner. Growing from 100 to 150 pixels wide leaves a 50-pixel strip
// of background; shrinking loses what falls outside for good. retained_dc_ itself stays, so a
// handle got earlier from hDC() still draws on the surface.
void Surface::ResizeRetained() {
  RECT rc;
  GetClientRect(hwnd_, &rc);
  HDC window_dc = GetDC(hwnd_);
  HBITMAP bitmap =
      CreateCompatibleBitmap(window_dc, std::max<LONG>(rc.right, 1), std::max<LONG>(rc.bottom, 1));
  ReleaseDC(hwnd_, window_dc);
  HDC fresh = CreateCompatibleDC(retained_dc_);
  HGDIOBJ fresh_old = SelectObject(fresh, bitmap);
  FillBackground(fresh, rc);
  if (retained_bitmap_) {  // what was drawn stays where it was
    BITMAP old{};
    GetObjectW(retained_bitmap_, sizeof(old), &old);
    BitBlt(fresh, 0, 0, old.bmWidth, old.bmHeight, retained_dc_, 0, 0, SRCCOPY);
    SelectObject(retained_dc_, retained_old_);
    DeleteObject(retained_bitmap_);
  }
  // A bitmap can be selected into one device context at a time, so it must leave the temporary one
  // before retained_dc_ takes it.
  SelectObject(fresh, fresh_old);
  DeleteDC(fresh);
  retained_bitmap_ = bitmap;
  retained_old_ = SelectObject(retained_dc_, bitmap);
}

// Selects font, text colour and background mode on each call, so a new font or ForeColor reaches
// drawing at the next call. The caller does not release the result: it is the retained context or
// the window's own. Null when there is neither.
HDC Surface::hDC() {
  HDC dc = retained_dc_ ? retained_dc_ : (hwnd_ ? GetDC(hwnd_) : nullptr);
  if (!dc) return nullptr;
  SelectObject(dc, FontHandle());
  SetTextColor(dc, ResolveColour(fore_colour_));
  SetBkMode(dc, TRANSPARENT);
  return dc;
}

void Surface::FillBackground(HDC dc, const RECT& rc) {
  HBRUSH brush = CreateSolidBrush(ResolveColour(back_colour_));
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
  if (!picture_.picture) return;
  // Stretching uses the whole client size rather than rc, so a transparent child painting its part
  // gets the same scale as its container.
  RECT client{};
  if (picture_fills_ && hwnd_ && GetClientRect(hwnd_, &client) && client.right > 0 &&
      client.bottom > 0) {
    // The mode is put back because the device context keeps its settings between paints.
    const int old_mode = SetStretchBltMode(dc, HALFTONE);
    picture_.picture->Render(dc, 0, 0, client.right, client.bottom);
    SetStretchBltMode(dc, old_mode);
  } else {
    picture_.picture->Render(dc, 0, 0);
  }
}

// dc belongs to the child, whose pixel (0, 0) lies at rc's corner in this surface. Retained
// content is copied from there; otherwise the origin is shifted, so for a child at (40, 10) the
// background's point (40, 10) lands on the child's (0, 0) and a picture runs on unbroken beneath
// it.
void Surface::PaintBackground(HDC dc, const RECT& rc) {
  if (retained_dc_) {
    BitBlt(dc, 0, 0, rc.right - rc.left, rc.bottom - rc.top, retained_dc_, rc.left, rc.top,
           SRCCOPY);
    return;
  }
  POINT origin;
  SetViewportOrgEx(dc, -rc.left, -rc.top, &origin);
  FillBackground(dc, RECT{0, 0, rc.right, rc.bottom});
  // The child draws its own content on the same device context next, so the origin must be
  // restored.
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}

// With direct drawing nothing is cleared at once: the repaint draws the background. The retained
// bitmap is refilled even while hidden, since later paints copy it.
void Surface::Cls() {
  if (!hwnd_) return;
  if (retained_dc_) {
    RECT rc;
    GetClientRect(hwnd_, &rc);
    FillBackground(retained_dc_, rc);
  }
  if (ShownWithItsParents(hwnd_)) InvalidateRect(hwnd_, nullptr, FALSE);
}

void Surface::Refresh() {
  if (!hwnd_ || !ShownWithItsParents(hwnd_)) return;
  InvalidateRect(hwnd_, nullptr, FALSE);
  // Paints before returning, so OnPaint runs inside this call.
  UpdateWindow(hwnd_);
}

// Goes through Cls, so on a retained surface a new colour erases what was drawn.
void Surface::SetBackColor(uint32_t colour) {
  back_colour_ = colour;
  Cls();
}

void Surface::SetForeColor(uint32_t colour) { fore_colour_ = colour; }

void Surface::SetPicture(const PictureRef& picture) {
  picture_ = ResolvePicture(picture);
  Cls();
}

void Surface::SetFont(const FontDescription& font) {
  font_follower_.Follow(nullptr);
  font_.SetDescription(font);
}

HFONT Surface::FontHandle() {
  if (font_handle_) return font_handle_;
  const FontDescription& d = font_.Description();
  LOGFONTW lf{};
  // Points to pixels: size times dots per inch over 72, so 12 points at 96 give 16. The negative
  // sign asks GDI for the character height without internal leading.
  lf.lfHeight = -static_cast<LONG>(std::lround(d.Size * (1440.0 / TwipsPerPixelY()) / 72.0));
  lf.lfWeight = d.Bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = d.Italic;
  lf.lfUnderline = d.Underline;
  lf.lfStrikeOut = d.Strikethrough;
  lf.lfCharSet = static_cast<BYTE>(d.Charset);
  lf.lfQuality = DEFAULT_QUALITY;
  lstrcpynW(lf.lfFaceName, d.Name.c_str(), LF_FACESIZE);
  font_handle_ = CreateFontIndirectW(&lf);
  return font_handle_;
}

float Surface::TextWidth(const std::wstring& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontHandle());
  SIZE s{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return FromPixelsX(s.cx);
}

// Gives the font's line height, the same for any text, even empty or with line breaks.
float Surface::TextHeight(const std::wstring& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontHandle());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  (void)text;
  return FromPixelsY(tm.tmHeight);
}

bool Surface::Enabled() const { return hwnd_ && IsWindowEnabled(hwnd_); }
void Surface::SetEnabled(bool enabled) {
  if (hwnd_) EnableWindow(hwnd_, enabled);
}
// Reads the surface's own style, so it stays true while a parent is hidden.
bool Surface::Visible() const {
  return hwnd_ && (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_VISIBLE);
}
void Surface::SetVisible(bool visible) {
  if (hwnd_) ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

int16_t Surface::BorderStyle() const {
  return hwnd_ && (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_BORDER) ? 1 : 0;
}

void Surface::SetBorderStyle(int16_t style) {
  if (!hwnd_) return;
  LONG_PTR s = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  s = style ? (s | WS_BORDER) : (s & ~static_cast<LONG_PTR>(WS_BORDER));
  SetWindowLongPtrW(hwnd_, GWL_STYLE, s);
  // SWP_FRAMECHANGED makes the window work out its client area again; without it the changed
  // border style would not take effect yet.
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void Surface::SetOLEDropMode(int16_t mode) {
  if (mode == drop_mode_) return;
  if (mode == 0) {
    if (hwnd_) RevokeDragDrop(hwnd_);
    dropper_->Detach();
    dropper_->Release();
    dropper_ = nullptr;
    drop_mode_ = 0;
    return;
  }
  if (!hwnd_) return;
  // The new object starts with the surface's reference, which is kept on success and released on
  // failure, leaving the mode as it was.
  auto* dropper = new Dropper(this);
  HRESULT hr = RegisterDragDrop(hwnd_, dropper);
  if (FAILED(hr)) {
    dropper->Release();
    errors::SetErrorFromHResult(hr);
    basCoreEngine::WriteErrorLog(L"(Surface.OLEDropMode)Name=" + Name());
    return;
  }
  dropper_ = dropper;
  drop_mode_ = mode;
}

IDropTarget* Surface::DropTarget() const { return dropper_; }

HRESULT Surface::OLEDrag() {
  auto* data = new EmptyData;
  auto* source = new ButtonDropSource;
  DWORD effect = DROPEFFECT_NONE;
  // DoDragDrop runs its own message loop, so other events can arrive before it returns. The
  // resulting effect is not passed to the caller.
  HRESULT hr =
      DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
  source->Release();
  data->Release();
  return hr;
}

// Images are drawn in order of construction, so a later one covers an earlier one where they
// overlap.
void Surface::DrawImages(HDC dc) {
  for (Image* image : images_) {
    if (!image->Visible() || !image->Picture().picture) continue;
    RECT r = image->PixelRect();
    image->Picture().picture->Render(dc, r.left, r.top, image->Stretch() ? r.right - r.left : 0,
                                     image->Stretch() ? r.bottom - r.top : 0);
  }
}

}  // namespace controls
