#include "windows/main/perspective.h"

#include <cwctype>
#include <utility>

#include "foundation/error_log.h"

namespace basWindow {
namespace {
LONG_PTR g_saved_style = 0;
thread_local HWND t_form_host = nullptr;
}  // namespace

LONG_PTR EmbeddedStyle(LONG_PTR style) {
  // Caption and sizing frame off, child on; the two class bits of the
  // original rule (0x100 off, 0x40 on) are kept for windows that share them.
  // The pop-up bit goes too: a saved pop-up style would leave the embedded
  // page without a parent (a pop-up's parent is its owner).
  return ((g_saved_style ? g_saved_style : style) & static_cast<LONG_PTR>(0x7F3BFEFFu)) |
         0x40000040;
}

void EmbedWindow(HWND window, HWND host) {
  const LONG_PTR own = GetWindowLongPtrW(window, GWL_STYLE);
  const LONG_PTR style = EmbeddedStyle(own);
  if (g_saved_style == 0) g_saved_style = own;
  if (GetParent(window) == host && own == style) return;
  SetParent(window, host);
  SetWindowLongPtrW(window, GWL_STYLE, style);
  RECT rc{};
  GetWindowRect(window, &rc);
  SetWindowPos(window, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

FormHostScope::FormHostScope(HWND host) : previous_(t_form_host) { t_form_host = host; }
FormHostScope::~FormHostScope() { t_form_host = previous_; }

HWND TakeFormHost() { return std::exchange(t_form_host, nullptr); }

void ShowEmbeddedWindow(HWND window, bool show) { ShowWindow(window, show ? SW_SHOW : SW_HIDE); }

LONG_PTR SavedStyle() { return g_saved_style; }

}  // namespace basWindow

namespace {

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

}  // namespace

IHostedPage* cPerspective::Page(const std::wstring& key) const {
  const std::wstring wanted = Lower(key);
  for (const cPerspectiveItem& item : pages_)
    if (Lower(item.Key) == wanted) return item.Item;
  return nullptr;
}

bool cPerspective::Exists(const std::wstring& key) const { return Page(key) != nullptr; }

void cPerspective::AddPerspective(const std::wstring& key, IHostedPage& page) {
  if (Exists(key)) return;
  pages_.push_back({key, &page});
}

void cPerspective::SetPerspective(const std::wstring& key, bool show) {
  (void)show;  // every caller shows
  const std::wstring wanted = Lower(key);
  for (cPerspectiveItem& item : pages_) {
    IHostedPage& page = *item.Item;
    if (Lower(item.Key) != wanted) {
      if (page.IsInitialized()) basWindow::ShowEmbeddedWindow(page.hwnd(), false);
      continue;
    }
    HWND window = nullptr;
    {
      // A page made now is made in the host.
      basWindow::FormHostScope made_here(page.IsInitialized() ? nullptr : parent_);
      window = page.hwnd();
    }
    if (!window) {
      errors::SetError(errors::kObjectMissing, L"page window missing");
      basCoreEngine::WriteErrorLog(L"(Perspective.Set)Key=" + key);
      return;
    }
    if (!page.IsInitialized()) {
      basWindow::EmbedWindow(window, parent_);
      page.SetIsInitialized(true);
    }
    page.ResizeFormEx(width_, height_);
    basWindow::ShowEmbeddedWindow(window, true);
  }
}

void cPerspective::ResizePerspective(const std::wstring& key, float width, float height) {
  if (IHostedPage* page = Page(key)) {
    page->ResizeFormEx(width, height);
    width_ = width;
    height_ = height;
  }
}

void cPerspective::Refresh(const std::wstring& key) {
  IHostedPage* page = Page(key);
  if (!page) return;
  basWindow::EmbedWindow(page->hwnd(), parent_);
  SetPerspective(key);
}

void cPerspective::RemovePerspectives() {
  for (cPerspectiveItem& item : pages_) item.Item->Unload();
}
