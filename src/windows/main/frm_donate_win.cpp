/*
 * Builds the donation dialog, routes its messages and stores what the user decides.
 * ShowDonateDialog keeps the one instance in g_dialog; the constructor makes the window, its
 * controls and the helpers held in Parts. FormProc finds the object through the window's user data
 * and hands clicks, sizing and closing to its methods. Unload detaches the helpers from the window
 * before it hands the window and object to LetGo.
 */
#include <commctrl.h>

#include <memory>
#include <utility>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "controls/edit/key_filter.h"
#include "controls/frames/flat_border.h"
#include "controls/frames/resize_limits.h"
#include "controls/headers/header_banner.h"
#include "controls/images/picture.h"
#include "foundation/error_log.h"
#include "foundation/program_title.h"
#include "startup/entry_services.h"
#include "startup/general_settings.h"
#include "startup/resource_pictures.h"
#include "startup/settings_files.h"
#include "windows/export/dialog_common.h"
#include "windows/helpers/window_helpers.h"
#include "windows/language/multi_language.h"
#include "windows/main/frm_donate.h"
#include "windows/main/startup_actions.h"

using list_dialogs::MakeChild;

namespace {

constexpr wchar_t kClass[] = L"frmDonate";
constexpr wchar_t kPictureClass[] = L"KorvantaDonatePicture";
constexpr int kPictureId = 1001, kCheckId = 1002;
constexpr float kBannerHeight = 735;
const std::wstring kTitle = kProgramTitle;

frmDonate* g_dialog = nullptr;
void OpenPage() { basDefender::OpenDonationPage(); }

// The picture button: the donation picture scaled to its place, the hand
// pointer over it, a click reported to the dialog.
LRESULT CALLBACK PictureProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc{};
      GetClientRect(hwnd, &rc);
      // The class has no background brush, so the whole area is filled here; without a picture the
      // button shows as a plain face.
      FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
      if (const auto& picture = basHelper::DonatePicture().picture)
        picture->Render(dc, 0, 0, rc.right, rc.bottom);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      // TRUE ends the cursor handling, so that nothing sets another pointer afterwards.
      return TRUE;
    case WM_LBUTTONUP:
      // Sends what a real button would send, the id in the low word and BN_CLICKED in the high
      // word, so FormProc treats the picture like the other controls.
      SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(kPictureId, BN_CLICKED),
                   reinterpret_cast<LPARAM>(hwnd));
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// A window class stays registered for the whole process, so a dialog opened a second time finds it
// there and counts that as success.
bool RegisterPictureClass() {
  WNDCLASSW wc{};
  if (GetClassInfoW(GetModuleHandleW(nullptr), kPictureClass, &wc)) return true;
  wc.lpfnWndProc = PictureProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_HAND);
  wc.lpszClassName = kPictureClass;
  return RegisterClassW(&wc) != 0;
}

}  // namespace

// Built at the first call and kept. The line breaks are \r\n because the Edit control does not
// break lines at \n alone.
const std::wstring& DonationText() {
  static const std::wstring text =
      L"卫犀(Korvanta)是澄岚工坊开发的免费软件。您可以不受任何限制地使用它的全部功能，"
      L"无需为此支付任何费用，也不会有任何功能因为没有付费而被限制。\r\n\r\n"
      L"开发和维护一个安全软件需要投入大量的时间和精力：病毒库需要每天更新，"
      L"新的威胁需要及时分析，用户的问题需要认真解答，软件本身也需要不断改进。"
      L"如果您觉得卫犀对您有价值，并且愿意资助它今后的开发，我们在此预先向您表示衷心的感谢！"
      L"有了众多用户的支持，一个免费软件同样可以做得和任何软件一样好。\r\n\r\n"
      L"捐助的方式：\r\n"
      L"一、在线捐助：点击下面的捐助图片按钮，打开我们的捐助网页，按照网页上的说明完成捐助。\r\n"
      L"二、其他方式：如果您希望通过银行汇款等其他方式捐助，请通过本软件的支持页面或官方网站"
      L"与我们联系，我们会告诉您具体的办法。\r\n\r\n"
      L"无论您捐助的金额多少，我们都同样感激。再次感谢您对卫犀的支持！\r\n\r\n"
      L"为了感谢捐助者，我们将提供以下服务：\r\n"
      L"1. 经您同意后，将您的称呼加入软件的关于信息中；\r\n"
      L"2. 每次软件更新时，通过电子邮件通知您更新的内容；\r\n"
      L"3. 您在使用中遇到的问题，我们将优先解答和处理。\r\n\r\n"
      L"您的支持是我们继续前进的最大动力。";
  return text;
}

