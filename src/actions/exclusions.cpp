/*
 * Holds the path patterns that count as excluded: a built-in list whose texts are enciphered on
 * disk, a user list, and a working list joined from both. InitExcludeFiles loads the built-in list
 * first, then the user list, drops outdated entries and builds the working list. That list is a
 * copy, so a change to either source shows in it after RebuildWorkingExcludeList; SetExclude saves
 * and rebuilds itself, while RemoveExclude leaves both to its caller. A separate temporary list
 * holds whole paths in memory and is never written to disk.
 */
#include "actions/exclusions.h"

#include <unordered_set>

#include "actions/pending_reboot.h"
#include "actions/store_environment.h"
#include "detection/database_load.h"
#include "detection/engine_lifecycle.h"
#include "foundation/cipher.h"
#include "foundation/error_log.h"
#include "foundation/keys.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"

namespace basExcludeFiles {
namespace {

constexpr wchar_t kCoreLoadTag[] = L"(ExcludeFiles.Korvanta.Load)";
constexpr wchar_t kCoreSaveTag[] = L"(ExcludeFiles.Korvanta.Save)";
constexpr wchar_t kUserLoadTag[] = L"(ExcludeFiles.User.Load)";
constexpr wchar_t kUserSaveTag[] = L"(ExcludeFiles.User.Save)";
constexpr wchar_t kInitTag[] = L"(ExcludeFiles.Init)";

// Built-in wildcards keep to the folder they name. The working list gets a reach for each entry
// from AssignJoined instead.
ExcludeList g_core{basPathPattern::Reach::kOneFolder};
ExcludeList g_user;
ExcludeList g_working;

const std::string& CoreKey() { return basKeys::CipherKey(basKeys::KeyId::kCoreExcludeKey); }

// The title is the mark SetExclude goes by, so loading and saving set it whatever the file held.
// The working list bears the same title but is handed out const.
bool IsCoreList(const ExcludeList& list) { return list.Title == kCoreTitle; }

// The entry that covers text as an older list's entries were matched, across
// folders; -1 when none does.
int32_t FindCoveringAsBefore(const ExcludeList& list, const std::wstring& text) {
  // Compiles each text afresh, because the list's own compiled patterns carry the one-folder
  // reach. Matches is given the path already lowered.
  const std::wstring lower = basPathPattern::LowerPath(text);
  for (int32_t i = 0; i < list.Count(); ++i)
    if (basPathPattern::CompiledPattern(list.Items()[static_cast<size_t>(i)]).Matches(lower))
      return i;
  return -1;
}

}  // namespace

// items_, reaches_ and compiled_ run in parallel: position i must mean the same entry in all
// three, since Find's result indexes the texts.
void ExcludeList::Compile() {
  compiled_.Clear();
  for (size_t i = 0; i < items_.size(); ++i) compiled_.Append(items_[i], reaches_[i]);
}

void ExcludeList::Assign(std::vector<std::wstring> items) {
  items_ = std::move(items);
  // Gives all entries the list's own reach, discarding any mix left by AssignJoined.
  reaches_.assign(items_.size(), reach_);
  compiled_.Assign(items_, reach_);
}

void ExcludeList::Append(std::wstring text) {
  // Compiled first, because the move on the next line takes the text away.
  compiled_.Append(text, reach_);
  items_.push_back(std::move(text));
  reaches_.push_back(reach_);
}

// The entry keeps its old reach; only its text changes. An index outside the list, such as the -1
// of a failed find, does nothing.
void ExcludeList::ReplaceAt(int32_t index, std::wstring text) {
  if (index < 0 || index >= Count()) return;
  items_[static_cast<size_t>(index)] = std::move(text);
  Compile();
}

void ExcludeList::RemoveAt(int32_t index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  // Without this, entries after the removed one would be compiled with their neighbour's reach.
  reaches_.erase(reaches_.begin() + index);
  Compile();
}

void ExcludeList::AssignJoined(std::vector<std::wstring> built_in, std::vector<std::wstring> user) {
  // The reaches must be worked out before built_in is moved from. The resize fills only the added
  // places: two built-in and three user texts give two one-folder reaches followed by three across
  // folders.
  reaches_.assign(built_in.size(), basPathPattern::Reach::kOneFolder);
  reaches_.resize(built_in.size() + user.size(), basPathPattern::Reach::kAcrossFolders);
  items_ = std::move(built_in);
  for (std::wstring& t : user) items_.push_back(std::move(t));
  Compile();
}

basUserStore::StoreFileRecord<std::wstring> ExcludeList::ToStore() const {
  basUserStore::StoreFileRecord<std::wstring> s;
  s.Title = Title;
  s.Version = Version;
  s.SavedTime = SavedTime;
  s.Items = items_;
  return s;
}

void ExcludeList::FromStore(basUserStore::StoreFileRecord<std::wstring> store) {
  Title = std::move(store.Title);
  Version = std::move(store.Version);
  SavedTime = std::move(store.SavedTime);
  // The file stores no reaches, so the loaded texts take the reach this list was constructed with.
  Assign(std::move(store.Items));
}

ExcludeList& CoreExcludeList() { return g_core; }
ExcludeList& UserExcludeList() { return g_user; }
const ExcludeList& WorkingExcludeList() { return g_working; }

std::wstring GetCoreExcludeFilePath() { return DataFolder() + L"KorvantaCore.kex"; }
std::wstring GetUserExcludeFilePath() { return ConfigFolder() + L"KorvantaExcludeList.dat"; }

// The texts are built from the folders of the running system and profile, so they are full paths
// that can differ between machines and users. Most folder texts are joined without a separator and
// must end in a backslash; Program gets one added.
std::vector<std::wstring> BuildDefaultCoreExcludeList() {
  basStoreEnvironment::SystemFolders f = basStoreEnvironment::CurrentSystemFolders();
  const std::wstring& w = f.Windows;
  const std::wstring& s = f.System;
  const std::wstring& p = f.Profile;
  const std::wstring& ps = f.Profiles;
  const std::wstring& c = ConfigFolder();
  const std::wstring& d = DataFolder();
  const std::wstring& g = f.Program;
  std::vector<std::wstring> texts = {
      w + L"Driver Cache\\i386\\driver.cab",
      w + L"Driver Cache\\i386\\sp?.cab",
      w + L"ServicePackFiles\\i386\\adminpak.msi",
      w + L"ServicePackFiles\\i386\\sp?.cab",
      w + L"ServicePackFiles\\i386\\sqlrun.cab",
      w + L"ServicePackFiles\\i386\\wms.cab",
      w + L"SoftwareDistribution\\DataStore\\Logs\\edb.log",
      w + L"SoftwareDistribution\\DataStore\\Logs\\tmp.edb",
      w + L"SoftwareDistribution\\DataStore\\DataStore.edb",
      s + L"adminpak.msi",
      s + L"config\\software.LOG",
      s + L"config\\system.LOG",
      s + L"config\\SAM.LOG",
      s + L"config\\SECURITY.LOG",
      s + L"config\\default.LOG",
      p + L"ntuser.dat.LOG",
      p + L"Recent\\*.lnk",
      p + L"Local Settings\\Application Data\\Microsoft\\Windows\\UsrClass.dat.LOG",
      basStoreEnvironment::UserStoreSettings().TempPath(),
      ps + L"NetworkService\\ntuser.dat.LOG",
      ps + L"LocalService\\ntuser.dat.LOG",
      ps + L"Default User\\ntuser.dat.LOG",
      c + L"Korvanta*.cfg",
      c + L"Korvanta*.txt",
      c + L"Korvanta*.tmp",
      c + L"Korvanta*.dat",
      d + L"Korvanta*.ktf",
      d + L"Korvanta*.kph",
      d + L"Korvanta*.ksc",
      d + L"Korvanta*.kri",
  };
  // Beside the program: its programs, the protection server's log, the
  // branding, recommendation and older schedule files, the database files it
  // ships, and the port descriptions.
  std::vector<std::wstring> beside = {L"Korvanta.exe",          L"KorvantaShield.exe",
                                      L"KorvantaShieldLog.txt", L"KorvantaOEM.dat",
                                      L"KorvantaInfo.dat",      L"KorvantaSchedule.dat"};
  for (std::wstring& name : basCoreEngine::DatabaseFileNames()) beside.push_back(std::move(name));
  beside.push_back(L"QuorlinPorts.dat");
  // DatabaseFileNames may repeat a name listed above; names that differ in case alone count as
  // one.
  std::unordered_set<std::wstring> seen;
  for (const std::wstring& name : beside)
    if (seen.insert(basPathPattern::LowerPath(name)).second) texts.push_back(g + L"\\" + name);
  return texts;
}

// Looks at the last path part alone: C:\Any\Korvanta*.* is retired whatever its folder, while a
// bare Korvanta*.* without a slash is not. InitExcludeFiles therefore checks the folder as well
// before it drops a user's entry.
bool IsRetiredBuiltInText(std::wstring_view text) {
  const size_t cut = text.find_last_of(L"\\/");
  if (cut == std::wstring_view::npos) return false;
  const std::wstring name = basPathPattern::LowerPath(text.substr(cut + 1));
  return name == L"korvanta*.*" || name == L"quorlin*.*";
}

void DecipherCoreExcludeList(std::vector<std::wstring>& texts) {
  // Undoes the enciphering in SaveCoreExcludeList. Both must use the same key, or saved lists can
  // no longer be read.
  for (auto& t : texts) t = Help().DecryptText(t, CoreKey());
}

int32_t FindExclude(const ExcludeList& list, std::wstring_view path) { return list.Find(path); }

void RebuildWorkingExcludeList() {
  // Shared by both calls of take, which is how a user text gets dropped for a built-in one that
  // differs in case alone.
  std::unordered_set<std::wstring> seen;
  // A user text equal to a built-in one is that built-in text: it keeps to its folder.
  auto take = [&](const std::vector<std::wstring>& from) {
    std::vector<std::wstring> items;
    for (const auto& t : from)
      if (seen.insert(basPathPattern::LowerPath(t)).second) items.push_back(t);
    return items;
  };
  // Built-in texts must be taken first: were the user list first, a text in both would end up with
  // the reach across folders.
  std::vector<std::wstring> built_in = take(g_core.Items());
  std::vector<std::wstring> user = take(g_user.Items());
  g_working.Title = kCoreTitle;
  g_working.Version = kCoreVersion;
  g_working.AssignJoined(std::move(built_in), std::move(user));
}

bool SaveCoreExcludeList() {
  g_core.Title = kCoreTitle;
  g_core.Version = kCoreVersion;
  g_core.SavedTime = basUserStore::NowText();
  try {
    basUserStore::StoreFileRecord<std::wstring> s = g_core.ToStore();
    for (auto& t : s.Items) t = Help().EncryptText(t, CoreKey());  // the memory copy stays plain
    return basUserStore::SaveStoreFile(GetCoreExcludeFilePath(), s, kCoreSaveTag);
  } catch (...) {
    // Errors end here because LoadCoreExcludeList saves inside its own try block; one that escaped
    // would make it set aside a file that had just been read well.
    basCoreEngine::LogCaught(kCoreSaveTag);
    return false;
  }
}

void LoadCoreExcludeList() {
  const std::wstring path = GetCoreExcludeFilePath();
  basUserStore::LoadOutcome outcome = basUserStore::LoadOutcome::kMissing;
  try {
    basUserStore::StoreFileRecord<std::wstring> s;
    outcome = basUserStore::LoadStoreFile(path, s, kCoreLoadTag);
    if (outcome == basUserStore::LoadOutcome::kLoaded) {
      // Must come before FromStore, which compiles the texts as patterns. An exception here leads
      // to the catch below, which treats the file as broken.
      DecipherCoreExcludeList(s.Items);
      g_core.FromStore(std::move(s));
      bool upgrade = g_core.Version != kCoreVersion;
      g_core.Title = kCoreTitle;
      // An earlier version's texts for the program's folder go; the texts
      // that name its files come in their place.
      for (int32_t i = g_core.Count() - 1; i >= 0; --i) {
        if (!IsRetiredBuiltInText(g_core.Items()[static_cast<size_t>(i)])) continue;
        // The walk runs from the end, so a removal shifts only entries already checked.
        g_core.RemoveAt(i);
        upgrade = true;
      }
      if (upgrade) {
        // A missing built-in text is appended; an entry that already covered
        // it is replaced by it.
        for (auto& text : BuildDefaultCoreExcludeList()) {
          // Each text is tested against the list as changed so far. If an old entry
          // C:\Windows\Driver Cache\* covers both driver.cab and sp?.cab below it, the first text
          // replaces that entry; the second then finds no cover and is appended.
          const int32_t at = FindCoveringAsBefore(g_core, text);
          if (at >= 0)
            g_core.ReplaceAt(at, std::move(text));
          else
            g_core.Append(std::move(text));
        }
        SaveCoreExcludeList();
      }
      return;
    }
  } catch (...) {
    basCoreEngine::LogCaught(kCoreLoadTag);
    // The new outcome tells whether the file could be moved away, which decides the save at the
    // end.
    outcome = basUserStore::SetAsideBrokenStore(path, kCoreLoadTag);
  }
  // Reached when the file is missing, broken or failed to decipher. The defaults then serve in
  // memory, and are written unless the broken file still occupies the path.
  g_core.Assign(BuildDefaultCoreExcludeList());
  g_core.Title = kCoreTitle;
  g_core.Version = kCoreVersion;
  if (outcome != basUserStore::LoadOutcome::kBrokenInPlace) SaveCoreExcludeList();
}

bool SaveUserExcludeList() {
  g_user.Title = kUserTitle;
  g_user.Version = kUserVersion;
  g_user.SavedTime = basUserStore::NowText();
  return basUserStore::SaveStoreFile(GetUserExcludeFilePath(), g_user.ToStore(), kUserSaveTag);
}

void LoadUserExcludeList() {
  const std::wstring path = GetUserExcludeFilePath();
  basUserStore::StoreFileRecord<std::wstring> s;
  basUserStore::LoadOutcome outcome = basUserStore::LoadStoreFile(path, s, kUserLoadTag);
  switch (outcome) {
    case basUserStore::LoadOutcome::kLoaded:
      g_user.FromStore(std::move(s));
      // Version is deliberately left as read: InitExcludeFiles compares it to recognise an older
      // list, and setting it here would skip that clean-up.
      g_user.Title = kUserTitle;
      return;
    case basUserStore::LoadOutcome::kMissing:
      // A missing file means an empty user list, unlike a broken one, which gets the built-in
      // texts.
      g_user.Assign({});
      SaveUserExcludeList();
      return;
    case basUserStore::LoadOutcome::kBrokenKept:
    case basUserStore::LoadOutcome::kBrokenInPlace:
      // The broken file is kept as ".bad" (when it could be moved); the list
      // shows the built-in texts in its place.
      g_user.Assign(BuildDefaultCoreExcludeList());
      g_user.Title = kUserTitle;
      // Marked as current so that InitExcludeFiles does not take these texts for an older list's
      // repeats and remove them.
      g_user.Version = kUserVersion;
      if (outcome == basUserStore::LoadOutcome::kBrokenKept) SaveUserExcludeList();
      return;
  }
}

void InitExcludeFiles() {
  try {
    LoadCoreExcludeList();
    LoadUserExcludeList();
    // The user list took the built-in texts as they then were, repeated by
    // an older version or filled in for an unreadable list: an earlier
    // version's text for the program's folder would go on covering all of
    // its sub-folders there, so exactly those repeats go at every start.
    bool changed = false;
    // Compared with the entry's text before its last slash, so Program must have no trailing
    // backslash: C:\App\Korvanta*.* is compared as C:\App.
    const std::wstring program = basStoreEnvironment::CurrentSystemFolders().Program;
    for (int32_t i = g_user.Count() - 1; i >= 0; --i) {
      const std::wstring& text = g_user.Items()[static_cast<size_t>(i)];
      if (!IsRetiredBuiltInText(text) ||
          !text::EqualsNoCase(text.substr(0, text.find_last_of(L"\\/")), program))
        continue;
      // text refers into the list and must not be used after this call.
      g_user.RemoveAt(i);
      changed = true;
    }
    if (g_user.Version != kUserVersion) {
      // An older user list repeated the built-in texts; drop exactly those
      // repeats. A broader user entry that merely covers a built-in text is
      // the user's own and stays.
      for (const auto& text : g_core.Items()) {
        for (int32_t i = 0; i < g_user.Count(); ++i) {
          if (text::EqualsNoCase(g_user.Items()[static_cast<size_t>(i)], text)) {
            g_user.RemoveAt(i);
            // The indexes have just shifted, so the inner walk stops; each built-in text takes out
            // at most one user entry.
            break;
          }
        }
      }
      // Saving stamps the current version, so once the file is written this pass is not repeated
      // at the next start.
      SaveUserExcludeList();
    } else if (g_core.Count() == 0 || changed) {
      SaveUserExcludeList();
    }
    // Comes last, so that the joined list reflects the removals above. An exception before this
    // point leaves the working list as it was.
    RebuildWorkingExcludeList();
  } catch (...) {
    basCoreEngine::LogCaught(kInitTag);
  }
}

bool SetExclude(ExcludeList& list, std::wstring_view text, int32_t index) {
  const bool core = IsCoreList(list);
  // -1 means find or add; any other index names the entry to overwrite, with no search for one
  // that already covers the text.
  if (index == -1) {
    // Given C:\Data\a.txt while C:\Data\* is listed, the built-in list narrows that entry to the
    // file, whereas the user list stays as it is and the call still succeeds.
    int32_t at = list.Find(text);
    if (at < 0)
      list.Append(std::wstring(text));
    else if (core)
      list.ReplaceAt(at, std::wstring(text));
    // else: the user list already covers text; a narrower text never replaces it.
  } else if (index >= 0 && index < list.Count()) {
    list.ReplaceAt(index, std::wstring(text));
  } else {
    errors::SetError(errors::kSubscript, L"no exclusion at " + std::to_wstring(index));
    basCoreEngine::WriteErrorLog(core ? kCoreSaveTag : kUserSaveTag);
    // Leaves before the save and the rebuild, so a bad index changes neither the lists nor the
    // files.
    return false;
  }
  if (core) {
    SaveCoreExcludeList();
  } else {
    SaveUserExcludeList();
  }
  RebuildWorkingExcludeList();
  return true;
}

bool AddUserExclude(std::wstring_view text, int32_t index) {
  // Checked first, so that a refused index leaves the file's pending action at restart in place.
  if (!SetExclude(g_user, text, index)) return false;
  // A trusted file is not deleted at the next start.
  basPendingRebootFiles::ForgetPendingRebootFile(std::wstring(text));
  return true;
}

// The text is matched through the patterns, so a broader entry covering it may be the one removed.
// No match gives -1, which RemoveAt ignores. The caller must save and rebuild the working list.
void RemoveExclude(ExcludeList& list, std::wstring_view text) { list.RemoveAt(list.Find(text)); }

void ResetExcludeFiles() {
  // The reach has to be given again, as a default-made list would lose the one-folder rule. The
  // files on disk are untouched.
  g_core = ExcludeList(basPathPattern::Reach::kOneFolder);
  g_user = ExcludeList();
  g_working = ExcludeList();
}

}  // namespace basExcludeFiles

