// frmSystemScan: the main window's system-scan page "系统扫描". The user
// picks what a scan covers in the target tree (drives, folders and the three
// pseudo-targets) or in the quick-scan list of stored shortcuts, starts and
// stops the scan from the toolbar, and watches the progress line, the
// animation and the scan-result control. Other windows select or start
// targets through ScanTargetsEx and GetDisksAndScan. Hosted through
// IHostedPage. Win32, user-interface thread only.
//
// The scan run (StartSystemScan and its phases, the object intake AddFile,
// StopSystemScan and the finish work) is in system_scan_run_win.cpp.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/animation/avi_animation.h"
#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"
#include "controls/frames/flat_border.h"
#include "controls/headers/function_header.h"
#include "controls/listview/listview.h"
#include "controls/tabs/tab_control.h"
#include "controls/toolbar/toolbar.h"
#include "controls/tree/folder_tree.h"
#include "windows/hosted_page.h"
#include "windows/scan_result/scan_result.h"
#include "windows/system_scan/last_scan_file.h"
#include "windows/system_scan/scan_run_rules.h"
#include "windows/system_scan/system_scan_rules.h"

class cThreatScanner;
class cSearchCore;
class cTimer;
class cDisk;

// Posted to the page once a run with queued hand-overs has finished.
inline constexpr UINT kStartHandedOverMessage = WM_APP + 0x31;

class frmSystemScan : public HostedPage {
 public:
  // Toolbar command numbers (a button's 1-based position).
  enum Command : int32_t { kScan = 1, kDefend = 2, kSpeed = 4, kFinish = 5, kSettings = 6 };
  // Menu command identifiers of the page's pop-up menus.
  enum MenuId : UINT {
    kMenuProgressMode = 100,  // + mode 0..2
    kMenuFinishAction = 110,  // + action 0..6
    kMenuTargetsRefresh = 120,
    kMenuTargetsUncheckAll = 121,
  };

  frmSystemScan();
  ~frmSystemScan() override;

  // IHostedPage.
  HWND hwnd() override;
  void ResizeFormEx(float width, float height) override;
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;
  void Unload() override;

  // Public members of the page.
  void FocusTargets();
  void UpdateCommands();
  void UpdateSettings() {}
  void UpdateScanner();
  std::wstring GetTargetDisks(int32_t drive_type);
  void GetDisksAndScan(int32_t kind, int32_t drive_type, bool start);
  void ScanTargetsEx(int32_t kind, const std::wstring& targets, bool start);
  void LoadShortcuts();
  void ScanSelectedShortcut(bool start);
  void RefreshTargets();
  void ShowTargetView(int32_t tab);
  void ScanOrStop();
  int32_t GetSelectedShortcutKind();

  // The stored targets and the page's scan states.
  void SetScanTargets(std::wstring& targets, int32_t kind);
  void SaveScanTargets(int32_t kind, const std::wstring& targets);
  static std::wstring GetTargetsKey(int32_t kind) { return system_scan::GetTargetsKey(kind); }
  void SetScanState(int32_t kind);
  void UpdateScanCommands(bool idle);
  bool IsSearching() const { return searching_; }

  // The speed and after-scan menus.
  void SetFinishAction(int32_t action);
  int32_t GetFinishAction() const;
  void SetProgressMode(int32_t mode);
  int32_t GetProgressMode() const;

  // The progress line: the text as given and as shown (shortened to the
  // line's width while the shorten flag is on).
  void ShowProgress(const std::wstring& text, bool important);
  bool ShortenPaths() const { return shorten_; }

  // Paths dropped on the target tree, as a drop hands them in.
  void DropTargets(const std::vector<std::wstring>& paths);

  // The scan run. A start while a run is active is refused (the line says so),
  // as is one the start checks stop; false when refused, true when a run
  // began (it has ended by the return).
  bool StartSystemScan(const std::wstring& targets, bool set_targets, bool deep_process,
                       int32_t finish_action, bool startup, int32_t kind);
  void StopSystemScan();
  // A "/Scan=" target handed over by a later start: scanned now, or queued
  // and scanned when the running run has ended (runs never nest).
  void HandOverScan(const std::wstring& target);
  const std::vector<std::wstring>& QueuedHandOvers() const { return handed_over_; }
  // The object intake: counts, skips duplicates and exclusions, scans and
  // lists. True when the object is a threat.
  bool AddFile(const std::wstring& file, int32_t content, const std::wstring& text, bool forced,
               bool is_folder);
  // A folder the user hands in outside a run: walked with its sub-folders,
  // its files forced through the intake.
  void SearchFolder(const std::wstring& folder);
  // The defend command on the result rows (action, all rows or the ticked ones).
  void PerformDefendAction(int32_t action, bool all);

  // The page's scanner, made when the page loads (null before): its events
  // are the run's, as the page itself hears them.
  cThreatScanner* ThreatScanner() const { return m_ucmThreatScanner.get(); }
  // The last text given to the progress line and the page's toolbar.
  const std::wstring& LastProgressText() const { return progress_text_; }
  int32_t CurrentContent() const { return content_; }

  int32_t CurrentTargetKind() const { return target_kind_; }
  // The places ArrangeControls gave the controls last (twips).
  const system_scan::Layout& LastLayout() const { return layout_; }
  HWND ProgressLine() const { return txtProgress; }
  HMENU TargetsMenu() const { return mnuTargetsPopup; }

  // Child controls.
  ucFunctionHeader fhFunction;
  controls::ucTabControl tabNavigator;
  controls::ucFolderView fvTargets;
  controls::ucListView lvShortcuts2;
  ucScanResult srScanResult;
  controls::PictureBox picScanProgress;
  controls::ucToolbar tbCommands;

