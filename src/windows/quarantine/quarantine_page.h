// frmQuarantine: the main window's page "隔离中心". It lists every record of
// the quarantine table and gives quarantined files back (to their old place
// or into a chosen folder), cleans them or deletes them for good, always
// through the threat-action routine, which keeps the table and its file.
// Files are put into quarantine by hand through the file dialog, a folder
// walk, a drop on the list and Ctrl+V; a file the scanner passes as clean
// goes only after the user's Yes, a file of the maker's in the program
// folder never. The page owns the item dialog (frmQuarantineItem).
// Each row names its record by item id (hidden column "GUID"), so a command
// acts on the right records however the list is sorted and while earlier
// rows of the same command remove records. Hosted through IHostedPage.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "windows/page_parts/form_page.h"
#include "windows/quarantine/quarantine_item.h"
#include "windows/quarantine/quarantine_rows.h"

class frmQuarantine : public page_parts::FormPage<frmQuarantine> {
 public:
  // Toolbar command numbers (a button's 1-based position).
  enum Command : int32_t {
    kAdd = 1,
    kInfo = 3,
    kQuery = 4,
    kSearch = 5,
    kCheckAll = 6,
    kClearAll = 7,
    kExport = 8,
    kRecover = 10,
    kKill = 11,
    kDelete = 12,
  };
  // Entries of the drop-down menus.
  enum MenuEntry : UINT {
    mnuPopupSelectFiles = 101,
    mnuPopupSelectFolder,
    mnuRecoverChecked = 111,
    mnuRecoverAll,
    mnuRecoverToFolder,
    mnuKillRemoveChecked = 121,
    mnuKillRemoveAll,
    mnuDeleteChecked = 131,
    mnuDeleteAll,
  };

  frmQuarantine();
  ~frmQuarantine() override;

  // The window is made (the main window makes every page at its start).
  bool Loaded() const { return parts_ != nullptr; }
  // IHostedPage.
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;
  // The item window goes with the page.
  void Unload() override;

  // Restores the ticked rows (or all, or only the record with the item id)
  // to their old places or into a folder.
  void RecoverThreats(bool all, bool to_folder, const std::wstring& only_id = L"");
  // Cleans (action 1) or deletes (action 2) the copies of the ticked rows
  // (or all, or only the record with the item id).
  void KillThreats(bool clean, bool all, const std::wstring& only_id = L"");
  // Scans one file and quarantines it (a clean file after the user's Yes);
  // true when it went into quarantine. The list is not reloaded.
  bool AddFileToQuarantine(const std::wstring& file);
  // The four ways files come in; each reloads the list when files came.
  void SelectFiles();
  void SelectFolder();
  void AddFiles(const std::vector<std::wstring>& files);
  void PasteFiles();
  void LoadQuarantinesToUI();
  // Makes the row of that table position current, selected and visible.
  void SetCurrentItem(int32_t position);
  void ViewInfo();
  void SearchInternet();
  void LocateThreat();
  void CheckAllVir(bool tick);
  // What a toolbar button, a drop-down menu entry or a list entry does.
  void ToolbarCommand(int32_t button);
  void MenuCommand(UINT entry);
  void UserFunction(const std::wstring& key);

  // The folder that "还原勾选项目到指定目录" asks for; the folder browser
  // unless a test sets its own (nullptr: the browser again).
  static void SetFolderChooser(std::function<std::wstring(HWND owner)> chooser);

  // The item dialog (loaded hidden by the first list load).
  frmQuarantineItem& ItemDialog() { return item_; }

  // The page's windows, for its tests (nullptr before the load).
  controls::ucListView* List();
  controls::ucToolbar* Toolbar();
  // The drop-down menu of a button (nullptr for others).
  HMENU ButtonMenu(int32_t button) const;

 private:
  friend class page_parts::FormPage<frmQuarantine>;
  struct Parts;
  page_parts::FormState FormLooks() const;
  void Load();
  void Layout();
  void UpdateCommandStates(bool row_chosen);
  void RowTicked(int32_t row);
  void SetBusy(bool busy);
  // A row a command went through and the file its history line names.
  using WalkedRow = std::pair<int32_t, std::wstring>;
  void AfterCommand(const wchar_t* title, const wchar_t* none_taken, int32_t rows,
                    std::vector<WalkedRow> walked, const quarantine_page::Outcome& outcome,
                    const std::wstring& summary);
  std::unique_ptr<Parts> parts_;
  frmQuarantineItem item_{*this};
};

// The page's one instance; the host registers MakeQuarantinePage under "frmQuarantine".
frmQuarantine& QuarantinePage();
std::unique_ptr<IHostedPage> MakeQuarantinePage();
