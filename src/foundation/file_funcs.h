// File and path operations of the program (cFileFuncs).
#pragma once
#include <string>
#include <string_view>

class cFileFuncs {
 public:
  // Writes the text (code page 936) followed by CR LF; overwrite creates or
  // truncates, otherwise appends (creating a missing file). False on failure.
  bool SaveTextToFile(std::wstring_view file, std::wstring_view text, bool overwrite);
};

// The program-wide instance.
cFileFuncs& FileFuncs();
