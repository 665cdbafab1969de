// What the protection tests against the real KorvantaShield.exe share: the
// server's path in the build, bounded waits that serve this thread's calls,
// running a command to its end, and ending the server processes a test
// started. Windows builds only.
#pragma once
#include <windows.h>

#include <shlobj.h>
#include <tlhelp32.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/cpu.h"
#include "foundation/win_handles.h"

namespace shield_test {

inline constexpr DWORD kLimitMs = 60000;  // a bound for waits on states, not a timing check

inline std::wstring BuildFolder() {
  wchar_t self[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self);
  folder.resize(folder.rfind(L'\\'));      // build\tests
  folder.resize(folder.rfind(L'\\') + 1);  // build\ (with its backslash)
  return folder;
}

inline std::wstring ServerPath() { return BuildFolder() + L"bin\\KorvantaShield.exe"; }

inline void Pump() { cpu_platform::PumpMessages(); }

// The program's main thread keeps its apartment for the whole run; so does the
// test program's, so that a test's end does not tear the apartment down while
// the server's last calls to it are still queued (Wine's COM then dispatches
// a call whose apartment is gone).
inline void KeepApartment() {
  static const HRESULT kept = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  (void)kept;
}

// Serves this thread's calls until `done` holds; false past the bound.
inline bool WaitFor(const std::function<bool()>& done, DWORD limit_ms = kLimitMs) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > limit_ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    Pump();
  }
  return true;
}

// Runs a command line to its end (bounded), serving this thread meanwhile.
inline DWORD RunToEnd(std::wstring line) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return GetLastError() | 0x80000000u;
  const DWORD start = GetTickCount();
  while (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 1000, QS_ALLINPUT) != WAIT_OBJECT_0 &&
         GetTickCount() - start < kLimitMs)
    Pump();
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(pi.hProcess, &code);
  if (code == STILL_ACTIVE) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

// The ids of the running processes of our server file (this prefix's only
// KorvantaShield.exe is the one under test).
inline std::vector<DWORD> ServerProcesses() {
  std::vector<DWORD> ids;
  win::Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snap.get(), &entry); ok; ok = Process32NextW(snap.get(), &entry))
    if (_wcsicmp(entry.szExeFile, L"KorvantaShield.exe") == 0) ids.push_back(entry.th32ProcessID);
  return ids;
}

// Suspends or resumes every thread of a process.
inline void SetThreadsSuspended(DWORD process, bool suspend) {
  win::Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 t{};
  t.dwSize = sizeof t;
  for (BOOL ok = Thread32First(snap.get(), &t); ok; ok = Thread32Next(snap.get(), &t)) {
    if (t.th32OwnerProcessID != process) continue;
    win::Handle h(OpenThread(THREAD_SUSPEND_RESUME, FALSE, t.th32ThreadID));
    if (!h) continue;
    if (suspend)
      SuspendThread(h.get());
    else
      ResumeThread(h.get());
  }
}

// Waits, serving nothing, until the process has used no processor time for
// `quiet_ms`: it has taken in all that was there for it. False past the bound.
inline bool ProcessIdle(DWORD pid, DWORD quiet_ms = 1000, DWORD limit_ms = kLimitMs) {
  win::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
  if (!process) return false;
  auto used = [&] {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(process.get(), &created, &ended, &kernel, &user)) return ~0ull;
    return (static_cast<unsigned long long>(kernel.dwHighDateTime) << 32 | kernel.dwLowDateTime) +
           (static_cast<unsigned long long>(user.dwHighDateTime) << 32 | user.dwLowDateTime);
  };
  unsigned long long last = used();
  const DWORD start = GetTickCount();
  DWORD since = start;
  while (GetTickCount() - since < quiet_ms) {
    if (GetTickCount() - start > limit_ms) return false;
    WaitForSingleObject(process.get(), 50);  // a look every 50 ms, or its end
    const unsigned long long now = used();
    if (now != last) {
      last = now;
      since = GetTickCount();
    }
  }
  return true;
}

// Waits for the server processes this test started to end by themselves
// once released; ends those left and waits until they are gone.
inline bool EndServers() {
  WaitFor([] { return ServerProcesses().empty(); }, 20000);
  for (DWORD id : ServerProcesses()) {
    win::Handle p(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    if (!p) continue;
    TerminateProcess(p.get(), 1);
    WaitForSingleObject(p.get(), 10000);
  }
  return WaitFor([] { return ServerProcesses().empty(); }, 20000);
}

inline bool WriteNewFile(const std::wstring& path) {
  win::FileHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(f);
}

// Writes new files named `prefix`warm0.txt, warm1.txt ... until `seen` says
// one came through. False when none did within the bound.
inline bool WarmUntilSeen(const std::wstring& prefix,
                          const std::function<bool(const std::wstring&)>& seen) {
  for (int attempt = 0; attempt < 60; ++attempt) {
    const std::wstring file = prefix + L"warm" + std::to_wstring(attempt) + L".txt";
    if (!WriteNewFile(file)) return false;
    if (WaitFor([&] { return seen(file); }, 1000)) return true;
  }
  return false;
}

// The user's temporary folder with its backslash, as a program writing there
// finds it.
inline std::wstring UserTempFolder() {
  wchar_t path[MAX_PATH + 1] = L"";
  GetTempPathW(MAX_PATH + 1, path);
  wchar_t longer[MAX_PATH + 1] = L"";
  return GetLongPathNameW(path, longer, MAX_PATH + 1) ? longer : path;
}

// The user's Desktop folder with its backslash.
inline std::wstring UserDesktopFolder() {
  wchar_t path[MAX_PATH] = L"";
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, path))) return L"";
  return std::wstring(path) + L"\\";
}

// Waits until the watch reads the folder of `prefix` (a folder and the start
// of file names): the monitor reports its start before its reads are out, so
// new files `prefix`warm0.txt, warm1.txt ... are written until one comes
// through. They are removed here.
inline bool WatchReads(const std::wstring& prefix,
                       const std::function<bool(const std::wstring&)>& seen) {
  const bool read = WarmUntilSeen(prefix, seen);
  for (int attempt = 0; attempt < 60; ++attempt)
    DeleteFileW((prefix + L"warm" + std::to_wstring(attempt) + L".txt").c_str());
  return read;
}

// Removes the files whose paths begin with `prefix`.
inline void RemoveFilesStartingWith(const std::wstring& prefix) {
  const std::wstring folder = prefix.substr(0, prefix.rfind(L'\\') + 1);
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((prefix + L"*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + d.cFileName).c_str());
  } while (FindNextFileW(h, &d));
  FindClose(h);
}

}  // namespace shield_test
