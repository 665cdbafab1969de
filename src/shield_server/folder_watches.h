// The watches of the folders users and programs save into (Desktop,
// Documents, Downloads, the temporary folder, AppData, the Startup folders,
// Public Documents), beside the drive roots' watches. A recursive watch of a
// drive root does not reach every folder below it on every platform (under
// Wine it sees only folders made after it was set up, and a folder that is a
// link to elsewhere not at all), so each of these folders has a read of its
// own. The reads complete through completion routines on the watch's thread,
// during its alertable wait: they take no place in that wait's 64 handles and
// have no event anyone could reset.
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

class FolderWatches {
 public:
  // A change: the folder's path, a backslash and the record's name; the
  // action. False when the change could not be kept (it was lost).
  using Report = std::function<bool(std::wstring path, int32_t action)>;
  // The platform dropped changes of a folder (its buffer overflowed).
  using Overflow = std::function<void()>;
  // A line for the server's log.
  using Log = std::function<void(const std::wstring& line)>;

  FolderWatches();
  ~FolderWatches();
  FolderWatches(const FolderWatches&) = delete;
  FolderWatches& operator=(const FolderWatches&) = delete;

  // Reads each of `folders` once, whatever names it goes by (compared by
  // volume and file id), and none that is one of `drive_roots` (already
  // watched). A folder that cannot be opened or read is logged and left out.
  // Reports come on this thread, while it waits alertably.
  void Start(const std::vector<std::wstring>& folders, const std::vector<std::wstring>& drive_roots,
             Report report, Overflow overflow, Log log);
  // Cancels the reads and waits (bounded) until their routines have run.
  void End();
  // The folders being read, in the order they were taken.
  std::vector<std::wstring> Watched() const;
  // A drive root's report of a file in a watched folder that lies there
  // under another name (under Wine, the Desktop's link target on Z:), under
  // the folder's own name: the user knows the file by it, and the folder's
  // own report of the same change then folds with it. Other paths as given.
  std::wstring OwnName(std::wstring path) const;
  // Logs, for each folder, the changes it lost to a full queue since the last
  // call.
  void LogLost();

  struct Folder;

 private:
  static void CALLBACK Completed(DWORD error, DWORD transferred, OVERLAPPED* overlapped);
  bool Issue(Folder& folder);
  void Take(Folder& folder, DWORD error, DWORD transferred);

  std::vector<std::unique_ptr<Folder>> folders_;
  Report report_;
  Overflow overflow_;
  Log log_;
};

}  // namespace shield
