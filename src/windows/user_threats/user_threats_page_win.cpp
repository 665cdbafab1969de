/*
 * Runs the user's threat list page: a toolbar, a hint box and a list view over basUserThreatDB's
 * records, held in Parts while the page is loaded. Clicks, keys, drops and pastes lead to a few
 * commands that change the list in memory first, then save through Commit and refill the view
 * through LoadUserThreatListToUI. Files enter through AddUserThreatFile, and AfterAdds closes a
 * batch. Removal finds records by MD5, not by row. Notify scans the entries with the user list
 * switched off, then offers removal or a report. ThreatUserDBRef passes the host's calls to the
 * single page.
 */
#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "windows/user_threats/user_threats_page.h"
#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "controls/base/window_place.h"
#include "controls/dialogs/common_dialogs.h"
#include "controls/frames/flat_border.h"
#include "controls/listview/list_helpers.h"
#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "detection/threat_db_lookup.h"
#include "detection/user_threat_list.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/version_info.h"
#include "scanner/pe/file_bind.h"
#include "scanner/pe/pe_analyser.h"
#include "scanner/road/threat_scanner.h"
#include "startup/entry_services.h"
#include "startup/general_settings.h"
#include "startup/program_entry.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_files.h"
#include "windows/export/export_dialog.h"
#include "windows/export/search_dialog.h"
#include "windows/helpers/drop_helpers.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/main_window_services.h"
#include "windows/options/options_page.h"
#include "windows/page_parts/form_page_members.h"
#include "windows/page_parts/page_parts.h"
#include "windows/page_parts/page_ref.h"
#include "windows/report_threat/report_threat_page.h"

using page_parts::Scaled;

namespace {

constexpr wchar_t kClass[] = L"KorvantaThreatUserDB";
constexpr wchar_t kHint[] =
    L"在遇到未知威胁的时候，不需要等待数据库更新，便可直接添加威胁，自动采样并查杀；\r\n";
constexpr wchar_t kSwitchKey[] = L"UseThreatUserDB";
// Toolbar pictures in image order: refresh, add, remove, analyse, report,
// find, tick all, clear all ticks, export; then the row icon.
constexpr int32_t kToolbarIcons[] = {161, 128, 102, 134, 138, 108, 120, 160, 104};
constexpr int32_t kRowIcon = 138;

// Returned by reference so that SetFilesChooser can replace it. While it is empty, SelectFiles
// falls back to PickFiles.
std::function<std::vector<std::wstring>(HWND)>& FilesChooser() {
  static std::function<std::vector<std::wstring>(HWND)> chooser;
  return chooser;
}

std::vector<std::wstring> PickFiles(HWND owner) {
  return basHelper::PickFiles(owner, L"请选择用户自定义威胁文件");
}

// A kind other than kInfected, even one out of range, is shown as suspicious.
std::wstring KindText(int32_t kind) {
  return kind == frmThreatUserDB::kInfected ? L"感染文件" : L"可疑威胁";
}

// Only spaces count as blank: an empty text gives true, a lone tab gives false.
bool Blank(const std::wstring& text) { return text.find_first_not_of(L' ') == std::wstring::npos; }

// Switches the program-wide scanner's user list off while it lives, then
// back to what it was.
class UserListOff {
 public:
  // Remembers the setting before clearing it, so a list that was already off stays off afterwards.
  // The scanner is held by reference and must outlive this object.
  explicit UserListOff(cThreatScanner& scanner)
      : scanner_(scanner), kept_(scanner.IncludeThreatUserDB()) {
    scanner_.SetIncludeThreatUserDB(false);
  }
  // Being a destructor, this also runs on an early return or an exception, so a failed scan cannot
  // leave the user list off.
  ~UserListOff() { scanner_.SetIncludeThreatUserDB(kept_); }
  // A copy would write the setting back a second time, at the end of its own life.
  UserListOff(const UserListOff&) = delete;
  UserListOff& operator=(const UserListOff&) = delete;

