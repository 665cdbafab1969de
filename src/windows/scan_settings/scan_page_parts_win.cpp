/*
 * Implements the shared window plumbing of the scan option pages: form lifetime, named children,
 * twip placement, tick boxes and questions. Children are created under a name, which is stored
 * both on the window and in a map, so pages can look them up by text. The question asker is one
 * object for the whole program, so a hook set once answers for every page that asks through it.
 */
#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "controls/base/window_place.h"
#include "controls/dialogs/timed_message_box.h"
#include "windows/helpers/message_ask.h"
#include "windows/scan_settings/scan_page_parts.h"

namespace scan_page_parts {

// The window goes before the fonts, because its children still use them: WM_SETFONT does not hand
// over ownership.
PageForm::~PageForm() {
  DestroyForm();
  if (font) DeleteObject(font);
  if (bold) DeleteObject(bold);
}

void PageForm::DestroyForm() {
  // The window may already be gone, for example with its parent. Its children go with it while the
  // name map stays filled, so look up no names after this.
  if (form && IsWindow(form)) DestroyWindow(form);
  form = nullptr;
}

HWND PageForm::operator[](const std::wstring& name) const {
  auto found = named.find(name);
  return found == named.end() ? nullptr : found->second;
}

void PageForm::Resize(float width, float height) {
  controls::SizeWindow(form, PixelsX(width), PixelsY(height));
}

float PageForm::InnerWidth() const {
  // A client rectangle starts at 0, so its right edge is the width: 100 pixels at 15 twips each
  // give 1500.
  RECT inner{};
  GetClientRect(form, &inner);
  return static_cast<float>(inner.right * controls::TwipsPerPixelX());
}

float PageForm::InnerHeight() const {
  RECT inner{};
  GetClientRect(form, &inner);
  return static_cast<float>(inner.bottom * controls::TwipsPerPixelY());
}

HFONT MakeFont(HWND form, bool bold) { return controls::MakeDialogFont(form, bold); }

HWND Child(HWND form, HFONT font, const wchar_t* cls, const std::wstring& text, DWORD style,
           float left, float top, float width, float height, const std::wstring& name,
           std::map<std::wstring, HWND>& names) {
  HWND hwnd = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, PixelsX(left),
                              PixelsY(top), PixelsX(width), PixelsY(height), form, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  // A failed child gets no map entry, so looking up its name gives nullptr. A name used twice
  // leads to the later window.
  if (!hwnd) return nullptr;
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  controls::SetControlName(hwnd, name);
  names[name] = hwnd;
  return hwnd;
}

void Place(HWND child, float left, float top, float width, float height) {
  if (!child) return;
  // Keeping the z-order also keeps the tab order, which follows the order of creation.
  SetWindowPos(child, nullptr, PixelsX(left), PixelsY(top), PixelsX(width), PixelsY(height),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// A mixed state counts as not ticked, and so does a null box.
bool IsTicked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void SetTicked(HWND box, bool on) {
  SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

namespace {
message_ask::Asker g_questions;
}  // namespace

void SetMessageHook(MessageHook hook) { g_questions.SetHook(std::move(hook)); }

int32_t Ask(HWND owner, const std::wstring& text, int32_t flags) {
  return g_questions.Ask(owner, text, flags);
}

}  // namespace scan_page_parts
