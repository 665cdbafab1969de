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
#include <cstddef>
#include <cstdint>
#include <optional>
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
// Keeps the bytes as "<name>.bad", the copies kept before one number up: the
// file as it was, before a rewrite leaves out what could not be read of it.
bool KeepCopy(std::wstring_view path, const void* data, size_t size);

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
// Called after each notice, on the thread that told it: a store read after
// the start-up (a list loaded when its window opens) is told then too. The
// windows set it once they have shown the start-up's notices.
void SetNoticeListener(void (*listener)());

// Forgets the marks and the notices (tests).
void Reset();

}  // namespace basStoreFiles

// The store files' bytes, below the record layer (actions/user_store.h):
// reading them, keeping a file that does not decode as "<name>.bad" and
// writing through a temporary file. The detection core's user threat list
// keeps its broken files the same way.
namespace basUserStore {

enum class LoadOutcome {
  kLoaded,
  kMissing,       // no file: the caller sets its defaults and saves
  kBrokenKept,    // unreadable: kept as "<name>.bad"; the caller sets defaults and saves
  kBrokenInPlace  // unreadable and could not be set aside: the caller must not save over it
};

// The text of "now" in the system's general date form.
std::wstring NowText();
// The broken copies a store keeps, named as every user file's are.
inline constexpr int kKeptBadCopies = basStoreFiles::kKeptBadCopies;
using basStoreFiles::BadFilePath;

// The whole file, or nothing (outcome says why). A file that exists but
// cannot be read is logged with tag and set aside.
std::optional<std::vector<uint8_t>> ReadStoreBytes(std::wstring_view path, std::wstring_view tag,
                                                   LoadOutcome& outcome);
// Logs tag (the record could not be decoded) and sets the file aside as
// "<name>.bad", the copies kept before moved one number up. Answers
// kBrokenKept, or kBrokenInPlace when the rename failed.
LoadOutcome SetAsideBrokenStore(std::wstring_view path, std::wstring_view tag);
// Writes the bytes through a temporary file and a replace; logs tag and
// answers false when the record could not be encoded or written.
bool WriteStoreBytes(std::wstring_view path, const std::vector<uint8_t>& bytes, bool encoded_ok,
                     std::wstring_view tag);

}  // namespace basUserStore
