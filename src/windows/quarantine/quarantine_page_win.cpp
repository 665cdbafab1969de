/*
 * Shows the quarantine table as a list and turns toolbar, menu, key, popup and drop events into a
 * few shared commands. Load builds the controls and links their events; LoadQuarantinesToUI then
 * gives the list only item ids, from which row texts are made on demand. RecoverThreats and
 * KillThreats walk the rows from last to first, hand each taken row to ActOnRow and finish in
 * AfterCommand, which must read the rows into the history before it reloads the list. Incoming
 * files pass one by one through AddFileToQuarantine, and its callers reload once at the end.
 */
#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "windows/quarantine/quarantine_page.h"
#include "actions/history_store.h"
#include "actions/quarantines.h"
#include "actions/threat_action.h"
#include "actions/threat_collection.h"
#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "controls/dialogs/common_dialogs.h"
#include "controls/edit/key_filter.h"
#include "controls/headers/function_header.h"
#include "controls/listview/list_helpers.h"
#include "controls/listview/listview_menu.h"
#include "detection/scan_presets.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/file_search.h"
#include "foundation/os.h"
#include "foundation/prec_timer.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/version_info.h"
#include "scanner/road/threat_scanner.h"
#include "startup/entry_services.h"
#include "startup/general_settings.h"
#include "startup/program_entry.h"
#include "startup/scan_settings_store.h"
#include "startup/shortcuts.h"
#include "windows/export/export_dialog.h"
#include "windows/export/search_dialog.h"
#include "windows/helpers/drop_helpers.h"
#include "windows/helpers/shell_commands.h"
#include "windows/history/history_views.h"
#include "windows/main/main_window_services.h"
#include "windows/page_parts/form_page_members.h"
#include "windows/page_parts/page_parts.h"
#include "windows/page_parts/page_ref.h"
#include "windows/quarantine/quarantine_rows.h"
#include "windows/view_refresh.h"

using namespace quarantine_page;
using page_parts::Scaled;

namespace {

constexpr wchar_t kClass[] = L"KorvantaQuarantinePage";
constexpr wchar_t kCaption[] = L"隔离中心";
// KillThreats asks this both before cleaning and before deleting, so the wording has to fit both.
constexpr wchar_t kKillQuestion[] = L"您真的要清除这些文件吗？？";
// Twips: the title strip's height; the list's gaps to the toolbar and the left
// edge, and to the right and bottom edges.
constexpr float kHeaderHeight = 375;
constexpr float kNearGap = 40;
constexpr float kFarGap = 80;
// The page's pictures: the page and row icon, and the toolbar's in image order.
constexpr int32_t kPageIcon = 135;
// The second field of a button in Load is an index into this array, and separators take no
// picture. Button 10, for example, names image 7, which is picture 145; a picture put in the
// middle shifts the buttons after it.
constexpr int32_t kToolbarIcons[] = {128, 134, 118, 108, 374, 160, 104, 145, 130, 132};

// Handed out by reference so that SetFolderChooser can assign to it and RecoverThreats can test it
// for being empty, which means the normal folder browser.
std::function<std::wstring(HWND)>& FolderChooser() {
  static std::function<std::wstring(HWND)> chooser;
  return chooser;
}

std::wstring NowText() { return os::GeneralDateText(os::Now()); }

// A file can be added before anything else has needed the scanner; in that case it is created
// here.
cThreatScanner& Scanner() {
  cThreatScanner* scanner = basDefender::ProgramScanner();
  return scanner ? *scanner : basDefender::CreateProgramScanner();
}

// Whether a row is one a command takes: every row, the record with the
// item id, or the ticked rows.
bool Takes(controls::ucListView& lv, int32_t row, bool all, const std::wstring& only_id) {
  // The order of the tests is the order of precedence: all beats an item id, and an item id beats
  // the ticks. A call with an id therefore takes that record's row even when it is not ticked, and
  // leaves ticked rows alone.
  if (all) return true;
  if (!only_id.empty()) return lv.SubItemText(row, kColId) == only_id;
  return lv.ItemChecked(row);
}

// Falls back to the outermost window above the page while the main window has no handle, so
// messages and dialogs still get a top-level owner.
HWND Owner(HWND form) {
  return MainWindow().hWnd() ? MainWindow().hWnd() : GetAncestor(form, GA_ROOT);
}

// The list's own popup entries, in order.
constexpr page_parts::UserEntry kUserEntries[] = {
    {L"SelectFiles", L"添加文件(&F)..."},
    {L"SelectFolder", L"添加文件夹(&D)..."},
    {L"HR", L"-"},
    {L"ThreatInfo", L"威胁信息(&I)"},
    {L"SearchInternet", L"网络查询(&Q)"},
    {L"HR3", L"-"},
    {L"RecoverCheckedThreat", L"还原勾选项目(&V)"},
    {L"RecoverCheckedThreatToFolder", L"还原勾选项目到指定目录(&F)..."},
    {L"KillRemoveCheckedThreat", L"清除勾选项目(&R)"},
    {L"DirectDeleteCheckedThreat", L"直接删除勾选项目(&D)"},
    {L"HR2", L"-"},
};

// The list buttons of the toolbar and the names the export writes under.
constexpr page_parts::ListButtons kListButtons{
    frmQuarantine::kSearch, frmQuarantine::kCheckAll, frmQuarantine::kClearAll,
    frmQuarantine::kExport, L"Quarantines", L"Quarantine"};

}  // namespace

