// ucTabControl on a form under Wine: tabs by position and key, the selection
// events with a cancelling handler, removal, errors, Rebuild, the display
// area against TCM_ADJUSTRECT, keyboard navigation through the key filter,
// and the flat look stopping at the scroll arrows (pixels from a DIB).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/base/control_error.h"
#include "controls/base/screen_units.h"
#include "controls/edit/key_filter.h"
#include "controls/images/image_list.h"
#include "controls/tabs/tab_control.h"
#include "support/gui_support.h"

namespace {

using controls::ucTabControl;

// Drives a ucTabControl hosted on a real window and checks its getters against the native tab
// window inside it. TabForm builds the window, the host and the control in that order, subscribes
// to both selection events and drains the queue, so a test starts from a settled control. The
// handlers append to one shared list in order of arrival, and the cancel flag decides whether a
// change may go on. Tests call methods or post input, pump, then compare; passing true to
// SelectTab sets a starting tab without touching the list.
struct TabForm {
  testing_support::TestWindow form{{}, L"Korvanta tabs", WS_POPUP | WS_BORDER, 420, 240};
  controls::ControlHost host{form.hwnd()};
  ucTabControl tabs;
  std::vector<std::string> events;
  bool cancel = false;
  // Declared after the control and the event list, so both connections are destroyed before the
  // things their handlers use.
  Event<int32_t, bool&>::Connection selecting;
  Event<int32_t>::Connection click;

