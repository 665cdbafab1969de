/*
 * Makes the forms, child windows, toolbars, lists and message boxes of the pages, and gives the
 * answers their window procedures share. A page makes its form, then its children from a table in
 * the page font, and places them whenever WM_SIZE reaches its layout callback. Layout works in
 * pixels, while the controls' Move takes twips, so the placing functions convert between the two
 * by the screen's density. Image lists and the message hook are kept for the whole process; the
 * rest belongs to the form or to the caller.
 */
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "controls/base/window_place.h"
#include "controls/images/image_list.h"
#include "controls/listview/list_helpers.h"
#include "controls/subclass/tip_relay.h"
#include "foundation/clipboard.h"
#include "foundation/error_log.h"
#include "startup/command_line.h"
#include "windows/export/export_dialog.h"
#include "windows/export/search_dialog.h"
#include "windows/helpers/drop_helpers.h"
#include "windows/language/form_texts.h"
#include "windows/main/main_window_services.h"
#include "windows/main/perspective.h"
#include "windows/page_parts/page_parts.h"
#include "windows/page_parts/form_page.h"

namespace page_parts {

// Event links go first, so their handlers are not run by messages the destruction sends. The font
// outlives the child windows that draw with it, since DestroyWindow takes them along. IsWindow
// covers a form that went earlier with its parent, and the cleared handles let a second call do
// nothing.
void FormParts::Close() {
  links.clear();
  borders.clear();
  if (form && IsWindow(form)) DestroyWindow(form);
  form = nullptr;
  if (font) DeleteObject(font);
  font = nullptr;
}

// Pairs the two lists by position, so `made` must be in table order as MakeChildren returns it.
// nullptr means either an unknown name or a child that could not be made.
HWND ChildNamed(const std::vector<ChildSpec>& table, const std::vector<HWND>& made,
                const std::wstring& name) {
  for (size_t i = 0; i < table.size() && i < made.size(); ++i)
    if (name == table[i].name) return made[i];
  return nullptr;
}

std::vector<HWND> MakeChildren(const std::vector<ChildSpec>& table,
                               const std::vector<HWND>& containers, HFONT font) {
  std::vector<HWND> made;
  for (const ChildSpec& spec : table) {
    // A position outside the list throws std::out_of_range. The containers must exist beforehand:
    // a child made in this loop is not added to them, so it cannot hold a later row of the same
    // table.
    HWND parent = containers.at(static_cast<size_t>(spec.container));
    // As wide as the container until the page lays it out: a multi-line edit
    // lays its text out at its width, and at a few pixels it measures the
    // text again for every place a line could break, at its making and again
    // at its font.
    RECT area{};
    GetClientRect(parent, &area);
    const int width = std::max(static_cast<int>(area.right), 10);
    HWND hwnd = CreateWindowExW(spec.ex_style, spec.cls, spec.text,
                                WS_CHILD | WS_VISIBLE | spec.style, 0, 0, width, 10, parent,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd) {
      SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      controls::SetControlName(hwnd, spec.name);
    }
    // A failed child is kept as nullptr, so every later window stays at its table position.
    made.push_back(hwnd);
  }
  return made;
}

HFONT MakePageFont(HWND window) { return controls::MakeDialogFont(window); }

ClientArea ClientAreaOf(HWND window) {
  RECT rc{};
  GetClientRect(window, &rc);
  return {rc.right, rc.bottom, static_cast<float>(rc.right) * controls::TwipsPerPixelX(),
          static_cast<float>(rc.bottom) * controls::TwipsPerPixelY()};
}

int Scaled(int pixels_at_96) {
  // A pixel is 15 twips at 96 DPI. At 144 DPI it is 10, so 4 becomes 4 * 15 / 10 = 6; adding 0.5
  // before the cut rounds lengths of zero or more to the nearest pixel.
  return static_cast<int>(pixels_at_96 * 15.0 / controls::TwipsPerPixelX() + 0.5);
}

int TextWidth(HWND window, HFONT font, const std::wstring& text) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // The old font goes back before the release, so the page's font is not left selected in a
  // context and can be deleted later.
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size.cx;
}

