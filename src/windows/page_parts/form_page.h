// What every page with a form of its own does alike: the windows its parts
// hold in common, the hosted-page answers (the form made on first use, sized
// and laid out, destroyed at the host's unload) and the form procedure's
// shared answer. A page `P` derives from FormPage<P>, keeps its windows in
// `std::unique_ptr<Parts> parts_` (Parts derived from FormParts, made by its
// Load), lays them out in Layout, answers its searched list in List, and
// names FormPage<P> its friend. The members are defined in
// form_page_members.h, which the page's source includes after its Parts,
// and instantiated there once (`template class page_parts::FormPage<P>;`).
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/frames/flat_border.h"
#include "windows/export/dialog_common.h"
#include "windows/hosted_page.h"
#include "windows/page_parts/page_parts.h"

namespace page_parts {

// The windows of a page's form that every page holds: the form, its font,
// the control host on it, the children of its table, the flat borders and
// the subscriptions to its controls' events.
struct FormParts {
  HWND form = nullptr;
  HFONT font = nullptr;
  controls::ControlHost host;
  std::vector<HWND> children;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  std::vector<std::shared_ptr<void>> links;

  FormParts() = default;
  FormParts(const FormParts&) = delete;
  FormParts& operator=(const FormParts&) = delete;
  // Ends the subscriptions and the borders, then destroys the form and the
  // font; again it does nothing. A page's Parts call it first in their
  // destructor, so the form goes before their own controls do.
  void Close();
  ~FormParts() { Close(); }
};

// The child of a page's table named `name` among those made from it
// (nullptr none).
HWND ChildNamed(const std::vector<ChildSpec>& table, const std::vector<HWND>& made,
                const std::wstring& name);

// The first steps of a window's Load (a window of its own, not a page):
// its form of `window_class` (as list_dialogs::CreateForm: the program's
// title, `width` and `height` in twips) with the icons of `icon`
// (list_dialogs::SetFormIcons), `parts` made with the form and the control
// host on it, and `window` in the form's user data. The parts made; nullptr
// when the form cannot be made.
template <typename Parts>
Parts* OpenWindowParts(std::unique_ptr<Parts>& parts, void* window, const wchar_t* window_class,
                       WNDPROC proc, DWORD style, float width, float height, HWND owner,
                       int icon) {
  if (!list_dialogs::RegisterFormClass(window_class, proc)) return nullptr;
  HWND form = list_dialogs::CreateForm(window_class, style, WS_EX_CONTROLPARENT, width, height,
                                       owner, window);
  if (!form) return nullptr;
  parts = std::make_unique<Parts>();
  parts->form = form;
  parts->host.SetWindow(form);
  SetWindowLongPtrW(form, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  list_dialogs::SetFormIcons(form, icon);
  return parts.get();
}

template <typename Page>
class FormPage : public HostedPage {
 public:
  // The form, made on first use (nullptr when it cannot be made).
  HWND hwnd() override;
  void ResizeFormEx(float width, float height) override;
  // The search dialog forgets the page's list; the windows go.
  void Unload() override;

 protected:
  // The form's window procedure: once the page's parts stand, the page's
  // own answer (FormMessage) first; a page with OnCommand(code, child)
  // takes every command there (from a child: to OnCommand); then
  // AnswerPageForm with the page's hint and pointer (FormLooks) and its
  // layout.
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // What a page answers itself (true: taken, with `answer`); the default
  // takes nothing. A page declares its own to take messages.
  bool FormMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
  // The hint label and the hourglass of the page (the default: neither).
  FormState FormLooks() const { return {}; }
  // Load's first steps: the page's form of `window_class` (as MakePageForm,
  // `width` and `height` in pixels), its parts with the form and the control
  // host on it, the page font and, unless `icon` is 0, the form's small
  // icon. False (no parts) when the form cannot be made.
  bool OpenForm(const wchar_t* window_class, const wchar_t* caption, int width, int height,
                int32_t icon, bool caption_bar = true);

 private:
  Page& Self() { return static_cast<Page&>(*this); }
};

}  // namespace page_parts
