/*
 * Shows the stored scan shortcuts in a list and lets the user edit, add, delete and run them. Rows
 * and records are tied by the store index written in a hidden column, because sorting moves rows
 * while the store keeps its order. The editor remembers the record it shows, and saving finds that
 * record's row again from there. Adding, saving and deleting change the store first and then tell
 * the system-scan page to reload its own shortcuts. Event handlers are linked once during Load,
 * and most methods do nothing until the page's parts exist.
 */
#include "windows/shortcuts/shortcuts_page.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "actions/shortcut_store.h"
#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "controls/base/window_place.h"
#include "controls/frames/caption_frame.h"
#include "controls/frames/flat_border.h"
#include "controls/listview/list_helpers.h"
#include "foundation/error_log.h"
#include "foundation/program_folders.h"
#include "windows/export/export_dialog.h"
#include "windows/export/search_dialog.h"
#include "windows/history/history_views.h"
#include "windows/main/main_window_services.h"
#include "windows/page_parts/form_page_members.h"
#include "windows/page_parts/page_parts.h"
#include "windows/page_parts/page_ref.h"
#include "windows/page_parts/record_rows.h"
#include "windows/scan_names.h"
#include "windows/system_scan/system_scan_page.h"
#include "windows/system_scan/system_scan_rules.h"
#include "windows/target_picker/target_picker.h"

namespace {

using page_parts::ChildSpec;
using page_parts::Scaled;

constexpr wchar_t kClass[] = L"KorvantaShortcutsPage";
constexpr wchar_t kNewName[] = L"新快捷方式";
constexpr wchar_t kListTip[] = L"双击扫描目标";
// The one kind whose targets the user picks. It is also the last row of kKindIcons and the last
// entry of the type box, so a new kind means changing all three together.
constexpr int32_t kCustomKind = 7;
constexpr int32_t kPageIcon = 145;
// Row pictures per kind (small, large), kinds 0 to 7.
constexpr int32_t kKindIcons[8][2] = {{151, 122}, {156, 121}, {152, 125}, {153, 124},
                                      {154, 123}, {157, 131}, {155, 158}, {144, 112}};

// Positions in the list of parent windows given to MakeChildren: the form, the name frame, the
// targets frame.
enum Container { kForm = 0, kNameFrame = 1, kTargetsFrame = 2 };
// Positions in the table of Children, in the same order. kCmdSelect is 5, so the sixth entry must
// stay cmdSelectTargets; inserting a control in one place only would shift the handles after it.
enum ChildIndex { kTxtName, kLblType, kCboTypes, kLblTarget, kTxtTargets, kCmdSelect, kLblDescription, kTxtDescription };

const std::vector<ChildSpec>& Children() {
  static const std::vector<ChildSpec> table = {
      {L"txtName", L"Edit", L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, kNameFrame},
      {L"lblType", L"Static", L"类型(&Y)：", 0, 0, kTargetsFrame},
      {L"cboTypes", L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, kTargetsFrame},
      {L"lblTarget", L"Static", L"扫描目标(&R)：", 0, 0, kTargetsFrame},
      {L"txtTargets", L"Edit", L"", ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP, WS_EX_CLIENTEDGE,
       kTargetsFrame},
      {L"cmdSelectTargets", L"Button", L"...", BS_PUSHBUTTON | WS_TABSTOP, 0, kTargetsFrame},
      {L"lblDescription", L"Static", L"备注(&O)：", 0, 0, kTargetsFrame},
      {L"txtDescription", L"Edit", L"",
       ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE,
       kTargetsFrame},
  };
  return table;
}

// Starts with empty functions. Each of the three is tested on its own, so a link may replace one
// and leave the others to the real system-scan page.
ShortcutScanLink& ScanLink() {
  static ShortcutScanLink link;
  return link;
}

void ScanTargets(int32_t kind, const std::wstring& targets, bool start) {
  if (ScanLink().ScanTargetsEx)
    ScanLink().ScanTargetsEx(kind, targets, start);
  else
    SystemScanPage().ScanTargetsEx(kind, targets, start);
}

void RefreshScanPage() {
  if (ScanLink().LoadShortcuts)
    ScanLink().LoadShortcuts();
  else
    SystemScanPage().LoadShortcuts();
}

std::wstring TargetDisks(int32_t drive_type) {
  return ScanLink().GetTargetDisks ? ScanLink().GetTargetDisks(drive_type)
                                   : SystemScanPage().GetTargetDisks(drive_type);
}

// The list buttons of the toolbar and the names the export writes under.
constexpr page_parts::ListButtons kListButtons{
    frmShortcuts::kSearch, frmShortcuts::kCheckAll, 0, frmShortcuts::kExport, L"Shortcuts",
    L"Shortcut"};

}  // namespace

