/*
 * Carries out file operations with Win32 calls, including those deferred to the next restart.
 * WritableFile keeps a handle from Open until Close, with null standing for closed. The restart
 * functions read the system's stored list from the registry and let WithoutRestartDeletes look for
 * a path on it, passing LongFullPath along to bring names into their long, full form. Failure
 * comes back mostly as false or an empty result.
 */
#include <windows.h>

#include "foundation/file_ops.h"
#include "foundation/system_time.h"
#include "foundation/win_handles.h"

namespace file_ops {
namespace {

// Win32 needs a terminating zero, which a view need not have. The copy lasts until the end of the
// full expression, so its c_str() may be used only inside the same call.
std::wstring Z(std::wstring_view s) { return std::wstring(s); }
HANDLE H(void* h) { return static_cast<HANDLE>(h); }

}  // namespace

WritableFile::~WritableFile() { Close(); }

bool WritableFile::Open(std::wstring_view path, OpenMode mode) {
  Close();
  DWORD access =
      mode == OpenMode::kReadWriteExisting ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
  // OPEN_ALWAYS creates a missing file and keeps the content of an existing one, so writing starts
  // over the old bytes at offset 0 unless the append step below moves to the end.
  DWORD disposition = mode == OpenMode::kReadWriteExisting ? OPEN_EXISTING : OPEN_ALWAYS;
  HANDLE h = CreateFileW(Z(path).c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (mode == OpenMode::kAppend) {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(h, zero, nullptr, FILE_END)) {
      CloseHandle(h);
      return false;
    }
  }
  handle_ = h;
  return true;
}

bool WritableFile::Write(const void* data, size_t size) {
  if (!handle_) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // WriteFile takes a 32-bit count, so large data goes in pieces of at most 1 GiB: 2.5 GiB takes
    // rounds of 1, 1 and 0.5 if each is written in full.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(H(handle_), p, chunk, &written, nullptr) || written == 0) return false;
    p += written;
    size -= written;
  }
  return true;
}

bool WritableFile::TruncateHere() { return handle_ && SetEndOfFile(H(handle_)); }

bool WritableFile::Flush() { return handle_ && FlushFileBuffers(H(handle_)); }

bool WritableFile::Close() {
  if (!handle_) return true;
  bool ok = CloseHandle(H(handle_)) != 0;
  handle_ = nullptr;
  return ok;
}

std::optional<uint64_t> WritableFile::Size() const {
  LARGE_INTEGER li;
  if (!handle_ || !GetFileSizeEx(H(handle_), &li)) return std::nullopt;
  return static_cast<uint64_t>(li.QuadPart);
}

