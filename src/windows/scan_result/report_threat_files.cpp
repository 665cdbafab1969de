#include "windows/scan_result/report_threat_files.h"

#include <algorithm>

#include "foundation/text_codec.h"

namespace report_threat {
namespace {
std::vector<std::wstring>& List() {
  static std::vector<std::wstring> files;
  return files;
}
}  // namespace

bool AddFile(const std::wstring& file, bool) {
  auto& files = List();
  const std::wstring key = text::Lower(file);
  if (std::any_of(files.begin(), files.end(),
                  [&](const std::wstring& f) { return text::Lower(f) == key; }))
    return false;
  files.push_back(file);
  return true;
}

const std::vector<std::wstring>& Files() { return List(); }

void ClearFiles() { List().clear(); }

}  // namespace report_threat
