#include "actions/held_files.h"
#include "foundation/file_funcs.h"
#include "foundation/file_info.h"
#include "inspection/process.h"

namespace basHeldFiles {

int32_t PlatformFreeHeldFile(const std::wstring& path) {
  return ProgramProcess().CloseProcessHandles(path, ProgramSystemObjects());
}

bool CopySecurity(const std::wstring& source, const std::wstring& target) {
  return FileFuncs().CopySecurity(source, target);
}

bool ReadFileTimes(const std::wstring& path, FileTimes& times) {
  times = {};
  cFileInfo info;
  info.SetSimpleInfo(true);
  info.SetFullPathName(path);
  if (!info.FileExists()) return false;
  times.Creation = info.CreationTime();
  times.Modification = info.ModifyTime();
  times.LastAccess = info.LastAccessTime();
  return true;
}

}  // namespace basHeldFiles
