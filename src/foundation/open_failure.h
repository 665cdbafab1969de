// Why a file could not be opened for reading.
#pragma once
#include <string>

namespace os {

// Why the last failed ReadOnlyFile::Open of this thread failed, in the
// system's words (held by another program, access denied, a name the
// platform cannot open).
std::wstring LastOpenFailure();

}  // namespace os
