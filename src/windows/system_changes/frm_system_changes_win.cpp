/*
 * Collects system changes as rows of a list and carries out the user's verdict on them.
 * ShowSystemChanges hands raw lines to AddChanges, which queues files for scanning, applies
 * remembered rules at once and lists what is left. Verdicts arrive from the toolbar through
 * RemoveChanges or from the alert through RemoveChangeEx, and both end in RemoveChangeEx2, which
 * stores a rule if asked, undoes a blocked change with RemoveChange and drops the row. The list's
 * text columns are the record of a change. Row numbers shift with sorting and removal, so they are
 * not kept between calls.
 */
#include <commctrl.h>

#include "windows/system_changes/frm_system_changes.h"
#include "actions/auto_action_lists.h"
#include "actions/quarantines.h"
#include "actions/related_cleanup.h"
#include "detection/scan_presets.h"
#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "controls/edit/key_filter.h"
#include "controls/headers/header_banner.h"
#include "controls/listview/list_helpers.h"
#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/helper2_system.h"
#include "foundation/os.h"
#include "foundation/registry.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "inspection/autostart.h"
#include "inspection/explorer_settings.h"
#include "protection/registry_snapshot.h"
#include "protection/shield_controller.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "windows/export/dialog_common.h"
#include "windows/export/search_dialog.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/app_run_state.h"
#include "windows/main/main_window_services.h"
#include "windows/options/options_page.h"
#include "windows/page_parts/form_page.h"
#include "windows/page_parts/page_parts.h"
#include "windows/shield_page/shield_page.h"
#include "windows/shield_results/shield_results.h"
#include "windows/system_change_alert/frm_system_change_alert.h"
#include "windows/system_changes/system_change_rows.h"
#include "windows/view_refresh.h"

using namespace system_changes;

namespace {

constexpr wchar_t kClass[] = L"KorvantaSystemChanges";
constexpr wchar_t kBannerTitle[] = L"实时保护";
constexpr wchar_t kBlockQuestion[] = L"您真的要禁止勾选了的项目吗？";
constexpr wchar_t kAcceptQuestion[] = L"您真的要允许勾选了的项目吗？";
constexpr wchar_t kRememberQuestion[] = L"是否记住选择，以后出现此相同修改就采用相同规则？";
constexpr wchar_t kNothingTicked[] = L"请勾选要移除的项目。";
constexpr wchar_t kOptionsKey[] = L"frmSystemChangeAutoActionList";
// Twips: the banner's height, the list's top and its gaps.
constexpr float kBannerHeight = 900;
// The highest place the list may take: the 900 of the banner plus a single toolbar row of 420.
// Arrange moves the list lower when the toolbar needs more.
constexpr float kListTop = 1320;
constexpr float kListLeft = 60;
constexpr float kGap = 60;
constexpr int32_t kRowIcon = 155;
constexpr int32_t kLogoIcon = 143;
// The toolbar's pictures in image order: details, report, block, accept,
// options, tick all, untick all, search, close.
constexpr int32_t kToolbarIcons[] = {134, 138, 400, 142, 141, 374, 160, 108, 334};
// The scan queue's content for a value's program (all: the queue's first
// code) and the "added" action.
constexpr int32_t kContentAll = 0;
constexpr int32_t kActionAdded = kFileAdded;
// Remembered decisions and the log's types.
constexpr int32_t kRuleIgnore = 1;
// RemoveChangeEx2 hands these numbers to the rule list and AddChanges compares what the list gives
// back with them, so both sides must keep the same values.
constexpr int32_t kRuleBlock = 2;
constexpr int32_t kLogIgnored = 4;
constexpr int32_t kLogBlocked = 5;

// The browser values blocking overwrites, backed up first: a restore of the
// file puts back every value that existed.
bool BackupBrowserValues(bool current_user, const std::wstring& backup) {
  // Goes on after a failed value, so as much as possible reaches the file, but one failure makes
  // the whole answer false and the caller then leaves the settings alone.
  cRegistry r;
  const RegistryClass root = current_user ? kHkeyCurrentUser : kHkeyLocalMachine;
  const std::wstring main = cExporer::IEMainPath();
  bool ok = true;
  for (const std::wstring& name : basRegistrySnapshot::BrowserValueNames()) {
    r.SetClassKey(root);
    r.SetSectionKey(main);
    r.SetValueKey(name);
    // A value that does not exist has nothing to save and is no failure; with none of the values
    // present the answer is still true.
    if (!r.ValueExists()) continue;
    if (!r.BackupRegistry(root, main, name, false, false, backup, true)) ok = false;
  }
  return ok;
}

}  // namespace

