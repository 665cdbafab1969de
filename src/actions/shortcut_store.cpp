/*
 * Keeps the scan shortcuts in one process-wide list and writes the whole list back after each
 * edit. Loading takes what the file holds, leaves the list empty when a broken file is still in
 * place, and otherwise builds and saves the built-in shortcuts.
 */
#include "actions/shortcut_store.h"

#include "foundation/program_folders.h"

namespace basShortcuts {
namespace {
constexpr wchar_t kLoadTag[] = L"(LoadShortcuts)";
constexpr wchar_t kSaveTag[] = L"(SaveShortcuts)";
}  // namespace

basUserStore::StoreFileRecord<ShortcutRecord>& Shortcuts() {
  static basUserStore::StoreFileRecord<ShortcutRecord> store;
  return store;
}

std::wstring GetShortcutFilePath() { return ConfigFolder() + L"KorvantaShortcuts.dat"; }

void LoadShortcutList() {
  auto outcome = basUserStore::LoadStoreFile(GetShortcutFilePath(), Shortcuts(), kLoadTag);
  if (outcome == basUserStore::LoadOutcome::kLoaded) return;
  // Must be handled before the defaults, because creating those saves at once and would write over
  // the file.
  if (outcome == basUserStore::LoadOutcome::kBrokenInPlace) {
    Shortcuts().Items.clear();  // the unreadable file stays as it is
    return;
  }
  CreateDefaultShortcuts();
}

void CreateDefaultShortcuts() {
  static const wchar_t* const kBuiltIn[][2] = {
      {L"所有硬盘", L"扫描：所有本机固定的磁盘"},
      {L"所有光盘", L"扫描：所有本机光盘中的内容"},
      {L"可移动媒体", L"扫描：所有本机可移动磁盘(如优盘/软盘等)"},
      {L"我的文档", L"扫描：我的文档以及其所有子目录"},
      {L"内存进程", L"扫描：当前系统运行中的所有进程和相关模块"},
      {L"系统区", L"扫描：当前操作系统的系统区域"},
      {L"注册表", L"扫描：注册表敏感区域"},
  };
  auto& store = Shortcuts();
  store.Items.clear();
  for (int32_t i = 0; i < 7; ++i) {
    ShortcutRecord r;
    r.Name = kBuiltIn[i][0];
    r.Description = kBuiltIn[i][1];
    // The row number serves as both type and icon: row 4, the running processes, gets 4 and 4.
    // Rows therefore cannot be reordered, and the loop's limit of 7 must match the table.
    r.ShortcutType = i;
    r.Icon = i;
    store.Items.push_back(std::move(r));
  }
  SaveShortcutList();
}

bool SaveShortcutList() {
  auto& store = Shortcuts();
  store.Title = kTitle;
  store.Version = kVersion;
  return basUserStore::SaveStoreFile(GetShortcutFilePath(), store, kSaveTag);
}

void AddShortcut(const ShortcutRecord& record) {
  basUserStore::AddStoreItem(Shortcuts(), record);
  // Set before the save, which does not touch the time itself; set afterwards it would miss the
  // file.
  Shortcuts().SavedTime = basUserStore::NowText();
  SaveShortcutList();
}

bool UpdateShortcut(const ShortcutRecord& record, int32_t index) {
  basUserStore::ReplaceStoreItemAt(Shortcuts(), index, record);
  SaveShortcutList();
  return true;
}

void RemoveShortcut(int32_t index) {
  basUserStore::RemoveStoreItemAt(Shortcuts(), index);
  SaveShortcutList();
}

}  // namespace basShortcuts