// What the dialog needs for as long as its window lives. Members go in reverse order of
// declaration, which would free the fonts before the borders; the destructor therefore clears the
// borders first.
struct frmDonate::Parts {
  controls::ControlHost host;
  ucHeader hdrMain;
  controls::cResize limits;
  controls::InPlaceActiveObjectHook keys;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  controls::OwnedFont font, bold;
  HWND tip = nullptr;
  ~Parts() { borders.clear(); }
};

frmDonate* DonateDialog() { return g_dialog; }

HWND ShowDonateDialog(HWND owner) {
  return list_dialogs::ShowTheOne(
      g_dialog, owner, [](frmDonate& donate) { return donate.cmdCancel(); },
      L"(Korvanta.Donate.Show)");
}

// If the class cannot be registered, form_ stays nullptr and hwnd() tells so. An exception while
// the controls are made is only logged: the dialog stays open with what was made up to then, and
// the language is still applied.
frmDonate::frmDonate(HWND owner) {
  if (!RegisterPictureClass()) return;
  if (!list_dialogs::OpenDialog(form_, parts_, kClass, FormProc, list_dialogs::kFixedDialog,
                                list_dialogs::kFixedDialogEx, kWidth, kHeight, owner, this))
    return;
  Parts& p = *parts_;
  p.bold = list_dialogs::MakeDialogFont(form_, true);
  try {
    // 1. Icon and caption.
    const std::wstring caption = L"支持 " + kTitle + L" 开发";
    list_dialogs::SetCaption(form_, caption);
    // 2. The banner.
    list_dialogs::MakeLogoBanner(p.host, p.hdrMain, kWidth, kBannerHeight, L"捐助 " + kTitle,
                                 caption);
    // The controls.
    txt_ = MakeChild(form_, L"Edit", DonationText(),
                     ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, 120, 960,
                     7575, 3615, p.font, L"txtDonate");
    img_ = MakeChild(form_, kPictureClass, L"", 0, 6240, 4680, 930, 465, p.font, L"imgDonate",
                     kPictureId);
    lbl_ = MakeChild(form_, L"Static", L"非常感谢您的支持！", SS_LEFT, 4080, 4800, 2000, 255, p.bold,
                     L"lblThanks");
    // Sized to its text.
    if (HDC dc = GetDC(lbl_)) {
      // Measured with the label's own bold font selected, since the default font would give
      // another width. The 9 is the number of characters in the text and must change with it.
      HGDIOBJ old = SelectObject(dc, p.bold);
      SIZE size{};
      GetTextExtentPoint32W(dc, L"非常感谢您的支持！", 9, &size);
      SelectObject(dc, old);
      ReleaseDC(lbl_, dc);
      RECT r{};
      GetWindowRect(lbl_, &r);
      // GetWindowRect answers screen coordinates, MoveWindow takes the parent's client
      // coordinates; the 2 converts both corners of the rectangle.
      MapWindowPoints(nullptr, form_, reinterpret_cast<POINT*>(&r), 2);
      MoveWindow(lbl_, r.left, r.top, size.cx + 2, size.cy, TRUE);
    }
    // fraHR, the rule above the check box, is drawn by the form itself.
    chk_ = MakeChild(form_, L"Button", L"下次启动显示本窗口(&S)", BS_AUTOCHECKBOX | WS_TABSTOP, 240,
                     5520, 2775, 255, p.font, L"chkShowNextTime", kCheckId);
    // Matches the "1" written to ShowDonate below. Setting the state by message sends no
    // BN_CLICKED, so CheckChanged does not run.
    SendMessageW(chk_, BM_SETCHECK, BST_CHECKED, 0);
    cmd_ = MakeChild(form_, L"Button", L"关闭", BS_PUSHBUTTON | WS_TABSTOP, 6240, 5460, 1335, 415,
                     p.font, L"cmdCancel", IDCANCEL);
    // The picture's tip.
    p.tip = list_dialogs::MakeToolTips(form_);
    list_dialogs::AddToolTip(p.tip, form_, img_, L"在线捐助");
    // 3. Flat borders.
    basHelper::ApplyFlatBorders(form_, p.borders, true);
    // 5. Size limits.
    p.limits.RestrictToScreen(form_, static_cast<int32_t>(kMinWidth),
                              static_cast<int32_t>(kMinHeight));
    // Enter anywhere in the dialog opens the page.
    p.keys.Install(form_, [this](const MSG& msg) {
      // Keys other than Enter are answered with false. The handler holds this, so Unload must
      // remove the hook before the object goes.
      if (msg.message != WM_KEYDOWN || msg.wParam != VK_RETURN) return false;
      PressEnter();
      return true;
    });
    // Overrides the rectangle the text box was made with: an inner width of 7830 places it at 60,
    // 860 with a width of 7710.
    ResizeForm();
    // 6.
    basDefender::WriteText(L"ShowDonate", L"1");
  } catch (...) {
    basCoreEngine::LogCaught(L"(Donate.Load)");
  }
  // Comes last because the controls must exist before their texts can be replaced.
  language::LoadActiveLanguage(form_);
}

