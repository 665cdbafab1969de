/*
 * Keeps two lists of remembered decisions in memory, each backed by its own store file in the
 * configuration folder. File rules are looked up through a compiled pattern list that runs
 * parallel to the stored items, so whatever changes the items must recompile before the next
 * lookup. System-change rules are compared field by field and need no compiled copy. Setting a
 * rule replaces the entry the lookup finds or appends a new one, then saves;
 * RemoveExactFileSystemAutoAction alone leaves the save to its caller.
 */
#include "actions/auto_action_lists.h"

#include "foundation/program_folders.h"
#include "foundation/text_codec.h"

namespace basFileSystemAutoActions {
namespace {
constexpr wchar_t kLoadTag[] = L"(FileSystemAutoActionFiles.Load)";
constexpr wchar_t kSaveTag[] = L"(FileSystemAutoActionFiles.Save)";

basUserStore::StoreFileRecord<FileSystemAutoActionRecord> g_store;
// Entry i is compiled from g_store.Items[i]; a position found here is used as an index into the
// store without translation.
basPathPattern::CompiledPatternList g_compiled;

// Rebuilt whole because a removal moves later items down: with three rules, removing rule 1 makes
// old rule 2 the new rule 1.
void Recompile() {
  g_compiled.Clear();
  for (const auto& r : g_store.Items) g_compiled.Append(r.Pattern);
}
}  // namespace

const basUserStore::StoreFileRecord<FileSystemAutoActionRecord>& FileSystemAutoActions() {
  return g_store;
}

std::wstring GetFileSystemAutoActionFilePath() {
  return ConfigFolder() + L"KorvantaAutoActionList.dat";
}

void LoadFileSystemAutoActions() {
  auto outcome = basUserStore::LoadStoreFile(GetFileSystemAutoActionFilePath(), g_store, kLoadTag);
  if (outcome != basUserStore::LoadOutcome::kLoaded) {
    g_store.Items.clear();
    // Missing or set-aside files are replaced by a fresh empty one. With kBrokenInPlace the
    // unreadable file still sits at the path, and a save would overwrite it.
    if (outcome != basUserStore::LoadOutcome::kBrokenInPlace) SaveFileSystemAutoActions();
  }
  // Also needed after a failed load, or patterns from an earlier load would point at items that
  // are gone.
  Recompile();
}

bool SaveFileSystemAutoActions() {
  g_store.Title = kTitle;
  g_store.Version = kVersion;
  g_store.SavedTime = basUserStore::NowText();
  return basUserStore::SaveStoreFile(GetFileSystemAutoActionFilePath(), g_store, kSaveTag);
}

int32_t FindFileSystemAutoAction(std::wstring_view path, int32_t& action) {
  int32_t at = g_compiled.Find(path);
  if (at >= 0) action = g_store.Items[static_cast<size_t>(at)].Action;
  return at;
}

bool SetFileSystemAutoAction(std::wstring_view pattern, int32_t action) {
  int32_t ignored = 0;
  // This lookup goes through the patterns, so the entry replaced may be broader than the given
  // text: with C:\Temp\* listed, setting C:\Temp\a.exe turns that entry into C:\Temp\a.exe.
  // SetExactFileSystemAutoAction compares the texts themselves instead.
  int32_t at = FindFileSystemAutoAction(pattern, ignored);
  FileSystemAutoActionRecord r{std::wstring(pattern), action};
  if (at >= 0)
    basUserStore::ReplaceStoreItemAt(g_store, at, std::move(r));
  else
    basUserStore::AddStoreItem(g_store, std::move(r));
  Recompile();
  SaveFileSystemAutoActions();
  return true;
}

void RemoveFileSystemAutoAction(std::wstring_view pattern) {
  int32_t ignored = 0;
  basUserStore::RemoveStoreItemAt(g_store, FindFileSystemAutoAction(pattern, ignored));
  Recompile();
  SaveFileSystemAutoActions();
}

int32_t FindExactFileSystemAutoAction(std::wstring_view text, int32_t seen_at) {
  const auto fits = [&](int32_t i) {
    return text::EqualsNoCase(g_store.Items[static_cast<size_t>(i)].Pattern, text);
  };
  // The range test must come first, as fits indexes the items unchecked. A stale position falls
  // through to the scan from the front.
  if (seen_at >= 0 && seen_at < g_store.Count() && fits(seen_at)) return seen_at;
  for (int32_t i = 0; i < g_store.Count(); ++i)
    if (fits(i)) return i;
  return -1;
}

bool SetExactFileSystemAutoAction(std::wstring_view text, int32_t action, int32_t seen_at) {
  const int32_t at = FindExactFileSystemAutoAction(text, seen_at);
  // The text is copied before the store changes, so the caller may pass a view of the very entry
  // being replaced.
  FileSystemAutoActionRecord r{std::wstring(text), action};
  if (at >= 0)
    basUserStore::ReplaceStoreItemAt(g_store, at, std::move(r));
  else
    basUserStore::AddStoreItem(g_store, std::move(r));
  Recompile();
  // A failed write does not take the change back: the rule applies in memory until the next load.
  return SaveFileSystemAutoActions();
}

bool RemoveExactFileSystemAutoAction(std::wstring_view text, int32_t seen_at) {
  const int32_t at = FindExactFileSystemAutoAction(text, seen_at);
  if (at < 0) return false;
  basUserStore::RemoveStoreItemAt(g_store, at);
  // Done for each removal although the save waits, so a lookup between two removals still gets
  // correct positions.
  Recompile();
  return true;
}

}  // namespace basFileSystemAutoActions

