// frmShieldSettings: the options page's category "保护", which edits the
// real-time protection options (RealtimeShieldOptionsRecord): the master
// switch, the nine protection items, and how the behaviour defence treats a
// suspicious action. OK stores them through the options page, hands the
// real-time scan settings to the protection and leaves; "详细配置(&G)..."
// leads to the scan-level page of real-time protection. Hosted through
// IHostedPage. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "startup/realtime_shield_options.h"
#include "windows/hosted_page.h"

class frmShieldSettings : public HostedPage {
 public:
  frmShieldSettings();
  ~frmShieldSettings() override;
  frmShieldSettings(const frmShieldSettings&) = delete;
  frmShieldSettings& operator=(const frmShieldSettings&) = delete;

  // Nothing on the page sets it.
  bool Modified() const { return false; }
  // IHostedPage.
  void ResizeFormEx(float width, float height) override;
  HWND hwnd() override;
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;
  void Unload() override;

  // The record as the controls show it (the options page's store step).
  RealtimeShieldOptionsRecord ControlsRecord() const;
  // The protection-item states, after a user change of the master switch or not.
  void UpdateShieldItems(bool user_change);
  // The behaviour-defence states; the group may be enabled or not.
  void UpdateDefenceItems(bool enabled);

  // A control of the page by its name ("chkRealtimeShield"); none before the window exists.
  HWND Control(const std::wstring& name) const;

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Load();
  void Layout();
  void OnCommand(WORD code, HWND child);

  // False while the load runs: the load's ticks are no user change.
  bool loaded_ = false;
  std::unique_ptr<Parts> parts_;
};

std::unique_ptr<IHostedPage> MakeShieldSettingsPage();
