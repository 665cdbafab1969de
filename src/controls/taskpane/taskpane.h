// isExplorerBar: the task pane, a vertical pane of collapsible groups of link
// items (an icon and a caption each), with an optional special group at the
// top and a details group (title, text, picture) at the bottom. It scrolls
// with its own scroll bar and the wheel, and reports hovers and clicks as
// events. Its data and public operations are the model's
// (controls/taskpane/taskpane_model.h); this is its window.
//
//   controls::isExplorerBar pane;
//   pane.Create(host, L"exbFunctions", 0, 0, 2700, 6000);
//   pane.SetImageList(&icons);
//   pane.AddGroup(L"scan", L"病毒扫描");
//   pane.AddItem(L"scan", L"full", L"全面扫描", 1);
//   auto c = pane.ItemClick.Subscribe([](std::wstring group, std::wstring item) { ... });
//
// The pane works in pixels. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"
#include "controls/images/image_list.h"
#include "controls/subclass/subclass_thunk.h"
#include "controls/taskpane/taskpane_layout.h"
#include "controls/taskpane/taskpane_model.h"
#include "controls/taskpane/taskpane_theme.h"

namespace controls {

class isExplorerBar : public UserControl,
                      private taskpane::PaneServices,
                      public taskpane::ExplorerBarModel,
                      public ISubclassThunkOwner {
 public:
  isExplorerBar();
  ~isExplorerBar() override;

  // --- events ---
  Event<> MouseOver;
  Event<> MouseOut;
  Event<std::wstring&> GroupHover;  // the group's own key
  Event<std::wstring&> GroupOut;
  Event<std::wstring, std::wstring> ItemClick;  // copies of the group and item keys
  Event<int32_t, bool&> GroupClick;             // the group's own Expanded flag
  Event<std::wstring&, std::wstring&> ItemHover;
  Event<std::wstring&, std::wstring&> ItemOut;

  // --- members of the window ---
  // Repaints the pane (lays it out first).
  void Refresh() { Paint(); }
  HWND wnd() const { return hwnd(); }
  // The full paint pass.
  void Paint();
  void ShowErrorBox(const std::wstring& text) override;
  void ErrorHook(const std::wstring& text) override { (void)text; }

  using ExplorerBarModel::AddGroup;
  void AddGroup(const std::wstring& sKey, const std::wstring& sCaption, int16_t iType,
                const PictureRef& imgIcon = {}, const PictureRef& imgBackground = {},
                uint32_t lMaskColor = 0);
  // plixImageList is kind 2; none is kind 0.
  void SetImageList(plixImageList* ImageListObj);
  // A switch for a second kind of image list this program does not have.
  void SetSecondListKind(bool bEnable) { (void)bEnable; }
  void AddSpecialGroup(const std::wstring& Caption, const PictureRef& Icon = {},
                       const PictureRef& Background = {});
  void SetDetailsImage(const PictureRef& picture);
  // Shows the caller's picture box as the body of a group (-1 or a group).
  void SetGroupChild(const taskpane::PaneArg& Group, PictureBox& pChild, int16_t pChildPointer);
  // Opens a link with the shell's "open" verb; the shell's answer.
  int32_t OpenLink(const std::wstring& sLink);

  // Properties whose setting does more than store the value.
  void SetBackColor(uint32_t colour);
  uint32_t BackColor() const { return Surface::BackColor(); }
  void SetUseUxThemeText(bool on);
  void SetPaneEnabled(bool on) { SetEnabled(on); }
  void SetPaneFont(const FontDescription& font);
  const PictureRef& SpecialGroupIcon() const { return special_icon_; }
  const PictureRef& SpecialGroupBackground() const { return special_background_; }
  const PictureRef& DetailsImage() const { return details_image_; }
  plixImageList* ImageList() const { return image_list_; }

  // --- drawing helpers ---
  bool DoGradient(int32_t fromColor, int32_t toColor, int32_t direction, int32_t left,
                  int32_t top, int32_t width, int32_t height);
  using taskpane::ExplorerBarModel::GetControlVersion;
  static void Long2RGB(int32_t color, int32_t& red, int32_t& green, int32_t& blue) {
    taskpane::Long2RGB(static_cast<uint32_t>(color), red, green, blue);
  }
  static int32_t SoftColor(int32_t color) {
    return static_cast<int32_t>(taskpane::SoftColor(static_cast<uint32_t>(color)));
  }
  // The project's hand pointer over links when hand is true, else the default.
  void SetHandCur(bool hand);
  // Wrapped height of text between x = left and x = right in the current font.
  int32_t MeasureText(int32_t left, int32_t right, const std::wstring& text);
  // The pointer lies inside the window rectangle, all edges included.
  static bool IsCursorOverWindow(HWND hWnd);

  // --- painters ---
  // Sets ColorSchemeName: "Classic" without theme data for the pane, else the
  // current style's colour name.
  void DetectTheme();
  // Draws ThemeRequest through the visual style; sets its ThemeDrawn.
  void DrawThemePart();
  void DrawGroupHeader(int16_t g);
  void DrawSpecialGroupHeader();
  void DrawDetailsGroupHeader();
  // The own double chevron in a 24-pixel button box at (x, y).
  void DrawChevrons(int32_t x, int32_t y, bool expanded, uint32_t colour);
  // mode: 0 the current fore colour, 1 normal, 2 hot, 3 pressed.
  void DrawItem(int16_t groupIndex, int16_t itemIndex, int16_t mode);
  // The expand and collapse buttons of the own-drawn schemes (68 × 34).
  static const PictureRef& ButtonStrip();
  // The visual-styles calls (nullptr: the platform's).
  void SetThemeApi(taskpane::ThemeApi* api);
  uint32_t CurrentForeColour() const { return fore_; }
  bool Underline() const { return underline_; }
  bool Bold() const { return bold_; }

  // --- what the window carries ---
  HWND ScrollBarWindow() const { return scroll_bar_; }
  // Shown by the pane, whether or not its form is on screen yet: the layout
  // of a pane filled before its form shows must leave the bar its column.
  bool ScrollBarShown() const {
    return scroll_bar_ && (GetWindowLongPtrW(scroll_bar_, GWL_STYLE) & WS_VISIBLE);
  }
  bool Subclassed() const { return subclassed_; }
  // Bold text for the details title while set.
  void SetBold(bool on);

  void WriteProperties(PropertyBag& bag) const override;

  void zSubclass_Proc(bool bBefore, bool& bHandled, LRESULT& lReturn, HWND& hWnd, UINT& uMsg,
                      WPARAM& wParam, LPARAM& lParam) override;

 protected:
  void InitProperties() override;
  void ReadProperties(const PropertyBag& bag) override;
  void OnResize() override;
  void OnDestroy() override;
  void AmbientChanged(const std::wstring& name) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnMouseMove(int16_t button, int16_t shift, float x, float y) override;
  void OnMouseDown(int16_t button, int16_t shift, float x, float y) override;
  void OnMouseUp(int16_t button, int16_t shift, float x, float y) override;

 public:
  // The mouse-move handler (also run for moves over a child panel at (3, 3)).
  void MouseMoveHandler(int16_t button, int16_t shift, float x, float y);
  // One tick of the hover timer: the pointer entering or having left.
  void HoverTick();
  ControlTimer& UpdateTimer() { return timUpdate; }

 private:
  class Layout;
  // PaneServices
  void Repaint() override { Paint(); }
  void DoEvents() override;
  void UnloadChildPanels() override;
  void DefaultPointer() override { SetHandCur(false); }
  int ImageCount() override;

  void Load();
  void StartSubclassing();
  void MakeScrollBar();
  void ScrollTo(int32_t value);
  void Wheel(WPARAM wParam);
  HFONT CurrentFont();
  void RunLayout();
  HDC RequestDC() const;
  void DrawCaption(HDC dc, const std::wstring& text, RECT rc, UINT flags);
  void RoundedGradientHeader(const taskpane::ExplorerGroup& g, uint32_t from, uint32_t to);
  void SetRequest(int32_t part, int32_t state, int32_t left, int32_t top, int32_t width,
                  int32_t height, const std::wstring& text);
  void DrawButton(const taskpane::ExplorerGroup& g, bool special);
  void DrawOrdinaryHeader(taskpane::ExplorerGroup& g, int caption_indent);
  void DrawFocusBox(const RECT& tr);
  void SchemeBody(int l, int t, int w, int h, int32_t part, uint32_t fallback);
  void PaintChildPanel(int16_t g);
  static bool HeaderHit(const taskpane::ExplorerGroup& g, float x, float y);
  static bool ItemHit(const taskpane::ExplorerItem& i, float x, float y);
  void RedrawHeader(int16_t g);
  void ForEachElement(const std::function<void(int16_t, int16_t)>& visit);
  void PointerTest(float x, float y);
  void TrackLeave();
  void ClickHeader(int16_t g);
  void ClickItem(int16_t g, int16_t i);
  // The element under (x, y): {group, item or 0 for the header}; {0, 0} none.
  std::pair<int16_t, int16_t> ElementAt(float x, float y);

  SubclassThunk thunk_{this};
  bool subclassed_ = false;
  HWND scroll_bar_ = nullptr;
  int32_t small_change_ = 4, large_change_ = 1, max_ = 0;
  int32_t wheel_rest_ = 0;  // wheel units not yet scrolled, in 1/120 pixels
  ControlTimer timUpdate;
  Event<>::Connection tick_;
  std::vector<Event<int16_t, int16_t, float, float>::Connection> panel_moves_;
  std::vector<std::unique_ptr<PictureBox>> m_pChild;  // element g hosts group g's panel
  plixImageList* image_list_ = nullptr;
  PictureRef special_icon_, special_background_, details_image_;
  taskpane::ThemeApi* theme_;
  uint32_t fore_ = 0x80000000 | COLOR_BTNTEXT;
  bool bold_ = false, underline_ = false;
  bool styled_bold_ = false, styled_underline_ = false;
  HFONT bold_font_ = nullptr;
  HFONT bold_source_ = nullptr;
  bool shown_ = false;
  std::pair<int16_t, int16_t> pressed_{0, 0};  // the element the left button went down on
};

}  // namespace controls