 private:
  cThreatScanner& scanner_;
  bool kept_;
};

// The list buttons of the toolbar and the names the export writes under.
constexpr page_parts::ListButtons kListButtons{
    frmThreatUserDB::kSearch, frmThreatUserDB::kCheckAll, frmThreatUserDB::kClearAll,
    frmThreatUserDB::kExport, L"KorvantaUserThreats", L"KorvantaUserThreat"};

}  // namespace

struct frmThreatUserDB::Parts : page_parts::FormParts {
  controls::ucToolbar tbCommands;
  HWND txtHint = nullptr;
  controls::ucListView lvUserThreats;
  bool loading = false;
  // Set while ticks are being set in bulk; RowTicked ignores the ticks that arrive meanwhile.
  bool spreading = false;
  // Reported to the form through FormLooks; SelectFiles sets it while it works through the picked
  // files.
  bool busy = false;
  // One slot for each column, kColFile (0) to kColIndex (3); a new column needs a longer vector
  // here and in sort_types.
  std::vector<int32_t> sort_orders = std::vector<int32_t>(4, 0);
  std::vector<int32_t> sort_types = std::vector<int32_t>(4, 0);
  // Made by AddUserThreatFile when it first has to decide a kind, then kept for later files.
  std::unique_ptr<cPE> pe;
  // Close is called here because the toolbar, list and analyser above still exist at this point;
  // by the time the base destructor runs they are gone.
  ~Parts() { Close(); }
};

// Instantiates the FormPage members here, where Parts is a complete type.
template class page_parts::FormPage<frmThreatUserDB>;

// Constructor and destructor are defined after Parts because the unique_ptr to it needs the
// complete type.
frmThreatUserDB::frmThreatUserDB() = default;
frmThreatUserDB::~frmThreatUserDB() { Unload(); }

void frmThreatUserDB::SetFilesChooser(std::function<std::vector<std::wstring>(HWND)> chooser) {
  FilesChooser() = std::move(chooser);
}

controls::ucListView* frmThreatUserDB::List() { return parts_ ? &parts_->lvUserThreats : nullptr; }
controls::ucToolbar* frmThreatUserDB::Toolbar() { return parts_ ? &parts_->tbCommands : nullptr; }

// Message boxes belong to the main window when there is one, otherwise to the top window above the
// form. The result is null when neither exists, so callers must accept a box without an owner.
HWND frmThreatUserDB::Owner() const {
  if (MainWindow().hWnd()) return MainWindow().hWnd();
  return parts_ ? GetAncestor(parts_->form, GA_ROOT) : nullptr;
}

page_parts::FormState frmThreatUserDB::FormLooks() const {
  return {.hint = parts_->txtHint, .busy = parts_->busy};
}

