/*
 * Shows the user exclusion list as a page with a toolbar, a path box and a ticked list, and turns
 * buttons, keys, clicks and drops into edits of it. An edit changes the list in memory, then
 * Commit saves it and rebuilds the working list, then LoadExcludeListToUI refills the rows; the
 * reload comes last because it reads the changed list. Rows and entries meet in the hidden index
 * column, and Parts::current carries the chosen entry's position from one command to the next. The
 * flags loading, spreading and busy are shared between the commands and the event handlers.
 */
#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "windows/exclude_files/exclude_files_page.h"
#include "actions/exclusions.h"
#include "actions/pending_reboot.h"
#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "controls/base/window_place.h"
#include "controls/dialogs/common_dialogs.h"
#include "controls/edit/auto_complete.h"
#include "controls/frames/flat_border.h"
#include "controls/listview/list_helpers.h"
#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/error_log.h"
#include "windows/exclude_files/exclude_rules.h"
#include "windows/export/export_dialog.h"
#include "windows/export/search_dialog.h"
#include "windows/helpers/drop_helpers.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/main_window_services.h"
#include "windows/page_parts/form_page_members.h"
#include "windows/page_parts/page_parts.h"
#include "windows/page_parts/page_ref.h"

using page_parts::Scaled;

namespace {

constexpr wchar_t kClass[] = L"KorvantaExcludeFileList";
constexpr wchar_t kHint[] = L"信任文件列表(不会扫描的文件/目录)\r\n";
// Pixels at 96 DPI: the path line's height and its picker button's width.
constexpr int kLineHeight = 22, kPickWidth = 28;
// Toolbar pictures in image order: refresh, add, save, find, tick all,
// clear all ticks, remove, export; then the row icon.
constexpr int32_t kToolbarIcons[] = {161, 128, 372, 108, 120, 160, 102, 104};
constexpr int32_t kRowIcon = 169;

// A function-local static, so it is constructed before its first use whatever the order of static
// initialisation. The returned reference lets SetFilesChooser replace it in place; while it is
// empty, SelectFiles opens the real dialog.
std::function<std::vector<std::wstring>(HWND)>& FilesChooser() {
  static std::function<std::vector<std::wstring>(HWND)> chooser;
  return chooser;
}
// The counterpart for the path box's "..." button, read by SelectFile.
std::function<std::wstring(HWND)>& FileChooser() {
  static std::function<std::wstring(HWND)> chooser;
  return chooser;
}

// The list buttons of the toolbar and the names the export writes under.
constexpr page_parts::ListButtons kListButtons{
    frmExcludeFileList::kSearch, frmExcludeFileList::kCheckAll, frmExcludeFileList::kClearAll,
    frmExcludeFileList::kExport, L"ExcludeFiles", L"ExcludeFile"};

}  // namespace

// What belongs to the open form: its windows, flags and sort state. The handlers linked in Load
// capture the page and reach these members through parts_.
struct frmExcludeFileList::Parts : page_parts::FormParts {
  controls::ucToolbar tbCommands;
  HWND txtHint = nullptr, lblAction = nullptr, txtFile = nullptr, cmdSelectFile = nullptr;
  controls::ucListView lvExcludes;
  // True while LoadExcludeListToUI fills the rows; RowTicked returns at once meanwhile, so a fill
  // is not taken for a tick by the user.
  bool loading = false;
  // Handed to RunListButton and SpreadRowTick. While it is true RowTicked does nothing, so ticks
  // set by code do not start another spread.
  bool spreading = false;
  // True while SelectFiles adds the picked files; FormLooks passes it to the form.
  bool busy = false;
  // The entry of the row the user chose to edit (-1 none: Save adds); kept
  // over reloads. None until a row is clicked, so Save never replaces an
  // entry the user did not pick.
  int32_t current = -1;
  // One slot per column in both vectors, entry and index, so a further column needs a further
  // slot.
  std::vector<int32_t> sort_orders = std::vector<int32_t>(2, 0);
  std::vector<int32_t> sort_types = std::vector<int32_t>(2, 0);
  // Close runs in this destructor because the controls and vectors above still exist here; by the
  // time the base destructor runs they are gone.
  ~Parts() { Close(); }
};

