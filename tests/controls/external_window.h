// A window of another process: this test program started again in its helper
// mode (ControlsHelper.DISABLED_ShowWindowUntilClosed), found by its title.
#pragma once
#include <windows.h>

#include <string>

namespace controls_test {

// The helper mode's window: its class, and the variables that set its title
// and a file whose existence closes it (for host-side scripts).
constexpr wchar_t kHelperClass[] = L"KorvantaTestWindow";
constexpr char kHelperTitleVariable[] = "KORVANTA_HELPER_TITLE";
constexpr char kHelperUntilFileVariable[] = "KORVANTA_HELPER_UNTIL_FILE";

class ExternalWindow {
 public:
  ExternalWindow();
  ~ExternalWindow();  // closes the window and waits for the process
  ExternalWindow(const ExternalWindow&) = delete;
  ExternalWindow& operator=(const ExternalWindow&) = delete;
  HWND hwnd() const { return hwnd_; }

 private:
  PROCESS_INFORMATION process_{};
  HWND hwnd_ = nullptr;
};

}  // namespace controls_test
