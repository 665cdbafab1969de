// What the dialogs with a banner build their windows from: those that show
// one record at a time (a quarantined item, a found threat) the banner and
// toolbar across the top with its buttons' menus, the record's labelled
// read-only boxes from one table and the chooser of its number; the windows of threats found (pending, real-time) their title and
// banner. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/headers/header_banner.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/event.h"

namespace record_dialog {

// One field: its label, its box's control name ("txt..."; the label's is
// "lbl..." with the same ending), places in twips, and whether the box
// holds several lines.
struct BoxSpec {
  const wchar_t* label;
  const wchar_t* name;
  float label_left, box_left, top, width, height;
  bool multi_line;
};

// One toolbar button, numbered by its place from 1.
struct ButtonSpec {
  const wchar_t* caption;
  const wchar_t* tip;
  int32_t style;
  int32_t image;  // a place in the toolbar's icons, -1 none
};

// The banner "hdrMain" across the form's top, the numbered icon (32 pixels)
// its logo when the program has it.
void MakeBanner(controls::ControlHost& host, ucHeader& banner, float width, float height, int logo);
// A window of threats found: the program's title as its caption and on its
// banner "hdrMain" with the description, the numbered icon (the system's
// application icon when the program has none) as its caption icons and the
// banner's logo.
void MakeTitledBanner(HWND form, controls::ControlHost& host, ucHeader& banner, float width,
                      float height, int icon, const std::wstring& description);
// The toolbar "tbCommands" at `top` (twips): 24-pixel icons, a divider,
// each button as wide as its picture and caption.
void MakeToolbar(controls::ControlHost& host, controls::ucToolbar& bar, float top, float width,
                 float height, const std::vector<int32_t>& icons,
                 const std::vector<ButtonSpec>& buttons);
// The menus of the toolbar's drop-down buttons, each shown at the place the
// toolbar gives, owned by `form`: `menu_of(button)` answers a button's
// (nullptr: none), `chosen(button, id)` takes the entry chosen (not called
// when the user chooses none). The subscription, for the window's parts.
Event<int32_t, int32_t, int32_t>::Connection LinkButtonMenus(
    controls::ucToolbar& bar, HWND form, std::function<HMENU(int32_t button)> menu_of,
    std::function<void(int32_t button, UINT id)> chosen);
// The record chooser (a drop-down list of the numbers from 1) with the
// number at `index` (from 0) chosen: "1" put in when it is empty; when it
// holds `needed` numbers or fewer, the numbers up to `count` are added
// first.
void ChooseNumber(HWND chooser, int32_t index, int32_t count, int32_t needed);
// The numbers after the chooser's `entries` up to `count` added to it.
void AddNumbers(HWND chooser, int32_t entries, int32_t count);
// The labels and boxes of the table, in its order and in the font: each
// label `line` twips high and `label_width` wide, each box read-only with
// Ctrl+A selecting its text. Answers the boxes by name.
std::vector<std::pair<std::wstring, HWND>> MakeBoxes(HWND form, HFONT font,
                                                     const std::vector<BoxSpec>& boxes,
                                                     float label_width, float line);

}  // namespace record_dialog