// Emits the base template's members here, where form_page_members.h and the complete Parts are
// both visible.
template class page_parts::FormPage<frmExcludeFileList>;

// Constructor and destructor are defined after Parts because unique_ptr<Parts> needs the complete
// type to destroy its object.
frmExcludeFileList::frmExcludeFileList() = default;
frmExcludeFileList::~frmExcludeFileList() { Unload(); }

void frmExcludeFileList::SetFilesChooser(std::function<std::vector<std::wstring>(HWND)> chooser) {
  FilesChooser() = std::move(chooser);
}
void frmExcludeFileList::SetFileChooser(std::function<std::wstring(HWND)> chooser) {
  FileChooser() = std::move(chooser);
}

controls::ucListView* frmExcludeFileList::List() { return parts_ ? &parts_->lvExcludes : nullptr; }
controls::ucToolbar* frmExcludeFileList::Toolbar() { return parts_ ? &parts_->tbCommands : nullptr; }
HWND frmExcludeFileList::PathBox() const { return parts_ ? parts_->txtFile : nullptr; }
HWND frmExcludeFileList::PickButton() const { return parts_ ? parts_->cmdSelectFile : nullptr; }
HWND frmExcludeFileList::Hint() const { return parts_ ? parts_->txtHint : nullptr; }
int32_t frmExcludeFileList::CurrentEntry() const { return parts_ ? parts_->current : -1; }

// Message boxes and the Add dialog belong to the main window while it exists, otherwise to the
// top-level window above the form. Before the load there may be neither, and the answer is
// nullptr.
HWND frmExcludeFileList::Owner() const {
  if (MainWindow().hWnd()) return MainWindow().hWnd();
  return parts_ ? GetAncestor(parts_->form, GA_ROOT) : nullptr;
}

// Claims one message, a click on the picker button; false hands the others back. For a control's
// WM_COMMAND, lParam is the control's window and the high word of wParam its notification code.
// The message number is tested first, so parts_ is read for WM_COMMAND alone.
bool frmExcludeFileList::FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& answer) {
  if (msg != WM_COMMAND || reinterpret_cast<HWND>(lParam) != parts_->cmdSelectFile ||
      HIWORD(wParam) != BN_CLICKED)
    return false;
  SelectFile();
  answer = 0;
  return true;
}

page_parts::FormState frmExcludeFileList::FormLooks() const {
  return {.hint = parts_->txtHint, .busy = parts_->busy};
}

