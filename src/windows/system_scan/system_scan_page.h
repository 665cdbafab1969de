// frmSystemScan: the main window's system-scan page "系统扫描". The user
// picks what a scan covers in the target tree (drives, folders and the three
// pseudo-targets) or in the quick-scan list of stored shortcuts, starts and
// stops the scan from the toolbar, and watches the progress line, the
// animation and the scan-result control. Other windows select or start
// targets through ScanTargetsEx and GetDisksAndScan. Hosted through
// IHostedPage. Win32, user-interface thread only.
//
// The scan run itself (StartSystemScan, StopSystemScan, the object intake
// AddFile and its folder walks) is not built yet: those members are
// stand-ins that record each request in Calls() ("StartSystemScan /Memory
// True True 1 False 4") and otherwise do nothing.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/avi_animation.h"
#include "controls/control_host.h"
#include "controls/flat_border.h"
#include "controls/folder_tree.h"
#include "controls/function_header.h"
#include "controls/listview/listview.h"
#include "controls/standard_controls.h"
#include "controls/tab_control.h"
#include "controls/toolbar.h"
#include "windows/hosted_page.h"
#include "windows/scan_result/scan_result.h"
#include "windows/system_scan/system_scan_rules.h"

class cThreatScanner;

class frmSystemScan : public IHostedPage {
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
  bool IsInitialized() const override { return initialized_; }
  void SetIsInitialized(bool on) override { initialized_ = on; }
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

  // Stand-ins of the scan run (recorded in Calls()).
  void StartSystemScan(const std::wstring& targets, bool set_targets, bool deep_process,
                       int32_t finish_action, bool startup, int32_t kind);
  void StopSystemScan();
  void AddFile(const std::wstring& file, int32_t content, bool forced);
  void SearchFolder(const std::wstring& folder);

  int32_t CurrentTargetKind() const { return target_kind_; }
  const std::vector<std::wstring>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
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
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR data);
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
  void Record(const std::wstring& call) { calls_.push_back(call); }

  HWND form_ = nullptr;
  HWND txtProgress = nullptr;
  HFONT font_ = nullptr;
  std::unique_ptr<controls::ControlHost> host_;
  std::unique_ptr<controls::cAnimControl> animation_;
  std::unique_ptr<cThreatScanner> m_ucmThreatScanner;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders_;
  HMENU mnuTargetsPopup = nullptr, mnuFinishActions = nullptr, mnuProgressModes = nullptr;
  bool initialized_ = false;
  bool searching_ = false;
  bool shorten_ = true;
  bool busy_ = false;
  int32_t target_kind_ = system_scan::kKindCustom;
  std::wstring scan_caption_, stop_caption_;
  std::wstring progress_text_;
  system_scan::Layout layout_;
  std::vector<std::wstring> calls_;
  std::vector<std::shared_ptr<void>> links_;
};

// The page's one instance, made on first use.
frmSystemScan& SystemScanPage();
// Releases the instance (the page's unload).
void UnloadSystemScanPage();
// The hosted page the main window registers under "frmSystemScan".
std::unique_ptr<IHostedPage> MakeSystemScanPage();
