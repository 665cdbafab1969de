/*
 * Builds the history page on first need and fills its records list from the history store. A click
 * in the views list or a call of ChooseView sets the current view, and LoadHistoriesToUI then
 * reads the matching entries into a Loaded object. The list receives only a row count and a filler
 * that makes a row's cells from that object on demand. Toolbar buttons and keys lead to the same
 * command methods. Setting the busy state pumps window messages, so handlers can run in the middle
 * of a fill or a clear.
 */
#include <algorithm>

#include "windows/history/history_page.h"
#include "actions/history_store.h"
#include "controls/base/screen_units.h"
#include "controls/listview/list_helpers.h"
#include "detection/scan_presets.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "startup/command_line.h"
#include "windows/export/export_dialog.h"
#include "windows/helpers/shell_commands.h"
#include "windows/helpers/window_helpers.h"
#include "windows/history/history_views.h"
#include "windows/main/main_window_services.h"
#include "windows/page_parts/page_parts.h"

namespace {

constexpr wchar_t kFormClass[] = L"KorvantaHistoryPage";
constexpr wchar_t kRemoveTag[] = L"(History.Remove)";
constexpr wchar_t kClearQuestion[] = L"您真的要清空所有历史记录吗？";
// Twips: the title strip's height, the views list's width, the gap between parts.
constexpr float kHeaderHeight = 375;
constexpr float kTypesWidth = 2160;
constexpr float kGap = 60;

HICON ResIcon(int32_t id, int size) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON,
                                       size, size, LR_DEFAULTCOLOR));
}

using page_parts::Scaled;

}  // namespace

frmHistory::frmHistory() = default;

frmHistory::~frmHistory() {
  // The event links go first, so that no control event reaches a handler of this page while its
  // windows are being destroyed.
  links_.clear();
  // DestroyWindow sends messages to FormProc at once, so it must run while the members are still
  // alive.
  if (form_) DestroyWindow(form_);
}

LRESULT CALLBACK frmHistory::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* page = page_parts::FormObjectOf<frmHistory>(hwnd, msg, lParam);
  // The window is gone after this message; clearing the handle keeps the destructor from
  // destroying it a second time.
  if (msg == WM_NCDESTROY && page) page->form_ = nullptr;
  // Messages that arrive before the page object is attached to the window get the plain answers,
  // without busy state or layout.
  if (!page) return page_parts::AnswerPageForm(hwnd, msg, wParam, lParam, {});
  return page_parts::AnswerPageForm(hwnd, msg, wParam, lParam,
                                    {nullptr, page->busy_, [page] { page->Layout(); }});
}

HWND frmHistory::hwnd() {
  // Creates the form on first use. The result is still null when creation failed, so callers that
  // need the window test it.
  if (!form_) Load();
  return form_;
}

