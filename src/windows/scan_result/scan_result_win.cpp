/*
 * Runs a scan-result control: a tab strip over three stacked pages, each holding a toolbar and a
 * list for threats, log lines or statistics. InitProperties builds the windows, menus and event
 * connections once; InitUI then fills the lists and does nothing if called earlier. Toolbar clicks
 * go by button position and menu choices by entry name to the same action methods. A threat row
 * finds its item through a key stored in the row, so sorting and removals don't mix them up. The
 * live controls are kept in one shared list, through which an action in one window reaches the
 * others.
 */
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "windows/scan_result/scan_result.h"
#include "controls/base/screen_units.h"
#include "controls/listview/list_helpers.h"
#include "detection/threat_db_sources.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "windows/export/export_dialog.h"
#include "windows/helpers/shell_commands.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/main_window_services.h"
#include "windows/page_parts/page_parts.h"
#include "windows/scan_result/scan_report_window.h"
#include "windows/threat_item/threat_item_view.h"

using namespace scan_result;

namespace {

// BuildMenus counts up from here across all menus. The first id must stay above 0, because
// ShowMenu gets 0 from a dismissed menu and MenuId returns 0 for an unknown name.
constexpr UINT kFirstMenuId = 0x6100;

// An icon of the program's resources at the size asked for; a blank one
// when the resource is missing, so the image positions stay as numbered.
HICON ResourceIcon(int32_t id, int size) {
  // Loaded without LR_SHARED, so the caller owns the icon, just as it owns the blank one, and has
  // to destroy it.
  HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size,
                           LR_DEFAULTCOLOR);
  if (icon) return static_cast<HICON>(icon);
  // Fully transparent: 32-bit colour with alpha 0 over an all-ones mask.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = size;
  bi.bmiHeader.biHeight = -size;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  // The section's pixels start as zeros and are never written, which is what gives every pixel
  // alpha 0.
  HBITMAP colour = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Rows of a 1-bit bitmap are padded to 16 bits: size 16 needs 1 word a row, 32 bytes in all;
  // size 24 needs 2 words a row, 96 bytes in all.
  std::vector<BYTE> ones(static_cast<size_t>((size + 15) / 16 * 2 * size), 0xFF);
  HBITMAP mask = CreateBitmap(size, size, 1, 1, ones.data());
  ICONINFO info{TRUE, 0, 0, mask, colour};
  // CreateIconIndirect copies both bitmaps, so they are deleted here and only the icon is handed
  // on.
  HICON blank = CreateIconIndirect(&info);
  DeleteObject(colour);
  DeleteObject(mask);
  return blank;
}

// Hides the connection's type behind shared_ptr<void>, which still runs the right destructor.
// Connections to events with different signatures can therefore share one vector and end together
// when it is cleared.
template <typename Conn>
std::shared_ptr<void> Keep(Conn connection) {
  return std::make_shared<Conn>(std::move(connection));
}

// The files a drop carries (CF_HDROP), in drop order.
std::vector<std::wstring> DropFileList(IDataObject* data) {
  std::vector<std::wstring> files;
  if (!data) return files;
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return files;
  if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      // Without a buffer the call returns the length less the terminator, so the string is made
      // one longer for the copy and then cut back. A path of 10 characters gets a buffer of 11.
      const UINT length = DragQueryFileW(drop, i, nullptr, 0);
      std::wstring path(length + 1, L'\0');
      DragQueryFileW(drop, i, path.data(), length + 1);
      path.resize(length);
      files.push_back(path);
    }
    GlobalUnlock(medium.hGlobal);
  }
  // Runs even when the lock failed, since a successful GetData leaves the medium for the receiver
  // to release.
  ReleaseStgMedium(&medium);
  return files;
}

}  // namespace

// Returned by reference so a caller can set it. A value above 0 replaces the real screen width,
// but only CreateChildren reads it, so it has to be set before InitProperties; 0 means the real
// screen.
int32_t& ucScanResult::ScreenWidthOverride() {
  static int32_t width = 0;
  return width;
}

namespace {
// Every result control that lives: an action in one window shows in all.
std::vector<ucScanResult*>& LiveResults() {
  // Holds plain pointers that own nothing: the constructor adds the control and the destructor
  // takes it out.
  static std::vector<ucScanResult*> live;
  return live;
}
}  // namespace

ucScanResult::ucScanResult() {
  for (auto& row : shown_cells_) row.fill(-1);
  LiveResults().push_back(this);
}

