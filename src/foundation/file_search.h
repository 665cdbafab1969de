// Folder walks by include and exclude masks (cSearchCore). Matched files are
// reported one by one through events or collected in FoundFiles. The walk
// reaches the file system through ISearchPlatform, so the same walk runs on
// Win32 and, for tests, on POSIX.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/event.h"
#include "foundation/os.h"

namespace file_search {

// One directory entry as the platform lists it.
struct FolderEntry {
  std::wstring name;
  bool is_folder = false;
  // A junction, symbolic link or mounted volume: listed like any folder.
  // Junctions and links are never walked into, because they can lead back
  // up the tree (profile junctions loop).
  bool is_reparse_point = false;
  // For a reparse point that mounts a volume here: the volume's name
  // (\??\Volume{...}\). Such a folder is walked: it is a drive's content.
  std::wstring mounted_volume;
  uint64_t size = 0;
  os::LocalTime created;  // creation time in local time
};

class IFolderEnumeration {
 public:
  virtual ~IFolderEnumeration() = default;
  virtual bool Next(FolderEntry& entry) = 0;
};

class ISearchPlatform {
 public:
  virtual ~ISearchPlatform() = default;
  // Every entry of the folder (given with a trailing "\") in the platform's
  // order, "." and ".." as the platform lists them; nullptr when the folder
  // cannot be enumerated.
  virtual std::unique_ptr<IFolderEnumeration> OpenFolder(const std::wstring& folder) = 0;
  // Roots of the fixed drives (platform drive type 3) in the platform's order.
  virtual std::vector<std::wstring> FixedDriveRoots() = 0;
  virtual os::LocalTime Today() = 0;
  // Lets the message loop run once.
  virtual void DoEvents() = 0;
};

ISearchPlatform& DefaultSearchPlatform();

// The reparse tag of a mount point (a junction or a mounted volume).
constexpr uint32_t kReparseTagMountPoint = 0xA0000003;

// True when a reparse point of that tag and target mounts a volume (target
// \??\Volume{GUID}, with or without the closing backslash); a mount point that
// names a folder is a junction, and other tags (symbolic links) never mount.
bool IsMountedVolume(uint32_t reparse_tag, std::wstring_view target);

// The target (substitute name) of a mount point's reparse data as the file
// system answers it (tag, data length, reserved, then the mount-point
// offsets and names); empty when the bytes are no such record.
std::wstring MountPointTarget(std::span<const uint8_t> reparse_data);

// Day count of a calendar date (proleptic Gregorian), for day differences.
int64_t DayNumber(int year, int month, int day);

struct MatchRules {
  std::vector<std::wstring> includes{std::wstring()};
  std::vector<std::wstring> excludes{std::wstring()};
  bool zero_size = false;
  int32_t unused_days = 0;
};

// The match test for one file: excludes first, then zero length, then age in
// calendar days, then the include masks.
bool FileMatches(const std::wstring& path, const FolderEntry& entry, const MatchRules& rules,
                 const os::LocalTime& today);

}  // namespace file_search

class cSearchCore {
 public:
  cSearchCore();
  explicit cSearchCore(file_search::ISearchPlatform& platform);
  cSearchCore(const cSearchCore&) = delete;
  cSearchCore& operator=(const cSearchCore&) = delete;

  // path, number (FoundFileCount - FileIndex), FoundFolderCount, cancel
  Event<const std::wstring&, int32_t, int32_t, bool&> FileFound;
  // path, FoundFolderCount, cancel
  Event<const std::wstring&, int32_t, bool&> FolderFound;
  // Never raised by this walk; kept for listeners written against the full set.
  Event<const std::wstring&> NoFolderFound;
  Event<const std::wstring&> EmptyFolderFound;
  Event<> SearchFinished;

  bool Cancel() const { return cancel_; }
  void SetCancel(bool v);
  bool ZeroSize() const { return rules_.zero_size; }
  void SetZeroSize(bool v) { rules_.zero_size = v; }
  int32_t UnusedDays() const { return rules_.unused_days; }
  void SetUnusedDays(int32_t v) { rules_.unused_days = v; }
  bool ReturnArrary() const { return return_array_; }
  void SetReturnArrary(bool v) { return_array_ = v; }
  bool ShowEmptyFolder() const { return show_empty_folder_; }
  void SetShowEmptyFolder(bool v) { show_empty_folder_ = v; }
  bool CountFileOnly() const { return count_file_only_; }
  void SetCountFileOnly(bool v) { count_file_only_ = v; }

  // Collected paths; element 0 holds index FoundFilesLowerBound(). Callers read
  // indexes FileIndex() to FoundFileCount() - 1 only.
  const std::vector<std::wstring>& FoundFiles() const { return found_files_; }
  int32_t FoundFilesLowerBound() const { return found_lower_bound_; }
  // The path at one index of FoundFiles, empty outside the array.
  std::wstring FoundFile(int32_t index) const;
  int32_t FoundFileCount() const { return found_file_count_; }
  int32_t FileIndex() const { return file_index_; }
  void SetFileIndex(int32_t v) { file_index_ = v; }
  int32_t FoundFolderCount() const { return found_folder_count_; }

  // Folders below the base folder, or below every fixed drive's root when
  // all_drives is set or the base folder is "/".
  int32_t GetDirCount(bool all_drives, const std::wstring& base_folder);
  // Roots separated by "|"; each root restarts the counters.
  void SearchForFiles(const std::wstring& roots, bool recurse, const std::wstring& masks,
                      const std::wstring& excludes);
  // Collects into FoundFiles; True when the search was cancelled.
  bool SearchForFilesEx(const std::wstring& root, bool recurse, const std::wstring& masks,
                        const std::wstring& excludes);
  void SearchForFolders(const std::wstring& root, bool recurse, const std::wstring& masks,
                        const std::wstring& excludes);
  void SearchSystemForFiles(const std::wstring& masks, const std::wstring& excludes);

 private:
  void Reset();
  void ParseMasks(const std::wstring& masks, const std::wstring& excludes);
  void Walk(const std::wstring& folder, bool recurse, bool reset, bool list_files);
  // Raises the files of one listing of the folder and keeps its folder
  // entries, in listing order, for the walk's own pass; false when the
  // folder cannot be listed.
  bool ListFiles(const std::wstring& folder, std::vector<file_search::FolderEntry>& folders);
  // True when the walk is already inside that mounted volume.
  bool Entered(const std::wstring& volume) const;
  void Store(int64_t index, const std::wstring& path);

  file_search::ISearchPlatform& platform_;
  file_search::MatchRules rules_;
  bool cancel_ = false;
  bool return_array_ = false;
  bool show_empty_folder_ = false;
  bool count_file_only_ = false;
  bool folder_mode_ = false;
  std::vector<std::wstring> found_files_;
  int32_t found_lower_bound_ = 0;
  int32_t found_file_count_ = 0;
  int32_t file_index_ = 0;
  int32_t found_folder_count_ = 0;
  int32_t examined_files_ = 0;
  os::LocalTime today_;
  // The mounted volumes the walk is inside of, outermost first: a volume
  // mounted within itself is entered once, not without end.
  std::vector<std::wstring> volumes_entered_;
};
