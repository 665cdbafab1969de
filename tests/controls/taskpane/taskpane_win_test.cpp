// The task pane on a real window: its layout with the real font, the scroll
// bar and the wheel, the error box through a recording seam, the stored
// properties and the paint it does (or does not do) after a clear.
#include <gtest/gtest.h>

#include <algorithm>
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

// n collapsed groups, 32 pixels apart, put in with one paint.
void FillCollapsed(isExplorerBar& pane, int n) {
  pane.DisableUpdates(true);
  for (int i = 0; i < n; ++i) {
    pane.AddGroup(L"g" + std::to_wstring(i), L"组 " + std::to_wstring(i));
    pane.ExpandGroup(i + 1, false);
  }
  pane.DisableUpdates(false);
  pane.Refresh();
}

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
  FillCollapsed(f.pane, 12);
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

// A pane filled while its form is still hidden, as a window fills its pane
// before showing: the first paint leaves the scroll bar its column.
TEST(TaskPane, FilledBeforeItsFormShowsLeavesTheBarItsColumn) {
  testing_support::TestWindow form{{}, L"Korvanta task pane", WS_POPUP | WS_BORDER, 400, 400,
                                   false};
  controls::ControlHost host{form.hwnd()};
  RecordingPane pane;
  pane.Create(host, L"exbFunctions", 0, 0, static_cast<float>(200 * controls::TwipsPerPixelX()),
              static_cast<float>(300 * controls::TwipsPerPixelY()));
  FillCollapsed(pane, 12);
  ShowWindow(form.hwnd(), SW_SHOWNOACTIVATE);
  testing_support::PumpUntilIdle();
  ASSERT_TRUE(IsWindowVisible(pane.ScrollBarWindow()));
  EXPECT_EQ(pane.AvailableWidth, 200 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(pane.Groups[1].HeaderRight, pane.AvailableWidth - 8);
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

namespace {

// A visual style the platform does not have: records every part drawn and
// answers as told.
struct RecordingTheme : tp::ThemeApi {
  std::wstring colour = L"NormalColor";
  bool open_fails = false, background_fails = false;
  struct Call {
    int part, state;
    RECT rc;
  };
  std::vector<Call> backgrounds;
  std::vector<std::wstring> texts;
  HANDLE Open(HWND, const std::wstring& class_list) override {
    // The pane's own detection asks for "ExplorerBar"; the parts for "Explorerbar".
    if (open_fails && class_list == L"Explorerbar") {
      SetLastError(1168);
      return nullptr;
    }
    return reinterpret_cast<HANDLE>(1);
  }
  void Close(HANDLE) override {}
  bool CurrentColourName(std::wstring& c) override {
    c = colour;
    return true;
  }
  HRESULT DrawParentBackground(HWND, HDC, const RECT&) override { return S_OK; }
  HRESULT DrawBackground(HANDLE, HDC, int part, int state, const RECT& rc, const RECT&) override {
    backgrounds.push_back({part, state, rc});
    return background_fails ? E_FAIL : S_OK;
  }
  HRESULT ContentRect(HANDLE, HDC, int, int, const RECT& rc, RECT& content) override {
    content = rc;
    return S_OK;
  }
  HRESULT DrawText(HANDLE, HDC, int, int, const std::wstring& text, DWORD, const RECT&) override {
    texts.push_back(text);
    return S_OK;
  }
  std::vector<int> Parts() const {
    std::vector<int> parts;
    for (const Call& c : backgrounds) parts.push_back(c.part);
    return parts;
  }
};

class HookedPane : public RecordingPane {
 public:
  std::vector<std::wstring> hooks;
  void ErrorHook(const std::wstring& text) override { hooks.push_back(text); }
};

struct SchemeForm {
  testing_support::TestWindow form{{}, L"Korvanta task pane", WS_POPUP | WS_BORDER, 400, 400};
  controls::ControlHost host{form.hwnd()};
  HookedPane pane;
  SchemeForm() {
    SetWindowPos(form.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    pane.Create(host, L"exbFunctions", 0, 0, static_cast<float>(200 * controls::TwipsPerPixelX()),
                static_cast<float>(300 * controls::TwipsPerPixelY()));
    testing_support::PumpUntilIdle();
    pane.DisableUpdates(true);
    pane.AddSpecialGroup(L"特殊");
    pane.AddGroup(L"a", L"一");
    pane.AddItem(L"a", L"i", L"项目");
    pane.AddGroup(L"b", L"二");
    pane.ExpandGroup(L"b", false);
    pane.DisableUpdates(false);
  }
  testing_support::Dib Shot() {
    pane.Refresh();
    return testing_support::CaptureClient(pane.hwnd());
  }
};

uint32_t Sys(int index) { return testing_support::DibColour(GetSysColor(index)); }

TEST(TaskPanePaint, ClassicHeadersButtonsItemsAndFocusBox) {
  SchemeForm f;
  f.pane.GroupHeaderBackColor = 0x00FFFF;  // yellow, to tell the frame from the face
  testing_support::Dib dib = f.Shot();
  EXPECT_EQ(f.pane.ColorSchemeName, L"Classic");
  EXPECT_EQ(dib.At(5, 5), Sys(COLOR_BTNFACE)) << "the back colour";
  const tp::ExplorerGroup& b = f.pane.Groups[2];
  const int bl = f.pane.AvailableWidth - 32, bt = b.HeaderTop;
  EXPECT_EQ(dib.At(b.HeaderLeft + 3, bt + 3), 0xFFFF00u) << "header fill";
  EXPECT_EQ(dib.At(b.HeaderLeft, bt + 3), Sys(COLOR_BTNFACE)) << "border";
  // Collapsed: chevrons pointing down; the frame in the header colour.
  EXPECT_EQ(dib.At(bl + 9, bt + 8), Sys(COLOR_BTNTEXT));
  EXPECT_EQ(dib.At(bl + 9, bt + 11), 0xFFFF00u);
  EXPECT_EQ(dib.At(bl + 4, bt + 10), 0xFFFF00u);
  const tp::ExplorerGroup& a = f.pane.Groups[1];
  EXPECT_EQ(dib.At(bl + 9, a.HeaderTop + 11), Sys(COLOR_BTNTEXT)) << "expanded: pointing up";
  // Hot and pressed frames.
  f.pane.Groups[2].HeaderState = 2;
  f.pane.DrawGroupHeader(2);
  f.pane.Surface::Refresh();
  dib = testing_support::CaptureClient(f.pane.hwnd());
  EXPECT_EQ(dib.At(bl + 4, bt + 10), Sys(COLOR_BTNHIGHLIGHT)) << "raised: light left";
  EXPECT_EQ(dib.At(bl + 20, bt + 10), Sys(COLOR_BTNSHADOW));
  f.pane.Groups[2].HeaderState = 3;
  f.pane.DrawGroupHeader(2);
  f.pane.Surface::Refresh();
  dib = testing_support::CaptureClient(f.pane.hwnd());
  EXPECT_EQ(dib.At(bl + 4, bt + 10), Sys(COLOR_BTNSHADOW)) << "sunken: dark left";
  // The special header in the highlight colour.
  EXPECT_EQ(dib.At(f.pane.SpecialGroup.HeaderLeft + 50, f.pane.SpecialGroup.HeaderTop + 2),
            Sys(COLOR_HIGHLIGHT));

  // The focus box goes round the current item and moves to the next.
  f.pane.AddItem(L"a", L"j", L"第二项");
  f.pane.CurrentItemGroup = 1;
  f.pane.CurrentItemIndex = 1;
  dib = f.Shot();
  const tp::ExplorerItem& i1 = f.pane.Groups[1].Items[1];
  const tp::ExplorerItem& i2 = f.pane.Groups[1].Items[2];
  EXPECT_EQ(dib.At(i1.Left + 19, i1.Top + 2), 0x0000FFu) << "blue box";
  f.pane.CurrentItemIndex = 2;
  f.pane.DrawItem(1, 2, 0);
  f.pane.Surface::Refresh();
  dib = testing_support::CaptureClient(f.pane.hwnd());
  EXPECT_EQ(dib.At(i1.Left + 19, i1.Top + 2), 0xFFFFFFu) << "the old box overwritten in white";
  EXPECT_EQ(dib.At(i2.Left + 19, i2.Top + 2), 0x0000FFu);

  // No image list: the text only, and the hook hears why.
  EXPECT_NE(std::find(f.pane.hooks.begin(), f.pane.hooks.end(),
                      L"No Defined Imagelist or invalid Image Index"),
            f.pane.hooks.end());
}

TEST(TaskPanePaint, NothingWhileUpdatesAreOff) {
  SchemeForm f;
  f.pane.GroupHeaderBackColor = 0x00FFFF;
  f.pane.DisableUpdates(true);
  f.pane.Paint();
  f.pane.Surface::Refresh();
  const testing_support::Dib dib = testing_support::CaptureClient(f.pane.hwnd());
  EXPECT_NE(dib.At(f.pane.Groups[2].HeaderLeft + 3, f.pane.Groups[2].HeaderTop + 3), 0xFFFF00u);
}

TEST(TaskPanePaint, SchemeColumnsThroughTheThemeSeam) {
  struct Case {
    const wchar_t* colour;
    std::vector<int> parts;  // the background parts asked of the theme, in order
  };
  const Case kCases[] = {
      // pane, special header and button, special body, group a header, button,
      // body, group b header, button
      {L"NormalColor", {1, 12, 10, 9, 8, 6, 5, 8, 7}},
      // its own bodies, ordinary headers and strip buttons
      {L"HomeStead", {1, 12, 10}},
      // everything its own but the pane's background
      {L"Metallic", {1}},
  };
  for (const Case& c : kCases) {
    SchemeForm f;
    RecordingTheme theme;
    theme.colour = c.colour;
    f.pane.SetThemeApi(&theme);
    f.Shot();
    EXPECT_EQ(f.pane.ColorSchemeName, c.colour);
    EXPECT_EQ(theme.Parts(), c.parts) << c.colour;
    if (std::wstring(c.colour) != L"NormalColor") {
      // Group b's button is the strip's cell (34, row) copied to (bl + 4, bt + 4).
      const int row = std::wstring(c.colour) == L"Metallic" ? 0 : 17;
      HDC mem = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(mem, isExplorerBar::ButtonStrip().picture->Handle());
      const testing_support::Dib dib = testing_support::CaptureClient(f.pane.hwnd());
      const int bl = f.pane.AvailableWidth - 32, bt = f.pane.Groups[2].HeaderTop;
      for (int d : {3, 8, 12})
        EXPECT_EQ(dib.At(bl + 4 + d, bt + 4 + d),
                  testing_support::DibColour(GetPixel(mem, 34 + d, row + d)))
            << c.colour << " " << d;
      SelectObject(mem, old);
      DeleteDC(mem);
    }
    f.pane.SetThemeApi(nullptr);
  }
}

TEST(TaskPanePaint, FailingThemeCallsFallBackToOwnDrawing) {
  SchemeForm f;
  RecordingTheme theme;
  theme.background_fails = true;
  f.pane.SetThemeApi(&theme);
  f.pane.GroupHeaderBackColor = 0x00FFFF;
  const testing_support::Dib dib = f.Shot();
  const tp::ExplorerGroup& b = f.pane.Groups[2];
  EXPECT_EQ(dib.At(b.HeaderLeft + 3, b.HeaderTop + 3), 0xFFFF00u) << "own header";
  size_t failures = 0;
  for (const auto& h : f.pane.hooks)
    failures += h.rfind(L"Failed to draw background for class 'Explorerbar', partId=", 0) == 0;
  EXPECT_EQ(failures, theme.backgrounds.size()) << "one hook text per attempt";

  theme.open_fails = true;
  f.pane.hooks.clear();
  f.pane.Refresh();
  std::vector<std::wstring> no_data;
  for (const auto& h : f.pane.hooks)
    if (h.rfind(L"No theme data", 0) == 0) no_data.push_back(h);
  ASSERT_EQ(no_data.size(), 9u) << "one per themed element";
  EXPECT_EQ(no_data[0], L"No theme data for class 'Explorerbar'.  - 1168");
  EXPECT_EQ(dib.At(b.HeaderLeft + 3, b.HeaderTop + 3), 0xFFFF00u);
  f.pane.SetThemeApi(nullptr);
}

TEST(TaskPanePaint, PlainHeaderTextInTheLightenedHighlightWhenHot) {
  SchemeForm f;
  RecordingTheme theme;
  f.pane.SetThemeApi(&theme);
  f.pane.SetUseUxThemeText(false);
  f.pane.Groups[2].HeaderState = 2;
  const testing_support::Dib dib = f.Shot();
  EXPECT_TRUE(theme.texts.empty());
  const uint32_t soft = testing_support::DibColour(
      static_cast<COLORREF>(tp::SoftColor(GetSysColor(COLOR_HIGHLIGHT))));
  const tp::ExplorerGroup& b = f.pane.Groups[2];
  bool found = false;
  for (int y = b.HeaderTop; y < b.HeaderBottom && !found; ++y)
    for (int x = b.HeaderLeft; x < b.HeaderRight && !found; ++x) found = dib.At(x, y) == soft;
  EXPECT_TRUE(found) << "the hot caption";
  f.pane.SetThemeApi(nullptr);
}

TEST(TaskPanePaint, ItemIconsAndAnIconTheListLacks) {
  SchemeForm f;
  controls::plixImageList icons;
  icons.Create(f.host, L"imlIcons", 0, 0, 240, 240);
  icons.SetIconSizeX(16);
  icons.SetIconSizeY(16);
  icons.SetColourDepth(32);
  icons.Create();
  ASSERT_TRUE(icons.AddFromHandle(LoadIconW(nullptr, IDI_ERROR), IMAGE_ICON));
  f.pane.SetImageList(&icons);
  f.pane.SetItemIcon(L"a", 1, 1);
  f.pane.AddItem(L"a", L"none", L"无图标", -1);
  f.pane.hooks.clear();
  const testing_support::Dib dib = f.Shot();
  // The icon as the list draws it on white.
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(mem, bitmap);
  RECT all{0, 0, 16, 16};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  icons.DrawImage(1, mem, 0, 0);
  const tp::ExplorerItem& with = f.pane.Groups[1].Items[1];
  const tp::ExplorerItem& without = f.pane.Groups[1].Items[2];
  for (int d : {4, 8, 11}) {
    EXPECT_EQ(dib.At(with.Left + d, with.Top + d), testing_support::DibColour(GetPixel(mem, d, d)))
        << "the icon at " << d;
    EXPECT_EQ(dib.At(without.Left + d, without.Top + d), 0xFFFFFFu) << "no icon at " << d;
  }
  ASSERT_NE(testing_support::DibColour(GetPixel(mem, 8, 8)), 0xFFFFFFu);
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  // Its text is drawn all the same; the hook hears of the icon.
  bool text = false;
  for (int y = without.Top; y < without.Bottom && !text; ++y)
    for (int x = without.Left + 20; x < without.Right && !text; ++x)
      text = dib.At(x, y) != 0xFFFFFFu;
  EXPECT_TRUE(text);
  EXPECT_EQ(f.pane.hooks, std::vector<std::wstring>{L"No Defined Imagelist or invalid Image Index"});
  f.pane.SetImageList(nullptr);
}

TEST(TaskPanePaint, DetailsTitleBelowThePictureWhoseSideFollowsTheWidth) {
  PaneForm f;
  f.pane.AddDetailsGroup(L"详细信息", L"标题标题", L"正文");
  const auto dark_in = [](const testing_support::Dib& dib, int top, int bottom, int right) {
    for (int y = top; y < bottom; ++y)
      for (int x = 20; x < right; ++x)
        if (dib.At(x, y) != 0xFFFFFFu) return true;
    return false;
  };
  const int line = f.pane.MeasureText(20, 168, L"标题标题");
  testing_support::Dib dib = testing_support::CaptureClient(f.pane.hwnd());
  int t = f.pane.DetailsGroup.HeaderBottom;
  EXPECT_TRUE(dark_in(dib, t + 11, t + 11 + line, 60)) << "the title at the top of the body";

  // A red picture: a square of side 200 - 128 at (64, T + 8), the title below it.
  HDC screen = GetDC(nullptr);
  HBITMAP red = CreateCompatibleBitmap(screen, 8, 8);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, red);
  RECT all{0, 0, 8, 8};
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(mem, &all, brush);
  DeleteObject(brush);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  f.pane.SetDetailsImage(controls::PictureRef{L"", mDeclares::BitmapToPicture(red)});
  dib = testing_support::CaptureClient(f.pane.hwnd());
  t = f.pane.DetailsGroup.HeaderBottom;
  const int side = 200 - 128;
  EXPECT_EQ(dib.At(64, t + 8), 0xFF0000u);
  EXPECT_EQ(dib.At(64 + side - 1, t + 8 + side - 1), 0xFF0000u);
  EXPECT_NE(dib.At(64 + side + 1, t + 8 + side / 2), 0xFF0000u) << "no wider than SW - 128";
  EXPECT_FALSE(dark_in(dib, t + 11, t + 11 + line, 60)) << "the title has left the top";
  EXPECT_TRUE(dark_in(dib, t + 11 + side, t + 11 + side + line, 60)) << "and sits below";
}

TEST(TaskPaneMouse, PostedReleasesHitTopAndBottomEdgesNotTheSides) {
  SchemeForm f;
  std::vector<std::wstring> clicks;
  auto c = f.pane.ItemClick.Subscribe(
      [&](std::wstring g, std::wstring i) { clicks.push_back(g + L" " + i); });
  f.Shot();  // laid out
  const tp::ExplorerItem item = f.pane.Groups[1].Items[1];
  ASSERT_GT(item.Bottom, item.Top);
  const int mid_x = (item.Left + item.Right) / 2, mid_y = (item.Top + item.Bottom) / 2;
  struct Case {
    const char* what;
    int x, y;
    bool hit;
  };
  const Case kCases[] = {
      {"left edge", item.Left, mid_y, false},   {"right edge", item.Right, mid_y, false},
      {"inside the left edge", item.Left + 1, mid_y, true},
      {"top edge", mid_x, item.Top, true},      {"bottom edge", mid_x, item.Bottom, true},
      {"above", mid_x, item.Top - 1, false},    {"below", mid_x, item.Bottom + 1, false},
  };
  for (const Case& k : kCases) {
    clicks.clear();
    testing_support::PostClick(f.pane.hwnd(), k.x, k.y);
    testing_support::PumpUntilIdle();
    EXPECT_EQ(clicks, k.hit ? std::vector<std::wstring>{L"a i"} : std::vector<std::wstring>{})
        << k.what;
  }
}

// A caller's panel with its own controls, shown as group p's body.
struct PanelForm : SchemeForm {
  controls::PictureBox panel;
  HWND option = nullptr, check = nullptr, label = nullptr, text = nullptr;
  controls::Label note;

  PanelForm() {
    panel.Create(form.hwnd(), nullptr, L"picOptions", 0, 5000, 2700, 1500);
    const auto child = [&](const wchar_t* name, const wchar_t* cls, const wchar_t* caption,
                           DWORD style, int top) {
      HWND h = CreateWindowExW(0, cls, caption, WS_CHILD | WS_VISIBLE | style, 4, top, 150, 18,
                               panel.hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
      controls::SetControlName(h, name);
      return h;
    };
    option = child(L"optOne", L"Button", L"一", BS_AUTORADIOBUTTON, 4);
    check = child(L"chkTwo", L"Button", L"二", BS_AUTOCHECKBOX, 24);
    label = child(L"lblThree", L"Static", L"三", 0, 44);
    text = child(L"txtFour", L"Edit", L"四", ES_AUTOHSCROLL, 64);
    // The children end at x = 154; the panel is 100 pixels high.
    note.Create(panel, L"lblFive", 60, 1260, 1500, 270);  // twips: (4, 84) pixels
    note.SetCaption(L"五");
    pane.AddGroup(L"p", L"面板");
    pane.SetGroupChild(L"p", panel, 0);
  }
  // The colour beside a child's text, as painted now.
  static uint32_t Beside(HWND child) {
    const testing_support::Dib dib = testing_support::CaptureClient(child);
    return dib.At(dib.width - 3, dib.height / 2);
  }
};

TEST(TaskPanePaint, ChildPanelTakesTheBodyAndItsControlsTheBodyColour) {
  PanelForm f;
  f.pane.GroupBorderColor = 0x00FF00;
  f.Shot();
  const tp::ExplorerGroup& p = f.pane.Groups[3];
  ASSERT_EQ(p.ChildPanel, &f.panel);
  // Placed under its header, as wide as it, and shown.
  RECT rc{};
  GetWindowRect(f.panel.hwnd(), &rc);
  MapWindowPoints(HWND_DESKTOP, f.form.hwnd(), reinterpret_cast<POINT*>(&rc), 2);
  EXPECT_TRUE(IsWindowVisible(f.panel.hwnd()));
  EXPECT_EQ(rc.left, p.HeaderLeft);
  EXPECT_EQ(rc.top, p.HeaderBottom);
  EXPECT_EQ(rc.right - rc.left, p.HeaderRight - p.HeaderLeft);
  // Classic: the window colour inside the group's border colour.
  testing_support::Dib dib = testing_support::CaptureClient(f.panel.hwnd());
  EXPECT_EQ(dib.At(dib.width - 10, dib.height / 2), Sys(COLOR_WINDOW));
  EXPECT_EQ(dib.At(0, dib.height / 2), 0x00FF00u) << "the border colour's outline";
  // Option button, check box and labels on the body's colour, not the face
  // colour they have of their own.
  const uint32_t window = Sys(COLOR_WINDOW);
  ASSERT_NE(window, Sys(COLOR_BTNFACE));
  for (HWND h : {f.option, f.check, f.label, f.note.hwnd()})
    EXPECT_EQ(PanelForm::Beside(h), window) << controls::ControlName(h);

  // A scheme of its own: the body and the controls in its colour, the text
  // box in its own.
  RecordingTheme theme;
  theme.colour = L"Metallic";
  f.pane.SetThemeApi(&theme);
  f.Shot();
  const uint32_t metallic = 0xF0F1F5;  // RGB(240, 241, 245)
  dib = testing_support::CaptureClient(f.panel.hwnd());
  EXPECT_EQ(dib.At(dib.width - 10, dib.height / 2), metallic);
  EXPECT_EQ(dib.At(0, dib.height / 2), 0xFFFFFFu) << "white outline; the style drew";
  for (HWND h : {f.option, f.check, f.label, f.note.hwnd()})
    EXPECT_EQ(PanelForm::Beside(h), metallic) << controls::ControlName(h);
  EXPECT_NE(PanelForm::Beside(f.text), metallic) << "a text box keeps its colour";
  f.pane.SetThemeApi(nullptr);

  // Collapsed: the panel hidden; expanded again: back under the header.
  f.pane.ExpandGroup(L"p", false);
  EXPECT_FALSE(IsWindowVisible(f.panel.hwnd()));
  f.pane.ExpandGroup(L"p", true);
  EXPECT_TRUE(IsWindowVisible(f.panel.hwnd()));
}

// Real wheel messages: 32 pixels per 120 units, carried over, within 0 and Max.
TEST(TaskPane, WheelScrollsBy32PerNotchCarriedAndBounded) {
  PaneForm f;
  FillCollapsed(f.pane, 16);
  ASSERT_TRUE(f.pane.ScrollBarShown());
  // 16 collapsed groups: 5 + 15 × 32 + 24 + 3 = 512 pixels in a 300 high pane.
  const int max = 512 - 300;
  const auto wheel = [&](int delta, WORD keys = 0) {
    SendMessageW(f.pane.hwnd(), WM_MOUSEWHEEL,
                 MAKEWPARAM(keys, static_cast<WORD>(static_cast<int16_t>(delta))), 0);
  };
  // From the top (which drops any rest) down to `start` by the bar's arrow.
  const auto go_to = [&](int start) {
    wheel(120 * 20);
    for (int moved = 0; moved < start; moved += 4)
      SendMessageW(f.pane.hwnd(), WM_VSCROLL, SB_LINEDOWN,
                   reinterpret_cast<LPARAM>(f.pane.ScrollBarWindow()));
  };
  struct Case {
    const char* what;
    int start;  // a multiple of the arrow's 4 pixels
    std::vector<int> deltas;  // towards the user is negative: the view moves down
    int end;
  };
  const Case kCases[] = {
      {"a notch", 100, {-120}, 132},
      {"a notch back", 100, {120}, 68},
      {"two notches at once", 100, {-240}, 164},
      {"half notches add up", 100, {-60, -60}, 132},
      {"a quarter notch moves 8", 100, {-30}, 108},
      {"a turn the other way drops the rest", 100, {-100, 100}, 100},
      {"up at 0", 0, {120}, 0},
      {"down at Max", max, {-120}, max},
      {"stops at Max", max - 8, {-120}, max},
      {"stops at 0", 12, {240}, 0},
  };
  for (const Case& c : kCases) {
    go_to(c.start);
    ASSERT_EQ(f.pane.ScrollOffset, c.start) << c.what << ": the arrows move 4";
    for (int d : c.deltas) wheel(d);
    EXPECT_EQ(f.pane.ScrollOffset, c.end) << c.what;
    SCROLLINFO now{};
    now.cbSize = sizeof(now);
    now.fMask = SIF_POS;
    GetScrollInfo(f.pane.ScrollBarWindow(), SB_CTL, &now);
    EXPECT_EQ(now.nPos, c.end) << c.what << ": the bar shows it";
  }
  // A key or button held: ignored, as is a wheel with the bar hidden.
  const int before = f.pane.ScrollOffset;
  wheel(-120, MK_CONTROL);
  wheel(-120, MK_LBUTTON);
  EXPECT_EQ(f.pane.ScrollOffset, before);
  f.pane.ClearStructure();
  ASSERT_FALSE(f.pane.ScrollBarShown());
  wheel(-240);
  EXPECT_EQ(f.pane.ScrollOffset, 0);
}

}  // namespace

#include "controls/listview_support.h"

namespace {

using listview_test::Buttons;
using listview_test::MoveTo;

// The pane driven by the real pointer, its events written down.
struct MouseForm : SchemeForm {
  std::vector<std::wstring> log;
  bool keep_b_collapsed = true;
  Event<>::Connection over, out;
  Event<std::wstring&>::Connection hover, group_out;
  Event<std::wstring, std::wstring>::Connection click;
  Event<int32_t, bool&>::Connection group_click;
  Event<std::wstring&, std::wstring&>::Connection item_hover, item_out;

  MouseForm() {
    pane.AddDetailsGroup(L"详细信息", L"标题", L"正文");
    pane.Refresh();
    // The pointer a former test left over the pane would enter it before the
    // first move of this test: it starts outside, and the pane settles.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 2);
    testing_support::PumpUntil(
        [this] { return !pane.MouseInside && !pane.UpdateTimer().Enabled(); }, 30000);
    testing_support::PumpUntilIdle();
    over = pane.MouseOver.Subscribe([this] { log.push_back(L"MouseOver"); });
    out = pane.MouseOut.Subscribe([this] { log.push_back(L"MouseOut"); });
    hover = pane.GroupHover.Subscribe([this](std::wstring& g) { log.push_back(L"GroupHover " + g); });
    group_out = pane.GroupOut.Subscribe([this](std::wstring& g) { log.push_back(L"GroupOut " + g); });
    click = pane.ItemClick.Subscribe(
        [this](std::wstring g, std::wstring i) { log.push_back(L"ItemClick " + g + L" " + i); });
    group_click = pane.GroupClick.Subscribe([this](int32_t g, bool& expanded) {
      log.push_back(L"GroupClick " + std::to_wstring(g) + (expanded ? L" True" : L" False"));
      if (g == 2 && keep_b_collapsed) expanded = false;
    });
    item_hover = pane.ItemHover.Subscribe(
        [this](std::wstring& g, std::wstring& i) { log.push_back(L"ItemHover " + g + L" " + i); });
    item_out = pane.ItemOut.Subscribe(
        [this](std::wstring& g, std::wstring& i) { log.push_back(L"ItemOut " + g + L" " + i); });
  }
  // Moves the real pointer to (x, y) of the pane and waits for `events` more.
  std::vector<std::wstring> Move(int x, int y, size_t events) {
    const size_t before = log.size();
    MoveTo(pane.hwnd(), x, y);
    if (events)
      testing_support::PumpUntil([&] { return log.size() >= before + events; }, 30000);
    else
      testing_support::PumpUntilIdle();
    return {log.begin() + static_cast<long>(before), log.end()};
  }
  std::vector<std::wstring> Click(DWORD down, DWORD up, size_t events) {
    const size_t before = log.size();
    Buttons({down, up});
    if (events)
      testing_support::PumpUntil([&] { return log.size() >= before + events; }, 30000);
    else
      testing_support::PumpUntilIdle();
    std::vector<std::wstring> clicks;
    for (size_t i = before; i < log.size(); ++i)
      if (log[i].find(L"Click") != std::wstring::npos) clicks.push_back(log[i]);
    return clicks;
  }
  int HeaderY(const tp::ExplorerGroup& g) { return g.HeaderTop + 12; }
};

using Log = std::vector<std::wstring>;

TEST(TaskPaneMouse, HoversClicksAndLeaving) {
  MouseForm f;
  tp::ExplorerGroup& a = f.pane.Groups[1];
  // Onto a's header: GroupHover once, and MouseOver at a tick. The pointer
  // test lets waiting messages run first, so a tick already due may raise
  // MouseOver before the hover: either order, each once.
  Log got = f.Move(100, f.HeaderY(a), 2);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Log{L"GroupHover a", L"MouseOver"}));
  EXPECT_EQ(a.HeaderState, 2);
  EXPECT_EQ(f.pane.MousePointer(), controls::kPointerCustom) << "the hand";
  EXPECT_TRUE(f.Move(110, f.HeaderY(a) + 2, 0).empty()) << "more moves inside: nothing";
  // Onto a's item: out of the header, onto the link.
  const tp::ExplorerItem& item = a.Items[1];
  got = f.Move(item.Left + 10, item.Top + 2, 2);
  EXPECT_EQ(got, (Log{L"GroupOut a", L"ItemHover a i"}));
  // A click on the item makes it current and raises ItemClick.
  EXPECT_EQ(f.Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 1), Log{L"ItemClick a i"});
  EXPECT_EQ(f.pane.CurrentItemGroup, 1);
  EXPECT_EQ(f.pane.CurrentItemIndex, 1);
  // The right button changes nothing.
  EXPECT_TRUE(f.Click(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, 0).empty());

  // A collapsed group's header: GroupClick(2, True); the listener keeps it collapsed.
  tp::ExplorerGroup& b = f.pane.Groups[2];
  f.Move(100, f.HeaderY(b), 1);
  EXPECT_EQ(f.Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 1), Log{L"GroupClick 2 True"});
  EXPECT_FALSE(b.Expanded);
  // Below b's header, where its items would be: nothing.
  f.Move(100, b.HeaderBottom + 12, 0);
  EXPECT_TRUE(f.Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 0).empty());
  // The special and details headers.
  f.Move(100, f.HeaderY(f.pane.SpecialGroup), 1);
  EXPECT_EQ(f.Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 1), Log{L"GroupClick -1 False"});
  EXPECT_FALSE(f.pane.SpecialGroup.Expanded);
  f.Move(100, f.HeaderY(f.pane.DetailsGroup), 1);
  EXPECT_EQ(f.Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 1), Log{L"GroupClick -2 False"});

  // Leaving the pane: MouseOut and the pending out-event, and the timer stops.
  got = f.Move(300, 100, 2);
  EXPECT_EQ(got, (Log{L"MouseOut", L"GroupOut Details Group"}));
  EXPECT_TRUE(testing_support::PumpUntil([&] { return !f.pane.UpdateTimer().Enabled(); }, 2000));
  EXPECT_FALSE(f.pane.MouseInside);
  // Back in: MouseOver at the next tick.
  got = f.Move(100, 2, 1);
  EXPECT_EQ(got, Log{L"MouseOver"});
  SetCursorPos(600, 500);  // out of the way of the tests after this one
}

