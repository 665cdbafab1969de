// The contract of a page the main window hosts in its page area (and the
// options page in its own): the host reads and sets IsInitialized, embeds
// the page's window as a child of its area, and sizes it through
// ResizeFormEx (twips). A page previews the keys of its windows in KeyDown
// and hands each first to frmKorvanta.HandleMainKeys. Win32.
#pragma once
#include <windows.h>

#include <cstdint>

class IHostedPage {
 public:
  virtual ~IHostedPage() = default;
  virtual bool IsInitialized() const = 0;
  virtual void SetIsInitialized(bool on) = 0;
  // Makes the page's window on first use (a top-level window the host re-parents).
  virtual HWND hwnd() = 0;
  virtual void ResizeFormEx(float width, float height) = 0;
  // A key pressed in one of the page's windows; KeyCode 0 afterwards means handled.
  virtual void KeyDown(int16_t& KeyCode, int16_t Shift) = 0;
  // The host's shut-down: the page ends its work and destroys its window.
  virtual void Unload() {}
};

// A hosted page that keeps the host's initialised flag itself.
class HostedPage : public IHostedPage {
 public:
  bool IsInitialized() const override { return initialized_; }
  void SetIsInitialized(bool on) override { initialized_ = on; }

 protected:
  bool initialized_ = false;
};
