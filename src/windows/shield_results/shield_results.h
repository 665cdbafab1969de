// frmShieldResults: the window of everything real-time protection looked at
// (threats, clean objects, log lines, per-source statistics). A banner over
// one scan-result control set to the real-time scan method; each member
// forwards to that control. Created on first use and kept: the close box
// hides it, so its rows survive until the program ends.
//
//   frmShieldResults& results = ShieldResultsWindow();
//   results.AddLog(L"文件创建:C:\\a.exe", 0);
//   results.Show();
//
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "protection/pending_files.h"

class ucHeader;
class ucScanResult;

class frmShieldResults : public IShieldResultsView {
 public:
  frmShieldResults();
  ~frmShieldResults();
  frmShieldResults(const frmShieldResults&) = delete;
  frmShieldResults& operator=(const frmShieldResults&) = delete;

  // Makes the window (hidden) unless it exists; false when it cannot be made.
  bool Load();
  bool Loaded() const;
  // Loaded and shown.
  bool Visible() const;
  // Shows the window (loading it first) without taking the focus from others.
  void Show();
  // The close box: hides the window and sets the hidden-by-user flag, unless
  // the updater is closing the program, then the window is unloaded.
  void Close();
  void Unload();
  HWND hWnd() const;

  // --- Forwarders to the result control (each loads the window first) ---
  void AddLog(const std::wstring& strLog, int32_t udeLogType = 0) override;
  void AddAllStatistics(int32_t udeStatisticsType) override;
  void ShowThreatInfo(int32_t lngIndex) override;
  void SetState(bool blnState) override;
  // The threats counted (0 while the window is not loaded: none came yet).
  int32_t TotalThreats();
  void UpdateItems() override;
  void SaveScanResults();
  void Init();
  // The result control's hold on its log and statistics lists
  // (ucScanResult::HoldListUpdates), also for a window loaded meanwhile; the
  // window's showing puts what is held in.
  void HoldListUpdates();
  void ReleaseListUpdates();
  void ApplyHeldUpdates();
  // One scanned object; the control gets the scan method 1 before the last value.
  void AddThreat(const std::wstring& strFile, bool blnIsThreat, const std::wstring& strFullPathInfo,
                 int32_t lngIndex, int32_t lngStreamIndex, int32_t lngStreamType,
                 const std::wstring& strThreatName, int32_t udeFileType, int32_t udeScanContent,
                 int32_t lngIdentifiedIndex) override;
  // The threat-details window is loaded; the result control's is on the screen.
  bool ThreatDetailsLoaded() const override;
  bool ThreatDetailsVisible() const override;

  // The active language pack (none when the language path is "x").
  void LoadActiveLanguage();
  void LoadScanResults(bool blnClear) { (void)blnClear; }
  bool Modified() const { return false; }

  // The parts (none before Load).
  ucHeader* hdrMain();
  ucScanResult* srShieldResults();

  // What the control's events reach: a refresh after the user added files
  // (the program's window refreshes the protection page's pending counts; unset:
  // nothing is refreshed), and the restart (default: the system's).
  std::function<void()> PendingThreatsChanged;
  std::function<void()> RebootSystem;

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Arrange();

  std::unique_ptr<Parts> parts_;
  bool hold_updates_ = false;
};

// The program's one results window.
frmShieldResults& ShieldResultsWindow();

// The flags shared with the protection page: the window is loaded; the user
// hid it with its close box.
bool& ShieldResultsLoaded();
bool& ShieldResultsHidden();
