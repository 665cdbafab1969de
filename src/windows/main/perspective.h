// cPerspective: the page host. Pages (IHostedPage) are registered by key,
// compared without regard to case; a page is embedded into the host window
// on its first showing and exactly one page is visible at a time. basWindow
// does the two window operations this needs. The main window and the options
// page each own one. Win32, user-interface thread only.
//
//   cPerspective host;  host.SetParentWnd(area);
//   host.AddPerspective(L"frmShield", shield_page);
//   host.SetPerspective(L"frmShield");
//   host.ResizePerspective(L"frmShield", width_twips, height_twips);
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "windows/hosted_page.h"

namespace basWindow {

// Makes the window a borderless child of the host at 0,0 keeping its size:
// the style is the one of the first window ever embedded, caption and sizing
// frame off, child on. A window already so is left as it stands.
void EmbedWindow(HWND window, HWND host);
// SW_SHOW or SW_HIDE.
void ShowEmbeddedWindow(HWND window, bool show);
// The style saved from the first embedded window (0 before any).
LONG_PTR SavedStyle();
// The style embedding gives a window whose own style is `style` (the saved
// one once a window was embedded).
LONG_PTR EmbeddedStyle(LONG_PTR style);

// While it stands, the page form made next on this thread is made as the
// host's child with the embedded style (TakeFormHost), not as a top-level
// window made and then re-parented: under Wine a top-level window is a
// window of the display too, made and dropped for nothing.
class FormHostScope {
 public:
  explicit FormHostScope(HWND host);
  ~FormHostScope();
  FormHostScope(const FormHostScope&) = delete;
  FormHostScope& operator=(const FormHostScope&) = delete;

 private:
  HWND previous_;
};
// The host of the standing scope for the first form made in it; nullptr
// without a scope and for every later form (its own windows are not pages).
HWND TakeFormHost();

}  // namespace basWindow

struct cPerspectiveItem {
  std::wstring Key;
  IHostedPage* Item = nullptr;  // owned by whoever registered it
};

class cPerspective {
 public:
  HWND ParentWnd() const { return parent_; }
  void SetParentWnd(HWND parent) { parent_ = parent; }

  // Registers the page under the key; an existing key keeps its page.
  void AddPerspective(const std::wstring& key, IHostedPage& page);
  bool Exists(const std::wstring& key) const;
  // Hides the pages shown before, embeds the keyed page on its first showing,
  // gives it the remembered size and shows it. A failure is logged.
  void SetPerspective(const std::wstring& key, bool show = true);
  // Sizes the keyed page (twips) and remembers the size; an unknown key
  // changes nothing.
  void ResizePerspective(const std::wstring& key, float width, float height);
  // Remembers the size (twips) the next page shown takes, sizing none.
  void SetSize(float width, float height) {
    width_ = width;
    height_ = height;
  }
  // Embeds the keyed page again and shows it.
  void Refresh(const std::wstring& key);
  // Unloads every page, in registration order; the list stays.
  void RemovePerspectives();

  const std::vector<cPerspectiveItem>& Pages() const { return pages_; }
  IHostedPage* Page(const std::wstring& key) const;
  float Width() const { return width_; }
  float Height() const { return height_; }

 private:
  HWND parent_ = nullptr;
  std::vector<cPerspectiveItem> pages_;
  float width_ = 0, height_ = 0;
};
