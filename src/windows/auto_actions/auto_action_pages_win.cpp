/*
 * Connects two stores to the shared frame: the remembered decisions on system changes and the file
 * patterns with an action. Each page passes the frame a static table and turns store entries into
 * rows whose cells must line up with that table; the frame calls back with an entry to change or
 * remove. The system page addresses entries by position alone, the file page by text and position.
 * Only the file page adds entries, and its picked, pasted and dropped files all end in
 * AddAutoActionFilesUI. One instance of each page is kept here, made on first use and dropped by
 * its release function.
 */
#include "windows/auto_actions/auto_action_pages.h"

#include "actions/auto_action_lists.h"
#include "controls/dialogs/common_dialogs.h"
#include "detection/threat_names.h"
#include "foundation/error_log.h"
#include "startup/entry_services.h"
#include "windows/helpers/drop_helpers.h"
#include "windows/page_parts/page_parts.h"
#include "windows/page_parts/page_ref.h"

using auto_actions::Button;
using auto_actions::Command;
using auto_actions::EntryRef;
using auto_actions::Row;

namespace {

// Toolbar pictures: refresh, add, save, find, tick all, clear all ticks,
// remove, export. Row pictures by action: only show it, clean, delete,
// quarantine, ignore, block.
constexpr int32_t kRefreshIcon = 161, kAddIcon = 128, kSaveIcon = 372, kFindIcon = 108,
                  kTickIcon = 120, kUntickIcon = 160, kRemoveIcon = 102, kExportIcon = 104;
constexpr int32_t kShowIcon = 115, kCleanIcon = 130, kDeleteIcon = 132, kQuarantineIcon = 135,
                  kIgnoreIcon = 129, kBlockIcon = 400;
constexpr Button kSeparator{L"", L"", 0, Command::kNone};

// The action names of a name source, codes 0 to count - 1.
std::vector<std::wstring> ActionNames(std::wstring (*name)(int32_t), int32_t count) {
  std::vector<std::wstring> names;
  // A name's place in the list equals its code, so the index chosen in the action box can go to
  // the store as the action.
  for (int32_t code = 0; code < count; ++code) names.push_back(name(code));
  return names;
}

// Built on the first call and shared by every later page, so the reference held by the frame does
// not depend on any one page. The values are matched to FrameSpec by order alone: swapping two
// neighbours of the same type, such as the two column numbers, would still compile. The three
// names and three pictures both follow action codes 0 to 2.
const auto_actions::FrameSpec& SystemChangeSpec() {
  static const auto_actions::FrameSpec spec{
      L"frmSystemChangeAutoActionList",
      L"KorvantaSystemChangeAutoActionList",
      L"一些威胁会对您的系统进行篡改，卫犀能实时监控并进行自动恢复到原始设置；\r\n",
      ActionNames(basCoreEngine::GetSystemChangeActionName, 3),
      {kShowIcon, kIgnoreIcon, kBlockIcon},
      {{L"", L"刷新", kRefreshIcon, Command::kRefresh},
       {L"保存", L"", kSaveIcon, Command::kSave},
       kSeparator,
       {L"全勾选", L"", kTickIcon, Command::kCheckAll},
       {L"全不选", L"", kUntickIcon, Command::kClearAll},
       {L"移除勾选", L"", kRemoveIcon, Command::kRemove},
       kSeparator,
       {L"导出", L"", kExportIcon, Command::kExport}},
      {{L"名称", 160}, {L"操作", 100}, {L"位置", 100}, {L"文件/值", 160}, {L"索引", 0}, {L"数据", 0}},
      frmSystemChangeAutoActionList::kColData,
      frmSystemChangeAutoActionList::kColIndex,
      {{L'L', Command::kRefresh}, {L'U', Command::kSave}, {L'D', Command::kRemove}},
      L"SystemChangeAutoActions",
      L"SystemChangeAutoAction",
      L"您真的要移除勾中的系统修改自动操作吗？",
      L"请选择要移除的系统修改自动操作文件",
      L"SystemChangeAutoAction",
      false};
  return spec;
}

// The hidden columns stand the other way round from the system page: here the action code is
// column 2 and the position column 3, against 5 and 4 there. Paste has a key but no button. The
// five names and five pictures follow codes 0 to 4.
const auto_actions::FrameSpec& FileSystemSpec() {
  static const auto_actions::FrameSpec spec{
      L"frmFileSystemAutoActionList",
      L"KorvantaFileSystemAutoActionList",
      L"自动操作文件列表(被检测为威胁的文件会自动被操作：如清除/直接删除或隔离)\r\n",
      ActionNames(basCoreEngine::GetDefendActionName, 5),
      {kShowIcon, kCleanIcon, kDeleteIcon, kQuarantineIcon, kIgnoreIcon},
      {{L"", L"刷新", kRefreshIcon, Command::kRefresh},
       {L"添加", L"", kAddIcon, Command::kAdd},
       {L"保存", L"", kSaveIcon, Command::kSave},
       kSeparator,
       {L"", L"搜索", kFindIcon, Command::kSearch},
       {L"", L"勾选全部项目", kTickIcon, Command::kCheckAll},
       {L"", L"取消勾选全部项目", kUntickIcon, Command::kClearAll},
       {L"移除勾选", L"", kRemoveIcon, Command::kRemove},
       {L"", L"导出", kExportIcon, Command::kExport}},
      {{L"文件", 410}, {L"操作", 100}, {L"数据", 0}, {L"索引", 0}},
      frmFileSystemAutoActionList::kColData,
      frmFileSystemAutoActionList::kColIndex,
      {{L'V', Command::kPaste},
       {L'L', Command::kRefresh},
       {L'A', Command::kAdd},
       {L'S', Command::kSave},
       {L'R', Command::kRemove}},
      L"FileSystemAutoActions",
      L"FileSystemAutoAction",
      L"您真的要移除勾中的自动操作文件吗？",
      L"请选择要移除的自动操作文件",
      L"FileSystemAutoAction",
      true};
  return spec;
}

}  // namespace

