// The program's own files, known by identity: the running program's path and
// the content (size and SHA-1) of the files the program ships, read at start.
// A scan never reports them, and the pages that take a file from the user
// (quarantine, threat report, user threats) refuse them. What a file claims
// about itself (its version texts) plays no part.
#pragma once
#include <string>
#include <vector>

namespace basOwnFiles {

// A folder whose files are taken, those whose names match the mask text
// (masks separated by ";"). The program names its own files one by one: a
// mask that takes whatever a folder holds would make a file anybody drops
// there, and every copy of it, one of ours.
struct OwnFolder {
  std::wstring folder;
  std::wstring masks;
};

// Takes the identity of the program's files: the program's own path and
// every non-empty file directly in each folder (not below) that its masks
// name, its size and bytes read now. Replaces what an earlier call took (an
// empty path and no folder leave nothing).
void RecordOwnFiles(const std::wstring& programPath, const std::vector<OwnFolder>& folders);

// True when the path is the running program's, or the file's bytes are those
// of a file taken.
bool IsOwnFile(const std::wstring& path);

// The running program's bytes as taken (their SHA-1 in upper-case hexadecimal), or
// empty before RecordOwnFiles or when they could not be read: what the
// program's own stores name as the program that wrote them.
std::wstring ProgramIdentity();

}  // namespace basOwnFiles