// Works in two passes, because the number of button rows is known only once the bar has its width:
// place it, let it arrange itself, measure, then place it again if the height was wrong.
int PlaceToolbar(controls::ucToolbar& bar, int width, float left, float top) {
  const float tx = controls::TwipsPerPixelX(), ty = controls::TwipsPerPixelY();
  const auto place = [&](int height) {
    bar.Move(left, top, static_cast<float>(width) * tx, static_cast<float>(height) * ty);
  };
  const int placed = std::max(bar.ToolbarHeight(), 1);
  place(placed);
  HWND window = bar.ToolbarWindow();
  SendMessageW(window, TB_AUTOSIZE, 0, 0);
  int height = bar.ToolbarHeight();
  const int count = static_cast<int>(SendMessageW(window, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    RECT rc{};
    // The lowest button edge counts the wrapped rows: with a bar height of 38 and a second row
    // ending at 76, the height becomes 76. A button that gives no rectangle, such as a hidden one,
    // is passed over.
    if (SendMessageW(window, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&rc)))
      height = std::max(height, static_cast<int>(rc.bottom));
  }
  height = std::max(height, 1);
  // Each move lays the toolbar and its form's children out again.
  if (height != placed) place(height);
  return height;
}

int PlaceBarAndHint(HWND form, controls::ucToolbar& bar, HWND hint) {
  RECT rc{};
  GetClientRect(form, &rc);
  const int gap = Scaled(kHintGap);
  // At 96 DPI a bar 38 pixels high puts the hint at 42, and the answer is 42 + 40 + 4 = 86, the
  // gap below the hint included.
  const int top = PlaceToolbar(bar, rc.right) + gap;
  controls::PlaceWindow(hint, gap, top, std::max<int>(rc.right - 2 * gap, 0), Scaled(kHintHeight),
                        TRUE);
  return top + Scaled(kHintHeight) + gap;
}

void PlaceListBelow(HWND form, controls::ucListView& list, int top) {
  RECT rc{};
  GetClientRect(form, &rc);
  const float tx = controls::TwipsPerPixelX(), ty = controls::TwipsPerPixelY();
  const int gap = Scaled(kHintGap);
  // With a client height of 300, top 86 and gap 4, the list is 210 high and ends at 296. A form
  // too small for the gaps gives a size of 0, not a negative one.
  list.Move(static_cast<float>(gap) * tx, static_cast<float>(top) * ty,
            static_cast<float>(std::max<int>(rc.right - 2 * gap, 0)) * tx,
            static_cast<float>(std::max<int>(rc.bottom - top - gap, 0)) * ty);
}

HICON ResourceIcon(int32_t id, int size) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON,
                                       size, size, LR_SHARED));
}

namespace {

// A transparent image: an icon the program lacks leaves its place empty, so
// the images stay numbered as the ids.
void AddBlank(HIMAGELIST images, int size) {
  // A one-bit row is padded to 16 bits: size 24 takes 4 bytes a row, 96 in all. Set mask bits mean
  // transparent, so the colour bitmap's unset contents never show.
  std::vector<uint8_t> ones(static_cast<size_t>((size + 15) / 16 * 2 * size), 0xFF);
  HBITMAP mask = CreateBitmap(size, size, 1, 1, ones.data());
  HBITMAP colour = CreateBitmap(size, size, 1, 32, nullptr);
  if (mask && colour) ImageList_Add(images, colour, mask);
  for (HBITMAP b : {mask, colour})
    if (b) DeleteObject(b);
}

}  // namespace

HIMAGELIST SharedIcons(const std::vector<int32_t>& ids, int size, UINT flags) {
  // Kept for the process: windows that close leave the lists alone.
  static std::map<std::tuple<int, UINT, std::vector<int32_t>>, HIMAGELIST> lists;
  // The key holds the ids in order, as an image's index is its id's position. A missing key enters
  // as nullptr, and a failed creation leaves it so, which makes the next call try again.
  HIMAGELIST& images = lists[{size, flags, ids}];
  if (!images) {
    images = ImageList_Create(size, size, flags, 0, static_cast<int>(ids.size()));
    // ILC_COLORDDB masks out the colour-depth bits, so ILC_MASK in the flags does not disturb the
    // comparison.
    const bool colour32 = (flags & ILC_COLORDDB) == ILC_COLOR32;
    if (images)
      for (int32_t id : ids)
        if (controls::AddResourceIconImage(images, GetModuleHandleW(nullptr), id, colour32) < 0)
          AddBlank(images, size);
  }
  return images;
}

