/*
 * Shows a block of bytes as a hex dump in one reusable top-level window. ShowHexView makes the
 * text, SetContent has Load build the window if none is open and fills the edit box, and Show
 * brings it forward. The handles and controls live in one Parts object, and Loaded decides whether
 * it may be used. Toolbar clicks arrive through a stored link at ToolbarCommand; closing goes
 * through WM_CLOSE to Unload, so the next dump starts with a fresh window.
 */
#include "windows/analysis/hex_view.h"

#include <algorithm>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "controls/frames/flat_border.h"
#include "controls/headers/header_banner.h"
#include "controls/listview/list_helpers.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/error_log.h"
#include "startup/command_line.h"
#include "windows/analysis/hex_text.h"
#include "windows/export/dialog_common.h"
#include "windows/helpers/window_helpers.h"
#include "windows/page_parts/form_page.h"
#include "windows/page_parts/page_parts.h"

namespace {

constexpr wchar_t kClass[] = L"KorvantaHexView";
constexpr wchar_t kBannerTitle[] = L"可疑分析";
constexpr wchar_t kBannerText[] = L"HEX内容查看";
// Twips: the inner size, the banner's height and the margins.
constexpr float kWidth = 9600, kHeight = 6600;
constexpr float kBannerHeight = 900;
constexpr float kMargin = 60;
constexpr int32_t kIconCopy = 128, kIconClose = 105;

// 9 points of a fixed-pitch face: the dump's columns line up.
HFONT DumpFont(HWND form) {
  HDC dc = GetDC(form);
  // A negative height asks for the character height without internal leading: 9 points give -12 at
  // 96 dpi and -18 at 144 dpi.
  const int height = -MulDiv(9, dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96, 72);
  if (dc) ReleaseDC(form, dc);
  HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           FIXED_PITCH | FF_MODERN, L"Courier New");
  // The fallback may be proportional, so columns could drift, but the text stays readable.
  // Whichever font is returned, Parts deletes it.
  return font ? font : list_dialogs::MakeDialogFont(form);
}

}  // namespace

struct frmHexView::Parts {
  HWND form = nullptr;
  HFONT font = nullptr;
  controls::ControlHost host;
  ucHeader hdrMain;
  controls::ucToolbar tbCommands;
  HWND txtContent = nullptr;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  std::vector<std::shared_ptr<void>> links;
  ~Parts() {
    // This body runs before the members are destroyed, so links and borders go while the toolbar
    // they were attached to still exists, and before the font is deleted.
    links.clear();
    borders.clear();
    if (font) DeleteObject(font);
  }
};

frmHexView& HexViewWindow() {
  static frmHexView window;
  return window;
}

frmHexView::frmHexView() = default;
frmHexView::~frmHexView() { Unload(); }

// Parts alone is not enough: the window handle must also still be valid, or the accessors would
// hand out pieces of a dead window.
bool frmHexView::Loaded() const { return parts_ && IsWindow(parts_->form); }
HWND frmHexView::hWnd() const { return Loaded() ? parts_->form : nullptr; }
HWND frmHexView::TextBox() const { return Loaded() ? parts_->txtContent : nullptr; }
controls::ucToolbar* frmHexView::Toolbar() { return Loaded() ? &parts_->tbCommands : nullptr; }
ucHeader* frmHexView::Banner() { return Loaded() ? &parts_->hdrMain : nullptr; }