// Holds what exists only while the page's window does. A null parts_ is what Loaded reports as not
// loaded, so entry points test it or hwnd() before they touch a control.
struct frmQuarantine::Parts : page_parts::FormParts {
  ucFunctionHeader fhFunction;
  controls::ucToolbar tbCommands;
  controls::ucListView lvQuarantines;
  HMENU mnuPopupSelectTargets = nullptr, mnuRecover = nullptr, mnuKillRemove = nullptr,
        mnuDelete = nullptr;
  // Set while LoadQuarantinesToUI fills the list; RowTicked ignores ticks during that time.
  bool loading = false;
  // Passed to the tick helpers, so that ticks they set themselves do not start another spread
  // through RowTicked.
  bool spreading = false;
  // A plain flag, not a count: the SetBusy(false) that ends LoadQuarantinesToUI also ends the busy
  // state of the command that called it.
  bool busy = false;
  // The folder walk of the add command, and the mark that the page is still
  // there when the walk's message pumps return.
  std::shared_ptr<cSearchCore> search;
  // Code that waits on a dialog or pumps messages copies this pointer first. The bool then
  // outlives Parts, and the copy can be read afterwards without touching the page.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  std::vector<int32_t> sort_orders = std::vector<int32_t>(kColumnCount, 0);
  std::vector<int32_t> sort_types = std::vector<int32_t>(kColumnCount, 0);
  ~Parts() {
    *alive = false;
    // SelectFolder may still be on the stack with its walk running; cancelling makes that walk
    // stop. The pointer is not cleared after a walk, so this can also reach one that has already
    // ended.
    if (search) search->SetCancel(true);
    // These popup menus are attached to no window, so Windows does not free them along with one.
    for (HMENU menu : {mnuPopupSelectTargets, mnuRecover, mnuKillRemove, mnuDelete})
      if (menu) DestroyMenu(menu);
    Close();
  }
};

// Stands after Parts because the header only declares that type, and the base's members work on a
// page whose parts are complete here.
template class page_parts::FormPage<frmQuarantine>;

// Constructor and destructor are defined in this file because unique_ptr<Parts> needs the complete
// type to destroy its object.
frmQuarantine::frmQuarantine() = default;
frmQuarantine::~frmQuarantine() { Unload(); }

void frmQuarantine::SetFolderChooser(std::function<std::wstring(HWND)> chooser) {
  FolderChooser() = std::move(chooser);
}

controls::ucListView* frmQuarantine::List() { return parts_ ? &parts_->lvQuarantines : nullptr; }
controls::ucToolbar* frmQuarantine::Toolbar() { return parts_ ? &parts_->tbCommands : nullptr; }

// The four cases match the four buttons that Load makes with kToolbarDropDown. For another button
// the nullptr makes the ButtonDropDown handler return without a menu.
HMENU frmQuarantine::ButtonMenu(int32_t button) const {
  if (!parts_) return nullptr;
  switch (button) {
    case kAdd: return parts_->mnuPopupSelectTargets;
    case kRecover: return parts_->mnuRecover;
    case kKill: return parts_->mnuKillRemove;
    case kDelete: return parts_->mnuDelete;
    default: return nullptr;
  }
}

// The item dialog is a member of the page, not of Parts, so the base's unload does not reach it.
// It goes first because it holds a reference to this page.
void frmQuarantine::Unload() {
  item_.Unload();
  FormPage::Unload();
}

// Reads parts_ without a test, so it may be called only while the page is loaded.
page_parts::FormState frmQuarantine::FormLooks() const { return {.busy = parts_->busy}; }