ucScanResult::~ucScanResult() {
  // Comes first, because the message pumping below could otherwise let an action in another window
  // refresh this control while it is being taken down.
  std::erase(LiveResults(), this);
  // A folder search still running ends first.
  if (search_) {
    // The search is asked to stop and waiting messages are handled before the object behind them
    // is released.
    search_->SetCancel(true);
    cpu_platform::PumpMessages();
    search_.reset();
  }
  stopwatch_.reset();
  // The handlers hold a bare this pointer, so they are dropped before the menus and windows they
  // use go away.
  connections_.clear();
  // An open report no longer reaches this control.
  if (frmScanReport* report = ScanReportWindow(); report && report->ScanResult() == this)
    report->SetScanResult(nullptr);
  // These menus are only ever shown with TrackPopupMenu and belong to no window, so Windows does
  // not free them along with one.
  if (mnuVirOp) DestroyMenu(mnuVirOp);
  for (auto& [command, menu] : arrow_menus_) DestroyMenu(menu);
  // An exception leaving a destructor would end the program, so a failure while the detail window
  // unloads is only logged.
  try {
    detail_.reset();  // unloads the detail window
    cpu_platform::PumpMessages();
  } catch (...) {
    basCoreEngine::LogCaught(L"(ScanResult.Exit)", basCoreEngine::DebugMode());
  }
}

// Goes through the live controls, each in its own try block, so one that fails is logged and the
// rest are still refreshed. The history is rewritten only where RefreshRows returns more than 0.
void ucScanResult::RefreshEveryView(int32_t udeDefendAction) {
  for (ucScanResult* result : LiveResults()) {
    try {
      // A scan whose threats another window acted on writes its history
      // entry again, as after its own toolbar's actions.
      if (result->RefreshRows(udeDefendAction) > 0) result->RecordScanAgain();
      if (result->detail_ && result->detail_->Loaded())
        result->detail_->ShowThreatItem(threat_item::kCurrent);
    } catch (...) {
      basCoreEngine::LogCaught(L"(ScanResult.Refresh)");
    }
  }
}

// Takes the removed items out of the other controls' lists. The control given as from is left to
// handle its own rows, but its detail window is redrawn like the others; a null from means that no
// control is skipped.
void ucScanResult::ThreatsRemoved(const std::vector<ThreatItemRef>& gone,
                                  const ucScanResult* from) {
  for (ucScanResult* result : LiveResults()) {
    try {
      if (result != from) result->DropRowsOf(gone);
      if (result->detail_ && result->detail_->Loaded())
        result->detail_->ShowThreatItem(threat_item::kCurrent);
    } catch (...) {
      basCoreEngine::LogCaught(L"(ScanResult.Refresh)");
    }
  }
}

void ucScanResult::DropRowsOf(const std::vector<ThreatItemRef>& gone) {
  bool dropped = false;
  // Goes from the last row up, so removing a row does not shift those still to be looked at.
  for (int32_t row = lvScanResults.Count() - 1; row >= 0; --row) {
    const ThreatItemRef item = RowItem(row);
    if (!item || std::find(gone.begin(), gone.end(), item) == gone.end()) continue;
    // Must come before ItemRemove: the key is read from the row itself, and afterwards the same
    // index names the next row or none.
    ForgetRowItem(row);
    lvScanResults.ItemRemove(row);
    dropped = true;
  }
  if (dropped) UpdateCount();
}

void ucScanResult::InitProperties() {
  if (created_) return;
  // Set before building, so a call that arrives while the children are being created does not
  // build them twice.
  created_ = true;
  CreateChildren();
}

