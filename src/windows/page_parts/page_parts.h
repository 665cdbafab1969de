// What the pages build their windows from: the page font, the standard
// child windows made from one table, resource icons at the screen's density,
// the toolbar from a table of buttons, the list of ticked rows, the answers
// every page's form and keys give alike, and the page's questions and
// notices in the system message box (a test may answer them instead).
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"

namespace page_parts {

// One standard child window: its control name, class, text, styles (with
// WS_CHILD and WS_VISIBLE added) and the container it sits in (a position
// in the page's list of containers, the form first).
struct ChildSpec {
  const wchar_t* name;
  const wchar_t* cls;
  const wchar_t* text;
  DWORD style;
  DWORD ex_style;
  int container;
};

// The children of the table, in its order, each named, in the font.
std::vector<HWND> MakeChildren(const std::vector<ChildSpec>& table,
                               const std::vector<HWND>& containers, HFONT font);

// The 9-point page font of the screen's density (no face name: the platform
// picks one that holds the Chinese texts). The caller deletes it.
HFONT MakePageFont(HWND window);
// A window's client area: its right and bottom edges in pixels, its width
// and height in twips.
struct ClientArea {
  int right = 0, bottom = 0;
  float width = 0, height = 0;
};
ClientArea ClientAreaOf(HWND window);
// Pixels at the screen's density for a length at 96 DPI.
int Scaled(int pixels_at_96);
// The width of a text in a font.
int TextWidth(HWND window, HFONT font, const std::wstring& text);
// Places a toolbar at the width given (pixels), its left and top edges at
// the place given (twips; the form's corner by default), and answers its
// height in pixels, all its rows counted (a narrow page wraps its buttons).
int PlaceToolbar(controls::ucToolbar& bar, int width, float left = 0, float top = 0);

// A numbered icon of the program, shared (not to be destroyed).
HICON ResourceIcon(int32_t id, int size);
// The numbered icons at a size, in order, in an image list of that kind
// (ImageList_Create's flags) made once per process and shared by every
// window that shows them: a page opened again puts no icon into a new list
// (each costs a resource read under Wine). nullptr when it cannot be made.
HIMAGELIST SharedIcons(const std::vector<int32_t>& ids, int size, UINT flags);
// A toolbar's icons and a list's small row icons (index: position in ids)
// from such a list; the control's own list, filled, when none can be made.
void ShareToolbarIcons(controls::ucToolbar& bar, const std::vector<int32_t>& ids, int size);
void ShareListIcons(controls::ucListView& list, const std::vector<int32_t>& ids, int size);

// One button of a page's toolbar (numbered by its place, from 1): caption,
// icon (a place in the toolbar's icons; -1 none), tool tip and style.
struct ToolButton {
  const wchar_t* caption;
  int32_t image;
  const wchar_t* tip = L"";
  int32_t style = controls::kToolbarButton;
};
// The line between two groups of buttons.
inline const ToolButton kToolSeparator{L"", -1, L"", controls::kToolbarSeparator};
// The list pages of the options window: the toolbar across the form and the
// hint below it, kHintGap pixels (at 96 DPI) apart and kHintHeight high;
// answers the first free row (pixels). The list then fills the form from a
// row down, kHintGap from its edges.
inline constexpr int kHintGap = 4, kHintHeight = 40;
int PlaceBarAndHint(HWND form, controls::ucToolbar& bar, HWND hint);
void PlaceListBelow(HWND form, controls::ucListView& list, int top);
// What sets one window's toolbar apart from another's: each button as wide
// as its texts (`fitted`), more rows where the window is narrow (`wrap`), a
// line along its top (`divider`), and its height in twips until the layout
// places it.
struct ToolbarLooks {
  bool fitted = true;
  bool wrap = false;
  bool divider = false;
  float height = 540;
};
// A window's toolbar "tbCommands" on the host's form: flat, captions beside
// the icons, the numbered icons shared at 24 pixels (at 96 DPI), the buttons
// in table order, as `looks` says. `top` and `width` in twips, until the
// window's layout places it.
void MakePageToolbar(controls::ControlHost& host, controls::ucToolbar& bar, float top, float width,
                     const std::vector<int32_t>& icons, const std::vector<ToolButton>& buttons,
                     const ToolbarLooks& looks = {});
// One entry of a list's own pop-up menu: its key and caption ("HR", "-":
// a line); added in order.
struct UserEntry {
  const wchar_t* key;
  const wchar_t* caption;
};
void AddUserEntries(controls::ucListView& list, std::span<const UserEntry> entries);
// The looks and ways of a page's list of ticked rows: a border, whole rows
// chosen, several at once, tick boxes, the choice still shown without the
// focus, no command to clear the list, its dialogs owned by the main window.
void SetUpTickList(controls::ucListView& list);
// The tip a list shows while the pointer rests on it ("双击..."), kept for
// the language file as the control's tip too. Its window, owned by `form`,
// is made at the first mouse message over the list (with the text the
// language left) and handed to `made` when one is given.
void SetListTip(HWND form, controls::ucListView& list, const std::wstring& text,
                std::function<void(HWND tips)> made = nullptr);
// Makes a row of a list the current one, chosen, focused and in view (the
// other rows keep their choice).
void ShowRow(controls::ucListView& list, int32_t row);
// The row whose `column` holds the record index as text; -1 when none does
// (rows move when the list is sorted).
int32_t RowOfRecord(const controls::ucListView& list, int32_t column, int32_t index);
// The texts of a column in the ticked rows of a list, top down.
std::vector<std::wstring> TickedTexts(controls::ucListView& list, int32_t column);
// Ticks or clears every row of a list with `spreading` set meanwhile, so
// the page's tick handler takes the rows as one change.
void TickAllRows(controls::ucListView& list, bool on, bool& spreading);
// The buttons of a page's toolbar that act on its list alike (their numbers
// in the page's table; 0 for one the page lacks) and the names its export
// writes under.
struct ListButtons {
  int32_t search = 0;
  int32_t check_all = 0;
  int32_t clear_all = 0;
  int32_t export_list = 0;
  const wchar_t* export_root = L"";
  const wchar_t* export_item = L"";
};
// Runs a list button and answers true; false for a button of the page's
// own. Search and export open their dialogs, owned by the main window;
// ticking or clearing every row sets *spreading meanwhile when given (as
// TickAllRows).
bool RunListButton(controls::ucListView& list, int32_t button, const ListButtons& buttons,
                   bool* spreading = nullptr);
// A row's tick changed: the chosen rows take its state, likewise.
void SpreadRowTick(controls::ucListView& list, int32_t row, bool& spreading);
// A subscription that sorts a list by the column clicked, the columns' sort
// orders and kinds kept in `orders` and `types` (which outlive it); when
// `sorts` is given, only a column it takes (it may also note the click).
std::shared_ptr<void> LinkColumnSort(controls::ucListView& list, std::vector<int32_t>& orders,
                                     std::vector<int32_t>& types,
                                     std::function<bool(int16_t column)> sorts = nullptr);
// A subscription that hands the files dropped on a list to `take` (a
// failure is logged with `tag`) and answers the drop with a copy.
std::shared_ptr<void> LinkFileDrop(controls::ucListView& list,
                                   std::function<void(const std::vector<std::wstring>&)> take,
                                   std::wstring tag);
// The files copied to the clipboard (none when it cannot be opened or
// holds no file list).
std::vector<std::wstring> ClipboardFiles(HWND owner);
// Registers a page's window class once.
bool RegisterPageClass(const wchar_t* name, WNDPROC proc);
// A page's form: a top-level window of its class (registered on first use)
// until its host makes it a child of the page area, or that child at once
// when made while its host embeds it, with the page object in its user
// data. Without a caption bar when `caption_bar` is false (pages of the
// options window). nullptr when it cannot be made.
HWND MakePageForm(const wchar_t* window_class, WNDPROC proc, const wchar_t* caption, int width,
                  int height, void* page, bool caption_bar = true);
// The object a form made with it as CreateWindowEx's last argument keeps in
// its user data: put there at WM_NCCREATE, read at every message (nullptr
// before).
void* FormObject(HWND form, UINT msg, LPARAM lParam);
template <typename Window>
Window* FormObjectOf(HWND form, UINT msg, LPARAM lParam) {
  return static_cast<Window*>(FormObject(form, msg, lParam));
}
// Sizes a page's form to the host's width and height in twips; true when
// its size changed, so its WM_SIZE laid it out (else the caller lays out).
bool SizePageForm(HWND form, float width, float height);
// The same in pixels.
bool SizeFormPixels(HWND form, int width, int height);
// Whether the form's host lays it out: a form made in its host is sized,
// and so laid out, by it right after its load, which then need not lay it
// out at its design size first.
bool LaidOutByHost(HWND form);
// A hint label's colours (the tool-tip's) for WM_CTLCOLORSTATIC: answers its brush.
LRESULT HintColours(WPARAM dc);

// What a page's form shows of the loaded page (the default: none loaded).
struct FormState {
  HWND hint = nullptr;           // the hint label, in the tool-tip's colours
  bool busy = false;             // the hourglass over the page
  std::function<void()> layout = nullptr;  // lays the page out
};
// The answers every page's form gives alike, after the page's own: WM_SIZE
// lays the page out and answers 0, the hint and the pointer as `state`
// says; anything else is DefWindowProc's.
LRESULT AnswerPageForm(HWND form, UINT msg, WPARAM wParam, LPARAM lParam, const FormState& state);

// A page's Ctrl+letter command.
struct CtrlKey {
  int16_t letter;
  std::function<void()> run;
};
// A key that reaches a page: the main window's keys first; then, while
// `ready` (the page is loaded and the focus is not in a box that keeps its
// own keys), a Ctrl+letter of the table runs its command and is taken
// (KeyCode 0). A failure is logged with `tag`.
void PageKeys(int16_t& KeyCode, int16_t Shift, const std::function<bool()>& ready,
              const std::vector<CtrlKey>& keys, std::wstring_view tag);

// The system message box with the program's title (flags as MessageBox), or
// the hook's answer while a hook is set.
using MessageHook = std::function<int(const std::wstring& text, UINT flags)>;
void SetMessageHook(MessageHook hook);
int ShowMessage(HWND owner, const std::wstring& text, UINT flags);

// The selected entry of a drop-down list (-1 none) and selecting one.
int ComboIndex(HWND combo);
void SetComboIndex(HWND combo, int index);
std::wstring WindowText(HWND window);

}  // namespace page_parts

// A subscription to a control's event held as a shared handle, for a
// window's list of them: it ends when the last copy goes.
template <typename E, typename F>
std::shared_ptr<void> Link(E& event, F f) {
  return std::make_shared<typename E::Connection>(event.Subscribe(std::move(f)));
}
