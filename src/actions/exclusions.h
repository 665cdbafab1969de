// The exclusion lists: the built-in list ("KorvantaCore.kex" in the data
// folder, each text enciphered), the user list ("KorvantaExcludeList.dat" in
// the configuration folder), the working list the scans test every file
// against (built-in texts, then user texts), and the temporary exclusions of
// real-time protection.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/path_pattern.h"
#include "actions/user_store.h"

namespace basExcludeFiles {

inline constexpr wchar_t kCoreTitle[] = L"Korvanta Exclude File List DB";
inline constexpr wchar_t kCoreVersion[] = L"3.1";
inline constexpr wchar_t kUserTitle[] = L"User Exclude File List DB";
inline constexpr wchar_t kUserVersion[] = L"3.5";

// One exclusion list: the store header and its texts, kept compiled so a test
// costs one fold of the path and a quick reject per entry. Its Title tells the
// built-in list from the user list.
//
// The built-in texts pass over what the program itself ships and writes, by
// name: their wildcards stay inside their folder, so a file dropped into the
// program's folders (or a sub-folder named like its files) is still scanned.
// The user's own entries keep their reach across folders.
class ExcludeList {
 public:
  // reach: how far the wildcards of the texts this list takes reach.
  explicit ExcludeList(basPathPattern::Reach reach = basPathPattern::Reach::kAcrossFolders)
      : reach_(reach) {}

  std::wstring Title;
  std::wstring Version;
  std::wstring SavedTime;

  const std::vector<std::wstring>& Items() const { return items_; }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Assign(std::vector<std::wstring> items);
  void Append(std::wstring text);
  void ReplaceAt(int32_t index, std::wstring text);
  void RemoveAt(int32_t index);
  // The working list: the built-in texts (kept inside their folders) followed
  // by the user's texts (reaching across folders).
  void AssignJoined(std::vector<std::wstring> built_in, std::vector<std::wstring> user);
  int32_t Find(std::wstring_view path) const { return compiled_.Find(path); }

  basUserStore::StoreFileRecord<std::wstring> ToStore() const;
  void FromStore(basUserStore::StoreFileRecord<std::wstring> store);

 private:
  void Compile();

  basPathPattern::Reach reach_;
  std::vector<std::wstring> items_;
  std::vector<basPathPattern::Reach> reaches_;  // one per item
  basPathPattern::CompiledPatternList compiled_;
};

// The module's lists.
ExcludeList& CoreExcludeList();
ExcludeList& UserExcludeList();
const ExcludeList& WorkingExcludeList();

std::wstring GetCoreExcludeFilePath();
std::wstring GetUserExcludeFilePath();

// The built-in texts, from the system folders and the TempPath setting: the
// system's busy files, the program's working files in its configuration and
// data folders, and the files the program ships and writes in its own folder,
// each by name.
std::vector<std::wstring> BuildDefaultCoreExcludeList();
// Whether a built-in text is one an earlier version kept for the program's
// folder, "<folder>\Korvanta*.*" or "<folder>\Quorlin*.*": it covered every
// file of every sub-folder named so (the data and configuration folders) and
// any file dropped there under such a name. The load takes it out.
bool IsRetiredBuiltInText(std::wstring_view text);

// Loads both stores and builds the working list.
void InitExcludeFiles();
void LoadCoreExcludeList();
bool SaveCoreExcludeList();
void LoadUserExcludeList();
bool SaveUserExcludeList();
// Deciphers every text of a record read from "KorvantaCore.kex" in place;
// raises for a text that is not hexadecimal (the loader's handler logs it).
void DecipherCoreExcludeList(std::vector<std::wstring>& texts);

// Index of the first entry of list that excludes path, or -1.
int32_t FindExclude(const ExcludeList& list, std::wstring_view path);
// Index -1: on the built-in list, the first entry that excludes text is
// replaced by it (or text is appended); on the user list an entry that already
// excludes text is kept as it is, so adding never narrows an exclusion, and
// text is appended only when nothing covers it. Another index replaces that
// entry (false for an index outside the list). The list is then saved; a user
// list change rebuilds the working list.
bool SetExclude(ExcludeList& list, std::wstring_view text, int32_t index);
// SetExclude on the user list; a path it trusts also leaves the
// delete-at-restart list (basPendingRebootFiles::ForgetPendingRebootFile).
bool AddUserExclude(std::wstring_view text, int32_t index);
// Removes the first entry that excludes text; the caller saves.
void RemoveExclude(ExcludeList& list, std::wstring_view text);
// The working list again: built-in texts, then the user texts, each once.
void RebuildWorkingExcludeList();

// Forgets every list (tests and a new start-up).
void ResetExcludeFiles();

}  // namespace basExcludeFiles

// Paths real-time protection leaves alone during this run; whole paths
// compared without regard to case, positions from 1.
namespace basTemporaryExcludeFiles {

int32_t FindTemporaryExclude(std::wstring_view path);
void AddTemporaryExclude(std::wstring_view path);
void RemoveTemporaryExclude(std::wstring_view path);
void RemoveTemporaryExcludeAt(int32_t position);
void ClearTemporaryExcludes();
int32_t TemporaryExcludeCount();

}  // namespace basTemporaryExcludeFiles