// --- system changes --------------------------------------------------------

frmSystemChangeAutoActionList::frmSystemChangeAutoActionList()
    : cAutoActionFrame(SystemChangeSpec()) {}

// The five cells fill columns 1 to 5, so the index and the action code land in kColIndex (4) and
// kColData (5), where the frame reads them back. The index is the entry's place in Items, and it
// goes stale as soon as an earlier entry is removed.
std::vector<Row> frmSystemChangeAutoActionList::StoreRows() {
  std::vector<Row> rows;
  const auto& items = basSystemChangeAutoActions::SystemChangeAutoActions().Items;
  for (size_t i = 0; i < items.size(); ++i) {
    const SystemChangeAutoActionRecord& r = items[i];
    rows.push_back({basDefender::GetRegistryValueDisplayName(r.ChangeKind, r.Key),
                    {basCoreEngine::GetSystemChangeActionName(r.Action),
                     basCoreEngine::GetObjectLocationName(r.ChangeKind), r.ReservedText,
                     std::to_wstring(i), std::to_wstring(r.Action)},
                    r.Action});
  }
  return rows;
}

// Called by the frame when save is used and no row is current.
void frmSystemChangeAutoActionList::NoCurrentEntry() {
  page_parts::ShowMessage(Owner(), L"请输入更新的系统修改自动操作。", MB_OK | MB_ICONINFORMATION);
}

// The action is tested first, so with none chosen (-1) the store is not touched and the user sees
// the same message as for a failed update. The list is reloaded only after success.
void frmSystemChangeAutoActionList::UpdateEntry(const EntryRef& entry, int32_t action) {
  // The kind, object and name stay: the entry still matches the same change.
  if (action >= 0 && basSystemChangeAutoActions::SetSystemChangeAutoAction(entry.position, action))
    LoadAutoActionListToUI();
  else
    page_parts::ShowMessage(Owner(), L"更新系统修改自动操作文件失败.", MB_OK | MB_ICONINFORMATION);
}

