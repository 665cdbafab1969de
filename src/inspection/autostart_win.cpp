/*
 * Lists, adds and removes the programs Windows starts by itself, using the location table for
 * registry values and the shell's Startup folders for shortcuts. All registry work goes through
 * the one registry_ object, which remembers the selected root, key, value name and type between
 * calls; a value must therefore be selected, directly or through ReadText, before it is tested,
 * backed up, written or deleted. Entries from the load methods carry the type and name that the
 * removal methods take to find the same place again. Adding and removing catch every exception,
 * while listing lets them through to the caller.
 */
#include <shlobj.h>
#include <windows.h>

#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/file_search.h"
#include "foundation/program_folders.h"
#include "foundation/registry.h"
#include "foundation/registry_common.h"
#include "foundation/shell_link.h"
#include "foundation/special_path.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "inspection/autostart.h"
#include "inspection/explorer_settings.h"

namespace {

// Shortcut resolution without user interface, any match.
constexpr uint32_t kResolveQuietly = 3;

}  // namespace

// Constructor and destructor are defined here because the header only declares cRegistry, and
// unique_ptr needs the complete type to destroy it.
cSystemAutoStartup::cSystemAutoStartup() : registry_(std::make_unique<cRegistry>()) {}
cSystemAutoStartup::~cSystemAutoStartup() = default;

std::wstring cSystemAutoStartup::CurrentUserMenuStartup() {
  return cSpecialPath().SpecialFolderLocation(CSIDL_STARTUP);
}

std::wstring cSystemAutoStartup::AllUserMenuStartup() {
  return cSpecialPath().SpecialFolderLocation(CSIDL_COMMON_STARTUP);
}

// Leaves registry_ selected on the value just read. AddUpdateAutoStartup and RemoveListItem depend
// on that: they go on to ValueExists and SetValue without selecting anything themselves.
std::wstring cSystemAutoStartup::ReadText(RegistryClass root, const std::wstring& key,
                                          const std::wstring& name, bool raw) {
  return ReadRegistryText(*registry_, root, key, name, raw);
}

std::wstring cSystemAutoStartup::FullPath(const std::wstring& file) {
  // An empty name stays empty instead of being made into a path.
  if (file.empty()) return L"";
  return Exporer().MakeFullPath(basHelper2::ExpandPathPlaceholders(file));
}

// --- Listing ---

void cSystemAutoStartup::LoadValueList(RegistryClass root, const std::wstring& key, int32_t type,
                                       std::wstring_view skip, AutoStartupList& list) {
  // Takes the names first, then reads each value by its name. skip holds names to leave out,
  // separated by "|".
  std::vector<std::wstring> names;
  int32_t count = 0;
  registry_->EnumerateValuesEx(root, key, names, count);
  std::vector<std::wstring> skipped;
  // The last piece ends at skip.size(), which puts start one past it and stops the loop: "a|b" has
  // pieces at 0 and 2, then start is 4 and the size 3.
  for (size_t start = 0; !skip.empty() && start <= skip.size();) {
    size_t bar = skip.find(L'|', start);
    if (bar == std::wstring_view::npos) bar = skip.size();
    skipped.emplace_back(skip.substr(start, bar - start));
    start = bar + 1;
  }
  for (const std::wstring& name : names) {
    bool listed = true;
    // The default value has an empty name and is exempt, so an empty piece in skip, as from a
    // trailing "|", can't hide it.
    for (const std::wstring& s : skipped)
      if (!name.empty() && text::EqualsNoCase(s, name)) listed = false;
    if (!listed) continue;
    std::wstring value = ReadText(root, key, name);
    if (name.empty() && value.empty()) continue;  // an unset default value
    auto entry = std::make_shared<cSystemAutoStartupInfo>();
    entry->udeAutoStartupType = type;
    entry->Root = root;
    entry->strSection = key;
    entry->strKey = name;
    entry->strValue = std::move(value);
    list.push_back(std::move(entry));
  }
}

void cSystemAutoStartup::LoadExtendedValue(RegistryClass root, const std::wstring& key,
                                           const std::wstring& name, int32_t type,
                                           AutoStartupList& list) {
  // Each item becomes an entry of its own. Entries from one value share section and name and
  // differ only in strValue, so a single program can be taken out again only by its text. A
  // missing or blank value adds none.
  for (std::wstring& item : CommaItems(ReadText(root, key, name))) {
    auto entry = std::make_shared<cSystemAutoStartupInfo>();
    entry->udeAutoStartupType = type;
    entry->Root = root;
    entry->strSection = key;
    entry->strKey = name;
    entry->strValue = std::move(item);  // leading blanks stay
    list.push_back(std::move(entry));
  }
}