// Builds the page in steps that depend on each other: form, toolbar, child windows, list with its
// columns and links, borders, layout, and last the rows. An exception is logged and not passed on,
// which leaves the form open with what was made until then.
void frmExcludeFileList::Load() {
  // A top-level window until its host makes it a child of the page area.
  if (!OpenForm(kClass, L"frmExcludeFileList", Scaled(560), Scaled(360), 0, false)) return;
  Parts& p = *parts_;
  const HWND form = p.form;
  try {
    controls::ucToolbar& tb = p.tbCommands;
    // A button's place in this list is its command number, so the separator takes 4 and search is
    // 5, as in Command. Inserting or moving an entry shifts the numbers ToolbarCommand and
    // kListButtons rely on. The number beside a text is an index into kToolbarIcons: save has 2
    // and so shows picture 372.
    page_parts::MakePageToolbar(p.host, tb, 0, 8000,
                                {std::begin(kToolbarIcons), std::end(kToolbarIcons)},
                                {{L"", 0, L"刷新"},              // 1
                                 {L"添加", 1},                   // 2
                                 {L"保存", 2},                   // 3
                                 page_parts::kToolSeparator,     // 4
                                 {L"", 3, L"搜索"},              // 5
                                 {L"", 4, L"勾选全部项目"},      // 6
                                 {L"", 5, L"取消勾选全部项目"},  // 7
                                 {L"移除勾选", 6},               // 8
                                 {L"", 7, L"导出"}});            // 9
    p.links.push_back(Link(tb.ButtonClick, [this](int32_t button) { ToolbarCommand(button); }));

    // The label has to stand directly before txtFile: a static control's access key (&F) moves the
    // focus to the control that follows it.
    const std::vector<page_parts::ChildSpec> children = {
        {L"txtHint", L"Edit", kHint, WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 0},
        {L"lblAction", L"Static", L"文件/目录(&F)：", SS_CENTERIMAGE, 0, 0},
        {L"txtFile", L"Edit", L"", ES_AUTOHSCROLL | WS_TABSTOP, 0, 0},
        {L"cmdSelectFile", L"Button", L"...", BS_PUSHBUTTON | WS_TABSTOP, 0, 0},
    };
    // The windows come back in the order of the specs, so the indexes 0 to 3 below have to follow
    // the list above.
    const std::vector<HWND> made = page_parts::MakeChildren(children, {form}, p.font);
    p.txtHint = made[0];
    p.lblAction = made[1];
    p.txtFile = made[2];
    p.cmdSelectFile = made[3];

    controls::ucListView& lv = p.lvExcludes;
    lv.Create(p.host, L"lvExcludes", 0, 1200, 6000, 3000);
    lv.OwnerData = true;  // thousands of rows: kept by the control, shown on demand
    lv.Initialize();
    page_parts::ShareListIcons(lv, {kRowIcon}, Scaled(16));
    lv.InitializeImageListHeader();
    basHelper::AddHeaderArrows(lv);
    lv.SetViewMode(1);
    lv.ColumnAdd(kColEntry, exclude_rules::ListTitle(0), static_cast<int16_t>(Scaled(400)));
    // Width 0 hides the column, but its text can still be read: RowClicked and RemoveChecked take
    // the entry position from it.
    lv.ColumnAdd(kColIndex, L"索引", 0);
    for (int16_t c : {kColEntry, kColIndex}) lv.SetColumnIcon(c, -1);
    page_parts::SetUpTickList(lv);
    lv.ResetCurrentItem = false;
    lv.InitUserFunctions();
    lv.SetOLEDropMode(1);
    p.links.push_back(Link(lv.ItemClick, [this](int32_t& row) { RowClicked(row); }));
    // A click that moves the selection onto a row: the list announces the
    // focus and the selection apart, so no item click is raised for it.
    p.links.push_back(Link(lv.MouseUp, [this](int16_t button, int16_t, float x, float y) {
      // Other buttons leave the current entry and the path box as they are.
      if (button != controls::kLeftButton) return;
      const int32_t row = parts_->lvExcludes.ItemHitTest(x, y);
      // A click beside the rows leaves none chosen: Save adds again.
      if (row < 0 && parts_->lvExcludes.SelectedCount() == 0) parts_->current = -1;
      // A row of -1 gets here too and is turned away by the range test in RowClicked. When the
      // item click was raised as well, the same values are just set again.
      RowClicked(row);
    }));
    p.links.push_back(Link(lv.ItemCheck, [this](int32_t& row) { RowTicked(row); }));
    p.links.push_back(page_parts::LinkColumnSort(
        lv, p.sort_orders, p.sort_types, [](int16_t column) { return column == kColEntry; }));
    p.links.push_back(page_parts::LinkFileDrop(
        lv, [this](const std::vector<std::wstring>& paths) { Dropped(paths); },
        L"(ExcludeFileList.Ole)"));
    basHelper::ApplyFlatBorders(form, p.borders, true);
    basAutoComplete::EnableAutoComplete(p.txtFile, 1);
    if (!page_parts::LaidOutByHost(form)) Layout();  // else laid out as the host sizes it
    // Filled last, since it retitles a column and shows rows in a list that has to be set up by
    // then.
    LoadExcludeListToUI();
  } catch (...) {
    basCoreEngine::LogCaught(L"(ExcludeFileList.Load)");
  }
}

