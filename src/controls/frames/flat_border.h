// cBorderEx: a flat one-pixel look for a standard control (text box, combo
// box, command button, horizontal scroll bar) that follows focus, the pointer
// and the pressed state. It paints over the control's own 3D edges after the
// control has painted, on every message that changes the look, through the
// message subclassing engine (controls/subclass/msubclass.h) as an ISubclass client.
// A text box is made 4 pixels smaller and its ring painted on its parent.
//
// Also: inner text margins of edit fields, and ThinBorder (a static or client
// edge for any window). basAutoComplete turns on the shell's completion for a
// text box; basHelper::ApplyFlatBorders gives a whole form the flat look.
//
//   std::vector<std::unique_ptr<controls::cBorderEx>> borders;
//   basHelper::ApplyFlatBorders(form, borders, true);   // kept while the form lives
//
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/edit/auto_complete.h"
#include "controls/frames/flat_border_paint.h"
#include "controls/subclass/msubclass.h"

namespace controls {

class cBorderEx : public ISubclass {
 public:
  static constexpr int32_t kNoWindowError = static_cast<int32_t>(0x80040419u);

  cBorderEx() = default;
  ~cBorderEx() override;
  cBorderEx(const cBorderEx&) = delete;
  cBorderEx& operator=(const cBorderEx&) = delete;

  // Margins of a control's edit window: a "TextBox" is its own, a "ComboBox"
  // uses its "EDIT" child; other kinds have none (let does nothing, get 0).
  static int32_t RightMargin(HWND control);
  static void SetRightMargin(HWND control, int32_t margin);
  static int32_t LeftMargin(HWND control);
  static void SetLeftMargin(HWND control, int32_t margin);
  static void SetMargin(HWND control);  // 2 and 2
  static void SetMarginEx(HWND control, int16_t left, int16_t right);
  // Adds a static edge (state true) or a client edge (false), keeping the
  // other, and applies the frame change. The third argument changes nothing.
  static void ThinBorder(HWND window, bool state, bool unused = false);

  // Attaches the flat painter to a control, releasing any earlier one. A
  // control without a window raises ControlError 0x80040419 (source
  // "<program>.cFlatControl").
  void Attach(HWND control);
  // Detaches every message; the object can be attached again.
  void Release();

  // ISubclass: the control's own procedure runs first, then the border paints.
  MsgResponseCode MsgResponse() override;
  void SetMsgResponse(MsgResponseCode) override {}
  LRESULT WindowProc(HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam) override;

  HWND ControlWindow() const { return control_; }
  HWND InnerEdit() const { return inner_edit_; }
  HWND Partner() const { return partner_; }
  int32_t Kind() const { return kind_; }
  bool Attached() const { return attached_; }
  // The look state drawn last, from the flags (and the combo's list).
  int32_t State() const;

 private:
  void AttachMessages(HWND control);
  void Draw();
  void HoverCheck();
  void TrackLeave(HWND window, bool on);  // asks for (or cancels) window's WM_MOUSELEAVE

  HWND control_ = nullptr;
  HWND inner_edit_ = nullptr;
  HWND partner_ = nullptr;
  HWND tracked_ = nullptr;  // the window whose WM_MOUSELEAVE is asked for
  bool attached_ = false;
  int32_t kind_ = kFlatEdit;
  FlatFlags flags_;
  std::vector<std::pair<HWND, UINT>> hooked_;
};

// Draws one two-colour rectangle (colours 0x00BBGGRR or system colours).
void Draw3DRect(HDC dc, const FlatBox& box, uint32_t first, uint32_t second);

// The type name the border goes by for a window: its control kind, with
// "HScrollBar" for a horizontal scroll bar and "ImageCombo" for an extended
// combo box.
std::wstring FlatTypeName(HWND control);

// The tag a form gives a standard window ("s" asks a command button for the
// flat look); empty when none.
void SetControlTag(HWND hwnd, const std::wstring& tag);
std::wstring ControlTag(HWND hwnd);

}  // namespace controls

namespace basHelper {
// Whether a visual theme is active for the program's windows (set at start-up;
// false unless the program detects one).
bool ThemeActive();
void SetThemeActive(bool active);
// Empties borders, then attaches a new cBorderEx to each combo box (no theme)
// and command button (no theme, tag "s" in any case) of the form, and to each
// text box when include_text_boxes; the form keeps the array while it lives.
void ApplyFlatBorders(HWND form, std::vector<std::unique_ptr<controls::cBorderEx>>& borders,
                      bool include_text_boxes);
}  // namespace basHelper
