#include <algorithm>
#include <map>

#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "detection/scan_presets.h"
#include "foundation/error_log.h"
#include "startup/general_settings.h"
#include "startup/scan_settings_store.h"
#include "windows/helpers/form_parts.h"
#include "windows/main/main_window_services.h"
#include "windows/options/option_children.h"
#include "windows/options/options_services.h"
#include "windows/options/options_store.h"
#include "windows/options/scan_level_slider.h"
#include "windows/page_parts/page_parts.h"
#include "windows/scan_settings/scan_options_host.h"
#include "windows/scan_settings/scan_page_parts.h"
#include "windows/scan_settings/scan_strategy_page.h"

using namespace scan_page_parts;

namespace {

constexpr wchar_t kClass[] = L"KorvantaScanStrategy";
// Twips.
constexpr float kFormWidth = 7440, kFormHeight = 5370;
constexpr float kEdge = 120, kLogo = 480, kDescriptionLeft = 1080, kPanelTop = 1080;
constexpr float kPanelBottomRoom = 600, kSliderRightRoom = 60;
constexpr float kButtonWidth = 1080, kWideButtonWidth = 1680, kButtonHeight = 375;
constexpr int kLogoIcon = 111;

constexpr wchar_t kDescription[] =
    L"卫犀(Korvanta)会根据您选择的扫描级别查杀指定的目标范围，譬如是否识别文件真实格式、"
    L"是否扫描压缩文件以及其扫描深度、是否扫描可执行文件的PE格式等。为了方便用户，"
    L"卫犀(Korvanta)预设了４个级别：闪电扫描、标准扫描、高级扫描和全面扫描，其详细说明如下：";

// Returns a reference to the static pointer so that the constructor and destructor can assign it.
frmScanStrategy*& Current() {
  static frmScanStrategy* page = nullptr;
  return page;
}

// Returns the live record by reference, so a preset applied to it takes effect there directly. Any
// method other than real-time protection gets the system scan record.
ScanSettingsRecord& CurrentRecord(int32_t method) {
  return method == basCoreEngine::kScanMethodRealtime ? basDefender::RealtimeShieldSettings()
                                                       : basDefender::SystemScanSettings();
}

}  // namespace

// The destructor body runs before the members are destroyed, so the slider object still exists
// while DestroyForm() runs.
struct frmScanStrategy::Parts : PageForm {
  ucScanStrategyLevel sslStrategyLevel;
  ~Parts() { DestroyForm(); }
};

frmScanStrategy::frmScanStrategy() { Current() = this; }
// The pointer is cleared only if it still names this page, because a page constructed later has
// already put itself there.
frmScanStrategy::~frmScanStrategy() {
  Unload();
  if (Current() == this) Current() = nullptr;
}

std::unique_ptr<IHostedPage> MakeScanStrategyPage() { return std::make_unique<frmScanStrategy>(); }
frmScanStrategy* CurrentScanStrategyPage() { return Current(); }

// Builds the window on demand. If creation fails, parts_ stays empty, the result is null and the
// next call tries again.
HWND frmScanStrategy::hwnd() {
  if (!parts_) Load();
  return parts_ ? parts_->form : nullptr;
}

// reset() empties parts_ before it deletes the old parts, so messages arriving during that
// teardown find no parts in FormProc and go to the default handling.
void frmScanStrategy::Unload() {
  parts_.reset();
  initialized_ = false;
}

ucScanStrategyLevel* frmScanStrategy::Slider() {
  return parts_ ? &parts_->sslStrategyLevel : nullptr;
}

HWND frmScanStrategy::Control(const std::wstring& name) const {
  return parts_ ? (*parts_)[name] : nullptr;
}

