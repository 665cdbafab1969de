// The host's handle on a page that has one instance for the program: every
// call goes to the instance the accessor answers, and the host's unload
// releases it.
#pragma once
#include <cstdint>
#include <memory>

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

// The program's one instance of a page: made on first use, released by the
// host's unload (the next use makes it again).
template <typename Page>
class OnePage {
 public:
  static Page& Get() {
    std::unique_ptr<Page>& page = Slot();
    if (!page) page = std::make_unique<Page>();
    return *page;
  }
  static void Release() { Slot().reset(); }
  // The host's handle on it.
  static std::unique_ptr<IHostedPage> Ref() {
    return std::make_unique<PageRef<Page, Get, Release>>();
  }

 private:
  static std::unique_ptr<Page>& Slot() {
    static std::unique_ptr<Page> page;
    return page;
  }
};

}  // namespace page_parts
