/*
 * Paints flat borders over standard controls by listening to their messages. Attach sorts a window
 * into a kind and hooks its messages; WindowProc turns those into look flags, and Draw gets the
 * steps for the current state from PlanFlatBorder and draws them straight onto a window's device
 * context. Release undoes the hooks and runs before a new Attach and on destruction. Control tags,
 * kept as window properties, and the theme flag help ApplyFlatBorders pick a form's controls.
 */
#include "controls/frames/flat_border.h"

#include <commctrl.h>

#include "controls/base/control_error.h"
#include "controls/base/control_host.h"
#include "controls/images/picture.h"
#include "foundation/error_log.h"
#include "foundation/text_codec.h"

namespace controls {

namespace {

const wchar_t kTagProperty[] = L"KorvantaControlTag";

bool IsKind(const std::wstring& type, const wchar_t* name) { return text::EqualsNoCase(type, name); }

FlatBox ToBox(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

// The tag lives as an atom whose number is the window property's value. Atoms are reference
// counted, so the old one is deleted when its property goes; otherwise each change of tag would
// leave an entry in the atom table. An empty tag just removes the property.
void SetControlTag(HWND hwnd, const std::wstring& tag) {
  if (!hwnd) return;
  if (ATOM old = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(RemovePropW(hwnd, kTagProperty))))
    DeleteAtom(old);
  if (!tag.empty()) {
    ATOM atom = AddAtomW(tag.c_str());
    if (atom) SetPropW(hwnd, kTagProperty, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(atom)));
  }
}

std::wstring ControlTag(HWND hwnd) {
  ATOM atom = hwnd ? static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(hwnd, kTagProperty)))
                   : 0;
  if (!atom) return {};
  // An atom's name has at most 255 characters, so it fits here with its terminator.
  wchar_t buf[256] = {};
  UINT n = GetAtomNameW(atom, buf, 256);
  return std::wstring(buf, n);
}

std::wstring FlatTypeName(HWND control) {
  wchar_t cls[64] = {};
  GetClassNameW(control, cls, 64);
  // Both scroll bar directions share one window class; only the style tells them apart.
  if (!lstrcmpiW(cls, L"ScrollBar"))
    return (GetWindowLongPtrW(control, GWL_STYLE) & SBS_VERT) ? L"VScrollBar" : L"HScrollBar";
  if (!lstrcmpiW(cls, WC_COMBOBOXEXW)) return L"ImageCombo";
  return ControlKind(control);
}

void Draw3DRect(HDC dc, const FlatBox& box, uint32_t first, uint32_t second) {
  auto draw = [&](const FlatSegment& s, HPEN pen) {
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, s.x1, s.y1, nullptr);
    LineTo(dc, s.x2, s.y2);
    SelectObject(dc, old);
  };
  // The two roles serve only as markers here: face segments get the first colour, the others the
  // second, whatever colours the caller passed.
  const auto segments = Draw3DRectSegments(box, kRoleFace, kRoleWindow);
  HPEN first_pen = CreatePen(PS_SOLID, 1, ResolveColour(first));
  HPEN second_pen = CreatePen(PS_SOLID, 1, ResolveColour(second));
  for (const FlatSegment& s : segments) draw(s, s.colour == kRoleFace ? first_pen : second_pen);
  DeleteObject(first_pen);
  DeleteObject(second_pen);
}

// ---- attaching ----

cBorderEx::~cBorderEx() { Release(); }

void cBorderEx::Attach(HWND control) {
  // Runs before the check, so a refused window still leaves the border detached from its former
  // one.
  Release();
  if (!control || !IsWindow(control))
    throw ControlError(kNoWindowError,
                       L"Incorrect control type passed to 'Attach' parameter - must be a control "
                       L"with a hWnd property.",
                       os::ProgramFileTitle() + L".cFlatControl");
  const std::wstring type = FlatTypeName(control);
  HWND window = control;
  if (IsKind(type, L"CommandButton")) {
    kind_ = kFlatButton;
  } else if (IsKind(type, L"ComboBox")) {
    kind_ = kFlatCombo;
    partner_ = GetParent(control);
  } else if (IsKind(type, L"ImageCombo")) {
    kind_ = kFlatCombo;
    // The extended combo wraps a real ComboBox child: the child is hooked and drawn on, and the
    // wrapper, as its parent, receives the notifications. If no child is found, AttachMessages
    // gets null and hooks nothing.
    window = FindWindowExW(control, nullptr, L"ComboBox", nullptr);
    partner_ = control;
  } else if (IsKind(type, L"OwnerDrawComboList")) {
    kind_ = kFlatCombo;
    partner_ = control;
  } else if (IsKind(type, L"HScrollBar")) {
    kind_ = kFlatHScroll;
  } else if (GetWindowLongPtrW(control, GWL_STYLE) & 2) {
    kind_ = kFlatCombo;
    partner_ = control;
  } else {
    kind_ = kFlatEdit;
    partner_ = GetParent(control);
    RECT rc;
    GetWindowRect(control, &rc);
    // GetWindowRect gives screen coordinates, MoveWindow wants the parent's. A box at 10,10 to
    // 110,30 in the parent then moves to 12,12 to 108,28, which frees the 2-pixel ring around it.
    MapWindowPoints(nullptr, partner_, reinterpret_cast<POINT*>(&rc), 2);
    const FlatBox place = ShrinkForFlatEdit(ToBox(rc));
    MoveWindow(control, place.left, place.top, place.right - place.left, place.bottom - place.top,
               TRUE);
  }
  flags_ = {};
  AttachMessages(window);
}