// The window is created before parts_ is filled, so sizing messages sent during creation are
// ignored. The final OnResize() therefore does the first layout, and the zero positions given to
// the buttons are placeholders. OnCommand() and OnResize() look the controls up by the names set
// here, so a renamed control must change in those places too.
void frmScanStrategy::Load() {
  HWND form = page_parts::MakePageForm(kClass, FormProc, L"frmScanStrategy", PixelsX(kFormWidth),
                                       PixelsY(kFormHeight), this, false);
  if (!form) return;
  Parts& p = form_parts::Make(parts_, form);
  p.font = MakeFont(form, false);
  auto& n = p.named;
  HWND logo = Child(form, p.font, L"Static", L"", SS_ICON | SS_REALSIZECONTROL, 2 * kEdge,
                    2 * kEdge, kLogo, kLogo, L"imgLogo", n);
  // LR_SHARED leaves the icon owned by the system, so the page must not destroy it. If loading
  // fails, the logo control simply gets no icon.
  if (HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                                 MAKEINTRESOURCEW(kLogoIcon), IMAGE_ICON,
                                                 PixelsX(kLogo), PixelsY(kLogo), LR_SHARED)))
    SendMessageW(logo, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  Child(form, p.font, L"Static", L"", SS_LEFT | SS_NOPREFIX, kDescriptionLeft, kEdge, 100, 100,
        L"lblDescription", n);
  p.sslStrategyLevel.Create(p.host, L"sslStrategyLevel", kEdge, kPanelTop, 6000, 3000);
  Child(form, p.font, L"Button", L"自定义级别(&G)...", BS_PUSHBUTTON | WS_TABSTOP, 0, 0,
        kWideButtonWidth, kButtonHeight, L"cmdCustomizeStrategy", n);
  Child(form, p.font, L"Button", L"默认级别(&D)", BS_PUSHBUTTON | WS_TABSTOP, 0, 0,
        kWideButtonWidth, kButtonHeight, L"cmdDefaultStrategy", n);
  Child(form, p.font, L"Button", L"确定(&O)", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 0, kButtonWidth,
        kButtonHeight, L"cmdConfirm", n);
  Child(form, p.font, L"Button", L"取消(&C)", BS_PUSHBUTTON | WS_TABSTOP, 0, 0, kButtonWidth,
        kButtonHeight, L"cmdCancel", n);
  OnResize();
}

// A size that arrives before the window exists is dropped; Load() lays the controls out itself.
void frmScanStrategy::ResizeFormEx(float width, float height) {
  if (!parts_) return;
  parts_->Resize(width, height);
  OnResize();
}

void frmScanStrategy::OnResize() {
  if (!parts_) return;
  Parts& p = *parts_;
  // Sizes are in twips. The check below needs a width of at least 4920 (1080 + 3360 + 480) and a
  // height of at least 2430 (1080 + 600 + 750); below either, the controls stay where they were.
  const float width = p.InnerWidth(), height = p.InnerHeight();
  // Layout errors (sizes too small) are passed over.
  if (width < kDescriptionLeft + 2 * kWideButtonWidth + 4 * kEdge ||
      height < kPanelTop + kPanelBottomRoom + 2 * kButtonHeight)
    return;
  HWND description = p[L"lblDescription"];
  Place(description, kDescriptionLeft, kEdge, width - kEdge - kDescriptionLeft,
        kPanelTop - 2 * kEdge + 60);
  option_children::SetWrappedText(description, kDescription);
  // The panel the slider and its two buttons stand on.
  const float panel_left = kEdge, panel_width = width - 2 * kEdge;
  // The strip below the panel holds the confirm and cancel buttons. At an inner height of 5370 the
  // panel ends at 4770 and those buttons start at 4875.
  const float panel_bottom = height - kPanelBottomRoom;
  const float panel_right = panel_left + panel_width;
  const float row_top = panel_bottom - kEdge - kButtonHeight;
  Place(p[L"cmdDefaultStrategy"], panel_right - kEdge - kWideButtonWidth, row_top,
        kWideButtonWidth, kButtonHeight);
  // Two button widths and two gaps back from the panel's edge: at an inner width of 7440 this
  // button starts at 3720 and ends at 5400, one gap before the default button at 5520.
  Place(p[L"cmdCustomizeStrategy"], panel_right - 2 * (kEdge + kWideButtonWidth), row_top,
        kWideButtonWidth, kButtonHeight);
  p.sslStrategyLevel.Move(panel_left, kPanelTop, panel_width - kSliderRightRoom,
                          std::max(0.0f, row_top - kEdge - kPanelTop));
  const float top = height - kEdge - kButtonHeight, cancel_left = width - kEdge - kButtonWidth;
  Place(p[L"cmdCancel"], cancel_left, top, kButtonWidth, kButtonHeight);
  Place(p[L"cmdConfirm"], cancel_left - kEdge - kButtonWidth, top, kButtonWidth, kButtonHeight);
}