  // Sizes are in twips: at 15 to a pixel, 5400 by 2400 is 360 by 160 pixels, which fits the form.
  explicit TabForm(const controls::PropertyBag* stored = nullptr, float width = 5400) {
    // EXPECT rather than ASSERT, because gtest's fatal checks cannot be used in a constructor.
    EXPECT_TRUE(tabs.Create(host, L"tabItems", 150, 150, width, 2400, stored));
    selecting = tabs.TabSelecting.Subscribe([this](int32_t tab, bool& c) {
      events.push_back("selecting " + std::to_string(tab));
      // Written on each call, so a test can turn refusal on or off between two changes; the
      // attempt is logged either way.
      c = cancel;
    });
    click = tabs.TabClick.Subscribe(
        [this](int32_t tab) { events.push_back("click " + std::to_string(tab)); });
    testing_support::PumpUntilIdle();
  }
  void AddFour() {
    // Text alone appends, so these become positions 1 to 4, and adding them raises no selection
    // event.
    for (const wchar_t* text : {L"常规", L"扫描", L"高级", L"关于"}) tabs.AddTab(text);
  }
  // A click on a tab, as the mouse gives it.
  void ClickTab(int position) {
    RECT r;
    // The message counts items from 0 while the control counts from 1, so position 3 asks for item
    // 2.
    SendMessageW(tabs.TabCtrlhWnd(), TCM_GETITEMRECT, position - 1, reinterpret_cast<LPARAM>(&r));
    testing_support::PostClick(tabs.TabCtrlhWnd(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The click is only posted; without pumping, the test would compare before the tab window had
    // seen it.
    testing_support::PumpUntilIdle();
  }
};

// Returns the number of the ControlError thrown by f, or 0 when nothing is thrown. Other exception
// types pass through and fail the test. The two strings are written only on an error, so a reused
// one otherwise keeps its earlier text.
int ErrorOf(const std::function<void()>& f, std::wstring* text = nullptr,
            std::wstring* source = nullptr) {
  try {
    f();
  } catch (const controls::ControlError& e) {
    if (text) *text = e.description();
    if (source) *source = e.source();
    return e.number();
  }
  return 0;
}

TEST(TabControl, TabsByPositionAndKey) {
  TabForm f;
  f.AddFour();
  EXPECT_EQ(f.tabs.TabCount(), 4);
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(f.tabs.IndexForTab(n), n);
  EXPECT_EQ(f.tabs.TabText(3), L"高级");
  // The third argument names the tab to insert before, by position here and by key in the next
  // call. The order becomes details, home, then the four originals, so home is 2 and the old
  // fourth tab is 6.
  f.tabs.AddTab(L"首页", -1, 1, L"home", 42);  // before tab 1
  f.tabs.AddTab(L"详细", -1, L"home", L"details");
  EXPECT_EQ(f.tabs.TabText(1), L"详细");
  EXPECT_EQ(f.tabs.IndexForTab(L"home"), 2);
  EXPECT_EQ(f.tabs.TabKey(1), L"details");
  EXPECT_EQ(f.tabs.TabItemData(L"home"), 42);
  f.tabs.SetTabItemData(3, 7);
  EXPECT_EQ(f.tabs.TabItemData(3), 7);
  EXPECT_EQ(f.tabs.TabText(6), L"关于");

  std::wstring text, source;
  // An unknown key and a position out of range share the number 0x80040419; only the text tells
  // them apart. With six tabs, 7 is the first position past the end and 0 the last before the
  // start.
  EXPECT_EQ(ErrorOf([&] { f.tabs.IndexForTab(L"nowhere"); }, &text, &source),
            static_cast<int32_t>(0x80040418u + 1));
  EXPECT_EQ(text, L"TabIndex nowhere does not exist");
  // The source starts with the running program's file title, so the expected text is built and not
  // fixed.
  EXPECT_EQ(source, os::ProgramFileTitle() + L".cTabCtrl");
  EXPECT_EQ(ErrorOf([&] { f.tabs.TabKey(7); }, &text), static_cast<int32_t>(0x80040419u));
  EXPECT_EQ(text, L"TabIndex 7 does not exist");
  EXPECT_EQ(ErrorOf([&] { f.tabs.SelectTab(0); }), static_cast<int32_t>(0x80040419u));
  controls::plixImageList unmade;
  EXPECT_EQ(ErrorOf([&] { f.tabs.SetImageList(unmade); }, &text),
            static_cast<int32_t>(0x80040418u + 4));
  EXPECT_EQ(text, L"Invalid Image List.");
}

TEST(TabControl, SelectionEventsAndCancel) {
  TabForm f;
  f.AddFour();
  f.tabs.SelectTab(1, true);
  EXPECT_TRUE(f.events.empty());
  f.tabs.SelectTab(2);
  // The selecting event carries the tab being left, the click event the one arrived at.
  EXPECT_EQ(f.events, (std::vector<std::string>{"selecting 1", "click 2"}));
  EXPECT_EQ(f.tabs.SelectedTab(), 2);

  f.events.clear();
  f.ClickTab(3);  // the mouse goes through the tab window's own notifications
  EXPECT_EQ(f.events, (std::vector<std::string>{"selecting 2", "click 3"}));

  f.cancel = true;
  f.events.clear();
  f.ClickTab(1);
  EXPECT_EQ(f.tabs.SelectedTab(), 3);
  f.tabs.SelectTab(4);
  EXPECT_EQ(f.tabs.SelectedTab(), 3);
  // Both the mouse and the method ask first, and a refusal leaves tab 3 selected with no click
  // event.
  EXPECT_EQ(f.events, (std::vector<std::string>{"selecting 3", "selecting 3"}));
}

TEST(TabControl, RemovingTheSelectedLastTabSelectsTheNewLast) {
  TabForm f;
  f.AddFour();
  // A third argument of -1 puts the tab at the end.
  f.tabs.AddTab(L"末页", -1, -1, L"last");
  f.tabs.SelectTab(L"last", true);
  ASSERT_EQ(f.tabs.SelectedTab(), 5);
  f.tabs.RemoveTab(L"last");
  EXPECT_EQ(f.tabs.TabCount(), 4);
  EXPECT_EQ(f.tabs.SelectedTab(), 4);
  // The replacement selection reports a click only; no selecting event comes before it.
  EXPECT_EQ(f.events, (std::vector<std::string>{"click 4"}));
  f.events.clear();
  f.tabs.RemoveTab(1);  // not the selected one: no selection, no events
  EXPECT_TRUE(f.events.empty());
  EXPECT_EQ(f.tabs.TabText(1), L"扫描");
  f.tabs.RemoveAllTabs();
  EXPECT_EQ(f.tabs.TabCount(), 0);
}

TEST(TabControl, RebuildKeepsTabsAndSelectionWithoutEvents) {
  TabForm f;
  f.AddFour();
  f.tabs.AddTab(L"键", -1, -1, L"k", 9);
  f.tabs.SelectTab(3, true);
  // Taken before the alignment changes, to show that the native window is replaced. Code that
  // keeps this handle has to ask for it again after Rebuild.
  HWND before = f.tabs.TabCtrlhWnd();
  f.tabs.SetTabAlign(controls::kTabBottom);
  f.tabs.Rebuild();
  EXPECT_NE(f.tabs.TabCtrlhWnd(), before);
  EXPECT_TRUE(GetWindowLongW(f.tabs.TabCtrlhWnd(), GWL_STYLE) & TCS_BOTTOM);
  EXPECT_EQ(f.tabs.TabCount(), 5);
  EXPECT_EQ(f.tabs.TabText(2), L"扫描");
  // Keys and item data have to be carried over to the new window along with the texts, or this
  // lookup by key would fail.
  EXPECT_EQ(f.tabs.TabItemData(L"k"), 9);
  EXPECT_EQ(f.tabs.SelectedTab(), 3);
  EXPECT_TRUE(f.events.empty());
}

TEST(TabControl, DisplayAreaInTwips) {
  TabForm f;
  f.AddFour();
  RECT rc;
  GetWindowRect(f.tabs.hwnd(), &rc);
  // TCM_ADJUSTRECT keeps the coordinate system it is given, so the rectangle is first moved from
  // the screen to the form, where the control's own position is measured.
  MapWindowPoints(nullptr, f.form.hwnd(), reinterpret_cast<POINT*>(&rc), 2);
  // FALSE turns a window rectangle into the display area inside it; TRUE would go the other way.
  SendMessageW(f.tabs.TabCtrlhWnd(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rc));
  const double tx = controls::TwipsPerPixelX(), ty = controls::TwipsPerPixelY();
  EXPECT_FLOAT_EQ(f.tabs.ClientLeft(), static_cast<float>(rc.left * tx));
  EXPECT_FLOAT_EQ(f.tabs.ClientTop(), static_cast<float>(rc.top * ty));
  EXPECT_FLOAT_EQ(f.tabs.ClientWidth(), static_cast<float>((rc.right - rc.left) * tx));
  EXPECT_FLOAT_EQ(f.tabs.ClientHeight(), static_cast<float>((rc.bottom - rc.top) * ty));
  // The control starts at 150 twips, so the display area must begin over ten pixels lower at 15
  // twips a pixel.
  EXPECT_GT(f.tabs.ClientTop(), 150 + 15 * 10);  // below the tabs
}

TEST(TabControl, PersistedKeys) {
  controls::PropertyBag stored;
  stored.WriteLong(L"CoolTabs", 1, 0);
  stored.WriteBool(L"HotTrack", true, false);
  stored.WriteBool(L"FlatSeparators", true, false);
  TabForm f(&stored);
  EXPECT_EQ(f.tabs.CoolTabs(), 1);
  EXPECT_TRUE(GetWindowLongW(f.tabs.TabCtrlhWnd(), GWL_STYLE) & TCS_HOTTRACK);
  // This flag is an extended tab style, which GWL_STYLE does not hold, so it is read by its own
  // message.
  EXPECT_EQ(SendMessageW(f.tabs.TabCtrlhWnd(), TCM_GETEXTENDEDSTYLE, 0, 0) & TCS_EX_FLATSEPARATORS,
            TCS_EX_FLATSEPARATORS);
  // The bag holds no font, so these are the control's defaults.
  EXPECT_EQ(f.tabs.Font().Name(), L"Tahoma");
  EXPECT_EQ(f.tabs.Font().Size(), 9);
  f.tabs.SetButtons(true);
  EXPECT_TRUE(GetWindowLongW(f.tabs.TabCtrlhWnd(), GWL_STYLE) & TCS_BUTTONS);
  controls::PropertyBag saved = f.tabs.SaveProperties();
  EXPECT_EQ(saved.ReadLong(L"CoolTabs", 0), 1);
  EXPECT_TRUE(saved.ReadBool(L"Buttons", false));
  EXPECT_FALSE(saved.ReadBool(L"MultiLine", false));
}

TEST(TabControl, ArrowsMoveTheSelectionAndTabMovesFocus) {
  TabForm f;
  f.AddFour();
  // A later sibling with WS_TABSTOP gives the Tab key somewhere to go at the end of the test.
  HWND after = CreateWindowExW(0, L"Button", L"确定", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 200,
                               80, 24, f.form.hwnd(), nullptr, nullptr, nullptr);
  f.tabs.SelectTab(1, true);
  SetForegroundWindow(f.form.hwnd());
  SetFocus(f.tabs.hwnd());  // the control passes the focus on
  testing_support::PumpUntilIdle();
  // Fatal, because each key press below is posted to whichever window has the focus.
  ASSERT_EQ(GetFocus(), f.tabs.TabCtrlhWnd());
  auto press = [](UINT vk) {
    testing_support::PostKey(GetFocus(), vk);
    // Keys run through the controls' own message handling and not the test pump used elsewhere.
    controls::ProcessWaitingMessages();
  };
  press(VK_RIGHT);
  press(VK_RIGHT);
  EXPECT_EQ(f.tabs.SelectedTab(), 3);
  press(VK_LEFT);
  EXPECT_EQ(f.tabs.SelectedTab(), 2);
  EXPECT_EQ(f.events, (std::vector<std::string>{"selecting 1", "click 2", "selecting 2",
                                                "click 3", "selecting 3", "click 2"}));
  press(VK_TAB);
  EXPECT_EQ(GetFocus(), after);
}

TEST(TabControl, CoolTabsStopAtTheScrollArrows) {
  // 3000 twips is 200 pixels at 15 a pixel, too narrow for twelve tabs in one row, so the native
  // control adds its scroll arrows.
  TabForm f(nullptr, 3000);
  for (int i = 1; i <= 12; ++i) f.tabs.AddTab(L"选项卡" + std::to_wstring(i));
  f.tabs.SelectTab(1, true);
  f.tabs.SetCoolTabs(controls::kCoolTabsFlat);
  testing_support::PumpUntilIdle();
  HWND tab = f.tabs.TabCtrlhWnd();
  HWND arrows = FindWindowExW(tab, nullptr, UPDOWN_CLASSW, nullptr);
  ASSERT_TRUE(arrows && IsWindowVisible(arrows));
  RECT ar;
  GetWindowRect(arrows, &ar);
  // Brings the arrows into the tab window's client coordinates, so the two captures can be
  // compared pixel by pixel.
  MapWindowPoints(nullptr, tab, reinterpret_cast<POINT*>(&ar), 2);
  auto strip = testing_support::CaptureClient(tab);
  auto own = testing_support::CaptureClient(arrows);
  // The arrows stay as they draw themselves.
  for (int y = 0; y < own.height; ++y)
    for (int x = 0; x < own.width; ++x)
      ASSERT_EQ(strip.At(ar.left + x, ar.top + y), own.At(x, y)) << x << "," << y;
  // Flat edges: the bottom and right borders in the button face, left of the arrows.
  const uint32_t face = testing_support::DibColour(GetSysColor(COLOR_BTNFACE));
  const uint32_t shadow = testing_support::DibColour(GetSysColor(COLOR_BTNSHADOW));
  for (int x = 0; x < ar.left; x += 7) EXPECT_EQ(strip.At(x, strip.height - 1), face) << x;
  for (int y = ar.bottom; y < strip.height; y += 5) EXPECT_EQ(strip.At(strip.width - 1, y), face);
  // The selected tab's right edge: a shadow line, face inside it.
  RECT r;
  // A selected tab is drawn 2 pixels past its item rectangle, so its last column is r.right + 1,
  // the shadow, and r.right is face.
  SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  const int right = r.right + 2, mid = (r.top + r.bottom) / 2;
  EXPECT_EQ(strip.At(right - 1, mid), shadow);
  EXPECT_EQ(strip.At(right - 2, mid), face);
  // A tab cut by the arrows gets no right edge there.
  f.tabs.SetCoolTabs(controls::kCoolTabsOff);
  auto plain = testing_support::CaptureClient(tab);
  // With the flat look off the corner is not face, which shows that the face-coloured edges above
  // come from the flat drawing.
  EXPECT_EQ(plain.At(strip.width - 1, strip.height - 1) == face, false);
}

}  // namespace
