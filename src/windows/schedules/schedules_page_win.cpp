/*
 * Builds the schedule page's window, keeps its list in step with the schedule store and moves one
 * record at a time between the store and the editor. LoadSchedulesToUI writes each record's store
 * index into a hidden column, and later steps go from a row to its record through RowRecord, since
 * sorting breaks the match of row and index. parts_->shown remembers which record the editor
 * holds, adding_ marks an addition still open, and filling_ mutes the list's events while code
 * changes rows. The update task's panel is built late, so its tick and note go through helpers
 * that work before and after.
 */
#include "windows/schedules/schedules_page.h"

#include <commctrl.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "actions/schedule_store.h"
#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "controls/base/window_place.h"
#include "controls/frames/caption_frame.h"
#include "controls/frames/flat_border.h"
#include "controls/listview/list_helpers.h"
#include "foundation/error_log.h"
#include "windows/export/export_dialog.h"
#include "windows/export/search_dialog.h"
#include "windows/history/history_views.h"
#include "windows/main/main_window_services.h"
#include "windows/main/schedule_runner_win.h"
#include "windows/options/finish_action_chooser.h"
#include "windows/options/option_children.h"
#include "windows/page_parts/form_page_members.h"
#include "windows/page_parts/page_parts.h"
#include "windows/page_parts/page_ref.h"
#include "windows/page_parts/record_rows.h"
#include "windows/schedules/schedule_rules.h"
#include "windows/schedules/schedule_runs.h"
#include "windows/target_picker/target_picker.h"
#include "windows/targets/scan_targets.h"

namespace {

using page_parts::ChildSpec;
using page_parts::Scaled;
using page_parts::WindowText;

constexpr wchar_t kClass[] = L"KorvantaSchedulePage";
constexpr wchar_t kNewName[] = L"新任务计划";
constexpr wchar_t kListTip[] = L"双击马上执行日程计划！";
constexpr wchar_t kNoTargets[] = L"请选择要扫描的目标！";
constexpr int32_t kPageIcon = 146;
constexpr int32_t kRowIcon = 146;

// The values index the container handles given to MakeChildren: Load passes the first five in this
// order, and MakeUpdatePanel fills slot kUpdatePanel alone. A new container has to take the same
// place in both.
enum Container { kForm, kNameFrame, kTimingFrame, kTaskFrame, kScanPanel, kUpdatePanel };
// Doubles as the index into Children() and into the windows made from it, so it has to follow the
// table row for row. kOptDaily to kOptOthers must stay consecutive, as the code reaches them as
// kOptDaily + frequency, and kChkBackground must stay the first of the update panel's children.
enum ChildIndex {
  kLblName, kTxtName,
  kLblInterval, kOptDaily, kOptWeekly, kOptMonthly, kOptOthers,
  kLblDay, kCboDays, kLblWeek, kCboWeeks, kLblTime, kCboTime, kCboOthers,
  kLabel1, kLblType, kCboTypes,
  kLblTarget, kTxtTargets, kCmdSelect, kLblScanDescription, kTxtScanDescription,
  kChkBackground, kLblUpdate, kLblUpdateDescription, kTxtUpdateDescription,
};
constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kNote = ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP;

// A label with a mnemonic hands the focus to the control after it, which is why such a label
// stands right before its field. WS_GROUP on the first radio button and again on lblDay closes the
// four frequencies into one group, so that clicking one clears the other three.
const std::vector<ChildSpec>& Children() {
  static const std::vector<ChildSpec> table = {
      {L"lblName", L"Static", L"名称(&N)：", 0, 0, kNameFrame},
      {L"txtName", L"Edit", L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, kNameFrame},
      {L"lblInterval", L"Static", L"周期/时间：", 0, 0, kTimingFrame},
      {L"optInterval(0)", L"Button", L"每天(&D)", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, kTimingFrame},
      {L"optInterval(1)", L"Button", L"每周(&W)", BS_AUTORADIOBUTTON, 0, kTimingFrame},
      {L"optInterval(2)", L"Button", L"每月(&M)", BS_AUTORADIOBUTTON, 0, kTimingFrame},
      {L"optInterval(3)", L"Button", L"其它(&E)", BS_AUTORADIOBUTTON, 0, kTimingFrame},
      {L"lblDay", L"Static", L"日期(&A)：", WS_GROUP, 0, kTimingFrame},
      {L"cboDays", L"ComboBox", L"", kList, 0, kTimingFrame},
      {L"lblWeek", L"Static", L"星期(&K)：", 0, 0, kTimingFrame},
      {L"cboWeeks", L"ComboBox", L"", kList, 0, kTimingFrame},
      {L"lblTime", L"Static", L"时间(&I)：", 0, 0, kTimingFrame},
      {L"cboTime", L"ComboBox", L"", kList, 0, kTimingFrame},
      {L"cboOthers", L"ComboBox", L"", kList, 0, kTimingFrame},
      {L"Label1", L"Static", L"任务：", 0, 0, kTaskFrame},
      {L"lblType", L"Static", L"类型(&Y)：", 0, 0, kTaskFrame},
      {L"cboTypes", L"ComboBox", L"", kList, 0, kTaskFrame},
      {L"lblTarget", L"Static", L"目标(&R)：", 0, 0, kScanPanel},
      {L"txtTargets", L"Edit", L"", ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP, WS_EX_CLIENTEDGE, kScanPanel},
      {L"cmdSelectTargets", L"Button", L"...", BS_PUSHBUTTON | WS_TABSTOP, 0, kScanPanel},
      {L"lblScanDescription", L"Static", L"备注(&O)：", 0, 0, kScanPanel},
      {L"txtScanDescription", L"Edit", L"", kNote, WS_EX_CLIENTEDGE, kScanPanel},
      {L"chkUpdateBackground", L"Button", L"后台更新", BS_AUTOCHECKBOX | WS_TABSTOP, 0, kUpdatePanel},
      {L"lblUpdate", L"Static", L"(在后台自动更新，在卫犀的主界面显示状态)", 0, 0, kUpdatePanel},
      {L"lblUpdateDescription", L"Static", L"备注(&O)：", 0, 0, kUpdatePanel},
      {L"txtUpdateDescription", L"Edit", L"", kNote, WS_EX_CLIENTEDGE, kUpdatePanel},
  };
  return table;
}

// The seven weekday names of the user's locale, Monday first.
std::vector<std::wstring> WeekdayNames() {
  std::vector<std::wstring> names;
  for (LCTYPE day = LOCALE_SDAYNAME1; day <= LOCALE_SDAYNAME7; ++day) {
    wchar_t name[80] = {};
    // name starts zeroed, so a failed call adds an empty text and the list keeps seven entries,
    // with entry 0 still Monday.
    GetLocaleInfoW(LOCALE_USER_DEFAULT, day, name, 80);
    names.emplace_back(name);
  }
  return names;
}

void FillCombo(HWND combo, const std::vector<std::wstring>& entries, int chosen) {
  ShowWindow(combo, SW_HIDE);
  // Hidden is not enough: the drop-down list still sizes its scroll bar at
  // every entry unless told not to draw until the list is whole.
  SendMessageW(combo, WM_SETREDRAW, FALSE, 0);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const std::wstring& e : entries)
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
  SendMessageW(combo, WM_SETREDRAW, TRUE, 0);
  page_parts::SetComboIndex(combo, chosen);
  ShowWindow(combo, SW_SHOW);
}