void ShareToolbarIcons(controls::ucToolbar& bar, const std::vector<int32_t>& ids, int size) {
  // Drawn with masks as the toolbar's own screen-depth list is, but a DIB
  // section, which the resource loader writes without making icons.
  if (HIMAGELIST images = SharedIcons(ids, size, ILC_COLOR24 | ILC_MASK)) {
    bar.ShareImageList(images);
    return;
  }
  // Without a shared list the icons go into the bar's own, in the same order, so the buttons'
  // image numbers still hold.
  for (int32_t id : ids) bar.AddIcon(ResourceIcon(id, size));
}

void ShareListIcons(controls::ucListView& list, const std::vector<int32_t>& ids, int size) {
  // The kind of list the list view makes for itself.
  if (HIMAGELIST images = SharedIcons(ids, size, ILC_COLOR24 | ILC_MASK)) {
    if (list.ShareImageListSmall(images, size)) return;
  }
  // Reached when no shared list could be made or when the control refused it.
  list.InitializeImageListSmall(size, size);
  for (int32_t id : ids) list.ImageListSmall_AddResourceIcon(GetModuleHandleW(nullptr), id);
}

void MakePageToolbar(controls::ControlHost& host, controls::ucToolbar& bar, float top, float width,
                     const std::vector<int32_t>& icons, const std::vector<ToolButton>& buttons,
                     const ToolbarLooks& looks) {
  // The order matters: the bar's window must exist before it is initialised, and the icons are in
  // place before the buttons that refer to them by index.
  bar.Create(host, L"tbCommands", 0, top, width, looks.height);
  const int size = Scaled(24);
  bar.Initialize(size, true, true, looks.divider);
  ShareToolbarIcons(bar, icons, size);
  for (const ToolButton& b : buttons) {
    if (b.style == controls::kToolbarSeparator)
      bar.AddButton(L"", -1, L"", controls::kToolbarSeparator);
    else
      bar.AddButton(b.caption, b.image, b.tip, b.style, looks.fitted);
  }
  // Wrapping is set before the window's layout runs, where PlaceToolbar measures the rows that
  // result.
  if (looks.wrap) {
    HWND window = bar.ToolbarWindow();
    SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | TBSTYLE_WRAPABLE);
  }
}

void AddUserEntries(controls::ucListView& list, std::span<const UserEntry> entries) {
  for (const UserEntry& e : entries) list.AddUserFunction(e.key, e.caption);
}

void SetUpTickList(controls::ucListView& list) {
  list.SetBorderStyle(1);
  list.SetFullRowSelect(true);
  list.SetMultiSelect(true);
  list.SetCheckBoxes(true);
  list.SetHideSelection(false);
  list.AllowClear = false;
  list.ParentForm = MainWindow().hWnd();
}

void SetListTip(HWND form, controls::ucListView& list, const std::wstring& text,
                std::function<void(HWND tips)> made) {
  const HWND surface = list.hwnd(), tool = list.ListHwnd();
  language::SetToolTipText(surface, text);
  // The callback runs later, so it captures handles and copies of the text and `made`, not the
  // list reference. The tip window is owned by `form` and is destroyed with it.
  controls::RelayMouseToTips(tool, [form, surface, tool, text, made]() -> HWND {
    HWND tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!tips) return nullptr;
    std::wstring shown = language::ToolTipText(surface);
    if (shown.empty()) shown = text;
    TTTOOLINFOW tip{};
    tip.cbSize = sizeof(tip);
    // With this flag `uId` is read as the window handle of the tool, not as a number, so the tip
    // belongs to the whole list window.
    tip.uFlags = TTF_IDISHWND;
    tip.hwnd = form;
    tip.uId = reinterpret_cast<UINT_PTR>(tool);
    tip.lpszText = shown.data();  // the tip keeps a copy
    SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tip));
    if (made) made(tips);
    return tips;
  });
}

void ShowRow(controls::ucListView& list, int32_t row) {
  list.SetCurrentItem(row);
  list.SetItemSelected(row, true);
  list.SetItemFocused(row, true);
  list.ItemEnsureVisible(row);
}

int32_t RowOfRecord(const controls::ucListView& list, int32_t column, int32_t index) {
  // A negative index means no record; without this check it would be searched for as text such as
  // "-1".
  if (index < 0) return -1;
  const std::wstring text = std::to_wstring(index);
  for (int32_t row = 0; row < list.Count(); ++row)
    if (list.SubItemText(row, column) == text) return row;
  return -1;
}

