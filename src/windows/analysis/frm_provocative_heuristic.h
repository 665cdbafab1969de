// frmProvocativeHeuristic: the main window's page "可疑分析". The user
// collects files they suspect; each row shows the risk and description the
// scanner's behaviour heuristic gives the file. A click on a row shows its
// details below (the analysis text and the lists of cAnalysisViews); ticked
// rows go on to the threat report page or the user threat list. Rows live
// only in memory. Hosted through IHostedPage.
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
class ucTabControl;
}  // namespace controls
class cAnalysisViews;

class frmProvocativeHeuristic : public page_parts::FormPage<frmProvocativeHeuristic> {
 public:
  // Toolbar command numbers (a button's 1-based position).
  enum Command : int32_t {
    kAdd = 1,
    kReport = 2,
    kAddToUser = 3,
    kSearch = 5,
    kCheckAll = 6,
    kClearAll = 7,
    kRemove = 8,
    kExport = 9,
    kCancel = 11,
  };
  // Entries of the add button's drop-down menu.
  enum MenuEntry : UINT { mnuPopupSelectFiles = 101, mnuPopupSelectFolder };

  frmProvocativeHeuristic();
  ~frmProvocativeHeuristic() override;
  frmProvocativeHeuristic(const frmProvocativeHeuristic&) = delete;
  frmProvocativeHeuristic& operator=(const frmProvocativeHeuristic&) = delete;

  // IHostedPage.
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;
  bool Modified() const { return false; }

  // Analyses one file and appends its row (a path listed already, in any
  // letter case, is passed over).
  void DetectFile(const std::wstring& strFile);
  // The ways files come in.
  void SelectFiles();
  void SelectFolder();
  void DropFiles(const std::vector<std::wstring>& paths);
  void PasteFiles();
  // Hands the ticked rows and the row given (-1 none) to the report page.
  void ReportFiles(int32_t row);
  void AddCheckedToUserThreats();
  void RemoveCheckedFiles();
  // A row's details: the analysis text and the three lists.
  void ShowItem(int32_t row);
  void ShowTab(int32_t tab);
  void ToolbarCommand(int32_t button);
  void MenuCommand(UINT entry);
  void UserFunction(const std::wstring& key);

  // The files the open dialog and the folder the browser answer; the
  // dialogs unless a test sets its own (nullptr: the dialogs again).
  static void SetFilesChooser(std::function<std::vector<std::wstring>(HWND owner)> chooser);
  static void SetFolderChooser(std::function<std::wstring(HWND owner)> chooser);

  // The page's windows, for its tests (nullptr before the load).
  controls::ucListView* List();
  controls::ucToolbar* Toolbar();
  controls::ucTabControl* Tabs();
  cAnalysisViews* Views();
  HWND Body() const;
  HWND Hint() const;
  HMENU AddMenu() const;

 private:
  friend class page_parts::FormPage<frmProvocativeHeuristic>;
  struct Parts;
  class AddBatch;
  page_parts::FormState FormLooks() const;
  void Load();
  void Layout();
  void SetBusy(bool busy);
  void RefreshTitle();
  void SearchFolder(const std::wstring& folder);
  void RowTicked(int32_t row);
  HWND Owner() const;

  std::unique_ptr<Parts> parts_;
};

// The page's one instance; the main window registers MakeProvocativeHeuristicPage
// under "frmProvocativeHeuristic" and its ShowProvocativeHeuristicEx calls DetectFile.
frmProvocativeHeuristic& ProvocativeHeuristicPage();
std::unique_ptr<IHostedPage> MakeProvocativeHeuristicPage();
