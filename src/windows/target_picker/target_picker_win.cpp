/*
 * Lets the user tick scan targets in a folder tree and hands the result on as one targets text.
 * Show makes the window through Load when none is open; Confirm, run by the toolbar or by Ctrl+O,
 * reads the ticks into Targets, writes them to TargetObject and then calls Close. Closing takes
 * two steps: Close moves the window's Parts from parts_ to dying_ and posts a message, and
 * FormProc destroys them when that message arrives. So parts_ stands for the open window and
 * dying_ for one on its way out.
 */
#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "controls/edit/key_filter.h"
#include "controls/headers/header_banner.h"
#include "controls/subclass/subclass_core.h"
#include "foundation/error_log.h"
#include "startup/command_line.h"
#include "windows/export/dialog_common.h"
#include "windows/helpers/form_parts.h"
#include "windows/helpers/window_helpers.h"
#include "windows/target_picker/target_picker.h"
#include "windows/targets/scan_target_tree.h"

namespace {

constexpr wchar_t kClass[] = L"KorvantaTargets";
constexpr wchar_t kSelectTag[] = L"(Targets.Select)";
// Twips: the window, the banner and the margin round the tree.
constexpr float kFormWidth = 5400, kFormHeight = 6600, kBannerHeight = 735, kMargin = 60;
constexpr int32_t kIconConfirm = 375, kIconClose = 376;
constexpr UINT kDestroyMessage = WM_APP + 1;

// The state must equal 2 exactly, so a further modifier held down with Ctrl lets the key through.
bool IsConfirmKey(UINT message, WPARAM key) {
  return message == WM_KEYDOWN && key == 'O' && controls::GetShiftState() == 2;
}

// Rounds to the nearest pixel for lengths that are not negative: 105 twips at 12 per pixel are
// 8.75, plus 0.5 is 9.25, cut to 9.
int Pixels(float twips, float per_pixel) { return static_cast<int>(twips / per_pixel + 0.5f); }

using controls::ResourceIcon;

}  // namespace

// Members are destroyed in reverse order, so links lets go of the toolbar's click event before
// tbCommands itself goes.
struct frmTargets::Parts {
  HWND form = nullptr;
  controls::ControlHost host;
  ucHeader hdrMain;
  controls::ucToolbar tbCommands;
  controls::ucFolderView fvTargets;
  controls::InPlaceActiveObjectHook keys;
  // Held as void so that connections of different event types fit one list; each shared_ptr still
  // runs the right destructor.
  std::vector<std::shared_ptr<void>> links;
};

frmTargets::frmTargets() = default;
// The windows are destroyed here because the Parts their controls belong to go right after this
// body.
frmTargets::~frmTargets() {
  if (Loaded()) DestroyWindow(parts_->form);
  if (dying_ && IsWindow(dying_->form)) DestroyWindow(dying_->form);
}

// One instance serves the whole program and lives until exit, so its members keep their values
// between openings.
frmTargets& TargetPicker() {
  static frmTargets picker;
  return picker;
}

// An owned window is destroyed along with its owner, so parts_ alone does not prove that the form
// still exists.
bool frmTargets::Loaded() const { return parts_ && IsWindow(parts_->form); }
HWND frmTargets::hwnd() const { return Loaded() ? parts_->form : nullptr; }
controls::ucFolderView* frmTargets::Tree() { return Loaded() ? &parts_->fvTargets : nullptr; }
controls::ucToolbar* frmTargets::Toolbar() { return Loaded() ? &parts_->tbCommands : nullptr; }

LRESULT CALLBACK frmTargets::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmTargets*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_SIZE:
      // A size message that comes while the window is being made finds no parts_; Load calls
      // Layout itself later.
      if (self && self->Loaded()) self->Layout();
      return 0;
    case WM_CLOSE:
      // Kept from DefWindowProcW, which would destroy the window at once instead of by the posted
      // message.
      if (self) self->Close();
      return 0;
    case kDestroyMessage:
      // The closed window goes here, outside the handlers of its controls.
      if (self && self->dying_ && self->dying_->form == hwnd) {
        // The window goes first, so its controls can still reach their objects in dying_ while
        // they are torn down.
        DestroyWindow(hwnd);
        self->dying_.reset();
      }
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void frmTargets::Show(HWND owner) {
  // A window closed a moment ago may still wait for its message; it is finished off before a new
  // one is made.
  if (dying_) {
    DestroyWindow(dying_->form);
    dying_.reset();
  }
  // A window already open keeps its ticks and its first owner; the owner given here counts when
  // Load runs.
  if (!Loaded()) Load(owner);
  if (!Loaded()) return;
  ShowWindow(parts_->form, SW_SHOWNORMAL);
  basHelper::BringToTop(parts_->form);
  SetForegroundWindow(parts_->form);
}