bool Ticked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void SetTicked(HWND button, bool on) {
  SendMessageW(button, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Returning a reference to the pointer lets SetScheduleRuns assign it and ScheduleRuns read it.
// The pointer does not own the queue, so whoever sets it must keep the object alive or set nullptr
// first.
IScheduleRuns*& RunsSet() {
  static IScheduleRuns* runs = nullptr;
  return runs;
}

// The list buttons of the toolbar and the names the export writes under.
constexpr page_parts::ListButtons kListButtons{
    frmSchedule::kSearch, frmSchedule::kCheckAll, frmSchedule::kUncheckAll, frmSchedule::kExport,
    L"Schedules", L"Schedule"};

}  // namespace

void SetScheduleRuns(IScheduleRuns* runs) { RunsSet() = runs; }
IScheduleRuns& ScheduleRuns() {
  // After SetScheduleRuns(nullptr) the next call installs the queue again. The dereference below
  // relies on InstallScheduleRuns having set the pointer.
  if (!RunsSet()) ScheduleRunner::InstallScheduleRuns();
  return *RunsSet();
}

struct frmSchedule::Parts : page_parts::FormParts {
  HWND tips = nullptr;
  // The update task's panel is made when first needed; till then its tick
  // and note are kept here.
  bool update_made = false;
  bool background = true;
  int32_t shown = -1;  // the schedule the editor shows (rows move when sorted)
  std::wstring update_note;
  controls::ucToolbar tbCommands;
  controls::ucListView lvSchedules;
  controls::ucCaptionFrame fraName, fraTiming, fraTask, picScan, picUpdate;
  ucFinishActions faFinishAction;
  std::vector<int32_t> sort_orders = std::vector<int32_t>(5, 0);
  std::vector<int32_t> sort_types = std::vector<int32_t>(5, 0);
  HWND Get(ChildIndex i) const { return children[static_cast<size_t>(i)]; }
  // Close is called here because a destructor's body runs before the members are destroyed: the
  // toolbar, the list and the frames still exist while it works.
  ~Parts() { Close(); }
};

template class page_parts::FormPage<frmSchedule>;

frmSchedule::frmSchedule() = default;
frmSchedule::~frmSchedule() { Unload(); }

controls::ucListView* frmSchedule::List() { return parts_ ? &parts_->lvSchedules : nullptr; }
controls::ucToolbar* frmSchedule::Toolbar() { return parts_ ? &parts_->tbCommands : nullptr; }
ucFinishActions* frmSchedule::FinishActions() { return parts_ ? &parts_->faFinishAction : nullptr; }
// A name from the update panel's part of the table builds the panel before the lookup, so that its
// window can be found; MakeUpdatePanel returns at once when the panel exists. Other names build
// nothing.
HWND frmSchedule::Child(const std::wstring& name) {
  if (!parts_) return nullptr;
  const auto& table = Children();
  for (size_t i = kChkBackground; i < table.size(); ++i)
    if (name == table[i].name) MakeUpdatePanel();
  return page_parts::ChildNamed(table, parts_->children, name);
}
HWND frmSchedule::Tips() const { return parts_ ? parts_->tips : nullptr; }
bool frmSchedule::UpdatePanelMade() const { return parts_ && parts_->update_made; }

void frmSchedule::MakeUpdatePanel() {
  if (!parts_ || parts_->update_made) return;
  Parts& p = *parts_;
  // Set first because Layout, called at the end, places the panel only when the flag is set; it
  // also makes a second call return at the top.
  p.update_made = true;
  p.picUpdate.Create(p.form, &p.fraTask, L"picUpdate", 0, 0, 1000, 600);
  p.picUpdate.SetFrameBorder(false);
  p.picUpdate.Command = [this](WORD code, HWND child) { OnCommand(code, child); };
  // Right after the scan panel in the tab order, as when both were made together.
  SetWindowPos(p.picUpdate.hwnd(), p.picScan.hwnd(), 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const auto& table = Children();
  const std::vector<ChildSpec> panel(table.begin() + kChkBackground, table.end());
  std::vector<HWND> containers(kUpdatePanel + 1, nullptr);
  containers[kUpdatePanel] = p.picUpdate.hwnd();
  const std::vector<HWND> made = page_parts::MakeChildren(panel, containers, p.font);
  // Appending keeps ChildIndex valid as an index: Load made entries 0 to 21, and these four become
  // 22 to 25.
  p.children.insert(p.children.end(), made.begin(), made.end());
  // Only the update panel's boxes take the flat look; the editor's other
  // frames keep the platform's borders.
  basHelper::ApplyFlatBorders(p.picUpdate.hwnd(), p.borders, true);
  SetTicked(p.Get(kChkBackground), p.background);
  SetWindowTextW(p.Get(kTxtUpdateDescription), p.update_note.c_str());
  ShowWindow(p.picUpdate.hwnd(), SW_HIDE);
  Layout();
}

void frmSchedule::SetUpdateFields(bool background, const std::wstring& note) {
  Parts& p = *parts_;
  p.background = background;
  p.update_note = note;
  if (!p.update_made) return;
  SetTicked(p.Get(kChkBackground), background);
  SetWindowTextW(p.Get(kTxtUpdateDescription), note.c_str());
}

// Once the panel is made the user may have changed its tick, so the box counts and the kept value
// is ignored; UpdateNote does the same for the note.
bool frmSchedule::UpdateBackground() const {
  const Parts& p = *parts_;
  return p.update_made ? Ticked(p.Get(kChkBackground)) : p.background;
}

std::wstring frmSchedule::UpdateNote() const {
  const Parts& p = *parts_;
  return p.update_made ? WindowText(p.Get(kTxtUpdateDescription)) : p.update_note;
}

void frmSchedule::Load() {
  // parts_ is dereferenced on the next line, so the load goes on only after OpenForm has
  // succeeded.
  if (!OpenForm(kClass, L"任务计划", Scaled(800), Scaled(560), kPageIcon)) return;
  Parts& p = *parts_;
  const HWND form = p.form;
  try {
    controls::ucToolbar& tb = p.tbCommands;
    // The order of this table fixes the Command numbers. Separators take a position as well, so
    // the third entry is kAdd = 3 though it is only the second button.
    page_parts::MakePageToolbar(
        p.host, tb, 0, 9000, {370, 371, 372, 373, 108, 374, 160, 104},
        {{L"列表", 0, L"以列表/图标样式显示", controls::kToolbarCheck},  // 1
         page_parts::kToolSeparator,                                     // 2
         {L"新增", 1},                                                   // 3
         {L"保存", 2},                                                   // 4
         {L"删除勾选", 3},                                               // 5
         page_parts::kToolSeparator,                                     // 6
         {L"查找", 4},                                                   // 7
         {L"", 5, L"勾选全部日程计划"},                                  // 8
         {L"", 6, L"取消勾选全部日程计划"},                              // 9
         {L"导出列表", 7}},                                              // 10
        {.fitted = false, .wrap = true});
    tb.SetButtonChecked(kView, true);
    p.links.push_back(Link(tb.ButtonClick, [this](int32_t button) { OnButton(button); }));

    controls::ucListView& lv = p.lvSchedules;
    lv.Create(p.host, L"lvSchedules", 0, 600, 4000, 3000);
    lv.Initialize();
    lv.InitializeImageListSmall(Scaled(16), Scaled(16));
    lv.InitializeImageListLarge(Scaled(32), Scaled(32));
    lv.ImageListSmall_AddResourceIcon(GetModuleHandleW(nullptr), kRowIcon, L"row");
    lv.ImageListLarge_AddResourceIcon(GetModuleHandleW(nullptr), kRowIcon);
    lv.SetViewMode(1);
    lv.ColumnAdd(kName, L"名称", static_cast<int16_t>(Scaled(240)));
    lv.ColumnAdd(kState, L"状态", static_cast<int16_t>(Scaled(60)));
    lv.ColumnAdd(kLastRun, L"上次执行时间", static_cast<int16_t>(Scaled(110)));
    // Zero width hides the column from the user, yet its text still travels with the row when the
    // list is sorted; RowRecord reads the record's index from it.
    lv.ColumnAdd(kIndex, L"索引", 0);
    lv.ColumnAdd(kAdded, L"状态", 0);
    page_parts::SetUpTickList(lv);
    lv.InitUserFunctions(true);
    // The tip window is reported through a callback that can come after Load, hence the test of
    // parts_.
    page_parts::SetListTip(form, lv, kListTip, [this](HWND tips) {
      if (parts_) parts_->tips = tips;
    });
    p.links.push_back(Link(lv.ItemClick, [this](int32_t& row) { ShowScheduleInUI(row); }));
    p.links.push_back(Link(lv.ItemCheck, [this](int32_t& row) { RowTicked(row); }));
    // A click or a key that moves the current row of a list with tick boxes
    // raises no item click: the editor follows the focused row itself.
    p.links.push_back(Link(lv.Click, [this] { FollowCurrentRow(); }));
    p.links.push_back(Link(lv.KeyUp, [this](int16_t&, int16_t&) { FollowCurrentRow(); }));
    p.links.push_back(Link(lv.DblClick, [this] { RunCurrent(); }));
    p.links.push_back(page_parts::LinkColumnSort(lv, p.sort_orders, p.sort_types));
    p.links.push_back(Link(lv.Resize, [this] { SizeColumns(); }));

    // The editor's groups at the right; the two task panels lie on each other.
    p.fraName.Create(form, nullptr, L"fraName", 0, 0, 1000, 600);
    p.fraTiming.Create(form, nullptr, L"fraTiming", 0, 0, 1000, 600);
    p.fraTask.Create(form, nullptr, L"fraTask", 0, 0, 1000, 600);
    p.picScan.Create(form, &p.fraTask, L"picScan", 0, 0, 1000, 600);
    for (controls::ucCaptionFrame* frame : {&p.fraName, &p.fraTiming, &p.fraTask}) {
      frame->SetCaption(L"", p.font);
      frame->Command = [this](WORD code, HWND child) { OnCommand(code, child); };
    }
    p.picScan.SetFrameBorder(false);
    p.picScan.Command = [this](WORD code, HWND child) { OnCommand(code, child); };
    // Only the 22 children before kChkBackground are made now. The container handles below are in
    // the order of Container, from kForm to kScanPanel.
    const std::vector<ChildSpec> shown(Children().begin(), Children().begin() + kChkBackground);
    p.children = page_parts::MakeChildren(
        shown, {form, p.fraName.hwnd(), p.fraTiming.hwnd(), p.fraTask.hwnd(), p.picScan.hwnd()},
        p.font);
    p.faFinishAction.Create(p.host, L"faFinishAction", 0, 0, 3600, 315, nullptr, &p.picScan);

    // The choices: today's day and weekday, 11:00.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_s(&today, &now);
    std::vector<std::wstring> days;
    for (int d = 1; d <= 31; ++d) days.push_back(std::to_wstring(d));
    // tm_mday counts from 1 and the entries from 0: on the 31st the chosen entry is 30.
    FillCombo(p.Get(kCboDays), days, today.tm_mday - 1);
    // tm_wday starts at Sunday = 0 while the list starts at Monday, so Sunday gives (0 + 6) % 7 =
    // 6 and Monday (1 + 6) % 7 = 0.
    FillCombo(p.Get(kCboWeeks), WeekdayNames(), (today.tm_wday + 6) % 7);
    FillCombo(p.Get(kCboTime), schedule_rules::TimeEntries(), schedule_rules::kDefaultTimeEntry);
    FillCombo(p.Get(kCboTypes), {L"自动扫描", L"智能更新"}, 0);
    FillCombo(p.Get(kCboOthers), {L"卫犀启动时"}, 0);
    if (!page_parts::LaidOutByHost(form)) Layout();  // else laid out as the host sizes it
    // These defaults last only while the store is empty: with records, LoadSchedulesToUI shows the
    // first one in the editor.
    ChooseTask(0);
    ChooseFrequency(0);
    LoadSchedulesToUI();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Schedule.Load)");
  }
}

// Recomputes the page's positions from the form's client size: the list takes the width left of a
// fixed editor column, and the editor's frames stack down that column, each starting below the one
// before. The list, the frames and the task panels are held at 0 or more, so a small window does
// not give them negative sizes. MakeUpdatePanel calls it again once the second panel exists.
void frmSchedule::Layout() {
  Parts& p = *parts_;
  RECT rc{};
  GetClientRect(p.form, &rc);
  // The list's Move takes twips, so its pixel sizes are converted with these factors; the other
  // windows are placed in pixels.
  const float tx = controls::TwipsPerPixelX(), ty = controls::TwipsPerPixelY();
  const int gap = Scaled(4), pad = Scaled(8), right = Scaled(300);
  const int bar = page_parts::PlaceToolbar(p.tbCommands, static_cast<int>(rc.right));
  const int top = bar + gap;
  // With a client width of 800 and a scale of 1 this leaves 800 - 300 - 8 = 492 for the list; the
  // editor then starts at 496 and is 800 - 496 - 4 = 300 wide.
  const int list_width = std::max(static_cast<int>(rc.right) - right - 2 * gap, 0);
  p.lvSchedules.Move(0, static_cast<float>(top) * ty, static_cast<float>(list_width) * tx,
                     static_cast<float>(std::max(static_cast<int>(rc.bottom) - top, 0)) * ty);
  const int left = list_width + gap, width = std::max(static_cast<int>(rc.right) - left - gap, 0);
  // A full-width character is about as wide as it is high, so its width stands in for the text
  // height, plus room around it.
  const int row = page_parts::TextWidth(p.form, p.font, L"名") + Scaled(12);
  const int step = row + gap;
  const int shift = Scaled(3);
  int label = 0;
  for (ChildIndex i : {kLblName, kLblDay, kLblWeek, kLblTime, kLblType, kLblTarget,
                       kLblScanDescription, kLblUpdateDescription})
    label = std::max(label, page_parts::TextWidth(p.form, p.font, WindowText(p.Get(i))));
  label += Scaled(6);
  const int field = pad + label, field_width = std::max(width - field - pad, 0);
  auto place = [](HWND h, int x, int y, int w, int hgt) { controls::PlaceWindow(h, x, y, w, hgt, TRUE); };

  // Name.
  const int name_height = pad + row + pad;
  place(p.fraName.hwnd(), left, top, width, name_height);
  place(p.Get(kLblName), pad, pad + shift, label, row);
  place(p.Get(kTxtName), field, pad, field_width, row);

  // Timing: the heading, the four frequencies in a row where they fit (two
  // by two where not), the three lists, the at-start list. The main window's
  // default size leaves the task frame below only the room this saves.
  int y = pad;
  place(p.Get(kLblInterval), pad, y + shift, width - 2 * pad, row);
  y += step;
  int option = 0;
  for (int f = 0; f < 4; ++f) {
    std::wstring caption = WindowText(p.Get(static_cast<ChildIndex>(kOptDaily + f)));
    // The & only marks the mnemonic and is not drawn, so it must not count as width.
    std::erase(caption, L'&');
    option = std::max(option, page_parts::TextWidth(p.form, p.font, caption));
  }
  option += GetSystemMetrics(SM_CXMENUCHECK) + Scaled(10);
  // For a width of 300 at scale 1 there are 300 - 16 = 284 pixels: options of up to 71 fit four in
  // a row, and from 72 on they go two by two, in cells of 142.
  const int per_row = 4 * option <= width - 2 * pad ? 4 : 2;
  const int cell = (width - 2 * pad) / per_row;
  for (int f = 0; f < 4; ++f) {
    place(p.Get(static_cast<ChildIndex>(kOptDaily + f)), pad + (f % per_row) * cell,
          y + (f / per_row) * step, cell, row);
  }
  y += (4 / per_row) * step;
  // The day of the month and the weekday share a row, each half of it.
  const int pair_width = (width - 2 * pad) / 2;
  const int pair_box = std::max(pair_width - label - gap, 0);
  place(p.Get(kLblDay), pad, y + shift, label, row);
  // A drop-down box's height covers its open list too, so the extra 240 is room for entries and
  // does not enlarge the closed box.
  place(p.Get(kCboDays), field, y, pair_box, row + Scaled(240));
  place(p.Get(kLblWeek), pad + pair_width, y + shift, label, row);
  place(p.Get(kCboWeeks), pad + pair_width + label, y, pair_box, row + Scaled(240));
  y += step;
  place(p.Get(kLblTime), pad, y + shift, label, row);
  place(p.Get(kCboTime), field, y, field_width, row + Scaled(240));
  y += step;
  place(p.Get(kCboOthers), field, y, field_width, row + Scaled(80));
  y += step;
  const int timing_top = top + name_height + gap;
  // The last step added a gap below its row; it is taken off so that the frame ends with just the
  // padding.
  const int timing_height = y + pad - gap;
  place(p.fraTiming.hwnd(), left, timing_top, width, timing_height);

  // Task: the heading, the task list, then the panel of the task to the bottom.
  const int task_top = timing_top + timing_height + gap;
  const int task_height = std::max(static_cast<int>(rc.bottom) - task_top - gap, 0);
  place(p.fraTask.hwnd(), left, task_top, width, task_height);
  y = pad;
  place(p.Get(kLabel1), pad, y + shift, width - 2 * pad, row);
  y += step;
  place(p.Get(kLblType), pad, y + shift, label, row);
  place(p.Get(kCboTypes), field, y, field_width, row + Scaled(80));
  y += step;
  const int panel_height = std::max(task_height - y - Scaled(2), 0);
  const int panel_width = std::max(width - Scaled(4), 0);
  const int panel_top = y;
  place(p.picScan.hwnd(), Scaled(2), panel_top, panel_width, panel_height);

  // The scan panel.
  const int inner = panel_width - Scaled(2);
  const int field2 = pad + label, field2_width = std::max(inner - field2 - pad, 0);
  const int button = Scaled(28);
  y = 0;
  place(p.Get(kLblTarget), pad, y + shift, label, row);
  // The box gives up the button's width and one gap, so the button ends where the other fields
  // end.
  place(p.Get(kTxtTargets), field2, y, std::max(field2_width - button - gap, 0), row);
  place(p.Get(kCmdSelect), field2 + field2_width - button, y, button, row);
  y += step;
  controls::PlaceWindow(p.faFinishAction.hwnd(), pad, y, std::max(inner - 2 * pad, 0), row, TRUE);
  y += step;
  // The note's label beside its box, as the fields above: a row saved.
  place(p.Get(kLblScanDescription), pad, y + shift, label, row);
  place(p.Get(kTxtScanDescription), field2, y, field2_width, std::max(panel_height - y - pad, 0));

  // The update panel, once made, lies on the scan panel.
  if (!p.update_made) {
    // This way out has to size the columns as well, since the list's width may just have changed.
    SizeColumns();
    return;
  }
  place(p.picUpdate.hwnd(), Scaled(2), panel_top, panel_width, panel_height);
  y = 0;
  place(p.Get(kChkBackground), pad, y, std::max(inner - 2 * pad, 0), row);
  y += step;
  // The remark in one row where it fits, else two.
  constexpr wchar_t kUpdateRemark[] = L"(在后台自动更新，在卫犀的主界面显示状态)";
  const int remark_rows =
      page_parts::TextWidth(p.form, p.font, kUpdateRemark) <= inner - 2 * pad ? 1 : 2;
  place(p.Get(kLblUpdate), pad, y, std::max(inner - 2 * pad, 0), remark_rows * row);
  option_children::SetWrappedText(p.Get(kLblUpdate), kUpdateRemark);
  y += remark_rows * row + gap;
  place(p.Get(kLblUpdateDescription), pad, y + shift, label, row);
  place(p.Get(kTxtUpdateDescription), field2, y, field2_width,
        std::max(panel_height - y - pad, 0));
  SizeColumns();
}

void frmSchedule::SizeColumns() {
  if (!parts_) return;
  RECT rc{};
  GetClientRect(parts_->lvSchedules.ListHwnd(), &rc);
  controls::ucListView& lv = parts_->lvSchedules;
  // 40, 15 and 40 percent leave 5 percent free: in a list 500 pixels wide the columns get 200, 75
  // and 200. The two hidden columns are not touched and stay at zero width.
  lv.SetColumnWidth(kName, static_cast<int16_t>(rc.right * 40 / 100));
  lv.SetColumnWidth(kState, static_cast<int16_t>(rc.right * 15 / 100));
  lv.SetColumnWidth(kLastRun, static_cast<int16_t>(rc.right * 40 / 100));
}

// The first lambda tells PageKeys whether the page is loaded, which matters because OnButton
// dereferences parts_ without a test of its own.
void frmSchedule::KeyDown(int16_t& KeyCode, int16_t Shift) {
  page_parts::PageKeys(
      KeyCode, Shift, [this] { return parts_ != nullptr; },
      {{'V', [this] { OnButton(kView); }},
       {'A', [this] { AddScheduleFromUI(); }},
       {'S', [this] { SaveScheduleFromUI(); }},
       {'R', [this] { DeleteSchedulesFromUI(); }}},
      L"(Schedule.Key)");
}

void frmSchedule::OnButton(int32_t button) {
  // The search, tick and export numbers in kListButtons are offered to RunListButton first; when
  // it returns true the switch is skipped.
  if (page_parts::RunListButton(parts_->lvSchedules, button, kListButtons)) return;
  switch (button) {
    case kView: SwitchView(); break;
    case kAdd: AddScheduleFromUI(); break;
    case kSave: SaveScheduleFromUI(); break;
    case kDelete: DeleteSchedulesFromUI(); break;
    default: break;
  }
}

// Receives the notifications of the three frames and both task panels. An automatic radio button
// has already moved its tick when BN_CLICKED arrives, so FrequencyControls reads the new choice.
void frmSchedule::OnCommand(WORD code, HWND child) {
  Parts& p = *parts_;
  if (code == BN_CLICKED) {
    for (int32_t f = 0; f < 4; ++f)
      if (child == p.Get(static_cast<ChildIndex>(kOptDaily + f))) FrequencyControls();
    if (child == p.Get(kCmdSelect)) SelectTargets();
  } else if (code == CBN_SELCHANGE && child == p.Get(kCboTypes)) {
    ChooseTask(page_parts::ComboIndex(child));
  }
}

int32_t frmSchedule::ChosenFrequency() const {
  for (int32_t f = 0; f < 4; ++f)
    if (Ticked(parts_->Get(static_cast<ChildIndex>(kOptDaily + f)))) return f;
  return 0;
}

void frmSchedule::ChooseFrequency(int32_t frequency) {
  if (!hwnd()) return;
  // BM_SETCHECK changes just the button it is sent to and raises no click, so the other three are
  // cleared by hand and FrequencyControls is called directly.
  for (int32_t f = 0; f < 4; ++f)
    SetTicked(parts_->Get(static_cast<ChildIndex>(kOptDaily + f)), f == frequency);
  FrequencyControls();
}

void frmSchedule::FrequencyControls() {
  Parts& p = *parts_;
  const int32_t f = ChosenFrequency();
  // Only the fields the frequency uses can be changed: 2 opens the day and the time, 1 the weekday
  // and the time, 0 the time alone, and 3 just the at-start list.
  for (ChildIndex i : {kLblDay, kCboDays}) EnableWindow(p.Get(i), f == 2);
  for (ChildIndex i : {kLblWeek, kCboWeeks}) EnableWindow(p.Get(i), f == 1);
  for (ChildIndex i : {kLblTime, kCboTime}) EnableWindow(p.Get(i), f != 3);
  EnableWindow(p.Get(kCboOthers), f == 3);
}

// The two panels have separate note boxes, so the text is copied from the other panel's note into
// the one about to show. For task 1 the panel is made first and its tick is kept; any other value
// shows the scan panel.
void frmSchedule::ChooseTask(int32_t task) {
  if (!hwnd()) return;
  Parts& p = *parts_;
  page_parts::SetComboIndex(p.Get(kCboTypes), task);
  // The note follows the task.
  if (task == 1) {
    MakeUpdatePanel();
    SetUpdateFields(UpdateBackground(), WindowText(p.Get(kTxtScanDescription)));
  } else {
    SetWindowTextW(p.Get(kTxtScanDescription), UpdateNote().c_str());
  }
  ShowWindow(p.picScan.hwnd(), task == 1 ? SW_HIDE : SW_SHOW);
  if (p.update_made) ShowWindow(p.picUpdate.hwnd(), task == 1 ? SW_SHOW : SW_HIDE);
}

// Sorting moves rows, so the record is found through the row's hidden index text and not its
// position. A text that is no valid index of the store throws; the callers here catch and log it,
// so the action ends without touching a wrong record.
int32_t frmSchedule::RowRecord(int32_t row) const {
  const auto index = page_parts::RecordIndex(parts_->lvSchedules.SubItemText(row, kIndex),
                                             basSchedules::Schedules().Count());
  if (!index) throw std::out_of_range("the row names no schedule");
  return *index;
}

void frmSchedule::LoadSchedulesToUI() {
  if (!hwnd()) return;
  controls::ucListView& lv = parts_->lvSchedules;
  // While set, RowTicked and FollowCurrentRow return at once. Otherwise ticking a row during the
  // fill could be taken for the user's own click and written back to the store, at a time when the
  // row has no index text yet.
  filling_ = true;
  try {
    lv.SetVisible(false);
    lv.Clear();
    const auto& store = basSchedules::Schedules();
    const int16_t icon = static_cast<int16_t>(lv.FindImageListSmall(L"row"));
    for (int32_t i = 0; i < store.Count(); ++i) {
      const ScheduleRecord& r = store.Items[static_cast<size_t>(i)];
      lv.ItemAdd(i, r.Name, 0, icon);
      lv.SetSubItemText(i, kState, schedule_rules::StateText(r.Enabled));
      lv.SetItemChecked(i, r.Enabled != 0);
      if (!r.LastRunTime.empty())
        lv.SetSubItemText(i, kLastRun, schedule_rules::LastRunText(r.LastRunTime, r.LastRunResult));
      lv.SetSubItemText(i, kIndex, std::to_wstring(i));
    }
    // A refill ends an addition whose row is gone.
    adding_ = false;
    lv.SetCurrentItem(-1);
    parts_->shown = -1;
    if (lv.Count() > 0) {
      lv.SetCurrentItem(0);
      lv.SetItemSelected(0, true);
      // Called directly, as filling_ still keeps FollowCurrentRow from reacting to the new current
      // row.
      ShowScheduleInUI(0);
    }
    lv.SetColumnText(kName, history_page::CountedTitle(L"名称", static_cast<size_t>(lv.Count())));
  } catch (...) {
    basCoreEngine::LogCaught(L"(Schedule.Load)");
  }
  // Stands after the catch so that the list is visible and listens again even when the fill
  // failed.
  lv.SetVisible(true);
  filling_ = false;
}

void frmSchedule::UpdateScheduleUI(int32_t index) {
  if (!hwnd()) return;
  controls::ucListView& lv = parts_->lvSchedules;
  const auto& store = basSchedules::Schedules();
  // An index outside the store is dropped without an exception, and so is a record that has no
  // row.
  if (index < 0 || index >= store.Count()) return;
  const int32_t row = page_parts::RowOfRecord(lv, kIndex, index);
  if (row < 0) return;
  const ScheduleRecord& r = store.Items[static_cast<size_t>(index)];
  lv.SetSubItemText(row, kLastRun, schedule_rules::LastRunText(r.LastRunTime, r.LastRunResult));
}

void frmSchedule::FollowCurrentRow() {
  if (!parts_ || filling_) return;
  const int32_t row = parts_->lvSchedules.ItemFindState(-1, LVNI_FOCUSED);
  if (row < 0) return;
  try {
    // Comparing records and not rows means that a click on the schedule already shown leaves
    // unsaved edits in the editor alone, even after a sort has moved its row.
    if (RowRecord(row) != parts_->shown) ShowScheduleInUI(row);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Schedule.Show)");
  }
}

