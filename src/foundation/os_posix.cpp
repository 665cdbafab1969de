/*
 * Implements the os layer with POSIX calls, turning each path into UTF-8 with forward slashes
 * through NativePath. Functions that change a file first drop this thread's held bytes for it, so
 * later reads do not answer from old content. Writers share WriteWith, and WriteFileReplacing adds
 * a temporary file and a rename. ReadOnlyFile tries the held bytes first, then opens a descriptor
 * and reads it by offset.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "foundation/file_holds.h"
#include "foundation/held_file_bytes.h"
#include "foundation/open_failure.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"

namespace os {

std::string NativePath(std::wstring_view path) {
  std::wstring p(path);
  for (auto& c : p)
    if (c == L'\\') c = L'/';
  return text::ToUtf8(p);
}

namespace {

std::string Native(std::wstring_view path) { return NativePath(path); }

}  // namespace

LocalTime Now() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms};
}

std::wstring GeneralDateText(const LocalTime& t) {
  // The zh-CN general date: yyyy/M/d H:mm:ss.
  wchar_t buf[64];
  if (t.hour == 0 && t.minute == 0 && t.second == 0)
    std::swprintf(buf, 64, L"%d/%d/%d", t.year, t.month, t.day);
  else
    std::swprintf(buf, 64, L"%d/%d/%d %d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
  return buf;
}

uint64_t MonotonicMilliseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

std::wstring ProgramFilePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  // readlink writes no terminating null, so the returned length alone marks the end of the text.
  if (n <= 0) return {};
  return text::FromUtf8(std::string_view(buf, static_cast<size_t>(n)));
}

std::wstring TempFolder() {
  std::wstring t = GetEnv(L"TMPDIR");
  if (t.empty()) t = L"/tmp";
  // Either slash counts as an ending, so "/tmp" becomes "/tmp/" and "/tmp/" stays as it is.
  if (t.back() != L'/' && t.back() != L'\\') t += L'/';
  return t;
}

std::wstring GetEnv(std::wstring_view name) {
  const char* v = std::getenv(text::ToUtf8(name).c_str());
  // An unset variable and an empty one both come back as empty text.
  return v ? text::FromUtf8(v) : std::wstring();
}

std::wstring CommandLine() {
  // The kernel ends each argument with a null byte: "prog", null, "-x", null becomes "prog -x"
  // once the nulls are blanks and the trailing one is cut.
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  for (auto& c : all)
    if (c == '\0') c = ' ';
  while (!all.empty() && all.back() == ' ') all.pop_back();
  return text::FromUtf8(all);
}

bool FileExists(std::wstring_view path) {
  struct stat st;
  // Whatever exists and is not a folder counts as a file, devices and pipes included; stat follows
  // symbolic links.
  return stat(Native(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(std::wstring_view path) {
  struct stat st;
  return stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<uint64_t> FileSize(std::wstring_view path) {
  struct stat st;
  if (stat(Native(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

static bool WriteWith(const std::string& path, int flags, const void* data, size_t size,
                      bool flush) {
  int fd = open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const char* p = static_cast<const char*>(data);
  bool ok = true;
  // write may take fewer bytes than asked, so the loop goes on from where the last call stopped. A
  // size of 0 skips it and leaves just the effect of opening the file.
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  if (ok && flush) ok = fsync(fd) == 0;
  // Some file systems report a failed write only at close, so its result counts too.
  if (close(fd) != 0) ok = false;
  return ok;
}

bool WriteFile(std::wstring_view path, const void* data, size_t size) {
  // Done before the write, because even a write that fails halfway has already changed the file.
  ForgetHeldBytes(path);
  return WriteWith(Native(path), O_CREAT | O_TRUNC, data, size, false);
}

bool AppendFile(std::wstring_view path, const void* data, size_t size) {
  ForgetHeldBytes(path);
  return WriteWith(Native(path), O_CREAT | O_APPEND, data, size, false);
}

bool WriteFileReplacing(std::wstring_view path, const void* data, size_t size) {
  LetGoOfFile(path);
  std::string target = Native(path);
  // The temporary file sits beside the target because rename works only within one file system.
  // The process id keeps two processes apart: "a.dat" in process 42 goes through "a.dat.~42~tmp".
  std::string temp = target + ".~" + std::to_string(getpid()) + "~tmp";
  // The data is flushed before the rename; otherwise a crash could leave the target's name on
  // incomplete content. If either step fails the target has not been touched and just the
  // temporary file is removed.
  if (!WriteWith(temp, O_CREAT | O_TRUNC, data, size, true) ||
      rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool RemoveFile(std::wstring_view path) {
  LetGoOfFile(path);
  return unlink(Native(path).c_str()) == 0;
}

bool RenameReplacing(std::wstring_view from, std::wstring_view to) {
  ReleaseHolds(to);
  // Both names change their content: the old one disappears and the new one gets another file's
  // bytes.
  ForgetHeldBytes(from);
  ForgetHeldBytes(to);
  return rename(Native(from).c_str(), Native(to).c_str()) == 0;
}

bool MakeFolders(std::wstring_view path) {
  std::string p = Native(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return false;
  struct stat st;
  if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  // Starts at 1 so that a leading slash is not taken for an empty folder name. "/a/b" creates
  // "/a", then "/a/b".
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      std::string part = p.substr(0, i);
      // EEXIST is accepted since upper folders usually exist. It is also reported when a plain
      // file has the name, which is why FolderExists decides at the end.
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return FolderExists(path);
}

bool RemoveFolder(std::wstring_view path) { return rmdir(Native(path).c_str()) == 0; }

int OpenFileNotFolder(std::wstring_view path, int flags, unsigned mode, uint64_t* size) {
  const int fd = open(Native(path).c_str(), flags, mode);
  if (fd < 0) return -1;
  struct stat st;
  // Opening a folder read-only succeeds on POSIX, so it has to be refused here. Asking the
  // descriptor and not the path makes the type and size those of the file actually opened.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return -1;
  }
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

// The descriptor is stored as fd + 1 so that nullptr means "closed".
namespace {
// Kept per thread and set by a failed Open; a later success does not clear it.
thread_local int last_open_error = 0;
}  // namespace

std::wstring LastOpenFailure() {
  const char* text = std::strerror(last_open_error);
  return std::wstring(text, text + std::strlen(text));
}

bool ReadOnlyFile::Open(std::wstring_view path) {
  // Reopening must not leak the previous handle, and after a failure the object is left closed.
  Close();
  if (OpenHeld(path)) return true;
  uint64_t size = 0;
  const int fd = OpenFileNotFolder(path, O_RDONLY | O_CLOEXEC, 0, &size);
  if (fd < 0) {
    last_open_error = errno;
    return false;
  }
  // Descriptor 0 is valid and becomes 1 here; CloseNative and ReadNativeAt subtract the 1 again.
  handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
  size_ = size;
  return true;
}

void ReadOnlyFile::CloseNative(void* handle) {
  close(static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1));
}

size_t ReadOnlyFile::ReadNativeAt(uint64_t offset, void* buffer, size_t size) const {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(handle_) - 1);
  size_t total = 0;
  char* p = static_cast<char*>(buffer);
  while (total < size) {
    // pread takes its own offset and leaves the file position alone. If 10 bytes are wanted and 4
    // arrive, the next call asks for 6 at offset + 4; end of file or an error ends the loop with
    // the count so far.
    ssize_t n = pread(fd, p + total, size - total, static_cast<off_t>(offset + total));
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

}  // namespace os
