// frmHistory: the main window's history page "历史纪录". Four views of the
// history store at the left (lvTypes) fill the records list at the right
// (lvHistoryLogs); a toolbar looks a row up on the web, searches, copies,
// clears the store and exports the list. Other windows that acted on threats
// call LoadHistoriesToUI. Hosted through IHostedPage. Win32.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/headers/function_header.h"
#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "windows/hosted_page.h"

// The page's icons in the program's resources (resources/pictures/make_history_icons.sh).
inline constexpr int32_t kHistoryIconInfo = 431;
inline constexpr int32_t kHistoryIconSearch = 432;
inline constexpr int32_t kHistoryIconCopy = 433;
inline constexpr int32_t kHistoryIconClear = 434;
inline constexpr int32_t kHistoryIconExport = 435;
inline constexpr int32_t kHistoryIconRow = 436;

class frmHistory : public HostedPage {
 public:
  // Toolbar command numbers (a button's 1-based position).
  enum Command : int32_t {
    kInfo = 1,
    kSearch = 2,
    kCopy = 6,
    kClear = 9,
    kExport = 11,
  };

  frmHistory();
  ~frmHistory() override;

  // IHostedPage.
  HWND hwnd() override;
  void ResizeFormEx(float width, float height) override;
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;

  // Chooses view 0 and fills the list the first time; later calls do nothing.
  void InitEx();
  // Fills the records list for the chosen view from the store.
  void LoadHistoriesToUI();

  // The commands of the toolbar and the keys.
  void ShowInfo();
  void SearchList();
  void CopyToClipboard();
  // Asks first; Yes clears the store and empties the list.
  void ClearAll();
  void ExportList();

  // The view chosen in lvTypes (-1 none).
  int32_t ChosenView() const;
  void ChooseView(int32_t view);

  controls::ucListView& Types() { return lvTypes; }
  controls::ucListView& Logs() { return lvHistoryLogs; }
  controls::ucToolbar& Toolbar() { return tbCommands; }
  // Entries read from the store by the last fill.
  int32_t LastEntriesRead() const { return last_entries_read_; }

 private:
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Load();
  void Layout();
  void SetBusy(bool busy);
  void ColumnClicked(int16_t column);
  void ToolbarClicked(int32_t button);
  void SetRowCommands(bool has_rows);
  void SetRowClicked(bool clicked);

  HWND form_ = nullptr;
  std::unique_ptr<controls::ControlHost> host_;
  ucFunctionHeader fhFunction;
  controls::ucToolbar tbCommands;
  controls::ucListView lvTypes;
  controls::ucListView lvHistoryLogs;
  bool busy_ = false;
  bool choosing_ = false;
  int32_t last_entries_read_ = 0;
  // The view whose columns the list holds (-1 none): a refill of it keeps them.
  int32_t columns_view_ = -1;
  // The entries of the last load and, per list row, its entry and line: a
  // row's other cells are made when it is first shown or read.
  struct Loaded;
  std::shared_ptr<Loaded> loaded_;
  std::vector<int32_t> sort_orders_, sort_types_;
  std::vector<std::shared_ptr<void>> links_;
};

// The page's one instance, made on first use (another window's call of
// LoadHistoriesToUI makes it too); the host wires it under "frmHistory".
frmHistory& HistoryPage();
// Releases the instance (at the host's unload).
void UnloadHistoryPage();
