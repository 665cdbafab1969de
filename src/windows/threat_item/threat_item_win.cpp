/*
 * Drives the threat detail window over the shared collection that FoundThreats returns. Toolbar
 * clicks, arrow menus and the two lists come in through ClickButton, RunArrowEntry and FormProc.
 * Stepping ends in ShowThreatItem, which settles position_, takes current_ from it, fills the
 * boxes and lets SetState adjust the commands; defend actions end in PerformAction, which runs
 * them, informs the owner or the pages and then shows a threat again. Since an action can take the
 * window away while it runs, Loaded is asked again before the controls are used.
 */
#include <commctrl.h>

#include <vector>

#include "actions/auto_action_lists.h"
#include "actions/exclusions.h"
#include "actions/quarantines.h"
#include "actions/threat_action.h"
#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "controls/edit/key_filter.h"
#include "controls/edit/select_all.h"
#include "controls/headers/header_banner.h"
#include "controls/images/picture.h"
#include "controls/toolbar/toolbar.h"
#include "detection/threat_names.h"
#include "foundation/error_log.h"
#include "startup/command_line.h"
#include "startup/scan_settings_store.h"
#include "windows/export/dialog_common.h"
#include "windows/helpers/form_parts.h"
#include "windows/helpers/shell_commands.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/app_run_state.h"
#include "windows/main/main_window_services.h"
#include "windows/page_parts/page_parts.h"
#include "windows/page_parts/record_dialog.h"
#include "windows/scan_result/report_threat_files.h"
#include "windows/scan_result/scan_result.h"
#include "windows/threat_item/threat_item.h"
#include "windows/threat_item/threat_item_view.h"

