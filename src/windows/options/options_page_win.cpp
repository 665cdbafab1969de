/*
 * Builds the options page on first need and steers which settings page its host area shows. hwnd()
 * calls Load, which creates the form, the category list and the settings pages, then ShowUI picks
 * the category named by function_setting_. Clicks in the list and later showings of the form also
 * end in ShowCategory, which fills the page where needed and shows it through the perspective. The
 * scan pages call back through IScanOptionsHost to store settings or switch pages. Everything tied
 * to the window lives in parts_, which is empty before Load and after Unload.
 */
#include <algorithm>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "controls/base/standard_controls.h"
#include "controls/frames/flat_border.h"
#include "controls/headers/function_header.h"
#include "controls/listview/listview.h"
#include "foundation/error_log.h"
#include "startup/command_line.h"
#include "windows/auto_actions/auto_action_pages.h"
#include "windows/exclude_files/exclude_files_page.h"
#include "windows/general_options/general_options_page.h"
#include "windows/main/main_window_services.h"
#include "windows/main/perspective.h"
#include "windows/options/options_page.h"
#include "windows/options/options_services.h"
#include "windows/options/options_stand_ins.h"
#include "windows/options/shield_settings_page.h"
#include "windows/page_parts/page_parts.h"
#include "windows/scan_settings/scan_settings_page.h"
#include "windows/scan_settings/scan_strategy_page.h"
#include "windows/user_threats/user_threats_page.h"

namespace {

using controls::TwipsPerPixelX;
using controls::TwipsPerPixelY;

constexpr wchar_t kClass[] = L"KorvantaOptionsPage";
constexpr wchar_t kShowTag[] = L"(Options.Show)";
constexpr wchar_t kScanStrategy[] = L"frmScanStrategy";
constexpr wchar_t kScanSettings[] = L"frmScanSettings";
constexpr wchar_t kShieldSettings[] = L"frmShieldSettings";
// Twips: the title strip's height, the category list's width, the gap before the host area.
constexpr float kHeaderHeight = 375;
constexpr float kTypesWidth = 1140;
constexpr float kGap = 60;

// Pixel sizes of the list grow with the screen's DPI.
int Scaled(int pixels_at_96) {
  // Rounds to the nearest pixel: 16 stays 16 at 15 twips per pixel, and becomes 24 at 10 twips per
  // pixel.
  return static_cast<int>(pixels_at_96 * 15.0 / TwipsPerPixelX() + 0.5);
}

}  // namespace

const std::vector<OptionPage>& OptionPageTable() {
  static const std::vector<OptionPage> table = {
      {L"frmShieldSettings", [] { return MakeShieldSettingsPage(); }},
      {L"frmScanStrategy", [] { return MakeScanStrategyPage(); }},
      {L"frmScanSettings", [] { return MakeScanSettingsPage(); }},
      {L"frmExcludeFileList", [] { return MakeExcludeFileListPage(); }},
      {L"frmFileSystemAutoActionList", [] { return MakeFileSystemAutoActionListPage(); }},
      {L"frmSystemChangeAutoActionList", [] { return MakeSystemChangeAutoActionListPage(); }},
      {L"frmUpdateServers", [] { return MakeUpdateServersRef(); }},
      {L"frmOptionOthers", [] { return MakeOptionOthersPage(); }},
      {L"frmThreatUserDB", [] { return MakeThreatUserDBPage(); }},
  };
  return table;
}

const std::vector<frmOptions::Category>& frmOptions::Categories() {
  // The position matters: ShowCategory switches on indexes 0, 1 and 7, and Load uses the same
  // index for the list's icon. frmScanSettings has no entry, so it cannot be chosen from the list.
  static const std::vector<Category> categories = {
      {L"保护", 143, L"frmShieldSettings"},
      {L"扫描", 144, L"frmScanStrategy"},
      {L"排除", 169, L"frmExcludeFileList"},
      {L"自动", 135, L"frmFileSystemAutoActionList"},
      {L"修改", 141, L"frmSystemChangeAutoActionList"},
      {L"更新", 147, L"frmUpdateServers"},
      {L"其它", 157, L"frmOptionOthers"},
      {L"用户", 138, L"frmThreatUserDB"},
  };
  return categories;
}

