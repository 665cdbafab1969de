// modMsgBox: the system message box with a count-down that closes it by
// itself, button captions of the caller's choosing, icons from files, and the
// box centred on its owner.
//
//   int32_t answer = modMsgBox::MsgBoxEx(L"将于 \\t 秒后自动确定。", owner, MB_YESNO, L"", 10);
//   // 6 (Yes), 7 (No), or 0 when the count-down ran out
//
// Every box keeps its own state, so a box opened from a timer or event while
// another counts down has its own texts and count-down. The text work is
// portable (tested natively); MsgBoxEx is Win32 only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace modMsgBox {

// The prompt with every two-character "\t" (backslash, lower-case t; not a
// tab character) replaced by the seconds in decimal.
std::wstring CountdownText(std::wstring_view prompt, int32_t seconds);

// One button caption to set: the button's result number and its caption.
struct ButtonCaption {
  int32_t button;
  std::wstring caption;
  bool operator==(const ButtonCaption&) const = default;
};
// The captions a box of these flags takes (the first rule whose test on the
// flag word holds decides; captions only when caption 1 and the other needed
// ones are not empty). Empty when nothing changes.
std::vector<ButtonCaption> CaptionPlan(int32_t flags, const std::wstring& caption1,
                                       const std::wstring& caption2,
                                       const std::wstring& caption3);

// The left and top that centre a box of this size on the owner's rectangle
// (halves cut toward zero).
struct BoxOrigin {
  int32_t left;
  int32_t top;
  bool operator==(const BoxOrigin&) const = default;
};
BoxOrigin CentreOn(int32_t owner_left, int32_t owner_top, int32_t owner_width,
                   int32_t owner_height, int32_t box_width, int32_t box_height);

#ifdef _WIN32
// The message box's text control and, on Windows, its icon control.
constexpr int kTextControl = 0xFFFF;
constexpr int kIconControl = 20;

// Shows the box and answers its result (1 OK ... 7 No), or 0 when the
// count-down closed it or when lngOwner is below 1 (nothing is shown). An
// empty title is the application's title; lngSeconds 0 or less: no
// count-down. strIconFile's first icon replaces the icon inside the box;
// strWindowIconFile (an icon file) becomes the box's window icon.
int32_t MsgBoxEx(const std::wstring& strPrompt, HWND lngOwner, int32_t lngFlags = MB_OK,
                 const std::wstring& strTitle = L"", int32_t lngSeconds = 0,
                 const std::wstring& strIconFile = L"", const std::wstring& strWindowIconFile = L"",
                 const std::wstring& strCaption1 = L"", const std::wstring& strCaption2 = L"",
                 const std::wstring& strCaption3 = L"");

// How long one second of the count-down lasts, in milliseconds: 1000 unless
// changed. Tests shorten it so a box left alone closes without their waiting
// the real seconds; the count shown and the answers stay the same. Answers
// the length it replaces; 0 leaves it unchanged.
uint32_t SetCountdownTick(uint32_t milliseconds);
#endif

}  // namespace modMsgBox
