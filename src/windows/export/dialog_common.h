// What the dialogs share: their window class, the placing of a window on its
// owner, the form's making and going, the one dialog of a kind, the banner,
// the dialog font, child controls placed in twips, the program's icons and
// the modal showing. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "controls/headers/header_banner.h"
#include "foundation/error_log.h"

namespace list_dialogs {

using controls::InnerTwips;
using controls::MakeDialogFont;
using controls::RegisterFormClass;
using controls::ResourceIcon;
using controls::TwipsSize;

// A window of the class, its inner width and height in twips, centred on
// the owner (on the screen without one), captioned with the program title.
HWND CreateForm(const wchar_t* class_name, DWORD style, DWORD ex_style, float width_twips,
                float height_twips, HWND owner, void* self);
// Such a window of a class registered on first use, with its object in its
// user data. nullptr when it cannot be made.
HWND OpenForm(const wchar_t* class_name, WNDPROC proc, DWORD style, DWORD ex_style,
              float width_twips, float height_twips, HWND owner, void* self);
// A fixed dialog's window styles: a caption with a close box, a dialog
// frame, not in the task bar.
inline constexpr DWORD kFixedDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
inline constexpr DWORD kFixedDialogEx = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
// A window the user sizes, with its own task bar button.
inline constexpr DWORD kSizeableWindow = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// A dialog's form (as OpenForm) and its parts, made with their host on the
// form and the dialog font. False when the form cannot be made.
template <typename Parts>
bool OpenDialog(HWND& form, Parts*& parts, const wchar_t* class_name, WNDPROC proc, DWORD style,
                DWORD ex_style, float width_twips, float height_twips, HWND owner, void* self) {
  form = OpenForm(class_name, proc, style, ex_style, width_twips, height_twips, owner, self);
  if (!form) return false;
  parts = new Parts;
  parts->host.SetWindow(form);
  parts->font = MakeDialogFont(form);
  return true;
}
// The form goes at once: its link to its object first, so that nothing it
// hears on the way reaches an object that is going too.
void DestroyForm(HWND form);
// A form's parts go while its window still stands (their controls let go
// of their windows), then the window, which loses its link to its object
// first. False when there were none.
template <typename Parts>
bool DropParts(std::unique_ptr<Parts>& parts) {
  if (!parts) return false;
  HWND form = parts->form;
  if (IsWindow(form)) SetWindowLongPtrW(form, GWLP_USERDATA, 0);
  parts.reset();
  if (IsWindow(form)) DestroyWindow(form);
  return true;
}
// WM_CLOSE of a form whose object closes itself (`close`, Unload unless
// said): the object closes, or the window goes alone when it has none (any
// more).
template <typename Form>
LRESULT CloseForm(HWND form, Form* self, void (Form::*close)() = &Form::Unload) {
  if (self)
    (self->*close)();
  else
    DestroyWindow(form);
  return 0;
}
// The one dialog of its kind, made for `owner` when none stands. nullptr
// when its window cannot be made (the object goes again).
template <typename Form>
Form* TheOne(Form*& one, HWND owner) {
  if (!one) one = new Form(owner);
  if (one->hwnd()) return one;
  delete one;
  one = nullptr;
  return nullptr;
}
// Shows a form in front, the focus on the control given.
void ShowInFront(HWND form, HWND focus);
// Shows the one dialog of its kind in front (made for `owner` when none
// stands), readied by `ready(dialog)`, which answers the control to take the
// focus. Its window; nullptr when it cannot be made, or a failure logged
// with `tag`.
template <typename Form, typename Ready>
HWND ShowTheOne(Form*& one, HWND owner, Ready ready, std::wstring_view tag) {
  try {
    Form* dialog = TheOne(one, owner);
    if (!dialog) return nullptr;
    ShowInFront(dialog->hwnd(), ready(*dialog));
    return dialog->hwnd();
  } catch (...) {
    basCoreEngine::LogCaught(tag);
    return nullptr;
  }
}
// Read-only texts on the dialog's face (WM_CTLCOLORSTATIC): the face's
// colour behind the text, and its brush as the answer.
LRESULT FaceColours(WPARAM dc);
// Lays a form out: the banner across its top, `body` below it filling the
// rest within `margin` (twips) while it fits. Answers the inner size.
template <typename Body>
TwipsSize ArrangeUnderBanner(HWND form, ucHeader& banner, Body& body, float margin) {
  const TwipsSize inner = InnerTwips(form);
  banner.Move(0, 0, inner.width, banner.Height());
  const float top = banner.Top() + banner.Height() + margin;
  if (inner.width > 2 * margin && inner.height > top + margin)
    body.Move(margin, top, inner.width - 2 * margin, inner.height - top - margin);
  return inner;
}
// The banner "hdrMain" across a dialog's top (twips): the numbered logo
// (the program's when the program has not that one) beside the title and
// the description.
void MakeLogoBanner(controls::ControlHost& host, ucHeader& banner, float width, float height,
                    const std::wstring& title, const std::wstring& description, int logo = 1);
// A child window at a place in twips with the font and the control name.
HWND MakeChild(HWND form, const wchar_t* cls, const std::wstring& text, DWORD style, float left,
               float top, float width, float height, HFONT font, const std::wstring& name,
               int id = 0, DWORD ex_style = 0);
// One control of a dialog's table: name, class, text, styles (with WS_CHILD
// and WS_VISIBLE added), place in twips and command id.
struct ControlRow {
  const wchar_t* name;
  const wchar_t* cls;
  const wchar_t* text;
  DWORD style;
  float left, top, width, height;
  int id;
};
// The control of a table's row on the form, in the font.
HWND MakeRow(HWND form, const ControlRow& row, HFONT font);
// Places a child (twips); a moved child paints itself anew: the rows of a
// sized dialog slide past each other, and the old place of one may hold a
// neighbour's pixels by the time it moves.
void PlaceChild(HWND child, float left, float top, float width, float height);
// A tool-tip window over the form's controls (nullptr when it cannot be
// made); the caller destroys it.
HWND MakeToolTips(HWND form);
// The tip shown over a control of the form.
void AddToolTip(HWND tips, HWND form, HWND control, const std::wstring& text);
// Lets a modeless form go while one of its controls may still be inside its
// own message: the form loses its link to its object (GWLP_USERDATA), hides,
// and is destroyed by a posted WM_CLOSE, which a form procedure without an
// object answers with DestroyWindow.
void CloseFormLater(HWND form);
// The one dialog of its kind (`self`, its window `form`) goes: it is the
// one no more; a control may still be inside its own message, so the window
// goes once that has run (CloseFormLater), the object now.
template <typename Form>
void LetGo(Form*& one, Form* self, HWND& form) {
  if (one == self) one = nullptr;
  CloseFormLater(std::exchange(form, nullptr));
  delete self;
}
// Caption icons: the program's main icon when it has one, else the given one.
void SetFormIcons(HWND form, int fallback_id);
// The caption and its icons (as SetFormIcons).
void SetCaption(HWND form, const std::wstring& caption, int fallback_id = 1);
// Shows the form modal to its owner: the owner is disabled until the form is
// gone (or WM_QUIT comes, which is posted again); messages run through the
// program's loop steps meanwhile.
void RunModal(HWND form, HWND owner);

using controls::PixelsX;
using controls::PixelsY;

// Icons of the dialogs' toolbars and banners.
inline constexpr int kIconTickAll = 120, kIconClose = 105, kIconRename = 136, kIconSearch = 401,
                     kIconExport = 402, kIconSave = 403, kIconClearTicks = 404;

}  // namespace list_dialogs
