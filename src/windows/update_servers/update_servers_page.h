// frmUpdateServers: the options page on which the user manages the update
// servers (list, add, edit, remove, order, reset, export) and the four update
// switches. The page keeps no server data: each command works on
// basUpdate::UpdateServers and the settings file, then reloads the list. The
// options window hosts it under "frmUpdateServers" through IHostedPage.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "windows/hosted_page.h"

namespace controls {
class ucListView;
class ucToolbar;
}  // namespace controls

// The messages and questions of the page and the server options dialog
// (modMsgBox::MsgBoxEx).
namespace update_server_messages {
// Shows text with the flags (MB_YESNO | MB_ICONQUESTION, MB_ICONINFORMATION)
// over owner's top-level window; answers the button (IDYES ...).
int32_t Show(HWND owner, const std::wstring& text, int32_t flags);
}  // namespace update_server_messages

class frmUpdateServers : public HostedPage {
 public:
  // Toolbar buttons by position.
  enum Button : int32_t {
    kSave = 1, kAdd, kEdit, kRemove, kReset, kMoveUp = 7, kMoveDown, kSearch = 10, kCheckAll,
    kUncheckAll, kExport
  };

  frmUpdateServers();
  ~frmUpdateServers() override;
  frmUpdateServers(const frmUpdateServers&) = delete;
  frmUpdateServers& operator=(const frmUpdateServers&) = delete;

  // IHostedPage.
  HWND hwnd() override;
  void ResizeFormEx(float width, float height) override;
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;

  // Nothing on the page sets it.
  bool Modified() const { return false; }
  // Reloads UpdateServers from the settings file and refills the list.
  void LoadUpdateServersToUI();
  // A toolbar click (the button's position).
  void OnButton(int32_t button);
  // Destroys the page's window; the next hwnd() makes it again.
  void Unload();

  // The page's parts (none before the window exists).
  bool Loaded() const;
  controls::ucToolbar* tbCommands();
  controls::ucListView* lvUpdateServers();
  HWND txtHint() const;
  HWND chkCheckServerSpeed() const;
  HWND chkTryUnSelectedServers() const;
  HWND chkAllowUpdateTestVersions() const;
  HWND optUpdateFinishOverwriteFileOptions(int index) const;
  // The server position the row shows (its hidden "索引" column); 0 when none.
  int32_t RowServer(int32_t row) const;

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Load();
  void OnResize();
  void SaveSwitches();
  void OpenOptions(int32_t position);
  void EditCurrent();
  void RemoveTicked();
  void Move(int32_t step);
  void Reset();
  void UpdateMoveButtons();
  void OnSubItemPrePaint(int32_t item, uint32_t& back, uint32_t& fore, bool& apply);
  HWND Owner() const;

  std::unique_ptr<Parts> parts_;
};

// The program's one page.
frmUpdateServers& UpdateServersPage();