struct frmOptions::Parts {
  HWND form = nullptr;
  std::unique_ptr<controls::ControlHost> host;
  ucFunctionHeader fhFunction;
  controls::ucListView lvTypes;
  controls::PictureBox picPerspective;
  cPerspective perspective;
  // Owns the pages, while the perspective is only given references to them. Being declared after
  // the perspective, the pages are destroyed first, which is why Unload empties the perspective
  // beforehand.
  std::vector<std::unique_ptr<IHostedPage>> pages;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  std::vector<std::shared_ptr<void>> links;
  // True while code moves the list's selection, so that the ItemClick handler does not take it for
  // a user's choice.
  bool choosing = false;
};

frmOptions::frmOptions() = default;
frmOptions::~frmOptions() { Unload(); }

frmOptions& OptionsPage() {
  static frmOptions page;
  return page;
}

namespace {

// The main window holds the one options page through this.
class OptionsPageRef final : public IHostedPage {
 public:
  // Each call goes to the one static page, so destroying this handle leaves that page alone; only
  // Unload ends it.
  bool IsInitialized() const override { return OptionsPage().IsInitialized(); }
  void SetIsInitialized(bool on) override { OptionsPage().SetIsInitialized(on); }
  HWND hwnd() override { return OptionsPage().hwnd(); }
  void ResizeFormEx(float width, float height) override {
    OptionsPage().ResizeFormEx(width, height);
  }
  void KeyDown(int16_t& KeyCode, int16_t Shift) override { OptionsPage().KeyDown(KeyCode, Shift); }
  void Unload() override { OptionsPage().Unload(); }
};

}  // namespace

std::unique_ptr<IHostedPage> MakeOptionsPage() { return std::make_unique<OptionsPageRef>(); }

controls::ucListView* frmOptions::lvTypes() { return parts_ ? &parts_->lvTypes : nullptr; }
HWND frmOptions::picPerspective() const { return parts_ ? parts_->picPerspective.hwnd() : nullptr; }
cPerspective* frmOptions::Pages() { return parts_ ? &parts_->perspective : nullptr; }
IHostedPage* frmOptions::Page(const std::wstring& key) {
  return parts_ ? parts_->perspective.Page(key) : nullptr;
}
frmScanStrategy* frmOptions::ScanStrategyPage() {
  // Page gives nullptr before the window exists, and dynamic_cast passes that on.
  return dynamic_cast<frmScanStrategy*>(Page(kScanStrategy));
}
frmScanSettings* frmOptions::ScanSettingsPage() {
  return dynamic_cast<frmScanSettings*>(Page(kScanSettings));
}

std::wstring frmOptions::ShownPageKey() {
  if (!parts_) return L"";
  for (const cPerspectiveItem& item : parts_->perspective.Pages()) {
    // Checked before hwnd(), because asking a hosted page for its window may create it, as
    // frmOptions::hwnd does.
    if (!item.Item->IsInitialized()) continue;
    // Reads the page's own style bit. IsWindowVisible would also need every parent to be visible
    // and would find no page while the options page is hidden.
    if (GetWindowLongPtrW(item.Item->hwnd(), GWL_STYLE) & WS_VISIBLE) return item.Key;
  }
  return L"";
}

HWND frmOptions::hwnd() {
  // A form destroyed along with its host leaves parts_ behind, so the window itself is tested too.
  // During Load the form is already valid, so a nested call returns it and does not load again.
  if (!parts_ || !IsWindow(parts_->form)) Load();
  return parts_ ? parts_->form : nullptr;
}

