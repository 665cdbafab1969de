#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/edit/key_filter.h"
#include "controls/frames/flat_border.h"
#include "controls/headers/header_banner.h"
#include "controls/images/file_info.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/error_log.h"
#include "foundation/text_helpers.h"
#include "startup/command_line.h"
#include "startup/entry_services.h"
#include "windows/export/dialog_common.h"
#include "windows/helpers/shell_commands.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/main_window_services.h"
#include "windows/options/option_children.h"
#include "windows/page_parts/page_parts.h"
#include "windows/provocative_defence/frm_provocative_defence.h"
#include "windows/system_change_alert/frm_system_change_alert.h"
#include "windows/system_change_alert/system_change_alert_view.h"
#include "windows/system_changes/frm_system_changes.h"

using basSystemChangeAlert::ShownPart;

namespace {

constexpr wchar_t kClass[] = L"frmSystemChangeAlert";
constexpr wchar_t kBlockQuestion[] = L"您真的要禁止这个修改吗？";
constexpr wchar_t kChooseReminder[] = L"请选择对这个系统修改的操作";
constexpr UINT kDestroy = WM_APP + 11;
// Twips: the banner, the frame and the file panel's place inside the frame.
constexpr float kBannerHeight = 900;
constexpr float kFrameLeft = 120, kFrameTop = 1320, kGap = 60;
constexpr float kPanelLeft = 840, kPanelTop = 1440, kPanelWidth = 6855, kPanelHeight = 1380;
// The program's icons: the banner's logo and the "what happened" picture
// (a shield with "!"), "what should I do" (a question mark), a browser
// setting (the registry's cubes); the toolbar's confirm, locate, report, close.
constexpr int32_t kAlertIcon = 115, kQuestionIcon = 165, kRegistryIcon = 155;
constexpr int32_t kToolbarIcons[] = {142, 332, 138, 334};

enum ControlId : int {
  kFraAlert = 4001,
  kImgDetect,
  kLblDetect,
  kLblDescription,
  kFraCommon,
  kImgCommon,
  kLblCommon,
  kTxtChange,
  kImgAction,
  kLblAction,
  kOptTrust,
  kOptDistrust,
  kChkRemember,
};

// Where a control sits: on the form, in the frame "fraAlert" (its place is
// the frame's), or in the borderless frame "fraCommon".
enum Container { kOnForm, kInAlert, kInCommon };

struct ControlRow {
  const wchar_t* name;
  const wchar_t* cls;
  const wchar_t* text;
  DWORD style;
  Container container;
  float left, top, width, height;
  int id;
};

constexpr DWORD kIcon = SS_ICON | SS_CENTERIMAGE;
constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX;

// The alert's standard controls, in twips.
constexpr ControlRow kControls[] = {
    {L"fraAlert", L"Button", L"系统修改", BS_GROUPBOX | WS_CLIPSIBLINGS, kOnForm, kFrameLeft,
     kFrameTop, 7935, 4695, kFraAlert},
    {L"imgDetect", L"Static", L"", kIcon, kInAlert, 240, 360, 480, 480, kImgDetect},
    {L"lblDetect", L"Static", L"发生了什么事情？", kLabel | SS_CENTERIMAGE, kInAlert, 840, 360,
     6900, 480, kLblDetect},
    {L"lblDescription", L"Static",
     L"实时防护检测到有一个应用程序正在尝试修改您的计算机上的注册表或者自动启动。这可能是潜在的"
     L"威胁。这个应用程序/修改是：",
     kLabel, kInAlert, 240, 840, 7500, 540, kLblDescription},
    {L"fraCommon", L"Static", L"", SS_LEFT, kInAlert, kPanelLeft, kPanelTop, kPanelWidth,
     kPanelHeight, kFraCommon},
    {L"imgCommon", L"Static", L"", kIcon, kInCommon, 0, 120, 480, 480, kImgCommon},
    {L"lblCommon", L"Static", L"#", kLabel, kInCommon, 600, 120, 6200, 300, kLblCommon},
    {L"txtChange", L"Edit", L"", ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, kInCommon, 600, 480,
     6200, 300, kTxtChange},
    {L"imgAction", L"Static", L"", kIcon, kInAlert, 240, 3000, 480, 480, kImgAction},
    {L"lblAction", L"Static", L"我应该怎么做？", kLabel | SS_CENTERIMAGE, kInAlert, 840, 3000, 6900,
     480, kLblAction},
    {L"optActions", L"Button", L"我信任这个应用程序/修改，让它继续。",
     BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, kInAlert, 840, 3480, 6900, 300, kOptTrust},
    {L"optActions", L"Button", L"我不信任这个应用程序/修改，禁止这个应用程序/修改。",
     BS_AUTORADIOBUTTON, kInAlert, 840, 3840, 6900, 300, kOptDistrust},
    {L"chkRememberAction", L"Button", L"请记住我的选择，以后出现此相同修改就采用相同规则",
     BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, kInAlert, 840, 4320, 6900, 300, kChkRemember},
};

frmSystemChangeAlert* g_alert = nullptr;

bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

HFONT BoldOf(HFONT font) {
  LOGFONTW lf{};
  if (!font || !GetObjectW(font, sizeof(lf), &lf)) return nullptr;
  lf.lfWeight = FW_BOLD;
  return CreateFontIndirectW(&lf);
}

}  // namespace

