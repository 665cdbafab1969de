/*
 * Implements the os layer with Win32 calls on wide paths. Functions that change a file first drop
 * this thread's held bytes for it, then go through WriteWith or a move or delete call.
 * ReadOnlyFile tries the held bytes first and otherwise keeps a file handle, which ReadNativeAt
 * reads in chunks at explicit offsets. A failed CreateFileW there leaves its error code per thread
 * for LastOpenFailure to put into words.
 */
#include <windows.h>

#include <cstdlib>

#include "foundation/file_holds.h"
#include "foundation/held_file_bytes.h"
#include "foundation/open_failure.h"
#include "foundation/os.h"
#include "foundation/system_time.h"

namespace os {
namespace {

// The native read at an offset. The platform's ReadFile given an OVERLAPPED
// for the offset also asks to queue a completion (under Wine one more server
// round trip per read, a quarter of a small file's open, read and close);
// the native call without an APC context reads at the offset and queues none.
struct NativeStatusBlock {
  union {
    LONG Status;
    void* Pointer;
  };
  ULONG_PTR Information;
};
using NativeReadFile = LONG(NTAPI*)(HANDLE file, HANDLE event, void* apc, void* apc_context,
                                    NativeStatusBlock* status, void* buffer, ULONG length,
                                    LARGE_INTEGER* offset, ULONG* key);

// Looks the function up once, on first use; later calls return the stored pointer. Null means it
// was not found, and ReadNativeAt then uses the documented ReadFile.
NativeReadFile NativeRead() {
  static const NativeReadFile read = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<NativeReadFile>(
                       reinterpret_cast<void*>(GetProcAddress(ntdll, "NtReadFile")))
                 : nullptr;
  }();
  return read;
}

// A string_view need not end with a null character, which the Win32 calls require; the copy
// supplies it.
std::wstring Z(std::wstring_view s) { return std::wstring(s); }

// Keeps the separator at the end: "C:\a\b" gives "C:\a\". A name without a separator gives empty
// text.
std::wstring FolderOf(const std::wstring& path) {
  size_t p = path.find_last_of(L"\\/");
  return p == std::wstring::npos ? std::wstring() : path.substr(0, p + 1);
}

// Formats in the user's own locale. At exactly midnight the time part is left out, milliseconds
// not considered.
std::wstring FormatGeneralDate(const LocalTime& t) {
  const SYSTEMTIME st = win::ToSystemTime(t);
  wchar_t date[128] = {}, time[128] = {};
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 128);
  if (t.hour == 0 && t.minute == 0 && t.second == 0) return date;
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 128);
  return std::wstring(date) + L" " + time;
}

}  // namespace

LocalTime Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return win::FromSystemTime(st);
}

std::wstring GeneralDateText(const LocalTime& t) {
  // Log lines ask for the same second many times over (real-time protection
  // logs every file it scans), and the platform's date and time formatting
  // costs several microseconds a call under Wine: the last second's text is
  // kept. Threads share it under a lock; it is never freed, so a thread
  // still logging while the program ends finds it intact.
  struct Last {
    LocalTime time;
    std::wstring text;
  };
  static SRWLOCK lock = SRWLOCK_INIT;
  static Last* const last = new Last;
  // Milliseconds are left out of the comparison because the text does not show them; with them
  // nearly every call would format anew.
  auto same = [&t](const LocalTime& l) {
    return t.year == l.year && t.month == l.month && t.day == l.day && t.hour == l.hour &&
           t.minute == l.minute && t.second == l.second;
  };
  AcquireSRWLockShared(&lock);
  std::wstring text;
  // Empty text means nothing has been stored yet. The copy is made under the lock, since another
  // thread may replace the text right after it is released.
  if (!last->text.empty() && same(last->time)) text = last->text;
  ReleaseSRWLockShared(&lock);
  if (!text.empty()) return text;
  // Formatting runs outside the lock so that it holds up no other thread. Two threads may format
  // the same second at once; each returns its own text and the later store stays.
  text = FormatGeneralDate(t);
  AcquireSRWLockExclusive(&lock);
  last->time = t;
  last->text = text;
  ReleaseSRWLockExclusive(&lock);
  return text;
}

