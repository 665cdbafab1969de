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
inline constexpr int32_t kBuiltInTextCount = 32;

// One exclusion list: the store header and its texts, kept compiled so a test
// costs one fold of the path and a quick reject per entry. Its Title tells the
// built-in list from the user list.
class ExcludeList {
 public:
  std::wstring Title;
  std::wstring Version;
  std::wstring SavedTime;

  const std::vector<std::wstring>& Items() const { return items_; }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Assign(std::vector<std::wstring> items);
  void Append(std::wstring text);
  void ReplaceAt(int32_t index, std::wstring text);
  void RemoveAt(int32_t index);
  int32_t Find(std::wstring_view path) const { return compiled_.Find(path); }

  basUserStore::StoreFileRecord<std::wstring> ToStore() const;
  void FromStore(basUserStore::StoreFileRecord<std::wstring> store);

 private:
  std::vector<std::wstring> items_;
  basPathPattern::CompiledPatternList compiled_;
};

// The module's lists.
ExcludeList& CoreExcludeList();
ExcludeList& UserExcludeList();
const ExcludeList& WorkingExcludeList();

std::wstring GetCoreExcludeFilePath();
std::wstring GetUserExcludeFilePath();

// The 32 built-in texts, from the system folders and the TempPath setting.
std::vector<std::wstring> BuildDefaultCoreExcludeList();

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
