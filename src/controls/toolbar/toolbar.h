// ucToolbar: the command bar of the program's windows, a custom control that
// holds a common-controls toolbar filling its client area, with one image
// list, text, check, separator and drop-down buttons, tool tips and events
// for clicks, drop-down arrows and hot-tracking.
//
//   tbCommands.Create(host, L"tbCommands", 0, 0, 9000, 420);
//   tbCommands.Initialize(16, true, true, false);
//   tbCommands.AddIcon(icon);
//   tbCommands.AddButton(L"扫描", 0, L"开始扫描");        // identifier 1
//   tbCommands.AddButton(L"", -1, L"", kToolbarSeparator); // identifier 2
//
// A button's identifier is its 1-based position; there is no removal. Before
// Initialize every member does nothing and getters answer 0, false or "".
// The toolbar's notifications reach the control through the subclassing
// thunk on its own window. Win32, user-interface thread only.
#pragma once
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/subclass/subclass_thunk.h"

namespace controls {

enum ToolbarButtonStyleCode : int32_t {
  kToolbarButton = 0,
  kToolbarSeparator = 1,
  kToolbarCheck = 2,
  kToolbarDropDown = 8,         // a separate arrow opens the drop-down
  kToolbarWholeDropDown = 128,  // a click anywhere opens it
};

class ucToolbar : public UserControl, public ISubclassThunkOwner {
 public:
  ucToolbar();
  ~ucToolbar() override;

  // Once: a second call answers false and changes nothing.
  bool Initialize(int32_t image_size, bool flat, bool list, bool divider);
  // Index of the first image added; 0 before Initialize. Mask -1: no mask.
  int32_t AddBitmap(HBITMAP bitmap, int32_t mask_colour = -1);
  int32_t AddIcon(HICON icon);
  // Shows the images of a list that others share in place of the toolbar's
  // own: the toolbar neither changes nor destroys it (AddBitmap and AddIcon
  // then add nothing). Windows opened again and again show the same icons,
  // and an icon put into an image list costs a resource read under Wine.
  void ShareImageList(HIMAGELIST images);
  void AddButton(const std::wstring& caption, int32_t image, const std::wstring& tip = L"",
                 int32_t style = kToolbarButton, bool auto_size = false, int32_t item_data = 0);

  std::wstring ButtonCaption(int32_t button) const;
  void SetButtonCaption(int32_t button, const std::wstring& caption);
  int32_t ButtonImage(int32_t button) const;
  void SetButtonImage(int32_t button, int32_t image);
  std::wstring ButtonTag(int32_t button) const;
  void SetButtonTag(int32_t button, const std::wstring& tag);
  std::wstring ButtonTipText(int32_t button) const;
  void SetButtonTipText(int32_t button, const std::wstring& tip);
  bool ButtonEnabled(int32_t button) const { return StateBit(button, TBSTATE_ENABLED); }
  void SetButtonEnabled(int32_t button, bool on) { SetStateBit(button, TBSTATE_ENABLED, on); }
  bool ButtonChecked(int32_t button) const { return StateBit(button, TBSTATE_CHECKED); }
  void SetButtonChecked(int32_t button, bool on) { SetStateBit(button, TBSTATE_CHECKED, on); }
  bool ButtonPressed(int32_t button) const { return StateBit(button, TBSTATE_PRESSED); }
  void SetButtonPressed(int32_t button, bool on) { SetStateBit(button, TBSTATE_PRESSED, on); }
  bool ButtonVisible(int32_t button) const;
  void SetButtonVisible(int32_t button, bool on) { SetStateBit(button, TBSTATE_HIDDEN, !on); }
  int32_t ButtonCount() const;
  // The pixel height the buttons need: the first button's bottom edge, plus
  // 2 with a divider.
  int32_t ToolbarHeight() const;
  // The form whose client coordinates and unit ButtonDropDown reports (the
  // control's container when none is set).
  void SetParentForm(Surface* form) { parent_surface_ = form, parent_form_ = nullptr; }
  void SetParentForm(HWND form) { parent_form_ = form, parent_surface_ = nullptr; }
  HWND ToolbarWindow() const { return toolbar_; }
  HIMAGELIST ImageList() const { return images_; }
  void Subclass_StopAll() { thunk_.Subclass_StopAll(); }

  Event<int32_t> ButtonClick;
  Event<int32_t> ButtonLeave;
  Event<int32_t> ButtonEnter;
  Event<int32_t, int32_t, int32_t> ButtonDropDown;  // button, x, y
  Event<> ToolbarLeave;
  Event<> ToolbarEnter;

  void zSubclass_Proc(bool bBefore, bool& bHandled, LRESULT& lReturn, HWND& hWnd, UINT& uMsg,
                      WPARAM& wParam, LPARAM& lParam) override;

 private:
  bool CreateToolbar(int32_t image_size, bool flat, bool list, bool divider);
  void ApplyFont();
  bool StateBit(int32_t button, BYTE bit) const;
  void SetStateBit(int32_t button, BYTE bit, bool on);
  void OnNotify(const NMHDR& header, LPARAM lParam, bool& handled, LRESULT& result);
  POINT DropDownCorner(int32_t button) const;

  SubclassThunk thunk_{this};
  HWND toolbar_ = nullptr;
  HIMAGELIST images_ = nullptr;
  bool shared_images_ = false;
  HFONT font_ = nullptr;
  bool initialised_ = false;
  std::vector<std::wstring> tips_, tags_;  // by identifier - 1
  std::string tip_ansi_;                   // the text of the last tip request
  std::wstring tip_wide_;
  Surface* parent_surface_ = nullptr;
  HWND parent_form_ = nullptr;
  Event<const std::wstring&>::Connection font_link_;
};

}  // namespace controls
