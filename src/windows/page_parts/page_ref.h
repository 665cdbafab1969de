// The host's handle on a page that has one instance for the program: every
// call goes to the instance the accessor answers, and the host's unload
// releases it.
#pragma once
#include <cstdint>

#include "windows/hosted_page.h"

namespace page_parts {

template <typename Page, Page& (*Instance)(), void (*Release)()>
class PageRef final : public IHostedPage {
 public:
  bool IsInitialized() const override { return Instance().IsInitialized(); }
  void SetIsInitialized(bool on) override { Instance().SetIsInitialized(on); }
  HWND hwnd() override { return Instance().hwnd(); }
  void ResizeFormEx(float width, float height) override { Instance().ResizeFormEx(width, height); }
  void KeyDown(int16_t& KeyCode, int16_t Shift) override { Instance().KeyDown(KeyCode, Shift); }
  void Unload() override { Release(); }
};

}  // namespace page_parts