// The sort vectors hold one entry for each of the five list columns, kName to kState.
struct frmShortcuts::Parts : page_parts::FormParts {
  controls::ucToolbar tbCommands;
  controls::ucListView lvShortcuts;
  controls::ucCaptionFrame fraName, fraTargets;
  std::vector<int32_t> sort_orders = std::vector<int32_t>(5, 0);
  std::vector<int32_t> sort_types = std::vector<int32_t>(5, 0);
  int32_t shown = -1;  // the record the editor shows (rows move when sorted)
  HWND Get(ChildIndex i) const { return children[static_cast<size_t>(i)]; }
  ~Parts() { Close(); }
};

// Compiles the base template's members here, where Parts is a complete type.
template class page_parts::FormPage<frmShortcuts>;

frmShortcuts::frmShortcuts() = default;
// Defined in this file because parts_ is a unique_ptr to Parts, which the header only declares.
frmShortcuts::~frmShortcuts() { Unload(); }

void frmShortcuts::SetScanLink(ShortcutScanLink link) { ScanLink() = std::move(link); }

controls::ucListView* frmShortcuts::List() { return parts_ ? &parts_->lvShortcuts : nullptr; }
controls::ucToolbar* frmShortcuts::Toolbar() { return parts_ ? &parts_->tbCommands : nullptr; }
HWND frmShortcuts::Child(const std::wstring& name) const {
  return parts_ ? page_parts::ChildNamed(Children(), parts_->children, name) : nullptr;
}

