// MsgBoxEx under Wine: the real user32 message box, driven by a thread timer
// of the test that reads the box's controls and clicks its buttons.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "controls/dialogs/timed_message_box.h"
#include "controls/modal_dialog_driver.h"
#include "startup/command_line.h"
#include "support/test_support.h"

namespace {

using dialog_driver::DialogTitled;
using dialog_driver::ItemText;
using dialog_driver::ModalDriver;

// The texts a box's text control showed, each change once, in order.
struct TextLog {
  std::vector<std::wstring> seen;
  void Read(HWND box) {
    if (!box) return;
    std::wstring text = ItemText(box, modMsgBox::kTextControl);
    if (seen.empty() || seen.back() != text) seen.push_back(text);
  }
};

// Hidden (a shown owner costs seconds more per box under Wine), and in the
// lower right of the screen, clear of the demo pages other tests take
// pictures of.
struct Owner {
  testing_support::TestWindow window{{}, L"Korvanta box owner", WS_POPUP | WS_BORDER, 600, 400, false};
  Owner() { SetWindowPos(window.hwnd(), nullptr, 660, 580, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }
  HWND hwnd() const { return window.hwnd(); }
};

// The box of an empty title bears the application's title, centred on its owner.
TEST(TimedMessageBox, CountsDownInTheTextAndClosesWithZero) {
  Owner owner;
  TextLog log;
  RECT box{};
  const std::wstring title = basDefender::GetAppTitle();
  ModalDriver driver([&] {
    HWND found = DialogTitled(title);
    if (found && log.seen.empty()) GetWindowRect(found, &box);
    log.Read(found);
    return false;
  });
  const int32_t answer =
      modMsgBox::MsgBoxEx(L"将于 \\t 秒后自动确定。", owner.hwnd(), MB_OK, L"", 3);
  EXPECT_FALSE(driver.gave_up());
  EXPECT_EQ(answer, 0);
  RECT o;
  GetWindowRect(owner.hwnd(), &o);
  const auto at = modMsgBox::CentreOn(o.left, o.top, o.right - o.left, o.bottom - o.top,
                                      box.right - box.left, box.bottom - box.top);
  EXPECT_EQ(box.left, at.left);
  EXPECT_EQ(box.top, at.top);
  ASSERT_GE(log.seen.size(), 3u);
  EXPECT_EQ(log.seen[0], L"将于 3 秒后自动确定。");
  EXPECT_EQ(log.seen[1], L"将于 2 秒后自动确定。");
  EXPECT_EQ(log.seen[2], L"将于 1 秒后自动确定。");
  // The last tick writes 0 as it closes the box; the log may catch it.
  EXPECT_LE(log.seen.size(), 4u);
}

// A shorter tick (what tests set) counts the same seconds down and closes
// the box with the same answer; the program's own tick is a real second.
// (The box may show after the first ticks: the counts seen only fall.)
TEST(TimedMessageBox, AShorterTickCountsTheSameSecondsDown) {
  Owner owner;
  TextLog log;
  ModalDriver driver([&] {
    log.Read(DialogTitled(L"短节拍"));
    return false;
  });
  const uint32_t program_tick = modMsgBox::SetCountdownTick(200);
  const int32_t answer = modMsgBox::MsgBoxEx(L"还剩 \\t 秒。", owner.hwnd(), MB_YESNO, L"短节拍", 8);
  modMsgBox::SetCountdownTick(program_tick);
  EXPECT_EQ(program_tick, 1000u);
  EXPECT_EQ(modMsgBox::SetCountdownTick(0), 1000u) << "0 changed the tick";
  EXPECT_FALSE(driver.gave_up());
  EXPECT_EQ(answer, 0);
  ASSERT_FALSE(log.seen.empty());
  int last = 9;
  for (const std::wstring& text : log.seen) {
    int count = -1;
    EXPECT_EQ(swscanf(text.c_str(), L"还剩 %d 秒。", &count), 1) << text;
    EXPECT_LT(count, last) << text;
    EXPECT_GE(count, 0) << text;
    last = count;
  }
}

TEST(TimedMessageBox, PromptWithoutMarkStillClosesUnchanged) {
  Owner owner;
  TextLog log;
  ModalDriver driver([&] {
    log.Read(DialogTitled(L"无标记"));
    return false;
  });
  EXPECT_EQ(modMsgBox::MsgBoxEx(L"没有计时标记的提示。", owner.hwnd(), MB_YESNO, L"无标记", 1), 0);
  EXPECT_FALSE(driver.gave_up());
  EXPECT_EQ(log.seen, std::vector<std::wstring>{L"没有计时标记的提示。"});
}

TEST(TimedMessageBox, ButtonPressedFirstAnswersItsResult) {
  Owner owner;
  TextLog log;
  ModalDriver driver([&] {
    HWND box = DialogTitled(L"先按按钮");
    log.Read(box);
    return box && dialog_driver::Press(box, IDNO);
  });
  EXPECT_EQ(modMsgBox::MsgBoxEx(L"还剩 \\t 秒。", owner.hwnd(), MB_YESNO, L"先按按钮", 60), IDNO);
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(log.seen, std::vector<std::wstring>{L"还剩 60 秒。"});
}

TEST(TimedMessageBox, OwnerBelowOneShowsNothing) {
  bool any_box = false;
  ModalDriver driver([&] {
    any_box = any_box || !dialog_driver::ThreadDialogs().empty();
    return false;
  });
  EXPECT_EQ(modMsgBox::MsgBoxEx(L"不应显示", nullptr, MB_OK, L"无主", 5), 0);
  EXPECT_EQ(modMsgBox::MsgBoxEx(L"不应显示", reinterpret_cast<HWND>(-1), MB_OK, L"无主", 5), 0);
  EXPECT_FALSE(any_box);
}

// The box's geometry, title and icons as its first activation left them.
struct BoxLook {
  RECT rect{};
  std::wstring title;
  std::vector<uint32_t> window_icon;  // its pixels at 16 x 16; empty when none
  std::vector<uint32_t> inner_icon;   // at 32 x 32
};

std::vector<uint32_t> IconBits(HICON icon, int size);

HWND InnerIconControl(HWND box) {
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) return child;
  return nullptr;
}

// Opens a box and reads its look, then presses OK.
BoxLook LookOf(HWND owner, const std::wstring& title, const std::wstring& icon_file,
               const std::wstring& window_icon_file) {
  BoxLook look;
  ModalDriver driver([&] {
    HWND box = nullptr;
    for (HWND d : dialog_driver::ThreadDialogs())
      if (GetWindow(d, GW_OWNER) == owner) box = d;
    if (!box) return false;
    GetWindowRect(box, &look.rect);
    look.title = dialog_driver::WindowText(box);
    // Read while the box is open: its icons go with it.
    if (auto icon = reinterpret_cast<HICON>(SendMessageW(box, WM_GETICON, ICON_BIG, 0)))
      look.window_icon = IconBits(icon, 16);
    if (auto icon = reinterpret_cast<HICON>(SendMessageW(InnerIconControl(box), STM_GETICON, 0, 0)))
      look.inner_icon = IconBits(icon, 32);
    return dialog_driver::Press(box, IDOK);
  });
  EXPECT_EQ(modMsgBox::MsgBoxEx(L"图标与位置", owner, MB_OK | MB_ICONINFORMATION, title, 0,
                                icon_file, window_icon_file),
            IDOK);
  EXPECT_TRUE(driver.done());
  return look;
}

// An icon's pixels as drawn on black.
std::vector<uint32_t> IconBits(HICON icon, int size) {
  std::vector<uint32_t> bits(static_cast<size_t>(size) * size);
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB};
  void* pixels = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  GdiFlush();
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint32_t*>(pixels)[i] & 0xFFFFFF;
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return bits;
}

