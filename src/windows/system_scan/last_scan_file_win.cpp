#include "windows/system_scan/last_scan_file.h"

#include <windows.h>

#include <string>

#include "foundation/error_log.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "windows/system_scan/scan_run_rules.h"

namespace system_scan {

bool WriteLastScanFile(const std::wstring& file, const std::wstring& path) {
  // Another writer of the file replaces it whole; sharing lets both go on.
  win::FileHandle handle(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) {
    errors::SetError(static_cast<int32_t>(GetLastError()), L"The scan-state file cannot be opened");
    basCoreEngine::WriteErrorLog(L"(SystemScan.LastScanFile)");
    return false;
  }
  LARGE_INTEGER size{};
  GetFileSizeEx(handle.get(), &size);
  // The file holds a few keys; anything bigger is not ours to rewrite in place.
  if (size.QuadPart > 1 << 20) {
    errors::SetError(7, L"The scan-state file is too large");
    basCoreEngine::WriteErrorLog(L"(SystemScan.LastScanFile)");
    return false;
  }
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD done = 0;
  if (!bytes.empty() &&
      (!ReadFile(handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) ||
       done != bytes.size())) {
    errors::SetError(static_cast<int32_t>(GetLastError()), L"The scan-state file cannot be read");
    basCoreEngine::WriteErrorLog(L"(SystemScan.LastScanFile)");
    return false;
  }
  const std::string out = SetIniValue(bytes, "KorvantaScan", "LastScanFile", text::ToAnsi(path));
  LARGE_INTEGER start{};
  // Only a shorter text needs the end moved (one more server round trip
  // under Wine, and the key is written twice per scanned object).
  if (!SetFilePointerEx(handle.get(), start, nullptr, FILE_BEGIN) ||
      !WriteFile(handle.get(), out.data(), static_cast<DWORD>(out.size()), &done, nullptr) ||
      done != out.size() || (out.size() < bytes.size() && !SetEndOfFile(handle.get()))) {
    errors::SetError(static_cast<int32_t>(GetLastError()), L"The scan-state file cannot be written");
    basCoreEngine::WriteErrorLog(L"(SystemScan.LastScanFile)");
    return false;
  }
  return true;
}

}  // namespace system_scan
