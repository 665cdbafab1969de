/*
 * Makes, lays out and closes the single about window, which g_window stands for. The constructor
 * opens the form, creates banner, tabs, texts and button, then calls ResizeForm and chooses the
 * first tab, so that TabClick shows its text. From then on FormProc drives the object: a size
 * change runs ResizeForm, and the button, Enter, Esc or the close box lead to the closing helpers.
 * Unload takes off the size limits and borders before it lets the object go.
 */
#include <memory>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "controls/frames/flat_border.h"
#include "controls/frames/resize_limits.h"
#include "controls/headers/header_banner.h"
#include "controls/tabs/tab_control.h"
#include "foundation/error_log.h"
#include "foundation/event.h"
#include "foundation/version_info.h"
#include "startup/command_line.h"
#include "startup/oem_branding.h"
#include "windows/about/about_texts.h"
#include "windows/about/frm_about.h"
#include "windows/export/dialog_common.h"
#include "windows/helpers/window_helpers.h"
#include "windows/language/multi_language.h"

using list_dialogs::MakeChild;
using list_dialogs::PlaceChild;

namespace {

constexpr wchar_t kClass[] = L"frmAbout";
constexpr float kBannerHeight = 735;
constexpr float kMargin = 120;
constexpr float kButtonWidth = 1215, kButtonHeight = 375;

frmAbout* g_window = nullptr;

// The window's table: name and place at the opening size (twips); ResizeForm
// moves them with the window.
struct AboutControl {
  const wchar_t* name;
  float left, top, width, height;
};
// The constructor reads these by index, so the order is fixed. At the opening size the tabs start
// at 735 + 120 = 855 and are 5400 - 735 - 360 - 375 = 3930 high; they end at 4785, one margin
// above the button at 4905.
constexpr AboutControl kControls[] = {
    {L"hdrMain", 0, 0, frmAbout::kWidth, kBannerHeight},
    {L"tabItems", kMargin, kBannerHeight + kMargin, frmAbout::kWidth - 2 * kMargin,
     frmAbout::kHeight - kBannerHeight - 3 * kMargin - kButtonHeight},
    {L"cmdClose", frmAbout::kWidth - kMargin - kButtonWidth,
     frmAbout::kHeight - kMargin - kButtonHeight, kButtonWidth, kButtonHeight},
};
constexpr const wchar_t* kTextNames[] = {L"txtCredits", L"txtDonates", L"txtSampleContributors"};

}  // namespace

// Members are destroyed in reverse order: the tab_click connection goes before the tabItems it
// listens to, and host outlives the controls created on it. The destructor body drops the borders
// ahead of them all.
struct frmAbout::Parts {
  controls::ControlHost host;
  ucHeader hdrMain;
  controls::ucTabControl tabItems;
  controls::cResize limits;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  Event<int32_t>::Connection tab_click;
  controls::OwnedFont font;
  ~Parts() { borders.clear(); }
};

frmAbout* AboutWindow() { return g_window; }

HWND ShowAboutWindow(HWND owner) {
  return list_dialogs::ShowTheOne(
      g_window, owner, [](frmAbout& about) { return about.cmdClose(); }, L"(Korvanta.About.Show)");
}

controls::ucTabControl& frmAbout::tabItems() { return parts_->tabItems; }