void ucScanResult::CreateChildren() {
  controls::FontDescription font;
  font.Name = L"Tahoma";
  font.Size = 9;
  SetFont(font);
  auto& host = *Host();
  // 1. The tabs, threat page in front.
  tabItems.Create(host, L"tabItems", 0, 0, ScaleWidth(), ScaleHeight(), nullptr, this);
  tabItems.SetTabFont(font);
  tabItems.SetCoolTabs(controls::kCoolTabsFlat);
  tabItems.AddTab(L"威胁");
  tabItems.AddTab(L"事件");
  tabItems.AddTab(L"统计");
  const Rect page = PageRect(ScaleWidth(), ScaleHeight());
  // Holds references to the members, so one loop can build the three pages alike.
  struct PageParts {
    controls::Surface& frame;
    const wchar_t* frame_name;
    controls::ucToolbar& bar;
    const wchar_t* bar_name;
    controls::ucListView& list;
    const wchar_t* list_name;
  };
  PageParts pages[] = {
      {fraThreats, L"fraThreats", tbThreats, L"tbThreats", lvScanResults, L"lvScanResults"},
      {fraLogs, L"fraLogs", tbLogs, L"tbLogs", lvLogs, L"lvLogs"},
      {fraStatistics, L"fraStatistics", tbStatistics, L"tbStatistics", lvStatistics,
       L"lvStatistics"},
  };
  for (auto& p : pages) {
    p.frame.CreateSurface(hwnd(), this, p.frame_name, page.left, page.top, page.width,
                          page.height);
    p.frame.SetBorderStyle(0);  // frames without border
    // The heights 420 and 450 are only a start; OnResize at the end of this method places the list
    // below the bar's measured height.
    p.bar.Create(host, p.bar_name, 0, 0, page.width, 420, nullptr, &p.frame);
    p.bar.SetFont(font);
    p.list.Create(host, p.list_name, 0, 450, page.width, page.height - 450, nullptr, &p.frame);
    p.list.SetFont(font);
  }
  // 2, 3. The toolbars; captions only on a wide enough screen.
  const int32_t screen =
      ScreenWidthOverride() > 0 ? ScreenWidthOverride() : GetSystemMetrics(SM_CXSCREEN);
  BuildToolbar(tbThreats, ThreatToolbarIcons(), ThreatToolbarButtons(), screen);
  // Hidden rather than left out, so the buttons after them keep the 1-based positions that
  // ThreatCommandCode names. SetCommand can show them again.
  for (int32_t command : {kCmdCheckAll, kCmdUncheckAll, kCmdExport})
    tbThreats.SetButtonVisible(command, false);
  // Its commands outgrow the narrow result of the system-scan page: the
  // last ones go on to a second row rather than past the edge.
  HWND threat_bar = tbThreats.ToolbarWindow();
  SetWindowLongPtrW(threat_bar, GWL_STYLE, GetWindowLongPtrW(threat_bar, GWL_STYLE) | TBSTYLE_WRAPABLE);
  BuildToolbar(tbLogs, LogToolbarIcons(), LogToolbarButtons(), screen);
  BuildToolbar(tbStatistics, StatisticsToolbarIcons(), StatisticsToolbarButtons(), screen);
  tbThreats.SetParentForm(HostWindow());
  // 4. The texts and the detail window.
  confirmation_ = kActionConfirmation;
  file_caption_ = kFileColumnTemplate;
  detail_ = std::make_unique<frmThreatItem>();
  detail_->SetScanResult(this);
  // SetThreatScanMethod may have been called before the detail window existed, so the value kept
  // until now is passed on here.
  detail_->SetThreatScanMethod(scan_method_);
  // The menus come before the events, whose handlers look them up. Page choice and layout come
  // last, when the frames, bars and lists exist.
  BuildMenus();
  ConnectEvents();
  ShowOptions(1);
  OnResize();
}

void ucScanResult::BuildToolbar(controls::ucToolbar& bar, std::span<const int32_t> icons,
                                std::span<const ToolbarButtonSpec> buttons, int32_t screen_width) {
  const int size = 24;
  bar.Initialize(size, true, true, false);
  page_parts::ShareToolbarIcons(bar, {icons.begin(), icons.end()}, size);
  for (const auto& b : buttons)
    bar.AddButton(std::wstring(ButtonCaption(b, screen_width)), b.image, std::wstring(b.tip),
                  b.style, true);
}

void ucScanResult::BuildMenus() {
  // One counter serves the popup and all arrow menus, so an id names a single entry and ShowMenu
  // needs only one map. Separators take no id: the first real entry gets 0x6100 and the next
  // 0x6101, whichever menu it is in.
  UINT next = kFirstMenuId;
  auto add = [&](HMENU menu, const MenuEntrySpec& e) {
    if (e.caption == L"-") {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      return;
    }
    // A hidden entry gets an id and a name too, and is only kept from being appended to the menu.
    const UINT id = next++;
    menu_ids_[std::wstring(e.name)] = id;
    menu_names_[id] = std::wstring(e.name);
    if (!e.hidden) AppendMenuW(menu, MF_STRING, id, std::wstring(e.caption).c_str());
  };
  mnuVirOp = CreatePopupMenu();
  for (const auto& e : ThreatPopupEntries()) add(mnuVirOp, e);
  for (int32_t command = 1; command <= kThreatCommandCount; ++command) {
    const ArrowMenuSpec spec = ThreatArrowMenu(command);
    // Commands without an arrow menu get no map entry; ArrowMenu then returns null for them and
    // the drop-down handler does nothing.
    if (spec.name.empty()) continue;
    HMENU menu = CreatePopupMenu();
    add(menu, spec.first);
    add(menu, spec.second);
    arrow_menus_[command] = menu;
  }
}

HMENU ucScanResult::ArrowMenu(int32_t command) const {
  auto it = arrow_menus_.find(command);
  return it == arrow_menus_.end() ? nullptr : it->second;
}

UINT ucScanResult::MenuId(const std::wstring& name) const {
  auto it = menu_ids_.find(name);
  return it == menu_ids_.end() ? 0 : it->second;
}

