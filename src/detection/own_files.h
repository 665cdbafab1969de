// The program's own files, known by identity: the running program's path and
// the content (size and SHA-1) of the files of the program folder and of its
// database folder, listed at start; a file's bytes are taken once, when a
// file of its size is first checked. A scan never reports them, and the
// pages that take a file from the user (quarantine, threat report, user
// threats) refuse them. What a file claims about itself (its version texts)
// plays no part.
#pragma once
#include <string>
#include <vector>

namespace basOwnFiles {

// A folder whose files are taken, those whose names match the mask text
// ("*.*" every file; masks separated by ";").
struct OwnFolder {
  std::wstring folder;
  std::wstring masks;
};

// Takes the identity of the program's files: the program's own path and
// every non-empty file directly in each folder (not below) that its masks
// name (its size now, its bytes at the first check of a file of that size).
// Replaces what an earlier call took.
void RecordOwnFiles(const std::wstring& programPath, const std::vector<OwnFolder>& folders);

// True when the path is the running program's, or the file's bytes are those
// of a file taken.
bool IsOwnFile(const std::wstring& path);

// Forgets every identity (tests).
void ResetOwnFiles();

}  // namespace basOwnFiles
