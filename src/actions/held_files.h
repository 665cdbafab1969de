// The platform pieces the quarantine and the repair need around a user file:
// freeing it from other processes, its security and its three times.
#pragma once
#include <cstdint>
#include <string>

namespace basHeldFiles {

// Closes other processes' handles to the file with the program-wide handle
// snapshot (cProcess.CloseProcessHandles): 2 when the file was freed, else 1
// or 0. Always 0 where the platform has no such thing.
// Listing every process's handles is the costly part: inside an action batch
// the snapshot is taken only when another handle denies reading or deleting
// the file (the plain step failed with a sharing violation), at most once,
// and kept until the batch ends. Outside a batch the snapshot is whatever its
// caller took (the forced deletion takes its own).
int32_t FreeHeldFile(const std::wstring& path);
// The batch's begin and end: the snapshot, if one was taken, goes.
void ForgetHandleSnapshot();

// The source's owner, group and access list put on the target; false where the
// platform has none to copy.
bool CopySecurity(const std::wstring& source, const std::wstring& target);

struct FileTimes {
  double Creation = 0, Modification = 0, LastAccess = 0;  // local day counts
};
// The file's times; false (all 0) when the file cannot be read.
bool ReadFileTimes(const std::wstring& path, FileTimes& times);

}  // namespace basHeldFiles
