#include "foundation/file_funcs.h"

#include "foundation/os.h"
#include "foundation/text_codec.h"

bool cFileFuncs::SaveTextToFile(std::wstring_view file, std::wstring_view text, bool overwrite) {
  try {
    std::string bytes = text::ToAnsi(text);
    bytes += "\r\n";
    return overwrite ? os::WriteFile(file, bytes.data(), bytes.size())
                     : os::AppendFile(file, bytes.data(), bytes.size());
  } catch (...) {
    return false;
  }
}

cFileFuncs& FileFuncs() {
  static cFileFuncs instance;
  return instance;
}
