// The task pane's layout pass, apart from its window so it runs natively:
// from the groups, items, texts and the pane's size it computes every header
// and item rectangle, each body height, the details text rectangle, the width
// left beside the scroll bar, and the scroll bar's range and visibility. It
// runs at the start of every paint; nothing is cached between passes.
//
// Pixels, in the pane's client area with the scroll offset already taken off.
// The text measures and the scroll bar come from the window through
// LayoutHost; a test gives fixed measures and records the bar.
#pragma once
#include <cstdint>
#include <string>

#include "controls/taskpane/taskpane_model.h"

namespace controls::taskpane {

class LayoutHost {
 public:
  virtual ~LayoutHost() = default;
  // Width of one line of text in the pane's regular font.
  virtual int32_t TextWidth(const std::wstring& text) = 0;
  // Height of text wrapped at word boundaries between x = left and x = right,
  // in the pane's font, bold or regular (MeasureText).
  virtual int32_t TextHeight(int32_t left, int32_t right, const std::wstring& text,
                             bool bold) = 0;
  // Inner height in pixels of a group's child panel.
  virtual int32_t PanelHeight(const ExplorerGroup& group) = 0;
  // Whether the pane itself is visible in its container.
  virtual bool PaneVisible() = 0;
  // The vertical scroll bar at the pane's right edge. The setters may throw.
  virtual bool ScrollBarVisible() = 0;
  virtual int32_t ScrollBarWidth() = 0;
  virtual void SetScrollBarRange(int32_t small_change, int32_t large_change, int32_t max) = 0;
  virtual void PlaceScrollBar(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
  virtual void ShowScrollBar(bool visible) = 0;
  // Lets pending window messages run.
  virtual void DoEvents() {}
};

// Geometry constants of the pane (pixels).
inline constexpr int32_t kHeaderHeight = 24;
inline constexpr int32_t kScrollSmallChange = 4;

// Lays the pane out (ScaleWidth × ScaleHeight pixels). May throw from a
// measure before the first expanded group with a child panel or details
// body; from there on failing steps are skipped. Scroll bar failures go to
// the model's error hook ("Couldn't Set ScrollBar Properties") and end it.
void LayOutPane(ExplorerBarModel& pane, LayoutHost& host, int32_t scale_width,
                int32_t scale_height);

}  // namespace controls::taskpane