struct frmSystemChangeAlert::Parts {
  controls::ControlHost host;
  ucHeader hdrMain;
  controls::ucToolbar tbCommands;
  controls::ucFileInfo fiAlert;
  std::vector<std::pair<std::wstring, HWND>> children;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  std::shared_ptr<void> click;
  controls::OwnedFont font, bold;
  ~Parts() {
    click.reset();
    borders.clear();
  }
  HWND Child(const std::wstring& name) const {
    for (const auto& [n, h] : children)
      if (n == name) return h;
    return nullptr;
  }
};

frmSystemChangeAlert* frmSystemChangeAlert::Current() { return g_alert; }

frmSystemChangeAlert* frmSystemChangeAlert::Open(HWND owner, int32_t udeSystemChangeType,
                                                 int32_t lngIndex, const std::wstring& strName,
                                                 const std::wstring& strApplication) {
  try {
    // An alert whose window went with its owner is replaced.
    if (g_alert && !IsWindow(g_alert->form_)) UnloadCurrent();
    if (!g_alert) {
      auto* alert = new frmSystemChangeAlert;
      alert->SetChangeEx(udeSystemChangeType, lngIndex, strName, strApplication);
      if (!alert->Load(owner)) {
        delete alert;
        return nullptr;
      }
      g_alert = alert;
    } else {
      g_alert->SetChangeEx(udeSystemChangeType, lngIndex, strName, strApplication);
    }
    ShowWindow(g_alert->form_, SW_SHOWNORMAL);
    SetForegroundWindow(g_alert->form_);
    // The behaviour-defence window on screen stays in front of it: that one
    // acts on a held file by itself when its countdown ends.
    const HWND defence = ProvocativeDefenceWindow().hWnd();
    if (defence && IsWindowVisible(defence))
      SetWindowPos(g_alert->form_, defence, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return g_alert;
  } catch (...) {
    basCoreEngine::LogCaught(L"(SystemChangeAlert.Show)");
    return nullptr;
  }
}

void frmSystemChangeAlert::UnloadCurrent() {
  frmSystemChangeAlert* alert = g_alert;
  g_alert = nullptr;
  if (!alert) return;
  if (alert->questions_ > 0) {
    alert->dying_ = true;  // its question's caller ends it
    if (IsWindow(alert->form_)) ShowWindow(alert->form_, SW_HIDE);
    return;
  }
  delete alert;  // the destructor destroys the window
}

frmSystemChangeAlert::~frmSystemChangeAlert() {
  if (g_alert == this) g_alert = nullptr;
  const HWND form = form_ && IsWindow(form_) ? form_ : nullptr;
  if (form) SetWindowLongPtrW(form, GWLP_USERDATA, 0);
  // The controls first, while their windows live: the toolbar's hook on the
  // form and the others leave their windows' chains themselves.
  parts_.reset();
  if (form) DestroyWindow(form);
}

HWND frmSystemChangeAlert::Control(const std::wstring& name) const {
  return parts_ ? parts_->Child(name) : nullptr;
}
HWND frmSystemChangeAlert::optActions(int index) const {
  return form_ && (index == 0 || index == 1) ? GetDlgItem(form_, kOptTrust + index) : nullptr;
}
controls::ucFileInfo& frmSystemChangeAlert::fiAlert() { return parts_->fiAlert; }
controls::ucToolbar& frmSystemChangeAlert::tbCommands() { return parts_->tbCommands; }
ucHeader& frmSystemChangeAlert::hdrMain() { return parts_->hdrMain; }

bool frmSystemChangeAlert::Load(HWND owner) {
  // An owned window has no taskbar button of its own.
  if (!owner) owner = MainWindow().hWnd();
  // Without WS_CLIPCHILDREN: the form's face shows inside the frame.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  form_ = list_dialogs::OpenForm(kClass, FormProc, style, list_dialogs::kFixedDialogEx, kWidth,
                                 kHeight, nullptr, this);
  if (!form_) return false;
  // Centred on the screen, whoever owns it.
  if (owner && IsWindow(owner))
    SetWindowLongPtrW(form_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  parts_ = std::make_unique<Parts>();
  Parts& p = *parts_;
  try {
    p.host.SetWindow(form_);
    p.font = list_dialogs::MakeDialogFont(form_);
    p.bold = BoldOf(p.font);
    list_dialogs::SetCaption(form_, basDefender::GetAppTitle());
    list_dialogs::MakeLogoBanner(p.host, p.hdrMain, kWidth, kBannerHeight, L"实时保护",
                                 L"注意：发现系统修改！", kAlertIcon);
    p.hdrMain.SetDescriptonFont(L"255");

    controls::ucToolbar& tb = p.tbCommands;
    page_parts::MakePageToolbar(p.host, tb, kBannerHeight, kWidth,
                                {std::begin(kToolbarIcons), std::end(kToolbarIcons)},
                                {{L"确认操作", 0},            // 1
                                 page_parts::kToolSeparator,  // 2
                                 {L"定位该文件", 1},          // 3
                                 {L"上报威胁", 2},            // 4
                                 page_parts::kToolSeparator,  // 5
                                 {L"关闭", 3}},               // 6
                                {.divider = true, .height = 420});
    p.click = std::make_shared<Event<int32_t>::Connection>(
        tb.ButtonClick.Subscribe([this](int32_t button) { ToolbarCommand(button); }));

    p.fiAlert.Create(p.host, L"fiAlert", kFrameLeft + kPanelLeft, kFrameTop + kPanelTop,
                     kPanelWidth, kPanelHeight);
    for (const ControlRow& row : kControls) {
      HWND parent = row.container == kInCommon ? p.Child(L"fraCommon") : form_;
      const float dx = row.container == kInAlert ? kFrameLeft : 0;
      const float dy = row.container == kInAlert ? kFrameTop : 0;
      HFONT font = row.id == kLblDetect || row.id == kLblAction ? p.bold : p.font;
      p.children.emplace_back(
          row.name,
          list_dialogs::MakeChild(parent, row.cls, row.text, row.style, row.left + dx, row.top + dy,
                                  row.width, row.height, font ? font : p.font, row.name, row.id));
    }
    // The frame is drawn under everything inside it.
    SetWindowPos(p.Child(L"fraAlert"), HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const int small = list_dialogs::PixelsX(480);
    const std::pair<const wchar_t*, int32_t> pictures[] = {
        {L"imgDetect", kAlertIcon}, {L"imgAction", kQuestionIcon}, {L"imgCommon", kRegistryIcon}};
    for (const auto& [name, id] : pictures)
      SendMessageW(p.Child(name), STM_SETICON,
                   reinterpret_cast<WPARAM>(page_parts::ResourceIcon(id, small)), 0);
    SendMessageW(p.Child(L"chkRememberAction"), BM_SETCHECK, BST_CHECKED, 0);
    basHelper::ApplyFlatBorders(form_, p.borders, true);
    Arrange();
    // The description breaks where its window ends, at every density.
    HWND description = p.Child(L"lblDescription");
    option_children::SetWrappedText(description, page_parts::WindowText(description));
    ShowChange();
  } catch (...) {
    basCoreEngine::LogCaught(L"(SystemChangeAlert.Load)");
  }
  return true;
}

void frmSystemChangeAlert::SetChangeEx(int32_t udeSystemChangeType, int32_t lngIndex,
                                       const std::wstring& strName,
                                       const std::wstring& strApplication) {
  kind_ = udeSystemChangeType;
  index_ = lngIndex;
  name_ = strName;
  application_ = strApplication;
  ++serial_;
  if (parts_) ShowChange();
}

void frmSystemChangeAlert::SetChange(int32_t udeSystemChangeType, int32_t lngIndex,
                                     const std::wstring& strChange) {
  std::wstring name, value;
  basDefender::ParseRegistryChangeText(strChange, name, value);
  SetChangeEx(udeSystemChangeType, lngIndex, name, value);
}

void frmSystemChangeAlert::ShowChange() {
  try {
    Parts& p = *parts_;
    p.fiAlert.SetPath(application_);
    const ShownPart part = basSystemChangeAlert::PartOfKind(kind_);
    ShowWindow(p.fiAlert.hwnd(), part == ShownPart::kFileInfo ? SW_SHOW : SW_HIDE);
    HWND common = p.Child(L"fraCommon");
    if (part == ShownPart::kNewValue) {
      SetWindowTextW(p.Child(L"lblCommon"),
                     basSystemChangeAlert::NewValueCaption(kind_, name_).c_str());
      SetWindowTextW(p.Child(L"txtChange"), application_.c_str());
    }
    ShowWindow(common, part == ShownPart::kNewValue ? SW_SHOW : SW_HIDE);
    // A new change asks for a new decision.
    SendMessageW(optActions(0), BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(optActions(1), BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(p.Child(L"chkRememberAction"), BM_SETCHECK, BST_CHECKED, 0);
    RedrawWindow(form_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  } catch (...) {
    basCoreEngine::LogCaught(L"(SystemChangeAlert.ShowChange)");
  }
}

void frmSystemChangeAlert::Arrange() {
  Parts& p = *parts_;
  RECT rc{};
  GetClientRect(form_, &rc);
  const float ty = controls::TwipsPerPixelY();
  const float width = static_cast<float>(rc.right) * controls::TwipsPerPixelX();
  p.hdrMain.Move(0, 0, width, kBannerHeight);
  const int bar = page_parts::PlaceToolbar(p.tbCommands, static_cast<int>(rc.right));
  p.tbCommands.Move(0, kBannerHeight, width, static_cast<float>(bar) * ty);
  // The frame and what it holds start below the toolbar, however tall the
  // toolbar is at the screen's density; the window grows by as much.
  const float shift =
      std::max(0.0f, kBannerHeight + static_cast<float>(bar) * ty + kGap - kFrameTop);
  // The children in table order (the option buttons share their name).
  for (size_t i = 0; i < std::size(kControls) && i < p.children.size(); ++i) {
    const ControlRow& row = kControls[i];
    const float dx = row.container == kInAlert ? kFrameLeft : 0;
    const float dy = row.container == kInAlert  ? kFrameTop + shift
                     : row.container == kOnForm ? shift
                                                : 0;
    list_dialogs::PlaceChild(p.children[i].second, row.left + dx, row.top + dy, row.width,
                             row.height);
  }
  const float left = kFrameLeft + kPanelLeft, top = kFrameTop + kPanelTop + shift;
  p.fiAlert.Move(left, top, kPanelWidth, p.fiAlert.Height());
  // The browser setting's part takes exactly the file panel's place.
  list_dialogs::PlaceChild(p.Child(L"fraCommon"), left, top, kPanelWidth, p.fiAlert.Height());
  const int needed = list_dialogs::PixelsY(kHeight + shift);
  if (rc.bottom < needed) {
    RECT frame{};
    GetWindowRect(form_, &frame);
    SetWindowPos(form_, nullptr, 0, 0, frame.right - frame.left,
                 frame.bottom - frame.top + needed - rc.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void frmSystemChangeAlert::Confirm() {
  if (!parts_) return;
  try {
    const uint32_t asked = serial_;
    if (Checked(optActions(1))) {
      ++questions_;
      const int answer = page_parts::ShowMessage(form_, kBlockQuestion, MB_YESNO | MB_ICONQUESTION);
      --questions_;
      // Closed while the question was open: it goes now.
      if (dying_) {
        delete this;
        return;
      }
      // Another change came in while the question was open: the answer was
      // about the earlier one, which the alert no longer shows.
      if (answer != IDYES || asked != serial_) return;
      PassDecision(false);
    } else if (Checked(optActions(0))) {
      PassDecision(true);
    } else {
      ++questions_;
      page_parts::ShowMessage(form_, kChooseReminder, MB_OK | MB_ICONINFORMATION);
      --questions_;
      if (dying_) delete this;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(SystemChangeAlert.Confirm)");
  }
}

void frmSystemChangeAlert::PassDecision(bool blnRemoveOnly) {
  const bool remember = Checked(parts_->Child(L"chkRememberAction"));
  SystemChangesWindow().RemoveChangeEx(kind_, index_, name_, application_, blnRemoveOnly, remember);
  Unload();
}

void frmSystemChangeAlert::Locate() {
  basHelper::ShowInExplorer(basHelper2::CommandLineToFilePath(application_, true));
}

void frmSystemChangeAlert::Report() {
  MainWindow().ShowReportThreatEx(basHelper2::CommandLineToFilePath(application_, true));
  basHelper::FlashTaskbarButton(MainWindow().hWnd());
}

void frmSystemChangeAlert::ToolbarCommand(int32_t button) {
  switch (button) {
    case kConfirm:
      Confirm();
      break;
    case kLocate:
      Locate();
      break;
    case kReport:
      Report();
      break;
    case kClose:
      Unload();
      break;
    default:
      break;
  }
}

void frmSystemChangeAlert::KeyDown(int16_t& KeyCode, int16_t Shift) {
  if (Shift != 0) return;
  switch (KeyCode) {
    case VK_F5:
      Confirm();
      break;
    case 'L':
      Locate();
      break;
    case 'R':
      Report();
      break;
    default:
      return;
  }
  KeyCode = 0;
}

void frmSystemChangeAlert::Unload() {
  if (g_alert == this) g_alert = nullptr;
  // A decision comes inside a control's own message (the toolbar's click,
  // through hooks on it): the window and its parts go once that message is
  // done, never under it.
  if (form_ && IsWindow(form_)) {
    // The keyboard goes back to the owner before the alert goes, so no focus
    // is left on a window that is gone.
    HWND owner = GetWindow(form_, GW_OWNER);
    HWND focus = GetFocus();
    if (owner && (focus == form_ || IsChild(form_, focus))) SetActiveWindow(owner);
    ShowWindow(form_, SW_HIDE);
    if (PostMessageW(form_, kDestroy, 0, 0)) return;
  }
  delete this;
}

LRESULT CALLBACK frmSystemChangeAlert::FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<frmSystemChangeAlert*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  const bool mine = self && self->form_ == hwnd && self->parts_;
  switch (msg) {
    case kDestroy:
      if (self && g_alert != self) {
        if (self->questions_ > 0)
          self->dying_ = true;  // its question's caller ends it
        else
          delete self;
      }
      return 0;
    case WM_SIZE:
      if (mine) self->Arrange();
      break;
    case WM_KEYDOWN:
      if (mine && g_alert == self) {
        int16_t key = static_cast<int16_t>(wp);
        self->KeyDown(key, controls::GetShiftState());
        if (key == 0) return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      if (mine) {
        HDC dc = reinterpret_cast<HDC>(wp);
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lp));
        if (id == kLblDetect || id == kLblAction) SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        return list_dialogs::FaceColours(wp);
      }
      break;
    case WM_NCDESTROY:
      // The owner went and took the window with it: nothing of it is used again.
      if (self && self->form_ == hwnd) self->form_ = nullptr;
      break;
    case WM_CLOSE:
      if (self) {
        if (g_alert == self) self->Unload();
        return 0;
      }
      DestroyWindow(hwnd);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}
