// What a page of controls_demo gets: the form (the page window, in twips), its
// control host, and a place to keep what it makes until the page closes.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

#include "controls/control_host.h"

struct DemoPage {
  HWND form = nullptr;
  controls::ControlHost* host = nullptr;
  std::vector<std::shared_ptr<void>> kept;

  // A new object the page keeps alive while it is shown.
  template <typename T, typename... Args>
  T& Make(Args&&... args) {
    auto object = std::make_shared<T>(std::forward<Args>(args)...);
    kept.push_back(object);
    return *object;
  }
};

#define DEMO_PAGE(name, title) void BuildPage_##name(DemoPage& page);
#include "demo_pages.def"
#undef DEMO_PAGE