frmAbout::frmAbout(HWND owner) {
  // If the form cannot be opened, the object stays without controls: cmd_ is still null, which
  // makes ResizeForm return at once.
  if (!list_dialogs::OpenDialog(form_, parts_, kClass, FormProc,
                                list_dialogs::kFixedDialog | WS_THICKFRAME, WS_EX_CONTROLPARENT,
                                kWidth, kHeight, owner, this))
    return;
  Parts& p = *parts_;
  try {
    // 1. Icon, caption, banner.
    const std::wstring version = basHelper::GetVersionText();
    list_dialogs::SetCaption(
        form_, about_texts::AboutWindowCaption(basDefender::GetAppTitle(), version, basOEM::IsOEM(),
                                               basOEM::OEMCaptionSuffix()));
    const AboutControl& banner = kControls[0];
    list_dialogs::MakeLogoBanner(p.host, p.hdrMain, banner.width, banner.height,
                                 basDefender::GetAppTitle(), about_texts::kBannerDescription);
    const AboutControl& tabs = kControls[1];
    p.tabItems.Create(p.host, tabs.name, tabs.left, tabs.top, tabs.width, tabs.height);
    // The tab strips' look: flat cool tabs in Tahoma 9.
    controls::FontDescription tab_font;
    tab_font.Name = L"Tahoma";
    tab_font.Size = 9;
    p.tabItems.SetTabFont(tab_font);
    p.tabItems.SetCoolTabs(controls::kCoolTabsFlat);
    // The texts above it stay unpainted over when the tabs repaint.
    HWND tab_window = p.tabItems.hwnd();
    SetWindowLongPtrW(tab_window, GWL_STYLE,
                      GetWindowLongPtrW(tab_window, GWL_STYLE) | WS_CLIPSIBLINGS);
    // The texts lie on each other in the tabs' page area, above the tabs.
    const std::wstring contents[] = {about_texts::CreditsText(version),
                                     about_texts::DonatesText(),
                                     about_texts::SampleContributorsText()};
    for (int i = 0; i < 3; ++i) {
      // Without ES_AUTOHSCROLL the edit control wraps long lines at its width. The place given
      // here is provisional; ResizeForm moves the text into the tabs' page area.
      texts_[i] = MakeChild(form_, L"Edit", contents[i],
                            ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                            tabs.left, tabs.top, tabs.width, tabs.height, p.font, kTextNames[i]);
      SetWindowPos(texts_[i], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      ShowWindow(texts_[i], SW_HIDE);
    }
    const AboutControl& button = kControls[2];
    // The IDOK identifier makes a click and the Enter key arrive in FormProc as the same command.
    cmd_ = MakeChild(form_, L"Button", L"确定(&O)", BS_DEFPUSHBUTTON | WS_TABSTOP, button.left,
                     button.top, button.width, button.height, p.font, button.name, IDOK);
    // 2. Flat borders.
    basHelper::ApplyFlatBorders(form_, p.borders, true);
    // 3. Size limits: the smallest size, the screen at most.
    p.limits.RestrictToScreen(form_, static_cast<int32_t>(kMinWidth),
                              static_cast<int32_t>(kMinHeight));
    // 4. The tabs; the first one chosen shows the about text.
    p.tab_click = p.tabItems.TabClick.Subscribe([this](int32_t tab) { TabClick(tab); });
    for (const wchar_t* tab_caption : about_texts::kTabCaptions) p.tabItems.AddTab(tab_caption);
    // The texts get their final place before one of them is shown.
    ResizeForm();
    p.tabItems.SelectTab(1);
    if (current_ == 0) TabClick(1);  // a tab already chosen raises nothing
  } catch (...) {
    // A failure leaves the window open with the controls made so far; the language is still loaded
    // below.
    basCoreEngine::LogCaught(L"(About.Load)");
  }
  language::LoadActiveLanguage(form_);
}

frmAbout::~frmAbout() {
  // The window goes first, since its child windows still use the font that the parts own.
  list_dialogs::DestroyForm(form_);
  delete parts_;
}

void frmAbout::TabClick(int32_t tab) {
  // The range check also guards the index: tab 2 shows texts_[1], while 0 or 4 would reach outside
  // the array.
  if (tab < 1 || tab > 3) return;
  current_ = tab;
  HWND chosen = texts_[tab - 1];
  SetWindowPos(chosen, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(chosen, SW_SHOW);
  // Only the front text shows: the others would paint through where it scrolls.
  for (HWND text : texts_)
    if (text != chosen) ShowWindow(text, SW_HIDE);
}

void frmAbout::ResizeForm() {
  // The button is the last control made, so a WM_SIZE that arrives during construction is ignored
  // until banner, tabs and texts exist.
  if (!form_ || !parts_ || !cmd_) return;
  Parts& p = *parts_;
  const auto [width, height] = controls::InnerTwips(form_);
  // Below 1695 x 1590 twips everything keeps its former place. At exactly that size the tabs still
  // get 1455 x 120; much smaller values would turn negative.
  if (width < 4 * kMargin + kButtonWidth || height < kBannerHeight + 4 * kMargin + kButtonHeight)
    return;
  // The banner across the top, the button at the bottom right, the tabs the rest.
  p.hdrMain.Move(0, 0, width, kBannerHeight);
  PlaceChild(cmd_, width - kMargin - kButtonWidth, height - kMargin - kButtonHeight, kButtonWidth,
             kButtonHeight);
  const float tabs_top = kBannerHeight + kMargin;
  p.tabItems.Move(kMargin, tabs_top, width - 2 * kMargin,
                  height - tabs_top - 2 * kMargin - kButtonHeight);
  // Read after the move, because the page area depends on the tabs' new size.
  const float left = p.tabItems.ClientLeft(), top = p.tabItems.ClientTop();
  const float text_width = p.tabItems.ClientWidth(), text_height = p.tabItems.ClientHeight();
  if (text_width <= 0 || text_height <= 0) return;
  for (HWND text : texts_) PlaceChild(text, left, top, text_width, text_height);
}

void frmAbout::Unload() {
  try {
    if (parts_) {
      parts_->limits.ReleaseRestrictFrmReisze(form_);
      parts_->borders.clear();
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(About.Unload)");
  }
  // Must stay the last step: the object is gone afterwards, so no member may be touched.
  list_dialogs::LetGo(g_window, this, form_);
}

LRESULT CALLBACK frmAbout::FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<frmAbout*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_COMMAND:
      // The button, Enter (the default button) and Esc all close.
      if (self && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) &&
          (HIWORD(wp) == BN_CLICKED || lp == 0))
        return list_dialogs::CloseForm(hwnd, self);
      break;
    case WM_SIZE:
      if (self) self->ResizeForm();
      break;
    // Windows sends this message, not WM_CTLCOLOREDIT, for edit controls that are read-only.
    case WM_CTLCOLORSTATIC:
      // The read-only texts lie on the dialog colour.
      return list_dialogs::FaceColours(wp);
    // After Unload only hwnd and the message's own values are used, not self.
    case WM_DESTROY:
      // Destroyed with its owner (the main window closing): the object goes too.
      if (self) self->Unload();
      break;
    case WM_CLOSE:
      return list_dialogs::CloseForm(hwnd, self);
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}
