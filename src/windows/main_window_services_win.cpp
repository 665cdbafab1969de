#include "windows/main_window_services.h"

void frmKorvanta::HandleMainKeys(int16_t& KeyCode, int16_t Shift) {
  calls_.push_back(L"HandleMainKeys " + std::to_wstring(KeyCode) + L" " + std::to_wstring(Shift));
}

frmKorvanta& MainWindow() {
  static frmKorvanta window;
  return window;
}