namespace threat_item {
namespace {

constexpr wchar_t kClass[] = L"KorvantaThreatItem";
constexpr float kFormWidth = 8235, kFormHeight = 6585;
constexpr float kBannerHeight = 735, kToolbarTop = 735, kToolbarHeight = 495;
constexpr int kMainIcon = 1, kLogoIcon = 115;
constexpr COLORREF kRed = RGB(255, 0, 0), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);
constexpr UINT kMenuCurrent = 1, kMenuAll = 2;
constexpr int kIdAutoActions = 201, kIdItems = 202;

// The layout: one row per box, in twips (left, top, width, height).
using record_dialog::BoxSpec;
// Both columns end on one edge: a wide box at 1230 + 6890 = 8120 and a right-hand box at 5430 +
// 2690 = 8120, below the form width of 8235. A left-hand box ends at 1230 + 3030 = 4260, clear of
// the right labels at 4380.
constexpr float kLabelWidth = 1000, kLeft = 120, kBoxLeft = 1230, kRightLabel = 4380,
                kRightBox = 5430, kLine = 300;
constexpr BoxSpec kBoxes[] = {
    {L"威胁对象：", L"txtFileName", kLeft, kBoxLeft, 1440, 6890, 615, true},
    {L"威胁名称：", L"txtThreatName", kLeft, kBoxLeft, 2160, 6890, kLine, false},
    {L"威胁性质：", L"txtThreatType", kLeft, kBoxLeft, 2640, 3030, kLine, false},
    {L"状态：", L"txtThreatStatus", kRightLabel, kRightBox, 2640, 2690, kLine, false},
    {L"扫描方式：", L"txtScanMethod", kLeft, kBoxLeft, 3120, 3030, kLine, false},
    {L"扫描时间：", L"txtScannedTime", kRightLabel, kRightBox, 3120, 2690, kLine, false},
    {L"对象大小：", L"txtFileSize", kLeft, kBoxLeft, 3600, 3030, kLine, false},
    {L"对象类型：", L"txtFileType", kRightLabel, kRightBox, 3600, 2690, kLine, false},
    {L"详细信息：", L"txtFullInfo", kLeft, kBoxLeft, 4080, 6890, 735, true},
    {L"说明：", L"txtDescription", kLeft, kBoxLeft, 4920, 6890, 975, true},
};

using record_dialog::ButtonSpec;
// Addressed by index from the last value of each row in kButtons, so a picture put in the middle
// shifts the ones after it.
constexpr int32_t kIcons[] = {330, 331, 332, 333, 138, 130, 149, 135, 129, 159, 334};
// Row n must stay button n of ThreatItemButton, with the separators in rows 5 and 12 counted. The
// close button in row 13 therefore takes picture 10, because the two separators use none.
constexpr ButtonSpec kButtons[] = {
    {L"", L"前一个", controls::kToolbarButton, 0},
    {L"", L"后一个", controls::kToolbarButton, 1},
    {L"", L"打开浏览器定位该威胁", controls::kToolbarButton, 2},
    {L"", L"窗口置顶", controls::kToolbarCheck, 3},
    {L"", L"", controls::kToolbarSeparator, -1},
    {L"上报", L"上报该威胁", controls::kToolbarButton, 4},
    {L"清理", L"", controls::kToolbarDropDown, 5},
    {L"删除", L"直接删除", controls::kToolbarDropDown, 6},
    {L"隔离", L"", controls::kToolbarDropDown, 7},
    {L"", L"忽略", controls::kToolbarButton, 8},
    {L"", L"添加到信任区域", controls::kToolbarButton, 9},
    {L"", L"", controls::kToolbarSeparator, -1},
    {L"", L"关闭本窗口", controls::kToolbarButton, 10},
};
struct ArrowSpec {
  int32_t button;
  const wchar_t *current, *all;
};
// Build makes one menu for each row in this order, and ArrowMenu finds a menu by the row's index.
constexpr ArrowSpec kArrows[] = {
    {kButtonClean, L"清除当前(&C)", L"清除所有(&A)"},
    {kButtonDelete, L"直接删除当前(&C)", L"直接删除所有(&A)"},
    {kButtonQuarantine, L"隔离当前(&C)", L"隔离所有(&A)"},
};

// 0 stands for a button without a defend action here; RunArrowEntry then does nothing.
int32_t ActionOfButton(int32_t button) {
  switch (button) {
    case kButtonClean: return basCoreEngine::kActionClean;
    case kButtonDelete: return basCoreEngine::kActionDelete;
    case kButtonQuarantine: return basCoreEngine::kActionQuarantine;
    default: return 0;
  }
}

// Calling an empty std::function throws, so a page that was never hooked up is passed over here.
void Call(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

// The destructor frees what Windows does not free by itself: popup menus attached to no window and
// the status brush. After that the members go in reverse order, so both connections end before the
// toolbar whose events they listen to.
struct frmThreatItem::Parts {
  HWND form = nullptr;
  controls::OwnedFont font;
  controls::ControlHost host;
  ucHeader hdrMain;
  controls::ucToolbar tbCommands;
  std::vector<std::pair<std::wstring, HWND>> boxes;
  HWND cboAutoActions = nullptr, cboItems = nullptr, lblCount = nullptr, lblAuto = nullptr;
  HBRUSH status_brush = nullptr;
  std::vector<HMENU> menus;
  Event<int32_t>::Connection click;
  Event<int32_t, int32_t, int32_t>::Connection drop_down;
  ~Parts() {
    for (HMENU m : menus) DestroyMenu(m);
    if (status_brush) DeleteObject(status_brush);
  }
};

void ScanResultOwner::ThreatsActedOn(int32_t udeDefendAction, int32_t lngHandled) {
  result_.ThreatsActedOn(udeDefendAction, lngHandled);
}

// One object for the whole program, made on the first call and handed out by reference so that the
// caller can fill in its members.
PageRefreshes& Refreshes() {
  static PageRefreshes refreshes;
  return refreshes;
}

bool& ThreatItemShown() {
  static bool shown = false;
  return shown;
}
bool& ThreatItemHidden() {
  static bool hidden = false;
  return hidden;
}

frmThreatItem::frmThreatItem() = default;
// The window keeps a pointer to this object in its user data, so it has to go before the object
// does.
frmThreatItem::~frmThreatItem() { Unload(); }

void frmThreatItem::SetScanResult(ucScanResult* result) {
  // owner_ points into result_owner_, so both change together; otherwise owner_ would be left
  // pointing at the adapter just replaced. A null result clears both, also an owner given through
  // SetOwner.
  result_owner_ = result ? std::make_unique<ScanResultOwner>(*result) : nullptr;
  owner_ = result_owner_.get();
}

bool frmThreatItem::Loaded() const { return parts_ && IsWindow(parts_->form); }
HWND frmThreatItem::hWnd() const { return Loaded() ? parts_->form : nullptr; }
controls::ucToolbar* frmThreatItem::tbCommands() { return Loaded() ? &parts_->tbCommands : nullptr; }
ucHeader* frmThreatItem::hdrMain() { return Loaded() ? &parts_->hdrMain : nullptr; }

bool frmThreatItem::Load() {
  if (Loaded()) return true;
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  HWND form = list_dialogs::OpenForm(kClass, FormProc, style, WS_EX_CONTROLPARENT, kFormWidth,
                                     kFormHeight, nullptr, this);
  if (!form) return false;
  // Parts must exist before ShowThreatItemEx runs below: that path calls Load again, which returns
  // at once because Loaded is already true.
  form_parts::Make(parts_, form);
  // An earlier window may have been unloaded with its commands off. SetState acts on changes, so a
  // stale false would leave the new window's commands enabled when there are no threats.
  command_state_ = true;
  try {
    Build();
    ShowThreatItemEx();
    basHelper::SetTopMost(form, parts_->tbCommands.ButtonChecked(kButtonTopMost));
  } catch (...) {
    basCoreEngine::LogCaught(L"(Threat.Load)");
  }
  return true;
}

void frmThreatItem::Build() {
  Parts& p = *parts_;
  HWND form = p.form;
  list_dialogs::SetCaption(form, basDefender::GetAppTitle(), kMainIcon);
  p.font = list_dialogs::MakeDialogFont(form);

  record_dialog::MakeBanner(p.host, p.hdrMain, kFormWidth, kBannerHeight, kLogoIcon);
  // The title is chosen while the window is built. A later SetThreatScanMethod changes the
  // settings PerformAction picks, but not this text.
  p.hdrMain.SetTitle(scan_method_ == 1 ? L"实时保护" : L"系统扫描");
  p.hdrMain.SetDescripton(kThreatFound);
  p.hdrMain.SetDescriptonFont(L"255");

  controls::ucToolbar& bar = p.tbCommands;
  // Each button as wide as its picture and caption, so all thirteen fit.
  record_dialog::MakeToolbar(p.host, bar, kToolbarTop, kFormWidth, kToolbarHeight,
                             {std::begin(kIcons), std::end(kIcons)},
                             {std::begin(kButtons), std::end(kButtons)});
  for (const ArrowSpec& a : kArrows) {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kMenuCurrent, a.current);
    AppendMenuW(menu, MF_STRING, kMenuAll, a.all);
    p.menus.push_back(menu);
  }
  // Both connections are stored in Parts, so the handlers, which capture this, end with the
  // window.
  p.click = bar.ButtonClick.Subscribe([this](int32_t button) { ClickButton(button); });
  p.drop_down = record_dialog::LinkButtonMenus(
      bar, p.form, [this](int32_t button) { return ArrowMenu(button); },
      [this](int32_t button, UINT id) {
        // Any other id is ignored, so no action runs without one of the two entries.
        if (id == kMenuCurrent || id == kMenuAll) RunArrowEntry(button, id == kMenuAll);
      });

  auto child = [&](const wchar_t* cls, const std::wstring& text, DWORD style, float l, float t,
                   float w, float h, const std::wstring& name, int id = 0) {
    return list_dialogs::MakeChild(form, cls, text, style, l, t, w, h, p.font, name, id);
  };
  p.boxes = record_dialog::MakeBoxes(form, p.font, {std::begin(kBoxes), std::end(kBoxes)},
                                     kLabelWidth, kLine);
  p.lblAuto = child(L"STATIC", L"以后再遇到这种情况，自动(&A)", SS_LEFT, kLeft, 6120, 2700, kLine,
                    L"lblAutoAction");
  p.cboAutoActions = child(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 2880,
                           6060, 1500, 1800, L"cboAutoActions", kIdAutoActions);
  // Five entries, 0 to 4, added in order so that the list index equals the action number;
  // ShowThreatItem and SelectAutoAction both rely on that. The temporary string lives until
  // SendMessageW returns.
  for (int32_t a = 0; a <= 4; ++a)
    SendMessageW(p.cboAutoActions, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(basCoreEngine::GetDefendActionName(a).c_str()));
  SendMessageW(p.cboAutoActions, CB_SETCURSEL, 0, 0);
  p.cboItems = child(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 5430, 6060,
                     1100, 2400, L"cboItems", kIdItems);
  p.lblCount = child(L"STATIC", kNoRecords, SS_LEFT, 6650, 6120, 1500, kLine, L"lblCount");
  // System colours hold until a threat with ColourStatus set brings its own.
  status_back_ = GetSysColor(COLOR_BTNFACE);
  status_fore_ = GetSysColor(COLOR_WINDOWTEXT);
}

// The menu stays the property of Parts, so the caller must not destroy it. The size test covers a
// Build that stopped before every menu was made.
HMENU frmThreatItem::ArrowMenu(int32_t button) const {
  if (!Loaded()) return nullptr;
  for (size_t i = 0; i < std::size(kArrows); ++i)
    if (kArrows[i].button == button && i < parts_->menus.size()) return parts_->menus[i];
  return nullptr;
}

// Null stands for an unknown name as well as for a window not loaded; SetBox then does nothing and
// BoxText gives an empty text.
HWND frmThreatItem::Control(const std::wstring& name) const {
  if (!Loaded()) return nullptr;
  const Parts& p = *parts_;
  for (const auto& [n, h] : p.boxes)
    if (n == name) return h;
  if (name == L"cboAutoActions") return p.cboAutoActions;
  if (name == L"cboItems") return p.cboItems;
  if (name == L"lblCount") return p.lblCount;
  return nullptr;
}

std::wstring frmThreatItem::BoxText(const std::wstring& name) const {
  HWND h = Control(name);
  return h ? page_parts::WindowText(h) : L"";
}
std::wstring frmThreatItem::CountText() const { return BoxText(L"lblCount"); }

void frmThreatItem::SetBox(const std::wstring& name, const std::wstring& text) {
  if (HWND h = Control(name)) SetWindowTextW(h, text.c_str());
}

void frmThreatItem::Show() {
  if (!Load()) return;
  ShowWindow(parts_->form, SW_SHOWNOACTIVATE);
  ThreatItemShown() = true;
  ThreatItemHidden() = false;
}

void frmThreatItem::Hide() {
  if (Loaded()) ShowWindow(parts_->form, SW_HIDE);
  // Set even when no window is loaded, so the flag records the request rather than a visible
  // change.
  ThreatItemHidden() = true;
}

void frmThreatItem::Close() {
  if (!Loaded()) return;
  if (!AppRunState().ProgramUpdatePending) {
    Hide();
    return;
  }
  Unload();
}

void frmThreatItem::Unload() {
  if (!list_dialogs::DropParts(parts_)) return;
  // threat_index_ is left alone, so the next Load returns to the same position, clamped to the
  // count of that time.
  current_.reset();
  position_ = 0;
  ThreatItemShown() = false;
}

// Translates an item into its 1-based position and shows nothing yet. An item that is not in the
// collection leaves the index as it was; if it were listed twice, the later position would win.
void frmThreatItem::SetItem(const ThreatItemRef& item) {
  const ThreatCollection& all = basCoreEngine::FoundThreats();
  for (int32_t i = 1; i <= all.Count(); ++i)
    if (all.Item(i) == item) threat_index_ = i;
}

// The two zeros differ: a threat_index_ of 0 means none chosen and leads to the last threat, while
// a request of 0 means the first.
void frmThreatItem::ShowThreatItemEx() { ShowThreatItem(threat_index_ == 0 ? kLast : threat_index_); }

void frmThreatItem::ShowThreatItem(int32_t request) {
  if (!Load()) return;
  Parts& p = *parts_;
  // While this is set, SelectAutoAction returns at once, so filling the list cannot be stored as
  // the user's choice. The catch below makes sure an exception does not skip the reset at the end.
  filling_ = true;
  try {
    const ThreatCollection& all = basCoreEngine::FoundThreats();
    const int32_t count = all.Count();
    if (count < 1) {
      current_.reset();
      SendMessageW(p.cboAutoActions, CB_SETCURSEL, 0, 0);
      // With the list empty, UpdateItems returns early and adds no lone number to it.
      SendMessageW(p.cboItems, CB_RESETCONTENT, 0, 0);
      SetWindowTextW(p.lblCount, kNoRecords);
      p.hdrMain.SetDescripton(kNoThreat);
      p.hdrMain.SetDescriptonFont(L"0");
      // Must come before SetState, which derives the previous and next buttons from position_.
      position_ = 0;
      SetState(false);
    } else {
      position_ = ResolvePosition(request, position_, count);
      // The settled position is written back, so showing the window again by ShowThreatItemEx
      // stays on this threat.
      threat_index_ = position_;
      current_ = all.Item(position_);
      const ThreatTexts t = DescribeThreat(*current_);
      p.hdrMain.SetDescripton(kThreatFound);
      p.hdrMain.SetDescriptonFont(L"255");
      SetBox(L"txtFileName", t.Object);
      SetBox(L"txtFileSize", t.Size);
      SetBox(L"txtFileType", t.Kind);
      SetBox(L"txtFullInfo", t.FullInfo);
      SetBox(L"txtScannedTime", t.ScannedTime);
      SetBox(L"txtThreatName", t.ThreatName);
      SetBox(L"txtThreatType", t.ThreatType);
      SetBox(L"txtScanMethod", t.ScanMethod);
      if (t.ColourStatus) {
        status_back_ = t.StatusAlarm ? kRed : kWhite;
        status_fore_ = t.StatusAlarm ? kWhite : kBlack;
      }
      SetBox(L"txtThreatStatus", t.Status);
      // The colours are applied when the box is painted, so it has to be repainted even if its
      // text is the same as before.
      InvalidateRect(Control(L"txtThreatStatus"), nullptr, TRUE);
      SetBox(L"txtDescription", t.Description);
      // A value outside 0 to 4 has no entry in the list and shows as entry 0.
      SendMessageW(p.cboAutoActions, CB_SETCURSEL,
                   current_->AutoAction >= 0 && current_->AutoAction <= 4 ? current_->AutoAction : 0,
                   0);
      // Set for each threat, because SetState applies the report rule just when the commands go
      // from off to on; stepping between two threats would otherwise keep the first one's state.
      p.tbCommands.SetButtonEnabled(kButtonReport, t.ReportEnabled);
      SetState(true);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(ShowThreatItem)");
  }
  filling_ = false;
}

// Needs parts_, which SetState has checked before calling. Without a current threat the button
// goes off and nothing is dereferenced.
void frmThreatItem::ApplyReportRule() {
  parts_->tbCommands.SetButtonEnabled(kButtonReport,
                                      current_ && DescribeThreat(*current_).ReportEnabled);
}

void frmThreatItem::SetState(bool blnState) {
  if (!Loaded()) return;
  Parts& p = *parts_;
  try {
    const int32_t count = basCoreEngine::FoundThreats().Count();
    // The report rule is passed as false because just Previous and Next are read from the result;
    // the report button is handled below.
    const CommandStates states = StatesFor(position_, count, blnState, false);
    controls::ucToolbar& bar = p.tbCommands;
    bar.SetButtonEnabled(kButtonPrevious, states.Previous);
    // Stepping from one threat to the next leaves command_state_ true and skips this block, so the
    // report state set by ShowThreatItem survives.
    if (blnState != command_state_) {
      for (int32_t b : {kButtonLocate, kButtonClean, kButtonDelete, kButtonQuarantine})
        bar.SetButtonEnabled(b, blnState);
      EnableWindow(p.cboAutoActions, blnState);
      EnableWindow(p.cboItems, blnState);
      if (blnState)
        ApplyReportRule();
      else
        bar.SetButtonEnabled(kButtonReport, false);
      command_state_ = blnState;
    }
    bar.SetButtonEnabled(kButtonNext, states.Next);
    // In an empty collection position_ is 0 and the list index would be -1, so the list and the
    // count text are left alone. Position 4 selects index 3.
    if (count > 0) {
      // The chooser counts from 1, as the position does; the next number is
      // put in when the position reaches its last.
      record_dialog::ChooseNumber(p.cboItems, position_ - 1, count, position_);
      SetWindowTextW(p.lblCount, threat_item::CountText(count).c_str());
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(SetState)");
  }
}

// Brings the position list up to a grown collection without showing another threat. It adds the
// new count as a single entry: a list ending in 5 with 8 threats gets 8, not 6 and 7, which is why
// SelectPosition reads an entry's text.
void frmThreatItem::UpdateItems() {
  if (!Loaded()) return;
  HWND list = parts_->cboItems;
  const int32_t entries = static_cast<int32_t>(SendMessageW(list, CB_GETCOUNT, 0, 0));
  if (entries < 1) return;
  const int32_t count = basCoreEngine::FoundThreats().Count();
  wchar_t last[16] = L"";
  // The buffer holds 15 characters and the closing zero, so a text of 15 or more is not fetched
  // and counts as different.
  if (SendMessageW(list, CB_GETLBTEXTLEN, entries - 1, 0) < 15)
    SendMessageW(list, CB_GETLBTEXT, entries - 1, reinterpret_cast<LPARAM>(last));
  if (std::to_wstring(count) != last)
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_wstring(count).c_str()));
}

void frmThreatItem::ClickButton(int32_t button) {
  if (!Loaded()) return;
  switch (button) {
    case kButtonPrevious: ShowThreatItem(kPrevious); break;
    case kButtonNext: ShowThreatItem(kNext); break;
    case kButtonLocate: Locate(); break;
    case kButtonTopMost:
      // The button is a check button, so its own state says whether the window goes on top or
      // back.
      basHelper::SetTopMost(parts_->form, parts_->tbCommands.ButtonChecked(kButtonTopMost));
      break;
    case kButtonReport: Report(); break;
    // A plain click on these three acts on the shown threat; their arrow menus come in through
    // RunArrowEntry and can take all.
    case kButtonClean:
    case kButtonDelete:
    case kButtonQuarantine: PerformAction(ActionOfButton(button), false); break;
    case kButtonIgnore: PerformAction(basCoreEngine::kActionIgnore, false); break;
    case kButtonTrust: Trust(); break;
    case kButtonClose: Unload(); break;
    default: break;
  }
}

void frmThreatItem::RunArrowEntry(int32_t button, bool all) {
  if (const int32_t action = ActionOfButton(button)) PerformAction(action, all);
}

void frmThreatItem::PerformAction(int32_t action, bool all) {
  // Acting on all threats needs no shown one, so current_ may be empty then.
  if (!Loaded() || (!all && !current_)) return;
  basHelper::ShowBusyCursor(parts_->hdrMain);
  try {
    // A scan method other than 0 or 1 keeps these zeroed settings.
    ScanSettingsRecord settings{};
    if (scan_method_ == 0) settings = basDefender::SystemScanSettings();
    if (scan_method_ == 1) settings = basDefender::RealtimeShieldSettings();
    // The items are gathered before any action runs, so the loop does not depend on positions that
    // could shift meanwhile. For all threats they run from the last to the first.
    std::vector<ThreatItemRef> targets;
    ThreatCollection& collection = basCoreEngine::FoundThreats();
    if (all) {
      for (int32_t i = collection.Count(); i >= 1; --i) targets.push_back(collection.Item(i));
    } else {
      targets.push_back(current_);
    }
    const uintptr_t owner = reinterpret_cast<uintptr_t>(parts_->form);
    int32_t handled = 0;
    for (const ThreatItemRef& item : targets) {
      if (!item) continue;
      std::wstring result;
      bool done = false, success = false;
      // An ignored threat stays listed, handled, as the list's 忽略 leaves
      // it: every window then counts it alike.
      basCoreEngine::DefendThreatActionEx(*item, action, result, settings, done, success, owner);
      // An action put off counts as handled as well: done with Pending set adds one even without
      // success, done with neither adds nothing.
      if (done && (success || item->Pending)) ++handled;
      if (!Loaded()) return;  // the action's questions let the window go
    }
    const PageRefreshes& r = Refreshes();
    // A quarantine adds its record, a clean or a delete its backup's.
    if (action == basCoreEngine::kActionQuarantine || action == basCoreEngine::kActionClean ||
        action == basCoreEngine::kActionDelete) {
      Call(r.QuarantineCount);
      Call(r.QuarantineList);
    }
    // The rows and counts of every window, and the owner's record of the
    // actions (its history entry), as after its toolbar's.
    if (owner_)
      owner_->ThreatsActedOn(action, handled);
    else
      Call(r.HistoryList);
    // The owner's handler or a page's refresh may have closed the window too.
    if (!Loaded()) return;
    if (all) {
      position_ = 0;
      ShowThreatItem(kFirst);
    } else {
      // The position is kept, not the item. If the collection shrank from 5 to 4 while 5 was
      // shown, ResolvePosition brings it to 4.
      ShowThreatItem(position_ < 1 ? kFirst : position_);
    }
    modified_ = true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Threat.PerformAction)");
  }
  // Reached after success and after a caught exception, so the busy cursor does not stay. The
  // banner belongs to parts_, hence the test.
  if (Loaded()) basHelper::ShowNormalCursor(parts_->hdrMain);
}