// The steps depend on each other: OpenForm has to succeed before parts_ is used, the controls
// exist before their events are linked, and the list has its columns and size before it is filled.
void frmQuarantine::Load() {
  if (!OpenForm(kClass, kCaption, Scaled(760), Scaled(440), kPageIcon)) return;
  Parts& p = *parts_;
  try {
    // The sizes given to the controls here are only starting values; Layout places all three of
    // them.
    p.fhFunction.Create(p.host, L"fhFunction", 0, 0, 9000, kHeaderHeight);
    p.fhFunction.SetTitle(kCaption);

    // The drop-down menus.
    auto menu = [](std::initializer_list<std::pair<UINT, const wchar_t*>> entries) {
      // Id 0 makes a separator. No real entry may use it, also because TrackPopupMenu returns 0
      // when the user closes the menu without a choice.
      HMENU m = CreatePopupMenu();
      for (const auto& [id, caption] : entries)
        AppendMenuW(m, id ? MF_STRING : MF_SEPARATOR, id, caption);
      return m;
    };
    p.mnuPopupSelectTargets = menu({{mnuPopupSelectFiles, L"添加文件(&F)..."},
                                    {mnuPopupSelectFolder, L"添加文件夹(&D)..."}});
    p.mnuRecover = menu({{mnuRecoverChecked, L"还原勾选项目(&C)"},
                         {mnuRecoverAll, L"还原所有项目(&A)"},
                         {0, nullptr},
                         {mnuRecoverToFolder, L"还原勾选项目到指定目录(&F)..."}});
    p.mnuKillRemove = menu({{mnuKillRemoveChecked, L"清除勾选项目(&C)"},
                            {mnuKillRemoveAll, L"清除所有项目(&A)"}});
    p.mnuDelete = menu({{mnuDeleteChecked, L"直接删除勾选项目(&C)"},
                        {mnuDeleteAll, L"直接删除所有项目(&A)"}});

    // The toolbar: list style, text beside the icons.
    controls::ucToolbar& tb = p.tbCommands;
    using controls::kToolbarDropDown;
    // Separators count as positions 2 and 9, so 还原 is command 10 although it is only the eighth
    // real button. Adding or moving an entry means changing the Command numbers in the header as
    // well.
    page_parts::MakePageToolbar(p.host, tb, kHeaderHeight, 9000,
                                {std::begin(kToolbarIcons), std::end(kToolbarIcons)},
                                {{L"添加", 0, L"添加要隔离的文件", kToolbarDropDown},       // 1
                                 page_parts::kToolSeparator,                                // 2
                                 {L"信息", 1, L"详细的隔离信息"},                           // 3
                                 {L"查询", 2, L"在互联网查询威胁信息"},                     // 4
                                 {L"", 3, L"在列表中查找"},                                 // 5
                                 {L"", 4, L"勾选全部威胁"},                                 // 6
                                 {L"", 5, L"取消勾选全部威胁"},                             // 7
                                 {L"", 6, L"导出列表"},                                     // 8
                                 page_parts::kToolSeparator,                                // 9
                                 {L"还原", 7, L"还原勾选项目", kToolbarDropDown},           // 10
                                 {L"清除", 8, L"清除勾选项目", kToolbarDropDown},           // 11
                                 {L"直接删除", 9, L"直接删除勾选项目", kToolbarDropDown}},  // 12
                                {.wrap = true});
    // The handlers capture this, so their links are kept in Parts and go with it.
    p.links.push_back(Link(tb.ButtonClick, [this](int32_t button) { ToolbarCommand(button); }));
    p.links.push_back(Link(tb.ButtonDropDown, [this](int32_t button, int32_t x, int32_t y) {
      HMENU m = ButtonMenu(button);
      if (!m || !parts_) return;
      POINT at{x, y};
      // The menu opens at the mouse; the event's own x and y are only the fallback should
      // GetCursorPos fail.
      GetCursorPos(&at);
      // With TPM_RETURNCMD the choice comes back as the return value, so no WM_COMMAND handler is
      // involved and MenuCommand runs after the menu has closed.
      const UINT id = static_cast<UINT>(TrackPopupMenu(m, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x,
                                                       at.y, 0, parts_->form, nullptr));
      if (id) MenuCommand(id);
    }));

    // The list.
    controls::ucListView& lv = p.lvQuarantines;
    lv.Create(p.host, L"lvQuarantines", kNearGap, 1000, 4000, 3000);
    lv.OwnerData = true;  // thousands of rows: kept by the control, shown on demand
    // OwnerData has to be set by now, since a Win32 list view cannot switch its owner-data style
    // once it exists.
    lv.Initialize();
    // Columns and styles set with the redraw off: the list lays itself out
    // once, not at every column.
    SendMessageW(lv.ListHwnd(), WM_SETREDRAW, FALSE, 0);
    page_parts::ShareListIcons(lv, {kPageIcon}, Scaled(16));
    lv.SetViewMode(1);
    // A width of 0 is passed on unscaled and gives a column the user does not see but SubItemText
    // can still read. The commands depend on such a column for the item id.
    for (size_t c = 0; c < Columns().size(); ++c)
      lv.ColumnAdd(static_cast<int16_t>(c), Columns()[c].title,
                   static_cast<int16_t>(Columns()[c].width ? Scaled(Columns()[c].width) : 0));
    // This loop counts to kColumnCount while the one above counts to Columns().size(), and the
    // sort vectors in Parts use kColumnCount too. The two must stay equal when a column is added.
    for (int16_t c = 0; c < kColumnCount; ++c) lv.SetColumnIcon(c, -1);
    page_parts::SetUpTickList(lv);
    page_parts::AddUserEntries(lv, kUserEntries);
    lv.InitUserFunctions(false, L"4,5,6,7,8");
    lv.SetOLEDropMode(1);
    p.links.push_back(Link(lv.OLEDragDrop, [this](IDataObject* data, DWORD& effect, int16_t,
                                                  int16_t, float, float) {
      // Reports to the drag source that nothing was moved, so a source that deletes its files
      // after a move leaves them alone. What happens to the files is decided in AddFiles.
      effect = DROPEFFECT_NONE;
      AddFiles(basHelper::DroppedFiles(data));
    }));
    p.links.push_back(Link(lv.DblClick, [this] { ViewInfo(); }));
    p.links.push_back(Link(lv.ItemClick, [this](int32_t&) { UpdateCommandStates(true); }));
    // States are worked out again as the popup opens, so its entries follow the row that is
    // current now and not the last one clicked.
    p.links.push_back(Link(lv.BeforeListPopupMenu, [this] {
      UpdateCommandStates(parts_->lvQuarantines.CurrentItem() != -1);
    }));
    p.links.push_back(Link(lv.UserFunctionClick, [this](const std::wstring& key) { UserFunction(key); }));
    p.links.push_back(Link(lv.ItemCheck, [this](int32_t& row) { RowTicked(row); }));
    p.links.push_back(page_parts::LinkColumnSort(lv, p.sort_orders, p.sort_types));
    SendMessageW(lv.ListHwnd(), WM_SETREDRAW, TRUE, 0);
    if (!page_parts::LaidOutByHost(p.form)) Layout();  // else laid out as the host sizes it
    LoadQuarantinesToUI();
  } catch (...) {
    // The exception may have come between the two WM_SETREDRAW messages, and a list left with its
    // redraw off would not paint again. The page stays loaded with whatever was built so far.
    SendMessageW(p.lvQuarantines.ListHwnd(), WM_SETREDRAW, TRUE, 0);
    basCoreEngine::LogCaught(L"(Quarantine.Load)");
  }
}

