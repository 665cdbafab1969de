// cSystray: one icon in the taskbar's notification area, its tip and balloon
// texts, and events for mouse actions on the icon and the life of its
// balloon. Each object owns a hidden window that receives the shell's
// notifications (callback message 0x200) through its window binding
// (controls/tray/tray_icon_thunks.h).
//
//   cSystray tray;
//   auto up = tray.MouseUp.Subscribe([](int16_t& button) { /* 1 left, 2 right, 4 middle */ });
//   tray.SysTrayIconFromHandle(icon);
//   tray.SetSysTrayToolTip(L"卫犀");
//   tray.SysTrayShow(true);
//   if (tray.IsBalloonCapable()) { tray.SetBalloonTitle(...); tray.BalloonShow(true, 5000); }
//
// The mapping of notification values to events and the field sizes are
// portable (tested natively); the object is Win32 only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <optional>

#include "controls/tray/tray_icon_thunks.h"
#include "foundation/event.h"
#endif

namespace controls {

// The generation of the shell's notify-icon record that a shell library of
// this major file version takes: 3 for 6 and later, 2 for 5, 1 before
// (tips of 64 characters, no balloons). A version that could not be read
// (below 0) takes the first record too.
int NotifyRecordVersion(int shell_major);

// The text as a record field of field_chars characters holds it, its zero
// included: cut to field_chars - 1, never between the halves of a pair.
std::wstring FitField(std::wstring_view text, size_t field_chars);

// A balloon's title or text as the shell is given it: every line ends in an
// ideographic space. The shell's balloon under Wine clips its widest line
// (the title or a line of the text) a few pixels short of its end, which cut
// the last character; the blank is what it clips now. Empty stays empty
// (an empty balloon is the hide request).
std::wstring PadBalloonLines(std::wstring_view text);

// Spaces cut from both ends.
std::wstring TrimSpaces(std::wstring_view text);

// What a notification value (the callback's lParam) raises.
enum class TrayEvent {
  kNone,
  kMouseMove,
  kMouseDown,
  kMouseUp,
  kMouseDblClick,
  kBalloonClose,
  kBalloonClick,
  kBalloonShow,
  kBalloonHide,
};
struct TrayNotice {
  TrayEvent event = TrayEvent::kNone;
  int16_t button = 0;        // 1 left, 2 right, 4 middle (mouse buttons)
  bool ends_balloon = false;  // 0x403, 0x404, 0x405 stop the balloon timer
};
TrayNotice ClassifyTrayNotification(uint32_t value);

}  // namespace controls

#ifdef _WIN32

class cSystray {
 public:
  // The shell call (Shell_NotifyIconW), replaceable to record what is sent.
  using ShellNotify = std::function<BOOL(DWORD dwMessage, NOTIFYICONDATAW& data)>;
  static constexpr UINT kCallbackMessage = 0x200;

  // shell_major: the shell library's major version; read from shell32.dll
  // when not given.
  explicit cSystray(ShellNotify notify = {}, std::optional<int> shell_major = std::nullopt);
  ~cSystray();
  cSystray(const cSystray&) = delete;
  cSystray& operator=(const cSystray&) = delete;

  // The forward procedure, called with every notification value (as the
  // message) and ExtraParam (as wParam); nullptr for none.
  void SetProc(WNDPROC lpfnProc) { forward_ = lpfnProc; }
  HWND lHWnd() const { return hidden_; }
  int32_t ExtraParam() const { return extra_; }
  void SetExtraParam(int32_t value) { extra_ = value; }

  // True adds the icon, or modifies it when shown; false removes it.
  void SysTrayShow(bool bShow);
  // Shows or hides the balloon; false when the shell takes no balloons.
  // lTimeout: milliseconds after the shell shows it, -1 for none of our own.
  bool BalloonShow(bool bShow, int32_t lTimeout = -1, bool bNoSound = false);
  bool IsBalloonCapable() const;
  // Brings the hidden window to the foreground (before a tray menu pops up).
  void BeforePopup();

  // The icon given belongs to the caller.
  void SysTrayIconFromHandle(HICON hIcon);
  // The icon the tray shows (or shows once it is added).
  HICON SysTrayIcon() const { return icon_; }
  // 16 x 16 icons from an icon file or the program's resources (shared:
  // never destroyed by the object).
  bool SysTrayIconFromFile(const std::wstring& sFile);
  bool SysTrayIconFromRes(const wchar_t* sResName);
  // The large icon of that index from a program or library: the object's own.
  bool SysTrayIconFromCompRes(const std::wstring& sFile, int32_t lIndex);

  const std::wstring& SysTrayToolTip() const { return tip_; }
  void SetSysTrayToolTip(const std::wstring& sTip);
  int32_t BalloonIcon() const { return balloon_icon_; }
  void SetBalloonIcon(int32_t lIcon);
  const std::wstring& BalloonTitle() const { return balloon_title_; }
  void SetBalloonTitle(const std::wstring& sTitle);
  const std::wstring& BalloonText() const { return balloon_text_; }
  void SetBalloonText(const std::wstring& sText);
  const std::wstring& Key() const { return key_; }
  void SetKey(const std::wstring& sKey) { key_ = sKey; }

  // Whether the shell took the icon; the icon's identifier; the record size.
  bool Shown() const { return shown_; }
  UINT IconId() const { return nid_.uID; }
  DWORD RecordSize() const { return nid_.cbSize; }

  Event<> MouseMove;
  Event<int16_t&> MouseDown;
  Event<int16_t&> MouseUp;
  Event<int16_t&> MouseDblClick;
  Event<> BalloonClose;
  Event<> BalloonClick;
  // The event BalloonShow (the method has that name): the shell showed the balloon.
  Event<> BalloonShown;
  Event<> BalloonHide;

 private:
  void TrayWindowProc(bool bBefore, bool& bHandled, LRESULT& lReturn, HWND lng_hWnd, UINT uMsg,
                      WPARAM wParam, LPARAM lParam, LONG_PTR& lParamUser);
  void BalloonTimerProc(HWND hWnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime);
  BOOL Notify(DWORD message, UINT flags);
  // The add (or, refused, the modify of an icon still there) with the whole record.
  bool AddWhole();
  UINT WholeFlags();
  void KillBalloonTimer();
  void ReplaceIcon(HICON icon, bool own);

  ShellNotify notify_;
  controls::TrayThunks thunks_{L"cSystray"};
  NOTIFYICONDATAW nid_{};
  int record_version_ = 1;
  HWND hidden_ = nullptr;
  bool subclassed_ = false;
  UINT taskbar_created_ = 0;
  HICON icon_ = nullptr;      // shown by the record
  HICON own_icon_ = nullptr;  // extracted by the object, destroyed by it
  std::wstring tip_, balloon_title_, balloon_text_, key_;
  int32_t balloon_icon_ = 0;
  int32_t balloon_timeout_ = 0;
  bool balloon_timer_ = false;
  bool shown_ = false;
  WNDPROC forward_ = nullptr;
  int32_t extra_ = 0;
};

#endif
