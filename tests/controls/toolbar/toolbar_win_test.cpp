// ucToolbar on a form under Wine: Initialize once, identifiers counting
// separators, state properties, tips cut to 80 characters as the tool tip
// asks for them, clicks and drop-downs from posted mouse input with the
// corner in the form's twips, hot-tracking events from real pointer moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "controls/base/screen_units.h"
#include "controls/toolbar/toolbar.h"
#include "support/gui_support.h"

namespace {

using controls::ucToolbar;

// The connections are declared after the bar and the vectors, so they are destroyed before the
// objects their handlers write to. The bar in turn goes before its host and the form.
struct ToolbarForm {
  testing_support::TestWindow form{{}, L"Korvanta toolbar", WS_POPUP | WS_BORDER, 480, 120};
  controls::ControlHost host{form.hwnd()};
  ucToolbar bar;
  std::vector<std::string> events, clicks, drops;
  std::vector<Event<int32_t>::Connection> links;
  Event<int32_t, int32_t, int32_t>::Connection drop;
  Event<>::Connection enter, leave;
  int32_t drop_x = 0, drop_y = 0;

  // EXPECT is used because a gtest ASSERT returns from its function and does not compile in a
  // constructor. A failed Create or Initialize is therefore reported, but the test body still
  // runs.
  explicit ToolbarForm(bool divider = false) {
    EXPECT_TRUE(bar.Create(host, L"tbCommands", 300, 150, 6000, 600));
    EXPECT_TRUE(bar.Initialize(16, true, true, divider));
    // Builds one handler per event name. The name is captured as a pointer, which is sound because
    // the callers pass string literals. "enter " with identifier 2 is logged as "enter 2".
    auto log = [this](const char* name) {
      return [this, name](int32_t id) { events.push_back(name + std::to_string(id)); };
    };
    links.push_back(bar.ButtonClick.Subscribe(
        [this](int32_t id) { clicks.push_back("click " + std::to_string(id)); }));
    links.push_back(bar.ButtonEnter.Subscribe(log("enter ")));
    links.push_back(bar.ButtonLeave.Subscribe(log("leave ")));
    drop = bar.ButtonDropDown.Subscribe([this](int32_t id, int32_t x, int32_t y) {
      drops.push_back("drop " + std::to_string(id));
      drop_x = x, drop_y = y;
    });
    enter = bar.ToolbarEnter.Subscribe([this] { events.push_back("toolbar enter"); });
    leave = bar.ToolbarLeave.Subscribe([this] { events.push_back("toolbar leave"); });
    HICON icon = LoadIconW(nullptr, IDI_APPLICATION);
    // Two icons give the tests image indices 0 and 1. The handle comes from LoadIconW and is
    // shared with the system, so it is not destroyed here.
    bar.AddIcon(icon);
    bar.AddIcon(icon);
  }
  RECT ButtonRect(int id) const {
    RECT r{};
    // The message takes a zero-based position while identifiers start at 1 and count separators,
    // hence id - 1. If it fails, the rectangle stays all zero.
    SendMessageW(bar.ToolbarWindow(), TB_GETITEMRECT, id - 1, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  void Click(int x, int y) {
    // The click is posted, not sent, so the queue has to be pumped before the handlers have run
    // and the vectors can be compared.
    testing_support::PostClick(bar.ToolbarWindow(), x, y);
    testing_support::PumpUntilIdle();
  }
  // What the toolbar's tool tip gets for a button (its display request).
  std::wstring Tip(int id) {
    HWND tips = reinterpret_cast<HWND>(SendMessageW(bar.ToolbarWindow(), TB_GETTOOLTIPS, 0, 0));
    // The 256 characters leave room for more than the 80 a tip may have, so any cut seen is the
    // bar's and not this buffer's. It is zeroed, so a request without an answer reads as an empty
    // tip.
    wchar_t text[256] = {};
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = bar.ToolbarWindow();
    // The tool is found by window and identifier together: the toolbar's handle and the button's
    // command identifier, not its position.
    info.uId = static_cast<UINT_PTR>(id);
    info.lpszText = text;
    SendMessageW(tips, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
    return info.lpszText ? info.lpszText : L"";
  }
};

TEST(Toolbar, InitializeOnceAndIdentifiersCountSeparators) {
  ToolbarForm f;
  // The fixture has already initialised the bar, so a second call must be refused even with
  // different arguments.
  EXPECT_FALSE(f.bar.Initialize(32, false, false, true));
  f.bar.AddButton(L"扫描", 0, L"开始扫描");
  // The separator uses up identifier 2, so the next button gets 3. The toolbar must then report
  // position 2 for command 3.
  f.bar.AddButton(L"", -1, L"", controls::kToolbarSeparator);
  // The tag goes in as the number 77 and is read back as text.
  f.bar.AddButton(L"删除", 1, L"", controls::kToolbarCheck, true, 77);
  EXPECT_EQ(f.bar.ButtonCount(), 3);
  EXPECT_EQ(SendMessageW(f.bar.ToolbarWindow(), TB_COMMANDTOINDEX, 3, 0), 2);
  EXPECT_EQ(f.bar.ButtonCaption(3), L"删除");
  EXPECT_EQ(f.bar.ButtonImage(3), 1);
  EXPECT_EQ(f.bar.ButtonTag(3), L"77");
  f.bar.SetButtonCaption(1, L"全盘扫描");
  EXPECT_EQ(f.bar.ButtonCaption(1), L"全盘扫描");

  // Pairs each getter with its setter and the state a newly added button must have, so one loop
  // covers the four properties.
  struct {
    bool (ucToolbar::*get)(int32_t) const;
    void (ucToolbar::*set)(int32_t, bool);
    bool initial;
  } states[] = {{&ucToolbar::ButtonEnabled, &ucToolbar::SetButtonEnabled, true},
                {&ucToolbar::ButtonChecked, &ucToolbar::SetButtonChecked, false},
                {&ucToolbar::ButtonPressed, &ucToolbar::SetButtonPressed, false},
                {&ucToolbar::ButtonVisible, &ucToolbar::SetButtonVisible, true}};
  // Each state is flipped, read, put back and read again on the check button. Putting it back
  // matters because the next property is tested on the same button.
  for (const auto& s : states) {
    EXPECT_EQ((f.bar.*s.get)(3), s.initial);
    (f.bar.*s.set)(3, !s.initial);
    EXPECT_EQ((f.bar.*s.get)(3), !s.initial);
    (f.bar.*s.set)(3, s.initial);
    EXPECT_EQ((f.bar.*s.get)(3), s.initial);
  }
  f.bar.SetButtonVisible(1, false);
  // This message takes the command identifier, not a position, so 1 is the button hidden just
  // above.
  EXPECT_TRUE(SendMessageW(f.bar.ToolbarWindow(), TB_ISBUTTONHIDDEN, 1, 0));

  ucToolbar idle;  // never initialised: nothing happens
  idle.AddButton(L"x", 0);
  EXPECT_EQ(idle.ButtonCount(), 0);
  EXPECT_FALSE(idle.ButtonEnabled(1));
  EXPECT_EQ(idle.ButtonCaption(1), L"");
}

TEST(Toolbar, TipsAreCutTo80AndEmptyTipsShowNothing) {
  ToolbarForm f;
  // At 100 characters the text is 20 over the limit, so both the stored tip and the one the tool
  // tip shows must lose their end.
  const std::wstring long_tip(100, L'提');
  f.bar.AddButton(L"长", 0, long_tip);
  f.bar.AddButton(L"空", 0, L"");
  EXPECT_EQ(f.bar.ButtonTipText(1), long_tip.substr(0, 80));
  EXPECT_EQ(f.Tip(1), long_tip.substr(0, 80));
  EXPECT_EQ(f.Tip(2), L"");
  f.bar.SetButtonTipText(2, L"现在有提示");
  EXPECT_EQ(f.Tip(2), L"现在有提示");
  // No button has identifier 9; an unknown one must give an empty text.
  EXPECT_EQ(f.bar.ButtonTipText(9), L"");
}

TEST(Toolbar, ClicksAndDropDowns) {
  ToolbarForm f;
  f.bar.AddButton(L"扫描", 0);
  f.bar.AddButton(L"选项", 1, L"", controls::kToolbarDropDown);
  f.bar.AddButton(L"更多", 1, L"", controls::kToolbarWholeDropDown);
  testing_support::PumpUntilIdle();
  // The rectangles are taken once the three buttons are in and the queue is empty, because adding
  // a button can move or resize the others.
  RECT r1 = f.ButtonRect(1), r2 = f.ButtonRect(2), r3 = f.ButtonRect(3);
  f.Click((r1.left + r1.right) / 2, (r1.top + r1.bottom) / 2);
  f.Click(r2.left + 8, (r2.top + r2.bottom) / 2);  // the button part
  EXPECT_EQ(f.clicks, (std::vector<std::string>{"click 1", "click 2"}));

  // Button 2 drops down from its arrow, so the click lands 4 pixels from its right edge. Button 3
  // does so from its whole face, so its centre is used. The list is cleared first, so exactly one
  // event per click is accepted.
  for (int id : {2, 3}) {
    f.drops.clear();
    RECT r = id == 2 ? r2 : r3;
    f.Click(id == 2 ? r.right - 4 : (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_EQ(f.drops, (std::vector<std::string>{"drop " + std::to_string(id)})) << id;
    // The whole button's lower-left corner in the form's twips.
    POINT corner{r.left, r.bottom};
    // The button's rectangle is relative to the toolbar, but the event reports a place on the
    // form, so the corner is mapped before it is turned into twips.
    MapWindowPoints(f.bar.ToolbarWindow(), f.form.hwnd(), &corner, 1);
    EXPECT_EQ(f.drop_x, std::lround(corner.x * controls::TwipsPerPixelX()));
    EXPECT_EQ(f.drop_y, std::lround(corner.y * controls::TwipsPerPixelY()));
    // The bar starts 300 twips from the form's left edge, so none of its buttons can have a corner
    // further left.
    EXPECT_GE(f.drop_x, 300);
  }
}

TEST(Toolbar, HeightOfASingleButton) {
  for (bool divider : {false, true}) {
    ToolbarForm f(divider);
    // Without buttons the height is just the divider's 2 pixels, or 0 when there is none.
    EXPECT_EQ(f.bar.ToolbarHeight(), divider ? 2 : 0);
    f.bar.AddButton(L"扫描", 0);
    RECT r = f.ButtonRect(1);
    EXPECT_GT(r.bottom, 16);
    // The height reaches down to the button's bottom edge, plus the same 2 pixels with a divider.
    EXPECT_EQ(f.bar.ToolbarHeight(), r.bottom + (divider ? 2 : 0));
  }
}

TEST(Toolbar, FontHeightFollowsTheDevice) {
  ToolbarForm f;
  controls::FontDescription font = f.bar.Font().Description();
  font.Size = 12;
  f.bar.SetFont(font);
  HFONT h = reinterpret_cast<HFONT>(SendMessageW(f.bar.ToolbarWindow(), WM_GETFONT, 0, 0));
  LOGFONTW lf{};
  GetObjectW(h, sizeof(lf), &lf);
  HDC dc = GetDC(f.bar.hwnd());
  // A negative height asks for the character height without internal leading. 12 points at 96 DPI
  // give -(12 × 96 / 72) = -16.
  EXPECT_EQ(lf.lfHeight, -MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 72));
  ReleaseDC(f.bar.hwnd(), dc);
}

TEST(Toolbar, EnterAndLeaveFollowThePointer) {
  ToolbarForm f;
  f.bar.AddButton(L"扫描", 0);
  f.bar.AddButton(L"删除", 1);
  SetForegroundWindow(f.form.hwnd());
  testing_support::PumpUntilIdle();
  // Gives the centre of a button in screen coordinates, which SetCursorPos expects.
  auto to = [&](int id) {
    RECT r = f.ButtonRect(id);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(f.bar.ToolbarWindow(), &p);
    return p;
  };
  POINT outside{0, 0};
  ClientToScreen(f.form.hwnd(), &outside);
  // A point on the form but below the bar: at 15 twips per pixel the bar ends at (150 + 600) / 15
  // = 50 pixels, well above 110.
  outside.y += 110;
  // Waits up to 5 seconds for the named event to be the latest one. Events that come before it
  // stay in the list, where the final comparison checks their order.
  auto move = [&](POINT p, const std::string& last) {
    SetCursorPos(p.x, p.y);
    return testing_support::PumpUntil(
        [&] { return !f.events.empty() && f.events.back() == last; }, 5000);
  };
  SetCursorPos(outside.x, outside.y);
  testing_support::PumpUntilIdle();
  // Drops whatever was logged while the pointer was being put in its starting place.
  f.events.clear();
  EXPECT_TRUE(move(to(1), "enter 1"));
  EXPECT_TRUE(move(to(2), "enter 2"));
  EXPECT_TRUE(move(outside, "toolbar leave"));
  EXPECT_EQ(f.events, (std::vector<std::string>{"toolbar enter", "enter 1", "leave 1", "enter 2",
                                                "leave 2", "toolbar leave"}));
}

}  // namespace

namespace {

// A 16-pixel icon: a disc, its left half dark blue, its right half yellow,
// the corners clear.
HICON TwoColourDisc() {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = 16;
  // A negative height makes the bitmap top-down, so row y starts at pixels[y * 16].
  info.bmiHeader.biHeight = -16;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  // One bit per pixel gives 2 bytes for each of the 16 rows, which is also the word alignment
  // CreateBitmap needs.
  std::vector<uint8_t> mask_bits(2 * 16, 0xFF);  // 1: clear
  auto* pixels = static_cast<uint32_t*>(bits);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Doubled coordinates put the centre between pixels 7 and 8 without fractions. In column 0,
      // dx is -15 and dy at least 1 in size, so 226 > 225 leaves it clear. The disc spans columns
      // 1 to 14, and rows likewise.
      const int dx = 2 * x - 15, dy = 2 * y - 15;
      const bool inside = dx * dx + dy * dy <= 15 * 15;
      pixels[y * 16 + x] = inside ? (x < 8 ? 0x000080u : 0xFFFF00u) : 0;
      // The leftmost pixel is the highest bit of its byte: x = 10 clears 0x80 >> 2 = 0x20 in the
      // row's second byte.
      if (inside) mask_bits[static_cast<size_t>(y * 2 + x / 8)] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    }
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, mask_bits.data());
  ICONINFO ii{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&ii);
  // CreateIconIndirect copies both bitmaps, so they are deleted here. The caller owns the icon and
  // must destroy it.
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

// The plain mean of the three channels: the disc's dark blue gives 128 / 3 = 42 and its yellow 510
// / 3 = 170.
int Grey(uint32_t rgb) { return ((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) / 3; }

// A disabled button shows its icon greyed with its picture still seen (the
// two halves two greys), not the platform's one-colour silhouette.
TEST(Toolbar, ADisabledButtonShowsItsIconGreyed) {
  // ToolbarForm is not used because it fills image 0 with the application icon, and this test
  // needs the disc there.
  testing_support::TestWindow form{{}, L"Korvanta toolbar", WS_POPUP | WS_BORDER, 480, 120};
  controls::ControlHost host{form.hwnd()};
  ucToolbar bar;
  ASSERT_TRUE(bar.Create(host, L"tbCommands", 300, 150, 6000, 600));
  ASSERT_TRUE(bar.Initialize(16, true, true, false));
  HICON icon = TwoColourDisc();
  bar.AddIcon(icon);
  // The icon is destroyed before the bar draws, so the picture must not depend on this handle.
  DestroyIcon(icon);
  bar.AddButton(L"", 0, L"", controls::kToolbarButton, true);
  bar.SetButtonEnabled(1, false);
  testing_support::PumpUntilIdle();
  RECT r{};
  SendMessageW(bar.ToolbarWindow(), TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  const testing_support::Dib dib = testing_support::CaptureClient(bar.ToolbarWindow());
  const uint32_t face = testing_support::DibColour(GetSysColor(COLOR_BTNFACE));
  // The icon's box: the pixels of the button that are not the face.
  int left = r.right, right = r.left, top = r.bottom, bottom = r.top;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (dib.At(x, y) != face) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_LT(left, right) << "the disabled button shows no icon";
  // The samples lie a quarter and three quarters across, one in each half. For a box 14 wide they
  // are 3 and 10 pixels in, with the colours meeting at 7.
  const int mid = (top + bottom) / 2, width = right - left + 1;
  const uint32_t dark = dib.At(left + width / 4, mid), light = dib.At(left + 3 * width / 4, mid);
  // A one-colour silhouette would give a difference of 0. The signed result also fails if the two
  // halves come out swapped.
  EXPECT_GT(Grey(light) - Grey(dark), 40) << std::hex << dark << " " << light;
  for (uint32_t c : {dark, light}) {
    const int g = Grey(c);
    EXPECT_NEAR(c >> 16 & 0xFF, g, 8) << std::hex << c << " is not grey";
    EXPECT_NEAR(c & 0xFF, g, 8) << std::hex << c << " is not grey";
  }
  EXPECT_EQ(dib.At(left, top), face) << "the icon's clear corner";
  bar.SetButtonEnabled(1, true);
  testing_support::PumpUntilIdle();
  const testing_support::Dib shown = testing_support::CaptureClient(bar.ToolbarWindow());
  // The mask leaves blue out of the comparison, so just red and green have to be at full strength.
  EXPECT_EQ(shown.At(left + 3 * width / 4, mid) & 0xFFFF00u, 0xFFFF00u) << "enabled: yellow again";
}

// A bar as the pages make it: 9-point text and icons of 24 pixels at 96 DPI,
// scaled to the display, with a divider; the control as high as the buttons
// need. At any DPI every button, its picture and its text lie inside the
// toolbar, and every row of the toolbar is painted (with a divider the
// bottom rows were left as the screen had them: black, over the icons).
TEST(Toolbar, AtTheDisplaysDpiTheButtonsFitAndEveryRowIsPainted) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // Scales the icon as the pages do: at 144 DPI, 24 pixels become 36.
  const int image = MulDiv(24, dpi, 96);
  for (bool divider : {true, false}) {
    SCOPED_TRACE(divider ? "divider" : "no divider");
    testing_support::TestWindow form{{}, L"Korvanta toolbar", WS_POPUP | WS_BORDER, 900, 200};
    controls::ControlHost host{form.hwnd()};
    ucToolbar bar;
    // The height of 480 twips is provisional; Move sets the real one once the buttons exist and
    // their height is known.
    ASSERT_TRUE(bar.Create(host, L"tbCommands", 0, 600, 13000, 480));
    controls::FontDescription font = bar.Font().Description();
    font.Name = L"Tahoma";
    font.Size = 9;
    bar.SetFont(font);
    ASSERT_TRUE(bar.Initialize(image, true, true, divider));
    HICON icon = TwoColourDisc();
    for (int i = 0; i < 3; ++i) bar.AddIcon(icon);
    DestroyIcon(icon);
    bar.AddButton(L"扫描", 0, L"", controls::kToolbarButton, true);
    bar.AddButton(L"卫犀！", 1, L"", controls::kToolbarButton, true);
    bar.AddButton(L"", -1, L"", controls::kToolbarSeparator);
    bar.AddButton(L"完成后：仅显示报告", 2, L"", controls::kToolbarWholeDropDown, true);
    bar.SetButtonEnabled(2, false);
    // ToolbarHeight is in pixels but Move takes twips, so the height is converted on the way.
    bar.Move(0, 600, 13000, static_cast<float>(bar.ToolbarHeight() * controls::TwipsPerPixelY()));
    testing_support::PumpUntilIdle();

    HWND tb = bar.ToolbarWindow();
    RECT client{}, window{}, control{};
    GetClientRect(tb, &client);
    GetWindowRect(tb, &window);
    GetWindowRect(bar.hwnd(), &control);
    EXPECT_EQ(window.bottom - window.top, control.bottom - control.top) << "the toolbar fills the control";
    EXPECT_EQ(control.bottom - control.top, bar.ToolbarHeight());
    HDC dc = GetDC(tb);
    // The toolbar's own font has to be selected, or the captions would be measured in the device
    // context's default font.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(tb, WM_GETFONT, 0, 0)));
    // Identifier 3 is the separator, which has neither picture nor text to fit.
    for (int id : {1, 2, 4}) {
      SCOPED_TRACE(id);
      RECT r{};
      ASSERT_TRUE(SendMessageW(tb, TB_GETITEMRECT, id - 1, reinterpret_cast<LPARAM>(&r)));
      EXPECT_GE(r.top, 0);
      EXPECT_LE(r.bottom, client.bottom) << "the button is taller than the toolbar";
      EXPECT_LE(r.right, client.right);
      const std::wstring caption = bar.ButtonCaption(id);
      SIZE text{};
      GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
      EXPECT_LE(image, r.bottom - r.top) << "the icon is taller than its button";
      EXPECT_LE(text.cy, r.bottom - r.top) << "the text is taller than its button";
      // Icon and text stand side by side, so their widths add up, while each height is compared
      // with the button on its own.
      EXPECT_LE(image + text.cx, r.right - r.left) << "the icon and text are wider than the button";
    }
    SelectObject(dc, old);
    // A marker over the whole toolbar, then a redraw as the screen asks for one.
    HBRUSH marker = CreateSolidBrush(RGB(255, 0, 255));
    // The marker is drawn straight onto the toolbar's window, so a row the redraw misses keeps
    // magenta pixels.
    FillRect(dc, &client, marker);
    DeleteObject(marker);
    ReleaseDC(tb, dc);
    const testing_support::Dib dib = testing_support::CaptureClient(tb);
    const uint32_t magenta = testing_support::DibColour(RGB(255, 0, 255));
    int unpainted = -1;
    // The break leaves just the inner loop; the test on unpainted ends the outer one, so the first
    // bad row is reported.
    for (int y = 0; y < dib.height && unpainted < 0; ++y)
      for (int x = 0; x < dib.width; ++x)
        if (dib.At(x, y) == magenta) {
          unpainted = y;
          break;
        }
    EXPECT_EQ(unpainted, -1) << "row " << unpainted << " of " << dib.height << " was not painted";
  }
}

}  // namespace
