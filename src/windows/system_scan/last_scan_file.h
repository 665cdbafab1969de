// The scan-state file's "LastScanFile" key, written before and after every
// object a system scan hands to the scanner. The file is small and written
// thousands of times a run, so it is rewritten in place (one open, read and
// write) rather than through a temporary file and a replace; its other keys
// keep their bytes. Win32.
#pragma once
#include <string>

namespace system_scan {

// Sets "LastScanFile" in section "KorvantaScan" of the file (made when
// missing). False, logged, when the file could not be written.
bool WriteLastScanFile(const std::wstring& file, const std::wstring& path);

}  // namespace system_scan
