// ucTabControl: the tab strip of the program's tabbed windows, a custom
// control holding a common-controls tab window that fills its client area.
// Tabs carry a text, an image, an item data value and a key; the control
// adds its own flat look (CoolTabs 1 and 2), owner drawing through events,
// navigation keys through the in-place hook, and the display area below the
// tabs in its container's twips, where the window places its pages.
//
//   tabItems.Create(host, L"tabItems", 120, 120, 8000, 4000, &stored);
//   tabItems.AddTab(L"概要");                 // position 1
//   tabItems.AddTab(L"详细", -1, -1, L"details");
//   tabItems.TabClick.Subscribe([&](int32_t tab) { ShowPage(tab); });
//
// A tab reference is a 1-based position or a key. Errors are ControlError
// 0x80040418 + code with source "<program>.cTabCtrl" (codes in TabErrorCode).
// Messages reach the control as an ISubclass client of the engine.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/edit/key_filter.h"
#include "controls/subclass/msubclass.h"

namespace controls {

class plixImageList;

enum TabAlignCode : int32_t { kTabTop = 0, kTabLeft = 1, kTabBottom = 2, kTabRight = 3 };
enum CoolTabsMode : int32_t { kCoolTabsOff = 0, kCoolTabsFlat = 1, kCoolTabsShaded = 2 };

enum TabErrorCode : int32_t {
  kTabNoSuchTab = 1,
  kTabGetImage = 2,
  kTabGetText = 3,
  kTabBadImageList = 4,
  kTabGetItemData = 5,
  kTabSetItemData = 6,
  kTabSetImage = 7,
};
constexpr int32_t kTabErrorBase = static_cast<int32_t>(0x80040418u);

// A tab by 1-based position or by key.
struct TabRef {
  TabRef(int32_t position) : number(position) {}
  TabRef(const wchar_t* k) : is_key(true), key(k ? k : L"") {}
  TabRef(std::wstring k) : is_key(true), key(std::move(k)) {}
  bool is_key = false;
  int32_t number = 0;
  std::wstring key;
  std::wstring Text() const { return is_key ? key : std::to_wstring(number); }
};

class ucTabControl : public UserControl, public ISubclass {
 public:
  ucTabControl();
  ~ucTabControl() override;

  int32_t TabAlign() const { return align_; }
  void SetTabAlign(int32_t align);  // takes effect at the next Rebuild
  bool HotTrack() const { return hot_track_; }
  void SetHotTrack(bool on) { SetStyleFlag(hot_track_, on, L"HotTrack"); }
  bool Buttons() const { return buttons_; }
  void SetButtons(bool on) { SetStyleFlag(buttons_, on, L"Buttons"); }
  bool FlatButtons() const { return flat_buttons_; }
  void SetFlatButtons(bool on) { SetStyleFlag(flat_buttons_, on, L"FlatButtons"); }
  bool OwnerDraw() const { return owner_draw_; }
  void SetOwnerDraw(bool on) { SetStyleFlag(owner_draw_, on, L"OwnerDraw"); }
  bool MultiLine() const { return multi_line_; }
  void SetMultiLine(bool on) { SetStyleFlag(multi_line_, on, L"MultiLine"); }
  bool RightJustify() const { return right_justify_; }
  void SetRightJustify(bool on) { SetStyleFlag(right_justify_, on, L"RightJustify"); }
  bool FlatSeparators() const { return flat_separators_; }
  void SetFlatSeparators(bool on);
  int32_t CoolTabs() const { return cool_tabs_; }
  void SetCoolTabs(int32_t mode);
  // The tab window's font (the control's Font() is the description).
  void SetTabFont(const FontDescription& font);

  void SetImageList(HIMAGELIST list);
  void SetImageList(const plixImageList& list);
  void SetPadding(int32_t x, int32_t y);

  // image -1 none; before: a position or key to insert before, -1 the end.
  void AddTab(const std::wstring& text, int32_t image = -1, const TabRef& before = -1,
              const std::wstring& key = L"", intptr_t item_data = 0);
  void RemoveTab(const TabRef& tab);
  void RemoveAllTabs();
  int32_t SelectedTab() const;
  void SelectTab(const TabRef& tab, bool no_events = false);
  void Rebuild();

  float ClientLeft() const { return DisplayArea(0); }
  float ClientTop() const { return DisplayArea(1); }
  float ClientWidth() const { return DisplayArea(2); }
  float ClientHeight() const { return DisplayArea(3); }

  std::wstring TabText(const TabRef& tab) const;
  int32_t TabImage(const TabRef& tab) const;
  void SetTabImage(const TabRef& tab, int32_t image);
  intptr_t TabItemData(const TabRef& tab) const;
  void SetTabItemData(const TabRef& tab, intptr_t data);
  bool TabHot(const TabRef& tab) const;
  std::wstring TabKey(int32_t position) const;
  int32_t IndexForTab(const TabRef& tab) const;
  int32_t TabCount() const;
  HWND TabCtrlhWnd() const { return tab_; }

  Event<int32_t, bool&> TabSelecting;
  // index (0-based), dc, selected, hot, left, top, right, bottom, do default
  Event<int32_t, HDC, bool, bool, int32_t&, int32_t&, int32_t&, int32_t&, bool&> DrawTab;
  Event<int32_t, int32_t&, int32_t&, bool&> MeasureTab;  // item, width, height, do default
  Event<int32_t> TabClick;
  Event<> TabRightClick;

  // ISubclass
  MsgResponseCode MsgResponse() override;
  void SetMsgResponse(MsgResponseCode) override {}
  LRESULT WindowProc(HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam) override;

  void WriteProperties(PropertyBag& bag) const override;

 protected:
  void InitProperties() override;
  void ReadProperties(const PropertyBag& bag) override;
  void OnResize() override;

 private:
  DWORD Style() const;
  void SetStyleFlag(bool& field, bool on, const wchar_t* name);
  void CreateTabWindow();
  void DestroyTabWindow();
  void AttachHooks();
  void DetachHooks();
  void AttachCoolHooks();
  void DetachCoolHooks();
  void ApplyFlatSeparators();
  void ApplyFont();
  [[noreturn]] void Raise(TabErrorCode code, const std::wstring& text) const;
  int Position(const TabRef& tab) const;  // 0-based; error 1 when none
  float DisplayArea(int which) const;
  LRESULT OnNotify(const NMHDR& header);
  LRESULT OnDrawItem(DRAWITEMSTRUCT& item);
  LRESULT OnMeasureItem(MEASUREITEMSTRUCT& item);
  void PaintCoolTabs();

  HWND tab_ = nullptr;
  HFONT font_ = nullptr;
  HIMAGELIST images_ = nullptr;
  HMODULE shell32_ = nullptr;
  std::vector<std::wstring> keys_;
  bool hooked_ = false, cool_hooked_ = false;
  InPlaceActiveObjectHook key_hook_;
  int32_t align_ = kTabTop;
  bool hot_track_ = false, buttons_ = false, flat_buttons_ = false, owner_draw_ = false,
       multi_line_ = false, right_justify_ = false, flat_separators_ = false;
  int32_t cool_tabs_ = kCoolTabsOff;
};

}  // namespace controls