// Subscribes the handlers and keeps each connection in connections_. They capture this, so the
// connections must not outlive the control; the destructor clears them.
void ucScanResult::ConnectEvents() {
  auto& keep = connections_;
  keep.push_back(Keep(tabItems.TabClick.Subscribe([this](int32_t tab) { ShowOptions(tab); })));
  keep.push_back(Keep(tbThreats.ButtonClick.Subscribe([this](int32_t b) { RunThreatCommand(b); })));
  keep.push_back(Keep(tbLogs.ButtonClick.Subscribe([this](int32_t b) { RunLogCommand(b); })));
  keep.push_back(
      Keep(tbStatistics.ButtonClick.Subscribe([this](int32_t b) { RunStatisticsCommand(b); })));
  keep.push_back(Keep(tbThreats.ButtonDropDown.Subscribe([this](int32_t b, int32_t x, int32_t y) {
    HMENU menu = ArrowMenu(b);
    if (!menu) return;
    // The toolbar reports the host window's twips.
    POINT pt{static_cast<LONG>(std::lround(x / controls::TwipsPerPixelX())),
             static_cast<LONG>(std::lround(y / controls::TwipsPerPixelY()))};
    // TrackPopupMenu wants screen coordinates. At 15 twips per pixel an x of 1500 twips becomes
    // pixel 100 of the host window, which is then shifted by the window's place on the screen.
    ClientToScreen(HostWindow(), &pt);
    ShowMenu(menu, pt.x, pt.y);
  })));
  keep.push_back(Keep(lvScanResults.ItemCheck.Subscribe([this](int32_t& i) { OnThreatCheck(i); })));
  keep.push_back(Keep(lvScanResults.ItemClick.Subscribe([this](int32_t&) { SetListState(true); })));
  keep.push_back(Keep(lvScanResults.DblClick.Subscribe([this] { ShowThreatInfoEx(); })));
  keep.push_back(
      Keep(lvScanResults.ColumnClick.Subscribe([this](int16_t& c) { OnColumnClick(c); })));
  keep.push_back(Keep(lvScanResults.MouseUp.Subscribe([this](int16_t button, int16_t, float, float) {
    // The cursor position is in screen coordinates: the menu uses it as it is, while the hit test
    // needs it turned into the list's own.
    POINT pt{};
    GetCursorPos(&pt);
    if (button == 1) {
      // A click on a row (the list reports a click on a checked list's
      // unselected row only as a change of its state).
      LVHITTESTINFO hit{};
      hit.pt = pt;
      ScreenToClient(lvScanResults.ListHwnd(), &hit.pt);
      // The hit test returns -1 outside the rows, so a click on empty space leaves the command
      // state unchanged.
      if (SendMessageW(lvScanResults.ListHwnd(), LVM_SUBITEMHITTEST, 0,
                       reinterpret_cast<LPARAM>(&hit)) >= 0)
        SetListState(true);
    } else if (button == 2) {
      ShowMenu(mnuVirOp, pt.x, pt.y);
    }
  })));
  keep.push_back(Keep(lvScanResults.OnSubItemPrePaint.Subscribe(
      [this](int32_t item, int16_t, uint32_t& back, uint32_t& fore, bool& apply) {
        // Rows not handled yet stand out.
        if (lvScanResults.SubItemText(item, kColStatusCode) == L"0")
          apply = basHelper::SetHighlightColors(true, fore, back);
      })));
  keep.push_back(Keep(lvScanResults.OLEDragDrop.Subscribe(
      [this](IDataObject* data, DWORD& effect, int16_t, int16_t, float, float) {
        OnDrop(data, effect);
      })));
}

// TPM_RETURNCMD makes the call wait and return the chosen id instead of sending WM_COMMAND to the
// host window. A dismissed menu returns 0, which is in no map, so nothing runs.
void ucScanResult::ShowMenu(HMENU menu, int x, int y) {
  const UINT id = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0,
                                                   HostWindow(), nullptr));
  auto it = menu_names_.find(id);
  if (it != menu_names_.end()) RunMenuEntry(it->second);
}

// Falls back to the top-level window above this control while the host has no window.
HWND ucScanResult::HostWindow() const {
  return Host() && Host()->hwnd() ? Host()->hwnd() : GetAncestor(hwnd(), GA_ROOT);
}

HWND ucScanResult::MainOwner() const {
  HWND main = MainWindow().hWnd();
  return main ? main : HostWindow();
}

// Once the detail window exists its value counts; scan_method_ answers only before that.
int32_t ucScanResult::ThreatScanMethod() const {
  return detail_ ? detail_->ThreatScanMethod() : scan_method_;
}

// Call this before InitUI if the method is to decide which column widths are remembered: InitList
// forms the lists' names from scan_method_ once, and a later change does not rename them.
void ucScanResult::SetThreatScanMethod(int32_t udeThreatScanMethod) {
  scan_method_ = udeThreatScanMethod;
  if (detail_) detail_->SetThreatScanMethod(udeThreatScanMethod);
}

