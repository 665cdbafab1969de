// The files that hold what the user made or chose (the user stores, the user
// threat list, the settings files) when they cannot be used as they are.
//
// A file that reads but does not make sense is kept as "<name>.bad" (the
// earlier copies numbered) and the program starts that store afresh. A file
// that exists but cannot be read at all (held by another program, no access)
// is not damaged: it is marked unread and nothing writes over it until a later
// read of it succeeds. Either way the user is told once: the notices wait
// here until the windows take them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace basStoreFiles {

// The copies of broken files kept per file: "<name>.bad" the latest, then
// "<name>.1.bad" ... "<name>.3.bad", the oldest dropped.
inline constexpr int kKeptBadCopies = 4;
// path + ".bad" (copy 0), path + ".<copy>.bad" for the older ones.
std::wstring BadFilePath(std::wstring_view path, int copy = 0);

// Moves the file to "<name>.bad", the copies kept before one number up. A
// copy that cannot move is never replaced: the file then stays where it is
// and the answer is false.
bool SetAside(std::wstring_view path);

// The file exists but could not be read: no store writes it until MarkRead.
// The user is told the first time only (per path, for the run).
void MarkUnread(std::wstring_view path);
// The file was read (or is gone, or was set aside): it may be written again.
void MarkRead(std::wstring_view path);
bool IsUnread(std::wstring_view path);

// A file that read but did not make sense: set aside (the user told where),
// or, when it cannot move, marked unread so that it stays as it is. True when
// it was set aside.
bool SetAsideBroken(std::wstring_view path);

// A text for the user about a store file; kept until the windows take it.
void Tell(const std::wstring& notice);
// The notices told since the last call, oldest first.
std::vector<std::wstring> TakeNotices();

// Forgets the marks and the notices (tests).
void Reset();

}  // namespace basStoreFiles
