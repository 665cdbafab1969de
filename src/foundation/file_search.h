// Folder walks by include and exclude masks (cSearchCore). Matched files are
// reported one by one through events or collected in FoundFiles. The walk
// reaches the file system through ISearchPlatform, so the same walk runs on
// Win32 and, for tests, on POSIX.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/event.h"
#include "foundation/os.h"

namespace file_search {

// Which file a path reaches, whatever name reaches it: a hard link, a share,
// a link to one of its folders or a short name all give the same identity.
struct FileIdentity {
  uint64_t volume = 0;  // the volume's serial number
  uint64_t index = 0;   // the file's number on that volume
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file or folder the path reaches (links followed), and
// how many names the file has on its volume; nullopt when it cannot be opened.
std::optional<FileIdentity> IdentityOf(std::wstring_view path, uint32_t* names = nullptr);

// The whole path the file system itself gives the file or folder (links and
// shares followed, short names unfolded), in the form os::FullPath gives; empty
// when it cannot be opened.
std::wstring ResolvedPath(std::wstring_view path);

// One directory entry as the platform lists it.
struct FolderEntry {
  std::wstring name;
  bool is_folder = false;
  // A junction, symbolic link or mounted volume: listed like any folder.
  // Junctions and links are walked into only when they lead to one of the
  // user's own folders, each once, because they can lead back up the tree
  // (profile junctions loop).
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
  // cannot be enumerated. When the folder is there but cannot be listed,
  // *failure gets why, in the system's words; a folder that is not there (or
  // lists no entry at all) leaves it empty.
  virtual std::unique_ptr<IFolderEnumeration> OpenFolder(const std::wstring& folder,
                                                         std::wstring* failure = nullptr) = 0;
  // Roots of the fixed drives (platform drive type 3) in the platform's order.
  virtual std::vector<std::wstring> FixedDriveRoots() = 0;
  virtual os::LocalTime Today() = 0;
  // Lets the message loop run once.
  virtual void DoEvents() = 0;
  // The folders the user's own folders (desktop, documents, downloads, music,
  // pictures, videos) lead to where those are links (Wine links them to the
  // home folder), by identity: a walk follows a link to one of them.
  virtual std::vector<FileIdentity> LinkedUserFolders() { return {}; }
  // The identity of the folder a path reaches, links followed.
  virtual std::optional<FileIdentity> FolderIdentity(const std::wstring& folder) {
    return IdentityOf(folder);
  }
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

// What a scan says of a folder the walk could not list, why being the
// platform's words: none of its files was scanned.
std::wstring UnlistedFolderMessage(const std::wstring& why);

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
  // A folder that is there but cannot be listed (access denied, a name too
  // long for the platform): path, why in the system's words. Its files are
  // not reported, so a caller that scans says so; a folder that is not there
  // raises nothing.
  Event<const std::wstring&, const std::wstring&> FolderSkipped;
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
  // A search member's start: no user folder followed yet.
  void StartLinks();
  // Walks one root of a search (its user folder counts as visited).
  void WalkRoot(const std::wstring& root, bool recurse, bool reset, bool list_files);
  // True when the link at path leads to one of the user's own folders that
  // this search has not visited yet; that folder counts as visited from now.
  bool FollowLink(const std::wstring& path);
  // Marks the root's folder as visited when it is one of the user's own.
  void CountRootVisited(const std::wstring& root);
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
  // The user's own folders that links lead to (asked at the search's first
  // link), and those this search has visited: each once, by identity, so a
  // link back up the tree never loops.
  bool user_folders_known_ = false;
  std::vector<file_search::FileIdentity> user_folders_;
  std::vector<file_search::FileIdentity> user_folders_visited_;
  std::vector<std::wstring> roots_;  // this search's roots so far
};
