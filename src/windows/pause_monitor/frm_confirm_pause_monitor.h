// frmConfirmPauseMonitor: asks how long real-time protection is to pause
// ("在：" an interval of the list, until the next start, or never) and hands
// the answer to the caller; modeless, one at a time, gone when answered.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>

class frmConfirmPauseMonitor {
 public:
  static constexpr float kWidth = 4290, kHeight = 2490;  // twips

  // Shows the dialog owned by owner (none: no owner); confirm gets the
  // pause method. A dialog already open is brought forward.
  static frmConfirmPauseMonitor* Show(HWND owner, std::function<void(int32_t)> confirm);
  // The open dialog, or null.
  static frmConfirmPauseMonitor* Current();

  HWND hWnd() const { return form_; }
  HWND Option(int index) const { return options_[index]; }
  HWND cboMethods() const { return combo_; }
  HWND cmdConfirm() const { return confirm_button_; }
  HWND cmdCancel() const { return cancel_button_; }
  // The answer as it stands.
  int32_t ShieldPauseMethod() const;
  void Confirm();
  void Cancel();

 private:
  frmConfirmPauseMonitor(HWND owner, std::function<void(int32_t)> confirm);
  ~frmConfirmPauseMonitor();
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void OptionChosen();
  void Unload();

  struct Parts;
  Parts* parts_ = nullptr;
  HWND form_ = nullptr, combo_ = nullptr, confirm_button_ = nullptr, cancel_button_ = nullptr;
  HWND options_[3] = {};
  std::function<void(int32_t)> confirm_;
};
