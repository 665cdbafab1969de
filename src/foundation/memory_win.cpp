#include <windows.h>

#include <cmath>

#include "foundation/error_log.h"
#include "foundation/memory.h"

namespace {
// Bytes to KB, rounded to the nearest whole number with halves to even.
int64_t Kilobytes(DWORDLONG bytes) { return int64_t(std::nearbyint(double(bytes) / 1024.0)); }
}  // namespace

cMemory::cMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) {
    errors::SetErrorFromHResult(int32_t(HRESULT_FROM_WIN32(GetLastError())));
    basCoreEngine::WriteErrorLog(L"(Memory.Status)");
    return;
  }
  total_ = Kilobytes(status.ullTotalPhys);
  free_ = Kilobytes(status.ullAvailPhys);
  virtual_total_ = Kilobytes(status.ullTotalVirtual);
  virtual_free_ = Kilobytes(status.ullAvailVirtual);
}
