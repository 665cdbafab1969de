/*
 * Shows the real-time protection options as check boxes and lists and turns them back into a
 * record. The window is built on the first hwnd() call: Load creates the controls, fills them from
 * the program's record, sets the enabled states and lays them out. Clicks from the form and from
 * its two group panels meet in OnCommand, which updates dependent controls or asks the options
 * page to save and quit. Parts holds the handles for as long as the window is in use; Unload drops
 * them, and a later hwnd() builds the page anew.
 */
#include <algorithm>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "controls/base/window_place.h"
#include "controls/frames/flat_border.h"
#include "foundation/error_log.h"
#include "windows/helpers/settings_form.h"
#include "windows/main/main_window_services.h"
#include "windows/options/option_children.h"
#include "windows/options/options_page.h"
#include "windows/options/options_services.h"
#include "windows/options/shield_settings_page.h"
#include "windows/page_parts/page_parts.h"

namespace {

using controls::TwipsPerPixelX;
using controls::TwipsPerPixelY;

constexpr wchar_t kClass[] = L"KorvantaShieldSettings";

// Layout in twips.
constexpr float kMargin = 120, kIndent = 240, kRow = 300, kTitle = 360, kGap = 120;
constexpr float kButtonWidth = 1200, kButtonHeight = 375, kConfigureWidth = 1680;
// Room for the title and item rows 0 to 4: 360 + 5 * 300 + 60 = 1920 twips. An item placed in row
// 5 needs a larger factor here.
constexpr float kItemsHeight = kTitle + 5 * kRow + 60;
constexpr float kComboHeight = 330, kComboRow = 420;
// Title, two rows of lists and one check box: 360 + 2 * 420 + 300 + 60 = 1560 twips.
constexpr float kDefenceHeight = kTitle + 2 * kComboRow + kRow + 60;

using controls::PixelsX;
using controls::PixelsY;

// A protection item: its check box, caption and field, in the order the
// item states walk them (file system, clipboard, autostart, browser,
// minimised alerts, removable media, processes, network, start-up check),
// with its place in the group (row, column; column 2 spans the group).
struct ShieldItem {
  const wchar_t* name;
  const wchar_t* caption;
  int16_t RealtimeShieldOptionsRecord::*field;
  int row, column;
};
// Load, ControlsRecord, Control and Layout all walk this table, so an entry added here is created,
// filled, stored, found by name and placed without further code.
constexpr ShieldItem kShieldItems[] = {
    {L"chkShieldFileSystem", L"保护文件系统", &RealtimeShieldOptionsRecord::ShieldFileSystem, 0, 0},
    {L"chkShieldClipboard", L"保护剪贴板", &RealtimeShieldOptionsRecord::ShieldClipboard, 0, 1},
    {L"chkShieldAutoStart", L"保护自动运行", &RealtimeShieldOptionsRecord::ShieldAutoStart, 1, 0},
    {L"chkShieldIESettings", L"保护浏览器", &RealtimeShieldOptionsRecord::ShieldIESettings, 1, 1},
    {L"chkShieldMinimizedShowAlert", L"最小化后，显示防护操作结果提示窗口",
     &RealtimeShieldOptionsRecord::ShieldMinimizedShowAlert, 4, 2},
    {L"chkShieldRemovables", L"保护可移动媒体(优盘/光盘等)",
     &RealtimeShieldOptionsRecord::ShieldRemovables, 2, 0},
    {L"chkShieldProcess", L"保护进程", &RealtimeShieldOptionsRecord::ShieldProcess, 3, 0},
    {L"chkShieldNetwork", L"保护网络", &RealtimeShieldOptionsRecord::ShieldNetwork, 2, 1},
    {L"chkAutoDetectAtStartup", L"卫犀启动后马上检测系统改变",
     &RealtimeShieldOptionsRecord::ShieldAutoDetectAtStartup, 3, 1},
};
constexpr int kItemCount = static_cast<int>(std::size(kShieldItems));

// The three behaviour-defence levels and the five automatic actions.
constexpr const wchar_t* kLevelNames[] = {L"禁用", L"宽松", L"严格"};
// The position in either list is the value kept in the record: action 4 is "隔离" and level 0 is
// "禁用". Reordering the names would change the meaning of stored options.
constexpr const wchar_t* kActionNames[] = {L"(什么也不做)", L"删除", L"信任", L"暂时忽略", L"隔离"};

// The 10 by 10 pixel size is only a placeholder until Layout places the control. The window text
// and the control name are separate: the name is what identifies the control in code. Returns null
// if the window cannot be created.
HWND Child(HWND parent, HFONT font, const wchar_t* cls, const wchar_t* name, const wchar_t* text,
           DWORD style) {
  HWND hwnd = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return nullptr;
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  controls::SetControlName(hwnd, name);
  return hwnd;
}

void Place(HWND hwnd, float left, float top, float width, float height) {
  // Negative sizes, which a very narrow page can produce, become 0.
  controls::PlaceWindow(hwnd, PixelsX(left), PixelsY(top), std::max(PixelsX(width), 0),
                        std::max(PixelsY(height), 0));
}

// The width of a label's text in its font, in twips.
float TextWidth(HWND label) {
  const std::wstring text = option_children::ChildText(label);
  HDC dc = GetDC(label);
  // The label's own font is selected first, because a fresh DC carries the system font and the
  // bold titles would be measured wrongly.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // The old font goes back before the DC is released, so the label's font does not stay selected
  // in it.
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  // Two spare pixels are added before the conversion: at 15 twips per pixel, a text 60 pixels wide
  // gives 62 * 15 = 930 twips.
  return static_cast<float>((size.cx + 2) * TwipsPerPixelX());
}

bool Ticked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void SetTicked(HWND box, bool on) {
  SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}
// Gives -1 (CB_ERR) when the list has no selection.
int32_t ListIndex(HWND combo) { return static_cast<int32_t>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

}  // namespace

// The window handles here are plain copies: the controls are destroyed with the form, not by this
// struct. The fonts, panels and borders are owned.
struct frmShieldSettings::Parts {
  HWND form = nullptr;
  controls::OwnedFont font, bold;
  HWND chkRealtimeShield = nullptr, cmdConfigureScan = nullptr;
  option_children::CommandPanel picShieldItems, picProvocativeDefence;
  HWND lblShieldItems = nullptr, lblProvocativeDefence = nullptr;
  HWND items[kItemCount] = {};
  HWND lblDefenceLevel = nullptr, lblPendingBefore = nullptr, lblPendingAfter = nullptr;
  HWND cboProvocativeDefenceLevels = nullptr, cboPendingDefenceAutoActionInterval = nullptr,
       cboPendingDefenceAutoActions = nullptr, chkPendingDefenceAutoActionAtClose = nullptr;
  HWND cmdConfirm = nullptr, cmdCancel = nullptr;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  // The borders go while the fonts and panels are still alive.
  ~Parts() { borders.clear(); }
};

frmShieldSettings::frmShieldSettings() = default;
// The window must not outlive the object, since FormProc reaches the page through the pointer kept
// in the window's user data.
frmShieldSettings::~frmShieldSettings() { Unload(); }

std::unique_ptr<IHostedPage> MakeShieldSettingsPage() {
  return std::make_unique<frmShieldSettings>();
}

HWND frmShieldSettings::hwnd() {
  // Builds the page on first use, and again if its window was destroyed from outside while parts_
  // remained. The result is null if the form could not be created.
  if (!parts_ || !IsWindow(parts_->form)) Load();
  return parts_ ? parts_->form : nullptr;
}

void frmShieldSettings::Unload() {
  // The window is destroyed while parts_ is still set, so FormProc recognises it during WM_DESTROY
  // and can drop the borders. Resetting parts_ first would skip that step.
  if (parts_ && IsWindow(parts_->form)) DestroyWindow(parts_->form);
  parts_.reset();
  // Both flags fall together, so a host finds the page not initialized and clicks during the next
  // load are not taken for user changes.
  initialized_ = loaded_ = false;
}

HWND frmShieldSettings::Control(const std::wstring& name) const {
  if (!parts_) return nullptr;
  const Parts& p = *parts_;
  // The nine item boxes are looked up in their table, the other controls in the list below. An
  // unknown name gives null.
  for (int i = 0; i < kItemCount; ++i)
    if (name == kShieldItems[i].name) return p.items[i];
  const std::pair<const wchar_t*, HWND> named[] = {
      {L"chkRealtimeShield", p.chkRealtimeShield},
      {L"cmdConfigureScan", p.cmdConfigureScan},
      {L"picShieldItems", p.picShieldItems.hwnd()},
      {L"picProvocativeDefence", p.picProvocativeDefence.hwnd()},
      {L"cboProvocativeDefenceLevels", p.cboProvocativeDefenceLevels},
      {L"cboPendingDefenceAutoActionInterval", p.cboPendingDefenceAutoActionInterval},
      {L"cboPendingDefenceAutoActions", p.cboPendingDefenceAutoActions},
      {L"chkPendingDefenceAutoActionAtClose", p.chkPendingDefenceAutoActionAtClose},
      {L"cmdConfirm", p.cmdConfirm},
      {L"cmdCancel", p.cmdCancel},
  };
  for (const auto& [n, h] : named)
    if (name == n) return h;
  return nullptr;
}

void frmShieldSettings::Load() {
  // 1. The page's own flag: the host's IsInitialized says whether it embedded the window.
  loaded_ = false;
  HWND form =
      page_parts::MakePageForm(kClass, FormProc, L"frmShieldSettings", 560, 360, this, false);
  // Without a form nothing is changed further: loaded_ stays false and a later hwnd() tries again.
  if (!form) return;
  parts_ = std::make_unique<Parts>();
  Parts& p = *parts_;
  // From here on FormProc treats the window as this page's; messages sent while the form was being
  // created did not match.
  p.form = form;
  // An exception while building is logged and not passed on; the controls made so far stay, and
  // layout still runs.
  try {
    p.font = controls::MakeDialogFont(form);
    p.bold = controls::MakeDialogFont(form, true);
    // An auto check box flips its own tick before it reports BN_CLICKED, so the handlers read the
    // new state and need not toggle it.
    const DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP;
    const DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    p.chkRealtimeShield =
        Child(form, p.font, L"Button", L"chkRealtimeShield", L"打开实时保护(强烈推荐！)", check);
    p.cmdConfigureScan = Child(form, p.font, L"Button", L"cmdConfigureScan", L"详细配置(&G)...",
                               BS_PUSHBUTTON | WS_TABSTOP);

    p.picShieldItems.Create(form, nullptr, L"picShieldItems", 0, 0, 6000, kItemsHeight);
    p.picShieldItems.SetVisible(true);
    HWND items = p.picShieldItems.hwnd();
    p.lblShieldItems = Child(items, p.bold, L"Static", L"lblShieldItems", L"保护项目", SS_NOPREFIX);
    for (int i = 0; i < kItemCount; ++i)
      p.items[i] = Child(items, p.font, L"Button", kShieldItems[i].name, kShieldItems[i].caption,
                         check);

    p.picProvocativeDefence.Create(form, nullptr, L"picProvocativeDefence", 0, 0, 6000,
                                   kDefenceHeight);
    p.picProvocativeDefence.SetVisible(true);
    HWND defence = p.picProvocativeDefence.hwnd();
    p.lblProvocativeDefence =
        Child(defence, p.bold, L"Static", L"lblProvocativeDefence", L"启发式防御", SS_NOPREFIX);
    p.lblDefenceLevel =
        Child(defence, p.font, L"Static", L"lblDefenceLevel", L"使用的防御策略", SS_NOPREFIX);
    p.cboProvocativeDefenceLevels =
        Child(defence, p.font, L"ComboBox", L"cboProvocativeDefenceLevels", L"", list);
    p.lblPendingBefore =
        Child(defence, p.font, L"Static", L"lblPendingDefence(0)", L"遇到到可疑行为", SS_NOPREFIX);
    p.cboPendingDefenceAutoActionInterval =
        Child(defence, p.font, L"ComboBox", L"cboPendingDefenceAutoActionInterval", L"", list);
    p.lblPendingAfter =
        Child(defence, p.font, L"Static", L"lblPendingDefence(1)", L"秒后，自动", SS_NOPREFIX);
    p.cboPendingDefenceAutoActions =
        Child(defence, p.font, L"ComboBox", L"cboPendingDefenceAutoActions", L"", list);
    p.chkPendingDefenceAutoActionAtClose =
        Child(defence, p.font, L"Button", L"chkPendingDefenceAutoActionAtClose",
              L"退出时如仍有未处理的可疑威胁，则按以上选项自动操作", check);
    // A control reports to its direct parent, so clicks in the groups reach the panels and not the
    // form. Both panels pass them to the same OnCommand the form uses.
    p.picProvocativeDefence.Command = [this](WORD code, HWND child) { OnCommand(code, child); };
    p.picShieldItems.Command = [this](WORD code, HWND child) { OnCommand(code, child); };

    p.cmdConfirm = Child(form, p.font, L"Button", L"cmdConfirm", L"确定(&O)",
                         BS_DEFPUSHBUTTON | WS_TABSTOP);
    p.cmdCancel =
        Child(form, p.font, L"Button", L"cmdCancel", L"取消(&C)", BS_PUSHBUTTON | WS_TABSTOP);

    // 2. The lists, the interval list hidden while it fills.
    HWND interval = p.cboPendingDefenceAutoActionInterval;
    SendMessageW(interval, WM_SETREDRAW, FALSE, 0);
    // The first entry stands at index 0 and the loop adds 1 to 600 after it, so the index equals
    // the seconds: entry 30 is 30 seconds. The selection can thus be stored and restored without
    // conversion, as long as the list stays unsorted and without gaps.
    SendMessageW(interval, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"0 (不计时)"));
    for (int seconds = 1; seconds <= 600; ++seconds)
      SendMessageW(interval, CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(std::to_wstring(seconds).c_str()));
    SendMessageW(interval, WM_SETREDRAW, TRUE, 0);
    for (const wchar_t* name : kActionNames)
      SendMessageW(p.cboPendingDefenceAutoActions, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    for (const wchar_t* name : kLevelNames)
      SendMessageW(p.cboProvocativeDefenceLevels, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));

    // 3. The record's entries.
    const RealtimeShieldOptionsRecord& r = basDefender::RealtimeShieldOptions();
    // The lists must be filled before this point, since an index with no entry behind it clears
    // the selection.
    SendMessageW(interval, CB_SETCURSEL, r.PendingDefenceAutoActionInterval, 0);
    SendMessageW(p.cboPendingDefenceAutoActions, CB_SETCURSEL, r.PendingDefenceAutoAction, 0);
    SendMessageW(p.cboProvocativeDefenceLevels, CB_SETCURSEL, r.ProvocativeDefenceLevel, 0);
    // 4. The ticks.
    SetTicked(p.chkPendingDefenceAutoActionAtClose, r.PendingDefenceAutoActionAtClose != 0);
    // The master tick must be set before UpdateShieldItems(false), which reads it to decide what
    // is enabled and whether the item ticks are kept.
    SetTicked(p.chkRealtimeShield, r.EnableShield != 0);
    for (int i = 0; i < kItemCount; ++i) SetTicked(p.items[i], r.*kShieldItems[i].field != 0);
    // 5.
    UpdateShieldItems(false);
    // 6.
    basHelper::ApplyFlatBorders(form, p.borders, true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(ShieldSettings.Load)");
  }
  if (!page_parts::LaidOutByHost(form)) Layout();  // else laid out as the host sizes it
  // 7.
  loaded_ = true;
}

void frmShieldSettings::UpdateShieldItems(bool user_change) {
  if (!parts_) return;
  Parts& p = *parts_;
  // The master box itself is the source of the state, not the stored record, so an unsaved click
  // takes effect on the page at once.
  const bool on = Ticked(p.chkRealtimeShield);
  EnableWindow(p.cmdConfigureScan, on);
  for (HWND item : p.items) {
    EnableWindow(item, on);
    // With the master off, the items are cleared in either case. With it on, a user's click ticks
    // all nine, while the load keeps the stored ticks. Switching off and on again therefore ends
    // with nine ticks, not with the earlier mixture.
    if (!on || user_change) SetTicked(item, on);
  }
  UpdateDefenceItems(on);
}

void frmShieldSettings::UpdateDefenceItems(bool enabled) {
  if (!parts_) return;
  Parts& p = *parts_;
  EnableWindow(p.cboProvocativeDefenceLevels, enabled);
  // Index 0 is "禁用": with no defence there is nothing to act on, so the automatic-action controls
  // are enabled only when the master is on and another level is selected.
  const bool actions = enabled && ListIndex(p.cboProvocativeDefenceLevels) != 0;
  EnableWindow(p.cboPendingDefenceAutoActions, actions);
  EnableWindow(p.cboPendingDefenceAutoActionInterval, actions);
  EnableWindow(p.chkPendingDefenceAutoActionAtClose, actions);
}

RealtimeShieldOptionsRecord frmShieldSettings::ControlsRecord() const {
  // Starts from the program's current record, so fields this page does not show keep their values.
  // Before the window exists that record is returned unchanged.
  RealtimeShieldOptionsRecord r = basDefender::RealtimeShieldOptions();
  if (!parts_) return r;
  const Parts& p = *parts_;
  // Switches are stored as -1 for on and 0 for off.
  auto tick = [](HWND box) -> int16_t { return Ticked(box) ? -1 : 0; };
  r.EnableShield = tick(p.chkRealtimeShield);
  for (int i = 0; i < kItemCount; ++i) r.*kShieldItems[i].field = tick(p.items[i]);
  // The list positions are stored as they are, the reverse of the CB_SETCURSEL calls in Load.
  r.PendingDefenceAutoAction = ListIndex(p.cboPendingDefenceAutoActions);
  r.PendingDefenceAutoActionInterval = ListIndex(p.cboPendingDefenceAutoActionInterval);
  r.ProvocativeDefenceLevel = ListIndex(p.cboProvocativeDefenceLevels);
  r.PendingDefenceAutoActionAtClose = tick(p.chkPendingDefenceAutoActionAtClose);
  return r;
}

void frmShieldSettings::OnCommand(WORD code, HWND child) {
  if (!parts_) return;
  Parts& p = *parts_;
  // The notification code is checked with the handle because buttons and lists report through the
  // same path, and a list also sends codes that need no answer here.
  if (code == BN_CLICKED && child == p.chkRealtimeShield) {
    // The ticks set during the load do not count as a change.
    if (loaded_) UpdateShieldItems(true);
  } else if (code == CBN_SELCHANGE && child == p.cboProvocativeDefenceLevels) {
    UpdateDefenceItems(Ticked(p.chkRealtimeShield));
  } else if (code == BN_CLICKED && child == p.cmdConfigureScan) {
    OptionsPage().ShowRealTimeScanStrategy();
  } else if (code == BN_CLICKED && child == p.cmdConfirm) {
    // The order matters: the options are saved first, the real-time scan settings then go to the
    // protection's scanner, and the page is left last.
    OptionsPage().SaveOption(L"frmShieldSettings");
    // The call can be replaced, and invoking an empty std::function would throw, so it is tested
    // first.
    if (InitShieldScannerCall()) InitShieldScannerCall()();
    OptionsPage().Quit();
  } else if (code == BN_CLICKED && child == p.cmdCancel) {
    // Cancel leaves without a save; ControlsRecord is not asked, and the program's record stays as
    // it was.
    OptionsPage().Quit();
  }
}

void frmShieldSettings::ResizeFormEx(float width, float height) {
  // Sizing does not create the window; a call before hwnd() does nothing.
  if (!parts_) return;
  // A new size was laid out by the form's WM_SIZE.
  if (!page_parts::SizeFormPixels(parts_->form, PixelsX(width), PixelsY(height))) Layout();
}

// The two groups one below the other across the page, OK and Cancel at the
// bottom right, Cancel rightmost.
void frmShieldSettings::Layout() {
  // WM_SIZE can arrive when no parts exist, and then there is nothing to place.
  if (!parts_) return;
  Parts& p = *parts_;
  const auto [width, height] = controls::InnerTwips(p.form);
  // On a page 6000 twips wide this gives 6000 - 240 = 5760, the width of both groups.
  const float inner = std::max(width - 2 * kMargin, 0.0f);
  Place(p.cmdConfigureScan, width - kMargin - kConfigureWidth, kMargin, kConfigureWidth,
        kButtonHeight);
  // The master box takes what the button at its right leaves: 5760 - 1680 - 120 = 3960 twips on a
  // page 6000 wide.
  Place(p.chkRealtimeShield, kMargin, kMargin + 30, std::max(inner - kConfigureWidth - kGap, 0.0f),
        kRow);

  const float items_top = kMargin + kButtonHeight + kGap;
  p.picShieldItems.Move(kMargin, items_top, inner, kItemsHeight);
  Place(p.lblShieldItems, 0, 30, TextWidth(p.lblShieldItems), kRow - 30);
  // Two equal columns after the indent: (5760 - 240) / 2 = 2760 twips, so the second one starts at
  // 240 + 2760 = 3000.
  const float column = std::max((inner - kIndent) / 2, 0.0f);
  for (int i = 0; i < kItemCount; ++i) {
    const ShieldItem& item = kShieldItems[i];
    const float left = kIndent + (item.column == 1 ? column : 0);
    // An item in column 2 starts at the left and takes both columns, 5520 twips in that example;
    // the others stop 60 short of their column's end, at a width of 2700.
    Place(p.items[i], left, kTitle + item.row * kRow, item.column == 2 ? 2 * column : column - 60,
          kRow);
  }

  // The second group starts at 615 + 1920 + 120 = 2655 twips, whatever the page height.
  const float defence_top = items_top + kItemsHeight + kGap;
  p.picProvocativeDefence.Move(kMargin, defence_top, inner, kDefenceHeight);
  Place(p.lblProvocativeDefence, 0, 30, TextWidth(p.lblProvocativeDefence), kRow - 30);
  // Labels sit 60 twips lower than the lists beside them, to bring their text closer to the text
  // in the list.
  const float label_drop = 60;
  float left = kIndent;
  float top = kTitle;
  float label = TextWidth(p.lblDefenceLevel);
  Place(p.lblDefenceLevel, left, top + label_drop, label, kRow - 60);
  // The height given to a drop-down list includes its opened part, so 8 * 330 twips sets how far
  // it can open, not the height of the closed box.
  Place(p.cboProvocativeDefenceLevels, left + label + 90, top, 1500, kComboHeight * 8);
  top += kComboRow;
  label = TextWidth(p.lblPendingBefore);
  Place(p.lblPendingBefore, left, top + label_drop, label, kRow - 60);
  // The row is built from left to right with measured label widths, so a longer caption pushes the
  // following controls along instead of running under them.
  left += label + 90;
  Place(p.cboPendingDefenceAutoActionInterval, left, top, 1380, kComboHeight * 12);
  left += 1380 + 90;
  label = TextWidth(p.lblPendingAfter);
  Place(p.lblPendingAfter, left, top + label_drop, label, kRow - 60);
  left += label + 90;
  Place(p.cboPendingDefenceAutoActions, left, top, 1680, kComboHeight * 8);
  top += kComboRow;
  Place(p.chkPendingDefenceAutoActionAtClose, kIndent, top, std::max(inner - kIndent, 0.0f), kRow);

  // The buttons keep to the bottom edge but never rise into the second group, which ends at 2655 +
  // 1560 = 4215. At a height of 6000 they stand at 5505; at 4000 they stand at 4335, below the
  // visible edge.
  const float button_top = std::max(height - kMargin - kButtonHeight,
                                     defence_top + kDefenceHeight + kGap);
  Place(p.cmdCancel, width - kMargin - kButtonWidth, button_top, kButtonWidth, kButtonHeight);
  // On a page 6000 wide OK covers 3360 to 4560 and Cancel starts at 4680, which leaves a gap of
  // 120.
  Place(p.cmdConfirm, width - kMargin - 2 * kButtonWidth - kGap, button_top, kButtonWidth,
        kButtonHeight);
}

void frmShieldSettings::KeyDown(int16_t& KeyCode, int16_t Shift) {
  // The page handles no keys itself; they go to the main window's common handler.
  MainWindow().HandleMainKeys(KeyCode, Shift);
}

LRESULT CALLBACK frmShieldSettings::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmShieldSettings*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // The user data can still be null, and parts_ may belong to no window or to another one, so the
  // handle is compared before the message is treated as the page's own.
  const bool mine = self && self->parts_ && self->parts_->form == hwnd;
  // WM_DESTROY reaches the form before its child windows are destroyed, so the borders are
  // released while the controls still exist.
  if (mine && msg == WM_DESTROY) self->parts_->borders.clear();
  return settings_form::Answer(
      hwnd, msg, wParam, lParam, mine, true, [self] { self->Layout(); },
      [self](WORD code, HWND child) { self->OnCommand(code, child); });
}
