#include <algorithm>

#include "controls/base/control_host.h"
#include "controls/subclass/subclass_core.h"
#include "foundation/error_log.h"

namespace controls {

namespace {

const wchar_t kNameProperty[] = L"KorvantaControlName";
const wchar_t kKindProperty[] = L"KorvantaControlKind";

// The texts live while the window does: a hook frees them when it goes.
LRESULT ForgetAtDestroy(void*, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = subclass_core::CallNext(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    delete static_cast<std::wstring*>(RemovePropW(hwnd, kNameProperty));
    delete static_cast<std::wstring*>(RemovePropW(hwnd, kKindProperty));
  }
  return result;
}

void SetText(HWND hwnd, const wchar_t* property, const std::wstring& value) {
  if (!hwnd || !IsWindow(hwnd)) return;
  if (auto* old = static_cast<std::wstring*>(GetPropW(hwnd, property))) {
    *old = value;
    return;
  }
  const bool first = !GetPropW(hwnd, kNameProperty) && !GetPropW(hwnd, kKindProperty);
  if (first && !subclass_core::Install(hwnd, ForgetAtDestroy, nullptr)) return;
  SetPropW(hwnd, property, new std::wstring(value));
}

std::wstring GetText(HWND hwnd, const wchar_t* property) {
  auto* text = hwnd ? static_cast<std::wstring*>(GetPropW(hwnd, property)) : nullptr;
  return text ? *text : std::wstring();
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

void SetControlName(HWND hwnd, const std::wstring& name) { SetText(hwnd, kNameProperty, name); }
std::wstring ControlName(HWND hwnd) { return GetText(hwnd, kNameProperty); }
void SetControlKind(HWND hwnd, const std::wstring& kind) { SetText(hwnd, kKindProperty, kind); }

std::wstring ControlKind(HWND hwnd) {
  std::wstring kind = GetText(hwnd, kKindProperty);
  return kind.empty() ? StandardKind(hwnd) : kind;
}

void ForEachControl(HWND form, const std::function<void(const ControlInfo&)>& visit) {
  // Direct children first, each followed by what it holds.
  std::vector<HWND> children;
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
