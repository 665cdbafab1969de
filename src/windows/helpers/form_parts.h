// A window's parts (its controls, fonts and subscriptions, in a struct
// `Parts` with the form and the control host) made for its form. Win32,
// user-interface thread only.
#pragma once
#include <windows.h>

#include <memory>

namespace form_parts {

// Fresh parts for the form: their form set and their host on it.
template <typename Parts>
Parts& Make(std::unique_ptr<Parts>& parts, HWND form) {
  parts = std::make_unique<Parts>();
  parts->form = form;
  parts->host.SetWindow(form);
  return *parts;
}

}  // namespace form_parts