void frmOptions::Load() {
  parts_.reset();
  // 1. A top-level window until its host makes it a child of the page area.
  HWND form = page_parts::MakePageForm(kClass, FormProc, basDefender::GetAppTitle().c_str(), 640,
                                       480, this, false);
  if (!form) return;
  // Until parts_ holds the form, FormProc treats its messages as not its own, so those sent during
  // creation skip Layout and ShowUI.
  parts_ = std::make_unique<Parts>();
  Parts& p = *parts_;
  p.form = form;
  // The scan pages call back the page that hosts them.
  SetScanOptionsHost(this);
  // Keeps a WM_SHOWWINDOW that arrives during the build from opening a category on half-made
  // parts; ShowUI is called at the end instead.
  loading_ = true;
  try {
    if (HWND main = MainWindow().hWnd())
      if (auto icon = SendMessageW(main, WM_GETICON, ICON_SMALL, 0))
        SendMessageW(form, WM_SETICON, ICON_SMALL, icon);
    p.host = std::make_unique<controls::ControlHost>(form);
    p.fhFunction.Create(*p.host, L"fhFunction", 0, 0, 9000, kHeaderHeight);
    p.fhFunction.SetTitle(L"选项设置");

    // 3. The category list.
    controls::ucListView& lv = p.lvTypes;
    lv.Create(*p.host, L"lvTypes", 0, kHeaderHeight, kTypesWidth, 3000);
    lv.Initialize();
    const int icon = Scaled(16);
    lv.InitializeImageListSmall(icon, icon);
    lv.InitializeImageListLarge();
    lv.InitializeImageListHeader();
    for (const Category& c : Categories()) {
      if (lv.ImageListSmall_AddResourceIcon(GetModuleHandleW(nullptr), c.icon) >= 0) continue;
      // A missing picture keeps its place, so the index stays the icon's.
      HICON picture = static_cast<HICON>(
          CopyImage(LoadIconW(nullptr, IDI_APPLICATION), IMAGE_ICON, icon, icon, 0));
      lv.ImageListSmall_AddIcon(picture);
      // The stock icon is shared and must not be destroyed, so the copy made above is the one
      // added and freed.
      DestroyIcon(picture);
    }
    if (HBITMAP header = static_cast<HBITMAP>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(2), IMAGE_BITMAP, 0, 0, 0))) {
      lv.ImageListHeader_AddBitmap(header, RGB(255, 0, 255));
      DeleteObject(header);
    }
    lv.ColumnAdd(0, L"类型", static_cast<int16_t>(Scaled(60)));
    lv.SetHeaderHide(true);
    lv.SetViewMode(1);
    lv.SetBorderStyle(1);
    lv.SetFullRowSelect(false);
    lv.SetMultiSelect(false);
    lv.SetCheckBoxes(false);
    lv.SetHideSelection(false);
    lv.IgnoreListviewColumns = true;
    lv.AllowListPopupMenu = false;
    lv.AllowColumnPopupMenu = false;
    p.choosing = true;
    // Not drawn while filled: the list would size its scroll bars and header
    // again at every row.
    SendMessageW(lv.ListHwnd(), WM_SETREDRAW, FALSE, 0);
    for (size_t i = 0; i < Categories().size(); ++i)
      lv.ItemAdd(static_cast<int32_t>(i), Categories()[i].caption, 0, static_cast<int16_t>(i));
    SendMessageW(lv.ListHwnd(), WM_SETREDRAW, TRUE, 0);
    lv.SetCurrentItem(0);
    lv.SetItemSelected(0, true);
    p.choosing = false;
    // The handler captures this and reads parts_, so Unload drops the link before it resets
    // parts_.
    p.links.push_back(Link(lv.ItemClick, [this](int32_t& item) {
      if (!parts_->choosing) ShowCategory(item);
    }));

    // 4. The page host and its pages.
    p.picPerspective.Create(form, nullptr, L"picPerspective", kTypesWidth + kGap, kHeaderHeight,
                            6000, 4000);
    p.picPerspective.SetBorderStyle(0);
    p.picPerspective.SetVisible(true);
    // WS_EX_CONTROLPARENT lets Tab navigation reach the controls of the pages inside the panel.
    SetWindowLongPtrW(p.picPerspective.hwnd(), GWL_EXSTYLE,
                      GetWindowLongPtrW(p.picPerspective.hwnd(), GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    p.perspective.SetParentWnd(p.picPerspective.hwnd());
    for (const OptionPage& page : OptionPageTable()) {
      // The vector holds pointers, so its growth does not move the page objects and the references
      // given to the perspective stay valid.
      p.pages.push_back(page.make());
      p.perspective.AddPerspective(page.key, *p.pages.back());
    }
    // 2. Flat borders.
    basHelper::ApplyFlatBorders(form, p.borders, true);
  } catch (...) {
    // A failure part way is logged and what was built so far stays: parts_ and the form exist, so
    // hwnd() returns them and does not try again.
    basCoreEngine::LogCaught(L"(Options.Load)");
  }
  if (!page_parts::LaidOutByHost(form)) Layout();  // else laid out as the host sizes it
  loading_ = false;
  // 5.
  ShowUI();
}

