/*
 * Forwards hosted-page calls to the single UpdateServersPage(), so the options page can own a
 * handle through unique_ptr while the window itself belongs elsewhere. The handle keeps no state
 * of its own, so two handles would show the same flag and the same window.
 */
#include "windows/options/options_stand_ins.h"

#include "windows/options/options_page.h"
#include "windows/options/options_services.h"
#include "windows/update_servers/update_servers_page.h"

namespace {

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

std::unique_ptr<IHostedPage> MakeUpdateServersRef() { return std::make_unique<UpdateServersRef>(); }
