// The threat-report page's file list as the scan-result control fills it,
// until that page is built: the least stand-in behind its AddFile. It keeps
// the files in order and skips one it already lists; the real page also
// resolves shortcuts and scans each file. Portable.
#pragma once
#include <string>
#include <vector>

namespace report_threat {

// Adds a file to the list (lock: the page's "locked" mark); false when the
// file was listed already.
bool AddFile(const std::wstring& file, bool lock);
// The listed files, oldest first.
const std::vector<std::wstring>& Files();
// Empties the list.
void ClearFiles();

}  // namespace report_threat
