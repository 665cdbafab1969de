// The whole path a file operation would reach, for comparing a path a user
// gave with the program's own folders.
#pragma once
#include <string>
#include <string_view>

namespace os {

// path completed from the current folder, "." and ".." resolved (Windows: as
// the system resolves it, the short names of an existing file unfolded), with
// "\" separators on both sides.
std::wstring FullPath(std::wstring_view path);

}  // namespace os
