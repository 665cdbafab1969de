// The working of our unrar.dll, kept portable so it is tested natively and
// fuzzed: archive sessions over the header walker that list entries, decode
// or copy them, check them against their CRC-32 or BLAKE2sp and extract them
// below a destination folder. Entries the library cannot give (encrypted, an
// unknown method, a volume missing, a dictionary over the window cap,
// damaged) are refused one by one; the walk goes on with the next entry. Stored names become paths only through the
// entry-name sanitiser, so nothing is written outside the destination.
#pragma once
#include "readers/rar/unrar_api.h"

namespace basUnRarLibrary {

// A session handle, or null with OpenResult set.
void* OpenArchive(unrar_api::RAROpenArchiveData* data);
int CloseArchive(void* handle);
int ReadHeaderEx(void* handle, unrar_api::RARHeaderDataEx* data);
// Operation on the entry whose header was read last. With DestName, the entry
// goes to exactly that path (the caller's choice); otherwise below DestPath.
int ProcessFile(void* handle, int operation, const char* DestPath, const char* DestName);
void SetPassword(void* handle, const char* password);

// The window cap for RAR 5 dictionaries, program-wide; sessions opened later
// use it. 0 restores the default (256 MB).
void SetMaxWindow(uint32_t megabytes);
uint64_t MaxWindow();

}  // namespace basUnRarLibrary
