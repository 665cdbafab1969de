// The thin operating-system layer of the portable modules. Each function has a
// Win32 side (os_win.cpp) and a POSIX side (os_posix.cpp). Paths are Windows
// style texts; the POSIX side reads "\" as "/" so portable code and its tests
// use one form everywhere.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

using Bytes = std::vector<uint8_t>;

// Local wall-clock time broken down.
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime Now();
// "The system's general date format": short date, blank, long time (date only at midnight).
std::wstring GeneralDateText(const LocalTime& t);
uint64_t MonotonicMilliseconds();

// Whole path of the running program file.
std::wstring ProgramFilePath();
// The temporary folder, ending with a backslash.
std::wstring TempFolder();
std::wstring GetEnv(std::wstring_view name);
// The process's command line as one text (arguments joined by blanks on POSIX).
std::wstring CommandLine();

bool FileExists(std::wstring_view path);  // a file, not a folder
bool FolderExists(std::wstring_view path);
std::optional<uint64_t> FileSize(std::wstring_view path);

// Reads at most max_bytes from offset; the result holds only bytes actually read.
std::optional<Bytes> ReadFile(std::wstring_view path, uint64_t offset = 0,
                              uint64_t max_bytes = UINT64_MAX);
// The same into a buffer the caller keeps: its capacity is reused, so a loop
// over many files allocates (and the OS maps fresh pages) only when a file is
// larger than any before. False when the file cannot be opened.
bool ReadFileInto(std::wstring_view path, Bytes& out, uint64_t offset = 0,
                  uint64_t max_bytes = UINT64_MAX);
// Creates or truncates, then writes.
bool WriteFile(std::wstring_view path, const void* data, size_t size);
bool AppendFile(std::wstring_view path, const void* data, size_t size);
// Writes a temporary file in the same folder, flushes it and replaces the target,
// so a failed save never loses the old file.
bool WriteFileReplacing(std::wstring_view path, const void* data, size_t size);
bool RemoveFile(std::wstring_view path);
bool RenameReplacing(std::wstring_view from, std::wstring_view to);
// Creates the folder and every missing folder above it.
bool MakeFolders(std::wstring_view path);
bool RemoveFolder(std::wstring_view path);  // empty folder only

// A file opened for reading, for parsers that walk large files without loading them.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  explicit ReadOnlyFile(std::wstring_view path) { Open(path); }
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ReadOnlyFile(ReadOnlyFile&& o) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& o) noexcept;

  // A path whose content this thread holds (HeldFileBytes) opens on those
  // bytes: a container kept in memory is read without a file.
  bool Open(std::wstring_view path);
  void Close();
  bool IsOpen() const { return handle_ != nullptr || held_ != nullptr; }
  uint64_t Size() const { return size_; }
  // Reads up to size bytes at offset; answers the count read (0 at or past the end).
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) const;

 private:
  bool OpenHeld(std::wstring_view path);
  size_t ReadHeldAt(uint64_t offset, void* buffer, size_t size) const;
  // The platform's side: reads from the open handle, offset inside the file;
  // closes a handle.
  size_t ReadNativeAt(uint64_t offset, void* buffer, size_t size) const;
  static void CloseNative(void* handle);

  void* handle_ = nullptr;
  const Bytes* held_ = nullptr;
  uint64_t size_ = 0;
};

#ifndef _WIN32
// The host's form of an engine path ("\" becomes "/", UTF-8): the POSIX side only.
std::string NativePath(std::wstring_view path);
// Opens the path with open(2)'s flags and mode; a folder is refused. Answers
// the descriptor (and the file's size in *size, when given) or -1.
int OpenFileNotFolder(std::wstring_view path, int flags, unsigned mode, uint64_t* size = nullptr);
#endif

}  // namespace os