// Takes the 1-based tab number and ignores any other value. It serves both tab clicks and calls
// from code.
void ucScanResult::ShowOptions(int32_t lTab) {
  controls::Surface* frames[] = {&fraThreats, &fraLogs, &fraStatistics};
  if (lTab < 1 || lTab > 3) return;
  front_page_ = lTab;
  for (int i = 0; i < 3; ++i) {
    if (!frames[i]->hwnd()) continue;
    // The chosen frame is raised and shown where it stands, and the other two are hidden, as all
    // three cover the same area.
    if (i + 1 == lTab)
      SetWindowPos(frames[i]->hwnd(), HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    else
      frames[i]->SetVisible(false);
  }
  // Only moves the strip when it shows another tab, so a click on a tab, which also arrives here,
  // does not select it a second time.
  if (tabItems.TabCount() >= lTab && tabItems.SelectedTab() != lTab) tabItems.SelectTab(lTab, true);
}

void ucScanResult::InitList(controls::ucListView& list, std::span<const ColumnSpec> columns,
                            std::span<const int32_t> icons, bool checks) {
  // 1, 2. The list window, its image lists, icons and columns.
  list.Initialize();
  list.InitializeImageListSmall();
  list.InitializeImageListLarge();
  list.InitializeImageListHeader();
  for (int32_t id : icons) {
    // An icon that cannot be loaded still takes its place through a blank one. Otherwise later
    // images would move down by one and rows would show the wrong picture.
    if (list.ImageListSmall_AddResourceIcon(GetModuleHandleW(nullptr), id) >= 0) continue;
    HICON icon = ResourceIcon(id, 16);
    list.ImageListSmall_AddIcon(icon);
    DestroyIcon(icon);
  }
  // A width of 120 stays 120 pixels at 15 twips per pixel and becomes 180 at 10 twips per pixel
  // (144 DPI). A width of 0 stays 0, so hidden columns remain hidden.
  for (size_t c = 0; c < columns.size(); ++c)
    // The widths are for 96 DPI (15 twips per pixel) and grow with the screen's.
    list.ColumnAdd(static_cast<int16_t>(c), std::wstring(columns[c].caption),
                   static_cast<int16_t>(std::lround(columns[c].width * 15.0 /
                                                    controls::TwipsPerPixelX())));
  // 3. Appearance.
  list.SetViewMode(1);
  list.SetBorderStyle(1);
  list.SetFullRowSelect(true);
  list.SetMultiSelect(true);
  list.SetUnderlineHot(true);
  list.SetOneClickActivate(true);
  list.RaiseSubItemPrePaint = true;
  list.SetCheckBoxes(checks);
  // 4. No header images.
  for (size_t c = 0; c < columns.size(); ++c) list.SetColumnIcon(static_cast<int16_t>(c), -1);
  // 5. Remembered widths per list and scan method.
  list.ClientName = RememberedWidthsName(list.Name(), scan_method_);
  list.ParentForm = HostWindow();
  // 6. Rows are removed through the control's own commands only.
  list.AllowClear = false;
  list.SetCommandState(listview::kCommandClear, false);
}

void ucScanResult::InitUI() {
  // A call before InitProperties returns without setting ui_ready_, so a later call can still do
  // the work.
  if (ui_ready_ || !created_) return;
  ui_ready_ = true;
  InitList(lvScanResults, ThreatColumns(), ThreatListIcons(), true);
  basHelper::AddHeaderArrows(lvScanResults);
  // One entry per column, since the sorting in OnColumnClick is given the column number along with
  // these arrays.
  sort_orders_.assign(ThreatColumns().size(), 0);
  sort_types_.assign(ThreatColumns().size(), 0);
  lvScanResults.AllowListPopupMenu = false;  // its rows get mnuVirOp
  InitList(lvLogs, LogColumns(), LogListIcons(), true);
  lvLogs.AllowSort = false;
  InitList(lvStatistics, StatisticsColumns(), StatisticsListIcons(), false);
  // A row's position is its content kind, so the rows have to stay in the order they are added
  // below.
  lvStatistics.AllowSort = false;
  // 7. Menus and remembered widths.
  for (auto* list : {&lvScanResults, &lvLogs, &lvStatistics}) list->InitUserFunctions();
  // 8. The statistics rows, one per scanned-content kind.
  const auto rows = StatisticsRows();
  for (size_t i = 0; i < rows.size(); ++i)
    lvStatistics.ItemAdd(static_cast<int32_t>(i), std::wstring(rows[i].text), 0,
                         static_cast<int16_t>(i));
  lvScanResults.SetOLEDropMode(1);
  OnResize();
}

// Applies the enable rules to the toolbar and the popup menu together, so that both offer the same
// commands. Where EnabledBy gives nothing, the button or entry keeps the state it had.
void ucScanResult::SetListState(bool blnState) {
  list_state_ = blnState;
  const int32_t rows = lvScanResults.Count();
  const bool loaded = basCoreEngine::IsThreatDBLoaded();
  for (int32_t command = 1; command <= kThreatCommandCount; ++command) {
    if (auto on = EnabledBy(ThreatCommandRule(command), blnState, rows, loaded))
      tbThreats.SetButtonEnabled(command, *on);
  }
  for (const auto& e : ThreatPopupEntries()) {
    const UINT id = MenuId(std::wstring(e.name));
    // Separators were given no id, so they are skipped here.
    if (!id || !mnuVirOp) continue;
    if (auto on = EnabledBy(e.rule, blnState, rows, loaded))
      EnableMenuItem(mnuVirOp, id, MF_BYCOMMAND | (*on ? MF_ENABLED : MF_GRAYED));
  }
}

void ucScanResult::SetThreatItemState(bool blnState) {
  if (detail_) detail_->SetState(blnState);
}

void ucScanResult::UpdateItems() {
  if (detail_) detail_->UpdateItems();
}

bool ucScanResult::ThreatDetailsVisible() const {
  return detail_ && detail_->Loaded() && IsWindowVisible(detail_->hWnd());
}

// An index of 0 keeps the item the detail window already has. The two flags make the first call
// show the window and flash its taskbar button, and a later one show it again only if it was
// hidden.
void ucScanResult::ShowThreatInfo(int32_t lngIndex) {
  if (!detail_) return;
  if (!threat_item::ThreatItemShown()) {
    detail_->Show();
    basHelper::FlashTaskbarButton(detail_->hWnd());
    threat_item::ThreatItemShown() = true;
  }
  if (threat_item::ThreatItemHidden()) detail_->Show();
  if (lngIndex != 0) detail_->SetItemIndex(lngIndex);
  threat_item::ThreatItemHidden() = false;
  detail_->DisplayItem();
}

void ucScanResult::ShowThreatInfoEx() {
  // The current row is asked for only when the list has rows; -1 stands for none, and the detail
  // window then opens with the item it had.
  const int32_t row = lvScanResults.Count() > 0 ? lvScanResults.CurrentItem() : -1;
  if (row >= 0 && detail_) {
    // The row's own item: a position would reach another row's after removals.
    bool listed = false;
    if (ThreatItemRef item = RowItem(row, &listed); item && listed) detail_->SetItem(item);
  }
  ShowThreatInfo(0);
}

void ucScanResult::SetCommand(int32_t udeThreatCommand, bool blnVisible) {
  tbThreats.SetButtonVisible(udeThreatCommand, blnVisible);
  if (created_) LayoutPage(fraThreats, tbThreats, lvScanResults);  // its rows may change
}

// Reads the key from the row's lParam. An empty result means no list window or a row out of range,
// which keeps such cases apart from a key of 0.
std::optional<LPARAM> ucScanResult::RowKey(int32_t row) const {
  HWND list = lvScanResults.ListHwnd();
  if (!list || row < 0 || row >= lvScanResults.Count()) return std::nullopt;
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = row;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  return it.lParam;
}

// Ties an item to a row. A row whose key is not in row_items_ yet gets a new one: with
// next_row_key_ at 5 it takes 5, and the next new row 6. Calling again for the first row finds 5
// and only replaces the item.
void ucScanResult::SetRowItem(int32_t row, ThreatItemRef item) {
  std::optional<LPARAM> key = RowKey(row);
  if (!key) return;
  if (!row_items_.count(*key)) {
    // A key of the row's own, still rising with each row, so sorting by
    // insertion keeps working.
    key = next_row_key_++;
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = row;
    it.lParam = *key;
    SendMessageW(lvScanResults.ListHwnd(), LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  }
  row_items_[*key] = std::move(item);
}

void ucScanResult::ForgetRowItem(int32_t row) {
  if (std::optional<LPARAM> key = RowKey(row)) row_items_.erase(*key);
}

// Returns the row's item, or null when the row is out of range or has none. An item is returned
// even if the found threats no longer contain it; callers that care pass listed, and only then is
// the collection searched.
ThreatItemRef ucScanResult::RowItem(int32_t row, bool* listed) const {
  if (listed) *listed = false;
  const std::optional<LPARAM> key = RowKey(row);
  if (!key) return nullptr;
  auto found = row_items_.find(*key);
  if (found == row_items_.end()) return nullptr;
  if (listed) {
    const auto& collection = basCoreEngine::FoundThreats();
    // The collection counts from 1, and the search stops at the first match.
    for (int32_t i = 1; i <= collection.Count() && !*listed; ++i)
      *listed = collection.Item(i) == found->second;
  }
  return found->second;
}

void ucScanResult::OnThreatCheck(int32_t item) {
  // Checking the selected rows raises this event for them as well. spreading_ stops those from
  // starting the work again, and bulk_check_ does the same while a toolbar command sets the whole
  // list.
  if (bulk_check_ || spreading_) return;
  // The selected rows follow the row whose check changed.
  spreading_ = true;
  basHelper::SetSelectedItemsChecked(lvScanResults, lvScanResults.ItemChecked(item));
  spreading_ = false;
}

// Sorting moves the rows but each keeps its key, so RowItem still finds the right item afterwards.
void ucScanResult::OnColumnClick(int16_t column) {
  basHelper::SortListViewByColumn(lvScanResults, sort_orders_, column, sort_types_, true);
}

void ucScanResult::OnDrop(IDataObject* data, DWORD& effect) {
  DropPaths(DropFileList(data), effect);
}

// Sends each path on as an event, SearchPath for a folder and AddFile for a file. Paths whose
// attributes cannot be read, such as files already gone, are passed over and the rest go on.
void ucScanResult::DropPaths(const std::vector<std::wstring>& paths, DWORD& effect) {
  for (const auto& path : paths) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      SearchPath.Raise(path);
    } else {
      bool cancel = false;  // the answer does not end the drop
      AddFile.Raise(path, 7, cancel);
    }
  }
  // Tells the drag source that nothing was moved, so it has no reason to remove its own files.
  effect = DROPEFFECT_NONE;
}

