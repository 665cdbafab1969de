// frmUpdate: the window of the online update ("智能更新"): the download's
// progress, the event log of the check, the packages found with their
// descriptions, and the close button. It runs the update check (cUpdateCheck)
// as its view and tells the main window how the update goes through
// UpdateProgressMessage texts ("P:", "I:", "A:RELOAD_DB", "A:FINISH:<n>",
// "A:CLOSE").
//
// A window lives for one run: basUpdate::RunUpdate makes a fresh one. Closing
// it mid-check destroys the window at once; the check notices at its next
// pump and touches nothing afterwards, and the object stays alive until the
// check has returned. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "update/update_install.h"
#include "update/update_rules.h"
#include "update/update_server_check.h"

namespace subclass_core {
struct Hook;
}
namespace controls {
class ControlHost;
class ucListView;
class ucTabControl;
}  // namespace controls

class frmUpdate : public UpdateCheckView {
 public:
  frmUpdate();
  ~frmUpdate() override;
  frmUpdate(const frmUpdate&) = delete;
  frmUpdate& operator=(const frmUpdate&) = delete;

  // Makes the (hidden) window owned by owner, prepares the server list and
  // starts the one-shot timer that begins the check. False when the window
  // could not be made.
  bool Load(HWND owner);
  // Places the window's controls on an existing form instead (a page that
  // shows the window's look); no check is prepared.
  bool LoadInto(HWND form, controls::ControlHost& host);
  // Shows the loaded window, not modal.
  void Show();
  // The window's close box: hides a silent run whose download goes on,
  // otherwise unloads.
  void QueryUnload();
  // Destroys the window, ends the check, tells the main window.
  void Unload();
  bool Loaded() const;
  HWND hwnd() const;

  // The check (public members of the window's interface). A run that ends
  // with the window still there (nothing to put in place) tells the main
  // window its outcome at once, not when the window is closed.
  bool CheckUpdates();
  bool DetectNetwork(int32_t& packages) { return check_.DetectNetwork(packages); }
  bool DetectServers() { return check_.DetectServers(); }
  cUpdateCheck& Check() { return check_; }
  // The timer's check began (or a check started before it fired).
  bool TimerFired() const { return timer_fired_; }

  // The event log.
  void AddLog(const std::wstring& text, int32_t level) override { AddLogEx(text, level, os::Now(), true); }
  void AddLogEx(const std::wstring& text, int32_t level, const os::LocalTime& time, bool store);
  int32_t LogEntryCount() const;
  const std::vector<cUpdateProgress>& LogEntries() const { return log_entries_; }
  // The detail box was clicked: the list is rebuilt from the stored lines.
  void chkDisplayDetail_Click();
  void cmdCancel_Click();

  void ShowMessage(const std::wstring& text, int32_t level, int32_t seconds) override;
  bool Ask(const std::wstring& question) override;
  void Pump() override;
  void SetBusy(bool busy) override;
  void FlashTaskbar() override;
  void ShowStartTime() override;
  bool DetectVersion(int32_t& packages) override;
  void DoUpdate() override;
  void CloseWindow() override { Unload(); }
  bool ConfigureServers() override;
  void ClearPackages() override;
  void ListPackage(const std::wstring& title, int32_t size_kb, const std::wstring& description,
                   int32_t number) override;
  void ShowDescription(const std::wstring& text) override;
  void SendProgress(const std::wstring& text) override { UpdateProgressMessage(text); }
  void ShowDownload(double fraction, const std::wstring& elapsed, const std::wstring& remaining,
                    const std::wstring& speed) override;
  // The download bar, blue on white with its percentage.
  void DrawProgress(double fraction);
  double ProgressFraction() const { return progress_; }
  cUpdateFlow& Flow() { return flow_; }


  void LayoutControls();
  // Page 0 the event log, 1 the package list.
  void ShowTabPage(int32_t page);
  // The package list's click: the description of the package in the row.
  void lvFiles_ItemClick(int32_t& item);
  void UpdateFinishStatus();
  // Hands a progress text to the main window.
  void UpdateProgressMessage(const std::wstring& text);

  // Controls, for the window's tests.
  controls::ucListView* lvLogs();
  controls::ucListView* lvFiles();
  controls::ucTabControl* tabItems();
  HWND chkDisplayDetail() const;
  HWND cmdCancel() const;
  HWND txtDescription() const;
  HWND lblStartTime() const;

  bool CancelRequested = false;
  bool DownloadStarted = false;
  // Packages of the selected server, 1-based in the list's "索引" column.
  std::vector<std::wstring> PackageDescriptions;

 private:
  struct Parts;
  bool Build(HWND form, controls::ControlHost& host);
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT Hook(void* owner, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);

  std::unique_ptr<Parts> parts_;
  subclass_core::Hook* hook_ = nullptr;  // on the form while loaded
  cUpdateCheck check_;
  cUpdateFlow flow_;
  double progress_ = 0;
  std::vector<cUpdateProgress> log_entries_;
  bool own_form_ = false;
  bool timer_fired_ = false;
  bool finished_ = false;
  // The outcome the main window was told as the run ended; the close does
  // not tell it again.
  std::wstring finish_told_;
};