void frmSchedule::ShowScheduleInUI(int32_t row) {
  if (!parts_ || parts_->lvSchedules.Count() == 0 || row < 0) return;
  Parts& p = *parts_;
  try {
    const ScheduleRecord& r = basSchedules::Schedules().Items[static_cast<size_t>(RowRecord(row))];
    p.lvSchedules.SetCurrentItem(row);
    p.shown = RowRecord(row);
    // Both notes are set before ChooseTask, because it copies one into the other: for a scan the
    // update note goes into the scan box, and without this line that would be the previous
    // schedule's text.
    SetUpdateFields(r.Background, r.Description);
    SetWindowTextW(p.Get(kTxtScanDescription), r.Description.c_str());
    SetWindowTextW(p.Get(kTxtName), r.Name.c_str());
    // A task other than 1 shows as a scan, and on the next line a frequency outside 0 to 3 goes to
    // the nearest end.
    ChooseTask(r.Task == 1 ? 1 : 0);
    ChooseFrequency(std::clamp(r.Frequency, 0, 3));
    const int weekday = schedule_rules::WeekdayEntry(r.Frequency, r.Day);
    const int month_day = schedule_rules::MonthDayEntry(r.Frequency, r.Day);
    // A schedule run at start is stored with an empty time, which TimeEntry would answer with -1,
    // so it is given entry 0.
    const int time = r.Frequency == 3 ? 0 : schedule_rules::TimeEntry(r.Time);
    // Weekday and month day are 0 when the frequency does not use them, so a negative value here
    // means a stored text that fits no entry.
    if (weekday < 0 || month_day < 0 || time < 0)
      throw std::invalid_argument("the schedule's day or time is none of the lists' entries");
    page_parts::SetComboIndex(p.Get(kCboWeeks), weekday);
    page_parts::SetComboIndex(p.Get(kCboDays), month_day);
    page_parts::SetComboIndex(p.Get(kCboTime), time);
    if (r.Frequency == 3) page_parts::SetComboIndex(p.Get(kCboOthers), 0);
    p.faFinishAction.SetFinishAction(r.FinishAction);
    SetWindowTextW(p.Get(kTxtTargets), r.Targets.c_str());
  } catch (...) {
    basCoreEngine::LogCaught(L"(Schedule.Show)");
  }
}

