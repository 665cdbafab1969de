/*
 * Builds a modeless form from plain Win32 child windows and finds them again by name. Show drops
 * any open form, Load creates the window and its controls, and Fill puts the chosen server's
 * values into them. Save reads the controls back, has update_server_rules check them and passes
 * the result to basUpdate. Button clicks reach these methods through FormProc, Enter and Esc
 * through a key hook. What belongs to one showing sits in parts_, which moves to closed_ on
 * unloading. The server's position has to be set before Show, because Load fills the fields from
 * it.
 */
#include "windows/export/dialog_common.h"
#include "windows/helpers/form_parts.h"
#include "windows/update_servers/update_options.h"

// after windows.h
#include <commctrl.h>

#include <map>
#include <string_view>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "controls/edit/key_filter.h"
#include "controls/frames/flat_border.h"
#include "controls/headers/header_banner.h"
#include "controls/images/picture.h"
#include "foundation/error_log.h"
#include "startup/command_line.h"
#include "update/update_servers.h"
#include "windows/update_servers/update_server_rules.h"
#include "windows/update_servers/update_servers_page.h"

namespace {

using controls::TwipsPerPixelX;
using controls::TwipsPerPixelY;

constexpr wchar_t kClass[] = L"KorvantaUpdateOptions";
constexpr wchar_t kProxyExample[] = L"代理服务器:端口";
// Layout in twips: the client area, the banner, the fields' panel.
constexpr float kClientWidth = 7440, kClientHeight = 4980;
// The panel starts 60 twips below the banner. Field positions count from kPanelTop, button
// positions from the top of the client area.
constexpr float kBannerHeight = 900, kPanelTop = 960;
constexpr float kFieldHeight = 375, kButtonTop = 4440;

using controls::PixelsX;
using controls::PixelsY;

using list_dialogs::ResourceIcon;

// The fields whose colour tells whether they can be typed in.
constexpr const wchar_t* kInfoFields[] = {L"txtTitle", L"txtServer", L"txtPort", L"txtInfoFile"};
// Fixed on a built-in server.
constexpr const wchar_t* kFixedFields[] = {L"txtServer", L"txtInfoFile", L"txtPort"};

}  // namespace

// What one showing of the form needs. The font has to outlive the windows that draw with it, since
// WM_SETFONT passes only a handle and no ownership.
struct frmUpdateOptions::Parts {
  HWND form = nullptr;
  controls::ControlHost host;
  ucHeader hdrMain;
  controls::OwnedFont font;
  HWND tips = nullptr;
  // Named child windows only. The handles are not owned here; Windows destroys the children
  // together with the form.
  std::map<std::wstring, HWND> controls;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  controls::InPlaceActiveObjectHook keys;
  ~Parts() {
    keys.Remove();
    borders.clear();
    if (tips) DestroyWindow(tips);
  }
};

frmUpdateOptions::frmUpdateOptions() = default;
// Unload only moves the parts to closed_; the destruction of that member then frees them.
frmUpdateOptions::~frmUpdateOptions() { Unload(); }

// Created on the first call and kept until the program ends. The server position and the reload
// flag survive from one showing to the next, so a caller sets both before Show.
frmUpdateOptions& UpdateOptionsDialog() {
  static frmUpdateOptions dialog;
  return dialog;
}

// parts_ alone is not proof of a live form: an owned window is destroyed with its owner, and
// parts_ can still be set then.
bool frmUpdateOptions::Loaded() const { return parts_ && IsWindow(parts_->form); }
HWND frmUpdateOptions::hwnd() const { return Loaded() ? parts_->form : nullptr; }

HWND frmUpdateOptions::Control(const std::wstring& name) const {
  if (!Loaded()) return nullptr;
  if (name == L"hdrMain") return parts_->hdrMain.hwnd();
  auto found = parts_->controls.find(name);
  return found == parts_->controls.end() ? nullptr : found->second;
}

