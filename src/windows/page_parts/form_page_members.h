// The members of FormPage (form_page.h), for the source of a page that
// derives from it: included after the page's Parts, which they reach.
#pragma once
#include <memory>

#include "windows/export/search_dialog.h"
#include "windows/page_parts/form_page.h"

namespace page_parts {

// Loads the page on the first request for its window. If Load leaves no parts the answer is
// nullptr, and the next call tries the load again.
template <typename Page>
HWND FormPage<Page>::hwnd() {
  Page& page = Self();
  if (!page.parts_) page.Load();
  return page.parts_ ? page.parts_->form : nullptr;
}

template <typename Page>
void FormPage<Page>::ResizeFormEx(float width, float height) {
  Page& page = Self();
  if (!page.parts_) return;
  // A new size was laid out by the form's WM_SIZE.
  if (!SizePageForm(page.parts_->form, width, height)) page.Layout();
}

template <typename Page>
void FormPage<Page>::Unload() {
  Page& page = Self();
  // List() is asked for while the parts still exist, so the search drops its hold before the reset
  // below; an unloaded page skips this.
  if (page.parts_) basHelper::ForgetSearchedList(page.List());
  page.parts_.reset();
  initialized_ = false;
}

template <typename Page>
LRESULT CALLBACK FormPage<Page>::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* page = reinterpret_cast<Page*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // OpenForm makes the parts only after the form exists, so messages sent during creation get the
  // default answers, with no layout run.
  if (!page || !page->parts_) return AnswerPageForm(hwnd, msg, wParam, lParam, {});
  LRESULT answer = 0;
  if (page->FormMessage(msg, wParam, lParam, answer)) return answer;
  // Only a page with a matching OnCommand takes this branch. It gets a control's notification code
  // and window; a command without a control (lParam 0) is answered 0 and goes no further.
  if constexpr (requires { page->OnCommand(WORD{}, HWND{}); }) {
    if (msg == WM_COMMAND) {
      if (lParam) page->OnCommand(HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    }
  }
  FormState looks = page->FormLooks();
  looks.layout = [page] { page->Layout(); };
  return AnswerPageForm(hwnd, msg, wParam, lParam, looks);
}

template <typename Page>
bool FormPage<Page>::OpenForm(const wchar_t* window_class, const wchar_t* caption, int width,
                              int height, int32_t icon, bool caption_bar) {
  Page& page = Self();
  using Parts = typename decltype(page.parts_)::element_type;
  HWND form = MakePageForm(window_class, FormProc, caption, width, height, &page, caption_bar);
  // A failed creation returns before `parts_` is touched, so no page ends up with parts but no
  // form.
  if (!form) return false;
  page.parts_ = std::make_unique<Parts>();
  Parts& parts = *page.parts_;
  parts.form = form;
  parts.host.SetWindow(form);
  if (icon != 0)
    SendMessageW(form, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ResourceIcon(icon, 16)));
  parts.font = MakePageFont(form);
  return true;
}

}  // namespace page_parts
