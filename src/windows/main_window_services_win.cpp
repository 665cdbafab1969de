/*
 * Appends one text line per call, the name and then the arguments, to the list that Calls()
 * returns oldest first.
 */
#include "windows/main_window_services.h"

void frmKorvanta::HandleMainKeys(int16_t& KeyCode, int16_t Shift) {
  // KeyCode is a reference but is only read here, so the caller's key stays unchanged.
  calls_.push_back(L"HandleMainKeys " + std::to_wstring(KeyCode) + L" " + std::to_wstring(Shift));
}

namespace {
std::wstring BoolText(bool b) { return b ? L"True" : L"False"; }
}  // namespace

void frmKorvanta::SetDefaultTrayIcon() { calls_.push_back(L"SetDefaultTrayIcon"); }

void frmKorvanta::UpdateShieldMenu(bool blnState) {
  calls_.push_back(L"UpdateShieldMenu " + BoolText(blnState));
}

void frmKorvanta::UpdateSysTrayMenu(bool blnPaused) {
  calls_.push_back(L"UpdateSysTrayMenu " + BoolText(blnPaused));
}

void frmKorvanta::ShowSysTrayPopupRealtimeShield(bool blnEnabled) {
  calls_.push_back(L"ShowSysTrayPopupRealtimeShield " + BoolText(blnEnabled));
}

void frmKorvanta::ShowSysTrayPopup(const std::wstring& strText) {
  calls_.push_back(L"ShowSysTrayPopup " + strText);
}

frmKorvanta& MainWindow() {
  // Constructed on the first call, not at program start; later calls return the same object.
  static frmKorvanta window;
  return window;
}
