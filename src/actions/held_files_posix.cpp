#include "actions/held_files.h"
#include "foundation/file_ops.h"
#include "foundation/ole_date.h"

namespace basHeldFiles {

int32_t FreeHeldFile(const std::wstring&) { return 0; }

void ForgetHandleSnapshot() {}

bool CopySecurity(const std::wstring&, const std::wstring&) { return false; }

// POSIX keeps no creation time: all three are the last write.
bool ReadFileTimes(const std::wstring& path, FileTimes& times) {
  times = {};
  std::optional<os::LocalTime> t = file_ops::LastWriteLocalTime(path);
  if (!t) return false;
  double d = oledate::FromLocalTime(*t).value_or(0);
  times = {d, d, d};
  return true;
}

}  // namespace basHeldFiles
