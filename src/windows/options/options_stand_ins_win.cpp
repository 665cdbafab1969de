#include "windows/options/options_stand_ins.h"

#include "windows/main/blank_page.h"
#include "windows/options/options_page.h"
#include "windows/options/options_services.h"
#include "windows/options/scan_page_forms.h"
#include "windows/update_servers/update_servers_page.h"

namespace {

class ScanStrategyStandIn final : public BlankPage, public IScanStrategyForm {
 public:
  ScanStrategyStandIn() : BlankPage(L"frmScanStrategy", L"扫描级别") {}
  int32_t ScanMethod() const override { return method_; }
  void SetScanMethod(int32_t method) override { method_ = method; }
  int32_t ScanStrategyLevel() const override { return level_; }
  void SetScanStrategyLevel(int32_t level) override { level_ = level; }

 private:
  int32_t method_ = 0, level_ = 2;
};

class ScanSettingsStandIn final : public BlankPage, public IScanSettingsForm {
 public:
  ScanSettingsStandIn() : BlankPage(L"frmScanSettings", L"自定义扫描设置") {}
  void SetProperty(std::wstring_view name, int32_t value) override {
    OptionsStandInCalls().push_back(L"frmScanSettings." + std::wstring(name) + L"=" +
                                    std::to_wstring(value));
  }
  void InitInfo() override { OptionsStandInCalls().push_back(L"frmScanSettings.InitInfo"); }
};

class ThreatUserDBStandIn final : public BlankPage, public INotifyPage {
 public:
  ThreatUserDBStandIn() : BlankPage(L"frmThreatUserDB", L"用户威胁库") {}
  void Notify() override { OptionsStandInCalls().push_back(L"frmThreatUserDB.Notify"); }
};

class UpdateServersRef final : public IHostedPage {
 public:
  bool IsInitialized() const override { return UpdateServersPage().IsInitialized(); }
  void SetIsInitialized(bool on) override { UpdateServersPage().SetIsInitialized(on); }
  HWND hwnd() override { return UpdateServersPage().hwnd(); }
  void ResizeFormEx(float width, float height) override {
    UpdateServersPage().ResizeFormEx(width, height);
  }
  void KeyDown(int16_t& KeyCode, int16_t Shift) override {
    UpdateServersPage().KeyDown(KeyCode, Shift);
  }
  void Unload() override { UpdateServersPage().Unload(); }
};

}  // namespace

std::unique_ptr<IHostedPage> MakeScanStrategyStandIn() {
  return std::make_unique<ScanStrategyStandIn>();
}
std::unique_ptr<IHostedPage> MakeScanSettingsStandIn() {
  return std::make_unique<ScanSettingsStandIn>();
}
std::unique_ptr<IHostedPage> MakeThreatUserDBStandIn() {
  return std::make_unique<ThreatUserDBStandIn>();
}
std::unique_ptr<IHostedPage> MakeOptionStandIn(const wchar_t* form_name, const wchar_t* caption) {
  return std::make_unique<BlankPage>(form_name, caption);
}
std::unique_ptr<IHostedPage> MakeUpdateServersRef() { return std::make_unique<UpdateServersRef>(); }
