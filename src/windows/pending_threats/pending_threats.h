// frmPendingThreats: the window "未处理的威胁" of the threats earlier scans
// and real-time protection left unhandled. A banner over one scan-result
// control in its pending-threat mode (scan method 2) whose add command is
// hidden; the records are read into the threat collection at start-up and
// become rows on the window's first activation after that, under a wait
// indicator. The close box hides the window, so its rows stay.
//
//   frmPendingThreats& w = PendingThreatsWindow();
//   w.LoadScanResults(true);        // start-up: the file into the collection
//   ShowPendingThreats(main_hwnd);  // the protection page's request
//
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "windows/pending_threats/pending_threat_rows.h"

class ucHeader;
class ucScanResult;
namespace controls {
class ucStatus;
}

class frmPendingThreats {
 public:
  frmPendingThreats();
  ~frmPendingThreats();
  frmPendingThreats(const frmPendingThreats&) = delete;
  frmPendingThreats& operator=(const frmPendingThreats&) = delete;

  // Makes the window (hidden) unless it exists; false when it cannot be made.
  bool Load();
  bool Loaded() const;
  HWND hWnd() const;
  // The protection page's showing: the first time without activation,
  // flashing, owned by owner when given; later a hidden window comes back.
  // Either way the hidden flag is cleared and the window comes to the top.
  void Show(HWND owner = nullptr);
  // The close box: hides the window and sets the hidden flag, unless an
  // installed update is ending the program, then unloads it.
  void Close();
  void Unload();

  // Makes the window with its list prepared (Load does the same).
  void Init();
  // Reads the records into the threat collection (no window needed) and
  // asks for the rows at the window's first activation.
  void LoadScanResults(bool blnClear);
  void LoadScanResultsEx();
  void UpdateResultList();
  void AddLog(const std::wstring& strLog, int32_t udeLogType = 0);
  void AddAllStatistics(int32_t udeScanContent);
  void ShowThreatInfo(int32_t lngIndex);
  void SetState(bool blnState);
  void UpdateItems();
  bool Modified() const { return false; }

  // What the activation does (WM_ACTIVATE runs it).
  void Activate();
  bool ListFilled() const { return filled_; }
  bool FillRequested() const { return fill_requested_; }

  // The parts (none before Load).
  ucHeader* hdrMain();
  ucScanResult* srPendingThreats();
  controls::ucStatus* stWait();
  // "关闭(&C)", the window's cancel button: it and Esc close as the close box does.
  HWND cmdClose() const;

  // The protection page's recount of its pending threats and threat counter
  // (after UpdateResultList and every action), and the restart; the
  // protection page sets them.
  std::function<void()> PendingThreatsChanged;
  std::function<void()> RebootSystem;
  // Called while the wait indicator shows (tests look at it there).
  std::function<void()> Filling;

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Arrange();
  void Recount();

  std::unique_ptr<Parts> parts_;
  bool filled_ = false, fill_requested_ = false;
  bool inited_ = false;  // Init ran on the loaded window's control
};

// The program's one pending-threats window.
frmPendingThreats& PendingThreatsWindow();
// The opening function: shows the one window as the protection page does.
void ShowPendingThreats(HWND owner = nullptr);

// The flags shared with the protection page: the window was shown (cleared
// when it unloads); the user hid it with its close box.
bool& PendingThreatsOpen();
bool& PendingThreatsHidden();