// Entries are found by position alone, because the first column holds a display name and not the
// stored key. This relies on the frame's order, highest position first. One save follows all the
// removals, and the frame reloads the list after this returns.
void frmSystemChangeAutoActionList::RemoveEntries(const std::vector<EntryRef>& entries) {
  for (const EntryRef& entry : entries)
    basSystemChangeAutoActions::RemoveSystemChangeAutoAction(entry.position);
  if (!basSystemChangeAutoActions::SaveSystemChangeAutoActions())
    page_parts::ShowMessage(Owner(),
                            L"无法保存系统修改自动操作列表：" +
                                basSystemChangeAutoActions::GetSystemChangeAutoActionFilePath(),
                            MB_OK | MB_ICONEXCLAMATION);
}

// --- file system -----------------------------------------------------------

namespace {
void SaveFailed(HWND owner) {
  page_parts::ShowMessage(
      owner, L"无法保存自动操作文件列表：" + basFileSystemAutoActions::GetFileSystemAutoActionFilePath(),
      MB_OK | MB_ICONEXCLAMATION);
}
}  // namespace

frmFileSystemAutoActionList::frmFileSystemAutoActionList() : cAutoActionFrame(FileSystemSpec()) {}

// The first column is the stored pattern unchanged, because UpdateEntry and RemoveEntries hand
// that text back to the store to find the exact entry. The cells fill columns 1 to 3: action name,
// action code, position.
std::vector<Row> frmFileSystemAutoActionList::StoreRows() {
  std::vector<Row> rows;
  const auto& items = basFileSystemAutoActions::FileSystemAutoActions().Items;
  for (size_t i = 0; i < items.size(); ++i) {
    const FileSystemAutoActionRecord& r = items[i];
    rows.push_back({r.Pattern,
                    {basCoreEngine::GetDefendActionName(r.Action), std::to_wstring(r.Action),
                     std::to_wstring(i)},
                    r.Action});
  }
  return rows;
}

void frmFileSystemAutoActionList::AddAutoActionFileUI(const std::wstring& text) {
  try {
    // Only spaces count as blank. A blank single text gets a message here, whereas
    // AddAutoActionFilesUI skips blank ones silently.
    if (text.find_first_not_of(L' ') == std::wstring::npos) {
      page_parts::ShowMessage(Owner(), L"请输入要自动操作的文件", MB_OK | MB_ICONINFORMATION);
      return;
    }
    AddAutoActionFilesUI({text});
  } catch (...) {
    basCoreEngine::LogCaught(Tag(L"Add"));
  }
}

void frmFileSystemAutoActionList::AddAutoActionFilesUI(const std::vector<std::wstring>& texts) {
  try {
    // Read once before the loop, so all the texts get the same action; with none chosen nothing is
    // stored.
    const int32_t action = ChosenAction();
    if (action < 0) return;
    bool saved = true;
    int32_t added = 0;
    for (const std::wstring& text : texts) {
      if (text.find_first_not_of(L' ') == std::wstring::npos) continue;
      // The store call stands first so that it runs for each text even after an earlier save
      // failed; with saved in front, && would skip the rest. Results false, then true leave saved
      // false, and one message at the end covers them all.
      saved = basFileSystemAutoActions::SetExactFileSystemAutoAction(text, action) && saved;
      // Counts texts tried, not texts saved, so the list is reloaded even when every save failed.
      ++added;
    }
    if (added == 0) return;
    LoadAutoActionListToUI();
    if (!saved) SaveFailed(Owner());
  } catch (...) {
    basCoreEngine::LogCaught(Tag(L"Add"));
  }
}

void frmFileSystemAutoActionList::SelectFiles() {
  try {
    const std::vector<std::wstring> paths = basHelper::PickFiles(Owner(), L"请选择自动操作文件");
    // An empty result means there is nothing to add, so the busy cursor is never shown.
    if (paths.empty()) return;
    SetBusy(true);
    AddAutoActionFilesUI(paths);
    SetBusy(false);
  } catch (...) {
    // Reached from any step above, perhaps before the busy state was set; clearing it then does no
    // harm, while leaving it set would keep the page marked busy.
    SetBusy(false);
    basCoreEngine::LogCaught(Tag(L"SelectFiles"));
  }
}

