#include "foundation/helper2_system.h"

#include "foundation/os.h"

namespace basHelper2 {

bool CanOpenFile(std::wstring_view path) {
  if (path.empty()) return false;
  os::ReadOnlyFile f(path);  // shared for reading and writing; folders do not open
  return f.IsOpen();
}

bool DeleteFileApi(std::wstring_view path) { return !path.empty() && os::RemoveFile(path); }

}  // namespace basHelper2
