/*
 * Makes, places, shows and ends dialog windows and their child controls; places and sizes come in
 * twips and become pixels just before the Win32 call. OpenForm registers the class, has CreateForm
 * build the window, then stores the caller's object in GWLP_USERDATA. DestroyForm and
 * CloseFormLater zero that slot before the window goes. RunModal runs a nested message loop for as
 * long as the window exists, so destroying the form is what ends a modal showing.
 */
#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "controls/base/window_place.h"
#include "controls/edit/key_filter.h"
#include "startup/command_line.h"
#include "windows/export/dialog_common.h"

// after windows.h
#include <commctrl.h>

#include "windows/helpers/window_helpers.h"

namespace list_dialogs {

HWND CreateForm(const wchar_t* class_name, DWORD style, DWORD ex_style, float width_twips,
                float height_twips, HWND owner, void* self) {
  // The rectangle starts as the inner size and AdjustWindowRectEx pushes its edges outward, so
  // left and top can turn negative. With 3 pixel borders an inner width of 300 runs from -3 to
  // 303, an outer width of 306.
  RECT frame{0, 0, PixelsX(width_twips), PixelsY(height_twips)};
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const POINT corner = controls::CentredOn(owner, width, height);
  return CreateWindowExW(ex_style, class_name, basDefender::GetAppTitle().c_str(), style, corner.x,
                         corner.y, width, height, owner, nullptr, GetModuleHandleW(nullptr), self);
}

HWND OpenForm(const wchar_t* class_name, WNDPROC proc, DWORD style, DWORD ex_style,
              float width_twips, float height_twips, HWND owner, void* self) {
  if (!RegisterFormClass(class_name, proc)) return nullptr;
  HWND form = CreateForm(class_name, style, ex_style, width_twips, height_twips, owner, self);
  // Stored once creation has returned, so messages sent while the window is being made find no
  // object here unless the procedure takes self from the create parameters.
  if (form) SetWindowLongPtrW(form, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  return form;
}

void DestroyForm(HWND form) {
  if (!form || !IsWindow(form)) return;
  SetWindowLongPtrW(form, GWLP_USERDATA, 0);
  DestroyWindow(form);
}

LRESULT FaceColours(WPARAM dc) {
  SetBkColor(reinterpret_cast<HDC>(dc), GetSysColor(COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

void ShowInFront(HWND form, HWND focus) {
  ShowWindow(form, SW_SHOW);
  SetForegroundWindow(form);
  // The focus is set last, because activating the form can move the focus to the form itself.
  SetFocus(focus);
}

void MakeLogoBanner(controls::ControlHost& host, ucHeader& banner, float width, float height,
                    const std::wstring& title, const std::wstring& description, int logo) {
  banner.Create(host, L"hdrMain", 0, 0, width, height);
  controls::PictureRef picture = basHelper::LoadResIcon(logo);
  if (!picture.picture && logo != 1) picture = basHelper::LoadResIcon(1);
  banner.SetLogo(picture);
  banner.SetTitle(title);
  banner.SetDescripton(description);
}

HWND MakeChild(HWND form, const wchar_t* cls, const std::wstring& text, DWORD style, float left,
               float top, float width, float height, HFONT font, const std::wstring& name, int id,
               DWORD ex_style) {
  HWND child = CreateWindowExW(ex_style, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                               PixelsX(left), PixelsY(top), PixelsX(width), PixelsY(height), form,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
  if (!child) return nullptr;
  // The control uses the font without owning it, so the caller must keep it alive as long as the
  // child.
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  controls::SetControlName(child, name);
  return child;
}

HWND MakeRow(HWND form, const ControlRow& row, HFONT font) {
  return MakeChild(form, row.cls, row.text, row.style, row.left, row.top, row.width, row.height,
                   font, row.name, row.id);
}

HWND MakeToolTips(HWND form) {
  return CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

void AddToolTip(HWND tips, HWND form, HWND control, const std::wstring& text) {
  if (!tips) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  // TTF_IDISHWND makes uId a window handle, and TTF_SUBCLASS lets the tip window watch the
  // control's mouse messages itself, so the form need not relay them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = form;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  std::wstring copy = text;  // the control copies the text
  tool.lpszText = copy.data();
  SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void CloseFormLater(HWND form) {
  if (!form || !IsWindow(form)) return;
  SetWindowLongPtrW(form, GWLP_USERDATA, 0);
  ShowWindow(form, SW_HIDE);
  // Posted, not sent, so the message now running can return first; a RunModal loop on this form
  // goes on until the window is really destroyed.
  PostMessageW(form, WM_CLOSE, 0, 0);
}

void PlaceChild(HWND child, float left, float top, float width, float height) {
  if (child)
    controls::PlaceWindow(child, PixelsX(left), PixelsY(top), PixelsX(width), PixelsY(height), true,
                          false);
}

void SetFormIcons(HWND form, int fallback_id) {
  SendMessageW(form, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ResourceIcon(fallback_id, 32)));
  SendMessageW(form, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(ResourceIcon(fallback_id, 16)));
}

void SetCaption(HWND form, const std::wstring& caption, int fallback_id) {
  SetWindowTextW(form, caption.c_str());
  SetFormIcons(form, fallback_id);
}

void RunModal(HWND form, HWND owner) {
  // An owner already disabled, for example by an outer modal form, is left alone here and stays
  // disabled afterwards.
  const bool disable = owner && IsWindow(owner) && IsWindowEnabled(owner);
  if (disable) EnableWindow(owner, FALSE);
  MSG msg;
  bool quit = false;
  int quit_code = 0;
  while (IsWindow(form)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // The program is ending: the form goes, and the loop outside hears it too.
      quit = got == 0;
      quit_code = static_cast<int>(msg.wParam);
      DestroyWindow(form);
      break;
    }
    controls::ProcessMessage(msg);
  }
  // The owner may have been destroyed while the loop ran, hence the second IsWindow test.
  if (disable && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  // A GetMessageW error (-1) also destroys the form but leaves quit false, so no WM_QUIT is posted
  // for it.
  if (quit) PostQuitMessage(quit_code);
}

}  // namespace list_dialogs