uint64_t MonotonicMilliseconds() { return GetTickCount64(); }

std::wstring ProgramFilePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // A result equal to the buffer size means the path was cut off, so the buffer doubles, from
    // 260 to 520 and so on. A failure returns 0 and ends as empty text.
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

std::wstring TempFolder() {
  wchar_t buf[MAX_PATH + 2] = {};
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  std::wstring r(buf, n);
  if (!r.empty() && r.back() != L'\\') r += L'\\';
  return r;
}

std::wstring GetEnv(std::wstring_view name) {
  std::wstring n = Z(name);
  // With no buffer the call answers the size including the terminating null, while the second
  // answers the length without it. For "abc" that is 4, then 3, and the resize drops the extra
  // character.
  DWORD size = GetEnvironmentVariableW(n.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring v(size, L'\0');
  DWORD got = GetEnvironmentVariableW(n.c_str(), v.data(), size);
  v.resize(got);
  return v;
}

std::wstring CommandLine() { return GetCommandLineW(); }

bool FileExists(std::wstring_view path) {
  DWORD a = GetFileAttributesW(Z(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(std::wstring_view path) {
  DWORD a = GetFileAttributesW(Z(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<uint64_t> FileSize(std::wstring_view path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(Z(path).c_str(), GetFileExInfoStandard, &d)) return std::nullopt;
  if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  return (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

static bool WriteAll(HANDLE h, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // The system call takes a 32-bit count, so large data goes out in pieces of at most 1 GiB; 3
    // GiB takes at least three calls.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    // A write that succeeds with 0 bytes also counts as failure, or the loop would never end.
    if (!::WriteFile(h, p, chunk, &written, nullptr) || written == 0) return false;
    p += written;
    size -= written;
  }
  return true;
}

static bool WriteWith(std::wstring_view path, DWORD disposition, bool append, const void* data,
                      size_t size, bool flush) {
  // With FILE_APPEND_DATA as the only write right, the system puts each write at the end of the
  // file. Others may read the file meanwhile but not open it for writing.
  HANDLE h = CreateFileW(Z(path).c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                         FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(h, data, size);
  if (ok && flush) ok = FlushFileBuffers(h) != 0;
  CloseHandle(h);
  return ok;
}

bool WriteFile(std::wstring_view path, const void* data, size_t size) {
  ForgetHeldBytes(path);
  return WriteWith(path, CREATE_ALWAYS, false, data, size, false);
}

bool AppendFile(std::wstring_view path, const void* data, size_t size) {
  ForgetHeldBytes(path);
  return WriteWith(path, OPEN_ALWAYS, true, data, size, false);
}

bool WriteFileReplacing(std::wstring_view path, const void* data, size_t size) {
  // Comes before the replacement, so a later read on this thread does not answer with the old
  // content.
  LetGoOfFile(path);
  std::wstring target = Z(path);
  std::wstring temp = target + L".~" + std::to_wstring(GetCurrentProcessId()) + L"~tmp";
  // WriteWith flushes and closes the temporary file before the move, so the target's name goes
  // only to complete content. On failure of either step the target stays as it was and the
  // temporary file is deleted.
  if (!WriteWith(temp, CREATE_ALWAYS, false, data, size, true)) {
    DeleteFileW(temp.c_str());
    return false;
  }
  if (!MoveFileExW(temp.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

bool RemoveFile(std::wstring_view path) {
  LetGoOfFile(path);
  return ::DeleteFileW(Z(path).c_str()) != 0;
}

bool RenameReplacing(std::wstring_view from, std::wstring_view to) {
  ReleaseHolds(to);
  // The content under both names changes, so held bytes of either would be out of date.
  ForgetHeldBytes(from);
  ForgetHeldBytes(to);
  return MoveFileExW(Z(from).c_str(), Z(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool MakeFolders(std::wstring_view path) {
  std::wstring p = Z(path);
  while (!p.empty() && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
  if (p.empty()) return false;
  if (FolderExists(p)) return true;
  std::wstring parent = FolderOf(p);
  // Upper folders are made first: for "C:\a\b" the call recurses with "C:\a\", whose own parent
  // "C:\" is a drive root and is skipped. The size comparison makes sure each recursion gets a
  // shorter path.
  if (!parent.empty() && parent.size() < p.size() && !(parent.size() == 3 && parent[1] == L':'))
    MakeFolders(parent);
  // The result of the recursion is not needed, as creation fails here if the parent is missing.
  // FolderExists covers a folder that another program made in the meantime.
  return CreateDirectoryW(p.c_str(), nullptr) != 0 || FolderExists(p);
}

bool RemoveFolder(std::wstring_view path) { return RemoveDirectoryW(Z(path).c_str()) != 0; }

namespace {
thread_local DWORD last_open_error = 0;
}  // namespace

std::wstring LastOpenFailure() {
  wchar_t* text = nullptr;
  // The system allocates the text, so it has to go back through LocalFree. Inserts are ignored
  // because no arguments are passed for placeholders in the message.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, last_open_error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring out = n && text ? std::wstring(text, n) : L"";
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == L'\r' || out.back() == L'\n' || out.back() == L' '))
    out.pop_back();
  // Codes without a system message still give something readable, such as "Error 1234".
  if (out.empty()) out = L"Error " + std::to_wstring(last_open_error);
  return out;
}

bool ReadOnlyFile::Open(std::wstring_view path) {
  Close();
  if (OpenHeld(path)) return true;
  // While the handle is open other programs may read and write the file, but not delete or rename
  // it, since delete sharing is not granted.
  HANDLE h = CreateFileW(Z(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    last_open_error = GetLastError();
    return false;
  }
  LARGE_INTEGER li;
  if (!GetFileSizeEx(h, &li)) {
    // The handle is not stored yet, so Close would not find it and it has to be closed here.
    CloseHandle(h);
    return false;
  }
  handle_ = h;
  size_ = static_cast<uint64_t>(li.QuadPart);
  return true;
}

void ReadOnlyFile::CloseNative(void* handle) { CloseHandle(static_cast<HANDLE>(handle)); }

size_t ReadOnlyFile::ReadNativeAt(uint64_t offset, void* buffer, size_t size) const {
  size_t total = 0;
  char* p = static_cast<char*>(buffer);
  while (total < size) {
    const uint64_t at = offset + total;
    // Both read calls take a 32-bit length, so longer reads are split into pieces of at most 1
    // GiB.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - total, 1u << 30));
    DWORD got = 0;
    if (NativeReadFile read = NativeRead()) {
      // The handle is synchronous: the call returns when the read is done.
      NativeStatusBlock status{};
      LARGE_INTEGER where;
      where.QuadPart = static_cast<LONGLONG>(at);
      // Negative status values are errors, and reading at the end of the file is one of them. The
      // bytes gathered before it are still returned.
      if (read(static_cast<HANDLE>(handle_), nullptr, nullptr, nullptr, &status, p + total, chunk,
               &where, nullptr) < 0)
        break;
      got = static_cast<DWORD>(status.Information);
    } else {
      OVERLAPPED ov{};
      // The offset travels in two 32-bit halves: 4294967301 becomes Offset 5 and OffsetHigh 1.
      ov.Offset = static_cast<DWORD>(at);
      ov.OffsetHigh = static_cast<DWORD>(at >> 32);
      if (!::ReadFile(static_cast<HANDLE>(handle_), p + total, chunk, &got, &ov)) break;
    }
    if (got == 0) break;
    total += got;
  }
  return total;
}

}  // namespace os