// Stacks toolbar and hint, path line and list from top to bottom; top is the offset where the next
// part starts.
void frmExcludeFileList::Layout() {
  Parts& p = *parts_;
  RECT rc{};
  GetClientRect(p.form, &rc);
  const int width = rc.right, gap = Scaled(page_parts::kHintGap);
  const int inner = std::max(width - 2 * gap, 0);
  int top = page_parts::PlaceBarAndHint(p.form, p.tbCommands, p.txtHint);
  // Measures the caption given to lblAction in Load, so the two texts have to change together or
  // the label no longer fits. The added gap is the space before the path box.
  const int label = page_parts::TextWidth(p.form, p.font, L"文件/目录(&F)：") + gap;
  const int line = Scaled(kLineHeight), pick = Scaled(kPickWidth);
  controls::PlaceWindow(p.lblAction, gap, top, label, line, TRUE);
  // With a width of 400, a gap of 5, a label of 95 and a pick of 28, the box starts at 100 and is
  // 390 - 95 - 28 - 5 = 262 wide. It ends at 362 and the button starts at 367. The max keeps a
  // narrow page from asking for a negative width.
  controls::PlaceWindow(p.txtFile, gap + label, top, std::max(inner - label - pick - gap, 0), line, TRUE);
  controls::PlaceWindow(p.cmdSelectFile, width - gap - pick, top, pick, line, TRUE);
  top += line + gap;
  page_parts::PlaceListBelow(p.form, p.lvExcludes, top);
}

// The condition is a lambda, so parts_ and the focus are read when PageKeys asks for them, and a
// page that is not loaded answers false. L, A, S and R run the same methods as toolbar buttons; V
// has no button.
void frmExcludeFileList::KeyDown(int16_t& KeyCode, int16_t Shift) {
  // The path box keeps its own editing keys (paste, select all).
  page_parts::PageKeys(
      KeyCode, Shift, [this] { return parts_ && GetFocus() != parts_->txtFile; },
      {{'V', [this] { PasteFiles(); }},
       {'L', [this] { LoadExcludeListToUI(); }},
       {'A', [this] { SelectFiles(); }},
       {'S', [this] { SaveCurrent(); }},
       {'R', [this] { RemoveChecked(); }}},
      L"(ExcludeFileList.Key)");
}

// RunListButton gets the first turn, for the search, tick, clear and export numbers in
// kListButtons; when it answers true nothing is left to do. Numbers that match no case are
// ignored.
void frmExcludeFileList::ToolbarCommand(int32_t button) {
  if (!parts_ ||
      page_parts::RunListButton(parts_->lvExcludes, button, kListButtons, &parts_->spreading))
    return;
  switch (button) {
    case kRefresh: LoadExcludeListToUI(); break;
    case kAdd: SelectFiles(); break;
    case kSave: SaveCurrent(); break;
    case kRemove: RemoveChecked(); break;
    default: break;
  }
}

// Returns at once without a window, so AddExcludeFilesUI can change the list while the page is not
// open. Otherwise it copies the entry texts into a pool and gives the list a filler that reads
// rows from it on demand.
void frmExcludeFileList::LoadExcludeListToUI() {
  if (!hwnd()) return;
  Parts& p = *parts_;
  controls::ucListView& lv = p.lvExcludes;
  try {
    p.loading = true;
    // The list draws its rows on demand; it is only told the new row count
    // once the fill ends, not an empty list first.
    SendMessageW(lv.ListHwnd(), WM_SETREDRAW, FALSE, 0);
    lv.Clear();
    // A row's entry text is kept as at this load, its index (the entry's
    // position) written when the row is first shown or read.
    const std::vector<std::wstring>& items = basExcludeFiles::UserExcludeList().Items();
    // The filler captures this pointer by value, so the pool outlives this method for as long as
    // the list keeps the filler.
    auto texts = std::make_shared<listview::TextPool>();
    // Summed first so the pool can reserve once: entries of 10 and 30 characters give Reserve(2,
    // 40).
    size_t chars = 0;
    for (const std::wstring& item : items) chars += item.size();
    texts->Reserve(items.size(), chars);
    for (const std::wstring& item : items) texts->Add(item);
    // At the fill, the row position is both the index into the pool and the entry's position in
    // the user list, so one number serves both cells.
    lv.SetRowFiller([texts](intptr_t position, std::vector<std::wstring>& cells) {
      if (cells.size() <= kColIndex) cells.resize(kColIndex + 1);
      cells[kColEntry] = texts->At(static_cast<size_t>(position));
      cells[kColIndex] = std::to_wstring(position);
    });
    lv.ItemsAddPending(static_cast<int32_t>(texts->Count()), 0);
    SendMessageW(lv.ListHwnd(), WM_SETREDRAW, TRUE, 0);
    // The rows come in list order: the current entry's row is its position.
    if (p.current >= 0 && p.current < lv.Count()) {
      page_parts::ShowRow(lv, p.current);
    } else {
      // Also reached when current lies past the end of a list that has become shorter. current
      // keeps its value then, and SaveCurrent tests it against the list again.
      lv.SetCurrentItem(-1);
    }
    lv.SetColumnText(kColEntry, exclude_rules::ListTitle(lv.Count()));
    p.loading = false;
  } catch (...) {
    // Undoes both switches set above; otherwise the list would stay frozen and RowTicked would go
    // on ignoring ticks.
    p.loading = false;
    SendMessageW(lv.ListHwnd(), WM_SETREDRAW, TRUE, 0);
    basCoreEngine::LogCaught(L"(ExcludeFileList.Load)");
  }
}

