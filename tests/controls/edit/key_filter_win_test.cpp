// The message loop's key filter with a real tab control, and GetShiftState.
#include "controls/edit/key_filter.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/cpu.h"
#include "foundation/message_step.h"
#include "support/gui_support.h"

namespace {

// A form with a control window that holds a tab window, and two buttons.
struct TabForm {
  testing_support::TestWindow form{{}, L"Korvanta keys", WS_POPUP | WS_BORDER, 400, 200};
  HWND control = nullptr, tabs = nullptr, first = nullptr, second = nullptr;

  TabForm() {
    control =
        CreateWindowExW(WS_EX_CONTROLPARENT, L"Static", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10,
                        10, 300, 80, form.hwnd(), nullptr, nullptr, nullptr);
    tabs = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 300,
                           80, control, nullptr, nullptr, nullptr);
    const wchar_t* names[] = {L"常规", L"扫描", L"高级"};
    for (int i = 0; i < 3; ++i) {
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<wchar_t*>(names[i]);
      SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    first = CreateWindowExW(0, L"Button", L"确定", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 120, 80,
                            24, form.hwnd(), nullptr, nullptr, nullptr);
    second = CreateWindowExW(0, L"Button", L"取消", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 100, 120,
                             80, 24, form.hwnd(), nullptr, nullptr, nullptr);
    SetForegroundWindow(form.hwnd());
    SetFocus(tabs);
    testing_support::PumpUntilIdle();
  }
  int Selected() const { return static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0)); }
  // Posts a key to the focused window as the system would, and runs the loop.
  void Press(UINT vk) {
    testing_support::PostKey(GetFocus(), vk);
    controls::ProcessWaitingMessages();
  }
};

TEST(KeyFilter, ArrowsReachTheTabWindowAndTabStillMovesFocus) {
  TabForm f;
  ASSERT_EQ(GetFocus(), f.tabs);
  controls::InPlaceActiveObjectHook hook;
  std::vector<UINT> seen;
  hook.Install(f.control, [&](const MSG& m) {
    if (m.message == WM_KEYDOWN) seen.push_back(static_cast<UINT>(m.wParam));
    return controls::SendKeyDownTo(f.tabs, controls::kTabNavigationKeys)(m);
  });

  f.Press(VK_RIGHT);
  EXPECT_EQ(f.Selected(), 1);
  f.Press(VK_RIGHT);
  EXPECT_EQ(f.Selected(), 2);
  f.Press(VK_LEFT);
  EXPECT_EQ(f.Selected(), 1);
  EXPECT_EQ(GetFocus(), f.tabs);

  f.Press(VK_TAB);  // not the filter's: dialog navigation moves on
  EXPECT_EQ(GetFocus(), f.first);
  EXPECT_EQ(seen, (std::vector<UINT>{VK_RIGHT, VK_RIGHT, VK_LEFT, VK_TAB}));
}

// The program's pump, given the loop's step as the program entry gives it,
// moves the focus on Tab and hands the arrows to the control's filter, as
// the loop does; a quit it takes out is there again for the loop.
TEST(KeyFilter, ThePumpHandsKeysThroughTheLoopsStepAndKeepsTheQuit) {
  TabForm f;
  controls::InPlaceActiveObjectHook hook;
  hook.Install(f.control, controls::SendKeyDownTo(f.tabs, controls::kTabNavigationKeys));
  cpu_platform::SetMessageStep(controls::ProcessMessage);
  struct StepReset {
    ~StepReset() { cpu_platform::SetMessageStep(nullptr); }
  } reset;
  const auto press = [](UINT vk) {
    testing_support::PostKey(GetFocus(), vk);
    return cpu_platform::PumpMessages();
  };
  EXPECT_GT(press(VK_RIGHT), 0);
  EXPECT_EQ(f.Selected(), 1);
  press(VK_TAB);
  EXPECT_EQ(GetFocus(), f.first);

  // Messages before the quit run; the quit ends the run and stays.
  testing_support::PostKey(GetFocus(), VK_TAB);
  PostQuitMessage(3);
  EXPECT_EQ(cpu_platform::PumpMessages(), cpu_platform::kQuitTaken);
  EXPECT_EQ(GetFocus(), f.second);
  EXPECT_EQ(cpu_platform::PumpMessages(), cpu_platform::kQuitTaken) << "a second pump keeps it too";
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_NE(cpu_platform::PumpMessages(), cpu_platform::kQuitTaken) << "taken, the quit is gone";
}

