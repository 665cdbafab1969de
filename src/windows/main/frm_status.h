// frmStatus: the start-up window shown while the program loads (a borderless
// window, not in the task bar, centred on the screen) whose one control is
// the busy status panel. basDefender::SetSplashStatus writes to it while it
// is loaded. Win32.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "controls/base/control_host.h"
#include "controls/frames/status_panel.h"

class frmStatus {
 public:
  // 5250 x 1785 twips.
  static constexpr float kWidth = 5250, kHeight = 1785;

  // Makes and shows the window with its first text, then lets messages run.
  void Load();
  void Unload();
  bool Loaded() const { return hwnd_ != nullptr; }
  HWND hwnd() const { return hwnd_; }
  void SetStatus(const std::wstring& text);
  controls::ucStatus* Status() { return stWait_.get(); }

 private:
  HWND hwnd_ = nullptr;
  std::unique_ptr<controls::ControlHost> host_;
  std::unique_ptr<controls::ucStatus> stWait_;
};

frmStatus& StatusWindow();

namespace basDefender {
// The start-up window's text, while that window is loaded.
void SetSplashStatus(const std::wstring& text);
}  // namespace basDefender
