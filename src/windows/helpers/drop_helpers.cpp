/*
 * Portable rules for list drops and file dialogs: which candidates are new to a list, which flags
 * a dialog gets, and which filter replaces an empty one.
 */
#include "windows/helpers/drop_helpers.h"

#include "foundation/text_codec.h"

namespace basHelper {

std::vector<std::wstring> ListDropAdditions(const std::vector<std::wstring>& existing,
                                            const std::vector<std::wstring>& candidates) {
  std::vector<std::wstring> added;
  auto present = [](const std::vector<std::wstring>& list, const std::wstring& text) {
    for (const std::wstring& item : list)
      if (text::EqualsNoCase(item, text)) return true;
    return false;
  };
  // Checking added as well drops repeats within one drop: existing {A} with candidates {a, b, B}
  // gives {b}.
  for (const std::wstring& candidate : candidates)
    if (!present(existing, candidate) && !present(added, candidate)) added.push_back(candidate);
  return added;
}

uint32_t FileDialogFlags(bool open, bool file_must_exist) {
  uint32_t flags = 0x80000;  // explorer style
  if (open) {
    flags |= 0x800;  // path must exist
    if (file_must_exist) flags |= 0x1000;
  } else {
    flags |= 0x2;  // ask before overwriting
  }
  // Opening a file that must exist gives 0x81800; saving gives 0x80002.
  return flags;
}

std::wstring FileDialogFilter(std::wstring_view filter) {
  return filter.empty() ? std::wstring(L"所有文件(*.*)|*.*") : std::wstring(filter);
}

}  // namespace basHelper
