#pragma once
// A tooltip window and its tools. Its window (a top-level window: costly
// under Wine) is made at once, or, while a start-up defers it, when that
// start-up ends; the tools and their texts are kept here either way, so a
// text is read and changed before the window exists.

#include <windows.h>

#include <string>
#include <vector>

namespace controls {

class TipWindow {
 public:
  TipWindow() = default;
  ~TipWindow();
  TipWindow(const TipWindow&) = delete;
  TipWindow& operator=(const TipWindow&) = delete;

  // The window the tools belong to; the tooltip window is owned by it.
  void Create(HWND owner);
  // A tool's text, the tool added when new: a child window of the owner
  // (`is_window`, the id is its handle) or an area of the owner (see SetArea).
  // True when the tool is new.
  bool SetTool(UINT_PTR id, const std::wstring& text, bool is_window);
  void SetArea(UINT_PTR id, const RECT& area);
  std::wstring Text(UINT_PTR id) const;
  // The tooltip window; null while it waits to be made.
  HWND hwnd() const { return tips_; }
  void Destroy();

  // While on, tip windows created on this thread wait; turned off, every
  // waiting one is made (the main window's first idle after it shows).
  static void DeferMaking(bool on);

 private:
  struct Tool {
    UINT_PTR id = 0;
    bool is_window = false;
    std::wstring text;
    RECT area{};
  };
  void Make();
  void Send(UINT message, const Tool& tool) const;
  Tool* Find(UINT_PTR id);
  const Tool* Find(UINT_PTR id) const;

  HWND owner_ = nullptr;
  HWND tips_ = nullptr;
  bool waiting_ = false;
  std::vector<Tool> tools_;
};

}  // namespace controls