void frmFileSystemAutoActionList::PasteFiles() {
  const std::vector<std::wstring> files = page_parts::ClipboardFiles(Form());
  // A clipboard without files is passed over without a message.
  if (!files.empty()) AddAutoActionFilesUI(files);
}

// The frame sends whatever it does not handle itself; commands other than these two are ignored.
void frmFileSystemAutoActionList::OwnCommand(Command command) {
  if (command == Command::kAdd) SelectFiles();
  if (command == Command::kPaste) PasteFiles();
}

void frmFileSystemAutoActionList::Dropped(const std::vector<std::wstring>& files) {
  // The action the box shows now, as the files land.
  if (!files.empty()) AddAutoActionFilesUI(files);
}

void frmFileSystemAutoActionList::UpdateEntry(const EntryRef& entry, int32_t action) {
  // With no action chosen this returns without a message, unlike the system page.
  if (action < 0) return;
  // Only the entry of this row's own text, not a pattern that also matches it.
  if (!basFileSystemAutoActions::SetExactFileSystemAutoAction(entry.text, action, entry.position))
    SaveFailed(Owner());
  // Runs after a failed save as well, so the rows show what the store now holds.
  LoadAutoActionListToUI();
}

// Each entry is named by its text together with its position, which holds because the frame passes
// the highest first. The file is saved once after the loop, not per entry.
void frmFileSystemAutoActionList::RemoveEntries(const std::vector<EntryRef>& entries) {
  for (const EntryRef& entry : entries)
    basFileSystemAutoActions::RemoveExactFileSystemAutoAction(entry.text, entry.position);
  if (!basFileSystemAutoActions::SaveFileSystemAutoActions()) SaveFailed(Owner());
}

// --- the one instance of each ----------------------------------------------

namespace {
// These pointers own the pages. The release functions are plain functions so that they can be
// given to PageRef as template arguments.
std::unique_ptr<frmSystemChangeAutoActionList> g_system_change_page;
std::unique_ptr<frmFileSystemAutoActionList> g_file_system_page;
void ReleaseSystemChangePage() { g_system_change_page.reset(); }
void ReleaseFileSystemPage() { g_file_system_page.reset(); }
}  // namespace

// Makes the page when there is none, also after a release, so a reference obtained earlier must
// not be used once the page has been released.
frmSystemChangeAutoActionList& SystemChangeAutoActionListPage() {
  if (!g_system_change_page) g_system_change_page = std::make_unique<frmSystemChangeAutoActionList>();
  return *g_system_change_page;
}

frmFileSystemAutoActionList& FileSystemAutoActionListPage() {
  if (!g_file_system_page) g_file_system_page = std::make_unique<frmFileSystemAutoActionList>();
  return *g_file_system_page;
}

// The host receives a PageRef and not the page itself, which stays owned by the pointer above;
// PageRef is given the functions that reach and release it.
std::unique_ptr<IHostedPage> MakeSystemChangeAutoActionListPage() {
  return std::make_unique<page_parts::PageRef<frmSystemChangeAutoActionList,
                                              SystemChangeAutoActionListPage,
                                              ReleaseSystemChangePage>>();
}

std::unique_ptr<IHostedPage> MakeFileSystemAutoActionListPage() {
  return std::make_unique<page_parts::PageRef<frmFileSystemAutoActionList,
                                              FileSystemAutoActionListPage, ReleaseFileSystemPage>>();
}

void RefreshFileSystemAutoActionList() {
  try {
    // Tests the pointer directly, because FileSystemAutoActionListPage would create a page. List
    // is null while no form is open, and then there is nothing to refill.
    if (g_file_system_page && g_file_system_page->List())
      g_file_system_page->LoadAutoActionListToUI();
  } catch (...) {
    // The tag is written out because Tag is a protected member of the frame; the text matches what
    // the page itself would log for a failed load.
    basCoreEngine::LogCaught(L"(FileSystemAutoAction.Load)");
  }
}