void ucScanResult::Locate() {
  const int32_t row = lvScanResults.Count() > 0 ? lvScanResults.CurrentItem() : -1;
  if (row < 0) return;
  bool listed = false;
  ThreatItemRef item = RowItem(row, &listed);
  // Without an item, or with an item that has no path, the path is put together from the row's
  // texts: folder "C:\Temp" and file "a.exe" give "C:\Temp\a.exe".
  const std::wstring file = item && !item->File.empty()
                                ? item->File
                                : lvScanResults.SubItemText(row, kColFolder) + L"\\" +
                                      lvScanResults.SubItemText(row, kColFile);
  basHelper::ShowInExplorer(file);
}

void ucScanResult::WebQuery() {
  const int32_t row = lvScanResults.Count() > 0 ? lvScanResults.CurrentItem() : -1;
  if (row < 0) return;
  basHelper::SearchWeb(lvScanResults.SubItemText(row, kColThreat));
}

void ucScanResult::Find(controls::ucListView& list, HWND owner) {
  // The list opens its search for its parent form.
  HWND kept = list.ParentForm;
  list.ParentForm = owner;
  list.ShowSearch();
  // The owner is only borrowed for the search; the list goes back to the parent form it had.
  list.ParentForm = kept;
}

void ucScanResult::RemoveCheckedLogs() {
  ApplyHeldUpdates();
  // From the last row up, so a removal does not make the loop skip the row that moves into its
  // place.
  for (int32_t i = lvLogs.Count() - 1; i >= 0; --i)
    if (lvLogs.ItemChecked(i)) lvLogs.ItemRemove(i);
}

