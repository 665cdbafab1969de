// frmThreatItem: the threat detail window. One threat of the program-wide
// threat collection at a time, with a 13-button toolbar to step through them
// (previous, next, a position list), locate the file, report it, clean,
// delete, quarantine or ignore the shown threat or all of them, trust the
// file and choose the automatic action for it. Every result view owns one
// and keeps it: the close box only hides it.
//
//   threat_item::frmThreatItem detail;
//   detail.SetThreatScanMethod(0);
//   detail.SetOwner(&owner);      // the view's statistics and list
//   detail.SetThreatIndex(3);
//   detail.Show();
//   detail.ShowThreatItemEx();
//
// The pages its actions refresh (quarantine, trusted files, the
// automatic-action editor) are reached through Refreshes(), which the main
// window fills; the owner has every result list and count follow an action
// and records it, as after its own toolbar's. Lengths are twips.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "actions/threat_collection.h"

class ucHeader;
class ucScanResult;
namespace controls {
class ucToolbar;
}

namespace threat_item {

// What the window asks of the result view that owns it.
class IThreatItemOwner {
 public:
  virtual ~IThreatItemOwner() = default;
  // After the window ran a defend action (ThreatActionCode) on threats,
  // handled of them carried out: the owner has every view and count follow
  // and records them as its toolbar's actions are recorded.
  virtual void ThreatsActedOn(int32_t udeDefendAction, int32_t lngHandled) = 0;
};

// The result control as the owner.
class ScanResultOwner : public IThreatItemOwner {
 public:
  explicit ScanResultOwner(ucScanResult& result) : result_(result) {}
  void ThreatsActedOn(int32_t udeDefendAction, int32_t lngHandled) override;
  ucScanResult& Result() const { return result_; }

 private:
  ucScanResult& result_;
};

// The pages refreshed after actions; empty members are passed over.
struct PageRefreshes {
  std::function<void()> QuarantineCount;  // the protection page's counter
  std::function<void()> QuarantineList;   // the quarantine page
  std::function<void()> HistoryList;      // the history page
  std::function<void()> ExcludeList;      // the trusted-files page
  std::function<void()> AutoActionList;   // the automatic-action editor
};
PageRefreshes& Refreshes();

// Toolbar buttons by number (separators count).
enum ThreatItemButton : int32_t {
  kButtonPrevious = 1, kButtonNext = 2, kButtonLocate = 3, kButtonTopMost = 4,
  kButtonReport = 6, kButtonClean = 7, kButtonDelete = 8, kButtonQuarantine = 9,
  kButtonIgnore = 10, kButtonTrust = 11, kButtonClose = 13,
};

class frmThreatItem {
 public:
  frmThreatItem();
  ~frmThreatItem();
  frmThreatItem(const frmThreatItem&) = delete;
  frmThreatItem& operator=(const frmThreatItem&) = delete;

  // Makes the window (hidden) and shows ThreatIndex; false when it cannot be made.
  bool Load();
  bool Loaded() const;
  HWND hWnd() const;
  // Shown without owner and without taking the focus; loads first.
  void Show();
  // The close box: hidden (the hidden flag set), unless an installed update
  // is ending the program, then unloaded like every other way.
  void Close();
  void Hide();
  void Unload();

  int32_t ThreatScanMethod() const { return scan_method_; }
  void SetThreatScanMethod(int32_t method) { scan_method_ = method; }
  void SetOwner(IThreatItemOwner* owner) { owner_ = owner; }
  // The owning result control itself as the owner.
  void SetScanResult(ucScanResult* result);
  ucScanResult* ScanResult() const { return result_owner_ ? &result_owner_->Result() : nullptr; }
  void SetThreatIndex(int32_t index) { threat_index_ = index; }
  bool Modified() const { return modified_; }

  // Shows ThreatIndex (the last threat for 0).
  void ShowThreatItemEx();
  // 0 first, -1 previous, -2 current, -3 last, -4 next, or a position.
  void ShowThreatItem(int32_t request);
  void SetState(bool blnState);
  void UpdateItems();

  // The result control's ways in: a row's own item, a position, the showing.
  void SetItem(const ThreatItemRef& item);
  void SetItemIndex(int32_t position) { SetThreatIndex(position); }
  void DisplayItem() { ShowThreatItemEx(); }

  // The commands as their buttons and menu entries run them.
  void ClickButton(int32_t button);
  // The drop-down entries of buttons 7 to 9: the shown threat or all threats.
  void RunArrowEntry(int32_t button, bool all);
  HMENU ArrowMenu(int32_t button) const;
  // Action 1 clean, 2 delete, 3 quarantine, 4 ignore.
  void PerformAction(int32_t action, bool all);
  void Locate();
  void Report();
  void Trust();
  void SelectAutoAction(int32_t index);
  void SelectPosition(int32_t list_index);

  // State, for the tests and the owner.
  int32_t Position() const { return position_; }
  const ThreatItemRef& Current() const { return current_; }
  std::wstring BoxText(const std::wstring& name) const;
  std::wstring CountText() const;
  HWND Control(const std::wstring& name) const;
  controls::ucToolbar* tbCommands();
  ucHeader* hdrMain();
  // The status box's colours (background, text).
  COLORREF StatusBack() const { return status_back_; }
  COLORREF StatusFore() const { return status_fore_; }

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Build();
  void SetBox(const std::wstring& name, const std::wstring& text);
  int Message(const std::wstring& text, UINT style);
  void ApplyReportRule();

  std::unique_ptr<Parts> parts_;
  IThreatItemOwner* owner_ = nullptr;
  std::unique_ptr<ScanResultOwner> result_owner_;
  int32_t scan_method_ = 0;
  int32_t threat_index_ = 0;
  int32_t position_ = 0;
  ThreatItemRef current_;
  bool command_state_ = true;
  bool filling_ = false;
  bool modified_ = false;
  COLORREF status_back_ = 0, status_fore_ = 0;
};

// The flags shared by every detail window: one was shown (cleared when one
// unloads); the user hid one with its close box.
bool& ThreatItemShown();
bool& ThreatItemHidden();

}  // namespace threat_item