// Everything that lives as long as the window. It is dropped as a whole by Unload, so a pointer
// got from List, Toolbar or Banner must not be kept past that.
struct frmSystemChanges::Parts {
  HWND form = nullptr;
  controls::ControlHost host;
  ucHeader hdrMain;
  controls::ucToolbar tbCommands;
  controls::ucListView lvSystemChanges;
  std::wstring description;
  std::vector<int32_t> sort_orders = std::vector<int32_t>(kColumnCount, 0);
  std::vector<int32_t> sort_types = std::vector<int32_t>(kColumnCount, 0);
  std::vector<std::shared_ptr<void>> links;
  // The links hold handlers on the toolbar and the list, so they go while both controls still
  // exist.
  ~Parts() { links.clear(); }
};

// Made at the first call and destroyed at program exit, where the destructor runs Unload if that
// has not happened before.
frmSystemChanges& SystemChangesWindow() {
  static frmSystemChanges window;
  return window;
}

frmSystemChanges::frmSystemChanges() = default;
frmSystemChanges::~frmSystemChanges() { Unload(); }

// Both tests are needed: the window can be destroyed while parts_ still stands, and the accessors
// below must then answer null instead of a control without a window.
bool frmSystemChanges::Loaded() const { return parts_ && IsWindow(parts_->form); }
HWND frmSystemChanges::hWnd() const { return Loaded() ? parts_->form : nullptr; }
controls::ucListView* frmSystemChanges::List() {
  return Loaded() ? &parts_->lvSystemChanges : nullptr;
}
controls::ucToolbar* frmSystemChanges::Toolbar() {
  return Loaded() ? &parts_->tbCommands : nullptr;
}
ucHeader* frmSystemChanges::Banner() { return Loaded() ? &parts_->hdrMain : nullptr; }
std::wstring frmSystemChanges::Description() const { return parts_ ? parts_->description : L""; }

