// frmScanStrategy: the options page on which the user picks one of the four
// scan levels for one scan method (0 system scan, 1 real-time protection) on
// the level slider, resets the level's settings to its preset, opens the
// custom settings page for it, or confirms it. The page holds no record: it
// works on the method's current record and level. The options window hosts
// it under "frmScanStrategy" through IHostedPage. Win32.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "windows/hosted_page.h"

class ucScanStrategyLevel;

class frmScanStrategy : public HostedPage {
 public:
  frmScanStrategy();
  ~frmScanStrategy() override;
  frmScanStrategy(const frmScanStrategy&) = delete;
  frmScanStrategy& operator=(const frmScanStrategy&) = delete;

  // IHostedPage.
  HWND hwnd() override;
  void ResizeFormEx(float width, float height) override;
  // HandleMainKeys first, then Q, S, A, F move the slider to 1 to 4.
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;
  void Unload() override;

  int32_t ScanStrategyLevel() const { return level_; }
  void SetScanStrategyLevel(int32_t level) { level_ = level; }
  int32_t ScanMethod() const { return method_; }
  void SetScanMethod(int32_t method) { method_ = method; }

  // Gives the slider the page's method and level (each showing does).
  void ShowLevel();
  // The buttons.
  void CustomizeStrategy();
  void DefaultStrategy();
  void Confirm();
  void Cancel();

  ucScanStrategyLevel* Slider();
  // The page's windows by control name ("cmdDefaultStrategy"); nullptr for none.
  HWND Control(const std::wstring& name) const;

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Load();
  void OnResize();
  void OnCommand(HWND child);
  // Takes the slider's level into the page.
  void TakeLevel();

  int32_t level_ = 2, method_ = 0;
  std::unique_ptr<Parts> parts_;
};

// The page the options window hosts; it becomes the program-wide page until
// it is destroyed.
std::unique_ptr<IHostedPage> MakeScanStrategyPage();
// The program-wide page (nullptr when none was made).
frmScanStrategy* CurrentScanStrategyPage();

namespace basDefender {
// Sets the page's method and that method's current level; a shown page
// gives them to its slider at once.
void LoadScanStrategyToForm(frmScanStrategy& page, int32_t scanMethod);
}  // namespace basDefender
