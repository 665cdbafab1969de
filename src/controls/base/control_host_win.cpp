/*
 * Keeps the names and kinds of windows in one process-wide table and places custom controls on a
 * host. A window's entry is made the first time a text is set for it and erased by a hook when the
 * window is destroyed; one mutex guards the table. Create joins a control to its host in a fixed
 * order: surface, kind, host list, ambient font, settings, layout. The destructor takes the
 * control off the host's list again, so a host must outlive its controls.
 */
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "controls/base/control_host.h"
#include "controls/subclass/subclass_core.h"
#include "foundation/error_log.h"

namespace controls {

namespace {

// A control's name and kind, kept in a table of the process's own: a
// window property would cost a request to the window server at every write
// and every read, and pages read them for each control as they lay out.
struct Texts {
  std::wstring name;
  std::wstring kind;
};

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}
std::unordered_map<HWND, Texts>& Table() {
  static std::unordered_map<HWND, Texts> table;
  return table;
}

// The texts live while the window does: a hook forgets them when it goes.
LRESULT ForgetAtDestroy(void*, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The rest of the chain runs first, so handlers behind this hook can still read the window's
  // name and kind during WM_NCDESTROY.
  LRESULT result = subclass_core::CallNext(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    std::lock_guard<std::mutex> hold(TableLock());
    Table().erase(hwnd);
  }
  return result;
}

void SetText(HWND hwnd, std::wstring Texts::*field, const std::wstring& value) {
  if (!hwnd || !IsWindow(hwnd)) return;
  {
    std::lock_guard<std::mutex> hold(TableLock());
    auto it = Table().find(hwnd);
    if (it != Table().end()) {
      it->second.*field = value;
      return;
    }
  }
  // The lock is released by now because the hook takes the same mutex, which is not recursive. If
  // the hook cannot be installed nothing is stored: the entry would outlive the window, and a
  // later window given the same handle would inherit its texts.
  if (!subclass_core::Install(hwnd, ForgetAtDestroy, nullptr)) return;
  std::lock_guard<std::mutex> hold(TableLock());
  Table()[hwnd].*field = value;
}

std::wstring GetText(HWND hwnd, std::wstring Texts::*field) {
  if (!hwnd) return std::wstring();
  std::lock_guard<std::mutex> hold(TableLock());
  auto it = Table().find(hwnd);
  return it != Table().end() ? it->second.*field : std::wstring();
}

std::wstring StandardKind(HWND hwnd) {
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (!lstrcmpiW(cls, L"Button")) {
    switch (GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE:
        return L"CheckBox";
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        return L"OptionButton";
      case BS_GROUPBOX:
        return L"Frame";
    }
    // Push buttons end up here, together with any button type not listed above.
    return L"CommandButton";
  }
  static const struct {
    const wchar_t* cls;
    const wchar_t* kind;
  } kKinds[] = {{L"Static", L"Label"},
                {L"Edit", L"TextBox"},
                {L"ComboBox", L"ComboBox"},
                {L"ListBox", L"ListBox"},
                {L"KorvantaSurface", L"PictureBox"}};
  for (const auto& k : kKinds)
    if (!lstrcmpiW(cls, k.cls)) return k.kind;
  return cls;
}

}  // namespace

void SetControlName(HWND hwnd, const std::wstring& name) { SetText(hwnd, &Texts::name, name); }
std::wstring ControlName(HWND hwnd) { return GetText(hwnd, &Texts::name); }
void SetControlKind(HWND hwnd, const std::wstring& kind) { SetText(hwnd, &Texts::kind, kind); }

std::wstring ControlKind(HWND hwnd) {
  std::wstring kind = GetText(hwnd, &Texts::kind);
  return kind.empty() ? StandardKind(hwnd) : kind;
}

void ForEachControl(HWND form, const std::function<void(const ControlInfo&)>& visit) {
  // Direct children first, each followed by what it holds.
  std::vector<HWND> children;
  // Siblings are gathered before the first visit, so a visit that destroys or reorders windows
  // does not upset the walk along GW_HWNDNEXT.
  for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  for (HWND child : children) {
    if (!IsWindow(child)) continue;
    visit(ControlInfo{child, ControlName(child), ControlKind(child), form, ControlName(form)});
    ForEachControl(child, visit);
  }
}

UserControl::~UserControl() {
  if (host_) std::erase(host_->controls_, this);
}

bool UserControl::Create(ControlHost& host, const std::wstring& name, float left, float top,
                         float width, float height, const PropertyBag* stored, Surface* container) {
  // Set before the surface exists, so AmbientFont already answers with the host's font during
  // creation. It is cleared on failure so that the destructor and PropertyChanged leave the host
  // alone.
  host_ = &host;
  if (!CreateSurface(host.hwnd(), container, name, left, top, width, height)) {
    host_ = nullptr;
    return false;
  }
  SetControlKind(hwnd(), L"UserControl");
  host.controls_.push_back(this);
  FollowFont(&host.AmbientFont());
  ambient_link_ = host.AmbientFont().FontChanged.Subscribe(
      [this](const std::wstring&) { AmbientChanged(L"Font"); });
  // A throw while the settings are read is logged and does not undo the placing: the control keeps
  // what it had set so far, is still laid out, and Create answers true.
  try {
    if (stored)
      ReadProperties(*stored);
    else
      InitProperties();
  } catch (...) {
    basCoreEngine::LogCaught(L"(UserControl.Create)Name=" + name);
  }
  OnResize();
  return true;
}

ControlFont& UserControl::AmbientFont() { return host_ ? host_->AmbientFont() : fallback_ambient_; }

void UserControl::PropertyChanged(const std::wstring& name) {
  if (host_) host_->PropertyChanged.Raise(*this, name);
}

}  // namespace controls
