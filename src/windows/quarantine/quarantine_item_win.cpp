/*
 * Builds and drives a window showing one record of the shared quarantine table, which it looks up
 * by position on each showing instead of keeping a copy. Stepping, chooser picks and finished
 * commands end in ShowItem, which settles position_, fills the boxes and calls SetState to bring
 * buttons, chooser and count into line. Clean, delete and restore go through PerformCommand to the
 * owning page, which is told the record by shown_id_, since positions can shift when the table
 * changes. Window, controls and menus live in Parts between Load and Unload, so code that touches
 * them first checks Loaded or calls Load.
 */
#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "windows/quarantine/quarantine_item.h"
#include "actions/quarantines.h"
#include "actions/threat_action.h"
#include "controls/base/control_host.h"
#include "controls/edit/key_filter.h"
#include "controls/edit/select_all.h"
#include "controls/frames/flat_border.h"
#include "controls/headers/header_banner.h"
#include "controls/images/picture.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/error_log.h"
#include "startup/command_line.h"
#include "windows/export/dialog_common.h"
#include "windows/helpers/shell_commands.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/app_run_state.h"
#include "windows/main/main_window_services.h"
#include "windows/page_parts/form_page.h"
#include "windows/page_parts/page_parts.h"
#include "windows/page_parts/record_dialog.h"
#include "windows/quarantine/quarantine_page.h"
#include "windows/quarantine/quarantine_rows.h"
#include "windows/scan_result/report_threat_files.h"
#include "windows/view_refresh.h"

using namespace quarantine_page;

namespace {

constexpr wchar_t kClass[] = L"KorvantaQuarantineItem";
constexpr float kFormWidth = 8235, kFormHeight = 6600;
constexpr float kBannerHeight = 735, kToolbarTop = 735, kToolbarHeight = 495;
constexpr int kMainIcon = 1, kLogoIcon = 115;
constexpr int kIdItems = 202;
// A long chooser grows in steps of this many numbers on a timer: a page of
// many thousand records opens without waiting for every number.
constexpr UINT_PTR kGrowTimer = 1;
constexpr int32_t kNumbersAtOnce = 2000;

// One field per row or half row, in twips (label left, box left, top, width, height).
using record_dialog::BoxSpec;
constexpr float kLabelWidth = 1000, kLeft = 120, kBoxLeft = 1230, kRightLabel = 4380,
                kRightBox = 5430, kLine = 300, kWide = 6890, kHalf = 3030, kRightHalf = 2690;
// Wide and right-hand boxes end on the same edge: 1230 + 6890 and 5430 + 2690 both give 8120. A
// left half box ends at 1230 + 3030 = 4260, which leaves 120 before the right label at 4380. The
// names are the keys that Control and SetBox look up, so renaming one here without its SetBox call
// leaves that box unfilled without an error.
constexpr BoxSpec kBoxes[] = {
    {L"威胁对象：", L"txtFileName", kLeft, kBoxLeft, 1380, kWide, 615, true},
    {L"原文件：", L"txtOriginalFile", kLeft, kBoxLeft, 2070, kWide, 615, true},
    {L"威胁名称：", L"txtThreatName", kLeft, kBoxLeft, 2760, kWide, kLine, false},
    {L"威胁性质：", L"txtThreatType", kLeft, kBoxLeft, 3180, kHalf, kLine, false},
    {L"扫描方式：", L"txtScanMethod", kRightLabel, kRightBox, 3180, kRightHalf, kLine, false},
    {L"隔离时间：", L"txtQuarantineDate", kLeft, kBoxLeft, 3600, kHalf, kLine, false},
    {L"对象大小：", L"txtFileSize", kRightLabel, kRightBox, 3600, kRightHalf, kLine, false},
    {L"对象类型：", L"txtFileType", kLeft, kBoxLeft, 4020, kHalf, kLine, false},
    {L"说明：", L"txtDescription", kLeft, kBoxLeft, 4440, kWide, 1335, true},
};
constexpr float kChooserTop = 5940;

using record_dialog::ButtonSpec;
// Previous, next, locate, report, clean, delete, restore, close.
constexpr int32_t kIcons[] = {330, 331, 332, 138, 130, 132, 145, 334};
// The order must match the Button enum, which counts separators too: the first one is position 4,
// so report is 5 and close is 10. The last number of a real button is its index in kIcons, 0 to 7.
constexpr ButtonSpec kButtons[] = {
    {L"", L"前一个", controls::kToolbarButton, 0},
    {L"", L"后一个", controls::kToolbarButton, 1},
    {L"", L"打开浏览器定位该隔离项目", controls::kToolbarButton, 2},
    {L"", L"", controls::kToolbarSeparator, -1},
    {L"上报", L"上报该威胁", controls::kToolbarButton, 3},
    {L"清除", L"", controls::kToolbarDropDown, 4},
    {L"直接删除", L"", controls::kToolbarDropDown, 5},
    {L"还原", L"", controls::kToolbarDropDown, 6},
    {L"", L"", controls::kToolbarSeparator, -1},
    {L"", L"关闭本窗口", controls::kToolbarButton, 7},
};

struct MenuSpec {
  int32_t button;
  std::vector<std::pair<UINT, const wchar_t*>> entries;  // id 0: a separator
};
// Build makes one popup per entry in this order, and ButtonMenu pairs the two lists by index, so
// the list must stay the same while a window exists.
const std::vector<MenuSpec>& Menus() {
  using Item = frmQuarantineItem;
  static const std::vector<MenuSpec> menus = {
      {Item::kClean, {{Item::mnuPopupCleanCurrent, L"清除当前(&C)"}, {Item::mnuPopupCleanAll, L"清除所有(&A)"}}},
      {Item::kDelete,
       {{Item::mnuPopupDeleteCurrent, L"直接删除当前(&C)"}, {Item::mnuPopupDeleteAll, L"直接删除所有(&A)"}}},
      {Item::kRecover,
       {{Item::mnuPopupRecoverCurrent, L"还原当前(&C)"},
        {Item::mnuPopupRecoverAll, L"还原所有(&A)"},
        {0, nullptr},
        {Item::mnuPopupRecoverToFolder, L"还原当前到指定目录(&F)..."}}},
  };
  return menus;
}

// Gives null for a position outside the table, an empty table included. The pointer leads into the
// table's own storage, so use it before anything changes the table and do not keep it.
const QuarantineRecord* RecordAt(int32_t position) {
  const auto& table = basQuarantines::Quarantines();
  if (position < 0 || position >= table.Count()) return nullptr;
  return &table.Items[static_cast<size_t>(position)];
}

}  // namespace

