// A tool's mouse messages reach its tooltip window as TTM_RELAYEVENT, as the
// tooltip's own TTF_SUBCLASS would send them, without putting the tool in the
// platform's subclass chain (whose window property every message would read).
#include <gtest/gtest.h>

#include <commctrl.h>

#include <vector>

#include "controls/subclass/subclass_core.h"
#include "controls/subclass/tip_relay.h"
#include "support/gui_support.h"

namespace {

struct Relayed {
  std::vector<MSG> seen;
  static LRESULT Proc(void* owner, HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == TTM_RELAYEVENT && l) static_cast<Relayed*>(owner)->seen.push_back(*reinterpret_cast<MSG*>(l));
    return subclass_core::CallNext(h, m, w, l);
  }
};

TEST(TipRelay, MouseMovesAndPressesGoToTheTipsAndNothingElse) {
  testing_support::TestWindow form;
  HWND tool = CreateWindowExW(0, L"Static", L"工具", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 10, 10, 100,
                              40, form.hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
  HWND tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              form.hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(tool && tips);
  Relayed relayed;
  ASSERT_TRUE(subclass_core::Install(tips, Relayed::Proc, &relayed));
  ASSERT_TRUE(controls::RelayMouseToTips(tool, tips));

  const UINT mouse[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN,
                        WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP};
  for (UINT m : mouse) SendMessageW(tool, m, MK_LBUTTON, MAKELPARAM(7, 9));
  for (UINT m : {static_cast<UINT>(WM_KEYDOWN), static_cast<UINT>(WM_SETFOCUS),
                 static_cast<UINT>(WM_MOUSEWHEEL)})
    SendMessageW(tool, m, 0, 0);

  ASSERT_EQ(relayed.seen.size(), std::size(mouse));
  for (size_t i = 0; i < relayed.seen.size(); ++i) {
    EXPECT_EQ(relayed.seen[i].message, mouse[i]);
    EXPECT_EQ(relayed.seen[i].hwnd, tool);
    EXPECT_EQ(relayed.seen[i].wParam, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(relayed.seen[i].lParam, MAKELPARAM(7, 9));
  }
  // Not in the platform's subclass chain.
  EXPECT_EQ(GetPropW(tool, L"CC32SubclassInfo"), nullptr);

  // A tip window gone: the tool goes on without it.
  DestroyWindow(tips);
  SendMessageW(tool, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  EXPECT_TRUE(IsWindow(tool));
}

// A tip window made late: asked for once, at the first mouse message (which
// it gets), never for other messages or a tool gone before any.
TEST(TipRelay, ATipWindowMadeLateComesAtTheFirstMouseMessageOnce) {
  testing_support::TestWindow form;
  auto make_tool = [&] {
    return CreateWindowExW(0, L"Static", L"工具", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 10, 10, 100,
                           40, form.hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
  };
  HWND tool = make_tool();
  ASSERT_TRUE(tool);
  int made = 0;
  HWND tips = nullptr;
  Relayed relayed;
  ASSERT_TRUE(controls::RelayMouseToTips(tool, [&]() -> HWND {
    ++made;
    tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form.hwnd(),
                           nullptr, GetModuleHandleW(nullptr), nullptr);
    if (tips) subclass_core::Install(tips, Relayed::Proc, &relayed);
    return tips;
  }));
  SendMessageW(tool, WM_SETFOCUS, 0, 0);
  SendMessageW(tool, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(made, 0);
  SendMessageW(tool, WM_MOUSEMOVE, 0, MAKELPARAM(3, 4));
  SendMessageW(tool, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
  EXPECT_EQ(made, 1);
  ASSERT_TRUE(tips);
  ASSERT_EQ(relayed.seen.size(), 2u);
  EXPECT_EQ(relayed.seen[0].message, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(relayed.seen[0].lParam, MAKELPARAM(3, 4));
  EXPECT_EQ(relayed.seen[1].message, static_cast<UINT>(WM_LBUTTONDOWN));
  DestroyWindow(tool);
  DestroyWindow(tips);

  HWND unused = make_tool();
  bool asked = false;
  ASSERT_TRUE(controls::RelayMouseToTips(unused, [&]() -> HWND {
    asked = true;
    return nullptr;
  }));
  DestroyWindow(unused);
  EXPECT_FALSE(asked);
}

}  // namespace