// Load of the page: caption and icon, strip title, toolbar, both lists, the
// four view rows and no view chosen.
void frmHistory::Load() {
  page_parts::RegisterPageClass(kFormClass, FormProc);
  form_ = CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, L"历史纪录",
                          WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN, 0, 0, 640, 480, nullptr, nullptr,
                          GetModuleHandleW(nullptr), this);
  if (!form_) return;
  if (HICON icon = ResIcon(kHistoryIconRow, 16))
    SendMessageW(form_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  host_ = std::make_unique<controls::ControlHost>(form_);

  fhFunction.Create(*host_, L"fhFunction", 0, 0, 9000, kHeaderHeight);
  fhFunction.SetTitle(L"历史纪录");

  tbCommands.Create(*host_, L"tbCommands", 0, kHeaderHeight, 9000, 480);
  const int icon_size = Scaled(24);
  tbCommands.Initialize(icon_size, true, true, false);
  // The order here gives the image numbers 0 to 4 that the AddButton calls below refer to.
  page_parts::ShareToolbarIcons(tbCommands,
                                {kHistoryIconInfo, kHistoryIconSearch, kHistoryIconCopy,
                                 kHistoryIconClear, kHistoryIconExport},
                                icon_size);
  using controls::kToolbarButton;
  using controls::kToolbarSeparator;
  // A button's position is its command number, so the hidden buttons and separators must stay to
  // keep copy at 6, clear at 9 and export at 11. Inserting or removing one means changing the
  // Command values, the hidden list below and SetRowCommands together.
  tbCommands.AddButton(L"信息", 0, L"", kToolbarButton, true);                    // 1
  tbCommands.AddButton(L"查找", 1, L"", kToolbarButton, true);                    // 2
  tbCommands.AddButton(L"", -1, L"", kToolbarButton);                             // 3 hidden
  tbCommands.AddButton(L"", -1, L"", kToolbarButton);                             // 4 hidden
  tbCommands.AddButton(L"", -1, L"", kToolbarButton);                             // 5 hidden
  tbCommands.AddButton(L"", 2, L"复制勾选项目到剪贴板", kToolbarButton, true);    // 6
  tbCommands.AddButton(L"", -1, L"", kToolbarSeparator);                          // 7
  tbCommands.AddButton(L"", -1, L"", kToolbarButton);                             // 8 hidden
  tbCommands.AddButton(L"清空记录", 3, L"", kToolbarButton, true);                // 9
  tbCommands.AddButton(L"", -1, L"", kToolbarSeparator);                          // 10
  tbCommands.AddButton(L"", 4, L"导出列表", kToolbarButton, true);                // 11
  for (int32_t hidden : {3, 4, 5, 8}) tbCommands.SetButtonVisible(hidden, false);
  // With no rows and no clicked row yet, the row-dependent buttons start disabled.
  SetRowClicked(false);
  SetRowCommands(false);
  links_.push_back(Link(tbCommands.ButtonClick, [this](int32_t button) { ToolbarClicked(button); }));

  const int row_icon = Scaled(16);
  lvTypes.Create(*host_, L"lvTypes", 0, 1000, kTypesWidth, 3000);
  lvTypes.Initialize();
  lvTypes.SetViewMode(1);
  lvTypes.SetHeaderHide(true);
  lvTypes.SetMultiSelect(false);
  lvTypes.SetCheckBoxes(false);
  lvTypes.SetFullRowSelect(false);
  lvTypes.SetHideSelection(false);
  lvTypes.IgnoreListviewColumns = true;
  lvTypes.InitializeImageListSmall(row_icon, row_icon);
  const int16_t types_icon = static_cast<int16_t>(
      lvTypes.ImageListSmall_AddResourceIcon(GetModuleHandleW(nullptr), kHistoryIconRow, L"row"));
  lvTypes.ColumnAdd(0, L"类型", static_cast<int16_t>(Scaled(120)));
  // Adding the rows chooses none of them.
  choosing_ = true;
  for (int i = 0; i < history_page::kViewCount; ++i)
    lvTypes.ItemAdd(i, history_page::Views()[static_cast<size_t>(i)].name, 0, types_icon);
  lvTypes.SetItemSelected(-1, false);
  lvTypes.SetItemFocused(0, false);
  choosing_ = false;
  // InitEx takes -1 as the sign that no view was chosen yet; a leftover row number here would make
  // it skip the first fill.
  lvTypes.SetCurrentItem(-1);
  // The row number passed in is not used: the fill asks ChosenView instead. Clicks caused by the
  // page's own selecting are held back by choosing_.
  links_.push_back(Link(lvTypes.ItemClick, [this](int32_t&) {
    if (!choosing_) LoadHistoriesToUI();
  }));

  lvHistoryLogs.Create(*host_, L"lvHistoryLogs", kTypesWidth + kGap, 1000, 6000, 3000);
  // Thousands of entries: the rows stay in the control and the window asks
  // for what it shows.
  lvHistoryLogs.OwnerData = true;
  // Windows accepts the owner-data style only when a list view is created, so the flag above has
  // to be set before this call.
  lvHistoryLogs.Initialize();
  lvHistoryLogs.SetViewMode(1);
  lvHistoryLogs.SetBorderStyle(1);
  lvHistoryLogs.SetFullRowSelect(true);
  lvHistoryLogs.SetMultiSelect(true);
  lvHistoryLogs.SetCheckBoxes(false);
  lvHistoryLogs.SetHideSelection(false);
  lvHistoryLogs.IgnoreListviewColumns = true;
  lvHistoryLogs.AllowClear = false;
  lvHistoryLogs.ParentForm = MainWindow().hWnd();
  lvHistoryLogs.InitializeImageListSmall(row_icon, row_icon);
  // LoadHistoriesToUI finds this icon again by the key "row", so both places must use the same
  // key.
  lvHistoryLogs.ImageListSmall_AddResourceIcon(GetModuleHandleW(nullptr), kHistoryIconRow, L"row");
  links_.push_back(Link(lvHistoryLogs.ItemClick, [this](int32_t&) { SetRowClicked(true); }));
  links_.push_back(Link(lvHistoryLogs.ColumnClick, [this](int16_t& c) { ColumnClicked(c); }));
  Layout();
}