std::vector<std::wstring> TickedTexts(controls::ucListView& list, int32_t column) {
  std::vector<std::wstring> texts;
  for (int32_t row = 0; row < list.Count(); ++row)
    if (list.ItemChecked(row)) texts.push_back(list.SubItemText(row, column));
  return texts;
}

// The flag is up only while the rows change, since each change may reach the page's tick handler.
// It ends false whatever it held before, so calls sharing a flag must not be nested.
void TickAllRows(controls::ucListView& list, bool on, bool& spreading) {
  spreading = true;
  basHelper::SetAllItemsChecked(list, on);
  spreading = false;
}

bool RunListButton(controls::ucListView& list, int32_t button, const ListButtons& buttons,
                   bool* spreading) {
  // Buttons a page lacks are stored as 0, so a 0 let through here would match the first missing
  // one and run its command.
  if (button <= 0) return false;
  if (button == buttons.search) {
    basHelper::SearchListItems(list, MainWindow().hWnd(), false, L"");
  } else if (button == buttons.check_all || button == buttons.clear_all) {
    // Stands in when the caller gives no flag, because TickAllRows needs a reference.
    bool alone = false;
    TickAllRows(list, button == buttons.check_all, spreading ? *spreading : alone);
  } else if (button == buttons.export_list) {
    basHelper::ShowExportDialog(list, MainWindow().hWnd(), false, buttons.export_root,
                                buttons.export_item);
  } else {
    return false;
  }
  return true;
}

void SpreadRowTick(controls::ucListView& list, int32_t row, bool& spreading) {
  if (row < 0 || row >= list.Count()) return;
  spreading = true;
  // The row's state is read before any selected row changes, so all of them take the value it had
  // on entry.
  basHelper::SetSelectedItemsChecked(list, list.ItemChecked(row));
  spreading = false;
}

std::shared_ptr<void> LinkColumnSort(controls::ucListView& list, std::vector<int32_t>& orders,
                                     std::vector<int32_t>& types,
                                     std::function<bool(int16_t column)> sorts) {
  return Link(list.ColumnClick,
              [&list, &orders, &types, sorts = std::move(sorts)](int16_t& column) {
                // A column that `sorts` refuses leaves the rows and the kept orders untouched.
                if (sorts && !sorts(column)) return;
                basHelper::SortListViewByColumn(list, orders, column, types, true);
              });
}

std::shared_ptr<void> LinkFileDrop(controls::ucListView& list,
                                   std::function<void(const std::vector<std::wstring>&)> take,
                                   std::wstring tag) {
  return Link(list.OLEDragDrop, [take = std::move(take), tag = std::move(tag)](
                                    IDataObject* data, DWORD& effect, int16_t, int16_t, float,
                                    float) {
    // Nothing thrown by `take` leaves the handler, which runs inside a drag-and-drop call. The
    // effect is set after the catch, so a failed take also answers copy, and the source is not
    // told its files were moved.
    try {
      take(basHelper::DroppedFiles(data));
    } catch (...) {
      basCoreEngine::LogCaught(tag);
    }
    effect = DROPEFFECT_COPY;
  });
}

std::vector<std::wstring> ClipboardFiles(HWND owner) {
  cCustomClipboard clipboard;
  // Returns before the close below, which is only for a clipboard that was opened.
  if (!clipboard.ClipboardOpen(owner)) return {};
  std::vector<std::wstring> files;
  int32_t count = 0;
  clipboard.GetFileList(files, count);
  clipboard.ClipboardClose();
  return files;
}

bool RegisterPageClass(const wchar_t* name, WNDPROC proc) {
  return controls::RegisterFormClass(name, proc);
}