void frmThreatItem::Locate() {
  // A threat found in a text has no file to point at.
  if (!current_ || current_->File.empty()) return;
  switch (current_->ThreatStatus) {
    case 0:
    case 4: basHelper::ShowInExplorer(current_->File); break;
    // Statuses 3 and 6 look the file up by its guid in quarantine instead of at its own path, and
    // differ in the flag they pass.
    case 3: basHelper::ShowInExplorer(basQuarantines::GetQuarantineFilePath(current_->guid, false)); break;
    case 6: basHelper::ShowInExplorer(basQuarantines::GetQuarantineFilePath(current_->guid, true)); break;
    default: break;
  }
}

void frmThreatItem::Report() {
  if (!current_) return;
  report_threat::AddFile(current_->File, false);
  MainWindow().ShowReportThreat();
}

// With no window loaded hWnd() is null, and the message box then appears without an owner.
int frmThreatItem::Message(const std::wstring& text, UINT style) {
  return MessageBoxW(hWnd(), text.c_str(), basDefender::GetAppTitle().c_str(), style);
}

void frmThreatItem::Trust() {
  try {
    if (!current_) {
      Message(L"当前没有文件，不能添加到信任区域", MB_ICONINFORMATION);
      return;
    }
    if (current_->File.empty()) {
      Message(L"该威胁不是文件，不能添加到信任区域", MB_ICONINFORMATION);
      return;
    }
    // As the list's 信任: the file goes on the user's list and its threat
    // is ignored, so no window shows it unhandled and it is not kept as
    // unhandled for the next start.
    const ThreatItemRef trusted = current_;
    // trusted keeps its own reference: PerformAction shows a threat again or may lose the window,
    // and either can change current_ before the message below names the file.
    basExcludeFiles::AddUserExclude(trusted->File, -1);
    Call(Refreshes().ExcludeList);
    PerformAction(basCoreEngine::kActionIgnore, false);
    Message(L"成功添加以下文件到信任区域：\r\n" + trusted->File, MB_ICONINFORMATION);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Threat.AddToExcludeList)");
  }
}

