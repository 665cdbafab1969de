/*
 * Passes each reported file to the page callback when one is set, and otherwise keeps it in a list
 * without duplicates. Callback and list are function-local statics, created on first use.
 */
#include "windows/scan_result/report_threat_files.h"

#include <algorithm>

#include "foundation/text_codec.h"

namespace report_threat {
namespace {
std::vector<std::wstring>& List() {
  static std::vector<std::wstring> files;
  return files;
}
std::function<void(const std::wstring&, bool)>& Page() {
  static std::function<void(const std::wstring&, bool)> page;
  return page;
}
}  // namespace

void SetFilePage(std::function<void(const std::wstring& file, bool lock)> page) {
  Page() = std::move(page);
}

bool AddFile(const std::wstring& file, bool lock) {
  if (Page()) {
    Page()(file, lock);
    return true;
  }
  auto& files = List();
  const std::wstring key = text::Lower(file);
  // Compared in lower case, so C:\A.exe and c:\a.EXE are one file; the first spelling stays
  // listed.
  if (std::any_of(files.begin(), files.end(),
                  [&](const std::wstring& f) { return text::Lower(f) == key; }))
    return false;
  files.push_back(file);
  return true;
}

const std::vector<std::wstring>& Files() { return List(); }

void ClearFiles() { List().clear(); }

}  // namespace report_threat