// May be called again at will: a loaded window is kept with its rows. AddChanges and Show both
// rely on this to make the window on first need.
bool frmSystemChanges::Load() {
  if (Loaded()) return true;
  Parts* opened = page_parts::OpenWindowParts(parts_, this, kClass, FormProc,
                                               WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kWidth,
                                               kHeight, nullptr, 1);
  if (!opened) return false;
  Parts& p = *opened;
  const HWND form = p.form;
  try {
    // The description follows the rows (UpdateCommands).
    list_dialogs::MakeLogoBanner(p.host, p.hdrMain, kWidth, kBannerHeight, kBannerTitle, L"",
                                 kLogoIcon);

    // The number in an entry picks a picture from kToolbarIcons, counted from 0, while the entry's
    // position, counted from 1 with separators, is what ButtonClick reports. Search has picture 7
    // but stands ninth, so it arrives as kSearch = 9. A button put in between shifts the enum
    // values of all that follow.
    controls::ucToolbar& tb = p.tbCommands;
    page_parts::MakePageToolbar(p.host, tb, kBannerHeight, kWidth,
                                {std::begin(kToolbarIcons), std::end(kToolbarIcons)},
                                {{L"详细信息", 0},              // 1
                                 {L"上报威胁", 1},              // 2
                                 {L"禁止修改", 2},              // 3
                                 {L"接受修改", 3},              // 4
                                 {L"配置", 4},                  // 5
                                 page_parts::kToolSeparator,    // 6
                                 {L"", 5, L"全部勾选"},         // 7
                                 {L"", 6, L"取消所有勾选"},     // 8
                                 {L"", 7, L"搜索"},             // 9
                                 page_parts::kToolSeparator,    // 10
                                 {L"", 8, L"关闭"}},            // 11
                                {.divider = true, .height = 420});
    // ToolbarCommand takes over each click. The handler captures this window's object, and the
    // link is kept in Parts so that it ends together with the controls.
    p.links.push_back(Link(tb.ButtonClick, [this](int32_t button) { ToolbarCommand(button); }));

    controls::ucListView& lv = p.lvSystemChanges;
    // A first place only; the Arrange call at the end of Load sets the final one from the real
    // client area.
    lv.Create(p.host, L"lvSystemChanges", 120, kListTop, kWidth - 240, kHeight - kListTop - 120);
    lv.Initialize();
    lv.InitializeImageListSmall(page_parts::Scaled(16), page_parts::Scaled(16));
    lv.ImageListSmall_AddResourceIcon(GetModuleHandleW(nullptr), kRowIcon);
    lv.SetViewMode(1);
    // A width of 0 is passed on as 0. Such a column is out of sight, yet its text can still be
    // read through SubItemText.
    for (size_t c = 0; c < Columns().size(); ++c)
      lv.ColumnAdd(
          static_cast<int16_t>(c), Columns()[c].title,
          static_cast<int16_t>(Columns()[c].width ? page_parts::Scaled(Columns()[c].width) : 0));
    for (int16_t c = 0; c < kColumnCount; ++c) lv.SetColumnIcon(c, -1);
    lv.SetBorderStyle(1);
    lv.SetFullRowSelect(true);
    lv.SetMultiSelect(true);
    lv.SetCheckBoxes(true);
    // The selection stays visible when the list loses the keyboard, because details and report act
    // on the current row.
    lv.SetHideSelection(false);
    lv.ParentForm = form;
    lv.InitUserFunctions(false);
    p.links.push_back(Link(lv.DblClick, [this] { ShowDetails(); }));
    // The sort state is kept per column in Parts, and the check lets a sort go ahead from two rows
    // on.
    p.links.push_back(page_parts::LinkColumnSort(
        lv, p.sort_orders, p.sort_types, [list = &lv](int16_t) { return list->Count() >= 2; }));
    Arrange();
    UpdateCommands();
  } catch (...) {
    basCoreEngine::LogCaught(L"(SystemChanges.Load)");
  }
  return true;
}