// A link the pointer visited and left looks as it did before: it is drawn
// again on its own piece of the body, so nothing of its hot drawing stays.
TEST(TaskPaneMouse, AVisitedLinkIsDrawnAsBefore) {
  MouseForm f;
  f.pane.ShowFocusRect = false;  // as the main window's pane
  const tp::ExplorerItem item = f.pane.Groups[1].Items[1];
  const testing_support::Dib before = f.Shot();
  f.Move(item.Left + 10, item.Top + 2, 2);  // onto the link: hot
  f.Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 1);
  f.Move(100, f.HeaderY(f.pane.Groups[2]) + 40, 1);  // off it: normal again
  testing_support::PumpUntilIdle();
  const testing_support::Dib after = testing_support::PeekClient(f.pane.hwnd());
  int differing = 0;
  for (int y = item.Top; y <= item.Bottom; ++y)
    for (int x = item.Left; x < f.pane.AvailableWidth - 12; ++x)
      differing += before.At(x, y) != after.At(x, y);
  EXPECT_EQ(differing, 0) << "pixels of the hot drawing stayed";
  SetCursorPos(600, 500);
}

// The wheel and the scroll bar's arrow by real input.
TEST(TaskPaneMouse, RealWheelNotchesAndTheArrow) {
  PaneForm f;
  FillCollapsed(f.pane, 16);
  ASSERT_TRUE(f.pane.ScrollBarShown());
  MoveTo(f.pane.hwnd(), 60, 100);
  SetFocus(f.pane.hwnd());  // the wheel goes to the window with the focus
  const auto wheel = [&](int delta, int expected) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_WHEEL;
    in.mi.mouseData = static_cast<DWORD>(delta);
    SendInput(1, &in, sizeof(in));
    EXPECT_TRUE(testing_support::PumpUntil([&] { return f.pane.ScrollOffset == expected; }, 5000))
        << "a wheel of " << delta << " leaves the offset at " << f.pane.ScrollOffset
        << ", not " << expected;
  };
  wheel(-120, 32);
  wheel(-240, 96);
  wheel(120, 64);
  // The bar's lower arrow: 4 pixels.
  const HWND bar = f.pane.ScrollBarWindow();
  RECT rc{};
  GetClientRect(bar, &rc);
  MoveTo(bar, rc.right / 2, rc.bottom - GetSystemMetrics(SM_CYVSCROLL) / 2);
  Buttons({MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
  EXPECT_TRUE(testing_support::PumpUntil([&] { return f.pane.ScrollOffset == 68; }, 5000))
      << "the arrow left the offset at " << f.pane.ScrollOffset;
  testing_support::PumpUntilIdle();
  EXPECT_EQ(f.pane.ScrollOffset, 68) << "one step for one click";
  SetCursorPos(600, 500);
}

}  // namespace