// Takes things down from the users to the used: the perspective lets go of the pages, links and
// borders go while their windows exist, then the form, then the parts. A second call finds no
// parts_ and does nothing, so the destructor can call it after the host already has.
void frmOptions::Unload() {
  if (!parts_) return;
  parts_->perspective.RemovePerspectives();
  parts_->links.clear();
  parts_->borders.clear();
  if (IsWindow(parts_->form)) DestroyWindow(parts_->form);
  parts_.reset();
  // Withdraws only its own registration; a host set by someone else since then stays.
  if (&ScanOptionsHost() == this) SetScanOptionsHost(nullptr);
  // The next load is a new page.
  initialized_ = modified_ = return_system_scan_ = false;
  function_setting_.clear();
  current_key_.clear();
}

// For example, "frmUpdateServers" gives index 5, while "frmScanSettings", which is a page but not
// a category, falls back to 0. The list is moved with choosing set, and ShowCategory is then
// called directly, so the page is opened by that call and not by the click handler.
void frmOptions::ShowUI() {
  if (!parts_) return;
  const std::vector<Category>& categories = Categories();
  int32_t index = 0;
  for (size_t i = 0; i < categories.size(); ++i)
    if (function_setting_ == categories[i].key) index = static_cast<int32_t>(i);
  controls::ucListView& lv = parts_->lvTypes;
  parts_->choosing = true;
  lv.SetCurrentItem(index);
  lv.SetItemSelected(index, true);
  lv.SetItemFocused(index, true);
  parts_->choosing = false;
  ShowCategory(index);
}

namespace {

// Raises an error where ScanStrategyPage would give nullptr. Callers must therefore run inside a
// try block, as the ones here do.
frmScanStrategy& StrategyForm(frmOptions& options) {
  frmScanStrategy* form = options.ScanStrategyPage();
  if (!form) errors::Raise(errors::kObjectMissing, L"frmScanStrategy");
  return *form;
}

frmScanSettings& SettingsForm(frmOptions& options) {
  frmScanSettings* form = options.ScanSettingsPage();
  if (!form) errors::Raise(errors::kObjectMissing, L"frmScanSettings");
  return *form;
}

}  // namespace