HWND MakePageForm(const wchar_t* window_class, WNDPROC proc, const wchar_t* caption, int width,
                  int height, void* page, bool caption_bar) {
  if (!RegisterPageClass(window_class, proc)) return nullptr;
  // A top-level form: a pop-up, which the platform clips from its siblings.
  DWORD style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (caption_bar ? WS_CAPTION : 0);
  // A waiting host makes the form a child from the start, with the style converted to match;
  // otherwise the form is a pop-up without an owner.
  HWND host = basWindow::TakeFormHost();
  if (host) style = static_cast<DWORD>(basWindow::EmbeddedStyle(style));
  HWND form = CreateWindowExW(WS_EX_CONTROLPARENT, window_class, caption, style, 0, 0, width,
                              height, host, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Set only after creation, so the window procedure finds no page in messages sent while
  // CreateWindowExW runs. FormObject stores its object earlier, at WM_NCCREATE.
  if (form) SetWindowLongPtrW(form, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(page));
  return form;
}

void* FormObject(HWND form, UINT msg, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(form, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<void*>(GetWindowLongPtrW(form, GWLP_USERDATA));
}

bool SizeFormPixels(HWND form, int width, int height) {
  bool resized = false;
  controls::SizeWindow(form, width, height, &resized);
  return resized;
}

bool SizePageForm(HWND form, float width, float height) {
  // The cast cuts off part pixels: 3010 twips at 15 to the pixel give 200, not 201.
  return SizeFormPixels(form, static_cast<int>(width / controls::TwipsPerPixelX()),
                        static_cast<int>(height / controls::TwipsPerPixelY()));
}

// GetParent also answers a pop-up's owner, but MakePageForm gives its pop-ups none, so a form from
// there has a parent here only once it sits in a host.
bool LaidOutByHost(HWND form) { return form && GetParent(form) != nullptr; }

LRESULT HintColours(WPARAM dc) {
  SetBkColor(reinterpret_cast<HDC>(dc), GetSysColor(COLOR_INFOBK));
  SetTextColor(reinterpret_cast<HDC>(dc), GetSysColor(COLOR_INFOTEXT));
  // A system colour brush belongs to the system and must not be deleted. The text background set
  // above matches it, so no differently coloured box shows behind the letters.
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK));
}

LRESULT AnswerPageForm(HWND form, UINT msg, WPARAM wParam, LPARAM lParam, const FormState& state) {
  switch (msg) {
    case WM_SIZE:
      if (state.layout) state.layout();
      return 0;
    case WM_CTLCOLORSTATIC:
      if (state.hint && reinterpret_cast<HWND>(lParam) == state.hint) return HintColours(wParam);
      break;
    case WM_SETCURSOR:
      // A child's default handling offers WM_SETCURSOR to its parent first, so the hourglass
      // covers the children too. TRUE ends the handling there; otherwise the usual pointer would
      // replace it.
      if (state.busy) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
  }
  return DefWindowProcW(form, msg, wParam, lParam);
}

void PageKeys(int16_t& KeyCode, int16_t Shift, const std::function<bool()>& ready,
              const std::vector<CtrlKey>& keys, std::wstring_view tag) {
  try {
    MainWindow().HandleMainKeys(KeyCode, Shift);
    // A code of 0 means the main window took the key. Shift must equal the Ctrl mask exactly, so
    // Ctrl+Shift+letter passes by; `ready` is asked last, only for keys that could match.
    if (KeyCode == 0 || Shift != controls::kCtrlMask || !ready()) return;
    for (const CtrlKey& key : keys) {
      if (key.letter != KeyCode) continue;
      key.run();
      // Cleared after the command returns, so one that throws is logged with the key still
      // unclaimed. Only the first entry for a letter runs.
      KeyCode = 0;
      return;
    }
  } catch (...) {
    basCoreEngine::LogCaught(tag);
  }
}

namespace {
// A function-local static is made at its first use, so the hook can be set during the start-up of
// other statics.
MessageHook& Hook() {
  static MessageHook hook;
  return hook;
}
}  // namespace

// An empty hook brings the system message box back.
void SetMessageHook(MessageHook hook) { Hook() = std::move(hook); }

int ShowMessage(HWND owner, const std::wstring& text, UINT flags) {
  if (Hook()) return Hook()(text, flags);
  // The owner may be a control or an embedded page. Its top-level window is used, so the box
  // disables the whole window while it is open; a null owner leaves the box without one.
  HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  return MessageBoxW(root, text.c_str(), basDefender::GetAppTitle().c_str(), flags);
}

int ComboIndex(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
// An index of -1 clears the selection.
void SetComboIndex(HWND combo, int index) { SendMessageW(combo, CB_SETCURSEL, index, 0); }

std::wstring WindowText(HWND window) {
  // The extra place holds the terminator. The reported length can exceed the real one, so the
  // string is cut to the count actually copied; a window without text gives an empty string.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace page_parts