// Reached from FormProc on showing, so exceptions are logged here and do not unwind through the
// window procedure.
void frmScanStrategy::ShowLevel() {
  if (!parts_) return;
  try {
    parts_->sslStrategyLevel.SetScanMethod(method_);
    parts_->sslStrategyLevel.SetScanStrategyLevel(level_);
  } catch (...) {
    basCoreEngine::LogCaught(L"(ScanStrategy.Show)");
  }
}

// Without a window there is no slider to read, and level_ keeps the value set through
// SetScanStrategyLevel().
void frmScanStrategy::TakeLevel() {
  if (parts_) level_ = parts_->sslStrategyLevel.ScanStrategyLevel();
}

void frmScanStrategy::CustomizeStrategy() {
  TakeLevel();
  if (method_ == basCoreEngine::kScanMethodRealtime)
    ScanOptionsHost().ShowRealTimeSettings();
  else
    ScanOptionsHost().ShowSystemScanSettings();
}

// The slider may have moved since level_ was last set, so it is read first; otherwise the preset
// of the earlier level would be applied.
void frmScanStrategy::DefaultStrategy() {
  TakeLevel();
  // Into the current record only: the next OK here saves and applies it.
  basCoreEngine::ApplyScanLevelPreset(CurrentRecord(method_), method_, level_);
}

// TakeLevel() has to precede SaveOption(), because saving may read the level from the page, as
// NoOptionsWindow does. Leaving comes last: real-time protection returns to its option page, the
// system scan quits.
void frmScanStrategy::Confirm() {
  TakeLevel();
  IScanOptionsHost& host = ScanOptionsHost();
  host.SaveOption(L"frmScanStrategy");
  if (method_ == basCoreEngine::kScanMethodRealtime)
    host.ShowRealTimeOption();
  else
    host.Quit();
}

// Leaves without reading the slider or saving. It restores nothing, so a preset already applied by
// DefaultStrategy() remains in the current record.
void frmScanStrategy::Cancel() {
  if (method_ == basCoreEngine::kScanMethodRealtime)
    ScanOptionsHost().ShowRealTimeOption();
  else
    ScanOptionsHost().Quit();
}

// The main window sees the key first and can use it up by setting KeyCode to zero. The letters
// move only the slider; level_ follows at the next TakeLevel().
void frmScanStrategy::KeyDown(int16_t& KeyCode, int16_t Shift) {
  MainWindow().HandleMainKeys(KeyCode, Shift);
  if (KeyCode == 0 || !parts_) return;
  int32_t level = 0;
  switch (KeyCode) {
    case 'Q': level = 1; break;
    case 'S': level = 2; break;
    case 'A': level = 3; break;
    case 'F': level = 4; break;
    default: return;
  }
  // Cleared before the slider call, so the key counts as handled even if that call throws.
  KeyCode = 0;
  try {
    parts_->sslStrategyLevel.SetScanStrategyLevel(level);
  } catch (...) {
    basCoreEngine::LogCaught(L"(ScanStrategy.Keys)");
  }
}

void frmScanStrategy::OnCommand(HWND child) {
  const std::wstring name = controls::ControlName(child);
  if (name == L"cmdCustomizeStrategy")
    CustomizeStrategy();
  else if (name == L"cmdDefaultStrategy")
    DefaultStrategy();
  else if (name == L"cmdConfirm")
    Confirm();
  else if (name == L"cmdCancel")
    Cancel();
}

