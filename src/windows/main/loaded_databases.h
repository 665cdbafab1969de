// What the loaded databases are (each group's records, version and date, the
// rule files' versions, the harm-site cache), read by the main window before
// and after the reload that follows an update: a reload that changed nothing
// is not called an update. Tests put their own reader here; an empty one
// reads the engine's. Win32.
#pragma once
#include <functional>
#include <string>

namespace frmKorvantaUpdate {

std::function<std::wstring()>& LoadedDatabasesSource();

}  // namespace frmKorvantaUpdate