void cBorderEx::AttachMessages(HWND control) {
  control_ = control;
  if (!control) return;
  // Without a child window inner_edit_ stays null and the second set of hooks is left out.
  if (GetWindowLongPtrW(control, GWL_STYLE) & 2) inner_edit_ = GetWindow(control, GW_CHILD);
  auto hook = [&](HWND h, UINT m) {
    MSubclass::AttachMessage(this, h, m);
    // Release detaches exactly these pairs, so each hook has to be noted here.
    hooked_.emplace_back(h, m);
  };
  for (UINT m : {WM_PAINT, WM_SETFOCUS, WM_KILLFOCUS, WM_MOUSEMOVE, WM_MOUSELEAVE, WM_LBUTTONDOWN,
                 WM_LBUTTONUP, WM_ENABLE})
    hook(control, m);
  if (inner_edit_)
    for (UINT m : {WM_SETFOCUS, WM_KILLFOCUS, WM_MOUSEMOVE, WM_MOUSELEAVE}) hook(inner_edit_, m);
  // A text box's ring lies on its parent: it goes and comes with the box.
  if (kind_ == kFlatEdit && partner_)
    for (UINT m : {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}) hook(control, m);
  // A combo box reports the closing of its list to its parent, not to itself.
  if (kind_ == kFlatCombo && partner_) hook(partner_, WM_COMMAND);
  attached_ = true;
}

void cBorderEx::Release() {
  if (attached_) {
    for (const auto& [h, m] : hooked_)
      if (IsWindow(h)) MSubclass::DetachMessage(this, h, m);
    TrackLeave(tracked_, false);
  }
  hooked_.clear();
  flags_.over = false;
  control_ = inner_edit_ = partner_ = nullptr;
}

// ---- messages ----

MsgResponseCode cBorderEx::MsgResponse() { return kResponseOwnBefore; }

LRESULT cBorderEx::WindowProc(HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam) {
  switch (iMsg) {
    case WM_SETFOCUS:
      flags_.focused = true;
      Draw();
      break;
    case WM_KILLFOCUS:
      flags_.focused = false;
      Draw();
      break;
    case WM_ENABLE:
      flags_.disabled = !IsWindowEnabled(control_);
      Draw();
      break;
    case WM_COMMAND:
      // No flag records an open list, so its closing must trigger a redraw here; State then reads
      // the new condition from the window. Commands of the parent's other controls are ignored.
      if (reinterpret_cast<HWND>(lParam) == control_ && HIWORD(wParam) == CBN_CLOSEUP) Draw();
      break;
    case WM_MOUSELEAVE:
      // A leave request is used up once its message arrives. Forgetting the window lets the next
      // mouse move order a new one.
      if (hWnd == tracked_) tracked_ = nullptr;
      HoverCheck();
      break;
    case WM_MOUSEMOVE:
      if (hWnd != tracked_) TrackLeave(hWnd, true);
      // Mouse moves come in streams; only the first one after entering redraws.
      if (!flags_.over) {
        flags_.over = true;
        Draw();
      }
      break;
    case WM_LBUTTONDOWN:
      flags_.down = true;
      Draw();
      break;
    case WM_LBUTTONUP:
      flags_.down = false;
      Draw();
      break;
    case WM_PAINT:
      Draw();
      break;
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED: {
      // A layout that moves or sizes the box (a form's resize) would leave
      // the ring of the old place on the parent, an empty box: the parent
      // paints both places again, then the box, which draws its ring anew.
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      // Both flags together mean that neither place nor size changes, as with a mere change of
      // stacking order. One flag alone still means a move or a resize.
      if (!pos || (pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) == (SWP_NOMOVE | SWP_NOSIZE)) break;
      RECT rc;
      // While the change is pending this is still the old place, afterwards the new one, so the
      // two messages together cover both. Growing by 2 takes in the ring: 12,12 to 108,28 becomes
      // 10,10 to 110,30.
      GetWindowRect(control_, &rc);
      MapWindowPoints(nullptr, partner_, reinterpret_cast<POINT*>(&rc), 2);
      InflateRect(&rc, 2, 2);
      RedrawWindow(partner_, &rc, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN);
      if (iMsg == WM_WINDOWPOSCHANGED) {
        // The parent has to finish erasing first; the box's own paint comes later and puts the
        // ring on top.
        UpdateWindow(partner_);
        InvalidateRect(control_, nullptr, FALSE);
      }
      break;
    }
  }
  return 0;
}