// Works in twips. At 15 twips per pixel, a client area 640 pixels wide is 9600 twips, which leaves
// 9600 - 2160 - 60 = 7380 for the records list.
void frmHistory::Layout() {
  // The form can receive a size message while it is still being created, before form_ and host_
  // are set.
  if (!form_ || !host_) return;
  RECT rc;
  GetClientRect(form_, &rc);
  const float width = static_cast<float>(rc.right * controls::TwipsPerPixelX());
  const float height = static_cast<float>(rc.bottom * controls::TwipsPerPixelY());
  fhFunction.Move(0, 0, width, kHeaderHeight);
  const float bar_height =
      static_cast<float>(std::max(tbCommands.ToolbarHeight(), 1) * controls::TwipsPerPixelY());
  tbCommands.Move(0, kHeaderHeight, width, bar_height);
  const float top = kHeaderHeight + bar_height + kGap;
  // A form too small for the header and toolbar gives the lists zero height instead of a negative
  // one.
  const float rest = std::max(height - top, 0.0f);
  lvTypes.Move(0, top, kTypesWidth, rest);
  lvHistoryLogs.Move(kTypesWidth + kGap, top, std::max(width - kTypesWidth - kGap, 0.0f), rest);
}

void frmHistory::ResizeFormEx(float width, float height) {
  if (!form_) return;
  // A new size was laid out by the form's WM_SIZE.
  if (!page_parts::SizePageForm(form_, width, height)) Layout();
}

void frmHistory::KeyDown(int16_t& KeyCode, int16_t Shift) {
  // The test passed here lets everything through. ShowInfo checks for a row and ClearAll asks
  // first, so neither depends on its toolbar button being enabled.
  page_parts::PageKeys(
      KeyCode, Shift, [] { return true; },
      {{'V', [this] { ShowInfo(); }}, {'R', [this] { ClearAll(); }}}, L"(History.Key)");
}

void frmHistory::InitEx() {
  hwnd();
  // A view already chosen, by a click or through ChooseView, is kept with its list.
  if (ChosenView() != -1) return;
  ChooseView(0);
}

int32_t frmHistory::ChosenView() const {
  const int32_t item = lvTypes.CurrentItem();
  // Anything outside the table becomes -1, so callers need only test for a negative view before
  // indexing Views().
  return item >= 0 && item < history_page::kViewCount ? item : -1;
}

void frmHistory::ChooseView(int32_t view) {
  // The form must exist first, since the rows selected below are made in Load.
  hwnd();
  if (view < 0 || view >= history_page::kViewCount) return;
  // Selecting the row reports a click; the fill follows once, below.
  choosing_ = true;
  lvTypes.SetItemFocused(view, true);
  lvTypes.SetItemSelected(view, true);
  choosing_ = false;
  // LoadHistoriesToUI reads the view from the current item, so this has to come before it.
  lvTypes.SetCurrentItem(view);
  LoadHistoriesToUI();
}

void frmHistory::SetBusy(bool busy) {
  // Set before the pump below, so that messages handled there already see the new state.
  busy_ = busy;
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
  cpu_platform::PumpMessages();
}

// The data behind one fill of the list. With detail_rows set, only texts and details are filled;
// otherwise only entries, slots and rows. Slots are entry positions in the history store, not
// positions in these vectors.
struct frmHistory::Loaded {
  // Views of a row per entry: the entries and, per row, its entry.
  struct RowRef {
    // Entry indexes both entries and slots; line counts the rows of that entry.
    uint32_t entry, line;
  };
  // Views of a row per detail line: the line's four texts in the pool (the
  // entry itself is not kept), its entry's slot, its line and its source.
  struct DetailRef {
    int32_t slot;
    uint32_t line;
    int32_t source;
  };
  static constexpr size_t kDetailTexts = 4;
  int view = -1;
  bool detail_rows = false;
  std::vector<HistoryEntryRecord> entries;
  std::vector<int32_t> slots;
  std::vector<RowRef> rows;
  listview::TextPool texts;
  std::vector<DetailRef> details;