void frmThreatUserDB::Load() {
  // The code below dereferences parts_, so it must not run unless OpenForm succeeded.
  if (!OpenForm(kClass, L"frmThreatUserDB", Scaled(560), Scaled(360), 0, false)) return;
  Parts& p = *parts_;
  const HWND form = p.form;
  try {
    controls::ucToolbar& tb = p.tbCommands;
    // A button's command number is its 1-based place and its picture a 0-based index into
    // kToolbarIcons. The separator takes place 6 but no picture, so search is command 7 with
    // picture 5. Inserting a button shifts both and needs the Command enum changed as well.
    page_parts::MakePageToolbar(p.host, tb, 0, 8000,
                                {std::begin(kToolbarIcons), std::end(kToolbarIcons)},
                                {{L"刷新", 0},                   // 1
                                 {L"添加", 1},                   // 2
                                 {L"移除", 2, L"移除勾选"},      // 3
                                 {L"分析", 3},                   // 4
                                 {L"上报", 4},                   // 5
                                 page_parts::kToolSeparator,     // 6
                                 {L"", 5, L"搜索"},              // 7
                                 {L"", 6, L"勾选全部项目"},      // 8
                                 {L"", 7, L"取消勾选全部项目"},  // 9
                                 {L"", 8, L"导出"}});            // 10
    p.links.push_back(Link(tb.ButtonClick, [this](int32_t button) { ToolbarCommand(button); }));

    p.txtHint = page_parts::MakeChildren(
        {{L"txtHint", L"Edit", kHint, WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 0}}, {form},
        p.font)[0];

    controls::ucListView& lv = p.lvUserThreats;
    lv.Create(p.host, L"lvUserThreats", 0, 1200, 6000, 3000);
    lv.OwnerData = true;  // thousands of rows: kept by the control, shown on demand
    lv.Initialize();
    page_parts::ShareListIcons(lv, {kRowIcon, 141, 139, 135, 142}, Scaled(16));
    lv.InitializeImageListHeader();
    basHelper::AddHeaderArrows(lv);
    lv.SetViewMode(1);
    lv.ColumnAdd(kColFile, L"文件 共(0)", static_cast<int16_t>(Scaled(320)));
    lv.ColumnAdd(kColType, L"类型", static_cast<int16_t>(Scaled(60)));
    lv.ColumnAdd(kColMD5, L"MD5", static_cast<int16_t>(Scaled(160)));
    // Zero width keeps this column out of sight. It holds the record's position at the time of
    // filling, which goes stale once records are removed, so the commands here do not read it.
    lv.ColumnAdd(kColIndex, L"索引", 0);
    for (int16_t c = kColFile; c <= kColIndex; ++c) lv.SetColumnIcon(c, -1);
    page_parts::SetUpTickList(lv);
    lv.InitUserFunctions();
    lv.SetOLEDropMode(1);
    // A double click acts on the current row, just as the analyse button does.
    p.links.push_back(Link(lv.DblClick, [this] { AnalyseCurrent(); }));
    p.links.push_back(Link(lv.ItemCheck, [this](int32_t& row) { RowTicked(row); }));
    p.links.push_back(page_parts::LinkColumnSort(lv, p.sort_orders, p.sort_types));
    p.links.push_back(page_parts::LinkFileDrop(
        lv,
        [this](const std::vector<std::wstring>& dropped) {
          // Dropped paths that do not exist are left out without a message, whereas SelectFiles
          // names each one to the user.
          std::vector<std::wstring> paths;
          for (const std::wstring& path : dropped)
            if (os::FileExists(path)) paths.push_back(path);
          OfferFiles(paths);
        },
        L"(KorvantaUserThreat.Ole)"));
    basHelper::ApplyFlatBorders(form, p.borders, true);
    if (!page_parts::LaidOutByHost(form)) Layout();  // else laid out as the host sizes it
    LoadUserThreatListToUI();
  } catch (...) {
    basCoreEngine::LogCaught(L"(KorvantaUserThreat.Load)");
  }
}

void frmThreatUserDB::Layout() {
  Parts& p = *parts_;
  page_parts::PlaceListBelow(p.form, p.lvUserThreats,
                             page_parts::PlaceBarAndHint(p.form, p.tbCommands, p.txtHint));
}

void frmThreatUserDB::KeyDown(int16_t& KeyCode, int16_t Shift) {
  // The letters lead to the same methods as the toolbar. Paste can be reached only from here, and
  // analyse has no letter.
  page_parts::PageKeys(
      KeyCode, Shift, [this] { return parts_ != nullptr; },
      {{'V', [this] { PasteFiles(); }},
       {'L', [this] { LoadUserThreatListToUI(); }},
       {'A', [this] { SelectFiles(); }},
       {'R', [this] { RemoveChecked(); }},
       {'U', [this] { ReportChecked(); }}},
      L"(KorvantaUserThreat.Key)");
}

void frmThreatUserDB::ToolbarCommand(int32_t button) {
  // The search, tick and export buttons are dealt with by RunListButton, and a true result ends
  // the command. It gets the spreading flag so that ticking all rows need not pass through
  // RowTicked row by row.
  if (!parts_ ||
      page_parts::RunListButton(parts_->lvUserThreats, button, kListButtons, &parts_->spreading))
    return;
  switch (button) {
    case kRefresh: LoadUserThreatListToUI(); break;
    case kAdd: SelectFiles(); break;
    case kRemove: RemoveChecked(); break;
    case kAnalyse: AnalyseCurrent(); break;
    case kReport: ReportChecked(); break;
    default: break;
  }
}

