// Byte-level file access of cFileFuncs that the general OS layer does not give:
// writing in place with an explicit end, moves with the platform's flags, restart
// moves, attributes and modification times. Win32 side file_ops_win.cpp, POSIX
// side file_ops_posix.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/os.h"

namespace file_ops {

enum class OpenMode {
  kWrite,              // created when missing; existing bytes kept; position 0
  kAppend,             // created when missing; position after the last byte
  kReadWriteExisting,  // must exist; position 0
};

// A file opened for writing bytes at a moving position.
class WritableFile {
 public:
  WritableFile() = default;
  ~WritableFile();
  WritableFile(const WritableFile&) = delete;
  WritableFile& operator=(const WritableFile&) = delete;

  bool Open(std::wstring_view path, OpenMode mode);
  bool IsOpen() const { return handle_ != nullptr; }
  // Writes every byte at the current position, which moves past them.
  bool Write(const void* data, size_t size);
  // Cuts the file at the current position (the end of what was written).
  bool TruncateHere();
  bool Flush();
  // False when closing reports a failure (a delayed write error).
  bool Close();
  std::optional<uint64_t> Size() const;

 private:
  void* handle_ = nullptr;
};

// Writes a new version of a file beside it and puts it in place only when every
// byte is written and flushed, so a failed save keeps the old file: the streaming
// form of os::WriteFileReplacing (same temporary name), for copies.
class ReplacingWriter {
 public:
  explicit ReplacingWriter(std::wstring_view target);
  ~ReplacingWriter();  // an uncommitted temporary file is removed
  ReplacingWriter(const ReplacingWriter&) = delete;
  ReplacingWriter& operator=(const ReplacingWriter&) = delete;

  bool Open();
  bool Write(const void* data, size_t size);
  // Flushes, closes and replaces the target (a read-only target is replaced too).
  bool Commit();

 private:
  std::wstring target_, temp_;
  WritableFile file_;
  bool committed_ = false;
};

// Same-folder temporary name for a replacing save of path.
std::wstring TemporaryPathFor(std::wstring_view path);

// Read-only, hidden, system and archive cleared.
bool ClearAttributes(std::wstring_view path);
// The platform's attribute bits (POSIX: only read-only, 1, from the owner's
// write permission); nullopt when the path is missing.
std::optional<uint32_t> GetAttributes(std::wstring_view path);
bool SetAttributes(std::wstring_view path, uint32_t attributes);
// Moves (or copies across volumes) and writes through; replace allows an existing target.
bool MovePath(std::wstring_view from, std::wstring_view to, bool replace);
// Asks the system to move from to to at the next restart (delete when to is empty).
bool MoveAtRestart(std::wstring_view from, std::wstring_view to);
// Takes back every deletion of the path at the next restart from the system's
// list of restart operations (other operations stay as they are), whatever
// spelling of the file either side holds (LongFullPath); true only when the
// list, read again, holds none (also when it held none).
bool CancelDeleteAtRestart(std::wstring_view path);
// Whether the system's list of restart operations holds a deletion of the
// path (any spelling); nullopt when the list cannot be read.
std::optional<bool> DeletedAtRestart(std::wstring_view path);
// The path as one spelling of the file: full, each existing part by its long
// name (not its 8.3 name), "\", not "/", with "." and ".." resolved and
// without the "\\?\" prefix; the rest of a path not all there as written.
std::wstring LongFullPath(std::wstring_view path);
// A path without the prefixes that only change how it is parsed: "\??\" of
// the system's restart operations and "\\?\" (with their UNC forms, which
// become "\\server\share...").
std::wstring WithoutParsePrefix(std::wstring_view path);
// The system's list of restart operations (pairs of NUL-ended texts: source
// in its "\??\" form, then target, empty for a deletion; a last NUL ends the
// list) without the deletions of the path; nullopt when it holds none of them.
// Both sides are compared without their parse prefixes, ignoring case, as
// same_spelling (nullptr: as they are) writes them.
std::optional<std::wstring> WithoutRestartDeletes(
    std::wstring_view operations, std::wstring_view path,
    const std::function<std::wstring(std::wstring_view)>& same_spelling = nullptr);
// What a find-first of the path gives: nullopt when nothing, true for a folder, false for a file.
std::optional<bool> FindFirstIsFolder(std::wstring_view path);
std::optional<os::LocalTime> LastWriteLocalTime(std::wstring_view path);
// What tells a file from another one made later at its path: its size, last
// write time (100-ns ticks) and the file system's number for it with its
// volume (0 where the file system gives none).
struct FileStamp {
  uint64_t size = 0;
  uint64_t written = 0;
  uint64_t id = 0;
  uint64_t volume = 0;
};
// nullopt when the path names no file that can be looked at.
std::optional<FileStamp> ReadFileStamp(std::wstring_view path);
// The same file: size and time equal, and number and volume where both sides
// know them.
bool SameFile(const FileStamp& a, const FileStamp& b);
bool SetCurrentFolder(std::wstring_view path);
// The temporary folder as the platform reports it (with its trailing backslash).
std::wstring ReportedTempFolder();
uint32_t CurrentProcessId();
// False only when no process of that id runs (ended, or never was); a
// process that is there but may not be looked at counts as running.
bool ProcessRunning(uint32_t process_id);

}  // namespace file_ops
