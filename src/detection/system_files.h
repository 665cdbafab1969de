// The list of Windows' own files (basSystemFileList): paths relative to the
// Windows folder, lower case, in binary order, one per CR LF line, carried as
// the built-in data item "79E16FA1885A4D94B7394E5C0E8911D3". Loaded once,
// on the first question (any thread may ask), answered by binary search.
#pragma once
#include <string>
#include <string_view>

#include "foundation/data_loader.h"

namespace basSystemFileList {

inline constexpr wchar_t kSystemFileListItem[] = L"79E16FA1885A4D94B7394E5C0E8911D3";

// The list was loaded; it then stays until the program ends.
bool SystemFileListLoaded();
// Loads the list unless it is loaded already. A failure logs "(SystemList.Load)"
// and leaves the list unloaded.
void LoadSystemFileList();
// True when the path lies below the Windows folder and its part after that
// folder is in the list; false for paths elsewhere. The first question loads
// the list; a question after a failed load tries again (at most once a
// second); while it is not loaded, false.
bool IsSystemFile(std::wstring_view path);
// The load from the stored bytes of the item (LoadSystemFileList reads them
// from the program's resource); also for tests.
void LoadSystemFileListFrom(basHelper::Bytes stored);
// Forgets the list (tests).
void UnloadSystemFileList();

}  // namespace basSystemFileList
