// frmExcludeFileList: the options page "排除", where the user edits the
// user exclusion list (files, folders and masks scans leave alone). Every
// command saves the list at once and rebuilds the working list the scans
// test against, so a change reaches the next file scanned. A row names its
// entry by its position (hidden column "索引"), so commands act on the right
// entry however the list is sorted. Hosted through IHostedPage.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "windows/page_parts/form_page.h"

namespace controls {
class ucListView;
class ucToolbar;
}  // namespace controls

class frmExcludeFileList : public page_parts::FormPage<frmExcludeFileList> {
 public:
  // Toolbar command numbers (a button's 1-based position).
  enum Command : int32_t {
    kRefresh = 1, kAdd, kSave, kSearch = 5, kCheckAll, kClearAll, kRemove, kExport
  };
  // The list's columns.
  enum Column : int16_t { kColEntry = 0, kColIndex = 1 };

  frmExcludeFileList();
  ~frmExcludeFileList() override;
  frmExcludeFileList(const frmExcludeFileList&) = delete;
  frmExcludeFileList& operator=(const frmExcludeFileList&) = delete;

  // IHostedPage.
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;

  // Every command saves at once.
  bool Modified() const { return false; }
  // Refills the list from the user exclusion list, the current entry's row selected.
  void LoadExcludeListToUI();
  // Adds one path or mask (an entry that already covers it stays and is named in a message).
  void AddExcludeFileUI(const std::wstring& path);
  // Adds several at once: one save, one rebuild of the working list, one reload.
  void AddExcludeFilesUI(const std::vector<std::wstring>& paths);
  void SelectFiles();
  void SelectFile();
  // The path box into the current row's entry, or a new entry without one.
  void SaveCurrent();
  void RemoveChecked();
  void PasteFiles();
  void ToolbarCommand(int32_t button);

  // The entry position of the current row (-1 none: Save adds).
  int32_t CurrentEntry() const;

  // The files the Add dialog picks and the path "..." picks; the dialogs
  // unless a test sets its own (nullptr: the dialogs again).
  static void SetFilesChooser(std::function<std::vector<std::wstring>(HWND owner)> chooser);
  static void SetFileChooser(std::function<std::wstring(HWND owner)> chooser);

  // The page's windows, for its tests (nullptr before the load).
  controls::ucListView* List();
  controls::ucToolbar* Toolbar();
  HWND PathBox() const;
  HWND PickButton() const;
  HWND Hint() const;

 private:
  friend class page_parts::FormPage<frmExcludeFileList>;
  struct Parts;
  bool FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& answer);
  page_parts::FormState FormLooks() const;
  void Load();
  void Layout();
  void RowClicked(int32_t row);
  void RowTicked(int32_t row);
  void Dropped(const std::vector<std::wstring>& paths);
  bool Commit();
  HWND Owner() const;

  std::unique_ptr<Parts> parts_;
};

// The page's one instance; the options page registers MakeExcludeFileListPage
// under "frmExcludeFileList".
frmExcludeFileList& ExcludeFileListPage();
std::unique_ptr<IHostedPage> MakeExcludeFileListPage();