namespace {
// The record the editor shows; enabled and the kept fields are the caller's.
ScheduleRecord ReadEditor(HWND name, bool background, int32_t frequency, HWND weeks, HWND days,
                          HWND time, HWND types, HWND scan_note, const std::wstring& update_note,
                          HWND targets, int32_t finish_action) {
  ScheduleRecord r;
  r.Background = background;
  r.Frequency = frequency;
  // Gives "3" for weekly with entry 2, "15" for monthly with entry 14, and an empty text for the
  // other frequencies.
  r.Day = schedule_rules::DayText(frequency, page_parts::ComboIndex(weeks), page_parts::ComboIndex(days));
  r.Time = frequency == 3 ? L"" : WindowText(time);
  r.Task = std::max(page_parts::ComboIndex(types), 0);
  r.Description = r.Task == 1 ? update_note : WindowText(scan_note);
  r.Name = WindowText(name);
  r.Targets = WindowText(targets);
  r.FinishAction = finish_action;
  return r;
}
}  // namespace

void frmSchedule::AddScheduleFromUI() {
  // Just one addition can be open: adding_ stays set until SaveScheduleFromUI ends it or the list
  // is refilled.
  if (!hwnd() || adding_) return;
  Parts& p = *parts_;
  controls::ucListView& lv = p.lvSchedules;
  try {
    const int32_t row = lv.Count();
    filling_ = true;
    lv.ItemAdd(row, kNewName, 0, static_cast<int16_t>(lv.FindImageListSmall(L"row")));
    lv.SetSubItemText(row, kAdded, L"-1");
    lv.SetSubItemText(row, kState, schedule_rules::StateText(0));
    filling_ = false;
    lv.SetItemSelected(-1, false);
    page_parts::ShowRow(lv, row);
    SetWindowTextW(p.Get(kTxtName), kNewName);
    ChooseFrequency(0);
    page_parts::SetComboIndex(p.Get(kCboTypes), 0);
    SetWindowTextW(p.Get(kTxtScanDescription), kNewName);
    // ChooseTask(0) copies the update note into the scan box, so the update note has to hold the
    // new text as well.
    SetUpdateFields(UpdateBackground(), kNewName);
    ChooseTask(0);
    SetWindowTextW(p.Get(kTxtTargets), L"");
    p.faFinishAction.SetFinishAction(1);
    // The record is read back from the editor, so what is stored is what the user sees, including
    // the time left in the box from the schedule shown before.
    ScheduleRecord record =
        ReadEditor(p.Get(kTxtName), UpdateBackground(), ChosenFrequency(), p.Get(kCboWeeks),
                   p.Get(kCboDays), p.Get(kCboTime), p.Get(kCboTypes), p.Get(kTxtScanDescription),
                   UpdateNote(), p.Get(kTxtTargets), p.faFinishAction.FinishAction());
    // Stored stopped, as its unticked row shows.
    record.Enabled = 0;
    basSchedules::AddSchedule(record);
    basSchedules::SaveSchedules();
    // The new record is taken to be the last in the store; its index goes into shown and the row's
    // hidden column, which SaveScheduleFromUI needs to find the row.
    p.shown = basSchedules::Schedules().Count() - 1;
    lv.SetSubItemText(row, kIndex, std::to_wstring(p.shown));
    lv.SetColumnText(kName, history_page::CountedTitle(L"名称", static_cast<size_t>(lv.Count())));
    // Set last, so that an addition that failed on the way does not block the next.
    adding_ = true;
  } catch (...) {
    // The exception may have come between the two changes of filling_, so it is cleared here too.
    filling_ = false;
    basCoreEngine::LogCaught(L"(Schedule.Add)");
  }
}

