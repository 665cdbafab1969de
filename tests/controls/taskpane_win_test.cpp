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

}  // namespace

#include "listview_support.h"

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
        [this] { return !pane.MouseInside && !pane.UpdateTimer().Enabled(); }, 5000);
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
      testing_support::PumpUntil([&] { return log.size() >= before + events; }, 5000);
    else
      testing_support::PumpUntilIdle();
    return {log.begin() + static_cast<long>(before), log.end()};
  }
  std::vector<std::wstring> Click(DWORD down, DWORD up, size_t events) {
    const size_t before = log.size();
    Buttons({down, up});
    if (events)
      testing_support::PumpUntil([&] { return log.size() >= before + events; }, 5000);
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
  // Onto a's header: GroupHover once, then MouseOver at the next tick.
  Log got = f.Move(100, f.HeaderY(a), 2);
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

}  // namespace