TEST(TimedMessageBox, IconFilesReplaceTheBoxIconAndTheWindowIcon) {
  Owner owner;
  const std::wstring icons = testing_support::FixtureDir("controls") + L"icons\\";
  BoxLook custom = LookOf(owner.hwnd(), L"图标", icons + L"box.ico", icons + L"window.ico");
  ASSERT_FALSE(custom.inner_icon.empty());
  ASSERT_FALSE(custom.window_icon.empty());
  // The box icon is the file's blue square with its white centre.
  EXPECT_EQ(custom.inner_icon[0], 0x1040C0u);
  EXPECT_EQ(custom.inner_icon[16 * 32 + 16], 0xFFFFFFu);
  EXPECT_EQ(custom.window_icon[0], 0x20A040u);
  // An icon file that cannot be read leaves the system's icon.
  BoxLook missing = LookOf(owner.hwnd(), L"图标", icons + L"none.ico", icons + L"none.ico");
  EXPECT_EQ(missing.inner_icon, IconBits(LoadIconW(nullptr, IDI_INFORMATION), 32));
  EXPECT_NE(missing.window_icon, custom.window_icon);
}

struct CaptionCase {
  const char* name;
  UINT flags;
  const wchar_t *c1, *c2, *c3;
  std::vector<int> buttons;  // the box's buttons, in caption order
  bool set;                  // whether the captions are taken
  int press;
};