// Builds the toolbar, then the list, then the editor, and lays them out before filling, because
// filling selects the first row and writes it into the editor. An exception is logged and leaves
// the page open with what was built so far.
void frmShortcuts::Load() {
  if (!OpenForm(kClass, L"快捷方式", Scaled(760), Scaled(440), kPageIcon)) return;
  Parts& p = *parts_;
  const HWND form = p.form;
  try {
    // The toolbar.
    controls::ucToolbar& tb = p.tbCommands;
    // Separators take up positions too: the add button is fifth because two separators stand
    // before it. The order must match the Command values, which OnButton receives.
    page_parts::MakePageToolbar(
        p.host, tb, 0, 9000, {111, 370, 371, 372, 373, 108, 374, 104},
        {{L"扫描！", 0},                                                 // 1
         page_parts::kToolSeparator,                                     // 2
         {L"列表", 1, L"以列表/图标样式显示", controls::kToolbarCheck},  // 3
         page_parts::kToolSeparator,                                     // 4
         {L"新增", 2},                                                   // 5
         {L"保存", 3},                                                   // 6
         {L"删除勾选", 4},                                               // 7
         page_parts::kToolSeparator,                                     // 8
         {L"查找", 5},                                                   // 9
         {L"全部勾选", 6},                                               // 10
         {L"导出列表", 7}},                                              // 11
        {.fitted = false, .wrap = true});
    p.links.push_back(Link(tb.ButtonClick, [this](int32_t button) { OnButton(button); }));

    // The list: one picture per kind, in kind order, so a row's icon is its kind.
    controls::ucListView& lv = p.lvShortcuts;
    lv.Create(p.host, L"lvShortcuts", 0, 600, 4000, 3000);
    lv.Initialize();
    lv.InitializeImageListSmall(Scaled(16), Scaled(16));
    lv.InitializeImageListLarge(Scaled(32), Scaled(32));
    for (const auto& pictures : kKindIcons) {
      lv.ImageListSmall_AddResourceIcon(GetModuleHandleW(nullptr), pictures[0]);
      lv.ImageListLarge_AddResourceIcon(GetModuleHandleW(nullptr), pictures[1]);
    }
    // SwitchView at the end of Load turns this 1 into 0, so the starting view depends on both
    // lines.
    lv.SetViewMode(1);
    lv.ColumnAdd(kName, L"名称", static_cast<int16_t>(Scaled(150)));
    lv.ColumnAdd(kDescription, L"扫描目标描述", static_cast<int16_t>(Scaled(60)));
    lv.ColumnAdd(kLastRun, L"上次执行时间", static_cast<int16_t>(Scaled(110)));
    // The zero width keeps the column out of sight. Its text is the only thing that leads from a
    // row to its record.
    lv.ColumnAdd(kIndex, L"索引", 0);
    lv.ColumnAdd(kState, L"状态", 0);
    page_parts::SetUpTickList(lv);
    lv.InitUserFunctions(true);
    page_parts::SetListTip(form, lv, kListTip);
    p.links.push_back(Link(lv.ItemClick, [this](int32_t& row) { ShowItem(row); }));
    // A click or a key that moves the current row of a list with tick boxes
    // raises no item click: the editor follows the focused row itself.
    p.links.push_back(Link(lv.Click, [this] { FollowCurrentRow(); }));
    p.links.push_back(Link(lv.KeyUp, [this](int16_t&, int16_t&) { FollowCurrentRow(); }));
    p.links.push_back(Link(lv.DblClick, [this] { ScanCurrent(); }));
    p.links.push_back(page_parts::LinkColumnSort(lv, p.sort_orders, p.sort_types));
    p.links.push_back(Link(lv.Resize, [this] { SizeColumns(); }));

    // The editor: the name frame and the targets frame at the right.
    p.fraName.Create(form, nullptr, L"fraName", 0, 0, 1000, 600);
    p.fraName.SetCaption(L"名称", p.font);
    p.fraTargets.Create(form, nullptr, L"fraTargets", 0, 0, 1000, 2000);
    p.fraTargets.SetCaption(L"扫描目标", p.font);
    // The edit boxes, the type box and the button are children of the frames, so their
    // notifications arrive at the frames and must be passed on to the page.
    for (controls::ucCaptionFrame* frame : {&p.fraName, &p.fraTargets})
      frame->Command = [this](WORD code, HWND child) { OnCommand(code, child); };
    p.children = page_parts::MakeChildren(Children(), {form, p.fraName.hwnd(), p.fraTargets.hwnd()},
                                          p.font);
    // Entries go in as kinds 0 to 7 in order, so the selected position can be used directly as the
    // kind.
    HWND kinds = p.Get(kCboTypes);
    for (int32_t kind = 0; kind <= kCustomKind; ++kind)
      SendMessageW(kinds, CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(basDefender::GetTargetKindName(kind).c_str()));
    page_parts::SetComboIndex(kinds, kCustomKind);
    // Selecting an entry from code sends no CBN_SELCHANGE, so the state of the button that selects
    // targets has to be set by hand, here and wherever else the kind is set.
    KindChanged();
    basHelper::ApplyFlatBorders(p.fraTargets.hwnd(), p.borders, true);
    basHelper::ApplyFlatBorders(p.fraName.hwnd(), p.borders, true);
    if (!page_parts::LaidOutByHost(form)) Layout();  // else laid out as the host sizes it
    // Opens in large-icon view with "列表" up.
    SwitchView();
    LoadShortcutsToUI();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shortcuts.Load)");
  }
}

