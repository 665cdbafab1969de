// frmShortcuts: the main window's page "快捷方式" of scan shortcuts, named
// sets of scan targets kept in the shortcut store. The list at the left
// shows the store's records (each row names its record in the hidden column
// "索引", so the list may be sorted freely); the editor at the right edits
// the row last clicked; the toolbar scans, adds, saves and deletes. A scan
// hands the shortcut to the system-scan page, marked there and not started.
// Hosted through IHostedPage. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "windows/page_parts/form_page.h"

// What the page asks of the system-scan page; the program's page unless a
// test sets its own.
struct ShortcutScanLink {
  std::function<void(int32_t kind, const std::wstring& targets, bool start)> ScanTargetsEx;
  std::function<void()> LoadShortcuts;
  std::function<std::wstring(int32_t drive_type)> GetTargetDisks;
};

class frmShortcuts : public page_parts::FormPage<frmShortcuts> {
 public:
  // Toolbar command numbers (a button's 1-based position).
  enum Command : int32_t {
    kScan = 1,
    kView = 3,
    kAdd = 5,
    kSave = 6,
    kDelete = 7,
    kSearch = 9,
    kCheckAll = 10,
    kExport = 11,
  };
  // Columns of the list.
  enum Column : int32_t { kName = 0, kDescription = 1, kLastRun = 2, kIndex = 3, kState = 4 };

  frmShortcuts();
  ~frmShortcuts() override;

  // IHostedPage.
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;

  void LoadShortcutsToUI();
  // The shortcut of the row in the editor.
  void ShowItem(int32_t row);
  void ScanCurrent();
  void SwitchView();
  void AddShortcut();
  void SaveShortcutFromUI();
  void DeleteShortcutsFromUI();
  void SelectTargets();

  static void SetScanLink(ShortcutScanLink link);

  // The page's windows, for its tests (nullptr before the load).
  controls::ucListView* List();
  controls::ucToolbar* Toolbar();
  HWND Child(const std::wstring& name) const;

 private:
  friend class page_parts::FormPage<frmShortcuts>;
  struct Parts;
  void Load();
  void Layout();
  void SizeColumns();
  void OnCommand(WORD code, HWND child);
  void OnButton(int32_t button);
  void KindChanged();
  // The editor shows the shortcut of the focused row when that row moved.
  void FollowCurrentRow();
  int32_t RowRecord(int32_t row) const;
  std::unique_ptr<Parts> parts_;
};

// The page's one instance; the host registers MakeShortcutsPage under "frmShortcuts".
frmShortcuts& ShortcutsPage();
std::unique_ptr<IHostedPage> MakeShortcutsPage();