void ucScanResult::RunThreatCommand(int32_t command) {
  switch (command) {
    case kCmdAdd:
      AddFiles();
      break;
    case kCmdReport:
      ShowThreatInfoEx();
      break;
    case kCmdLocate:
      Locate();
      break;
    case kCmdWebQuery:
      WebQuery();
      break;
    case kCmdFind:
      Find(lvScanResults, MainOwner());
      break;
    case kCmdCheckAll:
    case kCmdUncheckAll:
      // While this is set OnThreatCheck returns at once, so the checks being set row by row are
      // not copied to the selected rows each time.
      bulk_check_ = true;
      basHelper::SetAllItemsChecked(lvScanResults, command == kCmdCheckAll);
      bulk_check_ = false;
      break;
    // DefendThreats has its own action numbers, 1 to 4, for commands 10 to 13. Its second argument
    // is false here as in the entries for checked rows; the arrow menus' entries for all rows pass
    // true.
    case kCmdClean:
      DefendThreats(1, false);
      break;
    case kCmdDelete:
      DefendThreats(2, false);
      break;
    case kCmdQuarantine:
      DefendThreats(3, false);
      break;
    case kCmdIgnore:
      DefendThreats(4, false);
      break;
    case kCmdDiscard:
      ConfirmDiscardThreats(false);
      break;
    case kCmdTrust:
      TrustThreats(false);
      break;
    default:
      break;  // the export button and the separator do nothing
  }
}