// The working list is rebuilt even when the save failed, so scans follow the list in memory. The
// message comes after the rebuild, which therefore does not wait for the user's answer.
bool frmExcludeFileList::Commit() {
  const bool saved = basExcludeFiles::SaveUserExcludeList();
  basExcludeFiles::RebuildWorkingExcludeList();
  if (!saved)
    page_parts::ShowMessage(Owner(), L"无法保存信任文件列表：" + basExcludeFiles::GetUserExcludeFilePath(),
                            MB_OK | MB_ICONEXCLAMATION);
  return saved;
}

// Asks for a path here because the batch method passes blank texts over without a message;
// anything else goes on as a batch of one.
void frmExcludeFileList::AddExcludeFileUI(const std::wstring& path) {
  try {
    if (path.find_first_not_of(L' ') == std::wstring::npos) {
      page_parts::ShowMessage(Owner(), L"请输入要信任的文件", MB_OK | MB_ICONINFORMATION);
      return;
    }
    AddExcludeFilesUI({path});
  } catch (...) {
    basCoreEngine::LogCaught(L"(ExcludeFileList.Add)");
  }
}

// Three paths of which one is covered give added 2 and one covered text: one save, one reload and
// one message. When nothing was added, the save and the reload are skipped, but the paths are
// still taken off the pending deletions.
void frmExcludeFileList::AddExcludeFilesUI(const std::vector<std::wstring>& paths) {
  try {
    const exclude_rules::AddOutcome outcome =
        exclude_rules::AddTexts(basExcludeFiles::UserExcludeList(), paths);
    if (outcome.added > 0) {
      Commit();
      LoadExcludeListToUI();
    }
    // A trusted file (newly or already) is not deleted at the next start.
    for (const std::wstring& path : paths)
      if (path.find_first_not_of(L' ') != std::wstring::npos)
        basPendingRebootFiles::ForgetPendingRebootFile(path);
    if (!outcome.covered.empty())
      page_parts::ShowMessage(Owner(), exclude_rules::CoveredMessage(outcome.covered),
                              MB_OK | MB_ICONINFORMATION);
  } catch (...) {
    basCoreEngine::LogCaught(L"(ExcludeFileList.Add)");
  }
}

void frmExcludeFileList::SelectFiles() {
  if (!parts_) return;
  try {
    const std::vector<std::wstring> paths =
        FilesChooser() ? FilesChooser()(Owner())
                       : basHelper::PickFiles(Owner(), L"请选择信任的文件");
    if (paths.empty()) return;
    // The wait state covers the adding, not the time the dialog is open. AddExcludeFilesUI logs
    // its own exceptions and returns, so busy is cleared after a failed add too.
    parts_->busy = true;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    AddExcludeFilesUI(paths);
    parts_->busy = false;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  } catch (...) {
    if (parts_) parts_->busy = false;
    basCoreEngine::LogCaught(L"(ExcludeFileList.SelectFiles)");
  }
}

// Puts the picked path into the box and changes no entry; that waits for Save. Cancelling leaves
// the box and the current row as they were.
void frmExcludeFileList::SelectFile() {
  if (!parts_) return;
  const std::wstring path =
      FileChooser() ? FileChooser()(parts_->form)
                    : basHelper::ShowFileDialog(parts_->form, L"请选择要信任的文件", L"*.*", true, false);
  if (path.empty()) return;
  SetWindowTextW(parts_->txtFile, path.c_str());
  // No current row: Save adds the path.
  parts_->current = -1;
  parts_->lvExcludes.SetCurrentItem(-1);
}

