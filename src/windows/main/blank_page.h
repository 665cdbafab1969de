// A page the main window hosts before its real window exists: a blank window
// of the page's own class showing the page's caption.
// Win32.
#pragma once
#include <windows.h>

#include <string>

#include "windows/hosted_page.h"

class BlankPage : public IHostedPage {
 public:
  BlankPage(std::wstring window_class, std::wstring caption)
      : class_(std::move(window_class)), caption_(std::move(caption)) {}
  ~BlankPage() override;

  bool IsInitialized() const override { return initialized_; }
  void SetIsInitialized(bool on) override { initialized_ = on; }
  HWND hwnd() override;
  void ResizeFormEx(float width, float height) override;
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;
  void Unload() override;

  const std::wstring& Caption() const { return caption_; }
  HWND CaptionLabel() const { return label_; }

 protected:
  // The page's Load and Unload handlers.
  virtual void OnLoad() {}
  virtual void OnUnload() {}

 private:
  std::wstring class_, caption_;
  HWND hwnd_ = nullptr;
  HWND label_ = nullptr;
  HFONT font_ = nullptr;
  bool initialized_ = false;
};
