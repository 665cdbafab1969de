#include "foundation/file_funcs.h"

// POSIX paths have no short or long forms.
std::wstring cFileFuncs::GetLongPath(std::wstring_view path) { return std::wstring(path); }
