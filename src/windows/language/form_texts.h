// A real window as a language file sees it: its named child windows (the
// form's controls; unnamed ones belong to the controls themselves) by their
// kind, the menu items the window names, and tool-tip texts kept beside the
// windows. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "windows/language/language_file.h"

namespace language {

// The tool-tip text of a control, kept for it while the window lives (the
// program shows no tool tips of its own yet).
void SetToolTipText(HWND control, const std::wstring& text);
std::wstring ToolTipText(HWND control);

// Names a menu item of a form (by its command id) for the language file;
// the items are visited before the form's windows, in naming order.
void NameMenuItem(HWND form, HMENU menu, UINT id, const std::wstring& name);

// Our kind name of a window: the control kind, or for a custom control its
// class ("ucListView", "isExplorerBar"; "UserControl" for the others).
std::wstring OurKind(HWND control);

class WindowTextForm : public TextForm {
 public:
  explicit WindowTextForm(HWND form) : form_(form) {}
  std::wstring Tag() const override;
  std::wstring Name() const override;
  std::wstring Caption() const override;
  void SetCaption(const std::wstring& caption) override;
  void ForEachControl(const std::function<void(TextControl&)>& visit) override;

 private:
  HWND form_;
};

}  // namespace language