// Rebuilds the rows in stored order from the list in memory, not from disk, so records that could
// not be saved still show. Clearing the rows also loses their ticks.
void frmThreatUserDB::LoadUserThreatListToUI() {
  if (!hwnd()) return;
  Parts& p = *parts_;
  controls::ucListView& lv = p.lvUserThreats;
  try {
    // Makes RowTicked return at once for tick events raised while rows are being filled in.
    p.loading = true;
    lv.SetVisible(false);
    // Painting is held back until the rows are in, so a long list is not redrawn for each one.
    SendMessageW(lv.ListHwnd(), WM_SETREDRAW, FALSE, 0);
    lv.Clear();
    const UserThreatListRecord& list = basUserThreatDB::UserThreats;
    // The stored count is not relied on alone: a count of 5 with 3 records gives 3 rows, and a
    // count of -1 gives none.
    const int32_t count =
        std::clamp<int32_t>(list.EntryCount, 0, static_cast<int32_t>(list.Entries.size()));
    for (int32_t i = 0; i < count; ++i) {
      const UserThreatRecord& e = list.Entries[static_cast<size_t>(i)];
      lv.ItemAdd(i, e.FilePath, 0, 0);
      lv.SetSubItemText(i, kColType, KindText(e.Kind));
      lv.SetSubItemText(i, kColMD5, e.MD5);
      lv.SetSubItemText(i, kColIndex, std::to_wstring(i));
    }
    lv.SetColumnText(kColFile, L"文件 共(" + std::to_wstring(lv.Count()) + L")");
    SendMessageW(lv.ListHwnd(), WM_SETREDRAW, TRUE, 0);
    lv.SetVisible(true);
    p.loading = false;
  } catch (...) {
    SendMessageW(lv.ListHwnd(), WM_SETREDRAW, TRUE, 0);
    lv.SetVisible(true);
    basCoreEngine::LogCaught(L"(KorvantaUserThreat.Load)");
  }
}

// A failed save is reported with the file's path, but the change stays in memory. The callers here
// ignore the result and go on to refill the view.
bool frmThreatUserDB::Commit() {
  if (basUserThreatDB::SaveUserThreatDB()) return true;
  page_parts::ShowMessage(Owner(), L"无法保存用户自定义威胁列表：" + basUserThreatDB::GetUserThreatDBPath(),
                          MB_OK | MB_ICONEXCLAMATION);
  return false;
}

// Runs its checks in order: own product, already listed, no MD5, then the kind. A listed file
// returns before its kind is looked at, so adding it again does not change the stored kind. The
// caller must call AfterAdds if the result is kAdded.
frmThreatUserDB::Added frmThreatUserDB::AddUserThreatFile(const std::wstring& path, int32_t kind) {
  FileVersionInfoRecord info;
  if (basDefender::IsOwnProductFile(path, info)) {
    page_parts::ShowMessage(Owner(),
                            L"文件" + path + L" 不是威胁，而是 " + info.ProductName + L" " +
                                info.FileDescription,
                            MB_OK | MB_ICONINFORMATION);
    return Added::kRefused;
  }
  std::wstring md5;
  int32_t listed_kind = 0;
  // Besides the index, the lookup hands back the file's MD5, which the next check relies on. Index
  // 0 is a valid hit, hence the comparison with >= 0.
  if (basUserThreatDB::FindUserThreatByFile(path, md5, listed_kind) >= 0) return Added::kKnown;
  // No MD5, no entry: it could never match a file nor be found again.
  if (!basUserThreatDB::IsMD5Text(md5)) {
    page_parts::ShowMessage(
        Owner(), (os::FileExists(path) ? L"无法读取文件：" : L"文件不存在：") + path,
        MB_OK | MB_ICONINFORMATION);
    return Added::kRefused;
  }
  // Only kinds other than the two real ones, such as kDecide, are worked out here. A file that
  // yields one part becomes suspicious without a question; with two or more parts the user is
  // asked, and only a yes makes it infected.
  if (kind != kSuspicious && kind != kInfected) {
    kind = kSuspicious;
    if (!parts_->pe) parts_->pe = std::make_unique<cPE>();
    std::vector<std::shared_ptr<cFileBindItem>> parts;
    if (parts_->pe->ExtractStreams(path, L"", false, kExtractAll, 0, parts) && parts.size() >= 2 &&
        page_parts::ShowMessage(Owner(), L"以下文件是被感染的文件还是普通的可疑文件？\r\n" + path,
                                MB_YESNO | MB_ICONQUESTION) == IDYES)
      kind = kInfected;
  }
  // The list's own add: it also takes the file's clean mark away.
  return basUserThreatDB::AddOrUpdateUserThreat(path, kind) ? Added::kAdded : Added::kRefused;
}