void frmThreatItem::SelectAutoAction(int32_t index) {
  // Refuses changes made while ShowThreatItem fills the window, as those come from the item
  // itself.
  if (!Loaded() || filling_ || !current_) return;
  try {
    SendMessageW(parts_->cboAutoActions, CB_SETCURSEL, index, 0);
    current_->AutoAction = index;
    // Actions 1 to 4 are stored for the file and 0 removes what was stored. An index of -1, which
    // a list without a selection gives, reaches neither branch.
    if (index >= 1 && index <= 4)
      basFileSystemAutoActions::SetFileSystemAutoAction(current_->File, index);
    else if (index == 0)
      basFileSystemAutoActions::RemoveFileSystemAutoAction(current_->File);
    Call(Refreshes().AutoActionList);
  } catch (...) {
    basCoreEngine::LogCaught(L"(AutoActions)");
  }
}

void frmThreatItem::SelectPosition(int32_t list_index) {
  if (!Loaded() || list_index < 0) return;
  wchar_t text[16] = L"";
  if (SendMessageW(parts_->cboItems, CB_GETLBTEXTLEN, list_index, 0) >= 15) return;
  SendMessageW(parts_->cboItems, CB_GETLBTEXT, list_index, reinterpret_cast<LPARAM>(text));
  // The entry's text decides, not its index, since numbers can be missing from the list: after 1
  // to 5 and 8, index 5 opens threat 8. A text that is no number gives 0 and is ignored.
  const int32_t position = _wtoi(text);
  if (position > 0) ShowThreatItem(position);
}

