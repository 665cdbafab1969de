// The main window's recorder, in the window's place from the test program's
// start. Win32.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "windows/main/main_window_services.h"

namespace testing_support {

// The main window the test program's parts talk to: each call of a page (or
// of the program's other parts) is kept as a line with its arguments
// ("HandleMainKeys 117 0", "ShowSysTrayPopup 扫描完成，发现威胁 5 个"), then
// the program's own window does it. A test may answer the engine's questions
// and stand in for its reload and restart in the window's place.
class MainWindowRecorder final : public MainWindowHost {
 public:
  std::vector<std::wstring> lines;
  // Set: answers in the window's place (nullptr: the window's own).
  std::function<bool()> protection_runs, scan_runs, load_databases;
  std::function<std::wstring()> loaded_databases;
  std::function<void()> restart_windows;

  HWND hWnd() const override { return MainForm().hWnd(); }
  void ShowShield() override { Say(L"ShowShield"); MainForm().ShowShield(); }
  void ShowSystemScan() override { Say(L"ShowSystemScan"); MainForm().ShowSystemScan(); }
  void ViewSystemScan() override { Say(L"ViewSystemScan"); MainForm().ViewSystemScan(); }
  void ViewHistory() override { Say(L"ViewHistory"); MainForm().ViewHistory(); }
  void ViewQuarantine() override { Say(L"ViewQuarantine"); MainForm().ViewQuarantine(); }
  void ViewShortcut() override { Say(L"ViewShortcut"); MainForm().ViewShortcut(); }
  void ShowReportThreat() override { Say(L"ShowReportThreat"); MainForm().ShowReportThreat(); }
  void ShowReportThreatEx(const std::wstring& file) override {
    Say(L"ShowReportThreatEx " + file); MainForm().ShowReportThreatEx(file);
  }
  void ShowProvocativeHeuristicEx(const std::wstring& file) override {
    Say(L"ShowProvocativeHeuristicEx " + file); MainForm().ShowProvocativeHeuristicEx(file);
  }
  void ShowOptionSettings(const std::wstring& key) override {
    Say(L"ShowOptionSettings " + key); MainForm().ShowOptionSettings(key);
  }
  void ShowThreatUserDB() override { Say(L"ShowThreatUserDB"); MainForm().ShowThreatUserDB(); }
  void ShowAbout(bool owned) override { Say(L"ShowAbout " + Bool(owned)); MainForm().ShowAbout(owned); }
  void ShowSetupWizard() override { Say(L"ShowSetupWizard"); MainForm().ShowSetupWizard(); }
  void UninstallMe() override { Say(L"UninstallMe"); MainForm().UninstallMe(); }
  bool ShowUpdateEx(bool silent) override {
    Say(L"ShowUpdateEx " + Bool(silent));
    return MainForm().ShowUpdateEx(silent);
  }
  void HandleUpdateProgress(const std::wstring& message) override {
    Say(L"HandleUpdateProgress " + message); MainForm().HandleUpdateProgress(message);
  }
  void HandleMainKeys(int16_t& key, int16_t shift) override {
    Say(L"HandleMainKeys " + std::to_wstring(key) + L" " + std::to_wstring(shift));
    MainForm().HandleMainKeys(key, shift);
  }
  void SetDetailGroup(const std::wstring& title, bool visible) override {
    MainForm().SetDetailGroup(title, visible);
  }
  void SetDetailInfo(const std::wstring& text) override { MainForm().SetDetailInfo(text); }
  bool IsInSysTray() const override { return MainForm().IsInSysTray(); }
  void ShowInSysTray(bool balloon, bool hide) override {
    Say(L"ShowInSysTray " + Bool(balloon) + L" " + Bool(hide)); MainForm().ShowInSysTray(balloon, hide);
  }
  void RemoveFromSysTray() override { Say(L"RemoveFromSysTray"); MainForm().RemoveFromSysTray(); }
  void RecoverKorvantaFromSysTray() override {
    Say(L"RecoverKorvantaFromSysTray"); MainForm().RecoverKorvantaFromSysTray();
  }
  void SetDefaultTrayIcon() override { Say(L"SetDefaultTrayIcon"); MainForm().SetDefaultTrayIcon(); }
  // The icon's handle: a shared icon of the program's resources has one handle.
  void UpdateTrayIcon(HICON icon) override {
    Say(L"UpdateTrayIcon " + std::to_wstring(reinterpret_cast<uintptr_t>(icon)));
    MainForm().UpdateTrayIcon(icon);
  }
  void ShowSysTrayPopup(const std::wstring& text) override {
    Say(L"ShowSysTrayPopup " + text); MainForm().ShowSysTrayPopup(text);
  }
  void ShowSysTrayPopupRealtimeShield(bool enabled) override {
    Say(L"ShowSysTrayPopupRealtimeShield " + Bool(enabled)); MainForm().ShowSysTrayPopupRealtimeShield(enabled);
  }
  void UpdateShieldMenu(bool state) override {
    Say(L"UpdateShieldMenu " + Bool(state)); MainForm().UpdateShieldMenu(state);
  }
  void UpdateSysTrayMenu(bool paused) override {
    Say(L"UpdateSysTrayMenu " + Bool(paused)); MainForm().UpdateSysTrayMenu(paused);
  }
  void UpdatePendingThreatInfo(int32_t count) override {
    Say(L"UpdatePendingThreatInfo " + std::to_wstring(count)); MainForm().UpdatePendingThreatInfo(count);
  }
  bool ProtectionRuns() override { return protection_runs ? protection_runs() : MainForm().ProtectionRuns(); }
  bool SystemScanRunning() override { return scan_runs ? scan_runs() : MainForm().SystemScanRunning(); }
  void ReloadThreatDBs() override { MainForm().ReloadThreatDBs(); }
  bool LoadDatabases() override { return load_databases ? load_databases() : MainForm().LoadDatabases(); }
  std::wstring LoadedDatabases() override {
    return loaded_databases ? loaded_databases() : MainForm().LoadedDatabases();
  }
  void RestartWindows() override {
    Say(L"RestartWindows");
    if (restart_windows)
      restart_windows();
    else
      MainForm().RestartWindows();
  }

 private:
  static std::wstring Bool(bool b) { return b ? L"True" : L"False"; }
  void Say(const std::wstring& line) { lines.push_back(line); }
};

inline MainWindowRecorder& MainRecorder() {
  static MainWindowRecorder recorder;
  return recorder;
}
// What the pages asked of the main window, one line each ("HandleMainKeys 117 0").
inline std::vector<std::wstring>& MainCalls() { return MainRecorder().lines; }
// In the window's place before any test runs, so no call is missed.
inline const bool kMainCallsHeard = (SetMainWindowHost(&MainRecorder()), true);

}  // namespace testing_support
