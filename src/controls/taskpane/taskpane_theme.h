// The visual-styles calls the task pane draws through, behind one interface so
// tests can stand in for a style the platform does not have: the default binds
// the platform's visual-styles library when first used; without it every
// open fails, which the pane reads as "Classic".
#pragma once
#include <windows.h>

#include <string>

namespace controls::taskpane {

class ThemeApi {
 public:
  virtual ~ThemeApi() = default;
  // Theme data of the window for a class list; nullptr when there is none.
  virtual HANDLE Open(HWND hwnd, const std::wstring& class_list) = 0;
  virtual void Close(HANDLE theme) = 0;
  // The colour variant of the current style (empty when it cannot tell).
  virtual bool CurrentColourName(std::wstring& colour) = 0;
  virtual HRESULT DrawParentBackground(HWND hwnd, HDC dc, const RECT& rc) = 0;
  virtual HRESULT DrawBackground(HANDLE theme, HDC dc, int part, int state, const RECT& rc,
                                 const RECT& clip) = 0;
  virtual HRESULT ContentRect(HANDLE theme, HDC dc, int part, int state, const RECT& rc,
                              RECT& content) = 0;
  virtual HRESULT DrawText(HANDLE theme, HDC dc, int part, int state, const std::wstring& text,
                           DWORD flags, const RECT& rc) = 0;
};

// The platform's visual styles.
ThemeApi& PlatformTheme();

}  // namespace controls::taskpane
