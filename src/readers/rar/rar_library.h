// The working of our unrar.dll, kept portable so it is tested natively and
// fuzzed: archive sessions over the header walker that list entries, test
// stored entries against their CRC and extract them below a destination
// folder. Compressed and encrypted entries are refused one by one with
// ERAR_UNKNOWN_FORMAT, entries split across volumes with ERAR_EOPEN; the walk
// goes on with the next entry. Stored names become paths only through the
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

}  // namespace basUnRarLibrary
