// frmSetupWizard: the set-up wizard, three steps through the main settings:
// start-up, shortcuts, the Explorer command and the two at-start schedules;
// the scan level and threat action of real-time protection; those of the
// system scan. It changes nothing until "完成", which writes every choice at
// once (levels, found actions, "FirstTimeUsage", "UseKorvantaService", the
// schedules in memory, the shell places) and closes it; Cancel and the close
// box write nothing but, at a first start, "FirstTimeUsage" (asked once more). Non-modal. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

class ucKorvantaAction;
class ucScanStrategyLevel;

class frmSetupWizard {
 public:
  frmSetupWizard();
  ~frmSetupWizard();
  frmSetupWizard(const frmSetupWizard&) = delete;
  frmSetupWizard& operator=(const frmSetupWizard&) = delete;

  // The four choices: writing one sets its control at once (the first
  // loads the window when it is not loaded); reading gives the value last
  // written or taken from the control when its step was left.
  int32_t RealtimeShieldAction() const { return realtime_action_; }
  void SetRealtimeShieldAction(int32_t action);
  int32_t RealtimeShieldScanStrategyLevel() const { return realtime_level_; }
  void SetRealtimeShieldScanStrategyLevel(int32_t level);
  int32_t SystemScanAction() const { return system_action_; }
  void SetSystemScanAction(int32_t action);
  int32_t SystemScanStrategyLevel() const { return system_level_; }
  void SetSystemScanStrategyLevel(int32_t level);

  // Shows the loaded window non-modal with the owner (none: unowned) and brings it forward.
  void Show(HWND owner);
  bool Loaded() const;
  // The shown wizard owned by the window (so it stays in front of it) and
  // brought forward: the main window shows after the start-up opened it.
  void KeepInFrontOf(HWND owner);
  HWND hwnd() const;
  // The current step, 0 to 2.
  int32_t Step() const { return step_; }

  // The buttons' work: next (or finish on the last step), back, cancel.
  void Next();
  void Previous();
  void Cancel();

  // A control by its name ("chkAutoStart", "cmdNext"); none when not loaded.
  HWND Control(const std::wstring& name) const;
  ucKorvantaAction* ActionChooser(int32_t step) const;
  ucScanStrategyLevel* LevelChooser(int32_t step) const;

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Load();
  void Unload();
  void DestroyNow();
  void ShowStep();
  void Finish();
  void OnCommand(WORD code, HWND child);

  int32_t realtime_action_ = 0, realtime_level_ = 2, system_action_ = 0, system_level_ = 2;
  int32_t step_ = 0;
  std::unique_ptr<Parts> parts_;
  // Set between the unload and the window's end (the unload may come from
  // inside a control's own message, so the window goes a little later).
  bool closing_ = false;
};

// The program's one wizard.
frmSetupWizard& SetupWizard();

// frmKorvanta.ShowSetupWizard: the four choices from the current settings,
// then the wizard shown with the owner (none during the start-up).
void ShowSetupWizardWindow(HWND owner);
