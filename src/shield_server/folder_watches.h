// The folders users and programs save into (Desktop, Documents, Downloads,
// the temporary folder, AppData, the Startup folders, Public Documents),
// beside the drive roots' watches.
//
// A folder that lies below a watched drive root under its own name is left to
// that root's watch, which reports each change once. A folder the roots do not
// reach that way (a link to elsewhere, a folder on a drive that is not watched)
// has a read of its own; the roots' reports inside it are left to that read.
// The reads complete through completion routines on the watch's thread, during
// its alertable wait: they take no place in that wait's 64 handles and have no
// event anyone could reset.
//
// Under Wine a recursive watch reaches only the folders made, or opened, after
// it was set up. So there every folder below these folders that was there
// before is opened once after the reads went out, level by level, up to
// kOlderFoldersMost of them; what lies beyond (and below a link) stays
// unwatched until it is made again.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shield {

// The folders to watch, as the shell and the platform name them; a folder
// the system does not have is left out. The same folder may come twice
// under two names (links).
std::vector<std::wstring> SaveFolders();

// A recursive watch reaches the folders that were there before it started
// (Windows); false under Wine.
bool WatchesReachOlderFolders();

class FolderWatches {
 public:
  // A change: the folder's path, a backslash and the record's name; the
  // action. False when the change could not be kept (it was lost).
  using Report = std::function<bool(std::wstring path, int32_t action)>;
  // Changes of a folder were lost: its buffer overflowed, its read failed or
  // could not go out again, or a failure cut its walk short.
  using Lose = std::function<void(size_t count)>;
  // A line for the server's log.
  using Log = std::function<void(const std::wstring& line)>;

  // The most older folders opened so a recursive watch reaches them.
  static constexpr size_t kOlderFoldersMost = 2000;

  FolderWatches();
  ~FolderWatches();
  FolderWatches(const FolderWatches&) = delete;
  FolderWatches& operator=(const FolderWatches&) = delete;

  // Takes each of `folders` once, whatever names it goes by (compared by
  // volume and file id), and none that is one of `drive_roots` (already
  // watched, their reads out). A folder that cannot be opened or read is
  // logged and left out. Reports come on this thread, while it waits
  // alertably.
  void Start(const std::vector<std::wstring>& folders, const std::vector<std::wstring>& drive_roots,
             Report report, Lose lose, Log log);
  // Cancels the reads and waits (bounded) until their routines have run.
  void End();
  // A drive root's report of `path` is left to a folder's own read: the path
  // lies in a folder read on its own, under the folder's name or the name it
  // resolves to.
  bool ReadOnItsOwn(const std::wstring& path) const;
  // Logs, for each folder, the changes it lost to a full queue since the last
  // call.
  void LogLost();

  struct Folder;

 private:
  static void CALLBACK Completed(DWORD error, DWORD transferred, OVERLAPPED* overlapped);
  bool Issue(Folder& folder);
  void Take(Folder& folder, DWORD error, DWORD transferred);
  // The folder's read is not out any more: logged, and its changes from here
  // on counted as lost (once).
  void Unwatched(Folder& folder, DWORD error);
  // Opens the older folders below `tops` once, level by level, within the bound.
  void OpenOlderFolders(const std::vector<std::wstring>& tops);

  std::vector<std::unique_ptr<Folder>> folders_;
  Report report_;
  Lose lose_;
  Log log_;
};

}  // namespace shield