// What lives exactly as long as one window. Members are destroyed in reverse order, so the two
// event connections go before the toolbar they listen to.
struct frmQuarantineItem::Parts {
  HWND form = nullptr;
  HFONT font = nullptr;
  controls::ControlHost host;
  ucHeader hdrMain;
  controls::ucToolbar tbCommands;
  std::vector<std::pair<std::wstring, HWND>> boxes;
  HWND cboItems = nullptr, lblCount = nullptr;
  std::vector<HMENU> menus;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;  // released before the form goes
  Event<int32_t>::Connection click;
  Event<int32_t, int32_t, int32_t>::Connection drop_down;
  // The popups belong to no window, so Windows does not destroy them with the form. The font is
  // still null when Build stopped before making it.
  ~Parts() {
    for (HMENU m : menus) DestroyMenu(m);
    if (font) DeleteObject(font);
  }
};

frmQuarantineItem::frmQuarantineItem(frmQuarantine& page) : page_(page) {}
// Defined below Parts because the unique_ptr needs the complete type to delete it.
frmQuarantineItem::~frmQuarantineItem() { Unload(); }

// Tests the handle as well as the pointer: Windows destroys an owned window along with its owner,
// which can leave parts_ pointing at a dead form.
bool frmQuarantineItem::Loaded() const { return parts_ && IsWindow(parts_->form); }
HWND frmQuarantineItem::hWnd() const { return Loaded() ? parts_->form : nullptr; }
controls::ucToolbar* frmQuarantineItem::tbCommands() { return Loaded() ? &parts_->tbCommands : nullptr; }
ucHeader* frmQuarantineItem::hdrMain() { return Loaded() ? &parts_->hdrMain : nullptr; }

