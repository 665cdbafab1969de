// frmExport: turns the rows of a list view into a file. It copies the list
// into a list of its own in which every row is ticked, lets the user pick rows
// by ticking, selecting and filtering, rename the columns, and saves the rows
// as delimited text, a spreadsheet or XML, or drags them out as a text file.
// A fresh dialog object at every opening; the window state is remembered as
// "Export.WindowState". Win32, user-interface thread only.
#pragma once
#include <ole2.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace controls {
class ucListView;
class ucToolbar;
}  // namespace controls
class ucHeader;

class frmExport {
 public:
  // Toolbar buttons by number (separators count).
  static constexpr int kSearch = 1, kTickAll = 2, kClearTicks = 3, kClose = 4, kRename = 6,
                       kSave = 8;

  frmExport();
  ~frmExport();
  frmExport(const frmExport&) = delete;
  frmExport& operator=(const frmExport&) = delete;

  // Set before the window loads; the rows are copied when it loads.
  void SetLists(controls::ucListView* list) { lists_ = list; }
  void SetRootName(const std::wstring& name) { root_name_ = name; }
  void SetItemName(const std::wstring& name) { item_name_ = name; }
  void SetCustomizeNames(const std::vector<std::wstring>& names) { customize_names_ = names; }
  const std::vector<std::wstring>& CustomizeNames() const { return customize_names_; }

  // Loads the window (copying the list) and shows it owned by owner; a modal
  // showing returns when the dialog has closed.
  void Show(HWND owner, bool modal);
  void Unload();
  bool Loaded() const;

  // The commands.
  void OnButton(int button);
  void Filter();
  // Saving through the save dialog, and the steps after it for a chosen name
  // and file type (FilterIndex from 1). False (after the failure message)
  // when the file was not written.
  void Save();
  bool SaveTo(const std::wstring& chosen, int32_t filter_index);
  // The drag-out: the file offered on data.
  void StartDrag(IDataObject* data, DWORD& allowed_effects);
  bool Busy() const { return busy_; }

  HWND hwnd() const;
  controls::ucListView* lvExports();
  controls::ucToolbar* tbCommands();
  ucHeader* hdrMain();
  HWND cboSplitter() const;
  HWND chkIncludeHeader() const;
  HWND txtHint() const;
  HWND txtKeywords() const;
  HWND chkIncrement() const;
  HWND cmdFilter() const;

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Load(HWND owner);
  void CopyList();
  void OnResize();
  void OnItemCheck(int32_t item);
  std::vector<std::wstring> ColumnNames();

  controls::ucListView* lists_ = nullptr;
  std::wstring root_name_, item_name_;
  std::vector<std::wstring> customize_names_;
  bool busy_ = false;
  std::unique_ptr<Parts> parts_;
};

// The open export dialog, or nullptr.
frmExport* ExportDialog();

namespace basHelper {

// Opens the export dialog for the list (owner, modal, XML root and item
// names); a dialog already open is closed first, so the new list is copied.
void ShowExportDialog(controls::ucListView& list, HWND owner, bool modal,
                      const std::wstring& root_name, const std::wstring& item_name);
void ShowExportDialogModal(controls::ucListView& list, HWND owner, const std::wstring& root_name,
                           const std::wstring& item_name);

}  // namespace basHelper