  size_t RowCount() const { return detail_rows ? details.size() : rows.size(); }
  // Builds one row's cells in column order; position must be below RowCount(), which the row
  // filler checks. In a detail view, row 5 has its texts at 20 to 23 of the pool.
  history_page::Row MakeRow(size_t position) const {
    if (detail_rows) {
      const DetailRef& ref = details[position];
      const size_t at = position * kDetailTexts;
      HistoryDetailRecord d;
      d.ThreatName = texts.At(at);
      d.Path = texts.At(at + 1);
      d.StatusText = texts.At(at + 2);
      d.FoundTime = texts.At(at + 3);
      d.ScanMethod = ref.source;
      return history_page::DetailRow(ref.slot, d, ref.line);
    }
    const RowRef& ref = rows[position];
    return history_page::EntryRow(view, slots[ref.entry], entries[ref.entry], ref.line);
  }
  // Stores one entry and appends its rows. In a detail view, slot 7 with two details adds eight
  // texts and the references {7, 0} and {7, 1}, each with its source; an entry without details
  // adds nothing.
  void Take(int32_t slot, HistoryEntryRecord&& e) {
    if (detail_rows) {
      for (size_t n = 0; n < e.Details.size(); ++n) {
        const HistoryDetailRecord& d = e.Details[n];
        // MakeRow reads the four texts back by position, so this order and kDetailTexts must match
        // it.
        for (const std::wstring* text : {&d.ThreatName, &d.Path, &d.StatusText, &d.FoundTime})
          texts.Add(*text);
        details.push_back({slot, static_cast<uint32_t>(n), d.ScanMethod});
      }
      return;
    }
    // The index is taken before the entry is appended. Slots 3 and 9 taken in turn become entries
    // 0 and 1, while slots keeps 3 and 9 for the index column.
    const uint32_t entry = static_cast<uint32_t>(entries.size());
    const size_t lines = history_page::EntryRowCount(view, e);
    for (size_t n = 0; n < lines; ++n) rows.push_back({entry, static_cast<uint32_t>(n)});
    slots.push_back(slot);
    // Moved last, because EntryRowCount above still reads the entry.
    entries.push_back(std::move(e));
  }
};

// Clears the list, keeps or rebuilds its columns, reads the store and then announces the row
// count. Without a chosen view it ends with no columns and no rows.
void frmHistory::LoadHistoriesToUI() {
  if (!hwnd()) return;
  SetBusy(true);
  // Read after SetBusy, since the messages handled there may include a click on another view.
  const int32_t view = ChosenView();
  // The list stays as it is until the fill ends: the window learns the new
  // row count once, not an empty list first.
  SendMessageW(lvHistoryLogs.ListHwnd(), WM_SETREDRAW, FALSE, 0);
  lvHistoryLogs.Clear();
  // Keeping the columns also keeps the widths the user has dragged them to.
  if (view >= 0 && view == columns_view_) {
    // The view's columns stand already: only the sort arrow goes.
    for (size_t c = 0; c < sort_orders_.size(); ++c) {
      if (sort_orders_[c] != 0) lvHistoryLogs.SetColumnIcon(static_cast<int16_t>(c), -1);
      sort_orders_[c] = 0;
    }
  } else {
    lvHistoryLogs.ClearColumns();
    sort_orders_.clear();
    sort_types_.clear();
    columns_view_ = view;
    if (view >= 0) {
      int16_t c = 0;
      for (const history_page::ColumnSpec& col : history_page::Views()[static_cast<size_t>(view)].columns) {
        lvHistoryLogs.ColumnAdd(c, col.title, static_cast<int16_t>(Scaled(col.width)));
        lvHistoryLogs.SetColumnIcon(c, -1);
        // sort_orders_ and sort_types_ hold one element per column, in column order; 0 means not
        // sorted.
        sort_orders_.push_back(0);
        sort_types_.push_back(col.sort_type);
        ++c;
      }
    }
  }
  lvHistoryLogs.InitUserFunctions(true);

  const int16_t icon = static_cast<int16_t>(lvHistoryLogs.FindImageListSmall(L"row"));
  int32_t rows = 0;
  history_page::ReadOutcome read;
  auto loaded = std::make_shared<Loaded>();
  loaded->view = view;
  loaded->detail_rows = view >= 0 && history_page::Views()[static_cast<size_t>(view)].detail_rows;
  loaded_ = loaded;
  // The filler holds its own share of the data and not the page, so the rows it serves stay valid
  // as long as the list keeps the filler. Positions out of range leave the cells as they were.
  lvHistoryLogs.SetRowFiller([loaded](intptr_t position, std::vector<std::wstring>& cells) {
    if (position < 0 || static_cast<size_t>(position) >= loaded->RowCount()) return;
    history_page::Row row = loaded->MakeRow(static_cast<size_t>(position));
    for (size_t k = 0; k < row.size() && k < cells.size(); ++k) cells[k] = std::move(row[k]);
  });
  if (view >= 0) {
    // The callback runs inside this call, so capturing by reference is enough. If reading fails
    // part way, the entries taken so far are still shown.
    read = history_page::ReadHistoryEntries(view, [&](int32_t slot, HistoryEntryRecord&& e) {
      loaded->Take(slot, std::move(e));
    });
    rows = static_cast<int32_t>(loaded->RowCount());
    lvHistoryLogs.ItemsAddPending(rows, icon);
  }
  // Counts entries, not rows: one entry with three details counts once here but fills three rows
  // of the threat view.
  last_entries_read_ = read.entries_read;

  lvHistoryLogs.SetItemSelected(-1, false);
  lvHistoryLogs.SetCurrentItem(-1);
  // The refill dropped the selection, so the commands that need a clicked row go off until the
  // next click.
  SetRowClicked(false);
  SetRowCommands(rows > 0);
  // The title is built from the view's plain column name each time, so counts do not pile up: 12
  // rows in view 0 show "威胁 (共12)".
  if (view >= 0)
    lvHistoryLogs.SetColumnText(
        0, history_page::CountedTitle(
               history_page::Views()[static_cast<size_t>(view)].columns[0].title,
               static_cast<size_t>(rows)));
  // Redrawing comes back on only now, when the rows, columns and title agree.
  SendMessageW(lvHistoryLogs.ListHwnd(), WM_SETREDRAW, TRUE, 0);
  SetBusy(false);
}