bool ClearAttributes(std::wstring_view path) {
  // FILE_ATTRIBUTE_NORMAL replaces the whole set, so read-only, hidden and system go together.
  return SetFileAttributesW(Z(path).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

std::optional<uint32_t> GetAttributes(std::wstring_view path) {
  DWORD a = GetFileAttributesW(Z(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return a;
}

bool SetAttributes(std::wstring_view path, uint32_t attributes) {
  return SetFileAttributesW(Z(path).c_str(), attributes) != 0;
}

bool MovePath(std::wstring_view from, std::wstring_view to, bool replace) {
  // COPY_ALLOWED lets a file move to another volume by copy and delete; WRITE_THROUGH holds the
  // return until the move is flushed to disk.
  DWORD flags = MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;
  if (replace) flags |= MOVEFILE_REPLACE_EXISTING;
  return MoveFileExW(Z(from).c_str(), Z(to).c_str(), flags) != 0;
}

bool MoveAtRestart(std::wstring_view from, std::wstring_view to) {
  std::wstring target = Z(to);
  // A null target asks for deletion at the restart, which is what an empty destination means here.
  return MoveFileExW(Z(from).c_str(), target.empty() ? nullptr : target.c_str(),
                     MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

namespace {

constexpr wchar_t kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kRestartOperations[] = L"PendingFileRenameOperations";

// The system's restart operations as stored; empty when there are none,
// nullopt when they cannot be read.
std::optional<std::wstring> ReadRestartOperations(HKEY key) {
  DWORD type = 0, bytes = 0;
  LSTATUS got = RegQueryValueExW(key, kRestartOperations, nullptr, &type, nullptr, &bytes);
  if (got == ERROR_FILE_NOT_FOUND) return std::wstring();
  if (got != ERROR_SUCCESS || type != REG_MULTI_SZ) return std::nullopt;
  // The buffer has one spare character, but bytes still holds the first size: a list that has
  // grown since then makes the second read fail and gives nullopt.
  std::wstring operations(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, kRestartOperations, nullptr, &type,
                       reinterpret_cast<BYTE*>(operations.data()), &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  operations.resize(bytes / sizeof(wchar_t));
  return operations;
}

// The long name of the deepest part of a full path that exists, with the
// rest as written.
std::wstring LongestExisting(const std::wstring& full) {
  // If PROGRA~1 is short for Program Files, C:\PROGRA~1\gone\a.txt first loses a.txt and then gone
  // to tail; C:\PROGRA~1 exists, and C:\Program Files\gone\a.txt comes back.
  std::wstring head = full, tail;
  for (;;) {
    const DWORD n = GetLongPathNameW(head.c_str(), nullptr, 0);
    if (n > 0) {
      std::wstring out(n, L'\0');
      const DWORD got = GetLongPathNameW(head.c_str(), out.data(), n);
      // The first call counts the terminating zero and a successful second one does not, so got >=
      // n means the name grew in between.
      if (got > 0 && got < n) {
        out.resize(got);
        if (tail.empty()) return out;
        if (out.back() != L'\\') out += L'\\';
        return out + tail;
      }
    }
    const size_t cut = head.find_last_of(L'\\');
    // With no separator left, or only a root such as C:\, nothing more can be cut and the path
    // returns as written; this also ends the loop.
    if (cut == std::wstring::npos || cut + 1 == head.size()) return full;
    const std::wstring name = head.substr(cut + 1);
    tail = tail.empty() ? name : name + L"\\" + tail;
    // A drive's root keeps its separator ("C:" alone is that drive's current folder).
    head.resize(cut == 2 && head[1] == L':' ? cut + 1 : cut);
  }
}

}  // namespace

std::wstring LongFullPath(std::wstring_view path) {
  const std::wstring plain = WithoutParsePrefix(path);
  if (plain.empty()) return plain;
  // This step works on the text and the current folder, so the path need not exist;
  // LongestExisting then asks the disk for long names.
  const DWORD n = GetFullPathNameW(plain.c_str(), 0, nullptr, nullptr);
  if (n == 0) return plain;
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(plain.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return plain;
  full.resize(got);
  return LongestExisting(full);
}

std::optional<bool> DeletedAtRestart(std::wstring_view path) {
  win::RegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE, key.put()) !=
      ERROR_SUCCESS)
    return std::nullopt;
  const std::optional<std::wstring> operations = ReadRestartOperations(key.get());
  if (!operations) return std::nullopt;
  return WithoutRestartDeletes(*operations, path, LongFullPath).has_value();
}

bool CancelDeleteAtRestart(std::wstring_view path) {
  // Someone who may not change the list (a standard user) can still read it:
  // with no deletion of the path on it there is nothing to take back.
  win::RegKey key;
  bool writable = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0,
                                KEY_QUERY_VALUE | KEY_SET_VALUE, key.put()) == ERROR_SUCCESS;
  if (!writable && RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE,
                                 key.put()) != ERROR_SUCCESS)
    return false;
  const std::optional<std::wstring> operations = ReadRestartOperations(key.get());
  if (!operations) return false;
  const std::optional<std::wstring> kept = WithoutRestartDeletes(*operations, path, LongFullPath);
  // Nothing to take back is success even with read-only access; only a needed change requires the
  // writable key.
  if (!kept) return true;
  if (!writable) return false;
  // An emptied list removes the value itself. Otherwise the size is given in bytes and covers the
  // zeros kept in the string: 20 characters are 40 bytes.
  const LSTATUS written = kept->empty()
                              ? RegDeleteValueW(key.get(), kRestartOperations)
                              : RegSetValueExW(key.get(), kRestartOperations, 0, REG_MULTI_SZ,
                                               reinterpret_cast<const BYTE*>(kept->data()),
                                               static_cast<DWORD>(kept->size() * sizeof(wchar_t)));
  if (written != ERROR_SUCCESS) return false;
  // Read back: the answer is what the system will find at its next start.
  const std::optional<std::wstring> now = ReadRestartOperations(key.get());
  return now && !WithoutRestartDeletes(*now, path, LongFullPath);
}

std::optional<bool> FindFirstIsFolder(std::wstring_view path) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(Z(path).c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(h);
  return (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<os::LocalTime> LastWriteLocalTime(std::wstring_view path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(Z(path).c_str(), GetFileExInfoStandard, &d)) return std::nullopt;
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&d.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &st))
    return std::nullopt;
  return win::FromSystemTime(st);
}

std::optional<FileStamp> ReadFileStamp(std::wstring_view path) {
  // Joins the halves into 100-nanosecond units since 1601: high 1 and low 5 give 4294967301.
  auto ticks = [](const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  // Attributes only: another program's hold without sharing does not stand in the way.
  win::FileHandle file(CreateFileW(Z(path).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (file && GetFileInformationByHandle(file.get(), &info)) {
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    FileStamp s;
    s.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    s.written = ticks(info.ftLastWriteTime);
    s.id = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    s.volume = info.dwVolumeSerialNumber;
    return s;
  }
  // Reached when the file cannot be opened or queried through a handle. Folders also land here, as
  // opening one needs a flag not given above. This way learns no file id or volume, so s.id and
  // s.volume keep their initial values.
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(Z(path).c_str(), GetFileExInfoStandard, &d) ||
      (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  FileStamp s;
  s.size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  s.written = ticks(d.ftLastWriteTime);
  return s;
}

bool SetCurrentFolder(std::wstring_view path) { return SetCurrentDirectoryW(Z(path).c_str()) != 0; }

std::wstring ReportedTempFolder() {
  wchar_t buf[256] = {};
  DWORD n = GetTempPathW(256, buf);
  // A result above 256 is the size needed, not a length, and the buffer then holds no usable path.
  if (n == 0 || n >= 256) return {};
  return std::wstring(buf, wcsnlen(buf, 256));
}

uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

bool ProcessRunning(uint32_t process_id) {
  // SYNCHRONIZE is the one right the wait below needs; a wait of 0 returns at once, and
  // WAIT_TIMEOUT means the process has not ended.
  win::Handle process(OpenProcess(SYNCHRONIZE, FALSE, process_id));
  // An id that names no process is refused as a bad parameter; any other
  // refusal (access) leaves it running.
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
  // An ended process whose handle somebody still holds is there, signalled.
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace file_ops
