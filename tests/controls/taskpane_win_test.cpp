// The task pane on a real window: its layout with the real font, the scroll
// bar and the wheel, the error box through a recording seam, the stored
// properties and the paint it does (or does not do) after a clear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/taskpane/taskpane.h"
#include "support/gui_support.h"

namespace {

using controls::isExplorerBar;
namespace tp = controls::taskpane;

// The pane with its error box recorded instead of shown.
class RecordingPane : public isExplorerBar {
 public:
  std::vector<std::wstring> boxes;
  void ShowErrorBox(const std::wstring& text) override { boxes.push_back(text); }
};

struct PaneForm {
  testing_support::TestWindow form{{}, L"Korvanta task pane", WS_POPUP | WS_BORDER, 400, 400};
  controls::ControlHost host{form.hwnd()};
  RecordingPane pane;

  // The pane 200 × 300 pixels.
  explicit PaneForm(const controls::PropertyBag* stored = nullptr) {
    SetWindowPos(form.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    pane.Create(host, L"exbFunctions", 0, 0, static_cast<float>(200 * controls::TwipsPerPixelX()),
                static_cast<float>(300 * controls::TwipsPerPixelY()), stored);
    testing_support::PumpUntilIdle();
  }
  int LineHeight() { return pane.MeasureText(40, 184, L"扫描"); }
};

TEST(TaskPane, StartsPaintingWhenShownAndLaysOutWithTheRealFont) {
  PaneForm f;
  EXPECT_TRUE(f.pane.UpdatesEnabled) << "the pane was shown";
  EXPECT_TRUE(f.pane.Subclassed());
  f.pane.AddGroup(L"scan", L"病毒扫描");
  f.pane.AddItem(L"scan", L"full", L"全面扫描");
  f.pane.AddGroup(L"shield", L"实时防护");
  f.pane.ExpandGroup(L"shield", false);
  f.pane.AddGroup(L"tools", L"系统工具");
  f.pane.ExpandGroup(3, false);
  const int h = f.LineHeight();
  ASSERT_GT(h, 8);
  const tp::ExplorerItem& item = f.pane.Groups[1].Items[1];
  EXPECT_EQ(item.Bottom - item.Top, h);
  EXPECT_EQ(item.Right, 40 + static_cast<int>(f.pane.TextWidth(L"全面扫描")) + 1);
  EXPECT_EQ(f.pane.Groups[2].HeaderTop, 5 + 24 + 10 + h + 7 + 6 + 3 + 5);
  EXPECT_EQ(f.pane.Groups[3].HeaderTop - f.pane.Groups[2].HeaderTop, 32);
  EXPECT_FALSE(f.pane.ScrollBarShown());
  EXPECT_EQ(f.pane.AvailableWidth, 200);

  // The pane draws: the header band in its colour, the body white.
  const testing_support::Dib dib = testing_support::CaptureClient(f.pane.hwnd());
  EXPECT_EQ(dib.At(100, 5 + 24 + 3), 0xFFFFFFu) << "the group body";
  EXPECT_EQ(dib.At(100, 8), testing_support::DibColour(GetSysColor(COLOR_BTNFACE)));

  // A caption wider than the column wraps and ends at AvailableWidth - 16.
  f.pane.SetItemText(1, 1, std::wstring(30, L'扫'));
  EXPECT_EQ(item.Right, 200 - 16);
  EXPECT_GT(item.Bottom - item.Top, h);
}

TEST(TaskPane, OverflowShowsTheScrollBarAndTheWheelMovesBy32) {
  PaneForm f;
  f.pane.DisableUpdates(true);
  for (int i = 0; i < 12; ++i) {
    f.pane.AddGroup(L"g" + std::to_wstring(i), L"组 " + std::to_wstring(i));
    f.pane.ExpandGroup(i + 1, false);
  }
  f.pane.DisableUpdates(false);
  f.pane.Refresh();
  // 12 collapsed groups: 5 + 11 × 32 + 24 + 3 = 384 pixels in a 300 high pane.
  ASSERT_TRUE(f.pane.ScrollBarShown());
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_EQ(f.pane.AvailableWidth, 200 - bar);
  EXPECT_EQ(f.pane.Groups[1].HeaderRight, 200 - bar - 8);
  const HWND pane = f.pane.hwnd();
  SendMessageW(pane, WM_MOUSEWHEEL, 0xFF880000, 0);  // a notch towards the user
  EXPECT_EQ(f.pane.ScrollOffset, 32);
  EXPECT_EQ(f.pane.Groups[1].HeaderTop, 5 - 32);
  for (int i = 0; i < 5; ++i) SendMessageW(pane, WM_MOUSEWHEEL, 0xFF880000, 0);
  EXPECT_EQ(f.pane.ScrollOffset, 84) << "stops at the excess";
  SendMessageW(pane, WM_MOUSEWHEEL, 0x00780000 | MK_SHIFT, 0);
  EXPECT_EQ(f.pane.ScrollOffset, 84) << "a key held: ignored";
  SendMessageW(pane, WM_MOUSEWHEEL, 0x00780000, 0);
  EXPECT_EQ(f.pane.ScrollOffset, 52);
  SendMessageW(pane, WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(f.pane.ScrollBarWindow()));
  EXPECT_EQ(f.pane.ScrollOffset, 48) << "the arrows move 4";

  // Fewer groups: everything fits, the bar goes and the offset is 0 again.
  f.pane.ClearStructure();
  EXPECT_FALSE(f.pane.ScrollBarShown());
  EXPECT_EQ(f.pane.ScrollOffset, 0);
  SendMessageW(pane, WM_MOUSEWHEEL, 0xFF880000, 0);
  EXPECT_EQ(f.pane.ScrollOffset, 0) << "no bar, no wheel";
}

TEST(TaskPane, CallerErrorsGoToTheErrorBox) {
  PaneForm f;
  f.pane.AddDetailsGroup(L"详细信息", L"标题", L"正文");
  f.pane.SetItemText(L"Details Group", 1, L"x");
  f.pane.AddItem(L"nothing", L"k", L"c");  // dropped: no box
  f.pane.GetGroupsByKeyN(tp::PaneArg::Long(1));
  EXPECT_EQ(f.pane.boxes,
            (std::vector<std::wstring>{
                L"Details Group hasn't Child Items!",
                L"GetGroupsByKeyN: sGroupKey not of required Type (String or Integer)!"}));
  EXPECT_EQ(f.pane.GetControlVersion(), L"1.91");
}

TEST(TaskPane, ClearStructureWhileUpdatesAreOffPaintsOnceAndStaysOff) {
  PaneForm f;
  const uint32_t green = 0x00FF00;
  f.pane.GroupHeaderBackColor = green;
  f.pane.AddGroup(L"a", L"一");
  testing_support::Dib dib = testing_support::CaptureClient(f.pane.hwnd());
  EXPECT_EQ(dib.At(100, 8), green) << "a's header";
  f.pane.DisableUpdates(true);
  f.pane.AddGroup(L"b", L"二");  // would have its header at 53 to 77
  dib = testing_support::CaptureClient(f.pane.hwnd());
  EXPECT_NE(dib.At(100, 60), green) << "nothing painted while updates are off";
  f.pane.ClearStructure();
  EXPECT_FALSE(f.pane.UpdatesEnabled);
  dib = testing_support::CaptureClient(f.pane.hwnd());
  EXPECT_EQ(dib.At(100, 8), testing_support::DibColour(GetSysColor(COLOR_BTNFACE)))
      << "the one paint of the cleared pane";
  f.pane.AddGroup(L"c", L"三");
  dib = testing_support::CaptureClient(f.pane.hwnd());
  EXPECT_NE(dib.At(100, 8), green) << "and off again";
}

TEST(TaskPane, StoredPropertiesRoundTrip) {
  struct Case {
    const wchar_t* font;
    bool ux;
    const wchar_t* stored;
  };
  const Case kCases[] = {
      {L"Verdana", true, L"FontCharset = 134\r\n"},
      {L"宋体", false, L"FontName = \"宋体\"\r\nFontCharset = 134\r\nUxThemeText = False\r\n"},
  };
  for (const Case& c : kCases) {
    PaneForm f;
    controls::FontDescription font = f.pane.Font().Description();
    font.Name = c.font;
    f.pane.SetPaneFont(font);
    f.pane.UseUxThemeText = c.ux;
    const controls::PropertyBag bag = f.pane.SaveProperties();
    EXPECT_EQ(bag.ToText(), c.stored) << c.font;
    PaneForm again(&bag);
    EXPECT_EQ(again.pane.UseUxThemeText, c.ux);
    EXPECT_EQ(again.pane.Font().Name(), c.font == std::wstring(L"Verdana")
                                            ? again.host.AmbientFont().Name()
                                            : std::wstring(c.font));
  }
  // Keys match without regard to case; the charset is applied.
  const controls::PropertyBag lower =
      controls::PropertyBag::FromText(L"fontname = \"Tahoma\"\nfontcharset = 0\nuxthemetext = False\n");
  PaneForm loaded(&lower);
  EXPECT_EQ(loaded.pane.Font().Name(), L"Tahoma");
  EXPECT_EQ(loaded.pane.Font().Charset(), 0);
  EXPECT_FALSE(loaded.pane.UseUxThemeText);
  EXPECT_EQ(loaded.pane.GroupBackColor, 0xFFFFFFu);
  EXPECT_EQ(loaded.pane.GroupHeaderBackColor, 0x8000000Fu);
  EXPECT_EQ(loaded.pane.BorderOffset, 8);
  EXPECT_EQ(loaded.pane.ThemeRequest.TextFlags, 0x40024);
}

TEST(TaskPane, DrawingHelpers) {
  PaneForm f;
  EXPECT_EQ(isExplorerBar::SoftColor(0x00C56A31), 0x00D8906A);
  EXPECT_EQ(f.pane.MeasureText(0, 100, L""), 0);
  const int one = f.pane.MeasureText(0, 400, L"扫描 扫描");
  EXPECT_GT(f.pane.MeasureText(0, 30, L"扫描 扫描 扫描 扫描"), one) << "wraps into lines";
  // Vertical gradient from red to blue on the pane's surface.
  f.pane.DisableUpdates(true);
  EXPECT_TRUE(f.pane.DoGradient(0x0000FF, 0xFF0000, 1, 0, 0, 50, 100));
  f.pane.Surface::Refresh();
  const testing_support::Dib dib = testing_support::CaptureClient(f.pane.hwnd());
  EXPECT_EQ(dib.At(10, 0), 0xFF0000u) << "red at the top";
  EXPECT_GT(dib.At(10, 99) & 0xFF, 0xF0u) << "blue at the bottom";
  EXPECT_LT(dib.At(10, 99) >> 16, 0x10u);

  // The hand pointer and the pointer test on the window's edges.
  f.pane.SetHandCur(true);
  EXPECT_EQ(f.pane.MousePointer(), controls::kPointerCustom);
  ASSERT_TRUE(f.pane.MouseIcon().picture);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(static_cast<HICON>(f.pane.MouseIcon().picture->Handle()), &info));
  EXPECT_EQ(info.xHotspot, 6u);
  EXPECT_EQ(info.yHotspot, 0u);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  f.pane.SetHandCur(false);
  EXPECT_EQ(f.pane.MousePointer(), controls::kPointerDefault);
  RECT rc;
  GetWindowRect(f.pane.hwnd(), &rc);
  POINT old;
  GetCursorPos(&old);
  SetCursorPos(rc.right, rc.bottom);
  POINT at;
  GetCursorPos(&at);
  if (at.x == rc.right && at.y == rc.bottom) {
    EXPECT_TRUE(isExplorerBar::IsCursorOverWindow(f.pane.hwnd()));
  }
  SetCursorPos(rc.right + 1, rc.bottom);
  GetCursorPos(&at);
  if (at.x == rc.right + 1) {
    EXPECT_FALSE(isExplorerBar::IsCursorOverWindow(f.pane.hwnd()));
  }
  SetCursorPos(old.x, old.y);
}

}  // namespace
