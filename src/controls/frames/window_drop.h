// Drops onto a standard window (a text box, a combo box): an OLE drop target
// registered on the window that hands each drop to a handler. The thread
// must have OLE initialised; without it nothing is registered. Win32.
#pragma once
#include <ole2.h>
#include <windows.h>

#include <functional>

namespace controls {

class WindowDrop {
 public:
  using Handler = std::function<void(IDataObject* data, DWORD& effect)>;
  WindowDrop() = default;
  ~WindowDrop() { Revoke(); }
  WindowDrop(const WindowDrop&) = delete;
  WindowDrop& operator=(const WindowDrop&) = delete;

  // Takes drops on the window; false when the system refused the target.
  bool Register(HWND window, Handler handler);
  void Revoke();
  // The registered target (the tests hand it a data object).
  IDropTarget* Target() const;

 private:
  class Dropper;
  HWND window_ = nullptr;
  Dropper* target_ = nullptr;
};

}  // namespace controls