// With 5 entries and current 2, the box text replaces entry 2. With current -1, or 5 after the
// list became shorter, the text goes to AddExcludeFilesUI, which first looks for an entry that
// covers it.
void frmExcludeFileList::SaveCurrent() {
  if (!parts_) return;
  try {
    const std::wstring text = page_parts::WindowText(parts_->txtFile);
    basExcludeFiles::ExcludeList& list = basExcludeFiles::UserExcludeList();
    const int32_t at = parts_->current;
    // An empty box would blank the current row's entry (or trust nothing):
    // asked for, as Add does.
    if (text.find_first_not_of(L' ') == std::wstring::npos) {
      page_parts::ShowMessage(Owner(), L"请输入要信任的文件", MB_OK | MB_ICONINFORMATION);
      return;
    }
    if (at >= 0 && at < list.Count()) {
      // current is left unchanged, so the reload below shows the same position again.
      list.ReplaceAt(at, text);
      Commit();
      // A trusted file is not deleted at the next start.
      basPendingRebootFiles::ForgetPendingRebootFile(text);
      LoadExcludeListToUI();
    } else {
      // No current row, or its entry is gone: the text is added.
      AddExcludeFilesUI({text});
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(ExcludeFileList.Add)");
  }
}

// The question comes first; ticked rows are looked for after a yes.
void frmExcludeFileList::RemoveChecked() {
  if (!parts_) return;
  controls::ucListView& lv = parts_->lvExcludes;
  try {
    if (page_parts::ShowMessage(Owner(), L"您真的要移除勾中的信任文件吗？",
                                MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    // Gathered in full before anything is removed, and read from the index column because row
    // numbers differ from entry positions once the list is sorted.
    std::vector<int32_t> positions;
    for (int32_t row = 0; row < lv.Count(); ++row)
      if (lv.ItemChecked(row)) positions.push_back(_wtoi(lv.SubItemText(row, kColIndex).c_str()));
    if (positions.empty()) {
      page_parts::ShowMessage(Owner(), L"请选择要移除的信任文件", MB_OK | MB_ICONINFORMATION);
      return;
    }
    // Both calls need the positions as they stood before the removal, and each gets its own copy.
    // Removing 1 and 3 moves a current entry from 5 to 3.
    exclude_rules::RemoveAt(basExcludeFiles::UserExcludeList(), positions);
    parts_->current = exclude_rules::PositionAfterRemoval(parts_->current, positions);
    Commit();
    // Once entries are gone the index column holds old positions, so the rows are refilled before
    // another command can read them.
    LoadExcludeListToUI();
  } catch (...) {
    basCoreEngine::LogCaught(L"(ExcludeFileList.Remove)");
  }
}

void frmExcludeFileList::Dropped(const std::vector<std::wstring>& paths) {
  if (!paths.empty()) AddExcludeFilesUI(paths);
}

// Does nothing when the clipboard yields no files: no save and no message.
void frmExcludeFileList::PasteFiles() {
  if (!parts_) return;
  const std::vector<std::wstring> files = page_parts::ClipboardFiles(parts_->form);
  if (!files.empty()) AddExcludeFilesUI(files);
}

// Makes the row's entry the one Save replaces and shows its text in the path box. In a sorted list
// row 0 may hold entry 7; current then becomes 7, not 0.
void frmExcludeFileList::RowClicked(int32_t row) {
  if (!parts_) return;
  controls::ucListView& lv = parts_->lvExcludes;
  if (row < 0 || row >= lv.Count()) return;
  parts_->current = _wtoi(lv.SubItemText(row, kColIndex).c_str());
  SetWindowTextW(parts_->txtFile, lv.ItemText(row).c_str());
}

// Passes on ticks the user makes. Those raised during a fill or a spread stop at the flags, or a
// spread would start again from the rows it ticks.
void frmExcludeFileList::RowTicked(int32_t row) {
  if (!parts_ || parts_->loading || parts_->spreading) return;
  page_parts::SpreadRowTick(parts_->lvExcludes, row, parts_->spreading);
}

frmExcludeFileList& ExcludeFileListPage() { return page_parts::OnePage<frmExcludeFileList>::Get(); }

std::unique_ptr<IHostedPage> MakeExcludeFileListPage() {
  return page_parts::OnePage<frmExcludeFileList>::Ref();
}