bool frmQuarantineItem::Load() {
  // Also ends the recursion: the first showing below goes through ShowItem, which calls Load again
  // while the window already exists.
  if (Loaded()) return true;
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  if (!page_parts::OpenWindowParts(parts_, this, kClass, FormProc, style, kFormWidth, kFormHeight,
                                   MainWindow().hWnd(), kMainIcon))
    return false;
  const HWND form = parts_->form;
  // Owned by the main window, yet centred on the screen.
  RECT rc;
  GetWindowRect(form, &rc);
  // The floor of 0 keeps the title bar reachable on a small screen: a window 520 high on a screen
  // of 480 would otherwise start at -20.
  SetWindowPos(form, nullptr, std::max(0L, (GetSystemMetrics(SM_CXSCREEN) - (rc.right - rc.left)) / 2),
               std::max(0L, (GetSystemMetrics(SM_CYSCREEN) - (rc.bottom - rc.top)) / 2), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // SetState touches the common buttons only when the state differs from this one. A false left
  // from an earlier window would make it skip disabling the new buttons when the table is empty.
  command_state_ = true;
  try {
    Build();
    ShowQuarantineItemEx();
    basHelper::SetTopMost(form, true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(QuarantineItem.Load)");
  }
  // True means that the window exists. An exception in Build or in the first showing is logged and
  // still ends here, so later code has to cope with controls that were not made.
  return true;
}

void frmQuarantineItem::Build() {
  Parts& p = *parts_;
  HWND form = p.form;
  p.font = list_dialogs::MakeDialogFont(form);

  record_dialog::MakeBanner(p.host, p.hdrMain, kFormWidth, kBannerHeight, kLogoIcon);
  p.hdrMain.SetTitle(L"隔离中心");
  p.hdrMain.SetDescripton(L"当前隔离项目如下");

  controls::ucToolbar& bar = p.tbCommands;
  record_dialog::MakeToolbar(p.host, bar, kToolbarTop, kFormWidth, kToolbarHeight,
                             {std::begin(kIcons), std::end(kIcons)},
                             {std::begin(kButtons), std::end(kButtons)});
  for (const MenuSpec& m : Menus()) {
    HMENU menu = CreatePopupMenu();
    for (const auto& [id, caption] : m.entries)
      AppendMenuW(menu, id ? MF_STRING : MF_SEPARATOR, id, caption);
    // Pushed even for a failed menu, so the index stays in step with Menus().
    p.menus.push_back(menu);
  }
  p.click = bar.ButtonClick.Subscribe([this](int32_t button) { ClickButton(button); });
  p.drop_down = record_dialog::LinkButtonMenus(
      bar, form, [this](int32_t button) { return ButtonMenu(button); },
      [this](int32_t, UINT id) { MenuCommand(id); });

  auto child = [&](const wchar_t* cls, const std::wstring& text, DWORD style, float l, float t,
                   float w, float h, const std::wstring& name, int id = 0) {
    return list_dialogs::MakeChild(form, cls, text, style, l, t, w, h, p.font, name, id);
  };
  p.boxes = record_dialog::MakeBoxes(form, p.font, {std::begin(kBoxes), std::end(kBoxes)},
                                     kLabelWidth, kLine);
  // For a drop-down list the height of 2400 takes in the opened list, not just the closed field.
  p.cboItems = child(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, kBoxLeft,
                     kChooserTop, 1100, 2400, L"cboItems", kIdItems);
  p.lblCount = child(L"STATIC", ItemCountText(0), SS_LEFT, kBoxLeft + 1220, kChooserTop + 60, 1500,
                     kLine, L"lblCount");
  // Comes after the boxes and the chooser, so they exist when the borders are applied.
  basHelper::ApplyFlatBorders(form, p.borders, true);
}

HMENU frmQuarantineItem::ButtonMenu(int32_t button) const {
  if (!Loaded()) return nullptr;
  // The size check covers a Build that stopped before making every menu. A button without a menu
  // gives null.
  for (size_t i = 0; i < Menus().size(); ++i)
    if (Menus()[i].button == button && i < parts_->menus.size()) return parts_->menus[i];
  return nullptr;
}

// An unknown name or an unloaded dialog gives null, which SetBox takes as nothing to do and
// BoxText as empty text.
HWND frmQuarantineItem::Control(const std::wstring& name) const {
  if (!Loaded()) return nullptr;
  for (const auto& [n, h] : parts_->boxes)
    if (n == name) return h;
  if (name == L"cboItems") return parts_->cboItems;
  if (name == L"lblCount") return parts_->lblCount;
  return nullptr;
}

std::wstring frmQuarantineItem::BoxText(const std::wstring& name) const {
  HWND h = Control(name);
  return h ? page_parts::WindowText(h) : L"";
}

void frmQuarantineItem::SetBox(const std::wstring& name, const std::wstring& text) {
  if (HWND h = Control(name)) SetWindowTextW(h, text.c_str());
}

// Call this before ShowQuarantineItemEx if the page's list is to follow: ShowItem moves the page's
// current row only while this window is visible, and the showing done inside Load is still hidden.
void frmQuarantineItem::Show(HWND owner) {
  if (!Load()) return;
  // Completes a chooser that has entries in one go, without waiting for the timer steps.
  GrowChooser(INT32_MAX);
  // On a top-level window this index sets the owner, not a parent. Load made the main window the
  // owner, so another one has to be put in here.
  if (owner && IsWindow(owner) && GetWindow(parts_->form, GW_OWNER) != owner)
    SetWindowLongPtrW(parts_->form, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  ShowWindow(parts_->form, SW_SHOW);
  // A new owner takes the window out of the topmost band again.
  basHelper::SetTopMost(parts_->form, true);
}

void frmQuarantineItem::Close() {
  if (!Loaded()) return;
  // Hidden, so its state stays for the next showing; the program's own end
  // takes it down, or the exit would wait on it.
  if (AppRunState().ProgramUpdatePending || AppRunState().ShuttingDown) {
    Unload();
    return;
  }
  ShowWindow(parts_->form, SW_HIDE);
}

void frmQuarantineItem::Unload() {
  // threat_index_ survives, so a later Load starts from the position shown last.
  if (!list_dialogs::DropParts(parts_)) return;
  position_ = 0;
  shown_id_.clear();
}

// The stored index and ShowItem use negative numbers differently: -1 means the last record here
// but the previous one there, so it is translated first. Other negatives, such as -3, become the
// first record.
void frmQuarantineItem::ShowQuarantineItemEx() {
  ShowItem(threat_index_ == -1 ? kItemLast : (threat_index_ < 0 ? kItemFirst : threat_index_));
}

void frmQuarantineItem::ShowItem(int32_t where) {
  if (!Load()) return;
  Parts& p = *parts_;
  try {
    const int32_t count = basQuarantines::Quarantines().Count();
    if (count < 1) {
      // The fields keep the record shown last.
      SendMessageW(p.cboItems, CB_RESETCONTENT, 0, 0);
      position_ = 0;
      // With the id empty, a command for the current record stops at once in PerformCommand.
      shown_id_.clear();
      SetState(false);
      return;
    }
    // Relative moves start from the old position_. The result must lie in 0 to count - 1, because
    // the record is dereferenced below without a null check; the count test above rules out the
    // empty table.
    position_ = ItemPosition(where, position_, count);
    threat_index_ = position_;
    const QuarantineRecord& record = *RecordAt(position_);
    shown_id_ = record.guid;
    const ItemTexts t = DescribeItem(record);
    SetBox(L"txtFileName", t.FileName);
    SetBox(L"txtOriginalFile", t.OriginalFile);
    SetBox(L"txtThreatName", t.ThreatName);
    SetBox(L"txtThreatType", t.ThreatType);
    SetBox(L"txtScanMethod", t.ScanMethod);
    SetBox(L"txtQuarantineDate", t.QuarantineDate);
    SetBox(L"txtFileSize", t.FileSize);
    SetBox(L"txtFileType", t.FileType);
    SetBox(L"txtDescription", t.Description);
    p.tbCommands.SetButtonEnabled(kReport, ItemReportable(record));
    // The page's list follows the dialog the user sees; a hidden dialog
    // leaves the page's selection alone (a tick spreads to the selection).
    if (IsWindowVisible(p.form)) page_.SetCurrentItem(position_);
    // Must follow the change of position_, from which SetState works out the previous and next
    // buttons and the chooser's entry.
    SetState(true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(ShowQuarantineItem)");
  }
}

// Can be called on its own to bring the controls into line with the table; it does not refill the
// boxes.
void frmQuarantineItem::SetState(bool enabled) {
  if (!Loaded()) return;
  Parts& p = *parts_;
  try {
    const int32_t count = basQuarantines::Quarantines().Count();
    controls::ucToolbar& bar = p.tbCommands;
    bar.SetButtonEnabled(kPrevious, position_ > 0);
    if (enabled != command_state_) {
      // Switches report along with the others, so the record's own rule has to be applied after
      // this loop.
      for (int32_t b : {kLocate, kReport, kClean, kDelete, kRecover}) bar.SetButtonEnabled(b, enabled);
      EnableWindow(p.cboItems, enabled);
      command_state_ = enabled;
    }
    if (enabled) {
      // The report rule of the shown record holds over the common state.
      const QuarantineRecord* record = RecordAt(position_);
      bar.SetButtonEnabled(kReport, record && ItemReportable(*record));
    }
    // With 5 records, position 0 has only next enabled and position 4 only previous. A single
    // record has neither.
    bar.SetButtonEnabled(kNext, position_ < count - 1 && count > 1);
    if (count > 0) record_dialog::ChooseNumber(p.cboItems, position_, count, position_);
    SetWindowTextW(p.lblCount, ItemCountText(count).c_str());
  } catch (...) {
    basCoreEngine::LogCaught(L"(SetState)");
  }
}

// A dialog not made yet has nothing to grow: its making fills the chooser
// (Show), so the page does not pay for a dialog the user may never open.
void frmQuarantineItem::UpdateItems() { GrowChooser(kNumbersAtOnce); }

void frmQuarantineItem::GrowChooser(int32_t at_most) {
  if (!Loaded()) return;
  try {
    HWND list = parts_->cboItems;
    const int32_t entries = static_cast<int32_t>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    const int32_t count = basQuarantines::Quarantines().Count();
    // An empty chooser is not started here, and one that already reaches the count is left as it
    // is.
    if (entries < 1 || entries >= count) return;
    // Compares the remainder because entries + at_most would overflow when INT32_MAX is passed.
    // With 1500 entries, 5000 records and steps of 2000, the remainder 3500 gives 3500 now; the
    // next step has 1500 left and goes to 5000. INT32_MAX goes straight to the count.
    const int32_t upto = count - entries > at_most ? entries + at_most : count;
    record_dialog::AddNumbers(list, entries, upto);
    // Setting the same timer id again replaces the pending timer, so repeated calls do not pile
    // up. Timer messages yield to input, which keeps the dialog responsive between steps.
    if (upto < count) SetTimer(parts_->form, kGrowTimer, USER_TIMER_MINIMUM, nullptr);
  } catch (...) {
    basCoreEngine::LogCaught(L"(UpdateItems)");
  }
}

// Clicking clean, delete or restore itself acts on the shown record; the forms for all records and
// for a chosen folder come from the menus.
void frmQuarantineItem::ClickButton(int32_t button) {
  if (!Loaded()) return;
  switch (button) {
    case kPrevious: ShowItem(kItemPrevious); break;
    case kNext: ShowItem(kItemNext); break;
    case kLocate: LocateItem(); break;
    case kReport: ReportItem(); break;
    case kClean: PerformCommand(basCoreEngine::kActionClean, false, false); break;
    case kDelete: PerformCommand(basCoreEngine::kActionDelete, false, false); break;
    case kRecover: PerformCommand(basCoreEngine::kActionRestore, false, false); break;
    case kClose: Close(); break;
    default: break;
  }
}

void frmQuarantineItem::MenuCommand(UINT entry) {
  switch (entry) {
    case mnuPopupCleanCurrent: PerformCommand(basCoreEngine::kActionClean, false, false); break;
    case mnuPopupCleanAll: PerformCommand(basCoreEngine::kActionClean, true, false); break;
    case mnuPopupDeleteCurrent: PerformCommand(basCoreEngine::kActionDelete, false, false); break;
    case mnuPopupDeleteAll: PerformCommand(basCoreEngine::kActionDelete, true, false); break;
    case mnuPopupRecoverCurrent: PerformCommand(basCoreEngine::kActionRestore, false, false); break;
    case mnuPopupRecoverAll: PerformCommand(basCoreEngine::kActionRestore, true, false); break;
    case mnuPopupRecoverToFolder: PerformCommand(basCoreEngine::kActionRestore, false, true); break;
    default: break;
  }
}

void frmQuarantineItem::PerformCommand(int32_t action, bool all, bool to_folder) {
  if (!Loaded()) return;
  // "…当前" is the record on the screen, named by its item id: the rows
  // ticked in the page are not the user's choice here.
  const std::wstring id = all ? std::wstring() : shown_id_;
  // An empty id is also what goes to the page for all records, so a command for the current one
  // must not go on without an id.
  if (!all && id.empty()) return;
  basHelper::ShowBusyCursor(parts_->hdrMain);
  try {
    // Whatever is not restore goes to KillThreats, where the first argument is true for clean and
    // false otherwise. Callers must therefore pass one of the three known actions.
    if (action == basCoreEngine::kActionRestore)
      page_.RecoverThreats(all, to_folder, id);
    else
      page_.KillThreats(action == basCoreEngine::kActionClean, all, id);
    if (!Loaded()) return;  // the program ended meanwhile
    view_refresh::QuarantineCountChanged();
    page_.LoadQuarantinesToUI();
    view_refresh::HistoryChanged();
    // Runs after the page has reloaded its list, since it may move the page's current row. For a
    // single record the position is kept rather than the id: if the record at 2 left the table and
    // the rest closed up, the one formerly at 3 is shown.
    ShowItem(all ? kItemFirst : kItemCurrent);
    modified_ = true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(QuarantineItem.Command)");
  }
  // Reached after an exception too, so the busy cursor does not stay. The check is needed because
  // the banner goes with the window.
  if (Loaded()) basHelper::ShowNormalCursor(parts_->hdrMain);
}

void frmQuarantineItem::LocateItem() {
  // An empty table gives null and nothing happens. The path is that of the quarantined copy, not
  // the original file.
  if (const QuarantineRecord* record = RecordAt(position_))
    basHelper::ShowInExplorer(basQuarantines::QuarantineCopyPath(*record));
}

void frmQuarantineItem::ReportItem() {
  const QuarantineRecord* record = RecordAt(position_);
  if (!record) return;
  // The file is added before the report window is shown.
  report_threat::AddFile(basQuarantines::QuarantineCopyPath(*record), false);
  MainWindow().ShowReportThreat();
}

void frmQuarantineItem::SelectPosition(int32_t list_index) {
  // CB_GETCURSEL gives -1 when nothing is selected, which ends here.
  if (!Loaded() || list_index < 0) return;
  wchar_t text[16] = L"";
  // Refuses text that might not fit: at most 14 characters and the terminator go into the 16
  // places. If the entry does not exist, the text stays empty and reads as 0.
  if (SendMessageW(parts_->cboItems, CB_GETLBTEXTLEN, list_index, 0) >= 15) return;
  SendMessageW(parts_->cboItems, CB_GETLBTEXT, list_index, reinterpret_cast<LPARAM>(text));
  // The entry's text decides, not its index: "7" shows position 6. Zero must be dropped, because
  // ShowItem would take the resulting -1 as a step to the previous record.
  const int32_t number = _wtoi(text);
  // A number past the count shows the last record.
  if (number > 0) ShowItem(number - 1);
}

LRESULT CALLBACK frmQuarantineItem::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmQuarantineItem*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // False for messages that arrive before the object is attached or while its parts are missing;
  // those go to the default handling.
  const bool mine = self && self->parts_ && self->parts_->form == hwnd;
  switch (msg) {
    case WM_COMMAND:
      if (mine && HIWORD(wParam) == CBN_DROPDOWN && LOWORD(wParam) == kIdItems) {
        // Opening the list adds the numbers still waiting for the timer, so the user can pick from
        // the full range.
        self->GrowChooser(INT32_MAX);
        return 0;
      }
      if (mine && HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == kIdItems) {
        HWND from = reinterpret_cast<HWND>(lParam);
        self->SelectPosition(static_cast<int32_t>(SendMessageW(from, CB_GETCURSEL, 0, 0)));
        return 0;
      }
      break;
    case WM_TIMER:
      if (mine && wParam == kGrowTimer) {
        // A Windows timer repeats until killed. GrowChooser sets it again if numbers remain, so
        // each step is a single shot.
        KillTimer(hwnd, kGrowTimer);
        self->GrowChooser(kNumbersAtOnce);
        return 0;
      }
      break;
    case WM_CLOSE:
      if (mine) return list_dialogs::CloseForm(hwnd, self, &frmQuarantineItem::Close);
      break;
    case WM_ENDSESSION:
      // Windows itself ends the session: the dialog goes.
      if (mine && wParam) self->Unload();
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
