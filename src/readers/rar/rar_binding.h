// How the RAR reader reaches the UnRAR library: on Windows, unrar.dll loaded
// from the program folder (else the system folder) and bound by name; in the
// native build, the same library linked in. A library that does not carry our
// record layout identity is refused rather than handed records it may read
// differently.
#pragma once
#include <string>

#include "readers/rar/unrar_api.h"

struct UnRarFunctions {
  RAROpenArchiveFn OpenArchive = nullptr;
  RARCloseArchiveFn CloseArchive = nullptr;
  RARReadHeaderExFn ReadHeaderEx = nullptr;
  RARProcessFileFn ProcessFile = nullptr;
  RARSetPasswordFn SetPassword = nullptr;
  RARSetChangeVolProcFn SetChangeVolProc = nullptr;  // bound, never called
};

namespace basUnRarBinding {

// Binds the library once per process; False with a description when it
// cannot be loaded or lacks a function.
bool Bind(UnRarFunctions& out, std::wstring& error);
// Creates the folder and every missing folder above it (path in ANSI, ending
// with "\"); True when the call succeeded.
bool MakeDirectoryPath(const std::string& ansi_path);
// The library's window cap for RAR 5 dictionaries in MB (a setting), handed
// to it now if bound, else when it is bound. A library without the function
// keeps its own cap.
void SetMaxWindowMB(uint32_t megabytes);

}  // namespace basUnRarBinding