// Needs parts_ to exist. The list is placed in twips and the other windows in pixels, hence the
// factors tx and ty on its coordinates only.
void frmShortcuts::Layout() {
  Parts& p = *parts_;
  RECT rc{};
  GetClientRect(p.form, &rc);
  const int gap = Scaled(4), right = Scaled(270);
  const int bar = page_parts::PlaceToolbar(p.tbCommands, static_cast<int>(rc.right));
  const float tx = controls::TwipsPerPixelX(), ty = controls::TwipsPerPixelY();
  const int top = bar + gap;
  // Example without scaling: a client width of 760 gives the list 760 - 270 - 8 = 482. The editor
  // then starts at 486 and is 760 - 486 - 4 = 270 wide. The max keeps a narrow page from giving
  // negative sizes.
  const int list_width = std::max(static_cast<int>(rc.right) - right - 2 * gap, 0);
  p.lvShortcuts.Move(0, static_cast<float>(top) * ty, static_cast<float>(list_width) * tx,
                     static_cast<float>(std::max(static_cast<int>(rc.bottom) - top, 0)) * ty);
  const int left = list_width + gap, width = std::max(static_cast<int>(rc.right) - left - gap, 0);
  // The width of one Chinese character, which is about square, stands in for the height of a text
  // line.
  const int row = page_parts::TextWidth(p.form, p.font, L"名") + Scaled(12);
  const int name_height = p.fraName.ContentTop() + row + Scaled(8);
  controls::PlaceWindow(p.fraName.hwnd(), left, top, width, name_height, TRUE);
  const int targets_top = top + name_height + gap;
  controls::PlaceWindow(p.fraTargets.hwnd(), left, targets_top, width,
             std::max(static_cast<int>(rc.bottom) - targets_top - gap, 0), TRUE);
  const int pad = Scaled(8);
  controls::PlaceWindow(p.Get(kTxtName), pad, p.fraName.ContentTop(), width - 2 * pad, row, TRUE);

  // Labels take the width of the longest one; the fields take the rest.
  int label = 0;
  for (ChildIndex i : {kLblType, kLblTarget})
    label = std::max(label, page_parts::TextWidth(p.form, p.font, page_parts::WindowText(p.Get(i))));
  // Labels are measured from their present text, so longer wording moves the fields right rather
  // than being cut off.
  label += Scaled(6);
  const int field_left = pad + label, field_width = std::max(width - field_left - pad, 0);
  int y = p.fraTargets.ContentTop();
  const int text_shift = Scaled(3);
  controls::PlaceWindow(p.Get(kLblType), pad, y + text_shift, label, row, TRUE);
  // For a drop-down combo box the height includes the opened list, so the extra 200 is room for
  // the entries and does not show while it is closed.
  controls::PlaceWindow(p.Get(kCboTypes), field_left, y, field_width, row + Scaled(200), TRUE);
  y += row + gap * 2;
  const int button = Scaled(28);
  controls::PlaceWindow(p.Get(kLblTarget), pad, y + text_shift, label, row, TRUE);
  // The button is taken from the right end of the field, so the text box gives up the button's
  // width and one gap.
  controls::PlaceWindow(p.Get(kTxtTargets), field_left, y, std::max(field_width - button - gap, 0), row, TRUE);
  controls::PlaceWindow(p.Get(kCmdSelect), field_left + field_width - button, y, button, row, TRUE);
  y += row + gap * 2;
  controls::PlaceWindow(p.Get(kLblDescription), pad, y, label, row, TRUE);
  y += row;
  // The description box fills what is left of the frame, so the frame must already have its new
  // size when it is measured.
  RECT frame{};
  GetClientRect(p.fraTargets.hwnd(), &frame);
  controls::PlaceWindow(p.Get(kTxtDescription), pad, y, std::max(width - 2 * pad, 0),
             std::max(static_cast<int>(frame.bottom) - y - pad, 0), TRUE);
  SizeColumns();
}

// The first two columns together fill the list and the third begins at its right edge: a width of
// 500 gives 200, 300 and 100. Also runs on the list's Resize event.
void frmShortcuts::SizeColumns() {
  if (!parts_) return;
  RECT rc{};
  GetClientRect(parts_->lvShortcuts.ListHwnd(), &rc);
  const int width = rc.right;
  parts_->lvShortcuts.SetColumnWidth(kName, static_cast<int16_t>(width * 40 / 100));
  parts_->lvShortcuts.SetColumnWidth(kDescription, static_cast<int16_t>(width * 60 / 100));
  parts_->lvShortcuts.SetColumnWidth(kLastRun, static_cast<int16_t>(width * 20 / 100));
}

// Each letter starts the same method as its toolbar button. The first function tells PageKeys
// whether the page is loaded.
void frmShortcuts::KeyDown(int16_t& KeyCode, int16_t Shift) {
  page_parts::PageKeys(
      KeyCode, Shift, [this] { return parts_ != nullptr; },
      {{'G', [this] { ScanCurrent(); }},
       {'V', [this] { SwitchView(); }},
       {'A', [this] { AddShortcut(); }},
       {'S', [this] { SaveShortcutFromUI(); }},
       {'R', [this] { DeleteShortcutsFromUI(); }}},
      L"(Shortcuts.Key)");
}