// A child that does not ask for arrow keys itself (WM_GETDLGCODE 0): dialog
// navigation takes them unless the control's filter hands them over.
std::vector<WPARAM> plain_keys;
LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_KEYDOWN) plain_keys.push_back(w);
  return DefWindowProcW(h, m, w, l);
}

TEST(KeyFilter, ArrowsReachAChildThatDoesNotAskForThemOnlyThroughTheFilter) {
  TabForm f;
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = L"KorvantaPlainChild";
  RegisterClassW(&wc);
  HWND plain = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0,
                               50, 20, f.control, nullptr, nullptr, nullptr);
  plain_keys.clear();

  SetFocus(plain);
  f.Press(VK_RIGHT);
  EXPECT_TRUE(plain_keys.empty());

  controls::InPlaceActiveObjectHook hook;
  hook.Install(f.control, controls::SendKeyDownTo(plain, controls::kTabNavigationKeys));
  SetFocus(plain);
  f.Press(VK_RIGHT);
  f.Press(VK_LEFT);
  EXPECT_EQ(plain_keys, (std::vector<WPARAM>{VK_RIGHT, VK_LEFT}));
  EXPECT_EQ(GetFocus(), plain);
}

TEST(KeyFilter, EnterReachesTheTabWindowAsKeyDown) {
  TabForm f;
  std::vector<WPARAM> keys;
  testing_support::TestWindow sink(
      [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_KEYDOWN) keys.push_back(w);
        return DefWindowProcW(h, m, w, l);
      },
      L"sink", WS_POPUP, 10, 10, false);
  controls::InPlaceActiveObjectHook hook;
  hook.Install(f.control, controls::SendKeyDownTo(sink.hwnd(), controls::kTabNavigationKeys));
  f.Press(VK_RETURN);
  f.Press(VK_ESCAPE);
  EXPECT_EQ(keys, std::vector<WPARAM>{VK_RETURN});
  hook.Remove();
  f.Press(VK_HOME);
  EXPECT_EQ(keys, std::vector<WPARAM>{VK_RETURN});
}

void Keys(const std::vector<WORD>& vks, bool up) {
  std::vector<INPUT> in;
  for (WORD vk : vks) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    in.push_back(i);
  }
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

struct ShiftCase {
  std::vector<WORD> held;
  int16_t expected;
};

class ShiftTable : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftTable, AnswersTheHeldModifiers) {
  testing_support::TestWindow w({}, L"Korvanta shift", WS_POPUP | WS_BORDER, 100, 100, false);
  ShowWindow(w.hwnd(), SW_SHOW);  // activated: input goes to this thread
  SetForegroundWindow(w.hwnd());
  SetFocus(w.hwnd());
  // The display's focus change brings the key state in line with the
  // keyboard's; it must be over before keys are pressed.
  testing_support::PumpUntilIdle();
  const ShiftCase& c = GetParam();
  Keys(c.held, false);
  // A busy machine may take seconds to bring the keys through the display.
  testing_support::PumpUntil([&] { return controls::GetShiftState() == c.expected; }, 30000);
  EXPECT_EQ(controls::GetShiftState(), c.expected);
  Keys(c.held, true);
  testing_support::PumpUntil([&] { return controls::GetShiftState() == 0; }, 30000);
  EXPECT_EQ(controls::GetShiftState(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modifiers, ShiftTable,
                         ::testing::Values(ShiftCase{{}, 0}, ShiftCase{{VK_SHIFT}, 1},
                                           ShiftCase{{VK_CONTROL}, 2}, ShiftCase{{VK_MENU}, 4},
                                           ShiftCase{{VK_SHIFT, VK_MENU}, 5},
                                           ShiftCase{{VK_SHIFT, VK_CONTROL, VK_MENU}, 7}));

}  // namespace
