/*
 * Builds the general settings form from static tables of child controls and carries values between
 * those controls, the live settings object, the shell shortcuts and the settings file. The first
 * hwnd() call runs Load, which makes the controls, fills the lists, registers the drop targets and
 * then has LoadOptionsToUI copy the settings in. Clicks travel through FormProc to OnCommand; OK
 * runs SaveOptionsFromUI, and only a true result leaves the options page. The tables kSwitches,
 * kNumbers and kFolders drive loading and saving, so one row ties a control to its setting. Parts
 * holds what belongs to one window; parts_ is null before the first Load and after Unload.
 */
#include <algorithm>
#include <vector>

#include "actions/quarantines.h"
#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "controls/base/window_place.h"
#include "controls/edit/auto_complete.h"
#include "controls/edit/select_all.h"
#include "controls/frames/flat_border.h"
#include "controls/frames/window_drop.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "startup/command_line.h"
#include "startup/context_menu.h"
#include "startup/general_settings.h"
#include "startup/settings_files.h"
#include "startup/shortcuts.h"
#include "windows/general_options/general_options_page.h"
#include "windows/general_options/general_options_rules.h"
#include "windows/helpers/drop_helpers.h"
#include "windows/helpers/settings_form.h"
#include "windows/main/main_window_services.h"
#include "windows/options/options_page.h"
#include "windows/page_parts/page_parts.h"