namespace basSystemChangeAutoActions {
namespace {
constexpr wchar_t kLoadTag[] = L"(LoadSystemChangeAutoActionFiles)";
constexpr wchar_t kSaveTag[] = L"(SaveSystemChangeAutoActionFiles)";

basUserStore::StoreFileRecord<SystemChangeAutoActionRecord> g_store;
}  // namespace

const basUserStore::StoreFileRecord<SystemChangeAutoActionRecord>& SystemChangeAutoActions() {
  return g_store;
}

std::wstring GetSystemChangeAutoActionFilePath() {
  return ConfigFolder() + L"KorvantaSystemChangeAutoActionList.dat";
}

void LoadSystemChangeAutoActions() {
  auto outcome =
      basUserStore::LoadStoreFile(GetSystemChangeAutoActionFilePath(), g_store, kLoadTag);
  if (outcome == basUserStore::LoadOutcome::kLoaded) return;
  g_store.Items.clear();
  if (outcome != basUserStore::LoadOutcome::kBrokenInPlace) SaveSystemChangeAutoActions();
}

bool SaveSystemChangeAutoActions() {
  g_store.Title = kTitle;
  g_store.Version = kVersion;
  return basUserStore::SaveStoreFile(GetSystemChangeAutoActionFilePath(), g_store, kSaveTag);
}

int32_t FindSystemChangeAutoAction(int32_t kind, int32_t object_index, std::wstring_view key,
                                   int32_t& action) {
  // The first fitting rule wins. A stored kind outside 0..3 never fits, even when the caller asks
  // for that same number; action is left alone when -1 is returned.
  for (int32_t i = 0; i < g_store.Count(); ++i) {
    const auto& r = g_store.Items[static_cast<size_t>(i)];
    // A rule applies to the kind of change it was made for only.
    if (r.ChangeKind >= 0 && r.ChangeKind <= 3 && r.ChangeKind == kind &&
        r.ObjectIndex == object_index && text::EqualsNoCase(r.Key, key)) {
      action = r.Action;
      return i;
    }
  }
  return -1;
}

bool AddSystemChangeAutoAction(int32_t kind, int32_t object_index, std::wstring_view key,
                               std::wstring_view /*text: not stored*/, int32_t action) {
  int32_t ignored = 0;
  int32_t at = FindSystemChangeAutoAction(kind, object_index, key, ignored);
  // ReservedText stays empty in a rule made here, though the file format has a place for it.
  SystemChangeAutoActionRecord r;
  r.ChangeKind = kind;
  r.ObjectIndex = object_index;
  r.Key = std::wstring(key);
  r.Action = action;
  if (at >= 0)
    basUserStore::ReplaceStoreItemAt(g_store, at, std::move(r));
  else
    basUserStore::AddStoreItem(g_store, std::move(r));
  SaveSystemChangeAutoActions();
  return true;
}

bool SetSystemChangeAutoAction(int32_t index, int32_t action) {
  if (index < 0 || index >= g_store.Count()) return false;
  g_store.Items[static_cast<size_t>(index)].Action = action;
  return SaveSystemChangeAutoActions();
}

void RemoveSystemChangeAutoAction(int32_t index) {
  // -1 is what FindSystemChangeAutoAction gives for no match; leaving here spares a needless
  // write.
  if (index == -1) return;
  basUserStore::RemoveStoreItemAt(g_store, index);
  SaveSystemChangeAutoActions();
}

}  // namespace basSystemChangeAutoActions
