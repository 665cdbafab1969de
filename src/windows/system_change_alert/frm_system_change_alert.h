// frmSystemChangeAlert: one system change in detail (the program file of an
// autostart value or Startup-folder file, or a browser setting's new value),
// asking whether the user trusts it. The decision goes back to the
// system-changes window (frmSystemChanges::RemoveChangeEx), which blocks or
// accepts the listed row; the program file can be shown in Explorer or
// reported. Each opening makes a fresh window, modeless and out of the
// taskbar; the reference to it is dropped when it unloads.
//
//   frmSystemChangeAlert::Open(owner, kind, index, name, value);
//
// A change handed to an open alert redraws it, so the alert always acts on
// the change it shows. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

class ucHeader;
namespace controls {
class ucFileInfo;
class ucToolbar;
}  // namespace controls

class frmSystemChangeAlert {
 public:
  // Toolbar buttons by position (separators count).
  enum Button : int32_t { kConfirm = 1, kLocate = 3, kReport = 4, kClose = 6 };
  // Inner size, twips.
  static constexpr float kWidth = 8190, kHeight = 6135;

  // Shows the change in the open alert, or in a fresh one owned by owner
  // (none: the main window's, if any). Null when no window can be made.
  static frmSystemChangeAlert* Open(HWND owner, int32_t udeSystemChangeType, int32_t lngIndex,
                                    const std::wstring& strName,
                                    const std::wstring& strApplication);
  // The open alert, or null.
  static frmSystemChangeAlert* Current();
  // Unloads the open alert at once (its owner goes).
  static void UnloadCurrent();

  // Stores the change; an alert on screen shows it at once.
  void SetChangeEx(int32_t udeSystemChangeType, int32_t lngIndex, const std::wstring& strName,
                   const std::wstring& strApplication);
  // A ".reg"-style line split into value name and value.
  void SetChange(int32_t udeSystemChangeType, int32_t lngIndex, const std::wstring& strChange);

  int32_t Kind() const { return kind_; }
  int32_t Index() const { return index_; }
  const std::wstring& Name() const { return name_; }
  const std::wstring& Application() const { return application_; }

  HWND hWnd() const { return form_; }
  // A standard child by its control name ("chkRememberAction", "lblCommon",
  // "txtChange", "fraCommon", ...); null when none.
  HWND Control(const std::wstring& name) const;
  // The option buttons: 0 trust, 1 distrust.
  HWND optActions(int index) const;
  controls::ucFileInfo& fiAlert();
  controls::ucToolbar& tbCommands();
  ucHeader& hdrMain();

  // Button 1 (F5): the chosen option's decision, after its question.
  void Confirm();
  // Button 3 (L): the program file in Explorer.
  void Locate();
  // Button 4 (R): the program file on the threat-report page.
  void Report();
  void ToolbarCommand(int32_t button);
  // The window's own keys, without modifiers.
  void KeyDown(int16_t& KeyCode, int16_t Shift);
  // Closes without a decision.
  void Unload();

 private:
  frmSystemChangeAlert() = default;
  ~frmSystemChangeAlert();
  bool Load(HWND owner);
  void ShowChange();
  void Arrange();
  void PassDecision(bool blnRemoveOnly);
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  struct Parts;
  std::unique_ptr<Parts> parts_;
  HWND form_ = nullptr;
  int32_t kind_ = 0, index_ = 0;
  std::wstring name_, application_;
  // Counts the changes handed over, so an answer given to an earlier one
  // is not applied to a later one.
  uint32_t serial_ = 0;
  // A question is open; the window was unloaded meanwhile.
  int questions_ = 0;
  bool dying_ = false;
};
