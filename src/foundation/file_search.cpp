/*
 * Searches folder trees for files or folders and reports through events, with an optional array of
 * results. Each search clears the link state with StartLinks, then sends its roots through
 * WalkRoot to Walk, which recurses; where files are wanted, ListFiles reads a folder, tests its
 * files with FileMatches and hands the subfolders back for the descent. Counters, cancel flag,
 * masks and today's date are shared by all levels of a walk, so ParseMasks has to run before files
 * are matched.
 */
#include "foundation/file_search.h"

#include <algorithm>

#include "foundation/byte_view.h"
#include "foundation/error_log.h"
#include "foundation/mask_match.h"
#include "foundation/ole_date.h"
#include "foundation/text_codec.h"

namespace file_search {

int64_t DayNumber(int year, int month, int day) {
  return oledate::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

std::wstring UnlistedFolderMessage(const std::wstring& why) {
  return L"无法列出文件夹（" + why + L"），其中的文件未扫描。";
}

bool IsMountedVolume(uint32_t reparse_tag, std::wstring_view target) {
  if (reparse_tag != kReparseTagMountPoint) return false;
  constexpr std::wstring_view kPrefix = L"\\??\\Volume{";
  if (target.size() < kPrefix.size() || target.substr(0, kPrefix.size()) != kPrefix) return false;
  std::wstring_view rest = target.substr(kPrefix.size());
  if (!rest.empty() && rest.back() == L'\\') rest.remove_suffix(1);
  // A GUID in its 8-4-4-4-12 form and the closing brace, nothing after it.
  constexpr size_t kGuidChars = 36;
  if (rest.size() != kGuidChars + 1 || rest.back() != L'}') return false;
  for (size_t i = 0; i < kGuidChars; ++i) {
    const wchar_t c = rest[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const bool hex =
        (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
    if (dash ? c != L'-' : !hex) return false;
  }
  return true;
}

// Reads the target name from a raw reparse record: tag at byte 0, data length at 4, name offset at
// 8 and name length at 10, both in bytes, the offset counting from byte 16. A wrong tag, a missing
// field or a name outside the data gives an empty string.
std::wstring MountPointTarget(std::span<const uint8_t> reparse_data) {
  const ByteView v(reparse_data);
  constexpr uint64_t kNames = 16;  // where the mount point's names start
  const auto tag = v.U32(0);
  const auto data_length = v.U16(4), offset = v.U16(8), length = v.U16(10);
  if (!tag || *tag != kReparseTagMountPoint || !data_length || !offset || !length) return {};
  // The data the record claims is all there, and the name lies inside it.
  if (*data_length < kNames - 8 || !v.Fits(8, *data_length)) return {};
  // data_length counts from byte 8, and the names begin 8 bytes later: a length of 100 leaves 92
  // bytes of names.
  const ByteView names = v.Sub(kNames, *data_length - (kNames - 8));
  const uint8_t* p = names.Need(*offset, *length);
  if (!p || *length % 2 != 0) return {};
  std::wstring target(*length / 2, L'\0');
  for (size_t i = 0; i < target.size(); ++i)
    target[i] = static_cast<wchar_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return target;
}

// The order decides: an exclude mask beats everything, and then an empty file (with zero_size set)
// or one old enough matches even if no include mask fits. Age runs from the creation date, so with
// unused_days 30 a file created on 1 March matches from 31 March; values below 1 turn that test
// off.
bool FileMatches(const std::wstring& path, const FolderEntry& entry, const MatchRules& rules,
                 const os::LocalTime& today) {
  size_t slash = path.find_last_of(L'\\');
  std::wstring_view name = slash == std::wstring::npos ? std::wstring_view(path)
                                                       : std::wstring_view(path).substr(slash + 1);
  if (basMaskMatch::MatchesAny(name, rules.excludes)) return false;
  if (rules.zero_size && entry.size == 0) return true;
  if (rules.unused_days >= 1) {
    int64_t days = DayNumber(today.year, today.month, today.day) -
                   DayNumber(entry.created.year, entry.created.month, entry.created.day);
    if (days >= rules.unused_days) return true;
  }
  return basMaskMatch::MatchesAny(name, rules.includes);
}

}  // namespace file_search

namespace {

std::wstring WithSlash(const std::wstring& folder) {
  if (!folder.empty() && folder.back() == L'\\') return folder;
  return folder + L'\\';
}

bool IsDots(const std::wstring& name) { return name == L"." || name == L".."; }

}  // namespace

cSearchCore::cSearchCore() : cSearchCore(file_search::DefaultSearchPlatform()) {}

cSearchCore::cSearchCore(file_search::ISearchPlatform& platform) : platform_(platform) {}

void cSearchCore::SetCancel(bool v) {
  cancel_ = v;
  platform_.DoEvents();
}

std::wstring cSearchCore::FoundFile(int32_t index) const {
  int64_t i = static_cast<int64_t>(index) - found_lower_bound_;
  if (i < 0 || i >= static_cast<int64_t>(found_files_.size())) return {};
  return found_files_[static_cast<size_t>(i)];
}

void cSearchCore::Reset() {
  // Counting from file_index_ makes that the index of the first hit: at 5, the first file raises
  // the count to 6, is stored at 6 - 1 = 5 and is reported as number 6 - 5 = 1.
  found_file_count_ = file_index_;
  found_folder_count_ = 0;
  examined_files_ = 0;
}

void cSearchCore::ParseMasks(const std::wstring& masks, const std::wstring& excludes) {
  rules_.includes = basMaskMatch::ParseMaskList(masks);
  rules_.excludes = basMaskMatch::ParseMaskList(excludes);
  // Taken once per search, so a walk past midnight judges every file by the same day.
  today_ = platform_.Today();
}

// Keeps FoundFiles covering exactly FileIndex to index, entries kept at their indexes.
void cSearchCore::Store(int64_t index, const std::wstring& path) {
  if (index < file_index_) return;
  size_t size = static_cast<size_t>(index - file_index_ + 1);
  // file_index_ has changed since the last store, so entries shift to keep their indexes: going
  // from 0 to 1 with a, b, c held and index 3 wanted, a is dropped, b and c take slots 0 and 1,
  // and the new path slot 2.
  if (found_lower_bound_ != file_index_) {
    std::vector<std::wstring> moved(size);
    for (size_t i = 0; i < found_files_.size(); ++i) {
      int64_t at = found_lower_bound_ + static_cast<int64_t>(i) - file_index_;
      if (at >= 0 && at < static_cast<int64_t>(size))
        moved[static_cast<size_t>(at)] = std::move(found_files_[i]);
    }
    found_files_ = std::move(moved);
    found_lower_bound_ = file_index_;
  }
  // Also shrinks: the first hit after a Reset has index file_index_, which leaves one entry and
  // drops older results.
  found_files_.resize(size);
  found_files_[size - 1] = path;
}

// Reports the files of one folder and collects its subfolders for Walk. False means the folder
// could not be opened; FolderSkipped is raised only if the platform gave a reason. A cancel still
// returns true, and Walk's loop then stops by the flag.
bool cSearchCore::ListFiles(const std::wstring& folder,
                            std::vector<file_search::FolderEntry>& folders) {
  const std::wstring dir = WithSlash(folder);
  std::wstring failure;
  auto list = platform_.OpenFolder(dir, &failure);
  if (!list) {
    if (!failure.empty()) FolderSkipped.Raise(folder, failure);
    return false;
  }
  file_search::FolderEntry e;
  while (!cancel_ && list->Next(e)) {
    if (e.is_folder) {
      // The folder text as received: a root such as C:\ gives C:\\name.
      if (!count_file_only_)
        FolderFound.Raise(folder + L"\\" + e.name, found_folder_count_, cancel_);
      folders.push_back(e);
      continue;
    }
    ++examined_files_;
    if (count_file_only_) {
      ++found_file_count_;
      continue;
    }
    std::wstring path = dir + e.name;
    if (!file_search::FileMatches(path, e, rules_, today_)) continue;
    ++found_file_count_;
    FileFound.Raise(path, found_file_count_ - file_index_, found_folder_count_, cancel_);
    if (return_array_) Store(found_file_count_ - 1, path);
    if (cancel_) break;
  }
  return true;
}

bool cSearchCore::Entered(const std::wstring& volume) const {
  std::wstring_view v(volume);
  if (!v.empty() && v.back() == L'\\') v.remove_suffix(1);
  for (const std::wstring& in : volumes_entered_) {
    std::wstring_view w(in);
    if (!w.empty() && w.back() == L'\\') w.remove_suffix(1);
    if (text::EqualsNoCase(v, w)) return true;
  }
  return false;
}

// Needed before the first WalkRoot of a search, or the links and roots of the last one would still
// count. volumes_entered_ needs no clearing, since Walk takes each entry off again on every way
// out.
void cSearchCore::StartLinks() {
  user_folders_known_ = false;
  user_folders_.clear();
  user_folders_visited_.clear();
  roots_.clear();
}

void cSearchCore::CountRootVisited(const std::wstring& root) {
  const auto id = platform_.FolderIdentity(WithSlash(root));
  if (id && std::find(user_folders_.begin(), user_folders_.end(), *id) != user_folders_.end() &&
      std::find(user_folders_visited_.begin(), user_folders_visited_.end(), *id) ==
          user_folders_visited_.end())
    user_folders_visited_.push_back(*id);
}

void cSearchCore::WalkRoot(const std::wstring& root, bool recurse, bool reset, bool list_files) {
  roots_.push_back(root);
  // Asked for once the search has met a link: most walks meet none.
  if (user_folders_known_ && !user_folders_.empty()) CountRootVisited(root);
  Walk(root, recurse, reset, list_files);
}

bool cSearchCore::FollowLink(const std::wstring& path) {
  if (!user_folders_known_) {
    user_folders_known_ = true;
    user_folders_ = platform_.LinkedUserFolders();
    // A root of this search that is a user's folder has been (or is being) walked.
    if (!user_folders_.empty())
      for (const std::wstring& root : roots_) CountRootVisited(root);
  }
  if (user_folders_.empty()) return false;
  const auto id = platform_.FolderIdentity(path);
  if (!id || std::find(user_folders_.begin(), user_folders_.end(), *id) == user_folders_.end())
    return false;
  if (std::find(user_folders_visited_.begin(), user_folders_visited_.end(), *id) !=
      user_folders_visited_.end())
    return false;
  // Marked before the walk begins, so a link inside that folder leading back to it is refused.
  user_folders_visited_.push_back(*id);
  return true;
}

// reset is true only for a search's root; the recursion passes false so the counts run on through
// the tree. A folder's own files are reported before Walk goes into its subfolders.
void cSearchCore::Walk(const std::wstring& folder, bool recurse, bool reset, bool list_files) {
  if (reset) Reset();
  const std::wstring dir = WithSlash(folder);
  // One listing per folder: the files' pass keeps the folder entries for
  // the pass below (every listing is a round of directory reads and, under
  // Wine, of server requests).
  std::vector<file_search::FolderEntry> kept;
  std::unique_ptr<file_search::IFolderEnumeration> list;
  if (list_files) {
    if (!ListFiles(folder, kept)) return;
  } else {
    std::wstring failure;
    list = platform_.OpenFolder(dir, &failure);
    if (!list) {
      if (!failure.empty()) FolderSkipped.Raise(folder, failure);
      return;
    }
  }
  size_t next = 0;
  auto nextFolder = [&](file_search::FolderEntry& e) {
    if (list) return list->Next(e);
    if (next >= kept.size()) return false;
    e = std::move(kept[next++]);
    return true;
  };
  file_search::FolderEntry e;
  while (!cancel_ && nextFolder(e)) {
    if (!e.is_folder) continue;
    if (recurse) {
      // Going into . or .. would never end.
      if (IsDots(e.name)) continue;
      ++found_folder_count_;
      const std::wstring sub = dir + e.name;
      // A junction or link is reported by FolderFound and followed only to
      // one of the user's own folders (once); a mounted volume is walked
      // like a drive, once along the way down.
      const bool volume = e.is_reparse_point && !e.mounted_volume.empty();
      if (e.is_reparse_point && (volume ? Entered(e.mounted_volume) : !FollowLink(sub))) continue;
      // Taken after this folder itself was counted, so a later change comes from inside it: one
      // subfolder moves folders from 5 to 6, and sub is not reported as empty even if that
      // subfolder holds nothing.
      const int32_t examined = examined_files_, folders = found_folder_count_;
      // Taken off again after the walk below, so the same volume mounted in a sibling folder is
      // walked again.
      if (volume) volumes_entered_.push_back(e.mounted_volume);
      struct Leave {  // on every way out, a failure thrown by the platform too
        std::vector<std::wstring>* entered;
        ~Leave() {
          if (entered) entered->pop_back();
        }
      } leave{volume ? &volumes_entered_ : nullptr};
      Walk(sub, recurse, false, list_files);
      if (show_empty_folder_ && examined == examined_files_ && folders == found_folder_count_)
        EmptyFolderFound.Raise(sub);
    } else {
      ++found_folder_count_;
      if (folder_mode_ && return_array_ && !IsDots(e.name))
        Store(found_folder_count_ - 1, dir + e.name);
    }
  }
}

int32_t cSearchCore::GetDirCount(bool all_drives, const std::wstring& base_folder) {
  found_folder_count_ = 0;
  StartLinks();
  try {
    // A lone / stands for all fixed drives, like all_drives. No walk here resets the counts, so
    // the result is the total over the drives; after an exception it is the count so far.
    if (all_drives || base_folder == L"/") {
      cancel_ = false;
      for (const auto& root : platform_.FixedDriveRoots()) {
        WalkRoot(root, true, false, false);
        if (cancel_) break;
      }
    } else {
      WalkRoot(base_folder, true, false, false);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(cSearchCore.GetDirCount)");
  }
  return found_folder_count_;
}

void cSearchCore::SearchForFiles(const std::wstring& roots, bool recurse, const std::wstring& masks,
                                 const std::wstring& excludes) {
  cancel_ = false;
  folder_mode_ = false;
  StartLinks();
  try {
    ParseMasks(masks, excludes);
    size_t pos = 0;
    // The last piece has no bar after it, so pos ends one past the length: for A|B it goes 0, 2,
    // 4. Empty pieces are skipped, and each root restarts the counts.
    while (pos <= roots.size() && !cancel_) {
      size_t bar = roots.find(L'|', pos);
      if (bar == std::wstring::npos) bar = roots.size();
      std::wstring root = roots.substr(pos, bar - pos);
      if (!root.empty()) WalkRoot(root, recurse, true, true);
      pos = bar + 1;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(cSearchCore.SearchForFiles)");
  }
  // Raised after a cancel or a logged exception too, so listeners get an end for the search.
  SearchFinished.Raise();
}

bool cSearchCore::SearchForFilesEx(const std::wstring& root, bool recurse,
                                   const std::wstring& masks, const std::wstring& excludes) {
  return_array_ = true;
  folder_mode_ = false;
  cancel_ = false;
  StartLinks();
  try {
    ParseMasks(masks, excludes);
    WalkRoot(root, recurse, true, true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(cSearchCore.SearchForFilesEx)");
  }
  SearchFinished.Raise();
  // True means cancelled, not successful.
  return cancel_;
}

void cSearchCore::SearchForFolders(const std::wstring& root, bool recurse,
                                   const std::wstring& masks, const std::wstring& excludes) {
  folder_mode_ = true;
  cancel_ = false;
  StartLinks();
  try {
    ParseMasks(masks, excludes);
    WalkRoot(root, recurse, true, false);
  } catch (...) {
    basCoreEngine::LogCaught(L"(cSearchCore.SearchForFolders)");
  }
  folder_mode_ = false;
  SearchFinished.Raise();
}

void cSearchCore::SearchSystemForFiles(const std::wstring& masks, const std::wstring& excludes) {
  try {
    ParseMasks(masks, excludes);
    // Reset once here and not per drive, so counts and stored indexes run on across the drives.
    Reset();
    cancel_ = false;
    folder_mode_ = false;
    StartLinks();
    for (const auto& root : platform_.FixedDriveRoots()) {
      WalkRoot(root, true, false, true);
      if (cancel_) break;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(cSearchCore.SearchSystemForFiles)");
  }
  SearchFinished.Raise();
}
