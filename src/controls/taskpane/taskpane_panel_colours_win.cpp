/*
 * Gives a child window inside a panel its background colour by one of two routes. A window of the
 * library's own surface class is told directly; any other window gets an entry in a table that
 * belongs to its parent, and a hook on the parent answers the colour messages from that table. The
 * table hangs on the parent as a window property, so both public functions find it from the child
 * alone, through GetParent.
 */
#include "controls/taskpane/taskpane_panel_colours.h"

#include <map>

#include "controls/base/surface.h"
#include "controls/images/picture.h"
#include "controls/subclass/subclass_core.h"

namespace controls::taskpane {

namespace {

const wchar_t kColoursProperty[] = L"KorvantaPanelColours";

// What one container answers: a colour and its brush per child window.
struct ContainerColours {
  subclass_core::Hook* hook = nullptr;
  // The table owns the brushes: they are deleted when an entry changes colour or the whole table
  // goes.
  std::map<HWND, std::pair<COLORREF, HBRUSH>> colours;
  ~ContainerColours() {
    for (auto& [child, entry] : colours) DeleteObject(entry.second);
  }
};

LRESULT AnswerColours(void* owner, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<ContainerColours*>(owner);
  if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN) {
    // For these two messages lParam is the child that asks and wParam the device context it will
    // draw with.
    auto it = self->colours.find(reinterpret_cast<HWND>(lParam));
    if (it != self->colours.end()) {
      // The text colour stays the one the window would have had.
      subclass_core::CallNext(hwnd, msg, wParam, lParam);
      // Set after the call above, because that handler may put its own background colour into the
      // same device context.
      SetBkColor(reinterpret_cast<HDC>(wParam), it->second.first);
      return reinterpret_cast<LRESULT>(it->second.second);
    }
  }
  const LRESULT result = subclass_core::CallNext(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    RemovePropW(hwnd, kColoursProperty);
    delete self;  // the core ends the hook itself
  }
  return result;
}

bool IsOwnSurface(HWND hwnd) {
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  return lstrcmpW(cls, L"KorvantaSurface") == 0;
}

}  // namespace

void SetPanelControlBackColour(HWND control, uint32_t colour) {
  if (!control || !IsWindow(control)) return;
  if (IsOwnSurface(control)) {
    // A surface keeps its object in the window's user data.
    auto* surface = reinterpret_cast<Surface*>(GetWindowLongPtrW(control, GWLP_USERDATA));
    if (surface && surface->BackColor() != colour) surface->SetBackColor(colour);
    return;
  }
  HWND container = GetParent(control);
  if (!container) return;
  auto* colours = static_cast<ContainerColours*>(GetPropW(container, kColoursProperty));
  if (!colours) {
    colours = new ContainerColours;
    colours->hook = subclass_core::Install(container, AnswerColours, colours);
    // Without the property a later call could not find the table and would install a second hook,
    // so both must succeed. The hook holds the table's address and is therefore removed before the
    // table is deleted.
    if (!colours->hook || !SetPropW(container, kColoursProperty, colours)) {
      if (colours->hook) subclass_core::Remove(colours->hook);
      delete colours;
      return;
    }
  }
  // The table keeps the resolved RGB, so a system colour code that resolves differently on a later
  // call counts as a change and gets a new brush.
  const COLORREF rgb = ResolveColour(colour);
  auto it = colours->colours.find(control);
  if (it != colours->colours.end()) {
    if (it->second.first == rgb) return;
    DeleteObject(it->second.second);
  }
  colours->colours[control] = {rgb, CreateSolidBrush(rgb)};
  InvalidateRect(control, nullptr, TRUE);
}

bool PanelControlBackColour(HWND control, COLORREF& colour) {
  HWND container = control ? GetParent(control) : nullptr;
  auto* colours =
      container ? static_cast<ContainerColours*>(GetPropW(container, kColoursProperty)) : nullptr;
  if (!colours) return false;
  auto it = colours->colours.find(control);
  if (it == colours->colours.end()) return false;
  colour = it->second.first;
  return true;
}

}  // namespace controls::taskpane
