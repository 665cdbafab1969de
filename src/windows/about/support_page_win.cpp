/*
 * Runs the support page, from its creation on demand to the commands behind its links. The first
 * hwnd() call loads it: Load makes the form and its Parts, then fills them with the strip, the
 * icon, the description and one link per row of SupportLinks(). Layout later adapts only the
 * strip, icon and description to the page's size; the links keep the places Load gave them. A
 * click comes back through LinkClick, which finds the table row by name and runs its command.
 * Unload drops the Parts, and the next hwnd() call builds the page anew.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "controls/base/window_place.h"
#include "controls/buttons/hyperlink_label.h"
#include "controls/frames/flat_border.h"
#include "controls/headers/function_header.h"
#include "foundation/error_log.h"
#include "foundation/event.h"
#include "startup/command_line.h"
#include "startup/entry_services.h"
#include "windows/about/about_texts.h"
#include "windows/about/support_page.h"
#include "windows/helpers/form_parts.h"
#include "windows/helpers/shell_commands.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/main_window_host.h"
#include "windows/page_parts/page_parts.h"
#include "windows/page_parts/page_ref.h"

using about_texts::SupportAction;
using about_texts::SupportLinks;

namespace {

constexpr wchar_t kClass[] = L"frmSupport";
constexpr int32_t kSupportIcon = 165, kProgramIcon = 1;
// Places in twips: the strip, the icon, the description and the two link columns.
constexpr float kHeaderHeight = 375;
constexpr float kLogoLeft = 240, kLogoTop = 600, kLogoSize = 480;
constexpr float kDescriptionTop = 600, kDescriptionHeight = 840;
constexpr float kLinksTop = 1680, kLinkStep = 420, kLinkHeight = 255;
// Indexed by SupportLink::column, so a table row may only use 0 or 1.
constexpr float kColumnLeft[] = {frmSupport::kDescriptionLeft, 4800};

}  // namespace

// The order of the teardown matters. The click connections go first so that no link can call back
// into the page, then the borders while their window still exists. Clearing the user data keeps
// messages sent during DestroyWindow from reaching the page object. The font is a member and is
// released after the window that uses it.
struct frmSupport::Parts {
  HWND form = nullptr;
  HWND logo = nullptr, description = nullptr;
  controls::OwnedFont font;
  controls::ControlHost host;
  ucFunctionHeader fhFunction;
  // Parallel to SupportLinks(): entry i belongs to table row i. Load and Link index it without a
  // check, so the array must grow with the table.
  std::array<controls::ucHyperLink, 9> links;
  std::vector<Event<const std::wstring&>::Connection> clicks;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  ~Parts() {
    clicks.clear();
    borders.clear();
    if (form && IsWindow(form)) {
      SetWindowLongPtrW(form, GWLP_USERDATA, 0);
      DestroyWindow(form);
    }
  }
};

frmSupport::frmSupport() = default;
frmSupport::~frmSupport() { Unload(); }

// When the form cannot be made, the answer is nullptr and the next call tries again. A page whose
// loading failed halfway is kept as it is.
HWND frmSupport::hwnd() {
  if (!parts_) Load();
  return parts_ ? parts_->form : nullptr;
}

// The destructor calls this too; with the parts already gone the reset does nothing.
void frmSupport::Unload() {
  // The flat borders go with the parts, before the window.
  parts_.reset();
  initialized_ = false;
}

controls::ucHyperLink* frmSupport::Link(const std::wstring& name) {
  if (!parts_) return nullptr;
  for (size_t i = 0; i < SupportLinks().size(); ++i)
    if (SupportLinks()[i].name == name) return &parts_->links[i];
  return nullptr;
}
ucFunctionHeader* frmSupport::FunctionHeader() { return parts_ ? &parts_->fhFunction : nullptr; }
HWND frmSupport::lblDescription() const { return parts_ ? parts_->description : nullptr; }
HWND frmSupport::imgLogo() const { return parts_ ? parts_->logo : nullptr; }

LRESULT CALLBACK frmSupport::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmSupport*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    // Sizes that arrive while the form is being created find no parts yet and are skipped; Load
    // takes care of the first layout.
    case WM_SIZE:
      if (self && self->parts_) self->Layout();
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);  // the page's keys then reach the host's key preview
      return 0;
    // DefWindowProcW would destroy the window here while parts_ still holds its handle.
    case WM_CLOSE:
      return 0;  // the page ends with its host
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void frmSupport::Load() {
  const std::wstring title = basDefender::GetAppTitle();
  HWND form = page_parts::MakePageForm(kClass, FormProc, title.c_str(), page_parts::Scaled(640),
                                       page_parts::Scaled(420), this);
  if (!form) return;
  Parts& p = form_parts::Make(parts_, form);
  try {
    // Caption icon, title strip.
    SendMessageW(form, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(page_parts::ResourceIcon(kProgramIcon, 16)));
    p.font = page_parts::MakePageFont(form);
    // The width is provisional; Layout stretches the strip to the page.
    p.fhFunction.Create(p.host, L"fhFunction", 0, 0, 9000, kHeaderHeight);
    p.fhFunction.SetTitle(L"支持");
    // The support icon and the description.
    p.logo = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE | SS_ICON | SS_CENTERIMAGE,
                             0, 0, 32, 32, form, nullptr, GetModuleHandleW(nullptr), nullptr);
    controls::SetControlName(p.logo, L"imgLogo");
    SendMessageW(p.logo, STM_SETICON,
                 reinterpret_cast<WPARAM>(
                     page_parts::ResourceIcon(kSupportIcon, page_parts::Scaled(32))),
                 0);
    p.description = CreateWindowExW(0, L"Static", about_texts::kSupportDescription,
                                    WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 100, 40,
                                    form, nullptr, GetModuleHandleW(nullptr), nullptr);
    controls::SetControlName(p.description, L"lblDescription");
    SendMessageW(p.description, WM_SETFONT, reinterpret_cast<WPARAM>(p.font.get()), FALSE);
    // The links: "宋体" 9 points, underlined.
    controls::FontDescription link_font;
    link_font.Name = L"宋体";
    link_font.Size = 9;
    link_font.Underline = true;
    int row[2] = {0, 0};
    for (size_t i = 0; i < SupportLinks().size(); ++i) {
      const about_texts::SupportLink& spec = SupportLinks()[i];
      controls::ucHyperLink& link = p.links[i];
      const int column = spec.column;
      // Each column counts its own rows from 0, so the third link on either side lies at 1680 + 2
      // * 420 = 2520 twips. A link is 255 high, which leaves 165 to the next one.
      link.Create(p.host, spec.name, kColumnLeft[column], kLinksTop + row[column]++ * kLinkStep,
                  3000, kLinkHeight);
      link.SetLinkFont(link_font);
      link.SetCaption(spec.caption);
      link.SetURL(spec.url);
      // The web links open their address themselves; the others run their command.
      link.SetAutoOpen(spec.action == SupportAction::kWeb);
      // The event's own argument is ignored; the captured name is what leads LinkClick to the
      // right row.
      const std::wstring name = spec.name;
      p.clicks.push_back(link.LinkClick.Subscribe([this, name](const std::wstring&) { LinkClick(name); }));
    }
    basHelper::ApplyFlatBorders(form, p.borders, true);
    if (!page_parts::LaidOutByHost(form)) Layout();  // else laid out as the host sizes it
  } catch (...) {
    basCoreEngine::LogCaught(L"(Support.Load)");
  }
}

void frmSupport::Layout() {
  if (!parts_) return;
  Parts& p = *parts_;
  RECT rc{};
  GetClientRect(p.form, &rc);
  // At 96 DPI a pixel is 15 twips: a client width of 640 pixels gives 9600, and the description
  // gets 9600 - 900 - 60 = 8640 twips, or 576 pixels. On a page narrower than 960 twips its width
  // stops at 0.
  const float width = static_cast<float>(rc.right * controls::TwipsPerPixelX());
  p.fhFunction.Move(0, 0, width, kHeaderHeight);
  const auto px = [](float twips) { return static_cast<int>(twips / controls::TwipsPerPixelX()); };
  const auto py = [](float twips) { return static_cast<int>(twips / controls::TwipsPerPixelY()); };
  controls::PlaceWindow(p.logo, px(kLogoLeft), py(kLogoTop), px(kLogoSize), py(kLogoSize), TRUE);
  // The description takes the page's width less its left edge and 60 twips, so its text wraps.
  const float text_width = std::max(width - kDescriptionLeft - kRightMargin, 0.0f);
  controls::PlaceWindow(p.description, px(kDescriptionLeft), py(kDescriptionTop), px(text_width),
             py(kDescriptionHeight), TRUE);
}

void frmSupport::ResizeFormEx(float width, float height) {
  // Before the first load there is nothing to size.
  if (!parts_) return;
  // A new size was laid out by the form's WM_SIZE.
  if (!page_parts::SizePageForm(parts_->form, width, height)) Layout();
}

void frmSupport::KeyDown(int16_t& KeyCode, int16_t Shift) {
  MainWindow().HandleMainKeys(KeyCode, Shift);
}

// An unknown name runs nothing. Exceptions from a command are logged here and do not travel back
// into the link that raised the click.
void frmSupport::LinkClick(const std::wstring& name) {
  try {
    for (const about_texts::SupportLink& link : SupportLinks()) {
      if (link.name != name) continue;
      MainWindowHost& main = MainWindow();
      switch (link.action) {
        case SupportAction::kManual: basDefender::ShowManual(); break;
        case SupportAction::kAbout: main.ShowAbout(true); break;
        case SupportAction::kFeedback: basHelper::SendFeedbackMail(); break;
        case SupportAction::kWizard: main.ShowSetupWizard(); break;
        case SupportAction::kUninstall:
          main.UninstallMe();
          break;
        case SupportAction::kWeb: break;  // the link opens its address itself
      }
      return;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Support.LinkClick)");
  }
}

frmSupport& SupportPage() { return page_parts::OnePage<frmSupport>::Get(); }

std::unique_ptr<IHostedPage> MakeSupportPage() { return page_parts::OnePage<frmSupport>::Ref(); }