void frmSystemChanges::Show() {
  if (!Load()) return;
  // Behind a message box of ours that waits for the user.
  basHelper::ShowAlert(parts_->form, true);
  // The list paints its rows at once, not at the next idle moment.
  RedrawWindow(parts_->form, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Hiding keeps parts_ and the rows, so the next AddChanges adds to the same list; only an exiting
// program takes the window down here.
void frmSystemChanges::Close() {
  if (!Loaded()) return;
  if (!AppRunState().ExitRequested) {
    ShowWindow(parts_->form, SW_HIDE);
    return;
  }
  Unload();
}

void frmSystemChanges::Unload() {
  // Tests parts_ and not Loaded(), so parts whose window has already been destroyed are dropped
  // too.
  if (!parts_) return;
  // The alert it owns goes with it.
  frmSystemChangeAlert::UnloadCurrent();
  // Must come before DropParts: the search helper is handed the list's address, which is valid
  // only while Parts exists.
  basHelper::ForgetSearchedList(&parts_->lvSystemChanges);
  list_dialogs::DropParts(parts_);
}

void frmSystemChanges::Arrange() {
  if (!Loaded()) return;
  Parts& p = *parts_;
  const auto [right, bottom, width, height] = page_parts::ClientAreaOf(p.form);
  const float ty = controls::TwipsPerPixelY();
  p.hdrMain.Move(0, 0, width, kBannerHeight);
  // PlaceToolbar answers in pixels, whereas Move takes twips, hence the factor ty in the next step
  // and in the list's top.
  const int bar = page_parts::PlaceToolbar(p.tbCommands, right);
  p.tbCommands.Move(0, kBannerHeight, width, static_cast<float>(bar) * ty);
  // The list stays below the toolbar when a narrow window wraps its buttons.
  const float top = std::max(kListTop, kBannerHeight + static_cast<float>(bar) * ty + kGap);
  // Keeps the size handed to Move positive. In a window too small for that, the list stays where
  // it was.
  if (width > kListLeft + 2 * kGap && height > top + kGap)
    p.lvSystemChanges.Move(kListLeft, top, width - 2 * kGap, height - top - kGap);
}

// Brings the banner text and the buttons in line with the row count. It has to run after rows were
// added or removed, or buttons would stay enabled over an empty list.
void frmSystemChanges::UpdateCommands() {
  if (!Loaded()) return;
  Parts& p = *parts_;
  const int32_t rows = p.lvSystemChanges.Count();
  // The qualifier is needed: inside the class, plain Banner means the member that returns the
  // header control.
  const BannerState state = system_changes::Banner(rows);
  p.description = state.text;
  p.hdrMain.SetDescripton(state.text);
  p.hdrMain.SetDescriptonFont(state.colour);
  for (int32_t b : {kDetails, kReport, kBlock, kAccept, kCheckAll, kUncheckAll, kSearch})
    p.tbCommands.SetButtonEnabled(b, rows > 0);
  p.tbCommands.SetButtonEnabled(kOptions, true);
  p.tbCommands.SetButtonEnabled(kClose, true);
}

void frmSystemChanges::Log(const std::wstring& text, int32_t type) {
  if (AddLog)
    AddLog(text, type);
  else
    ShieldResultsWindow().AddLog(text, type);
}

// An empty path is dropped here, so callers can pass on the result of a command-line conversion
// without testing it.
void frmSystemChanges::Queue(const std::wstring& file, int32_t content) {
  if (file.empty()) return;
  if (AddPendingFile)
    AddPendingFile(file, content, kActionAdded);
  else
    ShieldWindow().AddPendingFile(file, content, kActionAdded);
}

// The texts stand in column order, which is the form RowMatches expects. The caller must make sure
// the window is loaded, since parts_ is used untested.
std::vector<std::wstring> frmSystemChanges::RowTexts(int32_t row) const {
  std::vector<std::wstring> texts;
  for (int32_t c = 0; c < kColumnCount; ++c)
    texts.push_back(parts_->lvSystemChanges.SubItemText(row, c));
  return texts;
}

// Each line runs through the same steps: split into name and value, count, queue for scanning,
// look for a remembered rule, then update or add a row. The answer covers only lines that reached
// the list; those settled by a rule are left out.
int32_t frmSystemChanges::AddChanges(int32_t udeSystemChangeType, int32_t lngIndex,
                                     const std::vector<std::wstring>& strChanges,
                                     int32_t& lngIESettings, int32_t& lngAutoStartups) {
  int32_t count = 0;
  try {
    if (!Load()) return 0;
    controls::ucListView& lv = parts_->lvSystemChanges;
    const int32_t kind = udeSystemChangeType;
    std::wstring backup;  // one file for every automatic block of this call
    for (const std::wstring& line : strChanges) {
      if (line.empty()) continue;
      const NameValue nv = ChangeNameValue(kind, line, [](std::wstring& path) {
        return basHelper2::ResolveShortcutTarget(L"", path);
      });
      if (kind == kChangeAutoStartup || kind == kChangeBrowserUser ||
          kind == kChangeBrowserMachine) {
        // Counted before the rules are looked up, so changes that a rule ignores or blocks still
        // appear in the counters. The counters are added to, not reset.
        ++(kind == kChangeAutoStartup ? lngAutoStartups : lngIESettings);
        Queue(nv.value, kContentRegistry);
      } else if (kind == kChangeStartupFile) {
        Queue(nv.value, kContentStartup);
      }
      // Stays 0 when no rule is found, and the change then goes to the list for the user to
      // decide.
      int32_t action = 0;
      basSystemChangeAutoActions::FindSystemChangeAutoAction(kind, lngIndex, nv.name, action);
      if (action == kRuleIgnore) {
        Log(L"根据规则，忽略", kLogIgnored);
        continue;
      }
      if (action == kRuleBlock) {
        // The name is asked for at the first automatic block, so a hand-over without one makes no
        // backup folder.
        if (backup.empty()) backup = basSystemChanges::BlockBackupFileName();
        RemoveChange(kind, lngIndex, nv.name, nv.value, backup);
        Log(L"根据规则，自动禁止", kLogBlocked);
        continue;
      }
      // A change that already has a row updates it, so a program that writes the same value
      // repeatedly does not fill the list with copies.
      int32_t row = -1;
      for (int32_t r = 0; r < lv.Count(); ++r)
        if (RowMatches(RowTexts(r), lngIndex, nv.name)) {
          row = r;
          break;
        }
      // The qualified name picks the free function that builds the texts from a change; the member
      // RowTexts, used in the search above, reads them back from a row.
      const std::vector<std::wstring> texts =
          system_changes::RowTexts(kind, lngIndex, nv.name, nv.value);
      if (row < 0) {
        row = lv.Count();
        lv.ItemAdd(row, texts[kColName], 0, 0);
      }
      // New and updated rows are both ticked. A row the user had unticked is therefore ticked
      // again when its change comes back.
      lv.SetItemChecked(row, true);
      // Starts at kColLocation because ItemAdd has already set the name; an updated row keeps the
      // name it has.
      for (int32_t c = kColLocation; c < kColumnCount; ++c) lv.SetSubItemText(row, c, texts[c]);
      // The value itself was queued above as registry content; this adds the program file its
      // command line names. A Startup-folder change is left out, having been queued as startup
      // content.
      if (kind != kChangeStartupFile)
        Queue(basHelper2::CommandLineToFilePath(nv.value, true), kContentAll);
      ++count;
    }
    // A lone row becomes the current one, so details and report work without a click first.
    if (lv.Count() == 1) lv.SetCurrentItem(0);
    lv.SetColumnText(kColName, NameTitle(static_cast<size_t>(lv.Count())));
    UpdateCommands();
  } catch (...) {
    basCoreEngine::LogCaught(L"(AddChanges)");
    return 0;
  }
  return count;
}

// Touches the system but not the list, so it also serves automatic blocks that have no row. False
// means the change still stands, and RemoveChangeEx2 keeps its row then.
bool frmSystemChanges::RemoveChange(int32_t udeSystemChangeType, int32_t lngIndex,
                                    const std::wstring& strName,
                                    const std::wstring& /*strApplication*/,
                                    const std::wstring& strBackupFile) {
  try {
    // Nothing is undone without its backup.
    if (strBackupFile.empty()) {
      errors::SetError(errors::kPathNotFound, L"no registry backup folder");
      basCoreEngine::WriteErrorLog(L"(RemoveChange)", true);
      return false;
    }
    switch (udeSystemChangeType) {
      case kChangeAutoStartup: {
        const auto& bases = cSystemAutoStartup::AutoStartupBases();
        // The index counts from 1: index 1 means bases[0], and 0 or a number above the table's
        // size is refused before the table is read.
        if (lngIndex < 1 || lngIndex > static_cast<int32_t>(bases.size())) return false;
        const cSystemAutoStartupBase& base = bases[static_cast<size_t>(lngIndex - 1)];
        // A comma list's key holds other values of the system too (Winlogon's
        // "Shell", "Userinit"): its removal would take the whole list, so
        // such a change is left for the user to undo.
        if (base.Extended || base.AutoStartupType == kStartupAppInitDlls) {
          errors::SetError(errors::kPathNotFound, L"a list value is not removed whole: " + strName);
          basCoreEngine::WriteErrorLog(L"(RemoveChange)", true);
          return false;
        }
        SystemAutoStartup().RemoveAutoStartupAndBackup(base.AutoStartupType, strName, strBackupFile,
                                                       L"");
        Log(L"手工禁止自动启动(注册表)：" + strName, kLogBlocked);
        return true;
      }
      case kChangeStartupFile: {
        // For files in a Startup folder the index is a flag: 0 stands for the folder of all users,
        // anything else for the current user's.
        const int32_t type = lngIndex != 0 ? kStartupCurrentUserFolder : kStartupAllUsersFolder;
        cSystemAutoStartup& s = SystemAutoStartup();
        const std::wstring folder =
            type == kStartupCurrentUserFolder ? s.CurrentUserMenuStartup() : s.AllUserMenuStartup();
        // If the file is already gone, the quarantine step is passed over and the removal still
        // runs. If it exists, an empty answer from BackupIntoQuarantine means no copy was made,
        // and the method leaves before anything is removed.
        const std::wstring file = folder + L"\\" + strName;
        // The file itself is kept in quarantine before it goes.
        if (FileFuncs().DoesFileExist(file) &&
            basQuarantines::BackupIntoQuarantine(file, nullptr, L"", strName, 0,
                                                 L"手工禁止自动启动(启动菜单)",
                                                 basCoreEngine::kScanMethodRealtime)
                .empty()) {
          errors::SetError(errors::kPathNotFound, L"the file could not be backed up: " + file);
          basCoreEngine::WriteErrorLog(L"(RemoveChange)", true);
          return false;
        }
        s.RemoveAutoStartupAndBackup(type, strName, strBackupFile, L"");
        view_refresh::QuarantineChanged();  // the file's backup
        Log(L"手工禁止自动启动(启动菜单)：" + strName, kLogBlocked);
        return true;
      }
      case kChangeBrowserUser:
      case kChangeBrowserMachine: {
        const bool user = udeSystemChangeType == kChangeBrowserUser;
        // The repair below is told only which root to work on, not which value, so the backup has
        // to cover the whole set of values rather than strName alone.
        if (!BackupBrowserValues(user, strBackupFile)) {
          errors::SetError(errors::kPathNotFound, L"the browser values could not be backed up");
          basCoreEngine::WriteErrorLog(L"(RemoveChange)", true);
          return false;
        }
        Exporer().FixIEDefault(user);
        Log(L"手工禁止IE修改：" + strName, kLogBlocked);
        return true;
      }
      default:
        // An unknown kind changes nothing and counts as not undone.
        return false;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(RemoveChange)");
    return false;
  }
}

// Entry for the alert, which knows the change but not its row. The row may have moved or gone
// since the alert opened, so it is searched for again; without a match nothing is undone and no
// rule is stored.
void frmSystemChanges::RemoveChangeEx(int32_t udeSystemChangeType, int32_t lngAutoStartupIndex,
                                      const std::wstring& strName,
                                      const std::wstring& strApplication, bool blnRemoveOnly,
                                      bool blnRemember) {
  try {
    if (!Loaded()) return;
    controls::ucListView& lv = parts_->lvSystemChanges;
    const std::wstring kind = std::to_wstring(udeSystemChangeType);
    // Autostart entries and startup files can share a name in different places, so their index
    // must match too. Browser changes are told apart by kind and name alone.
    const bool by_index =
        udeSystemChangeType == kChangeAutoStartup || udeSystemChangeType == kChangeStartupFile;
    for (int32_t r = lv.Count() - 1; r >= 0; --r) {
      if (lv.SubItemText(r, kColKind) != kind ||
          !text::EqualsNoCase(lv.SubItemText(r, kColKey), strName) ||
          (by_index && lv.SubItemText(r, kColIndex) != std::to_wstring(lngAutoStartupIndex)))
        continue;
      RemoveChangeEx2(udeSystemChangeType, lngAutoStartupIndex, r, strName, strApplication,
                      blnRemoveOnly, blnRemember);
      // One decision settles one row. The removal has also shifted the rows behind it.
      break;
    }
    UpdateCommands();
  } catch (...) {
    basCoreEngine::LogCaught(L"(RemoveChangeEx)");
  }
}

// The shared last step for a single row; row must be its present number. Each block asks for a
// backup file name anew, whereas AddChanges uses one name for all automatic blocks of a call.
void frmSystemChanges::RemoveChangeEx2(int32_t udeSystemChangeType, int32_t lngIndex, int32_t row,
                                       const std::wstring& strName,
                                       const std::wstring& strApplication, bool blnRemoveOnly,
                                       bool blnRemember) {
  try {
    if (!Loaded()) return;
    // AddChanges looks these rules up: an accepted change is stored as kRuleIgnore and is skipped
    // next time, a blocked one as kRuleBlock and is undone without asking.
    if (blnRemember)
      basSystemChangeAutoActions::AddSystemChangeAutoAction(
          udeSystemChangeType, lngIndex, strName, strApplication,
          blnRemoveOnly ? kRuleIgnore : kRuleBlock);
    // A block that could not be undone keeps its row.
    if (!blnRemoveOnly && !RemoveChange(udeSystemChangeType, lngIndex, strName, strApplication,
                                        basSystemChanges::BlockBackupFileName()))
      return;
    // Reached after a successful block or for an accepted change. Accepting leaves the system as
    // it is and just takes the row away.
    parts_->lvSystemChanges.ItemRemove(row);
  } catch (...) {
    basCoreEngine::LogCaught(L"(RemoveChangeEx2)");
  }
}

void frmSystemChanges::RemoveChanges(bool blnRemoveOnly) {
  try {
    if (!Loaded()) return;
    auto ask = [this](const std::wstring& text, UINT style) {
      return page_parts::ShowMessage(parts_->form, text, style);
    };
    if (ask(blnRemoveOnly ? kAcceptQuestion : kBlockQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    // Answering no here does not cancel the action; the ticked rows are still handled, but without
    // storing rules.
    const bool remember = ask(kRememberQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES;
    controls::ucListView& lv = parts_->lvSystemChanges;
    bool any = false;
    // Runs from the end because ItemRemove shifts the rows behind it. With rows 1 and 2 ticked,
    // going forward would remove row 1, turn row 2 into row 1 and then step over it.
    for (int32_t r = lv.Count() - 1; r >= 0; --r) {
      if (!lv.ItemChecked(r)) continue;
      any = true;
      RemoveChangeEx2(_wtoi(lv.SubItemText(r, kColKind).c_str()),
                      _wtoi(lv.SubItemText(r, kColIndex).c_str()), r, lv.SubItemText(r, kColKey),
                      lv.SubItemText(r, kColKey2), blnRemoveOnly, remember);
    }
    if (!any) ask(kNothingTicked, MB_OK | MB_ICONINFORMATION);
    // The count is read afresh, since rows whose block failed are still in the list.
    lv.SetColumnText(kColName, NameTitle(static_cast<size_t>(lv.Count())));
    UpdateCommands();
  } catch (...) {
    basCoreEngine::LogCaught(L"(RemoveChanges)");
  }
}

void frmSystemChanges::ShowDetails() {
  if (!Loaded()) return;
  controls::ucListView& lv = parts_->lvSystemChanges;
  const int32_t row = lv.CurrentItem();
  if (row < 0 || lv.Count() == 0) return;
  const int32_t kind = _wtoi(lv.SubItemText(row, kColKind).c_str());
  const int32_t index = _wtoi(lv.SubItemText(row, kColIndex).c_str());
  // The name comes from kColKey, not from the displayed kColName, because RemoveChangeEx compares
  // that same column when the alert sends its decision back.
  const std::wstring name = lv.SubItemText(row, kColKey), value = lv.SubItemText(row, kColValue);
  if (ShowAlert)
    ShowAlert(kind, index, name, value);
  else
    frmSystemChangeAlert::Open(parts_->form, kind, index, name, value);
}

void frmSystemChanges::ReportThreat() {
  if (!Loaded()) return;
  controls::ucListView& lv = parts_->lvSystemChanges;
  const int32_t row = lv.CurrentItem();
  // The current row can be missing, for instance in an empty list; nothing is reported then.
  if (row < 0 || row >= lv.Count()) return;
  MainWindow().ShowReportThreatEx(
      basHelper2::CommandLineToFilePath(lv.SubItemText(row, kColValue), true));
  basHelper::BringToTop(MainWindow().hWnd());
  basHelper::FlashTaskbarButton(MainWindow().hWnd());
}

void frmSystemChanges::ShowOptions() {
  MainWindow().RecoverKorvantaFromSysTray();
  OptionsPage().SetReturnSystemScan(false);
  MainWindow().ShowOptionSettings(kOptionsKey);
  basHelper::BringToTop(MainWindow().hWnd());
  basHelper::FlashTaskbarButton(MainWindow().hWnd());
}

void frmSystemChanges::ToolbarCommand(int32_t button) {
  // Several cases below use parts_ directly, so a command without a window has to stop here.
  if (!Loaded()) return;
  switch (button) {
    case kDetails:
      ShowDetails();
      break;
    case kReport:
      ReportThreat();
      break;
    case kBlock:
      RemoveChanges(false);
      break;
    case kAccept:
      RemoveChanges(true);
      break;
    case kOptions:
      ShowOptions();
      break;
    case kCheckAll:
      basHelper::SetAllItemsChecked(parts_->lvSystemChanges, true);
      break;
    case kUncheckAll:
      basHelper::SetAllItemsChecked(parts_->lvSystemChanges, false);
      break;
    case kSearch:
      basHelper::SearchListItems(parts_->lvSystemChanges, parts_->form, false, L"");
      break;
    case kClose:
      Close();
      break;
    default:
      break;
  }
}

// Shift must be exactly Ctrl, so Ctrl+Shift+S passes through. A handled key is set to 0, which
// tells FormProc to swallow the message; other keys keep their code and go on to the default
// handling.
void frmSystemChanges::KeyDown(int16_t& KeyCode, int16_t Shift) {
  if (Shift != controls::kCtrlMask || !Loaded()) return;
  switch (KeyCode) {
    case 'S':
      ShowDetails();
      break;
    case 'P':
      ReportThreat();
      break;
    case 'D':
      // Ctrl+D accepts the ticked rows; blocking has no key here and is reached through the
      // toolbar.
      RemoveChanges(true);
      break;
    case 'O':
      ShowOptions();
      break;
    default:
      return;
  }
  KeyCode = 0;
}

LRESULT CALLBACK frmSystemChanges::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmSystemChanges*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // False for messages that arrive before the parts are tied to this window, for example while it
  // is being created; these get the default handling.
  const bool mine = self && self->parts_ && self->parts_->form == hwnd;
  switch (msg) {
    case WM_SIZE:
      // A minimized window has an empty client area, so the layout is left as it was for the
      // restore.
      if (mine && wParam != SIZE_MINIMIZED) self->Arrange();
      break;
    case WM_KEYDOWN:
      if (mine) {
        int16_t key = static_cast<int16_t>(wParam);
        self->KeyDown(key, controls::GetShiftState());
        if (key == 0) return 0;
      }
      break;
    case WM_CLOSE:
      if (mine) return list_dialogs::CloseForm(hwnd, self, &frmSystemChanges::Close);
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

namespace basSystemChanges {

// One set for the whole program run. AddChanges receives two of the fields by reference and adds
// to them directly.
Counters& ShieldCounters() {
  static Counters counters;
  return counters;
}

void ShowSystemChanges(int32_t kind, int32_t index, const std::vector<std::wstring>& lines) {
  try {
    frmSystemChanges& w = SystemChangesWindow();
    Counters& c = ShieldCounters();
    const int32_t shown = w.AddChanges(kind, index, lines, c.IESettings, c.AutoStartups);
    // Nothing listed means that rules settled every line, all were empty, or the window failed.
    // The window then does not come up, and Shown keeps its earlier count.
    if (shown <= 0) return;
    // Replaced by each hand-over that lists something, unlike the other two counters, which keep
    // growing.
    c.Shown = shown;
    ShowSystemChangesEx();
    basHelper::FlashTaskbarButton(w.hWnd());
    ShieldPage().UpdateSystemChangesInfo();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.ShowSystemChanges)");
  }
}

void ShowSystemChangesEx() { SystemChangesWindow().Show(); }

// Callers must test for an empty name: RemoveChange refuses to undo anything without one.
std::wstring BlockBackupFileName() {
  std::wstring name = basCoreEngine::GetRegistryBackupFileName();
  if (!name.empty()) return name;
  // No folder configured: the program's default backup folder.
  name = basCoreEngine::RegistryBackupFileName(basDefender::DefaultRegistryBackupPath(), os::Now());
  if (name.empty()) return {};
  // Keeps the part up to and including the last backslash: "C:\Bak\a.reg" has it at position 6, so
  // the first 7 characters, "C:\Bak\", remain.
  const std::wstring folder = name.substr(0, name.find_last_of(L'\\') + 1);
  // A failed MakePath is accepted when the folder exists anyway; the name is given up only if both
  // checks fail.
  if (!FileFuncs().MakePath(folder) && !FileFuncs().DoesFolderExist(folder)) return {};
  return name;
}

}  // namespace basSystemChanges
