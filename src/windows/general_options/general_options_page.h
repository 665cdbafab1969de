// frmOptionOthers: the options page's category "其它", which edits the
// general settings: start with Windows, the desktop and Quick Launch
// shortcuts, the Explorer command, five behaviour switches, the two log
// sizes, the update reminder interval and the four working folders. OK
// applies and stores them (Korvanta.cfg, the shell places) and leaves the
// options page; "缺省(&D)" puts the suggested values into the controls.
// Hosted through IHostedPage. Win32, user-interface thread only.
#pragma once
#include <ole2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "windows/hosted_page.h"

class frmOptionOthers : public HostedPage {
 public:
  frmOptionOthers();
  ~frmOptionOthers() override;
  frmOptionOthers(const frmOptionOthers&) = delete;
  frmOptionOthers& operator=(const frmOptionOthers&) = delete;

  // False until the page has stored its values once.
  bool Modified() const { return modified_; }
  // IHostedPage.
  void ResizeFormEx(float width, float height) override;
  HWND hwnd() override;
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;
  void Unload() override;

  // The settings into the controls.
  void LoadOptionsToUI();
  // The controls into the settings, the shell places and the settings file;
  // false (nothing stored) when a folder box is empty or a new quarantine
  // folder could not take the quarantined files.
  bool SaveOptionsFromUI();
  // The default button's values into the controls.
  void SetDefaults();
  // A "..." button: the folder dialog's choice into its box.
  void SelectFolderInto(int folder);

  // What the "..." buttons ask the user with (owner, prompt; "" when
  // cancelled); the folder dialog unless a test sets its own.
  using FolderPicker = std::function<std::wstring(HWND owner, const std::wstring& prompt)>;
  static void SetFolderPicker(FolderPicker picker);

  // A control of the page by its name ("chkAutoStart"); none before the window exists.
  HWND Control(const std::wstring& name) const;
  // The drop target of a folder box ("txtTempPath"); none when it has none.
  IDropTarget* DropTarget(const std::wstring& name) const;

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Load();
  void Layout();
  void OnCommand(WORD code, HWND child);
  // A quarantine folder other than the current one: the quarantined files
  // and the setting move there (basQuarantines::MoveQuarantineFolder); false,
  // with the setting and the box as they were, when they could not.
  bool MoveQuarantine(const std::wstring& folder);

  bool modified_ = false;
  std::unique_ptr<Parts> parts_;
};

std::unique_ptr<IHostedPage> MakeOptionOthersPage();