void cSystemAutoStartup::LoadStartupFolder(const std::wstring& folder, int32_t type,
                                           AutoStartupList& list) {
  // Without this test the search would start at "\", the root of the current drive.
  if (folder.empty()) return;
  cSearchCore search;
  search.SetReturnArrary(true);
  search.SearchForFilesEx(folder + L"\\", false, L"*.*", L"");
  for (int32_t i = search.FileIndex(); i < search.FoundFileCount(); ++i) {
    const std::wstring path = search.FoundFile(i);
    auto entry = std::make_shared<cSystemAutoStartupInfo>();
    entry->udeAutoStartupType = type;
    entry->strSection = folder;
    // With no backslash in the path, npos + 1 wraps to 0 and the whole text is the name.
    entry->strKey = path.substr(path.find_last_of(L'\\') + 1);
    cShellLink link;
    // A file that doesn't resolve as a shortcut is still listed, with its name and an empty value.
    if (link.Resolve(path, kResolveQuietly, nullptr, 0)) {
      entry->strValue = link.TargetFile();
      const std::wstring arguments = link.Arguments();
      // strValue is the full command line, such as "C:\p\a.exe /min", while strArguments keeps
      // "/min" alone. Blank arguments add nothing to strValue.
      if (!TrimBlanks(arguments).empty()) entry->strValue += L" " + arguments;
      entry->strArguments = arguments;
    }
    list.push_back(std::move(entry));
  }
}

void cSystemAutoStartup::LoadAutoStartups(AutoStartupList& ucmAutoStartups) {
  // Collected in a local list and moved out at the end, so the caller's list is replaced as a
  // whole, and an exception on the way leaves it as it was.
  AutoStartupList found;
  for (const cSystemAutoStartupBase& base : AutoStartupBases()) {
    if (base.Extended)
      LoadExtendedValue(base.RootClass, base.Section, base.Key, base.AutoStartupType, found);
    else
      LoadValueList(base.RootClass, base.Key, base.AutoStartupType, L"", found);
  }
  // The Startup folders are those of this computer, so they don't belong in a listing of a remote
  // registry.
  if (!registry_->IsRemoteRegistry()) {
    LoadStartupFolder(CurrentUserMenuStartup(), kStartupCurrentUserFolder, found);
    if (SystemPaths().IsWinNT)
      LoadStartupFolder(AllUserMenuStartup(), kStartupAllUsersFolder, found);
  }
  // Callers must therefore test an element before using it; a list from here is never empty.
  if (found.empty()) found.push_back(nullptr);
  ucmAutoStartups = std::move(found);
}

// --- Adding ---

bool cSystemAutoStartup::AddUpdateAutoStartup(int32_t type, std::wstring_view strKey,
                                              std::wstring_view strFile,
                                              std::wstring_view strOldFile) {
  try {
    if (type == kStartupCurrentUserFolder || type == kStartupAllUsersFolder) {
      const std::wstring file(strFile);
      // strFile may be a whole command line; the shortcut needs the program and its arguments
      // apart. For folders the shortcut is named after the file, and strKey and strOldFile play no
      // part.
      const std::wstring target = basHelper2::CommandLineToFilePath(file, true);
      cShellLink link;
      link.SetDisplayMode(1);
      link.SetIconFile(target);
      link.SetTargetFile(target);
      link.SetIconIndex(0);
      size_t slash = file.find_last_of(L'\\');
      link.SetWorkingDirectory(slash == std::wstring::npos ? L"" : file.substr(0, slash));
      link.SetArguments(ShortcutArguments(file));
      const std::wstring folder =
          type == kStartupCurrentUserFolder ? CurrentUserMenuStartup() : AllUserMenuStartup();
      link.Save(folder + L"\\" + FileFuncs().GetFileBaseName(file) + L".lnk");
      return true;
    }
    // Negative codes and those from 30 up pass this test but have no row in the table, so the
    // lookup below turns them down as well.
    if (type >= 20 && type <= 29) return false;
    const cSystemAutoStartupBase* base = FindAutoStartupBase(std::to_wstring(type));
    if (!base) return false;
    cRegistry& r = *registry_;
    if (base->Extended) {
      // Read raw, so the text arrives as stored. The read also selects the value for the write
      // below; only a value that doesn't exist yet needs a type set.
      std::wstring current = ReadText(base->RootClass, base->Section, base->Key, true);
      if (!r.ValueExists()) r.SetValueType(kRegSz);
      current = Exporer().MakeFullPath(basHelper2::ExpandPathPlaceholders(current));
      r.SetHonorType(true);
      r.SetValue(RegValue{ReplaceNoCase(current, strOldFile, strFile)});
    } else {
      // Root, key and name together select the value, and ValueExists below answers for that
      // selection.
      r.SetClassKey(base->RootClass);
      r.SetSectionKey(base->Key);
      r.SetValueKey(strKey);
      r.SetDefault(RegValue{});
      r.SetHonorValue(true);
      // Value() is called for its side effect, its result being dropped: reading picks up the
      // stored type, so an expandable text isn't turned into a plain one by the write.
      if (r.ValueExists())
        r.Value();  // keeps its type
      else
        r.SetValueType(kRegSz);
      r.SetHonorType(true);
      r.SetValue(RegValue{std::wstring(strFile)});
    }
    return true;
  } catch (...) {
    return false;
  }
}

