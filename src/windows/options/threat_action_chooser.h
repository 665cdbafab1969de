// ucKorvantaAction: the action to take on a found threat, chosen among five
// option buttons, each with its icon and an explanation. The scan results'
// action dialog sets ForceSelectAction (asking is then not offered); the
// set-up wizard uses it for the real-time and the system scan.
//
//   ucKorvantaAction action;
//   action.Create(host, L"ucAction", left, top, 7200, 3900);
//   action.SetAction(3);             // ticks "隔离(&Q)"
//   int32_t chosen = action.Action();
//
// Lengths are twips. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"
#include "windows/options/option_children.h"

class ucKorvantaAction : public controls::UserControl {
 public:
  static constexpr int kRows = 5;
  ucKorvantaAction();
  ~ucKorvantaAction() override;

  bool ForceSelectAction() const { return force_select_; }
  // True disables the option "询问用户(&A)".
  void SetForceSelectAction(bool on);
  // The ticked action 1 to 4, else 0; with ForceSelectAction a 0 is first
  // answered by the message "请选择动作！".
  int32_t Action();
  // 1 to 4 tick that action; any other value ticks "询问用户(&A)".
  void SetAction(int32_t action);

  // The option button of row 0 to 4 (action codes 0 to 4).
  HWND OptionButton(int row) const { return optActions[row]; }

 protected:
  void InitProperties() override;
  void ReadProperties(const controls::PropertyBag&) override { InitProperties(); }
  void OnResize() override;

 private:
  void MakeChildren();
  void Layout();

  bool force_select_ = false;
  int32_t action_ = 0;
  std::wstring message_;
  option_children::CommandPanel picAction;
  HWND lblTitle = nullptr;  // lblAction(5)
  std::array<HWND, kRows> optActions{};
  std::array<HWND, kRows> lblExplain{};  // the explanation of each row
  std::array<std::unique_ptr<controls::Image>, kRows> imgRows;
  option_children::ChildFont font_, bold_;
  bool made_ = false;
};