// The window goes before parts_, because its controls still use the fonts and borders kept there.
frmDonate::~frmDonate() {
  list_dialogs::DestroyForm(form_);
  delete parts_;
}

// Only the stored value changes, not the tick in the check box; a later click on the box writes
// the setting anew.
void frmDonate::ClickPicture() {
  OpenPage();
  basDefender::WriteText(L"ShowDonate", L"0");
}

void frmDonate::PressEnter() { OpenPage(); }

void frmDonate::CheckChanged() {
  // An automatic check box changes its state before it notifies, so this reads the new state, not
  // the one before the click.
  const bool ticked = SendMessageW(chk_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  basDefender::WriteText(L"ShowDonate", ticked ? L"1" : L"0");
}

void frmDonate::ResizeForm() {
  // WM_SIZE can arrive before the text box exists, or before the window's handle is stored.
  if (!form_ || !txt_) return;
  RECT rc{};
  GetClientRect(form_, &rc);
  const float width = static_cast<float>(rc.right * controls::TwipsPerPixelX());
  // Leaves 60 twips free on each side; at a width of 120 or less nothing would remain, so the box
  // keeps its last place.
  if (width > 120) list_dialogs::PlaceChild(txt_, 60, 860, width - 120, 3715);
}

void frmDonate::Unload() {
  try {
    basDefender::WriteNumber(L"NextDonate",
                             StartupActions::NextDonateAfter(basDefender::Settings().UsageTimes));
    // The size limits, borders and key hook are tied to the form and are released while its window
    // still exists.
    if (parts_) {
      parts_->limits.ReleaseRestrictFrmReisze(form_);
      parts_->borders.clear();
      parts_->keys.Remove();
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Donate.Unload)");
  }
  // Stands outside the try so that the dialog closes even when saving the setting throws. It must
  // stay last: no member may be used after it.
  list_dialogs::LetGo(g_dialog, this, form_);
}

LRESULT CALLBACK frmDonate::FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null for messages that arrive before the object is stored in the window, hence the checks on
  // self below.
  auto* self = reinterpret_cast<frmDonate*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_COMMAND:
      // Two quick clicks on the check box come as a double click.
      if (!self || (HIWORD(wp) != BN_CLICKED && HIWORD(wp) != BN_DOUBLECLICKED)) break;
      if (LOWORD(wp) == kPictureId) {
        self->ClickPicture();
        return 0;
      }
      if (LOWORD(wp) == kCheckId) {
        self->CheckChanged();
        return 0;
      }
      if (LOWORD(wp) == IDCANCEL) {
        self->Unload();
        return 0;
      }
      break;
    case WM_SIZE:
      if (self) self->ResizeForm();
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      // The rule is 2 pixels high at 5280 twips, which is pixel 352 at 15 twips per pixel. Its
      // right end at 8100 lies beyond the inner width of 7830, so it reaches the edge.
      RECT rule{0, list_dialogs::PixelsY(5280), list_dialogs::PixelsX(8100),
                list_dialogs::PixelsY(5280) + 2};
      DrawEdge(dc, &rule, EDGE_ETCHED, BF_TOP);
      EndPaint(hwnd, &ps);
      return 0;
    }
    // A read-only Edit control sends this message, not WM_CTLCOLOREDIT, so the donation text and
    // the labels are both coloured here.
    case WM_CTLCOLORSTATIC:
      // The read-only text lies on the button face.
      return list_dialogs::FaceColours(wp);
    case WM_CLOSE:
      return list_dialogs::CloseForm(hwnd, self);
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}