void frmShortcuts::OnButton(int32_t button) {
  // Search, tick all and export are common to list pages and are handled there; what remains is
  // this page's own commands.
  if (page_parts::RunListButton(parts_->lvShortcuts, button, kListButtons)) return;
  switch (button) {
    case kScan: ScanCurrent(); break;
    case kView: SwitchView(); break;
    case kAdd: AddShortcut(); break;
    case kSave: SaveShortcutFromUI(); break;
    case kDelete: DeleteShortcutsFromUI(); break;
    default: break;
  }
}

void frmShortcuts::OnCommand(WORD code, HWND child) {
  Parts& p = *parts_;
  if (child == p.Get(kCboTypes) && code == CBN_SELCHANGE)
    KindChanged();
  else if (child == p.Get(kCmdSelect) && code == BN_CLICKED)
    SelectTargets();
}

// Only the custom kind has targets to choose, so the button is disabled for the others. Call it
// after each change of the type box.
void frmShortcuts::KindChanged() {
  EnableWindow(parts_->Get(kCmdSelect),
               page_parts::ComboIndex(parts_->Get(kCboTypes)) == kCustomKind);
}

// Turns a row into its store index through the hidden column. Throws when the text is not a valid
// index for the present store, so callers run it inside a try block.
int32_t frmShortcuts::RowRecord(int32_t row) const {
  const auto index = page_parts::RecordIndex(parts_->lvShortcuts.SubItemText(row, kIndex),
                                             basShortcuts::Shortcuts().Count());
  if (!index) throw std::out_of_range("the row names no shortcut");
  return *index;
}

void frmShortcuts::LoadShortcutsToUI() {
  if (!hwnd()) return;
  Parts& p = *parts_;
  controls::ucListView& lv = p.lvShortcuts;
  try {
    // The list is hidden while it is refilled, and both the normal path and the catch show it
    // again.
    lv.SetVisible(false);
    lv.Clear();
    const auto& table = basShortcuts::Shortcuts();
    // Right after a fill, row and record numbers agree. That ends as soon as the user sorts, which
    // is why the number is also written into the row.
    for (int32_t i = 0; i < table.Count(); ++i) {
      const ShortcutRecord& record = table.Items[static_cast<size_t>(i)];
      lv.ItemAdd(i, record.Name, 0, static_cast<int16_t>(record.Icon));
      lv.SetSubItemText(i, kDescription, record.Description);
      lv.SetSubItemText(i, kIndex, std::to_wstring(i));
    }
    lv.SetCurrentItem(-1);
    // The old index may name another record after a deletion, so it is forgotten before the first
    // row is shown.
    p.shown = -1;
    if (lv.Count() > 0) {
      lv.SetCurrentItem(0);
      lv.SetItemSelected(0, true);
      ShowItem(0);
    }
    lv.SetColumnText(kName, history_page::CountedTitle(L"名称", static_cast<size_t>(lv.Count())));
    lv.SetVisible(true);
  } catch (...) {
    lv.SetVisible(true);
    basCoreEngine::LogCaught(L"(Shortcuts.Load)");
  }
}

// Copies the row's record into the editor and remembers it in shown. Whatever was typed there and
// not saved is replaced.
void frmShortcuts::ShowItem(int32_t row) {
  if (!parts_ || parts_->lvShortcuts.Count() == 0 || row < 0) return;
  Parts& p = *parts_;
  try {
    const ShortcutRecord& record = basShortcuts::Shortcuts().Items[static_cast<size_t>(RowRecord(row))];
    p.lvShortcuts.SetCurrentItem(row);
    p.shown = RowRecord(row);
    SetWindowTextW(p.Get(kTxtDescription), record.Description.c_str());
    SetWindowTextW(p.Get(kTxtName), record.Name.c_str());
    // The clamp keeps a stored kind within the type box: 9 selects entry 7, and -2 selects entry
    // 0.
    page_parts::SetComboIndex(p.Get(kCboTypes), std::clamp(record.ShortcutType, 0, kCustomKind));
    KindChanged();
    std::wstring targets;
    // Uses the stored kind, not the clamped one. Kinds 0 to 2 show the disks of their drive type
    // as they are now, kind 3 the documents folder, kind 7 the saved targets; any other kind
    // leaves the box empty.
    const int32_t kind = record.ShortcutType;
    if (kind >= 0 && kind <= 2)
      targets = TargetDisks(system_scan::DriveTypeOfKind(kind));
    else if (kind == 3)
      targets = SystemPaths().MyDocumentsFolder;
    else if (kind == kCustomKind)
      targets = record.Targets;
    SetWindowTextW(p.Get(kTxtTargets), targets.c_str());
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shortcuts.Item)");
  }
}