namespace basTemporaryExcludeFiles {
namespace {
std::vector<std::wstring>& Items() {
  static std::vector<std::wstring> items;
  // Registers the release step once, on first use. Swapping with an empty vector gives the memory
  // back, which clear would not promise.
  static const bool registered = [] {
    basCoreEngine::SetEngineReleaseStep(basCoreEngine::EngineReleaseStep::kTemporaryExcludes,
                                        [] { std::vector<std::wstring>().swap(items); });
    return true;
  }();
  (void)registered;
  return items;
}
}  // namespace

// Compares whole paths without regard to case; wildcards have no meaning here. Positions count
// from 1, unlike FindExclude's: the first item gives 1, and -1 means none.
int32_t FindTemporaryExclude(std::wstring_view path) {
  const auto& items = Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (text::EqualsNoCase(items[i], path)) return static_cast<int32_t>(i + 1);
  return -1;
}

void AddTemporaryExclude(std::wstring_view path) {
  if (FindTemporaryExclude(path) == -1) Items().emplace_back(path);
}

void RemoveTemporaryExclude(std::wstring_view path) {
  // A path not found gives -1, which the range check in RemoveTemporaryExcludeAt turns into no
  // change.
  RemoveTemporaryExcludeAt(FindTemporaryExclude(path));
}

void RemoveTemporaryExcludeAt(int32_t position) {
  auto& items = Items();
  if (position < 1 || position > static_cast<int32_t>(items.size())) return;
  // Position 1 is items[0]. Later entries move down, so positions obtained earlier no longer hold
  // for them.
  items.erase(items.begin() + (position - 1));
}

void ClearTemporaryExcludes() { Items().clear(); }

int32_t TemporaryExcludeCount() { return static_cast<int32_t>(Items().size()); }

}  // namespace basTemporaryExcludeFiles
