// The files the program writes as it works and that come and go with one
// task (a download's temporary file, an update's unpacked files, its batch
// and the batch's log): each is named here by its exact path while it is the
// program's, so real-time protection takes its writes for the program's own
// and not for a user's. Never a folder: anybody may write another file beside
// them.
#pragma once
#include <string>

namespace working_files {

// Adds or removes an exact path (compared without regard to case).
void Add(const std::wstring& path);
void Remove(const std::wstring& path);
// True when the path is one added and not removed since.
bool Contains(const std::wstring& path);

}  // namespace working_files
