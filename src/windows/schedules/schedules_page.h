// frmSchedule: the main window's page "任务计划" of scheduled tasks. The list
// at the left shows the schedule store (a row's tick is the schedule's
// enabled flag; the hidden column "索引" names its record, so the list may
// be sorted freely); the editor at the right edits the row last chosen; the
// toolbar adds, saves, deletes, searches, ticks and exports. A double click
// runs a schedule at once through the main window's run queue. Hosted
// through IHostedPage. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "windows/page_parts/form_page.h"

class ucFinishActions;

class frmSchedule : public page_parts::FormPage<frmSchedule> {
 public:
  // Toolbar command numbers (a button's 1-based position).
  enum Command : int32_t {
    kView = 1,
    kAdd = 3,
    kSave = 4,
    kDelete = 5,
    kSearch = 7,
    kCheckAll = 8,
    kUncheckAll = 9,
    kExport = 10,
  };
  enum Column : int32_t { kName = 0, kState = 1, kLastRun = 2, kIndex = 3, kAdded = 4 };

  frmSchedule();
  ~frmSchedule() override;

  // The window is made (the main window makes every page at its start; a
  // page shown once is also initialized).
  bool Loaded() const { return parts_ != nullptr; }
  // IHostedPage.
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;

  void LoadSchedulesToUI();
  // Column 2 of the row of the record from its last run.
  void UpdateScheduleUI(int32_t index);
  void ShowScheduleInUI(int32_t row);
  void AddScheduleFromUI();
  void SaveScheduleFromUI();
  void DeleteSchedulesFromUI();
  void RunCurrent();
  void SwitchView();
  void SelectTargets();
  // The editor's frequency (0-3) and task (0-1) chosen as by a click.
  void ChooseFrequency(int32_t frequency);
  void ChooseTask(int32_t task);
  bool Adding() const { return adding_; }

  // The page's windows, for its tests (nullptr before the load).
  controls::ucListView* List();
  controls::ucToolbar* Toolbar();
  ucFinishActions* FinishActions();
  // A child of the editor by name; one of the update task's panel makes
  // that panel first.
  HWND Child(const std::wstring& name);
  // The list's tip window (nullptr until a mouse message reached the list).
  HWND Tips() const;
  bool UpdatePanelMade() const;

 private:
  friend class page_parts::FormPage<frmSchedule>;
  struct Parts;
  void Load();
  void Layout();
  void SizeColumns();
  void OnCommand(WORD code, HWND child);
  void OnButton(int32_t button);
  void RowTicked(int32_t row);
  // The editor shows the schedule of the focused row when that row moved.
  void FollowCurrentRow();
  void FrequencyControls();
  int32_t ChosenFrequency() const;
  int32_t RowRecord(int32_t row) const;
  void MakeUpdatePanel();
  // The update panel's tick and note, on the panel or kept for it.
  void SetUpdateFields(bool background, const std::wstring& note);
  bool UpdateBackground() const;
  std::wstring UpdateNote() const;
  bool adding_ = false;
  bool filling_ = false;
  std::unique_ptr<Parts> parts_;
};

// The page's one instance; the host registers MakeSchedulePage under "frmSchedule".
frmSchedule& SchedulePage();
std::unique_ptr<IHostedPage> MakeSchedulePage();