void frmTargets::Load(HWND owner) {
  const float tx = controls::TwipsPerPixelX();
  // Its size in twips grows with the DPI; it opens centred on its owner.
  HWND form = list_dialogs::OpenForm(kClass, FormProc, list_dialogs::kSizeableWindow,
                                     WS_EX_CONTROLPARENT, kFormWidth, kFormHeight, owner, this);
  if (!form) return;
  Parts& p = form_parts::Make(parts_, form);
  list_dialogs::SetFormIcons(form, 1);

  p.hdrMain.Create(p.host, L"hdrMain", 0, 0, kFormWidth, kBannerHeight);
  p.hdrMain.SetLogo(basHelper::LoadResIcon(1));
  p.hdrMain.SetTitle(basDefender::GetAppTitle());
  p.hdrMain.SetDescripton(L"请选择扫描目标");

  controls::ucToolbar& tb = p.tbCommands;
  tb.Create(p.host, L"tbCommands", 0, kBannerHeight, kFormWidth, 540);
  // At 96 DPI a pixel is 15 twips, so 360 twips make an icon of 24 pixels.
  const int icon = Pixels(360, tx);
  tb.Initialize(icon, true, true, false);
  tb.AddIcon(ResourceIcon(kIconConfirm, icon));
  tb.AddIcon(ResourceIcon(kIconClose, icon));
  tb.AddButton(L"确认", 0);
  tb.AddButton(L"", -1, L"", controls::kToolbarSeparator);
  tb.AddButton(L"关闭", 1);
  p.links.push_back(std::make_shared<Event<int32_t>::Connection>(tb.ButtonClick.Subscribe(
      [this](int32_t button) {
        if (button == kOK)
          Confirm();
        else if (button == kClose)
          Close();
      })));

  // The height is provisional: Layout, called below, fits the tree to the window.
  p.fvTargets.Create(p.host, L"fvTargets", kMargin, kBannerHeight + 540, kFormWidth - 2 * kMargin,
                     3000);
  // Ctrl+O confirms, whether the key reaches the tree (which keeps the focus)
  // or the window's other controls.
  p.keys.Install(form, [this](const MSG& msg) {
    if (!IsConfirmKey(msg.message, msg.wParam)) return false;
    Confirm();
    return true;
  });
  Layout();
  // The nodes must exist before SetTargets can tick them. With Targets empty, SetTargets returns
  // early and the three switches have no effect either.
  basDefender::InitTargetTree(p.fvTargets);
  if (HWND tree = p.fvTargets.TreeHwnd())
    subclass_core::Install(tree, TreeKeys, this);  // ends with the tree
  basDefender::SetTargets(p.fvTargets, Targets, ScanMemory, ScanRegistry, ScanSystem);
}

// Returning 0 keeps the key from the tree. The window handle is still valid after Confirm, since
// Close hides the window and leaves its destruction to the posted message.
LRESULT frmTargets::TreeKeys(void* owner, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsConfirmKey(msg, wParam)) {
    static_cast<frmTargets*>(owner)->Confirm();
    return 0;
  }
  return subclass_core::CallNext(hwnd, msg, wParam, lParam);
}

void frmTargets::Layout() {
  Parts& p = *parts_;
  const auto [width, height] = controls::InnerTwips(p.form);
  p.hdrMain.Move(0, 0, width, kBannerHeight);
  // The toolbar reports pixels and Move takes twips: 36 pixels at 15 twips each give a bar of 540.
  const float bar = static_cast<float>(std::max(p.tbCommands.ToolbarHeight(), 1)) *
                    controls::TwipsPerPixelY();
  p.tbCommands.Move(0, kBannerHeight, width, bar);
  const float top = kBannerHeight + bar;
  // A small window would give negative sizes: a width of 100 less two margins of 60 is -20, which
  // becomes 0.
  p.fvTargets.Move(kMargin, top, std::max(width - 2 * kMargin, 0.0f),
                   std::max(height - top - kMargin, 0.0f));
}

void frmTargets::Confirm() {
  if (!Loaded()) return;
  try {
    const std::wstring chosen = basDefender::GetTargets(parts_->fvTargets, true);
    // Stored before the text box is checked, so a missing box leaves the window open and gets
    // logged, but Targets already holds the new choice.
    Targets = chosen;
    if (!TargetObject || !IsWindow(TargetObject))
      throw std::runtime_error("no text box to receive the targets");
    SetWindowTextW(TargetObject, chosen.c_str());
    modified_ = true;
    Close();
  } catch (...) {
    basCoreEngine::LogCaught(kSelectTag);
  }
}

void frmTargets::Close() {
  if (!Loaded()) return;
  HWND form = parts_->form;
  HWND owner = GetWindow(form, GW_OWNER);
  // The key hook goes first, so Ctrl+O no longer reaches a window that is closing.
  parts_->keys.Remove();
  // The owner gets the activation back before the window goes.
  if (owner && GetForegroundWindow() == form) SetForegroundWindow(owner);
  ShowWindow(form, SW_HIDE);
  // From here Loaded() is false, yet the toolbar or tree whose handler may be calling stays alive
  // in dying_.
  dying_ = std::move(parts_);
  PostMessageW(form, kDestroyMessage, 0, 0);
}