void frmShortcuts::FollowCurrentRow() {
  if (!parts_) return;
  // Looks for the row with the focus, searching from the start of the list.
  const int32_t row = parts_->lvShortcuts.ItemFindState(-1, LVNI_FOCUSED);
  if (row < 0) return;
  try {
    // Compares records, not rows. If sorting moves record 2 from row 2 to row 0 and it keeps the
    // focus, nothing is reloaded and typed text survives; a different record under the focus is
    // shown.
    if (RowRecord(row) != parts_->shown) ShowItem(row);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shortcuts.Item)");
  }
}

// Scans the current row as stored, so editor changes count only once saved. The final false asks
// the scan page not to start by itself.
void frmShortcuts::ScanCurrent() {
  if (!parts_) return;
  controls::ucListView& lv = parts_->lvShortcuts;
  if (lv.Count() == 0 || !lv.IsItemValid()) return;
  try {
    const ShortcutRecord& record =
        basShortcuts::Shortcuts().Items[static_cast<size_t>(RowRecord(lv.CurrentItem()))];
    ScanTargets(record.ShortcutType, record.Targets, false);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shortcuts.Scan2)");
  }
}

void frmShortcuts::SwitchView() {
  if (!parts_) return;
  controls::ucListView& lv = parts_->lvShortcuts;
  // Mode 1 becomes 0, and any other mode becomes 1.
  lv.SetViewMode(lv.ViewMode() == 1 ? 0 : 1);
}

// Appends a row, fills the editor with defaults and stores the new shortcut at once, without
// waiting for the save button. It starts as the custom kind with no targets, which the user then
// has to choose before saving.
void frmShortcuts::AddShortcut() {
  if (!hwnd()) return;
  Parts& p = *parts_;
  controls::ucListView& lv = p.lvShortcuts;
  try {
    const int32_t row = lv.Count();
    lv.ItemAdd(row, kNewName, 0, 0);
    // Marks the row as new; SaveShortcutFromUI sets the same column to 0.
    lv.SetSubItemText(row, kState, L"-1");
    lv.SetItemSelected(-1, false);
    page_parts::ShowRow(lv, row);
    SetWindowTextW(p.Get(kTxtName), kNewName);
    page_parts::SetComboIndex(p.Get(kCboTypes), kCustomKind);
    KindChanged();
    SetWindowTextW(p.Get(kTxtDescription), kNewName);
    SetWindowTextW(p.Get(kTxtTargets), L"");
    ShortcutRecord record;
    record.ShortcutType = kCustomKind;
    record.Name = page_parts::WindowText(p.Get(kTxtName));
    record.Description = page_parts::WindowText(p.Get(kTxtDescription));
    record.Icon = kCustomKind;
    basShortcuts::AddShortcut(record);
    basShortcuts::SaveShortcutList();
    RefreshScanPage();
    // The new record is taken to be the last in the store: with four records before, the count is
    // now 5 and the index 4. The hidden column must get this number, or the row could not be found
    // again.
    p.shown = basShortcuts::Shortcuts().Count() - 1;
    lv.SetSubItemText(row, kDescription, record.Description);
    lv.SetSubItemText(row, kIndex, std::to_wstring(p.shown));
    lv.SetColumnText(kName, history_page::CountedTitle(L"名称", static_cast<size_t>(lv.Count())));
    // The row's picture is its kind, as after a fill.
    lv.SetItemIcon(row, static_cast<int16_t>(kCustomKind));
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shortcuts.Add)");
  }
}