void frmQuarantine::Layout() {
  Parts& p = *parts_;
  const auto [right, bottom, width, height] = page_parts::ClientAreaOf(p.form);
  const float ty = controls::TwipsPerPixelY();
  p.fhFunction.Move(0, 0, width, kHeaderHeight);
  // The bar's height comes back in pixels while the list is placed in twips, so the sum is made in
  // pixels and converted. At 15 twips per pixel the header is 375 / 15 = 25 pixels; with a bar of
  // 30 pixels the list starts at (25 + 30) * 15 + 40 = 865 twips.
  const float header_px = kHeaderHeight / ty;
  const int bar = page_parts::PlaceToolbar(p.tbCommands, right, 0, kHeaderHeight);
  const float top = (header_px + static_cast<float>(bar)) * ty + kNearGap;
  // A page 9000 twips wide gives a list of 9000 - 40 - 80 = 8880. Below 120 twips the difference
  // would turn negative, hence the lower limit of 0.
  p.lvQuarantines.Move(kNearGap, top, std::max(width - kNearGap - kFarGap, 0.0f),
                       std::max(height - top - kFarGap, 0.0f));
}

// R stands for cleaning here, not for restoring, and D for deleting without cleaning. Both act on
// the ticked rows and ask first, inside KillThreats.
void frmQuarantine::KeyDown(int16_t& KeyCode, int16_t Shift) {
  page_parts::PageKeys(
      KeyCode, Shift, [this] { return parts_ != nullptr; },
      {{'V', [this] { PasteFiles(); }},
       {'A', [this] { SelectFiles(); }},
       {'S', [this] { SearchInternet(); }},
       {'R', [this] { KillThreats(true, false); }},
       {'D', [this] { KillThreats(false, false); }}},
      L"(Quarantine.Key)");
}

// RunListButton gets the first chance and deals with the buttons named in kListButtons: search,
// tick all, untick all and export. The switch below sees only what it did not take.
void frmQuarantine::ToolbarCommand(int32_t button) {
  if (!parts_ ||
      page_parts::RunListButton(parts_->lvQuarantines, button, kListButtons, &parts_->spreading))
    return;
  // A click on the face of a drop-down button does the same as the first entry of its menu.
  switch (button) {
    case kAdd: SelectFiles(); break;
    case kInfo: ViewInfo(); break;
    case kQuery: SearchInternet(); break;
    case kRecover: RecoverThreats(false, false); break;
    case kKill: KillThreats(true, false); break;
    case kDelete: KillThreats(false, false); break;
    default: break;
  }
}

// The ids differ across all four menus, so one switch serves them. Mind the order of the flags:
// RecoverThreats takes (all, to_folder) but KillThreats takes (clean, all), so (false, true) means
// ticked rows into a folder in the one and delete every row in the other.
void frmQuarantine::MenuCommand(UINT entry) {
  switch (entry) {
    case mnuPopupSelectFiles: SelectFiles(); break;
    case mnuPopupSelectFolder: SelectFolder(); break;
    case mnuRecoverChecked: RecoverThreats(false, false); break;
    case mnuRecoverAll: RecoverThreats(true, false); break;
    case mnuRecoverToFolder: RecoverThreats(false, true); break;
    case mnuKillRemoveChecked: KillThreats(true, false); break;
    case mnuKillRemoveAll: KillThreats(true, true); break;
    case mnuDeleteChecked: KillThreats(false, false); break;
    case mnuDeleteAll: KillThreats(false, true); break;
    default: break;
  }
}

// The keys must match those in kUserEntries letter for letter; a key that is not known here does
// nothing.
void frmQuarantine::UserFunction(const std::wstring& key) {
  if (key == L"SelectFiles")
    SelectFiles();
  else if (key == L"SelectFolder")
    SelectFolder();
  else if (key == L"ThreatInfo")
    ViewInfo();
  else if (key == L"SearchInternet")
    SearchInternet();
  else if (key == L"RecoverCheckedThreat")
    RecoverThreats(false, false);
  else if (key == L"RecoverCheckedThreatToFolder")
    RecoverThreats(false, true);
  else if (key == L"KillRemoveCheckedThreat")
    KillThreats(true, false);
  else if (key == L"DirectDeleteCheckedThreat")
    KillThreats(false, false);
}

// Commands on the current row follow row_chosen, while those on ticked or all rows follow the row
// count. With an empty list and no row chosen, only the add button stays enabled on the toolbar.
// Popup entries are set along with the buttons so that the two agree.
void frmQuarantine::UpdateCommandStates(bool row_chosen) {
  if (!parts_) return;
  Parts& p = *parts_;
  controls::ucListView& lv = p.lvQuarantines;
  const bool rows = lv.Count() > 0;
  for (int32_t b : {kInfo, kQuery}) p.tbCommands.SetButtonEnabled(b, row_chosen);
  for (const wchar_t* key : {L"SearchInternet", L"ThreatInfo"}) lv.SetUserFunctionState(key, row_chosen);
  for (int32_t b : {kSearch, kCheckAll, kClearAll, kExport, kRecover, kKill, kDelete})
    p.tbCommands.SetButtonEnabled(b, rows);
  for (const wchar_t* key : {L"DirectDeleteCheckedThreat", L"RecoverCheckedThreat",
                             L"RecoverCheckedThreatToFolder", L"KillRemoveCheckedThreat"})
    lv.SetUserFunctionState(key, rows);
  using namespace listview;
  for (int32_t code : {kCommandCopy, kCommandExport, kCommandSearch, kCommandSortAscending,
                       kCommandSortDescending, kCommandSelectAll, kCommandSelectNone})
    lv.SetCommandState(code, rows);
  p.tbCommands.SetButtonEnabled(kAdd, true);
}

