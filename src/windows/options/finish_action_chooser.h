// ucFinishActions: what the computer does when a scan has finished, chosen
// in a drop-down list ("完成后："): nothing, the report only (the default),
// log off, shut down, restart, hibernate or suspend. Hibernate and suspend
// are refused, with a message, on a computer whose power management cannot
// do them; the choice then goes back to the report only.
//
//   ucFinishActions finish;
//   finish.Create(host, L"faFinishAction", left, top, 3600, 315);
//   finish.SetFinishAction(record.FinishAction);  // 7 raises ControlError 380
//
// The power questions go through a cSystemShutdown made for each check
// (foundation/shutdown.h), on the platform SetPowerPlatform installed.
// Lengths are twips. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"
#include "windows/options/option_children.h"

class IShutdownPlatform;

class ucFinishActions : public controls::UserControl {
 public:
  ucFinishActions();
  ~ucFinishActions() override;

  // The selected entry's index, which is the FinishActionCode.
  int32_t FinishAction() const;
  // Selects the entry and checks it as a choice of the user's; a value
  // outside 0 to 6 raises ControlError 380 and keeps the selection.
  void SetFinishAction(int32_t code);

  HWND List() const { return cboFinishActions; }

  // The platform the power checks of every chooser ask (nullptr: the
  // system's); answers the one before.
  static IShutdownPlatform* SetPowerPlatform(IShutdownPlatform* platform);

 protected:
  void InitProperties() override;
  void ReadProperties(const controls::PropertyBag&) override { InitProperties(); }
  void OnResize() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void MakeChildren();
  float ListLeft() const;
  void CheckPowerSupport();
  void RejectFinishAction(const std::wstring& message);

  HWND lblFinishAction = nullptr;
  HWND cboFinishActions = nullptr;
  option_children::ChildFont font_;
  bool made_ = false;
};