// The pointer left one of the border's windows: it may have gone from the
// control into its own text box (or back), which is still over it.
void cBorderEx::HoverCheck() {
  POINT pt;
  GetCursorPos(&pt);
  HWND under = WindowFromPoint(pt);
  // When the pointer goes from a combo box into its text field, the combo's leave message ends up
  // here: the field is under the pointer, the watch moves to it, and the border stays hot without
  // a redraw.
  if (under && (under == control_ || (inner_edit_ && under == inner_edit_))) {
    if (under != tracked_) TrackLeave(under, true);
    return;
  }
  if (!flags_.over) return;
  flags_.over = false;
  Draw();
}

// The platform says when the pointer leaves (WM_MOUSELEAVE) instead of a
// poll of the pointer every few milliseconds while it rests on the control:
// under Wine each poll was a handful of server round trips, and a long run
// on the window thread (the system scan) pumps its messages often.
void cBorderEx::TrackLeave(HWND window, bool on) {
  if (!window || !IsWindow(window)) {
    tracked_ = nullptr;
    return;
  }
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof track;
  // With TME_CANCEL the same call withdraws an earlier request, which Release uses.
  track.dwFlags = TME_LEAVE | (on ? 0 : TME_CANCEL);
  track.hwndTrack = window;
  track.dwHoverTime = HOVER_DEFAULT;
  TrackMouseEvent(&track);
  tracked_ = on ? window : nullptr;
}

int32_t cBorderEx::State() const {
  // Asked anew at each draw, and only of combo boxes, so it cannot go stale.
  const bool dropped =
      kind_ == kFlatCombo && control_ && SendMessageW(control_, CB_GETDROPPEDSTATE, 0, 0) != 0;
  return FlatState(kind_, flags_, dropped);
}

void cBorderEx::Draw() {
  if (!control_ || !IsWindow(control_)) return;
  const int32_t state = State();
  // A text box's ring lies outside its window, so it is drawn on the parent in the parent's
  // coordinates; the other kinds draw inside their own client area.
  HWND surface = control_;
  RECT rc;
  if (kind_ == kFlatEdit) {
    if (!partner_) return;
    surface = partner_;
    GetWindowRect(control_, &rc);
    MapWindowPoints(nullptr, partner_, reinterpret_cast<POINT*>(&rc), 2);
  } else {
    GetClientRect(control_, &rc);
  }
  const auto steps = PlanFlatBorder(kind_, state, ToBox(rc), GetSystemMetrics(SM_CXHTHUMB),
                                    GetSystemMetrics(SM_CXHSCROLL));
  HDC dc = GetDC(surface);
  if (!dc) return;
  for (const FlatStep& s : steps) {
    if (s.what == FlatStep::kRing) {
      Draw3DRect(dc, s.box, RoleColour(s.first), RoleColour(s.second));
    } else {
      HPEN pen = CreatePen(PS_SOLID, 1, ResolveColour(RoleColour(s.first)));
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, s.box.left, s.box.top, nullptr);
      LineTo(dc, s.box.left, s.box.bottom);
      // A pen must be out of the device context before it can be deleted.
      SelectObject(dc, old);
      DeleteObject(pen);
    }
  }
  ReleaseDC(surface, dc);
}

}  // namespace controls

namespace basHelper {

namespace {
bool theme_active = false;
}

bool ThemeActive() { return theme_active; }
void SetThemeActive(bool active) { theme_active = active; }

void ApplyFlatBorders(HWND form, std::vector<std::unique_ptr<controls::cBorderEx>>& borders,
                      bool include_text_boxes) {
  // Destroying the old borders unhooks them before new ones hook the same windows.
  borders.clear();
  std::vector<HWND> chosen;
  controls::ForEachControl(form, [&](const controls::ControlInfo& c) {
    // Text boxes follow only the caller's choice. Buttons need the tag "s" in either case, and
    // like combo boxes are left alone while a theme is active.
    bool take = false;
    if (text::EqualsNoCase(c.kind, L"TextBox"))
      take = include_text_boxes;
    else if (text::EqualsNoCase(c.kind, L"CommandButton"))
      take = !ThemeActive() && text::EqualsNoCase(controls::ControlTag(c.hwnd), L"s");
    else if (text::EqualsNoCase(c.kind, L"ComboBox"))
      take = !ThemeActive();
    // The edit inside a combo box is the combo's, not a text box of the form.
    if (take && text::EqualsNoCase(c.kind, L"TextBox") &&
        text::EqualsNoCase(controls::ControlKind(c.container), L"ComboBox"))
      take = false;
    if (take) chosen.push_back(c.hwnd);
  });
  // Attaching waits until the walk over the controls is done, because it resizes text boxes and
  // hooks windows. Each border sits on the heap, so the pointer given to the hooks stays valid
  // when the vector grows.
  for (HWND h : chosen) {
    borders.push_back(std::make_unique<controls::cBorderEx>());
    borders.back()->Attach(h);
  }
}

}  // namespace basHelper
