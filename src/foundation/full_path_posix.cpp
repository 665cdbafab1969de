/*
 * Builds the absolute path by text alone, so the file need not exist and links are not followed.
 */
#include <unistd.h>

#include <vector>

#include "foundation/full_path.h"
#include "foundation/text_codec.h"

namespace os {

std::wstring FullPath(std::wstring_view path) {
  std::wstring whole(path);
  if (whole.empty() || (whole[0] != L'/' && whole[0] != L'\\')) {
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd))) whole = text::FromUtf8(cwd) + L"\\" + whole;
  }
  std::vector<std::wstring> parts;
  size_t at = 0;
  while (at <= whole.size()) {
    size_t end = whole.find_first_of(L"/\\", at);
    if (end == std::wstring::npos) end = whole.size();
    std::wstring part = whole.substr(at, end - at);
    if (part == L"..") {
      // A ".." at the root is dropped: "/a/../../b" gives "\b". Empty parts from doubled or
      // closing separators vanish too.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(std::move(part));
    }
    at = end + 1;
  }
  std::wstring out;
  for (const std::wstring& part : parts) out += L"\\" + part;
  return out.empty() ? L"\\" : out;
}

}  // namespace os
