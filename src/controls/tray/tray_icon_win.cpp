/*
 * Implements the tray icon on top of one notify record, nid_, that every shell call reuses. The
 * setters keep their values in members and write them into the record, and Notify marks which
 * fields the shell should read. The shell answers through the hidden window: TrayWindowProc
 * classifies the value, raises the event, and starts or stops the balloon timer. The whole record
 * is sent again when the icon is added, including after the taskbar has been recreated.
 */
#include <atomic>
#include <vector>

#include "controls/tray/tray_icon.h"

namespace {

// The major file version of the shell library; -1 when it cannot be read.
int ShellMajorVersion() {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(L"shell32.dll", &ignored);
  if (!size) return -1;
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(L"shell32.dll", 0, size, data.data())) return -1;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The root block holds the fixed version data. The pointer leads into the data buffer, so it is
  // read before the buffer goes away.
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
      length < sizeof(VS_FIXEDFILEINFO))
    return -1;
  // The high word is the major number: 0x00060001 gives 6.
  return static_cast<int>(HIWORD(info->dwFileVersionMS));
}

// The icon identifier: a counter, so every object of the process has its own.
std::atomic<UINT> next_icon_id{1};

// Clears the whole field before copying, so nothing of a longer earlier text remains. chars may be
// smaller than the array when the record version in use has a shorter field, and FitField leaves
// room for the zero.
template <size_t N>
void WriteField(wchar_t (&field)[N], const std::wstring& text, size_t chars = N) {
  const std::wstring fitted = controls::FitField(text, chars);
  std::fill(std::begin(field), std::end(field), L'\0');
  std::copy(fitted.begin(), fitted.end(), field);
}

}  // namespace

cSystray::cSystray(ShellNotify notify, std::optional<int> shell_major)
    : notify_(notify ? std::move(notify) : [](DWORD message, NOTIFYICONDATAW& data) {
        return Shell_NotifyIconW(message, &data);
      }) {
  record_version_ = controls::NotifyRecordVersion(shell_major ? *shell_major : ShellMajorVersion());
  // The size tells the shell which generation of the record it is given, so it has to agree with
  // record_version_, which also decides the tip length and whether balloons are used.
  nid_.cbSize = record_version_ >= 3   ? NOTIFYICONDATAW_V3_SIZE
                : record_version_ == 2 ? NOTIFYICONDATAW_V2_SIZE
                                       : NOTIFYICONDATAW_V1_SIZE;
  // An ordinary top-level window that is never made visible. A message-only window would not
  // receive the TaskbarCreated broadcast.
  hidden_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  nid_.hWnd = hidden_;
  nid_.uID = next_icon_id.fetch_add(1);
  nid_.uCallbackMessage = kCallbackMessage;
  if (hidden_)
    subclassed_ = thunks_.ssc_Subclass(
        hidden_, 0,
        [this](bool bBefore, bool& bHandled, LRESULT& lReturn, HWND lng_hWnd, UINT uMsg,
               WPARAM wParam, LPARAM lParam, LONG_PTR& lParamUser) {
          TrayWindowProc(bBefore, bHandled, lReturn, lng_hWnd, uMsg, wParam, lParam, lParamUser);
        },
        true);
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  if (subclassed_) {
    // Messages can be added only once the window is bound. Timing 2 is the after table, so the
    // STATIC procedure sees the message first.
    thunks_.ssc_AddMsg(hidden_, kCallbackMessage, 2);
    if (taskbar_created_) thunks_.ssc_AddMsg(hidden_, taskbar_created_, 2);
  }
}

// The icon is removed from the shell while its window still exists, and only then is an extracted
// icon destroyed. The binding is released before DestroyWindow, so the handler does not run during
// the window's destruction. The last call drops timers that SysTrayShow left because the icon was
// not shown.
cSystray::~cSystray() {
  SysTrayShow(false);
  if (own_icon_) DestroyIcon(own_icon_);
  thunks_.ssc_Terminate();
  if (hidden_) DestroyWindow(hidden_);
  thunks_.FreeCallbacks();
}

BOOL cSystray::Notify(DWORD message, UINT flags) {
  nid_.uFlags = flags;
  return notify_(message, nid_);
}

// Fills the record's icon and tip from the members and returns the flags for what is set. Without
// an icon or a tip the flag is left out, so the shell does not read that field.
UINT cSystray::WholeFlags() {
  UINT flags = NIF_MESSAGE;
  if (icon_) {
    flags |= NIF_ICON;
    nid_.hIcon = icon_;
  }
  if (!tip_.empty()) {
    flags |= NIF_TIP;
    WriteField(nid_.szTip, tip_, record_version_ == 1 ? 64 : 128);
  }
  return flags;
}