void frmSchedule::SaveScheduleFromUI() {
  if (!hwnd()) return;
  Parts& p = *parts_;
  controls::ucListView& lv = p.lvSchedules;
  try {
    // The editor's schedule, wherever the current row has moved since.
    const int32_t row = page_parts::RowOfRecord(lv, kIndex, p.shown);
    if (lv.Count() > 0 && row >= 0) {
      const int32_t index = RowRecord(row);
      const ScheduleRecord& stored = basSchedules::Schedules().Items[static_cast<size_t>(index)];
      ScheduleRecord record =
          ReadEditor(p.Get(kTxtName), UpdateBackground(), ChosenFrequency(), p.Get(kCboWeeks),
                     p.Get(kCboDays), p.Get(kCboTime), p.Get(kCboTypes), p.Get(kTxtScanDescription),
                     UpdateNote(), p.Get(kTxtTargets), p.faFinishAction.FinishAction());
      // A scan of nothing would never find anything: it is not stored (an
      // addition stays open until its targets are chosen).
      if (record.Task == 0 && record.Targets.empty()) {
        page_parts::ShowMessage(p.form, kNoTargets, MB_OK | MB_ICONINFORMATION);
        // This return skips the reset of adding_ at the end, which is what keeps the addition
        // open; an exception, in contrast, is logged and ends it.
        return;
      }
      // The row's tick is the flag; the run history and the deep flag stay.
      record.Enabled = lv.ItemChecked(row) ? 1 : 0;
      // ReadEditor starts from a new record, so a field it does not fill has to be copied from the
      // stored one or it would be lost on update. A field added to ScheduleRecord may need a line
      // here.
      record.LastRunTime = stored.LastRunTime;
      record.LastRunResult = stored.LastRunResult;
      record.DeepProcess = stored.DeepProcess;
      record.Reserved1 = stored.Reserved1;
      record.Reserved2 = stored.Reserved2;
      record.Reserved3 = stored.Reserved3;
      record.ReservedText1 = stored.ReservedText1;
      record.ReservedText2 = stored.ReservedText2;
      record.ReservedText3 = stored.ReservedText3;
      basSchedules::UpdateSchedule(record, index);
      lv.SetItemText(row, record.Name);
      lv.SetSubItemText(row, kAdded, L"0");
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Schedule.Save)");
  }
  adding_ = false;
}

