// Placing a window where it already stands asks nothing of it; a window
// elsewhere, or asked for another place, moves as MoveWindow moves it (a
// twin moved by the platform's own call is the oracle), combo boxes included.
#include <gtest/gtest.h>

#include <string>

#include "controls/base/window_place.h"
#include "controls/subclass/subclass_core.h"
#include "support/gui_support.h"

namespace {

// Notes whether the window was asked to move or size since it was last reset.
struct MoveWatch {
  bool asked = false;
  subclass_core::Hook* hook = nullptr;

  explicit MoveWatch(HWND hwnd) { hook = subclass_core::Install(hwnd, Proc, this); }
  ~MoveWatch() {
    if (hook) subclass_core::Remove(hook);
  }
  static LRESULT Proc(void* owner, HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_WINDOWPOSCHANGING) static_cast<MoveWatch*>(owner)->asked = true;
    if (m == WM_NCDESTROY) static_cast<MoveWatch*>(owner)->hook = nullptr;
    return subclass_core::CallNext(h, m, w, l);
  }
};

RECT InParent(HWND hwnd) {
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

RECT Dropped(HWND combo) {
  RECT rc{};
  SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&rc));
  return rc;
}

bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

HWND Child(HWND parent, const wchar_t* cls, DWORD style) {
  return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 5, 5, 50, 20, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

struct Kind {
  const wchar_t* cls;
  DWORD style;
  int height;  // asked for; a drop-down combo keeps its own and drops this far
};

TEST(PlaceWindow, AskedForItsOwnPlaceAWindowIsLeftAloneElseItMovesAsMoveWindowMovesIt) {
  testing_support::TestWindow form(nullptr, L"Korvanta test", WS_POPUP | WS_BORDER, 400, 300);
  const Kind kinds[] = {{L"Static", 0, 24},
                        {L"Edit", ES_MULTILINE, 60},
                        {L"ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL, 200},
                        {L"ComboBox", CBS_DROPDOWN | WS_VSCROLL, 150}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(std::wstring(k.cls) + L" " + std::to_wstring(k.style));
    HWND ours = Child(form.hwnd(), k.cls, k.style);
    HWND twin = Child(form.hwnd(), k.cls, k.style);
    ASSERT_TRUE(ours && twin);
    MoveWatch watch(ours);
    ASSERT_TRUE(watch.hook);

    // A new place: the same rectangle (and drop-down) as the platform's call.
    ASSERT_TRUE(controls::PlaceWindow(ours, 20, 30, 180, k.height));
    MoveWindow(twin, 20, 30, 180, k.height, TRUE);
    EXPECT_TRUE(watch.asked);
    EXPECT_TRUE(Same(InParent(ours), InParent(twin)));
    EXPECT_TRUE(Same(Dropped(ours), Dropped(twin)));

    // The same place again: nothing asked of the window, nothing changed.
    watch.asked = false;
    ASSERT_TRUE(controls::PlaceWindow(ours, 20, 30, 180, k.height));
    EXPECT_FALSE(watch.asked);
    EXPECT_TRUE(Same(InParent(ours), InParent(twin)));

    // Moved by someone else, then asked for the old place: it goes back.
    MoveWindow(ours, 60, 70, 90, 22, TRUE);
    watch.asked = false;
    ASSERT_TRUE(controls::PlaceWindow(ours, 20, 30, 180, k.height));
    EXPECT_TRUE(watch.asked);
    EXPECT_TRUE(Same(InParent(ours), InParent(twin)));

    // Another width: it moves again.
    ASSERT_TRUE(controls::PlaceWindow(ours, 20, 30, 160, k.height));
    MoveWindow(twin, 20, 30, 160, k.height, TRUE);
    EXPECT_TRUE(Same(InParent(ours), InParent(twin)));
    DestroyWindow(ours);
    DestroyWindow(twin);
  }
}

TEST(SizeWindow, KeepsThePlaceAndLeavesAWindowOfThatSizeAlone) {
  testing_support::TestWindow form(nullptr, L"Korvanta test", WS_POPUP | WS_BORDER, 400, 300);
  HWND ours = Child(form.hwnd(), L"Static", 0);
  MoveWatch watch(ours);
  ASSERT_TRUE(controls::SizeWindow(ours, 120, 40));
  EXPECT_TRUE(watch.asked);
  EXPECT_TRUE(Same(InParent(ours), RECT{5, 5, 125, 45}));
  watch.asked = false;
  ASSERT_TRUE(controls::SizeWindow(ours, 120, 40));
  EXPECT_FALSE(watch.asked);
}

}  // namespace
