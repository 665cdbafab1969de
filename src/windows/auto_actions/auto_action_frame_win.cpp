/*
 * Builds and runs an automatic-action page from its FrameSpec. Load creates the controls and links
 * their events; the derived page supplies the rows and makes the store changes through virtual
 * calls. A click on a row records its store position and sets the action box to its action, and
 * the save command later finds the entry by that position and hands it over with the action then
 * chosen. Toolbar clicks and Ctrl keys meet in RunCommand. Window state lives in Parts, which is
 * absent until a form is opened, so the entry points test for it first.
 */
#include "windows/auto_actions/auto_action_frame.h"

#include <commctrl.h>

#include <algorithm>
#include <limits>

#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "controls/base/window_place.h"
#include "controls/frames/flat_border.h"
#include "controls/listview/list_helpers.h"
#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/error_log.h"
#include "windows/export/export_dialog.h"
#include "windows/export/search_dialog.h"
#include "windows/helpers/drop_helpers.h"
#include "windows/main/main_window_services.h"
#include "windows/page_parts/form_page_members.h"
#include "windows/page_parts/page_parts.h"
#include "windows/page_parts/record_rows.h"

namespace auto_actions {

using page_parts::Scaled;

namespace {

// Pixels at 96 DPI: the action line's height and the action box's width and
// drop height.
constexpr int kLineHeight = 22, kBoxWidth = 137, kBoxDrop = 160;
constexpr wchar_t kActionLabel[] = L"操作(&A)：";

}  // namespace

// What one opened form holds: its controls, the links to their events and the flags that keep list
// events from acting on changes made by code.
struct cAutoActionFrame::Parts : page_parts::FormParts {
  controls::ucToolbar tbCommands;
  HWND txtHint = nullptr, lblAction = nullptr, cboAutoActions = nullptr;
  controls::ucListView lvAutoActions;
  // Set while the list is refilled; RowTicked ignores ticks until it is cleared.
  bool loading = false;
  // Lent to RunListButton and SpreadRowTick. RowTicked returns at once while it is set, so a tick
  // event raised during a spread does not start another one.
  bool spreading = false;
  bool busy = false;
  // The store position of the current row (-1 none); kept over reloads.
  int32_t current = -1;
  // One element per column, hidden ones included; Load sizes both before LinkColumnSort receives
  // them.
  std::vector<int32_t> sort_orders, sort_types;
  // A destructor's body runs before the members are destroyed, so Close still finds the toolbar
  // and the list alive.
  ~Parts() { Close(); }
};

// Only a reference to the spec is kept, so the spec must outlive the frame.
cAutoActionFrame::cAutoActionFrame(const FrameSpec& spec) : spec_(spec) {}
cAutoActionFrame::~cAutoActionFrame() { Unload(); }

controls::ucListView* cAutoActionFrame::List() { return parts_ ? &parts_->lvAutoActions : nullptr; }
controls::ucToolbar* cAutoActionFrame::Toolbar() { return parts_ ? &parts_->tbCommands : nullptr; }
HWND cAutoActionFrame::Hint() const { return parts_ ? parts_->txtHint : nullptr; }
HWND cAutoActionFrame::ActionBox() const { return parts_ ? parts_->cboAutoActions : nullptr; }
HWND cAutoActionFrame::Form() const { return parts_ ? parts_->form : nullptr; }

// Separators count: with refresh, save, separator, tick all, the tick-all button is number 4. The
// click handler in Load indexes spec_.buttons by the same numbering.
int32_t cAutoActionFrame::ButtonOf(Command command) const {
  for (size_t i = 0; i < spec_.buttons.size(); ++i)
    if (spec_.buttons[i].command == command) return static_cast<int32_t>(i + 1);
  return 0;
}

int32_t cAutoActionFrame::ChosenAction() const {
  return parts_ ? page_parts::ComboIndex(parts_->cboAutoActions) : -1;
}

std::wstring cAutoActionFrame::Tag(const wchar_t* step) const {
  return std::wstring(L"(") + spec_.log_area + L"." + step + L")";
}

HWND cAutoActionFrame::Owner() const {
  // Questions belong to the main window when there is one, else to the top-level window around the
  // form; with neither the owner is null.
  if (MainWindow().hWnd()) return MainWindow().hWnd();
  return parts_ ? GetAncestor(parts_->form, GA_ROOT) : nullptr;
}

void cAutoActionFrame::SetBusy(bool on) {
  if (!parts_) return;
  // The flag reaches the form base through FormLooks, while SetCursor changes the pointer at once
  // instead of at the next mouse movement.
  parts_->busy = on;
  SetCursor(LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

page_parts::FormState cAutoActionFrame::FormLooks() const {
  return {.hint = parts_->txtHint, .busy = parts_->busy};
}

void cAutoActionFrame::Load() {
  // A top-level window until its host makes it a child of the page area.
  if (!OpenForm(spec_.window_class, spec_.form_name, Scaled(562), Scaled(348), 0, false)) return;
  Parts& p = *parts_;
  const HWND form = p.form;
  try {
    controls::ucToolbar& tb = p.tbCommands;
    std::vector<int32_t> icons;
    std::vector<page_parts::ToolButton> buttons;
    for (const Button& b : spec_.buttons) {
      if (b.command == Command::kNone) {
        buttons.push_back(page_parts::kToolSeparator);
        continue;
      }
      // The picture index is the number of icons gathered so far, not the button's place, because
      // separators have no picture. In the system-change table tick all is button 4 but uses
      // picture 2.
      buttons.push_back({b.caption, static_cast<int32_t>(icons.size()), b.tip});
      icons.push_back(b.icon);
    }
    page_parts::MakePageToolbar(p.host, tb, 0, 8000, icons, buttons);
    p.links.push_back(Link(tb.ButtonClick, [this](int32_t button) {
      if (button >= 1 && button <= static_cast<int32_t>(spec_.buttons.size()))
        RunCommand(spec_.buttons[static_cast<size_t>(button - 1)].command);
    }));

    const std::vector<page_parts::ChildSpec> children = {
        {L"txtHint", L"Edit", spec_.hint, WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 0},
        {L"lblAction", L"Static", kActionLabel, SS_CENTERIMAGE, 0, 0},
        {L"cboAutoActions", L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 0},
    };
    const std::vector<HWND> made = page_parts::MakeChildren(children, {form}, p.font);
    // The indexes follow the order of the children list above; reordering that list means changing
    // them too.
    p.txtHint = made[0];
    p.lblAction = made[1];
    p.cboAutoActions = made[2];
    // Filled while hidden, the first action chosen.
    ShowWindow(p.cboAutoActions, SW_HIDE);
    for (const std::wstring& name : spec_.actions)
      SendMessageW(p.cboAutoActions, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    page_parts::SetComboIndex(p.cboAutoActions, 0);
    ShowWindow(p.cboAutoActions, SW_SHOW);

    controls::ucListView& lv = p.lvAutoActions;
    lv.Create(p.host, L"lvAutoActions", 0, 1800, 8235, 3375);
    lv.Initialize();
    lv.InitializeImageListSmall(Scaled(16), Scaled(16));
    lv.InitializeImageListHeader();
    // A bitmap loaded without LR_SHARED belongs to the caller, hence the DeleteObject. If it
    // cannot be loaded, the list simply goes without it.
    if (HBITMAP header = static_cast<HBITMAP>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(2), IMAGE_BITMAP, 0, 0, 0))) {
      lv.ImageListHeader_AddBitmap(header, RGB(255, 0, 255));
      DeleteObject(header);
    }
    // Added in action-code order, so that a row's action code serves directly as its picture
    // index.
    for (int32_t id : spec_.action_icons)
      lv.ImageListSmall_AddResourceIcon(GetModuleHandleW(nullptr), id);
    lv.SetViewMode(1);
    for (size_t c = 0; c < spec_.columns.size(); ++c) {
      const Column& column = spec_.columns[c];
      // A width of 0 is passed on unscaled. Hidden columns are still real columns: EntryOfRow and
      // RowClicked read the position and the action code back from their text.
      lv.ColumnAdd(static_cast<int16_t>(c), column.caption,
                   static_cast<int16_t>(column.width ? Scaled(column.width) : 0));
      lv.SetColumnIcon(static_cast<int16_t>(c), -1);
    }
    p.sort_orders.assign(spec_.columns.size(), 0);
    p.sort_types.assign(spec_.columns.size(), 0);
    page_parts::SetUpTickList(lv);
    lv.ResetCurrentItem = false;
    lv.InitUserFunctions();
    p.links.push_back(Link(lv.ItemClick, [this](int32_t& row) { RowClicked(row); }));
    // A click that moves the selection onto a row: the list announces the
    // focus and the selection apart, so no item click is raised for it.
    p.links.push_back(Link(lv.MouseUp, [this](int16_t button, int16_t, float x, float y) {
      if (button == controls::kLeftButton) RowClicked(parts_->lvAutoActions.ItemHitTest(x, y));
    }));
    p.links.push_back(Link(lv.ItemCheck, [this](int32_t& row) { RowTicked(row); }));
    // The test lets only visible columns be sorted; hidden ones and numbers outside the table are
    // refused.
    p.links.push_back(
        page_parts::LinkColumnSort(lv, p.sort_orders, p.sort_types, [this](int16_t column) {
          return column >= 0 && column < static_cast<int16_t>(spec_.columns.size()) &&
                 spec_.columns[static_cast<size_t>(column)].width != 0;
        }));
    if (spec_.accepts_drops) {
      lv.SetOLEDropMode(1);
      p.links.push_back(page_parts::LinkFileDrop(
          lv, [this](const std::vector<std::wstring>& paths) { Dropped(paths); }, Tag(L"Ole")));
    }
    basHelper::ApplyFlatBorders(form, p.borders, true);
    if (!page_parts::LaidOutByHost(form)) Layout();  // else laid out as the host sizes it
    LoadAutoActionListToUI();
  } catch (...) {
    basCoreEngine::LogCaught(Tag(L"Load"));
  }
}

void cAutoActionFrame::Layout() {
  Parts& p = *parts_;
  const int gap = Scaled(page_parts::kHintGap);
  int top = page_parts::PlaceBarAndHint(p.form, p.tbCommands, p.txtHint);
  const int label = page_parts::TextWidth(p.form, p.font, kActionLabel) + gap;
  const int line = Scaled(kLineHeight);
  controls::PlaceWindow(p.lblAction, gap, top, label, line, TRUE);
  controls::PlaceWindow(p.cboAutoActions, gap + label, top, Scaled(kBoxWidth), Scaled(kBoxDrop), TRUE);
  // The height given to a drop-down box includes its opened list, so the closed height has to be
  // read back from the window. The taller of that and the label line decides where the list
  // begins.
  RECT box{};
  GetWindowRect(p.cboAutoActions, &box);
  top += std::max(line, static_cast<int>(box.bottom - box.top)) + gap;
  page_parts::PlaceListBelow(p.form, p.lvAutoActions, top);
}

void cAutoActionFrame::KeyDown(int16_t& KeyCode, int16_t Shift) {
  std::vector<page_parts::CtrlKey> keys;
  // Windows' key codes for A to Z equal the capital letters, so the spec must give capitals. The
  // lambda refers to the spec's own element, which outlasts this call.
  for (const Key& key : spec_.keys)
    keys.push_back({static_cast<int16_t>(key.letter), [this, &key] { RunCommand(key.command); }});
  // The test for an open page is passed as a function, not as a value, so it gives the current
  // state whenever it is asked.
  page_parts::PageKeys(
      KeyCode, Shift, [this] { return parts_ != nullptr; }, keys, Tag(L"Key"));
}

void cAutoActionFrame::RunCommand(Command command) {
  if (!parts_) return;
  const auto number = [](Command c) { return static_cast<int32_t>(c); };
  // Search, tick all, clear all and export need nothing from the page, so the shared helper gets
  // their numbers (4, 5, 6 and 8) and a true result ends the command here. Refresh, number 1, is
  // none of these and goes on to the switch.
  if (page_parts::RunListButton(
          parts_->lvAutoActions, number(command),
          {number(Command::kSearch), number(Command::kCheckAll), number(Command::kClearAll),
           number(Command::kExport), spec_.export_root, spec_.export_item},
          &parts_->spreading))
    return;
  switch (command) {
    case Command::kRefresh: LoadAutoActionListToUI(); break;
    case Command::kSave: UpdateCurrent(); break;
    case Command::kRemove: RemoveChecked(); break;
    case Command::kNone: break;
    // Add and paste arrive here, since only the derived page knows how to carry them out.
    default: OwnCommand(command); break;
  }
}

void cAutoActionFrame::LoadAutoActionListToUI() {
  if (!hwnd()) return;
  Parts& p = *parts_;
  controls::ucListView& lv = p.lvAutoActions;
  try {
    // Both the normal end and the catch block clear this flag; left set, it would make RowTicked
    // ignore every later tick.
    p.loading = true;
    lv.SetVisible(false);
    SendMessageW(lv.ListHwnd(), WM_SETREDRAW, FALSE, 0);
    lv.Clear();
    const std::vector<Row> rows = StoreRows();
    const auto icons = static_cast<int32_t>(spec_.action_icons.size());
    for (int32_t i = 0; i < static_cast<int32_t>(rows.size()); ++i) {
      const Row& row = rows[static_cast<size_t>(i)];
      // An action code without a picture, such as 5 when there are three icons, is passed as -1
      // rather than as an index past the end.
      lv.ItemAdd(i, row.text, 0, static_cast<int16_t>(row.action >= 0 && row.action < icons ? row.action : -1));
      // Cell 0 goes to column 1, because column 0 holds row.text. The cell order from StoreRows
      // must therefore match the spec's action_column and position_column.
      for (size_t c = 0; c < row.cells.size(); ++c)
        lv.SetSubItemText(i, static_cast<int32_t>(c + 1), row.cells[c]);
    }
    // The rows come in store order: the current entry's row is its position.
    if (p.current >= 0 && p.current < lv.Count()) {
      page_parts::ShowRow(lv, p.current);
    } else {
      // Reached when nothing was current or the position fell off the end: with current 4 and four
      // rows left, the valid positions are 0 to 3.
      p.current = -1;
      lv.SetCurrentItem(-1);
    }
    // Built from the spec's caption, not from the text now shown, so counts do not pile up over
    // reloads.
    lv.SetColumnText(0, std::wstring(spec_.columns[0].caption) + L" 共(" +
                            std::to_wstring(lv.Count()) + L")");
    SendMessageW(lv.ListHwnd(), WM_SETREDRAW, TRUE, 0);
    lv.SetVisible(true);
    p.loading = false;
  } catch (...) {
    // A list that failed to fill stays hidden.
    SendMessageW(lv.ListHwnd(), WM_SETREDRAW, TRUE, 0);
    p.loading = false;
    basCoreEngine::LogCaught(Tag(L"Load"));
  }
}

// Reads the position from the row's hidden column, since after a sort row 0 may well hold entry 7.
// A row out of range or without a readable position gives position -1, which callers take as no
// entry.
EntryRef cAutoActionFrame::EntryOfRow(int32_t row) const {
  const controls::ucListView& lv = parts_->lvAutoActions;
  EntryRef entry;
  if (row < 0 || row >= lv.Count()) return entry;
  const auto position = page_parts::RecordIndex(lv.SubItemText(row, spec_.position_column),
                                                std::numeric_limits<int32_t>::max());
  if (!position) return entry;
  entry.position = *position;
  entry.text = lv.ItemText(row);
  return entry;
}

EntryRef cAutoActionFrame::CurrentEntry() const {
  if (!parts_ || parts_->current < 0) return {};
  const controls::ucListView& lv = parts_->lvAutoActions;
  // Searches every row, because current is a store position and sorting may have moved its row
  // anywhere.
  for (int32_t row = 0; row < lv.Count(); ++row) {
    EntryRef entry = EntryOfRow(row);
    if (entry.position == parts_->current) return entry;
  }
  return {};
}

void cAutoActionFrame::UpdateCurrent() {
  try {
    const EntryRef entry = CurrentEntry();
    if (entry.position < 0) {
      NoCurrentEntry();
      return;
    }
    // The chosen action may be -1, which each page's UpdateEntry has to handle. UpdateEntry also
    // reloads the list itself, unlike RemoveEntries, after which the frame does it.
    UpdateEntry(entry, ChosenAction());
  } catch (...) {
    basCoreEngine::LogCaught(Tag(L"Update"));
  }
}

void cAutoActionFrame::RemoveChecked() {
  controls::ucListView& lv = parts_->lvAutoActions;
  try {
    if (page_parts::ShowMessage(Owner(), spec_.remove_question, MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    std::vector<EntryRef> entries;
    // Ticks are read after the question is answered, and a ticked row whose position cannot be
    // read is passed over.
    for (int32_t row = 0; row < lv.Count(); ++row)
      if (lv.ItemChecked(row)) {
        EntryRef entry = EntryOfRow(row);
        if (entry.position >= 0) entries.push_back(std::move(entry));
      }
    if (entries.empty()) {
      page_parts::ShowMessage(Owner(), spec_.remove_reminder, MB_OK | MB_ICONINFORMATION);
      return;
    }
    // Highest first: each removal leaves the positions still to come valid.
    std::sort(entries.begin(), entries.end(),
              [](const EntryRef& a, const EntryRef& b) { return a.position > b.position; });
    // With 2 and 5 ticked the page gets 5, then 2; the other way round, the entry at 5 would have
    // moved to 4 before its turn. The reload afterwards renumbers the position column.
    RemoveEntries(entries);
    LoadAutoActionListToUI();
  } catch (...) {
    basCoreEngine::LogCaught(Tag(L"Remove"));
  }
}

// Item clicks and mouse releases both lead here, so one click may run this twice; the second run
// sets the same values again. A hit test outside the rows is dropped by the range check.
void cAutoActionFrame::RowClicked(int32_t row) {
  if (!parts_) return;
  controls::ucListView& lv = parts_->lvAutoActions;
  if (row < 0 || row >= lv.Count()) return;
  parts_->current = EntryOfRow(row).position;
  // The box was filled in code order, so the action code is also the box index. Without a usable
  // code the box keeps its present choice.
  const auto action = page_parts::RecordIndex(lv.SubItemText(row, spec_.action_column),
                                              static_cast<int32_t>(spec_.actions.size()));
  if (action) page_parts::SetComboIndex(parts_->cboAutoActions, *action);
}

void cAutoActionFrame::RowTicked(int32_t row) {
  if (!parts_ || parts_->loading || parts_->spreading) return;
  page_parts::SpreadRowTick(parts_->lvAutoActions, row, parts_->spreading);
}

}  // namespace auto_actions

// Creates the base's member functions for this class here, where Parts is a complete type and the
// member definitions are included.
template class page_parts::FormPage<auto_actions::cAutoActionFrame>;
