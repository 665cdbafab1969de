// frmSystemChanges: the window of the system changes real-time protection
// found (new autostart values, changed browser settings, new files in a
// Startup folder). The user blocks a change (it is undone after its backup)
// or accepts it, optionally remembered as the automatic action for the same
// change later. Loaded once and kept: closing hides it with its rows, except
// while the program exits.
//
//   frmSystemChanges& w = SystemChangesWindow();
//   int32_t ie = 0, autostarts = 0;
//   if (w.AddChanges(0, 1, lines, ie, autostarts) > 0) w.Show();
//
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ucHeader;
namespace controls {
class ucListView;
class ucToolbar;
}  // namespace controls

class frmSystemChanges {
 public:
  // Toolbar buttons by position (separators count).
  enum Button : int32_t {
    kDetails = 1,
    kReport = 2,
    kBlock = 3,
    kAccept = 4,
    kOptions = 5,
    kCheckAll = 7,
    kUncheckAll = 8,
    kSearch = 9,
    kClose = 11,
  };
  // Inner size, twips.
  static constexpr float kWidth = 8700, kHeight = 5760;

  frmSystemChanges();
  ~frmSystemChanges();
  frmSystemChanges(const frmSystemChanges&) = delete;
  frmSystemChanges& operator=(const frmSystemChanges&) = delete;

  // Makes the window (hidden); false when it cannot be made.
  bool Load();
  bool Loaded() const;
  HWND hWnd() const;
  void Show();
  // The close box: hides, or unloads while the program exits.
  void Close();
  void Unload();

  // Lists (or updates) the changes of one hand-over; counters by reference.
  // Answers the count listed or updated.
  int32_t AddChanges(int32_t udeSystemChangeType, int32_t lngIndex,
                     const std::vector<std::wstring>& strChanges, int32_t& lngIESettings,
                     int32_t& lngAutoStartups);
  // Undoes one change after its backup; false when it was not undone.
  bool RemoveChange(int32_t udeSystemChangeType, int32_t lngIndex, const std::wstring& strName,
                    const std::wstring& strApplication, const std::wstring& strBackupFile);
  // Blocks or accepts the last row that stands for the change (the alert's call).
  void RemoveChangeEx(int32_t udeSystemChangeType, int32_t lngAutoStartupIndex,
                      const std::wstring& strName, const std::wstring& strApplication,
                      bool blnRemoveOnly, bool blnRemember);
  void RemoveChangeEx2(int32_t udeSystemChangeType, int32_t lngIndex, int32_t row,
                       const std::wstring& strName, const std::wstring& strApplication,
                       bool blnRemoveOnly, bool blnRemember);
  // Buttons 3 and 4: the ticked rows, after the two questions.
  void RemoveChanges(bool blnRemoveOnly);
  void ShowDetails();
  void ReportThreat();
  void ShowOptions();
  void ToolbarCommand(int32_t button);
  // The window's own keys (Ctrl+S, P, D, O).
  void KeyDown(int16_t& KeyCode, int16_t Shift);

  // The parts (none before Load).
  controls::ucListView* List();
  controls::ucToolbar* Toolbar();
  ucHeader* Banner();
  std::wstring Description() const;

  // --- Seams (default: the program's; the questions go through
  // page_parts::ShowMessage) ---
  // A file for the real-time scan queue.
  std::function<void(const std::wstring& file, int32_t content, int32_t action)> AddPendingFile;
  // A line for the real-time results window's log.
  std::function<void(const std::wstring& text, int32_t type)> AddLog;
  // The alert window for one change (kind, index, name, value); default:
  // frmSystemChangeAlert, owned by this window.
  std::function<void(int32_t kind, int32_t index, const std::wstring& name,
                     const std::wstring& value)>
      ShowAlert;

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Arrange();
  void UpdateCommands();
  void Log(const std::wstring& text, int32_t type);
  void Queue(const std::wstring& file, int32_t content);
  std::vector<std::wstring> RowTexts(int32_t row) const;

  std::unique_ptr<Parts> parts_;
};

// The program's one system-changes window.
frmSystemChanges& SystemChangesWindow();

namespace basSystemChanges {

// The protection page's counters: browser-setting changes, autostart
// changes, and the count of changes the window listed last.
struct Counters {
  int32_t IESettings = 0;
  int32_t AutoStartups = 0;
  int32_t Shown = 0;
};
Counters& ShieldCounters();

// frmShield.ShowSystemChanges: hands the lines to the window; when it lists
// any, the page's count follows, and the window is shown, flashed and
// brought to the top.
void ShowSystemChanges(int32_t kind, int32_t index, const std::vector<std::wstring>& lines);
// frmShield.ShowSystemChangesEx: the window, shown.
void ShowSystemChangesEx();

// The backup file of one block: the configured registry backup folder's,
// else the default folder's; empty when no folder can be made.
std::wstring BlockBackupFileName();

}  // namespace basSystemChanges