namespace {

using controls::TwipsPerPixelX;
using controls::TwipsPerPixelY;
using general_options::NumberList;
using general_options::NumberRange;

constexpr wchar_t kClass[] = L"KorvantaOptionOthers";
// Load and LoadOptionsToUI both log under this tag, so an entry with it can come from either.
constexpr wchar_t kInitTag[] = L"(Option.Other.Init)";

// Layout in twips.
constexpr float kMargin = 120, kRow = 300, kGap = 120, kBoxRow = 420, kBoxHeight = 330;
constexpr float kButtonWidth = 1200, kButtonHeight = 375, kDotsWidth = 450, kComboWidth = 1800;

// The page's windows, in the order the table makes them.
enum Child : int {
  // The values index both ChildTable() and Parts::children, so a new child goes into the enum and
  // the table at the same place. Code also leans on the order: the check boxes run unbroken from
  // chkAutoStart to chkDavazezSpeed, Layout takes the six boxes from chkSaveScanResults on as one
  // block, and each combo follows directly after its label.
  chkAutoStart, chkShortcutDesktop, chkShortcutQuickLaunch, chkSystemAssociations,
  chkSaveScanResults, chkContineAtError, chkRememberLastFile, chkShowNotifications,
  chkRememberListviewColumns, chkDavazezSpeed,
  lblSystemLogMax, cboSystemLogMax, lblSystemScanLogMax, cboSystemScanLogMax,
  lblUpdateExpireDays, cboUpdateExpireDays, lblUpdateExpireDaysUnit,
  lblTempPath, txtTempPath, cmdSelectTempPath,
  lblReportPath, txtReportPath, cmdSelectReportPath,
  lblQuarantinePath, txtQuarantinePath, cmdSelectQuarantinePath,
  lblRegistryBackupPath, txtRegistryBackupPath, cmdSelecRegistryBackupPath,
  cmdDefault, cmdConfirm, cmdCancel,
  kChildCount
};

// BS_AUTOCHECKBOX flips its own tick when clicked, so OnCommand needs no case for these boxes;
// their state is read at OK.
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
// SS_NOPREFIX draws an ampersand as itself instead of underlining the next letter.
constexpr DWORD kLabel = SS_NOPREFIX;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kBox = ES_AUTOHSCROLL | WS_TABSTOP;

// Built once, on the first call. Rows stand in the order of Child, and the name column is what
// Control() searches.
const std::vector<page_parts::ChildSpec>& ChildTable() {
  static const std::vector<page_parts::ChildSpec> table = {
      {L"chkAutoStart", L"Button", L"Windows系统启动的时候自动启动卫犀(Korvanta)（强烈推荐）", kCheck, 0, 0},
      {L"chkShortcutDesktop", L"Button", L"在[桌面]创建卫犀(Korvanta)的快捷方式(推荐，方便您的使用)", kCheck, 0, 0},
      {L"chkShortcutQuickLaunch", L"Button", L"在[快速启动]创建卫犀(Korvanta)的快捷方式(推荐，方便您的使用)", kCheck, 0, 0},
      {L"chkSystemAssociations", L"Button", L"在资源管理器中鼠标右键使用卫犀(Korvanta)查杀威胁(推荐，方便您的使用)", kCheck, 0, 0},
      {L"chkSaveScanResults", L"Button", L"自动保存未处理威胁结果", kCheck, 0, 0},
      {L"chkContineAtError", L"Button", L"遇到错误时继续操作", kCheck, 0, 0},
      {L"chkRememberLastFile", L"Button", L"记住最后操作文件，以便调试", kCheck, 0, 0},
      {L"chkShowNotifications", L"Button", L"显示通知", kCheck, 0, 0},
      {L"chkRememberListviewColumns", L"Button", L"记住列表字段状态", kCheck, 0, 0},
      {L"chkDavazezSpeed", L"Button", L"智能提速（推荐配置高用户）", kCheck, 0, 0},
      {L"lblSystemLogMax", L"Static", L"系统日志最大数：", kLabel, 0, 0},
      {L"cboSystemLogMax", L"ComboBox", L"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 0, 0},
      {L"lblSystemScanLogMax", L"Static", L"扫描日志最大数：", kLabel, 0, 0},
      {L"cboSystemScanLogMax", L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 0},
      {L"lblUpdateExpireDays", L"Static", L"更新提示间隔：", kLabel, 0, 0},
      {L"cboUpdateExpireDays", L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 0},
      {L"lblUpdateExpireDaysUnit", L"Static", L"天", kLabel, 0, 0},
      {L"lblTempPath", L"Static", L"临时处理目录：", kLabel, 0, 0},
      {L"txtTempPath", L"Edit", L"", kBox, WS_EX_CLIENTEDGE, 0},
      {L"cmdSelectTempPath", L"Button", L"...", kButton, 0, 0},
      {L"lblReportPath", L"Static", L"上报临时目录：", kLabel, 0, 0},
      {L"txtReportPath", L"Edit", L"", kBox, WS_EX_CLIENTEDGE, 0},
      {L"cmdSelectReportPath", L"Button", L"...", kButton, 0, 0},
      {L"lblQuarantinePath", L"Static", L"隔离保存目录：", kLabel, 0, 0},
      {L"txtQuarantinePath", L"Edit", L"", kBox, WS_EX_CLIENTEDGE, 0},
      {L"cmdSelectQuarantinePath", L"Button", L"...", kButton, 0, 0},
      {L"lblRegistryBackupPath", L"Static", L"注册表备份目录：", kLabel, 0, 0},
      {L"txtRegistryBackupPath", L"Edit", L"", kBox, WS_EX_CLIENTEDGE, 0},
      {L"cmdSelecRegistryBackupPath", L"Button", L"...", kButton, 0, 0},
      {L"cmdDefault", L"Button", L"缺省(&D)", kButton, 0, 0},
      {L"cmdConfirm", L"Button", L"确定(&O)", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 0},
      {L"cmdCancel", L"Button", L"取消(&C)", kButton, 0, 0},
  };
  return table;
}

// The five behaviour switches and their settings.
struct Switch {
  Child box;
  // A pointer to member, so one loop can read or write each row's flag as s.*sw.setting.
  bool GeneralSettings::*setting;
};
constexpr Switch kSwitches[] = {
    {chkSaveScanResults, &GeneralSettings::SaveScanResults},
    {chkContineAtError, &GeneralSettings::ContineAtError},
    {chkRememberLastFile, &GeneralSettings::RememberLastFile},
    {chkShowNotifications, &GeneralSettings::ShowNotifications},
    {chkRememberListviewColumns, &GeneralSettings::RememberListviewColumns},
};

// The three number lists, in the order they load.
struct NumberBox {
  Child label, combo;
  // The list serves showing a value (EntryOf), the range serves storing it (StoredNumber).
  const NumberList* list;
  const NumberRange* range;
  int32_t GeneralSettings::*setting;
};
// This order is for filling, loading and saving; Layout names the labels itself because the screen
// order differs.
constexpr NumberBox kNumbers[] = {
    {lblSystemScanLogMax, cboSystemScanLogMax, &general_options::kScanLogList,
     &general_options::kScanLogRange, &GeneralSettings::SystemScanLogMax},
    {lblSystemLogMax, cboSystemLogMax, &general_options::kSystemLogList,
     &general_options::kSystemLogRange, &GeneralSettings::SystemLogMax},
    {lblUpdateExpireDays, cboUpdateExpireDays, &general_options::kExpireDaysList,
     &general_options::kExpireDaysRange, &GeneralSettings::UpdateExpireDays},
};

// The four folder boxes: their settings, the dialog's prompt, the default,
// and whether the start-up makes the folder (the temporary one is made when used).
struct FolderBox {
  Child label, box, button;
  const wchar_t* prompt;
  std::wstring GeneralSettings::*setting;
  // A function rather than a value, so the default folder is worked out when the default button is
  // pressed.
  std::wstring (*fallback)();
  bool made;
};
// A row's index is also its index in Parts::drops and the argument of SelectFolderInto, so the
// three must stay in step.
const FolderBox kFolders[] = {
    {lblTempPath, txtTempPath, cmdSelectTempPath, L"请选择临时处理目录", &GeneralSettings::TempPath,
     basDefender::DefaultTempPath, false},
    {lblReportPath, txtReportPath, cmdSelectReportPath, L"请选择上报临时目录",
     &GeneralSettings::SubmitPath, basDefender::DefaultSubmitPath, true},
    {lblQuarantinePath, txtQuarantinePath, cmdSelectQuarantinePath, L"请选择隔离目录",
     &GeneralSettings::QuarantinePath, basDefender::DefaultQuarantinePath, true},
    {lblRegistryBackupPath, txtRegistryBackupPath, cmdSelecRegistryBackupPath,
     L"请选择注册表备份目录", &GeneralSettings::RegistryBackupPath,
     basDefender::DefaultRegistryBackupPath, true},
};

using controls::PixelsX;
using controls::PixelsY;

// Takes twips and converts to pixels. Negative sizes become 0, which a very narrow form can ask
// for. The z-order is left alone because the tab order follows it.
void Place(HWND hwnd, float left, float top, float width, float height) {
  SetWindowPos(hwnd, nullptr, PixelsX(left), PixelsY(top), std::max(PixelsX(width), 0),
               std::max(PixelsY(height), 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Ticked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void SetTicked(HWND box, bool on) {
  SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// One holder for the whole process, shared by all instances of the page. While it is empty,
// SelectFolderInto uses the folder dialog.
frmOptionOthers::FolderPicker& Picker() {
  static frmOptionOthers::FolderPicker picker;
  return picker;
}

}  // namespace

struct frmOptionOthers::Parts {
  // Can be a dead handle when the window was destroyed from outside, hence the IsWindow tests in
  // hwnd() and Unload.
  HWND form = nullptr;
  // Kept here so that it lasts as long as the controls drawn with it; Unload destroys the window
  // before it frees Parts.
  controls::OwnedFont font;
  // One handle per ChildTable() row, in the same order.
  std::vector<HWND> children;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  // Parallel to kFolders: drops[f] serves the box of row f.
  controls::WindowDrop drops[std::size(kFolders)];
  HWND operator[](Child c) const { return children[static_cast<size_t>(c)]; }
  // Revoke also runs in Unload and on WM_DESTROY, so calling it again on the same drop must stay
  // harmless.
  ~Parts() {
    for (controls::WindowDrop& drop : drops) drop.Revoke();
    borders.clear();
  }
};

frmOptionOthers::frmOptionOthers() = default;
// Unload destroys the window while this object still exists; FormProc reaches the object through
// the pointer kept in the window.
frmOptionOthers::~frmOptionOthers() { Unload(); }

std::unique_ptr<IHostedPage> MakeOptionOthersPage() { return std::make_unique<frmOptionOthers>(); }

// Passing an empty function brings the folder dialog back.
void frmOptionOthers::SetFolderPicker(FolderPicker picker) { Picker() = std::move(picker); }

// Makes the window on first use, and makes it again when the earlier one was destroyed from
// outside.
HWND frmOptionOthers::hwnd() {
  if (!parts_ || !IsWindow(parts_->form)) Load();
  return parts_ ? parts_->form : nullptr;
}

// The order matters: the drops are revoked while their boxes still exist, and parts_ is freed only
// after DestroyWindow, because WM_DESTROY arrives during that call and FormProc reads parts_ then.
// A second call finds parts_ null and does no harm.
void frmOptionOthers::Unload() {
  if (parts_) {
    for (controls::WindowDrop& drop : parts_->drops) drop.Revoke();
    if (IsWindow(parts_->form)) DestroyWindow(parts_->form);
  }
  parts_.reset();
  initialized_ = false;
}

// The match is exact, including letter case. A row's index in the table is its index in children.
HWND frmOptionOthers::Control(const std::wstring& name) const {
  if (!parts_) return nullptr;
  const auto& table = ChildTable();
  for (size_t i = 0; i < table.size(); ++i)
    if (name == table[i].name) return parts_->children[i];
  return nullptr;
}

IDropTarget* frmOptionOthers::DropTarget(const std::wstring& name) const {
  HWND box = Control(name);
  // Control() gives null when there is no window, and testing box first then keeps *parts_ from
  // being touched.
  for (size_t f = 0; box && f < std::size(kFolders); ++f)
    if ((*parts_)[kFolders[f].box] == box) return parts_->drops[f].Target();
  return nullptr;
}

void frmOptionOthers::Load() {
  // A top-level window until its host makes it a child of the page area.
  HWND form = page_parts::MakePageForm(kClass, FormProc, L"frmOptionOthers", 560, 400, this, false);
  if (!form) return;
  parts_ = std::make_unique<Parts>();
  Parts& p = *parts_;
  // From here on FormProc counts the window's messages as this page's; those sent during creation
  // found another form or none and were not.
  p.form = form;
  p.font = page_parts::MakePageFont(form);
  p.children = page_parts::MakeChildren(ChildTable(), {form}, p.font);
  // The initial states the load overwrites.
  for (int c = chkAutoStart; c <= chkDavazezSpeed; ++c)
    SetTicked(p[static_cast<Child>(c)], c != chkDavazezSpeed);
  // A failure in these steps is logged and skips the rest of them, but the settings are still
  // loaded and the window still opens.
  try {
    // 1.
    basHelper::ApplyFlatBorders(form, p.borders, true);
    // 2. The lists, each on its entry 4.
    for (const NumberBox& n : kNumbers) {
      // Entry i must stay at index i, since EntryOf turns a setting into an index. The table
      // therefore gives the combos no CBS_SORT style.
      HWND combo = p[n.combo];
      for (int32_t i = 0; i < n.list->count; ++i)
        SendMessageW(combo, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(general_options::EntryText(*n.list, i).c_str()));
      page_parts::SetComboIndex(combo, 4);
    }
    // 3. Path completion, Ctrl+A and Ctrl+V (KeyDown) and drops in the folder boxes.
    for (size_t f = 0; f < std::size(kFolders); ++f) {
      HWND box = p[kFolders[f].box];
      basAutoComplete::EnableAutoComplete(box, 1);
      // The box handle is captured by value, because the callback runs long after this loop has
      // ended.
      p.drops[f].Register(box, [box](IDataObject* data, DWORD& effect) {
        basHelper::HandleOleDragDrop(box, data, effect);
      });
    }
  } catch (...) {
    basCoreEngine::LogCaught(kInitTag);
  }
  // 4.
  LoadOptionsToUI();
  if (!page_parts::LaidOutByHost(form)) Layout();  // else laid out as the host sizes it
}

// The three shortcut boxes show whether the shortcut files exist now, not a stored setting, so a
// shortcut deleted in Explorer appears unticked. An exception is logged and leaves the remaining
// controls as they were.
void frmOptionOthers::LoadOptionsToUI() {
  if (!parts_) return;
  Parts& p = *parts_;
  try {
    const GeneralSettings& s = basDefender::Settings();
    // 1.
    SetTicked(p[chkShortcutDesktop], os::FileExists(basDefender::GetDesktopShortcutPath()));
    SetTicked(p[chkShortcutQuickLaunch], os::FileExists(basDefender::GetQuickLaunchShortcutPath()));
    SetTicked(p[chkAutoStart], os::FileExists(basDefender::GetStartupShortcutPath()));
    // 2.
    SetTicked(p[chkSystemAssociations], s.SystemAssociations);
    // 3.
    for (const FolderBox& f : kFolders) SetWindowTextW(p[f.box], (s.*f.setting).c_str());
    // 4.-6. A number beyond its list shows the list's last entry, so the
    // switches after it still load and OK does not overwrite them.
    for (const NumberBox& n : kNumbers)
      page_parts::SetComboIndex(p[n.combo], general_options::EntryOf(*n.list, s.*n.setting));
    // 7.
    for (const Switch& sw : kSwitches) SetTicked(p[sw.box], s.*sw.setting);
  } catch (...) {
    basCoreEngine::LogCaught(kInitTag);
  }
}

bool frmOptionOthers::SaveOptionsFromUI() {
  if (!parts_) return false;
  Parts& p = *parts_;
  // An empty folder would make the stores write into the current folder:
  // the setting stays and the user is told which box it is.
  for (const FolderBox& f : kFolders) {
    if (!page_parts::WindowText(p[f.box]).empty()) continue;
    page_parts::ShowMessage(MainWindow().hWnd(),
                            general_options::EmptyFolderNotice(page_parts::WindowText(p[f.label])),
                            MB_OK | MB_ICONINFORMATION);
    // The box gets its stored folder back while edits in the other controls stay. The loop ends at
    // the first empty box, so two empty ones are reported at two separate OKs.
    SetWindowTextW(p[f.box], (basDefender::Settings().*f.setting).c_str());
    SetFocus(p[f.box]);
    return false;
  }
  // A new quarantine folder takes the quarantined files with it before
  // anything is stored; when they cannot all go, nothing changes and the
  // user is told why.
  if (!MoveQuarantine(page_parts::WindowText(p[txtQuarantinePath]))) return false;
  void* owner = MainWindow().hWnd();
  // 1.-4. Only a tick the user changed acts (each creation says its outcome
  // once); the boxes then show what is there, so a shortcut that could not
  // be made is not tried, nor told, again at the next OK.
  basDefender::SetAutoRun(false, !Ticked(p[chkAutoStart]), owner);
  const struct {
    Child box;
    int32_t place;
  } shortcuts[] = {{chkShortcutDesktop, basDefender::kPlaceDesktop},
                   {chkShortcutQuickLaunch, basDefender::kPlaceQuickLaunch}};
  for (const auto& sc : shortcuts) {
    const bool want = Ticked(p[sc.box]);
    // With the box ticked and the file present both sides are true and nothing is called; an
    // unticked box with the file present calls SetShortcut(false, ...).
    if (want != os::FileExists(basDefender::GetShortcutPath(sc.place)))
      basDefender::SetShortcut(want, sc.place, owner);
    SetTicked(p[sc.box], os::FileExists(basDefender::GetShortcutPath(sc.place)));
  }
  SetTicked(p[chkAutoStart], os::FileExists(basDefender::GetStartupShortcutPath()));
  // A reference to the live settings: each assignment below counts in memory at once, before
  // SaveGeneralSettings writes the file.
  GeneralSettings& s = basDefender::Settings();
  s.SystemAssociations = Ticked(p[chkSystemAssociations]);
  // Unlike the shortcuts, this runs at each OK that gets this far, whether or not the tick
  // changed.
  basDefender::SetExplorerContextMenu(s.SystemAssociations);
  // 5.
  for (const Switch& sw : kSwitches) s.*sw.setting = Ticked(p[sw.box]);
  // 6. Folders as typed; the ones the start-up makes are made now, since a
  // quarantine into a missing folder fails.
  for (const FolderBox& f : kFolders) {
    // For the quarantine folder this repeats what MoveQuarantine already set, or, when that found
    // both folders equal, takes over a change in letter case or final backslash.
    s.*f.setting = page_parts::WindowText(p[f.box]);
    if (f.made) FileFuncs().MakePath(s.*f.setting);
  }
  // 7.-9.
  for (const NumberBox& n : kNumbers)
    s.*n.setting = general_options::StoredNumber(page_parts::WindowText(p[n.combo]), *n.range);
  // 10.
  basDefender::SaveGeneralSettings();
  // 11.
  modified_ = true;
  return true;
}

// Needs a non-empty folder and an existing window; SaveOptionsFromUI has checked both. Folders
// that differ only in letter case or a final backslash count as the same, so "D:\Q" against
// "d:\q\" returns true and moves nothing.
bool frmOptionOthers::MoveQuarantine(const std::wstring& folder) {
  GeneralSettings& s = basDefender::Settings();
  // A copy, not a reference: the callback below overwrites the setting, and the old folder is
  // needed to undo that.
  const std::wstring old = s.QuarantinePath;
  if (text::EqualsNoCase(general_options::WithBackslash(old),
                         general_options::WithBackslash(folder)))
    return true;
  std::wstring failure;
  const bool moved = basQuarantines::MoveQuarantineFolder(
      old, folder,
      [&] {
        s.QuarantinePath = folder;
        basDefender::SaveGeneralSettings();
        // Reads the path back to learn whether the write took hold. A missing entry reads as "",
        // which never equals the non-empty folder and so reports failure.
        return basDefender::ReadText(L"QuarantinePath", L"") == folder;
      },
      failure);
  if (moved) return true;
  // The setting differs from old only when the callback ran, so the file is written again only if
  // there is something to undo.
  if (s.QuarantinePath != old) {
    s.QuarantinePath = old;
    basDefender::SaveGeneralSettings();
  }
  HWND box = (*parts_)[txtQuarantinePath];
  page_parts::ShowMessage(MainWindow().hWnd(), general_options::QuarantineNotMovedNotice(failure),
                          MB_OK | MB_ICONEXCLAMATION);
  SetWindowTextW(box, old.c_str());
  SetFocus(box);
  return false;
}

// Changes the controls only; settings, shortcuts and files stay as they are until OK, and Cancel
// drops the values.
void frmOptionOthers::SetDefaults() {
  if (!parts_) return;
  Parts& p = *parts_;
  for (const FolderBox& f : kFolders) SetWindowTextW(p[f.box], f.fallback().c_str());
  // The Explorer command's box is left out and keeps the state it has.
  for (int c = chkAutoStart; c <= chkDavazezSpeed; ++c)
    if (c != chkSystemAssociations) SetTicked(p[static_cast<Child>(c)], true);
  // Entry 4 stands for four steps, so a list with step 5 would show 20. Each list needs at least
  // five entries for this.
  for (const NumberBox& n : kNumbers) page_parts::SetComboIndex(p[n.combo], 4);
}

// Takes a kFolders index; one outside the table is ignored, as is a call without a window.
void frmOptionOthers::SelectFolderInto(int folder) {
  if (!parts_ || folder < 0 || folder >= static_cast<int>(std::size(kFolders))) return;
  const FolderBox& f = kFolders[folder];
  HWND owner = MainWindow().hWnd();
  const std::wstring chosen =
      Picker() ? Picker()(owner, f.prompt) : basHelper::BrowseForFolder(owner, f.prompt);
  // An empty choice means cancelled, and the box keeps its text.
  if (chosen.empty()) return;
  // "D:\Temp" is shown as "D:\Temp\", while a drive root such as "D:\" already ends in a backslash
  // and stays. The setting itself changes only at OK.
  SetWindowTextW((*parts_)[f.box], general_options::WithBackslash(chosen).c_str());
}

// Tells the buttons apart by window handle, not by control id. Other notifications, such as edits
// and list selections, end at the first test.
void frmOptionOthers::OnCommand(WORD code, HWND child) {
  if (!parts_ || code != BN_CLICKED) return;
  Parts& p = *parts_;
  if (child == p[cmdConfirm]) {
    // When saving is refused the page stays open, with the focus in the box at fault. Nothing uses
    // p after Quit, and that should remain so, as Quit leaves the options page.
    if (SaveOptionsFromUI()) OptionsPage().Quit();
  } else if (child == p[cmdCancel]) {
    OptionsPage().Quit();
  } else if (child == p[cmdDefault]) {
    SetDefaults();
  } else {
    for (size_t f = 0; f < std::size(kFolders); ++f)
      if (child == p[kFolders[f].button]) SelectFolderInto(static_cast<int>(f));
  }
}

// Width and height are in twips. Windows sends no WM_SIZE for an unchanged size, so that case is
// laid out here.
void frmOptionOthers::ResizeFormEx(float width, float height) {
  if (!parts_) return;
  // A new size was laid out by the form's WM_SIZE.
  if (!page_parts::SizeFormPixels(parts_->form, PixelsX(width), PixelsY(height))) Layout();
}

// From the top: the four shell places across the page, the six switches in
// two columns, the three lists and the four folder rows behind one label
// column; OK, Cancel and the default button in one row at the bottom right,
// Cancel rightmost.
void frmOptionOthers::Layout() {
  if (!parts_) return;
  Parts& p = *parts_;
  const auto [width, height] = controls::InnerTwips(p.form);
  const float inner = std::max(width - 2 * kMargin, 0.0f);
  // Runs down the page as the top edge of the next row; each block adds the height it used.
  float top = kMargin;
  for (int c = chkAutoStart; c <= chkSystemAssociations; ++c, top += kRow)
    Place(p[static_cast<Child>(c)], kMargin, top, inner, kRow);
  top += kGap;
  const float column = inner / 2;
  // i / 3 picks the column and i % 3 the row: i = 4, chkRememberListviewColumns, lands in the
  // right column, second row. The block starts at 120 + 4 * 300 + 120 = 1440 twips.
  for (int i = 0; i < 6; ++i)
    Place(p[static_cast<Child>(chkSaveScanResults + i)], kMargin + (i / 3) * column,
          top + (i % 3) * kRow, column - 60, kRow);
  top += 3 * kRow + kGap;

  // The widest label of lists and folders sets one column for both, measured with the page's font
  // so that no caption is cut.
  float label_width = 0;
  auto text_width = [&](Child c) {
    return static_cast<float>((page_parts::TextWidth(p[c], p.font, page_parts::WindowText(p[c])) +
                               2) * TwipsPerPixelX());
  };
  for (const NumberBox& n : kNumbers) label_width = std::max(label_width, text_width(n.label));
  for (const FolderBox& f : kFolders) label_width = std::max(label_width, text_width(f.label));
  const float field = kMargin + label_width + 60;
  // (330 - 300 + 90) / 2 = 60 twips, the distance of a label's top below the top of its box.
  const float label_drop = (kBoxHeight - kRow + 90) / 2;
  // The lists in the on-screen order: system log, scan log, update interval.
  for (Child label : {lblSystemLogMax, lblSystemScanLogMax, lblUpdateExpireDays}) {
    Place(p[label], kMargin, top + label_drop, label_width, kRow - 60);
    // Relies on Child listing each combo right after its label.
    const Child combo = static_cast<Child>(label + 1);
    // A drop-down combo's height includes its opened list, hence ten box heights; the closed field
    // keeps its own height.
    Place(p[combo], field, top, kComboWidth, kBoxHeight * 10);
    if (label == lblUpdateExpireDays)
      Place(p[lblUpdateExpireDaysUnit], field + kComboWidth + 90, top + label_drop,
            text_width(lblUpdateExpireDaysUnit), kRow - 60);
    top += kBoxRow;
  }
  // What remains between the label column and the "..." button. With width 9000 and field 1700 it
  // is 6670, and the button then ends at 8880, one margin from the edge. A narrow form gives 0.
  const float box_width = std::max(width - kMargin - kDotsWidth - 60 - field, 0.0f);
  for (const FolderBox& f : kFolders) {
    Place(p[f.label], kMargin, top + label_drop, label_width, kRow - 60);
    Place(p[f.box], field, top, box_width, kBoxHeight);
    Place(p[f.button], field + box_width + 60, top, kDotsWidth, kBoxHeight);
    top += kBoxRow;
  }
  // The buttons keep to the bottom edge but never climb into the folder rows. Those end at 2460 +
  // 7 * 420 = 5400, so on a form lower than 6015 twips the row stays at 5520.
  const float button_top = std::max(height - kMargin - kButtonHeight, top + kGap);
  // Counted from the right edge: at width 9000 Cancel starts at 7680, OK at 6360 and the default
  // button at 5040.
  Place(p[cmdCancel], width - kMargin - kButtonWidth, button_top, kButtonWidth, kButtonHeight);
  Place(p[cmdConfirm], width - kMargin - 2 * kButtonWidth - kGap, button_top, kButtonWidth,
        kButtonHeight);
  Place(p[cmdDefault], width - kMargin - 3 * kButtonWidth - 2 * kGap, button_top, kButtonWidth,
        kButtonHeight);
}

// The main window's keys come first; a KeyCode of 0 afterwards means the key is used up, and the
// folder boxes do not see it. Ctrl+A and Ctrl+V are handled here only while a folder box has the
// focus.
void frmOptionOthers::KeyDown(int16_t& KeyCode, int16_t Shift) {
  MainWindow().HandleMainKeys(KeyCode, Shift);
  if (!parts_ || KeyCode == 0) return;
  HWND focus = GetFocus();
  for (const FolderBox& f : kFolders) {
    if (focus != (*parts_)[f.box]) continue;
    basHelper::SelectAllOnCtrlA(focus, KeyCode, Shift);
    basHelper::PasteClipboardFilePath(focus, KeyCode, Shift);
  }
}

LRESULT CALLBACK frmOptionOthers::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmOptionOthers*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // False for a null self, during creation, and for an earlier window's late messages.
  const bool mine = self && self->parts_ && self->parts_->form == hwnd;
  // Covers a window destroyed by its parent without Unload. A parent gets WM_DESTROY before its
  // children are destroyed, so the boxes still exist while their drops are revoked.
  if (mine && msg == WM_DESTROY) {
    for (controls::WindowDrop& drop : self->parts_->drops) drop.Revoke();
    self->parts_->borders.clear();
  }
  return settings_form::Answer(
      hwnd, msg, wParam, lParam, mine, true, [self] { self->Layout(); },
      [self](WORD code, HWND child) { self->OnCommand(code, child); });
}