LRESULT CALLBACK frmThreatItem::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmThreatItem*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // False while the window is still being made and once parts_ has been dropped, so late messages
  // fall through to DefWindowProcW.
  const bool mine = self && self->parts_ && self->parts_->form == hwnd;
  switch (msg) {
    case WM_COMMAND:
      if (mine && HIWORD(wParam) == CBN_SELCHANGE) {
        HWND from = reinterpret_cast<HWND>(lParam);
        const int32_t index = static_cast<int32_t>(SendMessageW(from, CB_GETCURSEL, 0, 0));
        if (LOWORD(wParam) == kIdAutoActions) self->SelectAutoAction(index);
        if (LOWORD(wParam) == kIdItems) self->SelectPosition(index);
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      // Read-only boxes paint through here; the status box has its own colours.
      if (mine && reinterpret_cast<HWND>(lParam) == self->Control(L"txtThreatStatus")) {
        Parts& p = *self->parts_;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, self->status_fore_);
        SetBkColor(dc, self->status_back_);
        // Windows does not free a brush returned from this message. One is kept at a time: the
        // last is deleted before its successor is made, and the Parts destructor frees the final
        // one.
        if (p.status_brush) DeleteObject(p.status_brush);
        p.status_brush = CreateSolidBrush(self->status_back_);
        return reinterpret_cast<LRESULT>(p.status_brush);
      }
      break;
    case WM_CLOSE:
      if (mine) return list_dialogs::CloseForm(hwnd, self, &frmThreatItem::Close);
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace threat_item