// Reached from FormProc through ShowUI, so errors are caught and logged here: an exception must
// not leave a window procedure.
void frmOptions::ShowCategory(int32_t index) {
  try {
    const std::vector<Category>& categories = Categories();
    if (index < 0 || index >= static_cast<int32_t>(categories.size()))
      errors::Raise(errors::kSubscript, L"category " + std::to_wstring(index));
    // Set before the page is filled, so after a failure CurrentPageKey already names the new
    // category while the former page may still be showing.
    current_key_ = categories[static_cast<size_t>(index)].key;
    switch (index) {
      case 0:
        // The strategy page is filled for method 1 although the shield page is shown, because
        // ShowRealTimeSettings later takes the level from the strategy page.
        basDefender::LoadScanStrategyToForm(StrategyForm(*this), 1);
        ShowRealTimeOption();
        break;
      case 1:
        basDefender::LoadScanStrategyToForm(StrategyForm(*this), 0);
        ShowOptionPage(kScanStrategy);
        break;
      case 7:
        ShowOptionPage(current_key_);
        // Only a page that implements INotifyPage is told to refresh, and only after it has been
        // shown.
        if (auto* page = dynamic_cast<INotifyPage*>(Page(current_key_))) page->Notify();
        break;
      default:
        ShowOptionPage(current_key_);
        break;
    }
  } catch (...) {
    basCoreEngine::LogCaught(kShowTag);
  }
}

// Leaves current_key_ alone, so the page shown can differ from the category's own page; Layout
// allows for that.
void frmOptions::ShowOptionPage(const std::wstring& key) {
  if (parts_) parts_->perspective.SetPerspective(key, true);
}

// The level comes from the strategy page, not from storage, so that page must already be filled
// for the same method (0 system scan, 1 real-time). The level and the method together select the
// record that is loaded into the settings page.
void frmOptions::ShowScanSettings(int32_t scanMethod) {
  try {
    const int32_t level = StrategyForm(*this).ScanStrategyLevel();
    const ScanSettingsRecord record = options_store::LevelRecord(scanMethod, level);
    basDefender::LoadScanSettingsToForm(SettingsForm(*this), record, level, scanMethod);
    ShowOptionPage(kScanSettings);
  } catch (...) {
    basCoreEngine::LogCaught(kShowTag);
  }
}

void frmOptions::ShowSystemScanSettings() { ShowScanSettings(0); }
void frmOptions::ShowRealTimeSettings() { ShowScanSettings(1); }

void frmOptions::ShowSystemScanStrategy() {
  // The category switch without moving the list's selection.
  ShowCategory(1);
}

void frmOptions::ShowRealTimeOption() { ShowOptionPage(kShieldSettings); }

// Shows the same page as category 1 but filled for method 1, and without changing current_key_.
void frmOptions::ShowRealTimeScanStrategy() {
  try {
    basDefender::LoadScanStrategyToForm(StrategyForm(*this), 1);
    ShowOptionPage(kScanStrategy);
  } catch (...) {
    basCoreEngine::LogCaught(kShowTag);
  }
}

void frmOptions::SaveOption(const std::wstring& key) {
  try {
    if (key == kScanStrategy) {
      frmScanStrategy& form = StrategyForm(*this);
      // The method is read from the form because one strategy page serves both scans; it tells
      // which of them the level belongs to.
      options_store::SaveScanStrategy(form.ScanMethod(), form.ScanStrategyLevel(),
                                      OptionsPageCalls());
    } else if (key == kShieldSettings) {
      SaveShieldSettings();
    }
    // Reached only when nothing was thrown, so a failed save leaves the flag as it was. A key that
    // stores nothing still sets it.
    modified_ = true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Options.Save)");
  }
}

void frmOptions::UpdateSystemScanner() {
  // The callback is optional: calling an empty std::function would throw, so it is tested first.
  if (OptionsPageCalls().SystemScanUpdateScanner) OptionsPageCalls().SystemScanUpdateScanner();
}

void frmOptions::UpdateShieldScanner() {
  if (OptionsPageCalls().ShieldUpdateScanner) OptionsPageCalls().ShieldUpdateScanner();
}

