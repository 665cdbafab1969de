/*
 * Builds a label and a drop-down list and moves the list off an action the computer cannot carry
 * out. A choice arrives from the user through WM_COMMAND or from code through SetFinishAction, and
 * both paths end in CheckPowerSupport. That puts the question to finish_actions::RefusalOf with a
 * short-lived power object. The list's own selection is the only place the choice is kept.
 */
#include "windows/options/finish_action_chooser.h"

#include <algorithm>

#include <memory>
#include <utility>

#include "controls/base/control_error.h"
#include "foundation/shutdown.h"
#include "startup/command_line.h"
#include "windows/options/finish_action_check.h"
#include "windows/scan_names.h"

namespace {

constexpr float kLabelTop = 60, kGap = 60, kListHeight = 2400;
constexpr int32_t kReportOnly = 1;

// Returned by reference so that SetPowerPlatform can swap the pointer in place. The object is not
// owned here and must outlive its use by the choosers.
IShutdownPlatform*& PowerPlatform() {
  static IShutdownPlatform* platform = nullptr;
  return platform;
}

}  // namespace

ucFinishActions::ucFinishActions() = default;
ucFinishActions::~ucFinishActions() = default;

void ucFinishActions::MakeChildren() {
  // InitProperties, ReadProperties and OnResize all lead here; the first call that finds a window
  // builds the children, and made_ stops the later ones.
  if (made_ || !hwnd()) return;
  made_ = true;
  HFONT font = font_.Make(*this);
  lblFinishAction =
      option_children::MakeLabel(*this, L"lblFinishAction", L"完成后：", 0, kLabelTop, font);
  const float left = ListLeft();
  cboFinishActions = option_children::MakeChild(
      *this, L"ComboBox", L"cboFinishActions", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
      left, 0, std::max(0.0f, Width() - left), kListHeight, font);
  // Entries go in by rising code into an unsorted list, so index equals code; CBS_SORT would break
  // that.
  for (int32_t code = 0; code < basDefender::kFinishActionCount; ++code) {
    const std::wstring name = basDefender::GetFinishActionName(code);
    SendMessageW(cboFinishActions, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  SendMessageW(cboFinishActions, CB_SETCURSEL, kReportOnly, 0);
}

float ucFinishActions::ListLeft() const {
  RECT rc{};
  // The label has sized itself to its text, so its right edge is measured: screen pixels, then
  // client pixels, then twips.
  GetWindowRect(lblFinishAction, &rc);
  MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&rc), 2);
  return FromPixelsX(rc.right) + kGap;
}

void ucFinishActions::InitProperties() { MakeChildren(); }

void ucFinishActions::OnResize() {
  MakeChildren();
  if (made_) {
    const float left = ListLeft();
    option_children::PlaceChild(*this, cboFinishActions, left, 0, std::max(0.0f, Width() - left),
                                kListHeight);
  }
  UserControl::OnResize();
}

LRESULT ucFinishActions::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && reinterpret_cast<HWND>(lParam) == cboFinishActions &&
      HIWORD(wParam) == CBN_SELCHANGE) {
    CheckPowerSupport();
    return 0;
  }
  return UserControl::WindowProc(msg, wParam, lParam);
}

int32_t ucFinishActions::FinishAction() const {
  if (!cboFinishActions) return -1;
  return static_cast<int32_t>(SendMessageW(cboFinishActions, CB_GETCURSEL, 0, 0));
}

void ucFinishActions::SetFinishAction(int32_t code) {
  if (code < 0 || code >= basDefender::kFinishActionCount)
    throw controls::ControlError(380, L"Invalid property value (FinishAction)", L"ucFinishActions");
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the check has to be called by hand.
  SendMessageW(cboFinishActions, CB_SETCURSEL, static_cast<WPARAM>(code), 0);
  CheckPowerSupport();
}

IShutdownPlatform* ucFinishActions::SetPowerPlatform(IShutdownPlatform* platform) {
  return std::exchange(PowerPlatform(), platform);
}

void ucFinishActions::CheckPowerSupport() {
  const std::wstring refusal = finish_actions::RefusalOf(FinishAction(), [] {
    IShutdownPlatform* platform = PowerPlatform();
    return platform ? std::make_unique<cSystemShutdown>(*platform)
                    : std::make_unique<cSystemShutdown>();
  });
  if (!refusal.empty()) RejectFinishAction(refusal);
}

void ucFinishActions::RejectFinishAction(const std::wstring& message) {
  // The selection goes back before the message box opens, because messages still run while it is
  // up. The repeated check ends at once, as code 1 is not refused.
  SendMessageW(cboFinishActions, CB_SETCURSEL, kReportOnly, 0);
  CheckPowerSupport();
  MessageBoxW(GetAncestor(hwnd(), GA_ROOT), message.c_str(), basDefender::GetAppTitle().c_str(),
              MB_OK | MB_ICONINFORMATION);
}