// --- Removal ---

bool cSystemAutoStartup::RemoveListItem(RegistryClass root, const std::wstring& key,
                                        const std::wstring& name, std::wstring_view item,
                                        std::wstring_view backup) {
  cRegistry& r = *registry_;
  // Raw, because the remaining items are written back: expanded text would replace variables such
  // as %SystemRoot% for good.
  const std::wstring current = ReadText(root, key, name, true);  // sets the value's type
  if (!r.ValueExists()) return false;
  const std::wstring changed = RemoveCommaItem(current, item);
  // When no item matched, neither a backup nor a write is made.
  if (changed == current) return false;
  // The backup comes before the write, and a failed one ends the removal with the list untouched.
  // An empty backup name skips this step.
  if (!backup.empty() && !r.BackupCurrentValue(backup, true)) {
    errors::SetError(errors::kPathAccess, L"Backup not written, nothing changed: " + name);
    basCoreEngine::WriteErrorLog(L"(Registry.BackupAndDelete)", false);
    return false;
  }
  r.SetHonorType(true);
  r.SetValue(RegValue{changed});
  return true;
}

void cSystemAutoStartup::RemoveAutoStartupAndBackup(int32_t type, std::wstring_view strKey,
                                                    std::wstring_view strBackupFile,
                                                    std::wstring_view strValue) {
  try {
    cRegistry& r = *registry_;
    // Types 0 to 10 all have a row in the table, so the lookup below is used without a null test;
    // a wider range here needs matching rows there. Type 30 has none and keeps the root and key
    // set beforehand. Types 12 to 14 match no branch and are left alone.
    if ((type >= 0 && type <= 10) || type == kStartupShellServiceObjectDelayLoad) {
      RegistryClass root = kHkeyLocalMachine;
      std::wstring key = SystemAutoStartupShellServiceObjectDelayLoadKey();
      if (type != kStartupShellServiceObjectDelayLoad) {
        const cSystemAutoStartupBase* base = FindAutoStartupBase(std::to_wstring(type));
        root = base->RootClass;
        key = base->Key;
      }
      r.SetClassKey(root);
      r.SetSectionKey(key);
      r.SetValueKey(strKey);
      // Works on the value selected by the three calls above, so they have to come first.
      r.BackupAndDeleteValue(strBackupFile);
    } else if (type == kStartupAppInitDlls) {
      // One whole item goes; an empty item changes nothing.
      RemoveListItem(kHkeyLocalMachine, cRegistryCommon::WindowsNTWindows(),
                     SystemAutoStartupWindowsAppInitDllsKey(), strValue, strBackupFile);
    } else if (type >= kStartupLoad && type <= kStartupUserinit) {
      // These rows are comma lists: Section holds the key path and Key the value name, the reverse
      // of what the first branch reads from its rows.
      const cSystemAutoStartupBase* base = FindAutoStartupBase(std::to_wstring(type));
      // Given an item, only that program leaves the list; without one the value goes.
      if (!TrimBlanks(strValue).empty()) {
        RemoveListItem(base->RootClass, base->Section, base->Key, strValue, strBackupFile);
      } else {
        r.SetClassKey(base->RootClass);
        r.SetSectionKey(base->Section);
        r.SetValueKey(base->Key);
        r.BackupAndDeleteValue(strBackupFile);
      }
    } else if (type == kStartupCurrentUserFolder || type == kStartupAllUsersFolder) {
      if (strKey.empty()) return;  // the folder itself is no entry
      const std::wstring folder =
          type == kStartupCurrentUserFolder ? CurrentUserMenuStartup() : AllUserMenuStartup();
      // strKey is the file name with its extension, as LoadStartupFolder stored it.
      FileFuncs().SafeKill(folder + L"\\" + std::wstring(strKey));
    }
  } catch (...) {
    // The exception ends here and the method returns nothing, so a caller learns only by listing
    // again whether the entry is gone.
    basCoreEngine::LogCaught(L"(RemoveAutoStartupAndBackup):Key=" + std::wstring(strKey));
  }
}

// Passes neither a backup name nor an item: types 15 to 17 lose the whole value, and AppInit_DLLs
// stays as it is.
void cSystemAutoStartup::RemoveAutoStartupEx(int32_t type, std::wstring_view strKey) {
  RemoveAutoStartupAndBackup(type, strKey, L"", L"");
}

void cSystemAutoStartup::RemoveAutoStartup(const cSystemAutoStartupInfo& udtAutoStartup) {
  RemoveAutoStartupEx(udtAutoStartup.udeAutoStartupType, udtAutoStartup.strKey);
}

// The language guards only the construction. The methods take no lock and share the selection in
// registry_, so calls from several threads must not overlap.
cSystemAutoStartup& SystemAutoStartup() {
  static cSystemAutoStartup instance;
  return instance;
}
