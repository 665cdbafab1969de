// The windows real-time protection reports to (the real-time results window,
// the behaviour-defence window, the pause dialog, the main window's tray)
// belong to the window layer, which hands them over at start-up
// (SetProtectionWindows). Unset, every member does nothing and answers
// "nothing shown", so protection and its tests run without windows. Win32.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "protection/pending_files.h"

class IProtectionWindows {
 public:
  virtual ~IProtectionWindows() = default;

  // --- The real-time results window: its rows and log, and its showing ---
  virtual IShieldResultsView& Results() {
    static IShieldResultsView none;
    return none;
  }
  virtual void ShowResults() {}
  virtual bool ResultsVisible() { return false; }
  // Log lines and counters gathered while a run lasts, put in on Apply and
  // at the release.
  virtual void HoldListUpdates() {}
  virtual void ReleaseListUpdates() {}
  virtual void ApplyHeldUpdates() {}

  // --- Behaviour defence: a held file shown in its window (its list
  // reloaded when the window was already shown, or when asked) ---
  virtual void ShowPendingDefence(const PendingFileRef& item, bool reload) {
    (void)item, (void)reload;
  }

  // --- The pause dialog, modeless, with its owner (null: none); confirm
  // gets the method chosen ---
  virtual void ShowPauseDialog(HWND owner, std::function<void(int32_t)> confirm) {
    (void)owner, (void)confirm;
  }

  // --- The main window and its tray ---
  virtual HWND Owner() { return nullptr; }
  virtual bool IsInSysTray() { return false; }
  virtual void ShowSysTrayPopup(const std::wstring& text) { (void)text; }
  virtual void ShowSysTrayPopupRealtimeShield(bool blnEnabled) { (void)blnEnabled; }
  virtual void SetDefaultTrayIcon() {}
  virtual void UpdateShieldMenu(bool blnState) { (void)blnState; }
  virtual void UpdateSysTrayMenu(bool blnPaused) { (void)blnPaused; }
};

namespace protection_windows {
inline std::unique_ptr<IProtectionWindows>& Slot() {
  static std::unique_ptr<IProtectionWindows> windows;
  return windows;
}
}  // namespace protection_windows

// What the window layer sets at start-up (nullptr: back to none).
inline void SetProtectionWindows(std::unique_ptr<IProtectionWindows> windows) {
  protection_windows::Slot() = std::move(windows);
}
// The windows set, or the one that shows nothing.
inline IProtectionWindows& ProtectionWindows() {
  static IProtectionWindows none;
  auto& set = protection_windows::Slot();
  return set ? *set : none;
}
