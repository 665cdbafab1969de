// The threat-report page's file list as the windows that report files fill
// it. The program hands each file to its threat-report page (SetFilePage);
// without one (tests, the demo host) the files are kept here in order, each
// once. Portable.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace report_threat {

// Adds a file to the list (lock: the page's "locked" mark); false when the
// file was listed already. With a page set the page takes it.
bool AddFile(const std::wstring& file, bool lock);
// The page that takes every file added from now on (empty: none).
void SetFilePage(std::function<void(const std::wstring& file, bool lock)> page);
// The listed files, oldest first.
const std::vector<std::wstring>& Files();
// Empties the list.
void ClearFiles();

}  // namespace report_threat