// Called only after at least one file was really added, so a batch of known or refused files
// neither saves nor asks. The question comes last, when the new rows are already on view.
void frmThreatUserDB::AfterAdds() {
  Commit();
  LoadUserThreatListToUI();
  AskUseThreatUserDB();
}

void frmThreatUserDB::AddUserThreatFileUI(const std::wstring& strFile, int32_t udeUserThreatType) {
  if (!hwnd()) return;
  try {
    // Checked before existence, so that an empty path gets a request to choose a file instead of a
    // message about a missing one.
    if (Blank(strFile)) {
      page_parts::ShowMessage(Owner(), L"请选择要用户自定义威胁的文件", MB_OK | MB_ICONINFORMATION);
      return;
    }
    if (!os::FileExists(strFile)) {
      page_parts::ShowMessage(Owner(), L"文件不存在：" + strFile, MB_OK | MB_ICONINFORMATION);
      return;
    }
    if (AddUserThreatFile(strFile, udeUserThreatType) == Added::kAdded) AfterAdds();
  } catch (...) {
    basCoreEngine::LogCaught(L"(KorvantaUserThreat.Add)");
  }
}

void frmThreatUserDB::SelectFiles() {
  if (!parts_) return;
  try {
    // A chooser that was set replaces the dialog; an empty result, such as a cancelled dialog,
    // ends the command without a message.
    const std::vector<std::wstring> paths =
        FilesChooser() ? FilesChooser()(Owner()) : PickFiles(Owner());
    if (paths.empty()) return;
    parts_->busy = true;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    bool added = false;
    for (const std::wstring& path : paths) {
      if (!os::FileExists(path)) {
        page_parts::ShowMessage(Owner(), L"文件不存在：" + path, MB_OK | MB_ICONINFORMATION);
        continue;
      }
      // The |= operator does not short-circuit, so the add still runs for files after the first
      // success. Results of added, known, added leave one save for the whole batch.
      added |= AddUserThreatFile(path, kDecide) == Added::kAdded;
    }
    // The busy state ends before AfterAdds, which may wait for the user's answer.
    parts_->busy = false;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    if (added) AfterAdds();
  } catch (...) {
    // Message boxes pump messages, so the page may have been unloaded before the exception arrived
    // here.
    if (parts_) parts_->busy = false;
    basCoreEngine::LogCaught(L"(KorvantaUserThreat.SelectFiles)");
  }
}

void frmThreatUserDB::OfferFiles(const std::vector<std::wstring>& paths) {
  bool added = false;
  for (const std::wstring& path : paths) {
    const int answer = page_parts::ShowMessage(
        Owner(),
        L"您真的要添加以下文件为可疑威胁吗？“是”添加，“否”不添加，“取消”不再添加任何文件。\r\n" + path,
        MB_YESNOCANCEL | MB_ICONQUESTION);
    // Cancel stops the asking but keeps what was agreed to. With three files, yes then cancel adds
    // the first, never asks about the third, and still reaches AfterAdds.
    if (answer == IDCANCEL) break;
    if (answer == IDYES) added |= AddUserThreatFile(path, kDecide) == Added::kAdded;
  }
  if (added) AfterAdds();
}

void frmThreatUserDB::PasteFiles() {
  if (!parts_) return;
  const std::vector<std::wstring> files = page_parts::ClipboardFiles(parts_->form);
  if (files.empty()) return;
  // A copied path may be gone by now: it is passed over, as a drop's is.
  std::vector<std::wstring> existing;
  for (const std::wstring& path : files)
    if (os::FileExists(path)) existing.push_back(path);
  OfferFiles(existing);
}

