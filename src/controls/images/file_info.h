// ucFileInfo: one file in a compact panel, its large shell icon at the left
// and four read-only lines (file, version, description, company). Setting
// Path shows a file or a command line naming one; each line selects its
// whole text when it takes the focus and on Ctrl+A. Win32, UI thread only.
#pragma once
#include <windows.h>

#include <string>

#include "controls/base/control_host.h"
#include "controls/images/system_image_list.h"

namespace subclass_core {
struct Hook;
}

namespace controls {

class ucFileInfo : public UserControl {
 public:
  ucFileInfo() = default;
  ~ucFileInfo() override;

  // Shows the file that the text names: the whole text on the file line,
  // the program file's icon and version lines (or "(未知)").
  void SetPath(const std::wstring& path);

  // The four lines, for the window that holds the panel.
  HWND txtFile() const { return boxes_[kFile]; }
  HWND txtVersion() const { return boxes_[kVersion]; }
  HWND txtDescription() const { return boxes_[kDescription]; }
  HWND txtCompany() const { return boxes_[kCompany]; }

  // Where the icon goes, in the panel's pixels.
  static constexpr int kIconLeft = 10, kIconTop = 10;

 protected:
  void InitProperties() override;
  void ReadProperties(const PropertyBag& bag) override;
  void OnResize() override;
  void AmbientChanged(const std::wstring& name) override;

 private:
  enum { kFile, kVersion, kDescription, kCompany, kBoxCount };
  void Build();
  void ApplyFont();
  static LRESULT BoxHook(void* owner, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  cPLIXSysImageList icons_;
  HWND boxes_[kBoxCount] = {};
  subclass_core::Hook* hooks_[kBoxCount] = {};
  std::wstring tags_[kBoxCount];
};

}  // namespace controls