void frmOptions::SaveShieldSettings() {
  auto* page = dynamic_cast<frmShieldSettings*>(Page(kShieldSettings));
  // Raised when the page is missing; SaveOption catches and logs it, and modified_ is then not
  // set.
  if (!page) errors::Raise(errors::kObjectMissing, L"frmShieldSettings");
  options_store::SaveShieldOptions(page->ControlsRecord(), OptionsPageCalls());
}

void frmOptions::Quit() {
  if (return_system_scan_) {
    // Cleared before the switch, so the return to the system scan happens once even if the call
    // below fails or leads back here.
    return_system_scan_ = false;
    MainWindow().ShowSystemScan();
  } else {
    MainWindow().ShowShield();
  }
}

void frmOptions::ResizeFormEx(float width, float height) {
  if (!parts_) return;
  // A new size was laid out by the form's WM_SIZE.
  if (!page_parts::SizePageForm(parts_->form, width, height)) Layout();
}

// The list keeps its width along the left edge below the title strip; the
// host area fills the rest, and the pages in it follow.
void frmOptions::Layout() {
  // WM_SIZE can arrive while Load is still building, before the control host exists.
  if (!parts_ || !parts_->host) return;
  Parts& p = *parts_;
  const auto [width, height] = controls::InnerTwips(p.form);
  p.fhFunction.Move(0, 0, width, kHeaderHeight);
  // Sizes are held at 0 or above when the form is smaller than its fixed parts. A form of 9000 by
  // 6000 twips gives a host area of 9000 - 1140 - 60 = 7800 by 6000 - 375 = 5625.
  const float rest = std::max(height - kHeaderHeight, 0.0f);
  p.lvTypes.Move(0, kHeaderHeight, kTypesWidth, rest);
  const float area_width = std::max(width - kTypesWidth - kGap, 0.0f);
  p.picPerspective.Move(kTypesWidth + kGap, kHeaderHeight, area_width, rest);
  const auto [w, h] = controls::InnerTwips(p.picPerspective.hwnd());
  const std::wstring shown = ShownPageKey();
  // Three keys are needed because the page shown may not be the category's:
  // ShowRealTimeScanStrategy under category 0 leaves frmShieldSettings current while
  // frmScanStrategy is shown. The same key may come up twice, which only repeats the resize.
  for (const std::wstring& key : {current_key_, std::wstring(kScanSettings), shown})
    if (!key.empty()) p.perspective.ResizePerspective(key, w, h);
}

void frmOptions::KeyDown(int16_t& KeyCode, int16_t Shift) {
  // A key in a settings page goes to that page, which hands it to the main window first.
  if (parts_) {
    const std::wstring shown = ShownPageKey();
    IHostedPage* page = shown.empty() ? nullptr : Page(shown);
    HWND focus = GetFocus();
    // With the focus in the category list or outside the page, the key goes straight to the main
    // window.
    if (page && focus && (focus == page->hwnd() || IsChild(page->hwnd(), focus))) {
      page->KeyDown(KeyCode, Shift);
      return;
    }
  }
  MainWindow().HandleMainKeys(KeyCode, Shift);
}

LRESULT CALLBACK frmOptions::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmOptions*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // False for messages that come before parts_ holds this form or after it is gone, so the cases
  // below can use parts_ freely.
  const bool mine = self && self->parts_ && self->parts_->form == hwnd;
  switch (msg) {
    case WM_SIZE:
      if (mine) self->Layout();
      break;
    case WM_SHOWWINDOW:
      // Every showing opens the category the main window asked for.
      if (mine && wParam && lParam == 0 && !self->loading_) self->ShowUI();
      break;
    case WM_CLOSE:
      // DefWindowProcW would destroy the window on WM_CLOSE, so the message stops here.
      return 0;  // the page ends with its host
    case WM_DESTROY:
      // A parent receives WM_DESTROY before its children are destroyed, so the borders are
      // released while the child windows still exist, even when the host ends the form without
      // Unload.
      if (mine) self->parts_->borders.clear();
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
