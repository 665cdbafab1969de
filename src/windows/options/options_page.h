// frmOptions: the main window's options page "选项设置". Eight categories at
// the left (lvTypes) choose the settings page shown in the host area at the
// right (picPerspective), a cPerspective of the page's own in which the nine
// settings pages are registered under their form names; the scan-level page
// and the custom scan-settings page are reached through the switches below.
// The page stores the scan level and the protection options for its pages
// (SaveOption) and is left through Quit. Hosted through IHostedPage; the
// main window sets FunctionSetting before each showing, and every showing
// opens that category. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "windows/hosted_page.h"
#include "windows/scan_settings/scan_options_host.h"

class cPerspective;
class frmScanStrategy;
class frmScanSettings;
namespace controls {
class ucListView;
}

// A settings page of the options page, made by its factory.
struct OptionPage {
  const wchar_t* key;
  std::function<std::unique_ptr<IHostedPage>()> make;
};
// The nine pages in registration order, each made by its factory (the update
// servers page, one program-wide window, through its handle in
// options_stand_ins.h). The scan-level and custom scan-settings pages are the real ones: the
// options page fills them through their loaders and is, while it is loaded,
// the host they call back (IScanOptionsHost).
const std::vector<OptionPage>& OptionPageTable();

// The user threat list page's refresh when its category is chosen.
class INotifyPage {
 public:
  virtual ~INotifyPage() = default;
  virtual void Notify() = 0;
};

class frmOptions : public HostedPage, public IScanOptionsHost {
 public:
  // The category list: caption, icon, page key.
  struct Category {
    const wchar_t* caption;
    int32_t icon;
    const wchar_t* key;
  };
  static const std::vector<Category>& Categories();

  frmOptions();
  ~frmOptions() override;
  frmOptions(const frmOptions&) = delete;
  frmOptions& operator=(const frmOptions&) = delete;

  // IHostedPage.
  void ResizeFormEx(float width, float height) override;
  HWND hwnd() override;
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;
  // Unloads every settings page and destroys the page's window.
  void Unload() override;

  // Chooses the category of FunctionSetting (any other text: 0) and shows its page.
  void ShowUI();
  bool Modified() const { return modified_; }
  void SetReturnSystemScan(bool on) { return_system_scan_ = on; }
  bool ReturnSystemScan() const { return return_system_scan_; }
  void SetFunctionSetting(const std::wstring& key) { function_setting_ = key; }
  const std::wstring& FunctionSetting() const { return function_setting_; }
  // Stores the settings of the page named by the key ("frmScanStrategy",
  // "frmShieldSettings"; any other key stores nothing) and sets Modified.
  void SaveOption(const std::wstring& key) override;
  // Back to the system-scan page once after SetReturnSystemScan(true), else
  // to the protection page.
  void Quit() override;
  void ShowSystemScanSettings() override;
  void ShowSystemScanStrategy() override;
  void ShowRealTimeOption() override;
  void ShowRealTimeScanStrategy() override;
  void ShowRealTimeSettings() override;
  // The method's current record to its scanners (frmSystemScan.UpdateScanner,
  // frmShield.UpdateScanner), through OptionsPageCalls().
  void UpdateSystemScanner() override;
  void UpdateShieldScanner() override;

  // The page's parts, for its tests (none before the window exists).
  controls::ucListView* lvTypes();
  HWND picPerspective() const;
  cPerspective* Pages();
  IHostedPage* Page(const std::wstring& key);
  // The two scan pages (nullptr before the window exists).
  frmScanStrategy* ScanStrategyPage();
  frmScanSettings* ScanSettingsPage();
  // The key of the category last chosen.
  const std::wstring& CurrentPageKey() const { return current_key_; }
  // The key of the settings page shown (empty when none).
  std::wstring ShownPageKey();

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Load();
  void Layout();
  void ShowCategory(int32_t index);
  void ShowOptionPage(const std::wstring& key);
  void ShowScanSettings(int32_t scanMethod);
  void SaveShieldSettings();

  bool modified_ = false, return_system_scan_ = false;
  bool loading_ = false;
  std::wstring function_setting_, current_key_;
  std::unique_ptr<Parts> parts_;
};

// The program's one options page, and the main window's entry for "frmOptions".
frmOptions& OptionsPage();
std::unique_ptr<IHostedPage> MakeOptionsPage();