void frmSchedule::DeleteSchedulesFromUI() {
  if (!hwnd()) return;
  Parts& p = *parts_;
  if (page_parts::ShowMessage(p.form, L"您真的要删除勾选中的任务吗？", MB_YESNO) != IDYES) return;
  controls::ucListView& lv = p.lvSchedules;
  try {
    lv.SetVisible(false);
    // The ticks are read as index texts before the first removal, since the removals change the
    // store's numbering.
    const std::vector<std::wstring> ticked = page_parts::TickedTexts(lv, kIndex);
    for (int32_t index : page_parts::RemovalOrder(ticked, basSchedules::Schedules().Count())) {
      basSchedules::RemoveSchedule(index);
      // The queue is told after each removal and in the same order, so its indices move in step
      // with the store's: removing record 2 turns a queued run for 5 into one for 4.
      ScheduleRuns().ScheduleRemoved(index);
    }
    lv.SetVisible(true);
    if (ticked.empty()) {
      page_parts::ShowMessage(p.form, L"请勾选要删除的任务计划", MB_OK | MB_ICONINFORMATION);
      return;
    }
    // The refill writes new index texts; the old ones may no longer match the store after a
    // removal.
    LoadSchedulesToUI();
  } catch (...) {
    lv.SetVisible(true);
    basCoreEngine::LogCaught(L"(Schedule.Delete)");
  }
}

