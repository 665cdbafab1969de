// What the list search and export dialogs share: their window class, the
// placing of a window on its owner, the dialog font, child controls placed in
// twips, the program's icons and the modal showing. Win32, user-interface
// thread only.
#pragma once
#include <windows.h>

#include <string>

#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"

namespace list_dialogs {

using controls::MakeDialogFont;
using controls::RegisterFormClass;
// A window of the class, its inner width and height in twips, centred on
// the owner (on the screen without one), captioned with the program title.
HWND CreateForm(const wchar_t* class_name, DWORD style, DWORD ex_style, float width_twips,
                float height_twips, HWND owner, void* self);
// A child window at a place in twips with the font and the control name.
HWND MakeChild(HWND form, const wchar_t* cls, const std::wstring& text, DWORD style, float left,
               float top, float width, float height, HFONT font, const std::wstring& name,
               int id = 0, DWORD ex_style = 0);
void PlaceChild(HWND child, float left, float top, float width, float height);
// Lets a modeless form go while one of its controls may still be inside its
// own message: the form loses its link to its object (GWLP_USERDATA), hides,
// and is destroyed by a posted WM_CLOSE, which a form procedure without an
// object answers with DestroyWindow.
void CloseFormLater(HWND form);
// An icon of the program's resources at a size (shared; not to be destroyed).
HICON ResourceIcon(int id, int size);
// Caption icons: the program's main icon when it has one, else the given one.
void SetFormIcons(HWND form, int fallback_id);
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