LRESULT CALLBACK frmScanStrategy::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmScanStrategy*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Holds only when the stored page pointer is set and its parts belong to this very window, which
  // covers messages during creation and teardown.
  const bool mine = self && self->parts_ && self->parts_->form == hwnd;
  switch (msg) {
    case WM_SIZE:
      if (mine) self->OnResize();
      break;
    case WM_SHOWWINDOW:
      // Every showing starts the slider on the level the host set.
      if (mine && wParam) self->ShowLevel();
      break;
    case WM_COMMAND:
      // Menu commands also carry a zero high word, the same value as BN_CLICKED, so a nonzero
      // lParam is needed to tell that a control sent this.
      if (mine && lParam && HIWORD(wParam) == BN_CLICKED) {
        self->OnCommand(reinterpret_cast<HWND>(lParam));
        return 0;
      }
      break;
    case WM_DESTROY:
      // Forgets a window destroyed from outside, such as along with its parent. parts_ itself
      // stays, so hwnd() returns null until Unload() clears it.
      if (mine) self->parts_->form = nullptr;
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

namespace {
// The host while no options window is loaded: nothing to show or leave;
// the level page's level is saved and applied as the options window does.
class NoOptionsWindow final : public IScanOptionsHost {
 public:
  void ShowSystemScanSettings() override {}
  void ShowRealTimeSettings() override {}
  void ShowSystemScanStrategy() override {}
  void ShowRealTimeScanStrategy() override {}
  // Reads method and level from the current page, so Confirm() must have updated the page already.
  // Other keys are ignored, and a failure is logged without reaching the caller.
  void SaveOption(const std::wstring& pageKey) override {
    frmScanStrategy* page = CurrentScanStrategyPage();
    if (pageKey != L"frmScanStrategy" || !page) return;
    try {
      options_store::SaveScanStrategy(page->ScanMethod(), page->ScanStrategyLevel(),
                                      OptionsPageCalls());
    } catch (...) {
      basCoreEngine::LogCaught(L"(Options.Save)");
    }
  }
  void ShowRealTimeOption() override {}
  void Quit() override {}
  void UpdateSystemScanner() override { Call(OptionsPageCalls().SystemScanUpdateScanner); }
  void UpdateShieldScanner() override { Call(OptionsPageCalls().ShieldUpdateScanner); }

 private:
  // Calling an empty std::function would throw, so an unset service is skipped.
  static void Call(const std::function<void()>& call) {
    if (call) call();
  }
};

IScanOptionsHost*& SetHost() {
  static IScanOptionsHost* host = nullptr;
  return host;
}
}  // namespace

// Looks the host up on each call, so a change through SetScanOptionsHost() applies from the next
// call. The fallback is static, which keeps the returned reference valid.
IScanOptionsHost& ScanOptionsHost() {
  static NoOptionsWindow none;
  return SetHost() ? *SetHost() : none;
}
// The pointer is stored without ownership: the host must outlive its registration, and passing
// nullptr brings back the fallback.
void SetScanOptionsHost(IScanOptionsHost* host) { SetHost() = host; }

namespace basDefender {

void LoadScanStrategyToForm(frmScanStrategy& page, int32_t scanMethod) {
  const GeneralSettings& settings = Settings();
  page.SetScanMethod(scanMethod);
  page.SetScanStrategyLevel(scanMethod == basCoreEngine::kScanMethodRealtime
                                ? settings.RealtimeShieldStrategyLevel
                                : settings.SystemScanStrategyLevel);
  // IsInitialized() is tested first because hwnd() would build a missing window. A hidden page
  // needs no push here, since WM_SHOWWINDOW calls ShowLevel() when it appears.
  if (page.IsInitialized() && IsWindowVisible(page.hwnd())) page.ShowLevel();
}

}  // namespace basDefender
