// The list of Windows' own files (basSystemFileList): paths relative to the
// Windows folder, lower case, in binary order, one per CR LF line, carried as
// the built-in data item "79E16FA1885A4D94B7394E5C0E8911D3". Loaded once,
// on the first question (any thread may ask), answered by binary search.
#pragma once
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/data_loader.h"

namespace basSystemFileList {

inline constexpr wchar_t kSystemFileListItem[] = L"79E16FA1885A4D94B7394E5C0E8911D3";

// One list and its load state. The program keeps one for the whole process
// (the free functions below); any thread may ask it.
class cSystemFileList {
 public:
  // The list was loaded; it then stays as long as the object.
  bool Loaded() const;
  // Loads the program's own list unless it is loaded already. A failure logs
  // "(SystemList.Load)" and leaves the list unloaded.
  void Load();
  // The load from the stored bytes of the item (Load reads them from the
  // program's resource).
  void LoadFrom(basHelper::Bytes stored);
  // True when the path lies below the Windows folder and its part after that
  // folder is in the list; false for paths elsewhere. The first question loads
  // the list; a question after a failed load tries again (at most once a
  // second); while it is not loaded, false.
  bool IsSystemFile(std::wstring_view path);

 private:
  void LoadLocked(basHelper::Bytes stored);
  void LoadOwnLocked();

  // Real-time protection may ask from the first second, so the list loads on
  // its first question; the lock makes that load happen once whichever thread
  // asks first. Once loaded the list never changes.
  std::mutex mutex_;
  std::atomic<bool> loaded_{false};
  // When the program's own item was last read and failed to load; none yet
  // while unset.
  std::optional<std::chrono::steady_clock::time_point> failed_at_;
  std::vector<std::wstring> list_;  // without the empty text after the final CR LF
};

// The program's list.
bool SystemFileListLoaded();
void LoadSystemFileList();
bool IsSystemFile(std::wstring_view path);

}  // namespace basSystemFileList