void frmHistory::SetRowClicked(bool clicked) {
  tbCommands.SetButtonEnabled(kInfo, clicked);
  tbCommands.SetButtonEnabled(kSearch, clicked);
}

void frmHistory::SetRowCommands(bool has_rows) {
  // These commands depend on the list having rows, clicked or not. The numbers include the hidden
  // buttons 4, 5 and 8.
  for (int32_t button : {4, 5, 6, 8, 9, 11}) tbCommands.SetButtonEnabled(button, has_rows);
}

void frmHistory::ColumnClicked(int16_t column) {
  basHelper::SortListViewByColumn(lvHistoryLogs, sort_orders_, column, sort_types_, true);
}

void frmHistory::ToolbarClicked(int32_t button) {
  switch (button) {
    case kInfo: ShowInfo(); break;
    case kSearch: SearchList(); break;
    case kCopy: CopyToClipboard(); break;
    case kClear: ClearAll(); break;
    case kExport: ExportList(); break;
    default: break;
  }
}

void frmHistory::ShowInfo() {
  // The V key can arrive with no row chosen; nothing is looked up then.
  if (!lvHistoryLogs.IsItemValid()) return;
  const std::wstring text = lvHistoryLogs.ItemText(lvHistoryLogs.CurrentItem());
  basHelper::SearchWeb(basCoreEngine::GetThreatDisplayName(text));
}

void frmHistory::SearchList() { lvHistoryLogs.ShowSearch(); }

void frmHistory::CopyToClipboard() { basHelper::CopyListViewToClipboard(lvHistoryLogs); }

void frmHistory::ClearAll() {
  // The main window owns the question when it exists, otherwise the page's own form does. Any
  // answer but Yes leaves the store and list untouched.
  if (MessageBoxW(MainWindow().hWnd() ? MainWindow().hWnd() : form_, kClearQuestion,
                  basDefender::GetAppTitle().c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  SetBusy(true);
  try {
    // If clearing the store throws, the lines below are skipped and the list keeps its rows; the
    // error is logged and the busy state still ends.
    basHistories::ClearHistories();
    lvHistoryLogs.Clear();
    lvHistoryLogs.SetCurrentItem(-1);
    SetRowClicked(false);
    SetRowCommands(false);
    const int32_t view = ChosenView();
    if (view >= 0)
      lvHistoryLogs.SetColumnText(
          0, history_page::CountedTitle(history_page::Views()[static_cast<size_t>(view)].columns[0].title, 0));
  } catch (...) {
    basCoreEngine::LogCaught(kRemoveTag);
  }
  SetBusy(false);
}

void frmHistory::ExportList() {
  basHelper::ShowExportDialog(lvHistoryLogs, MainWindow().hWnd(), false, L"Histories", L"History");
}

namespace {
std::unique_ptr<frmHistory> g_page;
}

// The first call only makes the object; its window follows when hwnd() is first called. The
// instance is made without a lock, so calls belong on one thread.
frmHistory& HistoryPage() {
  if (!g_page) g_page = std::make_unique<frmHistory>();
  return *g_page;
}

// References obtained from HistoryPage() are invalid after this; a later call of it would make a
// new page.
void UnloadHistoryPage() { g_page.reset(); }
