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
// frame off, child on.
void EmbedWindow(HWND window, HWND host);
// SW_SHOW or SW_HIDE.
void ShowEmbeddedWindow(HWND window, bool show);
// The style saved from the first embedded window (0 before any).
LONG_PTR SavedStyle();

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