 private:
  void StartHandedOver();
  std::vector<std::wstring> handed_over_;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT ProgressProc(void* owner, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Load();
  void InitPage();
  void BuildToolbar();
  void BuildMenus();
  void SetUpShortcutList();
  void ConnectEvents();
  void ArrangeControls();
  void NodeCheck();
  void StoreScanSettings();
  void ShowTargetsMenu();
  void UncheckAllTargets();
  void RunMenuCommand(UINT id);
  void ToolbarClick(int32_t button);
  void ToolbarDropDown(int32_t button);
  void ShortcutCommand(const std::wstring& key);
  void PasteFiles();
  void AddClipboardFolders();
  void TickFolder(const std::wstring& path);
  void SetBusy(bool busy);
  void ProgressFocus(bool focused);
  void RedrawProgress();
  // During a run object and scanner lines are drawn at most every
  // kObjectLineMs (nobody reads faster); a line not drawn is kept as its
  // parts and built by the 200 ms progress timer, which also writes the
  // statistics cells.
  struct PendingLine {
    bool object = true;  // an object's line, else a scanner event's
    int32_t content = 0, file_type = 0, current = 0, total = 0;
    int64_t n = 0;
    std::wstring text, file, message;
  };
  bool LineDue() const;
  void ShowLine(PendingLine&& line);
  void DrawProgress();
  void ProgressTick();
  // Lets messages run (the stop, the timer, painting) once kPumpMs have
  // passed since the last time, or after kPumpCalls calls without.
  void PumpDue();
  // The run (system_scan_run_win.cpp).
  void ConnectScanEvents();
  bool RunStep(const std::function<void()>& step);
  void RunError();
  void RunPhases(const std::wstring& targets, bool set_targets, bool deep_process, bool memory,
                 bool registry, bool system);
  void MemoryPhase(bool deep_process);
  void RegistryPhase();
  void SystemAreaPhase();
  void FilePhase(const std::wstring& targets);
  void ScanFolder(const std::wstring& folder, bool recursive, const std::wstring& mask,
                  const std::wstring& exclude);
  void ScanServices(int32_t content);
  void Hand(const std::wstring& command_line, bool expand);
  void CompleteRun();
  void AfterScanAction(int32_t action);
  void CheckCancel(bool user);
  void FinishScan(bool cancelled);
  void ScannerProgress(const std::wstring& file, int32_t type, int32_t current, int32_t total,
                       const std::wstring& message, bool error, bool& cancel);
  void FoundFile(const std::wstring& file, int32_t content, bool& cancel);
  void BlinkTray();
  void SetLastScanFile(const std::wstring& path);
  void EndLastScanFile();  // the exact text written, the file let go
  void ResultAddFile(const std::wstring& file, int32_t content, bool& cancel);

  HWND form_ = nullptr;
  HWND txtProgress = nullptr;
  HFONT font_ = nullptr;
  std::unique_ptr<controls::ControlHost> host_;
  std::unique_ptr<controls::cAnimControl> animation_;
  std::unique_ptr<cThreatScanner> m_ucmThreatScanner;
  std::unique_ptr<cSearchCore> m_ucmSearch, m_ucmSearchEx;
  std::shared_ptr<cTimer> m_ucmScanProgress;
  std::unique_ptr<cDisk> disk_;
  // The scan-state file, kept open during a run (see last_scan_file.h).
  std::unique_ptr<system_scan::LastScanFileWriter> last_scan_file_;
  std::vector<std::shared_ptr<void>> search_links_, scan_links_;
  std::shared_ptr<void> timer_link_;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders_;
  HMENU mnuTargetsPopup = nullptr, mnuFinishActions = nullptr, mnuProgressModes = nullptr;
  bool searching_ = false;
  bool shorten_ = true;
  bool busy_ = false;
  int32_t target_kind_ = system_scan::kKindCustom;
  // The kind the running scan is named by (its title, log, history, pane).
  int32_t named_kind_ = system_scan::kKindCustom;
  // The kind whose targets the tree's ticks are (a quick link's, or the
  // user's own: custom).
  int32_t tree_kind_ = system_scan::kKindCustom;
  std::wstring scan_caption_, stop_caption_;
  std::wstring progress_text_;
  system_scan::Layout layout_;
  std::vector<std::shared_ptr<void>> links_;
  // Run state.
  int32_t content_ = 0;
  int32_t error_count_ = 0;
  bool startup_ = false;
  bool finished_ = true;   // the run's finish work is done
  bool aborted_ = false;   // stopped on errors: the run returns at once
  bool walking_ = false;   // a folder walk of m_ucmSearch is under way
  bool setting_up_ = false;  // a run's state is being set up (before its phases)
  int32_t divisor_ = 2;
  int32_t progress_mode_ = 1;
  int32_t progress_events_ = 0;
  int32_t tray_blink_ = 0;
  static constexpr ULONGLONG kObjectLineMs = 200;
  ULONGLONG last_drawn_ = 0;
  bool line_stale_ = false;  // progress_text_ is newer than the line shows
  std::optional<PendingLine> pending_line_;
  static constexpr ULONGLONG kPumpMs = 50;
  static constexpr int32_t kPumpCalls = 32;
  ULONGLONG last_pump_ = 0;
  int32_t calls_since_pump_ = 0;
  std::wstring tree_targets_;  // the tree's targets of a run started from the tree
  system_scan::ScannedPaths scanned_;
};

// The page's one instance, made on first use.
frmSystemScan& SystemScanPage();
// Releases the instance (the page's unload).
void UnloadSystemScanPage();
// The hosted page the main window registers under "frmSystemScan".
std::unique_ptr<IHostedPage> MakeSystemScanPage();