class TimedMessageBoxCaptions : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(TimedMessageBoxCaptions, SetWhenAllNeededCaptionsAreGiven) {
  const CaptionCase& c = GetParam();
  Owner owner;
  std::vector<std::wstring> captions;
  ModalDriver driver([&] {
    HWND box = DialogTitled(L"按钮文字");
    if (!box) return false;
    for (int id : c.buttons) captions.push_back(ItemText(box, id));
    return dialog_driver::Press(box, c.press);
  });
  EXPECT_EQ(modMsgBox::MsgBoxEx(L"按钮文字由调用者决定", owner.hwnd(), static_cast<int32_t>(c.flags),
                                L"按钮文字", 0, L"", L"", c.c1, c.c2, c.c3),
            c.press);
  EXPECT_TRUE(driver.done());
  const std::wstring given[] = {c.c1, c.c2, c.c3};
  ASSERT_EQ(captions.size(), c.buttons.size());
  for (size_t i = 0; i < captions.size(); ++i) {
    EXPECT_FALSE(captions[i].empty());
    if (c.set)
      EXPECT_EQ(captions[i], given[i]) << "button " << c.buttons[i];
    else  // the system's captions stay
      EXPECT_NE(captions[i], given[i]) << "button " << c.buttons[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimedMessageBoxCaptions,
    ::testing::Values(
        CaptionCase{"YesNo", MB_YESNO, L"继续", L"停止", L"", {6, 7}, true, 6},
        CaptionCase{"YesNoWithoutSecond", MB_YESNO, L"继续", L"", L"", {6, 7}, false, 7},
        CaptionCase{"YesNoCancel", MB_YESNOCANCEL, L"是的", L"不", L"算了", {6, 7, 2}, true, 2},
        CaptionCase{"AbortRetryIgnore", MB_ABORTRETRYIGNORE, L"中止", L"重试", L"忽略",
                    {3, 4, 5}, true, 5},
        CaptionCase{"RetryCancel", MB_RETRYCANCEL, L"再来", L"放弃", L"", {4, 2}, true, 4},
        CaptionCase{"OkCancel", MB_OKCANCEL, L"好", L"不要", L"", {1, 2}, true, 1},
        CaptionCase{"Ok", MB_OK, L"知道了", L"", L"", {1}, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimedMessageBox, BoxOpenedWhileAnotherCountsDownKeepsItsOwnCountDown) {
  Owner owner;
  TextLog outer, inner;
  int32_t inner_answer = -1;
  // Opens the inner box from a timer while the outer one counts down, as a
  // timer or event of the program would.
  ModalDriver opener([&] {
    if (!DialogTitled(L"外层")) return false;
    inner_answer = modMsgBox::MsgBoxEx(L"内层 \\t", owner.hwnd(), MB_OK, L"内层", 2);
    return true;
  });
  ModalDriver reader([&] {
    outer.Read(DialogTitled(L"外层"));
    inner.Read(DialogTitled(L"内层"));
    return false;
  });
  const int32_t outer_answer = modMsgBox::MsgBoxEx(L"外层 \\t", owner.hwnd(), MB_OK, L"外层", 3);
  EXPECT_FALSE(reader.gave_up());
  EXPECT_EQ(outer_answer, 0);
  EXPECT_EQ(inner_answer, 0);
  ASSERT_GE(outer.seen.size(), 3u);
  EXPECT_EQ((std::vector<std::wstring>(outer.seen.begin(), outer.seen.begin() + 3)),
            (std::vector<std::wstring>{L"外层 3", L"外层 2", L"外层 1"}));
  ASSERT_GE(inner.seen.size(), 2u);
  EXPECT_EQ((std::vector<std::wstring>(inner.seen.begin(), inner.seen.begin() + 2)),
            (std::vector<std::wstring>{L"内层 2", L"内层 1"}));
}

}  // namespace