// The modify is tried only while shown_ is true. On a first show just the add counts; after
// TaskbarCreated, shown_ is still true, so a shell that kept the icon can take the modify instead.
bool cSystray::AddWhole() {
  nid_.uTimeout = 3;
  const UINT flags = WholeFlags();
  // An icon the shell still holds refuses the add and takes the modify.
  return Notify(NIM_ADD, flags) || (shown_ && Notify(NIM_MODIFY, flags));
}

void cSystray::SysTrayShow(bool bShow) {
  if (bShow) {
    if (!shown_) {
      shown_ = AddWhole();
    } else if (!Notify(NIM_MODIFY, WholeFlags())) {
      // The shell no longer holds the icon (it restarted unnoticed): add it again.
      shown_ = false;
      shown_ = AddWhole();
    }
    return;
  }
  if (!shown_) return;
  // Stopped before the delete, as a later tick would send a balloon request for an icon that is
  // gone.
  KillBalloonTimer();
  Notify(NIM_DELETE, 0);
  shown_ = false;
}

bool cSystray::IsBalloonCapable() const { return record_version_ > 1; }

// An empty balloon is sent first to take down one that is still up, then the stored texts are
// written and sent. The timeout is only stored here; the timer starts in TrayWindowProc when the
// shell reports the balloon as shown. True means that balloons are supported, not that the shell
// accepted the request.
bool cSystray::BalloonShow(bool bShow, int32_t lTimeout, bool bNoSound) {
  if (!IsBalloonCapable()) return false;
  nid_.szInfo[0] = L'\0';
  nid_.szInfoTitle[0] = L'\0';
  Notify(NIM_MODIFY, NIF_INFO);
  KillBalloonTimer();
  if (!bShow) return true;
  balloon_timeout_ = lTimeout;
  WriteField(nid_.szInfo, controls::PadBalloonLines(balloon_text_));
  WriteField(nid_.szInfoTitle, controls::PadBalloonLines(balloon_title_));
  nid_.dwInfoFlags = static_cast<DWORD>(balloon_icon_) | (bNoSound ? NIIF_NOSOUND : 0);
  Notify(NIM_MODIFY, NIF_INFO);
  return true;
}

void cSystray::SetBalloonIcon(int32_t lIcon) {
  if (!IsBalloonCapable()) return;
  balloon_icon_ = lIcon;
  nid_.dwInfoFlags = static_cast<DWORD>(lIcon);
  Notify(NIM_MODIFY, NIF_TIP | NIF_INFO);
}

// The title is kept unpadded and only the record gets the padded form, so BalloonTitle returns
// what was set and BalloonShow can pad it afresh. With the first record version nothing is stored.
void cSystray::SetBalloonTitle(const std::wstring& sTitle) {
  if (!IsBalloonCapable()) return;
  balloon_title_ = sTitle;
  WriteField(nid_.szInfoTitle, controls::PadBalloonLines(sTitle));
  Notify(NIM_MODIFY, NIF_TIP | NIF_INFO);
}

void cSystray::SetBalloonText(const std::wstring& sText) {
  if (!IsBalloonCapable()) return;
  balloon_text_ = sText;
  WriteField(nid_.szInfo, controls::PadBalloonLines(sText));
  Notify(NIM_MODIFY, NIF_TIP | NIF_INFO);
}

void cSystray::SetSysTrayToolTip(const std::wstring& sTip) {
  tip_ = controls::TrimSpaces(sTip);
  // tip_ keeps the full trimmed text and only the record is cut, to 63 characters with the first
  // version and 127 otherwise.
  WriteField(nid_.szTip, tip_, record_version_ == 1 ? 64 : 128);
  // Refused while the icon is not shown: the tip then goes with the add.
  Notify(NIM_MODIFY, NIF_TIP);
}

// Without the foreground window, a popup menu would not close when the user clicks elsewhere.
void cSystray::BeforePopup() { SetForegroundWindow(hidden_); }

void cSystray::SysTrayIconFromHandle(HICON hIcon) {
  icon_ = hIcon;
  nid_.hIcon = hIcon;
  // While the icon is not shown the handle just waits in icon_, and WholeFlags sends it with the
  // add.
  if (shown_) Notify(NIM_MODIFY, NIF_ICON);
}