// The buffer has one character more than the text for the terminating null, and the count returned
// by GetWindowTextW cuts it off again: "80" gives a buffer of 3, 2 copied, size 2. A missing
// control reads as empty text.
std::wstring frmUpdateOptions::Text(const wchar_t* name) const {
  HWND hwnd = Control(name);
  if (!hwnd) return L"";
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

void frmUpdateOptions::SetText(const wchar_t* name, const std::wstring& text) {
  if (HWND hwnd = Control(name)) SetWindowTextW(hwnd, text.c_str());
}

// A missing control counts as not ticked.
bool frmUpdateOptions::Ticked(const wchar_t* name) const {
  HWND hwnd = Control(name);
  return hwnd && SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void frmUpdateOptions::SetTicked(const wchar_t* name, bool on) {
  if (HWND hwnd = Control(name))
    SendMessageW(hwnd, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

void frmUpdateOptions::Focus(const wchar_t* name) {
  if (HWND hwnd = Control(name)) SetFocus(hwnd);
}

void frmUpdateOptions::Show(HWND owner) {
  Unload();
  Load(owner);
  if (!Loaded()) return;
  ShowWindow(parts_->form, SW_SHOW);
  SetForegroundWindow(parts_->form);
  // SetDefaults leaves the host alone, so for a new server the cursor starts in an empty field.
  Focus(L"txtServer");
}

// The window goes first, while parts_ is still set: DestroyWindow sends WM_DESTROY before it
// returns, and FormProc removes borders and key hook only if it finds the form in parts_. A second
// call finds parts_ empty and does nothing.
void frmUpdateOptions::Unload() {
  if (Loaded()) DestroyWindow(parts_->form);
  if (parts_) closed_ = std::move(parts_);
}

void frmUpdateOptions::Load(HWND owner) {
  closed_.reset();
  // Cleared before the window is created, so Modified speaks of the latest showing only, even if
  // that one fails to open.
  modified_ = false;
  // 1. A fixed dialog without minimise and maximise buttons, centred on its
  // owner; caption (the program title) and icon.
  HWND form = list_dialogs::OpenForm(kClass, FormProc, list_dialogs::kFixedDialog,
                                     list_dialogs::kFixedDialogEx, kClientWidth, kClientHeight,
                                     owner, this);
  // parts_ is still empty here because Show unloaded first; Loaded then returns false and Show
  // stops.
  if (!form) return;
  Parts& p = form_parts::Make(parts_, form);
  list_dialogs::SetFormIcons(form, 309);

  p.font = controls::MakeDialogFont(form);

  // The banner.
  p.hdrMain.Create(p.host, L"hdrMain", 0, 0, kClientWidth, kBannerHeight);
  p.hdrMain.SetTitle(L"智能更新选项");
  p.hdrMain.SetDescripton(L"请根据您的实际情况配置智能更新网络连接设置");
  p.hdrMain.SetLogo({L"", mDeclares::IconToPicture(CopyIcon(ResourceIcon(309, 32)))});

  // Places from here on are relative to the fields' panel (except the buttons).
  auto add = [&](const wchar_t* cls, const wchar_t* name, const wchar_t* text, DWORD style,
                 float x, float y, float w, float h, bool on_panel = true) {
    // Example: the host field has y = 480, so its top is 960 + 480 = 1440 twips, which is 96
    // pixels at 96 DPI.
    const float top_twips = on_panel ? kPanelTop + y : y;
    // The view makes this a comparison of characters; == on the two pointers would compare
    // addresses.
    const DWORD ex_style = std::wstring_view(cls) == L"Edit" ? WS_EX_CLIENTEDGE : 0;
    // No control ID is passed (the null before the module handle), so FormProc has to tell the
    // controls apart by window handle.
    HWND hwnd = CreateWindowExW(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, PixelsX(x),
                                PixelsY(top_twips), PixelsX(w), PixelsY(h), form, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return hwnd;
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(p.font.get()), FALSE);
    // Captions come without a name and stay out of the map, so Control cannot find them.
    if (name) {
      controls::SetControlName(hwnd, name);
      p.controls[name] = hwnd;
    }
    return hwnd;
  };
  auto label = [&](const wchar_t* text, float x, float y) {
    // Shifts the caption against its field. For the title: left edge 60 - 60 = 0, width 900, so
    // the right-aligned text ends 60 twips before the field at 960.
    add(L"Static", nullptr, text, SS_RIGHT, x - 60, y + 60, 900, 300);
  };
  auto field = [&](const wchar_t* caption, float label_x, const wchar_t* name, float x, float y,
                   float w, DWORD extra = 0) {
    label(caption, label_x, y);
    return add(L"Edit", name, L"", ES_AUTOHSCROLL | WS_TABSTOP | extra, x, y, w,
               kFieldHeight);
  };
  // Dialog navigation follows the order in which child windows were created, so the order of these
  // calls is also the Tab order.
  field(L"名称：", 60, L"txtTitle", 960, 0, 6090);
  field(L"服务器：", 60, L"txtServer", 960, 480, 4290);
  HWND port = field(L"端口：", 5280, L"txtPort", 6120, 480, 930);
  // Five characters are enough for the highest port, 65535. The limit still lets letters or 99999
  // in, so the text needs the check in Save.
  SendMessageW(port, EM_SETLIMITTEXT, 5, 0);
  // Stays for a new server, because SetDefaults does not touch the port; for an existing one Fill
  // replaces it.
  SetWindowTextW(port, L"80");
  field(L"信息文件：", 60, L"txtInfoFile", 960, 960, 6090);
  HWND proxy = field(L"代理：", 60, L"txtProxy", 960, 1440, 6090);
  // Fill overwrites this at the end of Load, with the server's own proxy or with empty text; it
  // remains only if reading the server fails before that.
  SetWindowTextW(proxy, kProxyExample);
  // Without SS_NOTIFY a static control sends no STN_CLICKED, and a click would not reach
  // InsertProxyExample.
  HWND picture = add(L"Static", L"picProxy", L"", SS_ICON | SS_NOTIFY | SS_CENTERIMAGE, 7080,
                     1440 + 60, 300, 300);
  SendMessageW(picture, STM_SETICON, reinterpret_cast<WPARAM>(ResourceIcon(310, 16)), 0);
  field(L"用户：", 60, L"txtUserName", 960, 1920, 2600);
  // ES_PASSWORD masks the display only; Text still returns the characters typed.
  field(L"密码：", 3600, L"txtPassword", 4440, 1920, 2600, ES_PASSWORD);
  field(L"说明：", 60, L"txtDescription", 960, 2400, 6090);
  // An automatic check box toggles itself, so FormProc has no branch for it and Save simply reads
  // its state.
  add(L"Button", L"chkInUse", L"启用", BS_AUTOCHECKBOX | WS_TABSTOP, 960, 2880, 1000, 330);
  add(L"Button", L"chkUseIESettings",
      L"使用IE设置(强烈推荐，只要您的浏览器能访问互联网，就能进行升级)",
      BS_AUTOCHECKBOX | BS_MULTILINE | BS_TOP | WS_TABSTOP, 2040, 2880, 5010, 600);
  add(L"Button", L"cmdDefault", L"默认属性(&D)", BS_PUSHBUTTON | WS_TABSTOP, 240, kButtonTop,
      1500, kFieldHeight, false);
  add(L"Button", L"cmdSave", L"保存(&O)", BS_DEFPUSHBUTTON | WS_TABSTOP, 4440, kButtonTop, 1215,
      kFieldHeight, false);
  add(L"Button", L"cmdExit", L"取消(&C)", BS_PUSHBUTTON | WS_TABSTOP, 5760, kButtonTop, 1215,
      kFieldHeight, false);

  // The proxy picture's tip.
  p.tips = list_dialogs::MakeToolTips(form);
  list_dialogs::AddToolTip(p.tips, form, picture, L"点击这里插入例子代理");

  // Enter saves and Esc cancels wherever the focus is in the dialog.
  p.keys.Install(form, [this](const MSG& msg) {
    if (msg.message != WM_KEYDOWN) return false;
    if (msg.wParam == VK_RETURN) {
      Save();
      return true;
    }
    if (msg.wParam == VK_ESCAPE) {
      Cancel();
      return true;
    }
    return false;
  });

  basHelper::ApplyFlatBorders(form, p.borders, true);
  // Has to come last: SetText skips a control that does not exist yet without reporting it.
  Fill();
}

void frmUpdateOptions::Fill() {
  // A new server has no stored entry to read. Returning here also leaves host, path and port open
  // for typing.
  if (update_server_ == -1) {
    SetDefaults();
    return;
  }
  // Stays false when reading the server throws: the error is logged, the form remains open and the
  // fixed fields can be edited.
  bool fixed = false;
  try {
    const cUpdateServer& s = basUpdate::UpdateServer(update_server_);
    SetText(L"txtTitle", s.strTitle);
    SetText(L"txtServer", s.strServer);
    SetText(L"txtPort", std::to_wstring(s.lngPort));
    SetText(L"txtInfoFile", s.strURL);
    SetText(L"txtProxy", s.strProxy);
    SetText(L"txtUserName", s.strUserName);
    SetText(L"txtPassword", s.strPassword);
    SetText(L"txtDescription", s.strDescription);
    SetTicked(L"chkInUse", s.blnInUse);
    SetTicked(L"chkUseIESettings", s.blnUseIEConfigs);
    fixed = s.blnDefault;
  } catch (...) {
    basCoreEngine::LogCaught(L"(UdateServer.Load)");
  }
  // A built-in server's host, path and port stay as they are (read-only
  // edits take the button-face colour in WM_CTLCOLORSTATIC).
  for (const wchar_t* name : kFixedFields)
    if (HWND hwnd = Control(name)) SendMessageW(hwnd, EM_SETREADONLY, fixed, 0);
}

// Runs for a new server and on the button's click. Host, port, user and password keep what they
// hold. The title takes the next number: with three servers in the list it ends in #4.
void frmUpdateOptions::SetDefaults() {
  if (!Loaded()) return;
  const std::wstring title =
      L"更新服务器#" + std::to_wstring(basUpdate::UpdateServers().size() + 1);
  SetText(L"txtTitle", title);
  SetText(L"txtDescription", title);
  SetText(L"txtInfoFile", L"/KorvantaUpdateInfo.zip");
  SetTicked(L"chkInUse", true);
  SetTicked(L"chkUseIESettings", true);
  SetText(L"txtProxy", L"");
}

void frmUpdateOptions::InsertProxyExample() { SetText(L"txtProxy", kProxyExample); }

void frmUpdateOptions::Cancel() {
  // Posted, not sent, so the click or key handler that called this returns before the window
  // starts to close.
  if (Loaded()) PostMessageW(parts_->form, WM_CLOSE, 0, 0);
}

void frmUpdateOptions::Save() {
  if (!Loaded()) return;
  try {
    update_server_rules::ServerFields fields{Text(L"txtTitle"), Text(L"txtServer"),
                                             Text(L"txtPort"), Text(L"txtInfoFile"),
                                             Ticked(L"chkInUse")};
    // CheckServerFields may change the host in fields. The typed text is kept to notice that, and
    // a changed host goes back into its field even when the check fails, so the user sees the
    // value that was judged.
    const std::wstring typed_host = fields.strServer;
    const auto check = update_server_rules::CheckServerFields(fields, update_server_,
                                                              basUpdate::UpdateServers());
    if (fields.strServer != typed_host) SetText(L"txtServer", fields.strServer);
    using update_server_rules::FieldCheck;
    if (check != FieldCheck::kPassed) {
      static const std::map<FieldCheck, const wchar_t*> kFocus = {
          {FieldCheck::kTitle, L"txtTitle"},
          {FieldCheck::kServer, L"txtServer"},
          {FieldCheck::kPort, L"txtPort"},
          {FieldCheck::kInfoFile, L"txtInfoFile"}};
      update_server_messages::Show(parts_->form, update_server_rules::CheckMessage(check),
                                   MB_ICONINFORMATION);
      // After the box: closing it hands the focus back to the form itself.
      if (auto found = kFocus.find(check); found != kFocus.end()) Focus(found->second);
      return;
    }
    // A new server is not built-in; an existing one keeps the flag it has, since the dialog offers
    // no control for it.
    bool is_default = false;
    if (update_server_ != -1) is_default = basUpdate::UpdateServer(update_server_).blnDefault;
    // Reached only after kPassed, so the port text has been through the check before PortNumber
    // converts it.
    basUpdate::SaveUpdateServer(update_server_, fields.strTitle, fields.strServer,
                                update_server_rules::PortNumber(fields.strPort), fields.strURL,
                                fields.blnInUse, is_default, Ticked(L"chkUseIESettings"),
                                Text(L"txtDescription"), Text(L"txtUserName"),
                                Text(L"txtPassword"), Text(L"txtProxy"));
    // Set once the write has returned. If the write throws, this is skipped and the dialog stays
    // open with its fields; if the reload below throws, Modified is already true.
    modified_ = true;
    if (need_update_) UpdateServersPage().LoadUpdateServersToUI();
    Unload();
  } catch (...) {
    basCoreEngine::LogCaught(L"(UdateServer.Save)");
  }
}

LRESULT CALLBACK frmUpdateOptions::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmUpdateOptions*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // False until Load has stored the form in parts_, so messages sent during creation get the
  // default handling.
  const bool mine = self && self->parts_ && self->parts_->form == hwnd;
  switch (msg) {
    case WM_COMMAND: {
      if (!mine) break;
      const HWND from = reinterpret_cast<HWND>(lParam);
      // BN_CLICKED and STN_CLICKED are both 0, so it is the sender's handle that separates the
      // branches below.
      const UINT code = HIWORD(wParam);
      // Dialog key handling reports Enter and Esc as IDOK and IDCANCEL. No child carries these
      // IDs, so such a command comes without a window handle.
      if (LOWORD(wParam) == IDOK && !from) {
        self->Save();
      } else if (LOWORD(wParam) == IDCANCEL && !from) {
        self->Cancel();
      } else if (code == BN_CLICKED && from == self->Control(L"cmdSave")) {
        self->Save();
      } else if (code == BN_CLICKED && from == self->Control(L"cmdExit")) {
        self->Cancel();
      } else if (code == BN_CLICKED && from == self->Control(L"cmdDefault")) {
        self->SetDefaults();
      } else if (code == STN_CLICKED && from == self->Control(L"picProxy")) {
        self->InsertProxyExample();
      }
      // Save may have unloaded the form by now, so nothing after the branches may use parts_.
      return 0;
    }
    // An edit asks for its colours with WM_CTLCOLOREDIT while it can be typed in and with
    // WM_CTLCOLORSTATIC once it is read-only, so both are needed. Captions and the other fields
    // match no name and get the default colours.
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      if (!mine) break;
      const HWND from = reinterpret_cast<HWND>(lParam);
      for (const wchar_t* name : kInfoFields) {
        if (from != self->Control(name)) continue;
        const bool read_only = (GetWindowLongPtrW(from, GWL_STYLE) & ES_READONLY) != 0;
        const int colour = read_only ? COLOR_BTNFACE : COLOR_INFOBK;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, GetSysColor(colour));
        SetTextColor(dc, GetSysColor(read_only ? COLOR_BTNTEXT : COLOR_INFOTEXT));
        // A system colour brush belongs to Windows and must not be deleted.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(colour));
      }
      break;
    }
    case WM_CLOSE:
      if (mine) return list_dialogs::CloseForm(hwnd, self);
      break;
    case WM_DESTROY:
      if (mine) {
        // WM_DESTROY reaches the form before its children are destroyed, so the borders are
        // released while the windows they were made for still exist.
        self->parts_->borders.clear();
        // The window's handle may be given to a later window: its key filter
        // must not outlive it.
        self->parts_->keys.Remove();
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
