// unrar.dll: the UnRAR library the RAR reader binds by name. The working is
// in readers/rar/rar_library.cpp; this file only exports it.
#include <windows.h>

#include "readers/rar/rar_library.h"

using namespace unrar_api;

extern "C" {

__declspec(dllexport) void* __stdcall RAROpenArchive(RAROpenArchiveData* data) {
  try {
    return basUnRarLibrary::OpenArchive(data);
  } catch (...) {
    if (data) data->OpenResult = ERAR_NO_MEMORY;
    return nullptr;
  }
}

__declspec(dllexport) int __stdcall RARCloseArchive(void* handle) {
  try {
    return basUnRarLibrary::CloseArchive(handle);
  } catch (...) {
    return ERAR_ECLOSE;
  }
}

__declspec(dllexport) int __stdcall RARReadHeaderEx(void* handle, RARHeaderDataEx* data) {
  try {
    return basUnRarLibrary::ReadHeaderEx(handle, data);
  } catch (...) {
    return ERAR_NO_MEMORY;
  }
}

__declspec(dllexport) int __stdcall RARProcessFile(void* handle, int operation,
                                                   const char* DestPath, const char* DestName) {
  try {
    return basUnRarLibrary::ProcessFile(handle, operation, DestPath, DestName);
  } catch (...) {
    return ERAR_NO_MEMORY;
  }
}

__declspec(dllexport) void __stdcall RARSetPassword(void* handle, const char* password) {
  try {
    basUnRarLibrary::SetPassword(handle, password);
  } catch (...) {
  }
}

// Volumes are not followed: a split entry is refused, so no callback is kept.
__declspec(dllexport) void __stdcall RARSetChangeVolProc(void*, RARChangeVolProc) {}

__declspec(dllexport) uint32_t __stdcall RARLayoutIdentity() { return kLayoutIdentity; }

__declspec(dllexport) void __stdcall RARSetMaxWindow(uint32_t megabytes) {
  basUnRarLibrary::SetMaxWindow(megabytes);
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