void ucScanResult::RunMenuEntry(const std::wstring& name) {
  // Built once and shared by all controls, so the actions take the control as an argument instead
  // of capturing one. The keys must match the names in the menu tables, as a name not found here
  // does nothing.
  static const std::map<std::wstring, std::function<void(ucScanResult&)>> kActions = {
      {L"mnuVirOpReport", [](ucScanResult& s) { s.ShowThreatInfoEx(); }},
      {L"mnuVirOpLocate", [](ucScanResult& s) { s.Locate(); }},
      {L"mnuVirOpViewInfo", [](ucScanResult& s) { s.WebQuery(); }},
      {L"mnuVirOpCheckAll",
       [](ucScanResult& s) { basHelper::SetAllItemsChecked(s.lvScanResults, true); }},
      {L"mnuVirOpUnCheckAll",
       [](ucScanResult& s) { basHelper::SetAllItemsChecked(s.lvScanResults, false); }},
      {L"mnuVirOpCheckReverse", [](ucScanResult& s) { basHelper::InvertItemChecks(s.lvScanResults); }},
      {L"mnuVirOpQuarantineChecked", [](ucScanResult& s) { s.DefendThreats(3, false); }},
      {L"mnuVirOpRemoveChecked", [](ucScanResult& s) { s.DefendThreats(1, false); }},
      {L"mnuVirOpDeleteChecked", [](ucScanResult& s) { s.DefendThreats(2, false); }},
      {L"mnuVirOpIgnoreChecked", [](ucScanResult& s) { s.DefendThreats(4, false); }},
      {L"mnuVirOpAddToExcludeChecked", [](ucScanResult& s) { s.TrustThreats(false); }},
      {L"mnuVirOpClearChecked", [](ucScanResult& s) { s.ConfirmDiscardThreats(false); }},
      {L"mnuVirOpReportUnknown", [](ucScanResult& s) { s.ReportThreats(false); }},
      {L"mnuVirOpReportChecked", [](ucScanResult& s) { s.ReportThreats(true); }},
      {L"mnuVirOpExport",
       [](ucScanResult& s) {
         basHelper::ShowExportDialog(s.lvScanResults, s.MainOwner(), false, L"Threats", L"Threat");
       }},
      {L"mnuPopupAddFiles", [](ucScanResult& s) { s.AddFiles(); }},
      {L"mnuPopupAddFolder", [](ucScanResult& s) { s.AddFolder(); }},
      {L"mnuPopupCleanCurrent", [](ucScanResult& s) { s.DefendThreats(1, false); }},
      {L"mnuPopupCleanAll", [](ucScanResult& s) { s.DefendThreats(1, true); }},
      {L"mnuPopupDeleteCurrent", [](ucScanResult& s) { s.DefendThreats(2, false); }},
      {L"mnuPopupDeleteAll", [](ucScanResult& s) { s.DefendThreats(2, true); }},
      {L"mnuPopupQuarantineCurrent", [](ucScanResult& s) { s.DefendThreats(3, false); }},
      {L"mnuPopupQuarantineAll", [](ucScanResult& s) { s.DefendThreats(3, true); }},
      {L"mnuPopupIgnoreChecked", [](ucScanResult& s) { s.DefendThreats(4, false); }},
      {L"mnuPopupIgnoreAll", [](ucScanResult& s) { s.DefendThreats(4, true); }},
      {L"mnuPopupClearListChecked", [](ucScanResult& s) { s.ConfirmDiscardThreats(false); }},
      {L"mnuPopupClearListAll", [](ucScanResult& s) { s.ConfirmDiscardThreats(true); }},
      {L"mnuPopupAddToExcludeChecked", [](ucScanResult& s) { s.TrustThreats(false); }},
      {L"mnuPopupAddToExcludeAll", [](ucScanResult& s) { s.TrustThreats(true); }},
  };
  auto it = kActions.find(name);
  if (it != kActions.end()) it->second(*this);
}

void ucScanResult::RunLogCommand(int32_t command) {
  // The user's commands see the log and the statistics as they stand.
  ApplyHeldUpdates();
  switch (command) {
    case 1:
      Find(lvLogs, HostWindow());
      break;
    case 2:
    case 3:
      basHelper::SetAllItemsChecked(lvLogs, command == 2);
      break;
    case 4:
      basHelper::ShowExportDialog(lvLogs, HostWindow(), false, L"Logs", L"Log");
      break;
    case 6:
      RemoveCheckedLogs();
      break;
    default:
      break;
  }
}

void ucScanResult::RunStatisticsCommand(int32_t command) {
  // A find or export during a run reads the log and the counts as they are.
  ApplyHeldUpdates();
  FlushStatistics();
  if (command == 1) Find(lvStatistics, MainOwner());
  if (command == 2)
    basHelper::ShowExportDialog(lvStatistics, MainOwner(), false, L"AllStatistics", L"Statistics");
}

// Works from the outside in: the frame is sized first, the bar is then measured at the frame's new
// width, and the list gets what is left below it. When the bar wraps to a second row, the list
// starts lower and is shorter.
void ucScanResult::LayoutPage(controls::Surface& frame, controls::ucToolbar& bar,
                              controls::ucListView& list) {
  const Rect page = PageRect(tabItems.Width(), tabItems.Height());
  if (!frame.hwnd()) return;
  frame.Move(page.left, page.top, page.width, page.height);
  // The bar as high as its rows at the frame's width (the threats' bar wraps).
  const float bar_height =
      bar.hwnd() ? frame.FromPixelsY(page_parts::PlaceToolbar(bar, frame.ToPixelsX(frame.ScaleWidth())))
                 : bar.Height();
  const Rect rc = ListRect(frame.ScaleWidth(), frame.ScaleHeight(), 0, bar_height);
  // With no height left the list keeps its old place and size instead of getting a zero or
  // negative one.
  if (list.hwnd() && rc.height > 0) list.Move(rc.left, rc.top, rc.width, rc.height);
}

void ucScanResult::OnResize() {
  // Size changes can arrive before the children exist; CreateChildren calls this itself once they
  // do.
  if (!created_ || !tabItems.hwnd()) return;
  // Each step on its own: a failing one leaves the others to run.
  tabItems.Move(0, 0, ScaleWidth(), ScaleHeight());
  // The pages follow the tab strip, because LayoutPage takes their area from the strip's new size.
  LayoutPage(fraThreats, tbThreats, lvScanResults);
  LayoutPage(fraLogs, tbLogs, lvLogs);
  LayoutPage(fraStatistics, tbStatistics, lvStatistics);
}
