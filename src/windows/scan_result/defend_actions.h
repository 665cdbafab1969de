// frmDefendActions: the small dialog in which the user picks one action
// (clean, delete, quarantine, ignore) for the threats of a result list. OK
// with a real action hides the dialog, then hands the action and All to the
// target (the result control it was opened for, by default the system-scan
// page's, which asks its own question and acts row by row), and unloads;
// cancel unloads. Every
// showing is a fresh dialog whose Action is 0. Modeless, owned by the main
// window. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

class ucKorvantaAction;
class ucScanResult;

class frmDefendActions {
 public:
  static constexpr float kWidth = 7395, kHeight = 5865;  // inner size, twips

  explicit frmDefendActions(HWND owner);
  ~frmDefendActions();
  frmDefendActions(const frmDefendActions&) = delete;
  frmDefendActions& operator=(const frmDefendActions&) = delete;

  HWND hwnd() const { return form_; }
  HWND cmdConfirm() const { return confirm_; }
  HWND cmdCancel() const { return cancel_; }
  ucKorvantaAction& daAction();

  int32_t Action() const { return action_; }
  void SetAction(int32_t action);
  void SetAll(bool all) { all_ = all; }
  void SetRows(ucScanResult* rows);
  bool Modified() const { return false; }

  // "确定(&O)" and "取消(&C)" as their clicks run them.
  void Confirm();
  void Unload();

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  HWND form_ = nullptr, confirm_ = nullptr, cancel_ = nullptr;
  int32_t action_ = 0;
  bool all_ = false;
  ucScanResult* rows_ = nullptr;
  std::weak_ptr<void> rows_life_;
  Parts* parts_ = nullptr;
};

// Shows a fresh dialog owned by owner (the open one when there is one) with
// All set; answers its window. The chosen action goes to the rows given (a
// result control: the window the dialog was opened from) while they last;
// none, or gone meanwhile: the system-scan page's.
HWND ShowDefendActions(HWND owner, bool all, ucScanResult* rows = nullptr);
// The open dialog, nullptr when none.
frmDefendActions* DefendActionsDialog();
