/*
 * Carries out file operations with POSIX calls for callers that pass wide paths. Functions that
 * reach the disk by path convert it to the system's narrow form first and report failure through a
 * false or empty result. WritableFile instead keeps a descriptor from Open until Close, and its
 * writing and size methods fail while it is closed. Moves at restart have no counterpart here and
 * get fixed answers.
 */
#include <fcntl.h>
#include <signal.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "foundation/file_ops.h"
#include "foundation/os.h"

namespace file_ops {
namespace {

std::string Native(std::wstring_view path) { return os::NativePath(path); }

// The descriptor is stored as fd + 1 so that nullptr means "closed".
int Fd(void* h) { return static_cast<int>(reinterpret_cast<intptr_t>(h) - 1); }

// Without replace, O_EXCL makes the open fail if the target exists by then, so MovePath cannot
// overwrite a file that appeared after its own check. MovePath deletes the source on true, so true
// needs every byte written, synced and closed without error.
bool CopyContents(const std::string& from, const std::string& to, bool replace) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out =
      open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (replace ? 0 : O_EXCL), 0644);
  if (out < 0) {
    close(in);
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buf, sizeof(buf));
    if (n == 0) break;
    // A read error is tested first, so the cast never sees -1; a short write also ends the copy as
    // a failure.
    if (n < 0 || write(out, buf, static_cast<size_t>(n)) != n) {
      ok = false;
      break;
    }
  }
  if (ok) ok = fsync(out) == 0;
  close(in);
  if (close(out) != 0) ok = false;
  return ok;
}

}  // namespace

WritableFile::~WritableFile() { Close(); }

// An earlier file is closed first, and a failed open leaves the object closed. Neither creating
// mode empties an existing file: kWrite starts at offset 0 over the old bytes, and TruncateHere
// drops what remains.
bool WritableFile::Open(std::wstring_view path, OpenMode mode) {
  Close();
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kWrite:
      flags |= O_WRONLY | O_CREAT;
      break;
    case OpenMode::kAppend:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
    case OpenMode::kReadWriteExisting:
      flags |= O_RDWR;
      break;
  }
  const int fd = os::OpenFileNotFolder(path, flags, 0644);
  if (fd < 0) return false;
  handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
  return true;
}

bool WritableFile::Write(const void* data, size_t size) {
  if (!handle_) return false;
  const char* p = static_cast<const char*>(data);
  // write may take only part: 10 bytes with 4 accepted leave 6 for the next round. A result of 0
  // counts as failure, which keeps the loop from spinning.
  while (size > 0) {
    ssize_t n = write(Fd(handle_), p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WritableFile::TruncateHere() {
  if (!handle_) return false;
  // Moving by 0 from the current position just reads it: after 100 bytes written over a 300-byte
  // file, the cut is at 100.
  off_t at = lseek(Fd(handle_), 0, SEEK_CUR);
  return at >= 0 && ftruncate(Fd(handle_), at) == 0;
}

bool WritableFile::Flush() { return handle_ && fsync(Fd(handle_)) == 0; }

bool WritableFile::Close() {
  if (!handle_) return true;
  bool ok = close(Fd(handle_)) == 0;
  handle_ = nullptr;
  return ok;
}

std::optional<uint64_t> WritableFile::Size() const {
  struct stat st;
  if (!handle_ || fstat(Fd(handle_), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

bool ClearAttributes(std::wstring_view path) {
  struct stat st;
  std::string p = Native(path);
  return stat(p.c_str(), &st) == 0 && chmod(p.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

std::optional<uint32_t> GetAttributes(std::wstring_view path) {
  struct stat st;
  if (stat(Native(path).c_str(), &st) != 0) return std::nullopt;
  return (st.st_mode & S_IWUSR) ? 0u : 1u;
}

// Only bit 0, read-only, is looked at. Setting it removes write permission from all three classes,
// clearing it gives back the owner's alone: 0664 becomes 0444 and then 0644.
bool SetAttributes(std::wstring_view path, uint32_t attributes) {
  struct stat st;
  std::string p = Native(path);
  if (stat(p.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & 1) ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  return chmod(p.c_str(), mode) == 0;
}

bool MovePath(std::wstring_view from, std::wstring_view to, bool replace) {
  std::string f = Native(from), t = Native(to);
  struct stat st;
  // rename replaces an existing target without asking. lstat also sees a symbolic link whose own
  // target is gone.
  if (!replace && lstat(t.c_str(), &st) == 0) return false;
  if (rename(f.c_str(), t.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  // Across file systems: copy, then remove the source.
  return CopyContents(f, t, replace) && unlink(f.c_str()) == 0;
}

bool MoveAtRestart(std::wstring_view, std::wstring_view) { return false; }

// Nothing is ever scheduled here (MoveAtRestart refuses).
bool CancelDeleteAtRestart(std::wstring_view) { return true; }

std::optional<bool> DeletedAtRestart(std::wstring_view) { return false; }

// Paths here are written one way; only the parse prefixes go.
std::wstring LongFullPath(std::wstring_view path) { return WithoutParsePrefix(path); }

std::optional<FileStamp> ReadFileStamp(std::wstring_view path) {
  struct stat st;
  if (stat(Native(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  FileStamp s;
  s.size = static_cast<uint64_t>(st.st_size);
  // Counts 100-nanosecond units since 1970: 2 s and 500 ns give 20000005.
  s.written = static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000u +
              static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
  s.id = static_cast<uint64_t>(st.st_ino);
  s.volume = static_cast<uint64_t>(st.st_dev);
  return s;
}

std::optional<bool> FindFirstIsFolder(std::wstring_view path) {
  std::string p = Native(path);
  if (p.find_first_of("*?") != std::string::npos) {
    glob_t g{};
    std::optional<bool> r;
    if (glob(p.c_str(), GLOB_NOSORT, nullptr, &g) == 0 && g.gl_pathc > 0) {
      struct stat st;
      if (stat(g.gl_pathv[0], &st) == 0) r = S_ISDIR(st.st_mode);
    }
    globfree(&g);
    return r;
  }
  // A find-first never matches a path that ends with a separator.
  if (!p.empty() && p.back() == '/') return std::nullopt;
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return std::nullopt;
  return S_ISDIR(st.st_mode);
}

std::optional<os::LocalTime> LastWriteLocalTime(std::wstring_view path) {
  struct stat st;
  if (stat(Native(path).c_str(), &st) != 0) return std::nullopt;
  std::tm tm{};
  if (!localtime_r(&st.st_mtime, &tm)) return std::nullopt;
  // tm counts years from 1900 and months from 0, so 124 and 0 mean January 2024.
  return os::LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min,         tm.tm_sec,     0};
}

bool SetCurrentFolder(std::wstring_view path) { return chdir(Native(path).c_str()) == 0; }

std::wstring ReportedTempFolder() {
  std::wstring t = os::TempFolder();
  for (auto& c : t)
    if (c == L'/') c = L'\\';
  return t;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

bool ProcessRunning(uint32_t process_id) {
  // Ids beyond pid_t would read as process groups.
  if (process_id == 0 || process_id > 0x7FFFFFFFu) return false;
  // Signal 0 sends nothing and only checks that the process could be signalled; EPERM means it
  // exists but may not be signalled from here.
  if (kill(static_cast<pid_t>(process_id), 0) == 0) return true;
  return errno == EPERM;
}

}  // namespace file_ops
