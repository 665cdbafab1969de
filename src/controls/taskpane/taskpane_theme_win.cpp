/*
 * Forwards the theme interface to functions looked up by name in uxtheme.dll. The one object is
 * built on the first PlatformTheme call; its constructor loads the library and fills the function
 * pointers, and each forwarder tests its pointer before calling. Where a function was not found
 * the caller gets nullptr, false or E_NOTIMPL, so it needs no check of its own for the library.
 */
#include "controls/taskpane/taskpane_theme.h"

namespace controls::taskpane {

namespace {

// The library is looked up on first use, so a platform without it still runs
// the pane (in "Classic").
class PlatformThemeApi : public ThemeApi {
 public:
  PlatformThemeApi() {
    // The library is not released again, because the pointers bound below must stay valid as long
    // as the object does.
    HMODULE lib = LoadLibraryW(L"uxtheme.dll");
    if (!lib) return;
    Bind(lib, "OpenThemeData", open_);
    Bind(lib, "CloseThemeData", close_);
    Bind(lib, "GetCurrentThemeName", name_);
    Bind(lib, "DrawThemeParentBackground", parent_);
    Bind(lib, "DrawThemeBackground", background_);
    Bind(lib, "GetThemeBackgroundContentRect", content_);
    Bind(lib, "DrawThemeText", text_);
  }

  HANDLE Open(HWND hwnd, const std::wstring& class_list) override {
    return open_ ? open_(hwnd, class_list.c_str()) : nullptr;
  }
  void Close(HANDLE theme) override {
    if (close_ && theme) close_(theme);
  }
  bool CurrentColourName(std::wstring& colour) override {
    wchar_t file[260] = {}, colour_name[260] = {};
    // Both lengths count characters, not bytes. The size name is not wanted, hence the null buffer
    // of length 0.
    if (!name_ || FAILED(name_(file, 260, colour_name, 260, nullptr, 0))) {
      colour.clear();
      return false;
    }
    colour = colour_name;  // up to its first NUL
    return true;
  }
  HRESULT DrawParentBackground(HWND hwnd, HDC dc, const RECT& rc) override {
    return parent_ ? parent_(hwnd, dc, &rc) : E_NOTIMPL;
  }
  HRESULT DrawBackground(HANDLE theme, HDC dc, int part, int state, const RECT& rc,
                         const RECT& clip) override {
    return background_ ? background_(theme, dc, part, state, &rc, &clip) : E_NOTIMPL;
  }
  HRESULT ContentRect(HANDLE theme, HDC dc, int part, int state, const RECT& rc,
                      RECT& content) override {
    return content_ ? content_(theme, dc, part, state, &rc, &content) : E_NOTIMPL;
  }
  HRESULT DrawText(HANDLE theme, HDC dc, int part, int state, const std::wstring& text,
                   DWORD flags, const RECT& rc) override {
    // The length -1 means the text ends at its first NUL.
    return text_ ? text_(theme, dc, part, state, text.c_str(), -1, flags, 0, &rc) : E_NOTIMPL;
  }

 private:
  template <typename F>
  static void Bind(HMODULE lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
  }
  // Bind casts without a check, so each declaration must match the library's signature and calling
  // convention exactly.
  HANDLE(WINAPI* open_)(HWND, LPCWSTR) = nullptr;
  HRESULT(WINAPI* close_)(HANDLE) = nullptr;
  HRESULT(WINAPI* name_)(LPWSTR, int, LPWSTR, int, LPWSTR, int) = nullptr;
  HRESULT(WINAPI* parent_)(HWND, HDC, const RECT*) = nullptr;
  HRESULT(WINAPI* background_)(HANDLE, HDC, int, int, const RECT*, const RECT*) = nullptr;
  HRESULT(WINAPI* content_)(HANDLE, HDC, int, int, const RECT*, RECT*) = nullptr;
  HRESULT(WINAPI* text_)(HANDLE, HDC, int, int, LPCWSTR, int, DWORD, DWORD, const RECT*) = nullptr;
};

}  // namespace

ThemeApi& PlatformTheme() {
  static PlatformThemeApi api;
  return api;
}

}  // namespace controls::taskpane
