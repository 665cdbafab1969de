// frmQuarantineItem: the quarantine item dialog. One record of the
// quarantine table at a time with all its details; the user steps through
// the records (previous, next, a numbered chooser), shows the quarantined
// file in the explorer, hands it to the threat report, and cleans, deletes
// or restores it (or every record) through the quarantine page that owns the
// dialog. Small, fixed, topmost and not modal; its close box only hides it.
// Made when the user first opens it, its chooser then covering the records;
// the page's unload takes it down.
//
//   item.SetThreatIndex(3);
//   item.Show(MainWindow().hWnd());
//   item.ShowQuarantineItemEx();
//
// Lengths are twips. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

class frmQuarantine;
class ucHeader;
namespace controls {
class ucToolbar;
}

class frmQuarantineItem {
 public:
  // Toolbar command numbers (a button's 1-based position).
  enum Button : int32_t {
    kPrevious = 1,
    kNext = 2,
    kLocate = 3,
    kReport = 5,
    kClean = 6,
    kDelete = 7,
    kRecover = 8,
    kClose = 10,
  };
  // Entries of the drop-down menus.
  enum MenuEntry : UINT {
    mnuPopupCleanCurrent = 201,
    mnuPopupCleanAll,
    mnuPopupDeleteCurrent = 211,
    mnuPopupDeleteAll,
    mnuPopupRecoverCurrent = 221,
    mnuPopupRecoverAll,
    mnuPopupRecoverToFolder,
  };

  explicit frmQuarantineItem(frmQuarantine& page);
  ~frmQuarantineItem();
  frmQuarantineItem(const frmQuarantineItem&) = delete;
  frmQuarantineItem& operator=(const frmQuarantineItem&) = delete;

  // Makes the window (hidden) and shows ThreatIndex; false when it cannot be made.
  bool Load();
  bool Loaded() const;
  HWND hWnd() const;
  // Shown without being modal, owned by owner; loads first.
  void Show(HWND owner);
  // The close box and button 10: hidden, unless the program is ending
  // (its exit or an installed update), then unloaded.
  void Close();
  void Unload();

  // True once a clean, delete or restore was given from the dialog.
  bool Modified() const { return modified_; }
  // The position to show at the next ShowQuarantineItemEx; -1 the last record.
  void SetThreatIndex(int32_t index) { threat_index_ = index; }
  int32_t ThreatIndex() const { return threat_index_; }
  void ShowQuarantineItemEx();
  // 0 first, -1 previous, -2 current, -3 last, -4 next, or a table position.
  void ShowItem(int32_t where);
  // Extends the chooser to the record count; entries are never removed. A
  // dialog not made yet is left unmade.
  void UpdateItems();
  void SetState(bool enabled);

  // The commands as their buttons and menu entries run them.
  void ClickButton(int32_t button);
  void MenuCommand(UINT entry);
  HMENU ButtonMenu(int32_t button) const;
  // Action 1 clean, 2 delete, 5 restore; without all only the shown record.
  void PerformCommand(int32_t action, bool all, bool to_folder);
  void LocateItem();
  void ReportItem();
  // The chooser's entry at list_index was picked.
  void SelectPosition(int32_t list_index);

  // State, for the tests.
  int32_t Position() const { return position_; }
  std::wstring BoxText(const std::wstring& name) const;
  HWND Control(const std::wstring& name) const;
  controls::ucToolbar* tbCommands();
  ucHeader* hdrMain();

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Build();
  // Adds at most this many numbers now; the rest follow on a timer.
  void GrowChooser(int32_t at_most);
  void SetBox(const std::wstring& name, const std::wstring& text);

  frmQuarantine& page_;
  std::unique_ptr<Parts> parts_;
  int32_t threat_index_ = 0;
  int32_t position_ = 0;
  std::wstring shown_id_;  // item id of the record shown
  bool command_state_ = true;
  bool modified_ = false;
};