bool frmHexView::Load(HWND owner) {
  if (Loaded()) return true;
  Parts* opened = page_parts::OpenWindowParts(parts_, this, kClass, FormProc,
                                               WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kWidth,
                                               kHeight, owner, 1);
  if (!opened) return false;
  Parts& p = *opened;
  const HWND form = p.form;
  // An exception while the controls are built is logged and the window kept, so true means that
  // the window exists, not that its content is complete.
  try {
    list_dialogs::MakeLogoBanner(p.host, p.hdrMain, kWidth, kBannerHeight, kBannerTitle,
                                 kBannerText);

    controls::ucToolbar& tb = p.tbCommands;
    // Arrange moves it in from the window's edges.
    page_parts::MakePageToolbar(p.host, tb, kBannerHeight, kWidth - 2 * kMargin,
                                {kIconCopy, kIconClose},
                                {{L"复制", 0},                  // 1
                                 page_parts::kToolSeparator,    // 2
                                 {L"关闭", 1}},                 // 3
                                {.divider = true, .height = 420});
    // The link is kept in Parts, so the handler lasts as long as the toolbar it listens to.
    p.links.push_back(Link(tb.ButtonClick, [this](int32_t button) { ToolbarCommand(button); }));

    p.font = DumpFont(form);
    p.txtContent = list_dialogs::MakeChild(
        form, L"EDIT", L"", WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_TABSTOP,
        kMargin, kBannerHeight + 480, kWidth - 2 * kMargin, 3000, p.font, L"txtContent", 0,
        WS_EX_CLIENTEDGE);
    // A dump may be longer than an edit box takes by default.
    SendMessageW(p.txtContent, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    basHelper::ApplyFlatBorders(form, p.borders, true);
    // The positions given above are provisional; this sets the real ones from the client area.
    Arrange();
  } catch (...) {
    basCoreEngine::LogCaught(L"(HexView.Load)");
  }
  return true;
}

// Works in twips, while PlaceToolbar takes and returns pixels. At 15 twips a pixel, a 9600 wide
// client area gives a bar of 9480 twips, or 632 pixels; if it comes back 28 pixels high, the text
// box starts at 900 + 420 + 60 = 1380.
void frmHexView::Arrange() {
  if (!Loaded()) return;
  Parts& p = *parts_;
  const auto [right, bottom, width, height] = page_parts::ClientAreaOf(p.form);
  const float tx = controls::TwipsPerPixelX(), ty = controls::TwipsPerPixelY();
  p.hdrMain.Move(0, 0, width, kBannerHeight);
  const float bar_width = std::max(0.0f, width - 2 * kMargin);
  const int bar = page_parts::PlaceToolbar(p.tbCommands, static_cast<int>(bar_width / tx));
  p.tbCommands.Move(kMargin, kBannerHeight, bar_width, static_cast<float>(bar) * ty);
  const float top = kBannerHeight + static_cast<float>(bar) * ty + kMargin;
  // In a very small window the text box keeps its last place, as the subtractions below could
  // otherwise give a negative size.
  if (width > 3 * kMargin && height > top + 2 * kMargin)
    list_dialogs::PlaceChild(p.txtContent, kMargin, top, width - 2 * kMargin,
                             height - top - kMargin);
}

LRESULT CALLBACK frmHexView::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null until the user data is set, so messages sent during creation must cope without an object.
  auto* self = reinterpret_cast<frmHexView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_SIZE:
      if (self) self->Arrange();
      return 0;
    case WM_CLOSE:
      if (self)
        self->Unload();
      else
        DestroyWindow(hwnd);
      // Returning here keeps DefWindowProcW from destroying the window a second time.
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void frmHexView::SetContent(const std::wstring& text, HWND owner) {
  // With a window already open, Load returns at once and the owner passed here has no effect.
  if (!Load(owner)) return;
  SetWindowTextW(parts_->txtContent, text.c_str());
}

std::wstring frmHexView::Content() const {
  return Loaded() ? page_parts::WindowText(parts_->txtContent) : L"";
}

void frmHexView::Show() {
  if (!Loaded()) return;
  ShowWindow(parts_->form, IsIconic(parts_->form) ? SW_RESTORE : SW_SHOWNORMAL);
  SetForegroundWindow(parts_->form);
}

void frmHexView::Copy() {
  if (!Loaded()) return;
  // The shared routine clears the clipboard, puts the text there and reports a failure.
  basHelper::CopyTextToClipboard(Content(), parts_->form);
}

void frmHexView::ToolbarCommand(int32_t button) {
  switch (button) {
    case kCopy:
      Copy();
      break;
    case kClose:
      // The toolbar is still inside its own message: the window goes afterwards.
      if (Loaded()) PostMessageW(parts_->form, WM_CLOSE, 0, 0);
      break;
  }
}

void frmHexView::Unload() { list_dialogs::DropParts(parts_); }

void ShowHexView(const uint8_t* bytes, size_t size, HWND owner) {
  frmHexView& view = HexViewWindow();
  // Null bytes give an empty text, and the window still opens. A full dump is 1250 lines of 66
  // characters plus 3 for the last byte, 82,503 in all.
  view.SetContent(analysis_text::GetHexText(bytes, size), owner);
  view.Show();
}