// The shell is given the new icon before the old one is destroyed, so the record never names a
// destroyed handle. The comparison protects an icon that is set again, and only one extracted by
// the object is remembered for destruction.
void cSystray::ReplaceIcon(HICON icon, bool own) {
  HICON old_own = own_icon_;
  SysTrayIconFromHandle(icon);
  own_icon_ = own ? icon : nullptr;
  if (old_own && old_own != icon) DestroyIcon(old_own);
}

bool cSystray::SysTrayIconFromFile(const std::wstring& sFile) {
  HICON icon = static_cast<HICON>(LoadImageW(nullptr, sFile.c_str(), IMAGE_ICON, 16, 16,
                                             LR_SHARED | LR_LOADMAP3DCOLORS | LR_LOADFROMFILE));
  // A failed load leaves the current icon and its ownership unchanged.
  if (!icon) return false;
  ReplaceIcon(icon, false);
  return true;
}

bool cSystray::SysTrayIconFromRes(const wchar_t* sResName) {
  HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), sResName, IMAGE_ICON, 16,
                                             16, LR_SHARED | LR_LOADMAP3DCOLORS));
  if (!icon) return false;
  ReplaceIcon(icon, false);
  return true;
}

bool cSystray::SysTrayIconFromCompRes(const std::wstring& sFile, int32_t lIndex) {
  HICON icon = nullptr;
  if (ExtractIconExW(sFile.c_str(), lIndex, &icon, nullptr, 1) == 0 || !icon) return false;
  // ExtractIconExW hands the icon over to its caller, so it is marked as owned and destroyed on
  // replacement or with the object.
  ReplaceIcon(icon, true);
  return true;
}

void cSystray::KillBalloonTimer() {
  if (!balloon_timer_) return;
  // The identifier must be the same as in TrayWindowProc. Timer identifiers are separate for each
  // window, so the timer 2 of icon 1 does not collide with anything of icon 2.
  thunks_.KillCallbackTimer(hidden_, nid_.uID + 1);
  balloon_timer_ = false;
}

void cSystray::TrayWindowProc(bool bBefore, bool& bHandled, LRESULT& lReturn, HWND lng_hWnd,
                              UINT uMsg, WPARAM wParam, LPARAM lParam, LONG_PTR& lParamUser) {
  (void)bBefore, (void)bHandled, (void)lReturn, (void)wParam, (void)lParamUser;
  if (lng_hWnd == hidden_ && uMsg == kCallbackMessage) {
    const uint32_t value = static_cast<uint32_t>(lParam);
    const controls::TrayNotice notice = controls::ClassifyTrayNotification(value);
    if (notice.ends_balloon) KillBalloonTimer();
    // A local copy, because the mouse events take the button by reference; what a handler writes
    // to it is not read here.
    int16_t button = notice.button;
    switch (notice.event) {
      case controls::TrayEvent::kMouseMove: MouseMove.Raise(); break;
      case controls::TrayEvent::kMouseDown: MouseDown.Raise(button); break;
      case controls::TrayEvent::kMouseUp: MouseUp.Raise(button); break;
      case controls::TrayEvent::kMouseDblClick: MouseDblClick.Raise(button); break;
      case controls::TrayEvent::kBalloonClose: BalloonClose.Raise(); break;
      case controls::TrayEvent::kBalloonClick: BalloonClick.Raise(); break;
      case controls::TrayEvent::kBalloonHide: BalloonHide.Raise(); break;
      case controls::TrayEvent::kBalloonShow:
        // A timeout of -1 means no timer of our own, and the balloon's end is left to the shell
        // and the user.
        if (balloon_timeout_ != -1) {
          KillBalloonTimer();
          balloon_timer_ = thunks_.SetCallbackTimer(
                               hidden_, nid_.uID + 1, static_cast<UINT>(balloon_timeout_),
                               [this](HWND h, UINT m, UINT_PTR id, DWORD t) {
                                 BalloonTimerProc(h, m, id, t);
                               }) != 0;
        }
        BalloonShown.Raise();
        break;
      case controls::TrayEvent::kNone: break;
    }
    // Runs after the events and for every value, including those that raise none. The notification
    // value takes the place of the message number.
    if (forward_)
      CallWindowProcW(forward_, hidden_, value, static_cast<WPARAM>(static_cast<LONG_PTR>(extra_)),
                      0);
    return;
  }
  // A recreated taskbar has lost its icons, so one that was shown is added again, while a hidden
  // one stays hidden.
  if (uMsg == taskbar_created_ && shown_) shown_ = AddWhole();
}

// Hiding the balloon also kills the timer, so this repeating timer acts only once for each
// balloon.
void cSystray::BalloonTimerProc(HWND, UINT, UINT_PTR, DWORD) { BalloonShow(false, -1, false); }