void frmThreatUserDB::AskUseThreatUserDB() {
  // Either answer below ends by writing 1 under this key, so the question does not return while
  // that value stays.
  if (basDefender::ReadNumber(kSwitchKey, L"") != 0) return;
  if (page_parts::ShowMessage(Owner(), L"您还没有应用用自定义威胁选项，是否马上应用？",
                              MB_YESNO | MB_ICONQUESTION) == IDYES) {
    basDefender::SaveScanSettings(basDefender::SystemScanSettings(),
                                  basDefender::Settings().SystemScanStrategyLevel, 0);
    // Switches the list on in the running scanner as well, if there is one, so that the choice
    // takes effect without a restart.
    if (cThreatScanner* scanner = basDefender::ProgramScanner()) scanner->SetIncludeThreatUserDB(true);
    basDefender::SaveScanSettings(basDefender::RealtimeShieldSettings(),
                                  basDefender::Settings().RealtimeShieldStrategyLevel, 1);
  }
  basDefender::WriteText(kSwitchKey, L"1");
}

void frmThreatUserDB::RemoveChecked() {
  if (!parts_) return;
  controls::ucListView& lv = parts_->lvUserThreats;
  try {
    if (page_parts::ShowMessage(Owner(), L"您真的要移除勾中的用户自定义威胁文件吗？",
                                MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    int32_t ticked = 0;
    for (int32_t row = lv.Count() - 1; row >= 0; --row) {
      if (!lv.ItemChecked(row)) continue;
      std::wstring md5 = lv.SubItemText(row, kColMD5);
      int32_t kind = 0;
      // The index is looked up afresh for each row: sorting may have changed the row order, and
      // each removal moves the records behind it. Removing record 1, for instance, turns record 4
      // into record 3.
      basUserThreatDB::RemoveUserThreatAt(basUserThreatDB::FindUserThreatByMD5(md5, kind));
      ++ticked;
    }
    // Ticked rows are counted, not successful removals; with none ticked, nothing is saved or
    // refilled.
    if (ticked == 0) {
      page_parts::ShowMessage(Owner(), L"请勾选要移除的用户自定义威胁文件", MB_OK | MB_ICONINFORMATION);
      return;
    }
    Commit();
    LoadUserThreatListToUI();
  } catch (...) {
    basCoreEngine::LogCaught(L"(KorvantaUserThreat.Remove)");
  }
}

void frmThreatUserDB::AnalyseCurrent() {
  if (!parts_) return;
  controls::ucListView& lv = parts_->lvUserThreats;
  const int32_t row = lv.CurrentItem();
  // Keeps an empty list or a missing current row from reaching ItemText. Ticks play no part in
  // this command.
  if (lv.Count() == 0 || row < 0 || row >= lv.Count()) return;
  MainWindow().ShowProvocativeHeuristicEx(lv.ItemText(row));
}

void frmThreatUserDB::ReportChecked() {
  if (!parts_) return;
  controls::ucListView& lv = parts_->lvUserThreats;
  try {
    int32_t reported = 0;
    for (int32_t row = 0; row < lv.Count(); ++row) {
      if (!lv.ItemChecked(row)) continue;
      // The files are collected one by one, and the report window is shown once, after the loop.
      ReportThreatPage().AddFile(lv.ItemText(row), false);
      ++reported;
    }
    if (reported == 0) {
      page_parts::ShowMessage(Owner(), L"请勾选要上报的文件。", MB_OK | MB_ICONINFORMATION);
      return;
    }
    MainWindow().ShowReportThreat();
  } catch (...) {
    basCoreEngine::LogCaught(L"(ThreatUserDB.ReportFiles)");
  }
}

void frmThreatUserDB::Notify() {
  try {
    cpu_platform::PumpMessages();
    cThreatScanner* scanner = basDefender::ProgramScanner();
    if (!scanner) return;
    // With the user list on, a scan could report these files merely because the user listed them,
    // and they would all look known to the database.
    UserListOff off(*scanner);
    std::vector<std::wstring> known_md5s, unknown_paths;
    // The loop works on a copy, so a change to the shared list during the scans cannot invalidate
    // its iterators.
    const std::vector<UserThreatRecord> entries(
        basUserThreatDB::UserThreats.Entries.begin(),
        basUserThreatDB::UserThreats.Entries.begin() +
            std::clamp<int32_t>(basUserThreatDB::UserThreats.EntryCount, 0,
                                static_cast<int32_t>(basUserThreatDB::UserThreats.Entries.size())));
    for (const UserThreatRecord& e : entries) {
      // An existing file is scanned as it is now, while for a missing one only the stored MD5 can
      // be looked up. An existing file goes to the known or the unknown list; a missing one is
      // either known or left out, since there is no file to report.
      if (os::FileExists(e.FilePath)) {
        std::wstring file = e.FilePath;
        ThreatScanResult result;
        int32_t depth = 0;
        scanner->ScanThreatEx(file, result, false, depth);
        if (!result.strThreat.empty())
          known_md5s.push_back(e.MD5);
        else
          unknown_paths.push_back(e.FilePath);
      } else {
        std::wstring name;
        int32_t index = -1;
        if (basCoreEngine::ScanHash(0, e.MD5, name, index, true, false)) known_md5s.push_back(e.MD5);
      }
    }
    if (!known_md5s.empty() &&
        page_parts::ShowMessage(Owner(),
                                L"澄岚工坊－卫犀(Korvanta)已经可以识别您所定义的一些威胁，不再需要它们。\r\n"
                                L"是否马上移除这些已经识别的威胁？",
                                MB_YESNO | MB_ICONQUESTION) == IDYES) {
      // MD5s were collected instead of positions because each removal shifts the later records.
      for (std::wstring md5 : known_md5s) {
        int32_t kind = 0;
        basUserThreatDB::RemoveUserThreatAt(basUserThreatDB::FindUserThreatByMD5(md5, kind));
      }
      Commit();
      LoadUserThreatListToUI();
    }
    // Asked whatever the answer to the removal question was, because the two lists do not overlap
    // within one review.
    if (!unknown_paths.empty() &&
        page_parts::ShowMessage(Owner(),
                                L"澄岚工坊－卫犀(Korvanta)发现您所定义的一些威胁我们未能识别。\r\n"
                                L"是否马上上报这些不能识别的威胁？",
                                MB_YESNO | MB_ICONQUESTION) == IDYES) {
      for (const std::wstring& path : unknown_paths) ReportThreatPage().AddFile(path, false);
      MainWindow().ShowReportThreat();
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(UserThreat.Notify)");
  }
}

void frmThreatUserDB::RowTicked(int32_t row) {
  if (!parts_ || parts_->loading || parts_->spreading) return;
  // The flag goes along because ticks set on other rows raise this event again; the check above
  // then stops the recursion.
  page_parts::SpreadRowTick(parts_->lvUserThreats, row, parts_->spreading);
}

namespace {

// The options page's handle on the one page: the hosted-page calls and the
// review at each showing.
class ThreatUserDBRef final : public IHostedPage, public INotifyPage {
 public:
  // Each call fetches the page anew instead of keeping a pointer, so the handle holds nothing that
  // could dangle after a Release.
  bool IsInitialized() const override { return ThreatUserDBPage().IsInitialized(); }
  void SetIsInitialized(bool on) override { ThreatUserDBPage().SetIsInitialized(on); }
  HWND hwnd() override { return ThreatUserDBPage().hwnd(); }
  void ResizeFormEx(float width, float height) override {
    ThreatUserDBPage().ResizeFormEx(width, height);
  }
  void KeyDown(int16_t& KeyCode, int16_t Shift) override {
    ThreatUserDBPage().KeyDown(KeyCode, Shift);
  }
  // Lets go of the shared instance itself rather than calling the page's own Unload, which its
  // destructor runs.
  void Unload() override { page_parts::OnePage<frmThreatUserDB>::Release(); }
  void Notify() override { ThreatUserDBPage().Notify(); }
};

}  // namespace

frmThreatUserDB& ThreatUserDBPage() { return page_parts::OnePage<frmThreatUserDB>::Get(); }

// Each call makes a new handle, but all handles lead to the same page.
std::unique_ptr<IHostedPage> MakeThreatUserDBPage() { return std::make_unique<ThreatUserDBRef>(); }