void frmSchedule::RowTicked(int32_t row) {
  if (filling_ || !parts_) return;
  controls::ucListView& lv = parts_->lvSchedules;
  try {
    const int32_t index = RowRecord(row);
    const bool on = lv.ItemChecked(row);
    // The enabled flag is stored at once, without the editor's Save; then the state column is
    // brought into line with the tick.
    basSchedules::SetScheduleEnabled(index, on);
    basSchedules::SaveSchedules();
    lv.SetSubItemText(row, kState, schedule_rules::StateText(on ? 1 : 0));
  } catch (...) {
    basCoreEngine::LogCaught(L"(Schedule.Item)");
  }
}

void frmSchedule::RunCurrent() {
  if (!parts_) return;
  controls::ucListView& lv = parts_->lvSchedules;
  if (lv.Count() == 0 || !lv.IsItemValid()) return;
  try {
    ScheduleRuns().AddScheduleEx(RowRecord(lv.CurrentItem()));
    // Queueing is followed by a check so that the new run is looked at now; false says that this
    // is no startup check.
    ScheduleRuns().CheckSchedules(false);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Schedule.Item)");
  }
}

void frmSchedule::SwitchView() {
  if (!parts_) return;
  controls::ucListView& lv = parts_->lvSchedules;
  // Mode 1 is the one Load starts with; from any other mode the switch goes back to 1.
  lv.SetViewMode(lv.ViewMode() == 1 ? 0 : 1);
}

void frmSchedule::SelectTargets() {
  if (!parts_) return;
  const std::wstring text = WindowText(parts_->Get(kTxtTargets));
  frmTargets& picker = TargetPicker();
  // The three flags are derived from the target text itself, so the picker is given what the box
  // already says, together with the box's window. Without a main window handle the page's own
  // top-level window is passed to Show.
  picker.ScanMemory = basDefender::HasMemoryTarget(text);
  picker.ScanSystem = basDefender::HasSystemTarget(text);
  picker.ScanRegistry = basDefender::HasRegistryTarget(text);
  picker.Targets = text;
  picker.TargetObject = parts_->Get(kTxtTargets);
  picker.Show(MainWindow().hWnd() ? MainWindow().hWnd() : GetAncestor(parts_->form, GA_ROOT));
}

frmSchedule& SchedulePage() { return page_parts::OnePage<frmSchedule>::Get(); }

std::unique_ptr<IHostedPage> MakeSchedulePage() { return page_parts::OnePage<frmSchedule>::Ref(); }