void frmShortcuts::SaveShortcutFromUI() {
  if (!parts_) return;
  Parts& p = *parts_;
  controls::ucListView& lv = p.lvShortcuts;
  // The editor's shortcut, wherever the current row has moved since.
  const int32_t row = page_parts::RowOfRecord(lv, kIndex, p.shown);
  if (lv.Count() == 0 || row < 0) return;
  try {
    const int32_t kind = page_parts::ComboIndex(p.Get(kCboTypes));
    const std::wstring targets = page_parts::WindowText(p.Get(kTxtTargets));
    // Only the custom kind depends on chosen targets; the others may be saved with an empty box.
    if (kind == kCustomKind && targets.empty()) {
      page_parts::ShowMessage(p.form, L"请选择要扫描的目标！", MB_OK | MB_ICONINFORMATION);
      return;
    }
    const int32_t index = RowRecord(row);
    // Starts from a copy of the stored record, so fields the editor does not show keep their
    // values.
    ShortcutRecord record = basShortcuts::Shortcuts().Items[static_cast<size_t>(index)];
    record.Name = page_parts::WindowText(p.Get(kTxtName));
    record.ShortcutType = kind;
    record.Targets = targets;
    record.Description = page_parts::WindowText(p.Get(kTxtDescription));
    record.Icon = kind;
    basShortcuts::UpdateShortcut(record, index);
    RefreshScanPage();
    // The row is changed in place instead of refilling the list, so its order and the current row
    // stay as they are.
    lv.SetItemText(row, record.Name);
    lv.SetItemIcon(row, static_cast<int16_t>(kind));
    lv.SetSubItemText(row, kDescription, record.Description);
    lv.SetSubItemText(row, kState, L"0");
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shortcuts.Save)");
  }
}

// The question comes before the ticks are looked at, so a user with nothing ticked confirms first
// and is then told to tick something.
void frmShortcuts::DeleteShortcutsFromUI() {
  if (!hwnd()) return;
  Parts& p = *parts_;
  if (page_parts::ShowMessage(p.form, L"您真的要删除勾选中的快捷方式吗？",
                              MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  controls::ucListView& lv = p.lvShortcuts;
  try {
    lv.SetVisible(false);
    // Indexes are read from all ticked rows before anything is removed. Order matters, since each
    // removal moves later records up: with 2 and 5 ticked, removing 2 first would leave 5 naming
    // the wrong record.
    const std::vector<std::wstring> ticked = page_parts::TickedTexts(lv, kIndex);
    for (int32_t index : page_parts::RemovalOrder(ticked, basShortcuts::Shortcuts().Count()))
      basShortcuts::RemoveShortcut(index);
    // Shown again before the message below, so the list is not missing while the box is open.
    lv.SetVisible(true);
    if (ticked.empty()) {
      page_parts::ShowMessage(p.form, L"请勾选要删除的快捷方式", MB_OK | MB_ICONINFORMATION);
      return;
    }
    RefreshScanPage();
    // A full refill is needed because the remaining rows still hold their old numbers: after
    // record 2 is removed, the former record 3 is number 2.
    LoadShortcutsToUI();
  } catch (...) {
    lv.SetVisible(true);
    basCoreEngine::LogCaught(L"(Shortcuts.Delete)");
  }
}

void frmShortcuts::SelectTargets() {
  if (!parts_) return;
  try {
    frmTargets& picker = TargetPicker();
    // The picker is reached through a shared accessor, so choices left from another use are
    // cleared before it opens.
    picker.ScanMemory = picker.ScanSystem = picker.ScanRegistry = false;
    // The picker starts from the text now in the box, saved or not, and is given the box's handle
    // as its target object.
    picker.Targets = page_parts::WindowText(parts_->Get(kTxtTargets));
    picker.TargetObject = parts_->Get(kTxtTargets);
    // The main window is the owner when it exists; otherwise it is the top-level window that holds
    // this page.
    picker.Show(MainWindow().hWnd() ? MainWindow().hWnd() : GetAncestor(parts_->form, GA_ROOT));
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shortcuts.Select)");
  }
}

frmShortcuts& ShortcutsPage() { return page_parts::OnePage<frmShortcuts>::Get(); }

std::unique_ptr<IHostedPage> MakeShortcutsPage() {
  return page_parts::OnePage<frmShortcuts>::Ref();
}