// SetCursor changes the pointer at once, without waiting for a mouse move; the flag is what
// FormLooks reports to the form base afterwards.
void frmQuarantine::SetBusy(bool busy) {
  if (!parts_) return;
  parts_->busy = busy;
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void frmQuarantine::LoadQuarantinesToUI() {
  if (!hwnd()) return;
  Parts& p = *parts_;
  controls::ucListView& lv = p.lvQuarantines;
  try {
    SetBusy(true);
    p.loading = true;
    // The list draws its rows on demand; it is only told the new row count
    // once the fill ends, not an empty list first.
    SendMessageW(lv.ListHwnd(), WM_SETREDRAW, FALSE, 0);
    // Ticks and result texts of the old rows are lost here, so a caller that still needs them, as
    // AfterCommand does for the history, must read them first.
    lv.Clear();
    // A row's texts are made when it is first shown or read. It keeps its
    // record's id from now: a table changed since still gives its own record.
    const auto& table = basQuarantines::Quarantines();
    // Shared with the row filler below, which goes on using the ids long after this method has
    // returned.
    auto ids = std::make_shared<listview::TextPool>();
    // Ids are of one length: the first one sizes the pool.
    ids->Reserve(table.Items.size(),
                 table.Items.empty() ? 0 : table.Items.size() * table.Items.front().guid.size());
    for (const QuarantineRecord& r : table.Items) ids->Add(r.guid);
    lv.SetRowFiller([ids](intptr_t position, std::vector<std::wstring>& cells) {
      if (position < 0 || static_cast<size_t>(position) >= ids->Count()) return;
      const auto& items = basQuarantines::Quarantines().Items;
      const std::wstring_view id = ids->At(static_cast<size_t>(position));
      int32_t at = static_cast<int32_t>(position);
      // The row's own position is tried first, and the table is searched only if it has changed
      // since the fill. Say ids A, B, C were loaded and A is then removed: row 1 holds B, position
      // 1 now holds C, so the search finds B at position 0. The size test comes first because the
      // table may have become shorter.
      if (static_cast<size_t>(at) >= items.size() || items[static_cast<size_t>(at)].guid != id)
        at = basQuarantines::FindQuarantine(std::wstring(id));
      // The record is gone. The row keeps its id and number and gets no other texts; a command on
      // it ends in ActOnRow as failed, with the message that the record does not exist.
      if (at < 0) {
        if (cells.size() < kColumnCount) cells.resize(kColumnCount);
        cells[kColId] = id;
        cells[kColIndex] = std::to_wstring(position);
        return;
      }
      cells = RowTexts(items[static_cast<size_t>(at)], static_cast<int32_t>(position));
    });
    // The filler has to be set before this, because the rows added here bring no texts of their
    // own.
    lv.ItemsAddPending(static_cast<int32_t>(ids->Count()), 0);
    lv.SetColumnText(kColFile, history_page::CountedTitle(L"文件", static_cast<size_t>(lv.Count())));
    lv.SetCurrentItem(-1);
    if (lv.Count() > 0) lv.SetCurrentItem(0);
    SendMessageW(lv.ListHwnd(), WM_SETREDRAW, TRUE, 0);
    UpdateCommandStates(lv.CurrentItem() != -1);
    // The item dialog's record chooser follows the table.
    item_.UpdateItems();
    p.loading = false;
    SetBusy(false);
  } catch (...) {
    // Undoes the same states as the normal end. Otherwise ticks would stay ignored, the list
    // unpainted and the page busy after one failed load.
    p.loading = false;
    SendMessageW(lv.ListHwnd(), WM_SETREDRAW, TRUE, 0);
    SetBusy(false);
    basCoreEngine::LogCaught(L"(Quarantine.Load)");
  }
}

void frmQuarantine::SetCurrentItem(int32_t position) {
  if (!hwnd()) return;
  controls::ucListView& lv = parts_->lvQuarantines;
  try {
    // After a sort the row number is no longer the table position, so the row is found by the
    // number in its index column. The loop goes on after the match to deselect the other rows; if
    // no row matches, none stays selected.
    const std::wstring wanted = std::to_wstring(position);
    for (int32_t row = 0; row < lv.Count(); ++row) {
      if (lv.SubItemText(row, kColIndex) == wanted) {
        page_parts::ShowRow(lv, row);
      } else {
        lv.SetItemSelected(row, false);
      }
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Quarantine.Current)");
  }
}

void frmQuarantine::ViewInfo() {
  if (!parts_) return;
  controls::ucListView& lv = parts_->lvQuarantines;
  const int32_t row = lv.CurrentItem();
  if (row < 0 || row >= lv.Count()) return;
  // The dialog wants the position in the table, which is read from the index column because
  // sorting moves rows but not that number.
  item_.SetThreatIndex(_wtoi(lv.SubItemText(row, kColIndex).c_str()));
  item_.Show(MainWindow().hWnd());
  item_.ShowQuarantineItemEx();
}

// Works on the current row; ticks play no part.
void frmQuarantine::SearchInternet() {
  if (!parts_) return;
  controls::ucListView& lv = parts_->lvQuarantines;
  const int32_t row = lv.CurrentItem();
  if (row < 0 || row >= lv.Count()) return;
  basHelper::SearchWeb(basCoreEngine::GetThreatDisplayName(lv.SubItemText(row, kColThreat)));
}

void frmQuarantine::LocateThreat() {
  if (!parts_) return;
  controls::ucListView& lv = parts_->lvQuarantines;
  const int32_t row = lv.CurrentItem();
  if (row < 0 || row >= lv.Count()) return;
  // Opens the place of the quarantined copy, not the folder the file originally came from.
  basDefender::ExploreFolder(lv.SubItemText(row, kColQuarantineFile));
}

void frmQuarantine::CheckAllVir(bool tick) {
  if (!parts_) return;
  page_parts::TickAllRows(parts_->lvQuarantines, tick, parts_->spreading);
}

void frmQuarantine::RowTicked(int32_t row) {
  if (!parts_ || parts_->loading || parts_->spreading) return;
  page_parts::SpreadRowTick(parts_->lvQuarantines, row, parts_->spreading);
}

namespace {

// The threats quarantined under the record whose file is back: restored, with
// the restore's own words, so the windows listing them say so.
void MarkRestored(const std::wstring& record_id, const std::wstring& result) {
  // The collection counts from 1. The loop does not stop at the first match, because several found
  // threats may carry the same record id.
  ThreatCollection& all = basCoreEngine::FoundThreats();
  for (int32_t i = 1; i <= all.Count(); ++i) {
    ThreatItemRef item = all.Item(i);
    if (!item || item->guid != record_id) continue;
    item->ThreatStatus = basCoreEngine::kActionRestore;
    item->ActionResult = result;
    item->Pending = false;
  }
}

// One row's action on its own record, found by its item id now: earlier
// rows of the command may have moved the table's positions. Counted done
// when the action was carried out (a restored file stands at its target; a
// removed copy and its record are gone), else failed.
void ActOnRow(controls::ucListView& lv, int32_t row, int32_t action, const std::wstring& target,
              HWND owner, Outcome& outcome) {
  // Reading a cell also makes the row's texts if it was never shown. This has to happen while the
  // record still exists, as AfterCommand reads the threat name only after the action has removed
  // it.
  const std::wstring id = lv.SubItemText(row, kColId);
  const int32_t position = id.empty() ? -1 : basQuarantines::FindQuarantine(id);
  std::wstring result;
  bool carried_out = false;
  if (position < 0) {
    result = L"隔离记录不存在";
  } else {
    // Taken as a copy: the action may remove the record from the table, and a reference into the
    // table would then dangle.
    const QuarantineRecord record =
        basQuarantines::Quarantines().Items[static_cast<size_t>(position)];
    const bool restore = action == basCoreEngine::kActionRestore;
    const std::wstring copy = basQuarantines::QuarantineCopyPath(record);
    // Looked up before the action, since a successful one leaves no copy behind to look for. It
    // keeps a restore that had no file to give back from counting as done.
    const bool copy_there = os::FileExists(copy);
    std::wstring item_id = record.guid;
    bool success = false, done = false;
    // A restore names the original path and the target, while cleaning and deleting work on the
    // quarantined copy and have no target. Because item_id is a variable of its own, the check
    // below still looks for the row's id whatever the call leaves in it.
    const int32_t status = basCoreEngine::DefendThreatAction(
        restore ? record.SourcePath : copy, restore ? target : L"", record.ThreatName,
        record.ThreatIndex, record.QuarantineKind, action, false, item_id, result,
        basDefender::SystemScanSettings(), success, done, reinterpret_cast<uintptr_t>(owner));
    // The routine's own success is not enough. If a delete reports success with status 2 but the
    // record can still be found, the row counts as failed.
    carried_out = success && basQuarantines::FindQuarantine(id) < 0 &&
                  (restore ? status == basCoreEngine::kActionRestore && copy_there
                           : status == 1 || status == 2);  // cleaned or deleted
    if (restore && carried_out) MarkRestored(id, result);
  }
  // Result and time are stored in the row itself, and AfterCommand copies them from there into the
  // history.
  lv.SetSubItemText(row, kColResult, result);
  lv.SetSubItemText(row, kColDate, NowText());
  ++(carried_out ? outcome.done : outcome.failed);
}

}  // namespace

void frmQuarantine::RecoverThreats(bool all, bool to_folder, const std::wstring& only_id) {
  if (!hwnd()) return;
  Parts& p = *parts_;
  controls::ucListView& lv = p.lvQuarantines;
  const HWND owner = Owner(p.form);
  try {
    if (page_parts::ShowMessage(owner, L"您真的要还原这些文件吗？", MB_YESNO | MB_ICONINFORMATION) !=
        IDYES)
      return;
    std::wstring folder;
    if (to_folder) {
      folder = FolderChooser() ? FolderChooser()(owner)
                               : basHelper::BrowseForFolder(owner, L"请选择要还原到的文件夹");
      if (folder.empty()) return;
      if (folder.back() != L'\\') folder += L'\\';
    }
    SetBusy(true);
    cPrecTimer stopwatch;
    stopwatch.ResetTimer();
    Outcome outcome;
    std::vector<WalkedRow> walked;  // named by the file restored
    const int32_t rows = lv.Count();
    {
      // One snapshot of the open file handles serves every row.
      basCoreEngine::ActionBatch batch;
      // Both batches end with this block, before the clock stops and AfterCommand reloads the
      // list.
      basQuarantines::SaveBatch saves;
      bool replace_all = false;
      for (int32_t row = rows - 1; row >= 0; --row) {
        if (!Takes(lv, row, all, only_id)) continue;
        const std::wstring source = lv.SubItemText(row, kColFile);
        // Only the file name is kept for a chosen folder, so C:\a\x.exe and C:\b\x.exe share one
        // target. The second one restored meets the first one's file and gets the replace
        // question, unless replace_all is already set.
        const std::wstring target = to_folder ? folder + FileFuncs().GetFileName(source) : source;
        if (!replace_all && os::FileExists(target)) {
          const int answer = page_parts::ShowMessage(
              owner, L"目标文件已经存在，是否替换？\r\n" + target, MB_YESNOCANCEL | MB_ICONQUESTION);
          // Cancel ends the walk but takes nothing back: rows already restored stay restored and
          // are still reported.
          if (answer != IDYES && answer != IDNO) break;
          // Asked after No as well as after Yes. A Yes here only spares later rows the question;
          // the present row still follows its own answer.
          if (page_parts::ShowMessage(owner, L"是否自动替换所有已经存在的文件？",
                                      MB_YESNO | MB_ICONQUESTION) == IDYES)
            replace_all = true;
          if (answer == IDNO) {
            lv.SetSubItemText(row, kColResult, L"跳过");
            lv.SetSubItemText(row, kColDate, NowText());
            ++outcome.skipped;
            walked.emplace_back(row, target);
            // Lets the windows repaint and take input between rows, since the whole command runs
            // on the user-interface thread.
            cpu_platform::PumpMessages();
            continue;
          }
        }
        walked.emplace_back(row, target);
        ActOnRow(lv, row, basCoreEngine::kActionRestore, target, owner, outcome);
        cpu_platform::PumpMessages();
      }
    }
    stopwatch.StopTimer();
    // MarkRestored changes the found threats only for rows counted as done, so with none done the
    // other windows have nothing new to show.
    if (outcome.done > 0) view_refresh::ThreatStatusesChanged();
    AfterCommand(L"还原被隔离的文件", L"请勾选要还原的文件", rows, walked, outcome,
                 Summary(L"还原", outcome, stopwatch.ToString()));
  } catch (...) {
    SetBusy(false);
    basCoreEngine::LogCaught(L"(Quarantine.Recover)");
  }
}

void frmQuarantine::KillThreats(bool clean, bool all, const std::wstring& only_id) {
  if (!hwnd()) return;
  Parts& p = *parts_;
  controls::ucListView& lv = p.lvQuarantines;
  const HWND owner = Owner(p.form);
  try {
    if (page_parts::ShowMessage(owner, kKillQuestion, MB_YESNO | MB_ICONINFORMATION) != IDYES)
      return;
    SetBusy(true);
    cPrecTimer stopwatch;
    stopwatch.ResetTimer();
    Outcome outcome;
    std::vector<WalkedRow> walked;  // named by the quarantine file removed
    const int32_t rows = lv.Count();
    {
      basCoreEngine::ActionBatch batch;
      basQuarantines::SaveBatch saves;
      const int32_t action = clean ? basCoreEngine::kActionClean : basCoreEngine::kActionDelete;
      // Same walk as in RecoverThreats, but with no target there is no replace question and so no
      // skipped row.
      for (int32_t row = rows - 1; row >= 0; --row) {
        if (!Takes(lv, row, all, only_id)) continue;
        walked.emplace_back(row, lv.SubItemText(row, kColQuarantineFile));
        ActOnRow(lv, row, action, L"", owner, outcome);
        cpu_platform::PumpMessages();
      }
    }
    stopwatch.StopTimer();
    AfterCommand(L"清除隔离了的文件", L"请勾选要清除的文件", rows, walked, outcome,
                 Summary(clean ? L"清理" : L"直接删除", outcome, stopwatch.ToString()));
  } catch (...) {
    SetBusy(false);
    basCoreEngine::LogCaught(L"(Quarantine.Kill)");
  }
}

// The end of a command that went through rows: the history entry (the rows
// gone through, in list order; removed = the rows carried out), the reload
// and the other windows told, then the summary; with no row taken, only the
// ask for ticked rows.
void frmQuarantine::AfterCommand(const wchar_t* title, const wchar_t* none_taken, int32_t rows,
                                 std::vector<WalkedRow> walked, const Outcome& outcome,
                                 const std::wstring& summary) {
  Parts& p = *parts_;
  if (outcome.Taken() == 0) {
    SetBusy(false);
    page_parts::ShowMessage(Owner(p.form), none_taken, MB_OK | MB_ICONINFORMATION);
    return;
  }
  controls::ucListView& lv = p.lvQuarantines;
  // A limit of 0 or less switches the history off for this command; the reload and the summary
  // still follow.
  if (basDefender::Settings().SystemLogMax > 0) {
    HistoryEntryRecord entry;
    entry.Title = title;
    entry.EndTime = NowText();
    // Counts the rows of the list, not those taken. With 10 rows, 3 of them ticked and one
    // failing, ThreatCount is 10, Cleaned is 2 and there are three details.
    entry.ThreatCount = rows;
    entry.Cleaned = outcome.done;
    entry.Kind = 0;
    entry.Action = 2;
    // The walk ran from the last row to the first. Pairs compare by row number first, and each row
    // occurs once, so this gives list order.
    std::sort(walked.begin(), walked.end());
    for (const auto& [row, file] : walked) {
      HistoryDetailRecord d;
      d.Path = file;
      d.ThreatName = lv.SubItemText(row, kColThreat);
      d.StatusText = lv.SubItemText(row, kColResult);
      d.FoundTime = lv.SubItemText(row, kColDate);
      d.Status = 1;
      d.ScanMethod = 0;
      entry.Details.push_back(std::move(d));
    }
    basHistories::AddHistoryEntry(entry, true);
  }
  // May come only after the loop above, which reads the old rows. The summary box is left to the
  // end so that the list and the other windows are up to date while it waits for the user.
  LoadQuarantinesToUI();
  view_refresh::QuarantineCountChanged();
  view_refresh::HistoryChanged();
  SetBusy(false);
  page_parts::ShowMessage(Owner(p.form), summary, MB_OK | MB_ICONINFORMATION);
}

bool frmQuarantine::AddFileToQuarantine(const std::wstring& file) {
  if (!hwnd()) return false;
  const std::shared_ptr<bool> alive = parts_->alive;
  const HWND owner = Owner(parts_->form);
  try {
    if (!os::FileExists(file)) return false;
    std::wstring path = file;
    ThreatScanResult result;
    const bool found = Scanner().ScanThreat2(path, L"", result, false);
    if (!found) {
      FileVersionInfoRecord info;
      // Checked before the question below, so the user is never offered to quarantine such a file.
      // A file the scanner reports as a threat does not come through this test.
      if (basDefender::IsOwnProductFile(path, info)) {
        page_parts::ShowMessage(owner,
                                L"文件 " + path + L" 不是威胁，而是 " + info.ProductName + L" " +
                                    info.FileDescription,
                                MB_OK | MB_ICONINFORMATION);
        return false;
      }
      if (page_parts::ShowMessage(owner, L"文件" + path + L"不是威胁，您仍然要隔离它吗？",
                                  MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
      if (!*alive) return false;  // the program ended while the question stood
    }
    std::wstring id, text;
    bool success = false, done = false;
    // A file quarantined although it was found clean goes in with an empty threat name and index
    // -1.
    const int32_t status = basCoreEngine::DefendThreatAction(
        path, L"", found ? result.strThreat : L"", found ? result.lngIndex : -1, 0,
        basCoreEngine::kActionQuarantine, false, id, text, basDefender::SystemScanSettings(),
        success, done, reinterpret_cast<uintptr_t>(owner));
    if (status != basCoreEngine::kActionQuarantine && status != 6) return false;
    // The list is left to the caller, but the dialog's record chooser is brought up to date after
    // each file.
    if (*alive) item_.UpdateItems();
    return true;
  } catch (...) {
    // An exception costs only this file: it is logged, false is returned, and a caller's loop goes
    // on with the next one.
    basCoreEngine::LogCaught(L"(Quarantine.Add)File=" + file);
  }
  return false;
}

void frmQuarantine::AddFiles(const std::vector<std::wstring>& files) {
  if (files.empty() || !hwnd()) return;
  const std::shared_ptr<bool> alive = parts_->alive;
  SetBusy(true);
  for (const std::wstring& file : files) {
    AddFileToQuarantine(file);
    // The page may have been unloaded while a question was open. Returning at once avoids touching
    // parts_, and the local copy of alive is all that is read.
    if (!*alive) return;
  }
  LoadQuarantinesToUI();
  SetBusy(false);
}

void frmQuarantine::SelectFiles() {
  if (!hwnd()) return;
  try {
    const std::vector<std::wstring> files =
        basHelper::PickFiles(Owner(parts_->form), basHelper::kSuspectFilesTitle);
    // The page can go away while the file dialog is open, so parts_ is tested again before it is
    // used.
    if (files.empty() || !parts_) return;
    AddFiles(files);
  } catch (...) {
    if (parts_) SetBusy(false);
    basCoreEngine::LogCaught(L"(Quarantine.Add)");
  }
}

void frmQuarantine::SelectFolder() {
  if (!hwnd()) return;
  const std::shared_ptr<bool> alive = parts_->alive;
  try {
    const HWND owner = Owner(parts_->form);
    const std::wstring folder =
        basHelper::BrowseForFolder(owner, L"请选择您认为是包含木马/间谍/恶意的文件夹");
    if (folder.empty() || !*alive) return;
    // The walk keeps its own hold on the search: an exit during one of its
    // message pumps cancels it and lets the page go underneath.
    const std::shared_ptr<cSearchCore> search = std::make_shared<cSearchCore>();
    // Stored in Parts so that its destructor can cancel the walk.
    parts_->search = search;
    SetBusy(true);
    int32_t seen = 0;
    auto found = search->FileFound.Subscribe(
        [this, alive, &seen](const std::wstring& file, int32_t, int32_t, bool& cancel) {
          // The mark is read anew at each step because both calls can end the page: the first may
          // show a question, the second handles waiting messages. Messages are pumped after every
          // second file, that is after the 2nd, the 4th and so on.
          if (*alive) AddFileToQuarantine(file);
          if (*alive && ++seen % 2 == 0) cpu_platform::PumpMessages();
          if (!*alive) cancel = true;
        });
    // Returns only when the walk has ended or was cancelled, so seen and the subscription, both
    // local, last as long as the handler needs them.
    search->SearchForFiles(folder, true, L"*.*", L"");
    if (!*alive) return;
    LoadQuarantinesToUI();
    SetBusy(false);
  } catch (...) {
    if (*alive) SetBusy(false);
    basCoreEngine::LogCaught(L"(Quarantine.Select)");
  }
}

void frmQuarantine::PasteFiles() {
  if (!hwnd()) return;
  // An empty result needs no test here, since AddFiles returns at once for an empty list.
  AddFiles(page_parts::ClipboardFiles(parts_->form));
}

frmQuarantine& QuarantinePage() { return page_parts::OnePage<frmQuarantine>::Get(); }

// Goes through the same OnePage as QuarantinePage, so the page the host shows and the one other
// code reaches are one and the same.
std::unique_ptr<IHostedPage> MakeQuarantinePage() {
  return page_parts::OnePage<frmQuarantine>::Ref();
}
