// The form pieces the dialogs share: a class registers once and keeps its
// first procedure, the dialog font is the 9-point Chinese font of the
// screen (the platform's own font of those values is the oracle), a form is
// centred on a shown owner and otherwise on the screen, never off its top
// left, and an owned font is deleted when it is replaced or its holder goes.
#include <gtest/gtest.h>

#include "controls/base/form_window.h"

namespace {

LRESULT CALLBACK FirstProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProcW(h, m, w, l);
}
LRESULT CALLBACK SecondProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProcW(h, m, w, l);
}

TEST(FormWindowTest, AClassRegistersOnceWithItsFirstProcedureAndIcon) {
  constexpr wchar_t kName[] = L"KorvantaFormWindowTestClass";
  HICON icon = LoadIconW(nullptr, IDI_INFORMATION);
  ASSERT_TRUE(controls::RegisterFormClass(kName, FirstProc, icon));
  EXPECT_TRUE(controls::RegisterFormClass(kName, SecondProc));  // found, not made again
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), kName, &wc));
  EXPECT_EQ(wc.lpfnWndProc, &FirstProc);
  EXPECT_EQ(wc.hIcon, icon);
  EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  EXPECT_EQ(wc.hCursor, LoadCursorW(nullptr, IDC_ARROW));
  UnregisterClassW(kName, GetModuleHandleW(nullptr));
}

TEST(FormWindowTest, TheDialogFontIsNinePointsInTheChineseSetBoldOnRequest) {
  HDC screen = GetDC(nullptr);
  const int height = -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  for (bool bold : {false, true}) {
    SCOPED_TRACE(bold);
    HFONT font = controls::MakeDialogFont(nullptr, bold);
    ASSERT_NE(font, nullptr);
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(font, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
    EXPECT_EQ(lf.lfHeight, height);
    EXPECT_EQ(lf.lfWeight, bold ? FW_BOLD : FW_NORMAL);
    EXPECT_EQ(lf.lfCharSet, GB2312_CHARSET);
    EXPECT_EQ(lf.lfFaceName[0], L'\0');
    DeleteObject(font);
  }
}

struct CentreCase {
  const char* what;
  RECT owner;     // the owner's frame on the screen
  int show;       // how the owner is shown (SW_HIDE: not at all)
  bool on_owner;  // centred on the owner, not the screen
};

TEST(FormWindowTest, AFormIsCentredOnAShownOwnerElseOnTheScreenAndKeptOnIt) {
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  const CentreCase cases[] = {
      {"shown owner", {100, 80, 500, 380}, SW_SHOWNOACTIVATE, true},
      {"hidden owner", {100, 80, 500, 380}, SW_HIDE, false},
      {"minimised owner", {100, 80, 500, 380}, SW_SHOWMINNOACTIVE, false},
  };
  const int width = 200, height = 100;
  for (const CentreCase& c : cases) {
    SCOPED_TRACE(c.what);
    HWND owner = CreateWindowExW(WS_EX_TOOLWINDOW, L"Static", L"", WS_POPUP, c.owner.left,
                                 c.owner.top, c.owner.right - c.owner.left,
                                 c.owner.bottom - c.owner.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    ShowWindow(owner, c.show);
    RECT frame{};
    GetWindowRect(owner, &frame);
    if (!c.on_owner) frame = {0, 0, sw, sh};
    const POINT at = controls::CentredOn(owner, width, height);
    EXPECT_EQ(at.x, frame.left + (frame.right - frame.left - width) / 2);
    EXPECT_EQ(at.y, frame.top + (frame.bottom - frame.top - height) / 2);
    DestroyWindow(owner);
  }
  // Larger than the screen: its corner stays on it.
  const POINT big = controls::CentredOn(nullptr, sw + 400, sh + 300);
  EXPECT_EQ(big.x, 0);
  EXPECT_EQ(big.y, 0);
}

TEST(FormWindowTest, AnOwnedFontIsDeletedWhenReplacedAndWithItsHolder) {
  HFONT first = controls::MakeDialogFont(nullptr);
  HFONT second = controls::MakeDialogFont(nullptr, true);
  {
    controls::OwnedFont font;
    EXPECT_EQ(static_cast<HFONT>(font), nullptr);
    font = first;
    font = first;  // the same font again stays
    EXPECT_EQ(GetObjectType(first), static_cast<DWORD>(OBJ_FONT));
    font = second;
    EXPECT_EQ(GetObjectType(first), 0u);
    EXPECT_EQ(font.get(), second);
    EXPECT_EQ(GetObjectType(second), static_cast<DWORD>(OBJ_FONT));
  }
  EXPECT_EQ(GetObjectType(second), 0u);
}

}  // namespace
