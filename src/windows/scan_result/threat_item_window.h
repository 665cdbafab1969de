// frmThreatItem as far as the scan-result control needs it until the threat
// detail window is built: the least stand-in behind the real members. It owns
// a plain top-level window (hidden until shown), keeps the scan method, the
// shown item and its position, and records each call ("SetState True",
// "UpdateItems", "DisplayItem 3") so the control's tests can see them.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "actions/threat_collection.h"

class ucScanResult;

class frmThreatItem {
 public:
  frmThreatItem();
  ~frmThreatItem();  // unloads the window
  frmThreatItem(const frmThreatItem&) = delete;
  frmThreatItem& operator=(const frmThreatItem&) = delete;

  HWND hWnd() const { return hwnd_; }
  ucScanResult* ScanResult = nullptr;
  int32_t ThreatScanMethod() const { return scan_method_; }
  void SetThreatScanMethod(int32_t method) { scan_method_ = method; }

  void SetState(bool blnState);
  void UpdateItems();
  // The shown item by its 1-based collection position (0 keeps the current one).
  void SetItemIndex(int32_t position);
  // The shown item itself (a row's own item).
  void SetItem(ThreatItemRef item);
  const ThreatItemRef& Item() const { return item_; }
  int32_t ItemIndex() const { return position_; }
  // Shows the current item.
  void DisplayItem();
  // Shows the window without owner, and hides it (the close box's way).
  void Show();
  void Hide();

  const std::vector<std::wstring>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
  int32_t scan_method_ = 0;
  int32_t position_ = 0;
  ThreatItemRef item_;
  std::vector<std::wstring> calls_;
};

// The program-wide flags of the detail windows, shared by every result
// control: one was shown (open) and one was closed with its close box (hidden).
bool& ThreatItemWindowOpen();
bool& ThreatItemWindowHidden();
