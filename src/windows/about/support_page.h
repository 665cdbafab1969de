// frmSupport: the main window's page "支持": a title strip, the support icon,
// a short description and nine links in two columns. The five on the left
// run the program's own commands when clicked (the manual, the about window,
// the feedback mail, the set-up wizard, the uninstall question); the four on
// the right open the maker's web pages themselves. Keys pressed on the page
// go to the main window's HandleMainKeys. Hosted through IHostedPage.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "windows/hosted_page.h"

namespace controls {
class ucHyperLink;
}
class ucFunctionHeader;

class frmSupport : public HostedPage {
 public:
  // The description's left edge and its margin at the right (twips).
  static constexpr float kDescriptionLeft = 900, kRightMargin = 60;

  frmSupport();
  ~frmSupport() override;

  // IHostedPage.
  HWND hwnd() override;
  void ResizeFormEx(float width, float height) override;
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;
  void Unload() override;

  // A link's LinkClick: the command links run their command; the web links
  // open by themselves.
  void LinkClick(const std::wstring& name);

  // The page's windows, for its tests (nullptr before the load).
  controls::ucHyperLink* Link(const std::wstring& name);
  ucFunctionHeader* FunctionHeader();
  HWND lblDescription() const;
  HWND imgLogo() const;

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Load();
  void Layout();
  std::unique_ptr<Parts> parts_;
};

// The page's one instance; the host registers MakeSupportPage under "frmSupport".
frmSupport& SupportPage();
std::unique_ptr<IHostedPage> MakeSupportPage();
