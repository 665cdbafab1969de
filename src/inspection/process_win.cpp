/*
 * Lists processes with their modules, threads, memory, times and accounts, and the loaded device
 * drivers. GetProcessList chooses by Windows family: the NT route takes ids from PSAPI, joins
 * parent and thread count from a tool help snapshot by id and reads the first module for path and
 * addresses, while the 9x route rests on snapshots alone. Module lists on NT come from the
 * target's own loader records, with PSAPI as the second way. Extended listings start the CPU
 * counters before the loop, add one per process and collect them after it. A detail that cannot be
 * read leaves its field at a default or fallback value, and the process stays in the list.
 */
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <wtsapi32.h>

#include <cmath>
#include <unordered_map>

#include "foundation/file_funcs.h"
#include "foundation/ole_date.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "inspection/process.h"

namespace {

// Both rights are needed: the query right for times, counters and the environment block, the read
// right for ReadProcessMemory and the PSAPI module calls.
constexpr DWORD kQueryAndRead = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;  // 0x410
constexpr DWORD kTokenQueryAndReadControl = TOKEN_QUERY | READ_CONTROL;       // 0x20008
// Upper bound for the loader walk, the PSAPI module table and the driver table; entries beyond it
// are not listed.
constexpr size_t kModuleTable = 1024;
// Longest path taken from another process, in characters. Buffers hold one more, so a full-length
// result still fits with its NUL.
constexpr size_t kNameChars = 260;

bool IsNTFamily() { return (GetVersion() & 0x80000000u) == 0; }

// wcsnlen stops at n, so a buffer without a NUL is not read past its end.
std::wstring CutAtNul(const wchar_t* s, size_t n) { return std::wstring(s, wcsnlen(s, n)); }

// "\SystemRoot\" (any case) at the start: every occurrence becomes the Windows folder.
std::wstring ResolveSystemRoot(std::wstring path) {
  static constexpr std::wstring_view kRoot = L"\\SystemRoot\\";
  if (!text::StartsWithNoCase(path, kRoot)) return path;
  std::wstring windows = SystemPaths().WindowsFolder;
  size_t at = 0;
  while ((at = text::FindNoCase(path, kRoot, at)) != std::wstring::npos) {
    // The 12 characters replaced include the closing backslash, so the text put in must bring its
    // own separator.
    path.replace(at, kRoot.size(), windows);
    // Going on behind the inserted text keeps the search from scanning the folder name again.
    at += windows.size();
  }
  return path;
}

// Long forms of module paths, asked once per path within one listing.
class LongPathCache {
 public:
  // The returned reference stays valid while the cache lives, because unordered_map does not move
  // its elements when it grows. Keys are compared exactly, so two spellings of one path are looked
  // up separately.
  const std::wstring& Get(const std::wstring& path) {
    auto it = map_.find(path);
    if (it == map_.end()) it = map_.emplace(path, FileFuncs().GetLongPath(path)).first;
    return it->second;
  }

 private:
  std::unordered_map<std::wstring, std::wstring> map_;
};

std::wstring AccountOfSid(PSID sid) {
  wchar_t name[256] = {}, domain[256] = {};
  // One character less than the buffers, so a NUL remains at the end. The domain is fetched
  // because the call delivers it too, but only the bare account name is returned; a failed lookup
  // gives an empty text.
  DWORD name_len = 255, domain_len = 255;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, sid, name, &name_len, domain, &domain_len, &use)) return {};
  return CutAtNul(name, 256);
}

// Accounts by process id from the terminal services' process table.
std::unordered_map<int32_t, std::wstring> TerminalServiceAccounts() {
  std::unordered_map<int32_t, std::wstring> table;
  using EnumFn = BOOL(WINAPI*)(HANDLE, DWORD, DWORD, PWTS_PROCESS_INFOW*, DWORD*);
  using FreeFn = void(WINAPI*)(PVOID);
  // Resolved at run time, so a system without the library or its functions yields an empty table
  // instead of failing.
  HMODULE m = LoadLibraryW(L"wtsapi32.dll");  // kept: later listings use it again
  if (!m) return table;
  auto enumerate = reinterpret_cast<EnumFn>(
      reinterpret_cast<void*>(GetProcAddress(m, "WTSEnumerateProcessesW")));
  auto release =
      reinterpret_cast<FreeFn>(reinterpret_cast<void*>(GetProcAddress(m, "WTSFreeMemory")));
  if (!enumerate || !release) return table;
  PWTS_PROCESS_INFOW info = nullptr;
  DWORD count = 0;
  if (!enumerate(WTS_CURRENT_SERVER_HANDLE, 0, 1, &info, &count)) return table;
  // Processes reported without a SID are left out. The names are copied into the table, so the
  // block can be released right after the loop.
  for (DWORD i = 0; i < count; ++i)
    if (info[i].pUserSid)
      table.emplace(static_cast<int32_t>(info[i].ProcessId), AccountOfSid(info[i].pUserSid));
  release(info);
  return table;
}

struct ToolHelpProcess {
  int32_t id = 0;
  int32_t parent = 0;
  int32_t threads = 0;
  std::wstring exe;
};

std::vector<ToolHelpProcess> ToolHelpProcesses() {
  std::vector<ToolHelpProcess> list;
  // A failed snapshot is INVALID_HANDLE_VALUE, not null as with OpenProcess, hence FileHandle here
  // and Handle there.
  win::FileHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap) return list;
  PROCESSENTRY32W e{};
  // Process32FirstW fails unless the structure's size is filled in beforehand.
  e.dwSize = sizeof e;
  for (BOOL ok = Process32FirstW(snap.get(), &e); ok; ok = Process32NextW(snap.get(), &e)) {
    list.push_back({static_cast<int32_t>(e.th32ProcessID),
                    static_cast<int32_t>(e.th32ParentProcessID),
                    static_cast<int32_t>(e.cntThreads), CutAtNul(e.szExeFile, MAX_PATH)});
  }
  return list;
}

// --- Another process's command line, from its process parameters ---

using NtQueryInformationProcessFn = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

NtQueryInformationProcessFn NtQueryProcess() {
  // Looked up once per run. ntdll.dll is present in every Windows process, so its module handle
  // needs no loading; callers must still check the function for null.
  static const auto fn = reinterpret_cast<NtQueryInformationProcessFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  return fn;
}

// Must match the layout the system writes for information class 0. The pointer-wide fields and
// their padding make it 48 bytes in a 64-bit build and 24 in a 32-bit one.
struct BasicInformation {
  LONG ExitStatus;
  PVOID PebBaseAddress;
  ULONG_PTR AffinityMask;
  LONG BasePriority;
  ULONG_PTR UniqueProcessId;
  ULONG_PTR InheritedFromUniqueProcessId;
};

// Copies one fixed-size value out of another process. Address 0 and a partial copy count as
// failure, and after a failure the content of out must not be used.
template <typename T>
bool ReadRemote(HANDLE process, uint64_t address, T& out) {
  SIZE_T got = 0;
  return address != 0 &&
         ReadProcessMemory(process, reinterpret_cast<LPCVOID>(static_cast<uintptr_t>(address)),
                           &out, sizeof out, &got) &&
         got == sizeof out;
}

// Reads the UNICODE_STRING of the command line from the process parameters of
// the given environment block, with pointers of Ptr's width.
template <typename Ptr>
bool ReadCommandLineAt(HANDLE process, uint64_t peb, std::wstring& out) {
  // Offsets of the process parameters in the environment block and of the command line in those
  // parameters. With 8-byte pointers and parameters at P, the counted string is read at P + 0x70;
  // with 4-byte pointers at P + 0x40.
  constexpr uint64_t kParamsInPeb = sizeof(Ptr) == 8 ? 0x20 : 0x10;
  constexpr uint64_t kLineInParams = sizeof(Ptr) == 8 ? 0x70 : 0x40;
  // Alignment of Ptr inserts 4 bytes before Buffer in the 64-bit form, giving 16 bytes against 8,
  // just as in the system's own structure.
  struct Counted {
    uint16_t Length;
    uint16_t MaximumLength;
    Ptr Buffer;
  };
  Ptr params = 0;
  Counted line{};
  if (!ReadRemote(process, peb + kParamsInPeb, params)) return false;
  if (!ReadRemote(process, static_cast<uint64_t>(params) + kLineInParams, line)) return false;
  // Length counts bytes: 52 bytes make 26 characters. With length 0 nothing is read and the result
  // is an empty text with success.
  std::wstring text(line.Length / 2, L'\0');
  SIZE_T got = 0;
  if (!text.empty() &&
      !ReadProcessMemory(process, reinterpret_cast<LPCVOID>(static_cast<uintptr_t>(line.Buffer)),
                         text.data(), text.size() * 2, &got))
    return false;
  // Keeps just what was really copied before the text is cut at its first NUL.
  text.resize(got / 2);
  out = CutAtNul(text.c_str(), text.size());
  return true;
}

// A duration in 100 ns units as whole milliseconds (days included).
double DurationMs(const FILETIME& t) {
  // The two halves form one 64-bit count. Division drops the fraction: 156250 ticks are 15.625 ms
  // and give 15.
  uint64_t ticks = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return static_cast<double>(ticks / 10000);
}

double LocalDate(const FILETIME& t) {
  FILETIME local;
  SYSTEMTIME s;
  // A time that cannot be converted becomes date 0. Milliseconds are not carried over.
  if (!FileTimeToLocalFileTime(&t, &local) || !FileTimeToSystemTime(&local, &s)) return 0;
  return oledate::FromParts(s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute, s.wSecond).value_or(0);
}

std::wstring TokenAccount(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, kTokenQueryAndReadControl, &raw)) return {};
  win::Handle token(raw);
  DWORD size = 0;
  // This first call has no buffer and is expected to fail; it only delivers the size needed.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  // Rejects an empty answer and one that would not fit in the 512-byte buffer below.
  if (size < 1 || size > 509) return {};
  // Aligned for TOKEN_USER, which begins with a pointer. That pointer leads to the SID inside this
  // same buffer, so the account must be looked up before the buffer goes away.
  alignas(8) unsigned char buf[512];
  if (!GetTokenInformation(token.get(), TokenUser, buf, sizeof buf, &size)) return {};
  return AccountOfSid(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid);
}

// The environment block of a process whose pointers have our width (or, in a
// 32-bit program under WOW64, a 32-bit target's own block); 0 when out of reach.
uint64_t EnvironmentBlock(HANDLE process) {
  auto query = NtQueryProcess();
  if (!query) return 0;
#ifndef _WIN64
  BOOL self_wow = FALSE;
  IsWow64Process(GetCurrentProcess(), &self_wow);
  if (self_wow) {
    ULONG_PTR peb32 = 0;
    // Class 26 answers with a single address, which is 0 for a 64-bit target; such a target's
    // modules and command line are then not read by this route.
    if (query(process, 26, &peb32, sizeof peb32, nullptr) != 0) return 0;
    return peb32;
  }
#endif
  BasicInformation basic{};
  // In a 64-bit build this is the 64-bit block even for a 32-bit target, which fits the width of
  // LoaderPtr.
  if (query(process, 0, &basic, sizeof basic, nullptr) != 0) return 0;
  return reinterpret_cast<uintptr_t>(basic.PebBaseAddress);
}

using LoaderPtr = uintptr_t;

bool ReadCommandLine(HANDLE process, std::wstring& out) {
  return ReadCommandLineAt<LoaderPtr>(process, EnvironmentBlock(process), out);
}

// The loader's module list in load order (the order PSAPI reports), read in
// one pass: the module record and its path, two reads a module, where asking
// PSAPI per module walks the list again for every answer.
bool WalkLoaderList(HANDLE process, int32_t pid, int32_t limit, ProcessModuleList& list,
                    LongPathCache& long_paths) {
  constexpr bool k64 = sizeof(LoaderPtr) == 8;
  // Offsets of the loader data in the environment block and of the load-order list head in the
  // loader data, for both pointer widths.
  constexpr uint64_t kLdrInPeb = k64 ? 0x18 : 0x0C;
  constexpr uint64_t kLoadOrderInLdr = k64 ? 0x10 : 0x0C;
  struct Counted {
    uint16_t Length;
    uint16_t MaximumLength;
    LoaderPtr Buffer;
  };
  struct Entry {  // the head of a loader record
    // Three pairs of forward and backward links. The load-order pair comes first, so a link's
    // address is also the record's address, and DllBase lands at 0x30 in 64-bit and 0x18 in 32-bit
    // records.
    LoaderPtr Links[6];
    LoaderPtr DllBase;
    LoaderPtr EntryPoint;
    LoaderPtr SizeOfImage;  // a 32-bit value; the rest is padding
    Counted FullDllName;
    Counted BaseDllName;
  };
  uint64_t peb = EnvironmentBlock(process);
  LoaderPtr ldr = 0;
  if (!ReadRemote(process, peb + kLdrInPeb, ldr) || ldr == 0) return false;
  // The list is circular and its head lies in the loader data, not in a module record, so arriving
  // here again means the end.
  uint64_t head = static_cast<uint64_t>(ldr) + kLoadOrderInLdr;
  LoaderPtr next = 0;
  if (!ReadRemote(process, head, next)) return false;
  // The count bounds the walk even if the target changes its list meanwhile and the links no
  // longer lead back to the head.
  for (size_t seen = 0; next != head && next != 0 && seen < kModuleTable; ++seen) {
    Entry e{};
    // The list may already hold some modules at this point; ModulesNT clears it before asking
    // PSAPI, so no module appears twice.
    if (!ReadRemote(process, next, e)) return false;
    // Advance before the checks below, or skipping a record without a base would read the same one
    // forever.
    next = e.Links[0];
    if (e.DllBase == 0) continue;
    // With limit 1 the walk stops after the first module in load order, the program file itself.
    if (static_cast<int32_t>(list.size()) >= limit) break;
    cProcessModuleInfo m;
    m.lngProcessId = pid;
    m.lngProcessModuleID = e.DllBase;
    m.lngBaseOfDll = e.DllBase;
    m.lngEntryPoint = e.EntryPoint;
    m.lngSizeOfImage = static_cast<uint32_t>(e.SizeOfImage);
    // Bytes to characters, capped: 600 bytes are 300 characters, of which 260 are read.
    size_t chars = std::min<size_t>(e.FullDllName.Length / 2, kNameChars);
    std::wstring path(chars, L'\0');
    SIZE_T got = 0;
    // If the path cannot be read, the module is still listed with its addresses and empty names.
    if (chars && ReadProcessMemory(process, reinterpret_cast<LPCVOID>(e.FullDllName.Buffer),
                                   path.data(), chars * 2, &got))
      path.resize(got / 2);
    else
      path.clear();
    path = ResolveSystemRoot(CutAtNul(path.c_str(), path.size()));
    m.strFileName = path.empty() ? path : long_paths.Get(path);
    // The base name is cut from the path: in "C:\a\b.dll" the last backslash is at 4, so "b.dll"
    // remains.
    size_t slash = path.find_last_of(L'\\');
    m.strBaseName = slash == std::wstring::npos ? path : path.substr(slash + 1);
    list.push_back(std::move(m));
  }
  return true;
}

// Working set in KB (rounded) and priority class of an opened process.
void MemoryAndPriority(HANDLE h, int32_t& memory, int32_t& priority) {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  // If the memory query fails the size is 0; likewise a failed GetPriorityClass gives priority 0.
  memory = GetProcessMemoryInfo(h, &pmc, sizeof pmc)
               ? static_cast<int32_t>(std::nearbyint(pmc.WorkingSetSize / 1024.0))
               : 0;
  priority = static_cast<int32_t>(GetPriorityClass(h));
}

// Module list of one process, with its memory size and priority.
ProcessModuleList ModulesNT(int32_t pid, int32_t& memory, int32_t& priority, int32_t limit,
                            LongPathCache& long_paths) {
  ProcessModuleList list;
  win::Handle h(OpenProcess(kQueryAndRead, FALSE, static_cast<DWORD>(pid)));
  // When the process cannot be opened, memory and priority keep the values the caller passed in.
  if (!h) return list;
  MemoryAndPriority(h.get(), memory, priority);
  if (WalkLoaderList(h.get(), pid, limit, list, long_paths)) return list;
  // Out of the walk's reach: PSAPI, one question per module.
  list.clear();
  HMODULE mods[kModuleTable] = {};
  DWORD needed = 0;
  if (!EnumProcessModules(h.get(), mods, sizeof mods, &needed)) return list;
  // EnumProcessModules reports the bytes needed for all modules, which can exceed the table: 9600
  // bytes at 8 per handle are 1200, so only the 1024 filled slots are used.
  size_t count = std::min<size_t>(needed / sizeof(HMODULE), kModuleTable);
  wchar_t buf[kNameChars + 1];
  for (size_t i = 0; i < count && static_cast<int32_t>(list.size()) < limit; ++i) {
    if (!mods[i]) continue;
    cProcessModuleInfo m;
    m.lngProcessId = pid;
    m.lngProcessModuleID = reinterpret_cast<uintptr_t>(mods[i]);
    buf[0] = 0;
    DWORD n = GetModuleFileNameExW(h.get(), mods[i], buf, kNameChars);
    std::wstring path = ResolveSystemRoot(CutAtNul(buf, std::min<DWORD>(n, kNameChars)));
    if (!path.empty()) m.strFileName = long_paths.Get(path);
    buf[0] = 0;
    n = GetModuleBaseNameW(h.get(), mods[i], buf, kNameChars);
    m.strBaseName = CutAtNul(buf, std::min<DWORD>(n, kNameChars));
    MODULEINFO info{};
    // A module whose details cannot be read is listed all the same, with base, size and entry
    // point left at their defaults.
    if (GetModuleInformation(h.get(), mods[i], &info, sizeof info)) {
      m.lngBaseOfDll = reinterpret_cast<uintptr_t>(info.lpBaseOfDll);
      m.lngSizeOfImage = info.SizeOfImage;
      m.lngEntryPoint = reinterpret_cast<uintptr_t>(info.EntryPoint);
    }
    list.push_back(std::move(m));
  }
  return list;
}

}  // namespace

ProcessList cProcess::GetProcessList(bool blnExtendedInfo) {
  return IsNTFamily() ? GetProcessListNT(blnExtendedInfo) : GetProcessList9x();
}

ProcessList cProcess::GetProcessListNT(bool blnExtenedInfo) {
  ProcessList list;
  try {
    std::vector<DWORD> ids(1024);
    DWORD bytes = 0;
    for (;;) {
      DWORD size = static_cast<DWORD>(ids.size() * sizeof(DWORD));
      if (!EnumProcesses(ids.data(), size, &bytes)) return list;
      // EnumProcesses does not say when the table was too small, so a completely filled one is
      // taken as cut off. At 1024 ids, 4096 bytes returned lead to another try with 2048.
      if (bytes < size) break;
      ids.resize(ids.size() * 2);
    }
    ids.resize(bytes / sizeof(DWORD));

    std::unordered_map<int32_t, ToolHelpProcess> tool_help;
    // Indexed by id for the join below. A process that started or ended between the two
    // enumerations may be missing here and then keeps default parent and thread values.
    for (auto& p : ToolHelpProcesses()) tool_help.emplace(p.id, std::move(p));
    std::unordered_map<int32_t, std::wstring> wts;
    if (blnExtenedInfo) {
      wts = TerminalServiceAccounts();
      StartCpuCounters();
    }
    // Shared by the whole listing, so a path met again is not converted twice.
    LongPathCache long_paths;

    for (DWORD raw_id : ids) {
      cProcessInfo p;
      p.lngProcessId = static_cast<int32_t>(raw_id);
      if (auto it = tool_help.find(p.lngProcessId); it != tool_help.end()) {
        p.lngParentID = it->second.parent;
        p.lngThreads = it->second.threads;
      }
      int32_t priority = 0;
      // One module is enough, since the first is the program file. The memory size goes straight
      // into the record, while the priority is taken over below only if a module was found.
      ProcessModuleList first = ModulesNT(p.lngProcessId, p.lngMemorySize, priority, 1, long_paths);
      if (!first.empty()) {
        const cProcessModuleInfo& m = first.front();
        p.udeProcessPriority = priority;
        p.strFileName = m.strFileName;
        p.strBaseName = m.strBaseName;
        p.lngBaseLoadAddress = m.lngBaseOfDll;
        p.lngSizeOfImage = m.lngSizeOfImage;
        p.lngEntryPoint = m.lngEntryPoint;
      }
      if (p.strFileName.empty()) {
        // Ids 0 and 4 are the idle and the system process, which normally offer no readable module
        // path.
        if (p.lngProcessId == 0) p.strFileName = L"Idle";
        if (p.lngProcessId == 4) p.strFileName = L"System";
      }
      if (blnExtenedInfo) {
        win::Handle h(OpenProcess(kQueryAndRead, FALSE, raw_id));
        if (!h) {
          // A fixed label for processes that cannot be opened; no account is looked up for them.
          p.strAccountName = L"SYSTEM";
        } else {
          IO_COUNTERS io{};
          if (GetProcessIoCounters(h.get(), &io)) {
            // The system counts in 64 bits and the record keeps the low 32: 5,000,000,000 is
            // stored as 705,032,704.
            p.lngReadOperationCount = static_cast<int32_t>(io.ReadOperationCount);
            p.lngWriteOperationCount = static_cast<int32_t>(io.WriteOperationCount);
            p.lngOtherOperationCount = static_cast<int32_t>(io.OtherOperationCount);
            p.lngReadTransferCount = static_cast<int32_t>(io.ReadTransferCount);
            p.lngWriteTransferCount = static_cast<int32_t>(io.WriteTransferCount);
            p.lngOtherTransferCount = static_cast<int32_t>(io.OtherTransferCount);
          }
          FILETIME created{}, exited{}, kernel{}, user{};
          if (GetProcessTimes(h.get(), &created, &exited, &kernel, &user)) {
            p.dblUserTime = DurationMs(user);
            p.dblKernelTime = DurationMs(kernel);
            p.dteCreationTime = LocalDate(created);
            p.dteExitTime = LocalDate(exited);
          }
          // Needs strFileName from the steps above, because the short form is worked out from the
          // full line and the program path.
          if (ReadCommandLine(h.get(), p.strFullCommandLine))
            p.strShortCommandLine = ShortCommandLine(p.strFullCommandLine, p.strFileName);
          p.strAccountName = TokenAccount(h.get());
          // The token is asked first; the terminal services table helps out when it gives no name.
          if (p.strAccountName.empty() && !wts.empty()) {
            if (auto it = wts.find(p.lngProcessId); it != wts.end()) p.strAccountName = it->second;
          }
        }
        p.lngPerformanceCounterIndex = AddCpuCounter(p.strFileName);
      }
      // Made before the record is moved into the list. The decimal id is the key by which
      // GetProcessFile finds it again.
      std::wstring key = std::to_wstring(p.lngProcessId);
      list.Add(std::move(p), key);
    }
    if (blnExtenedInfo) CollectPerformanceCounters();
  } catch (...) {
    // The records gathered so far are the answer.
  }
  return list;
}

ProcessList cProcess::GetProcessList9x() {
  ProcessList list;
  try {
    for (auto& t : ToolHelpProcesses()) {
      cProcessInfo p;
      p.strFileName = t.exe;
      p.lngProcessId = t.id;
      p.lngParentID = t.parent;
      p.lngThreads = t.threads;
      ProcessModuleList first =
          GetProcessModules9X(p.lngProcessId, p.lngMemorySize, p.udeProcessPriority, 1);
      // The snapshot supplies a bare file name; the first module's full path replaces it when
      // available.
      if (!first.empty() && !first.front().strFileName.empty())
        p.strFileName = first.front().strFileName;
      std::wstring key = std::to_wstring(p.lngProcessId);
      list.Add(std::move(p), key);
    }
  } catch (...) {
  }
  return list;
}

ProcessModuleList cProcess::GetProcessModules(int32_t lngProcessId, int32_t& lngMemorySize,
                                              int32_t lngLimit) {
  int32_t priority = 0;
  return IsNTFamily() ? GetProcessModulesNT(lngProcessId, lngMemorySize, priority, lngLimit)
                      : GetProcessModules9X(lngProcessId, lngMemorySize, priority, lngLimit);
}

ProcessModuleList cProcess::GetProcessModulesNT(int32_t lngProcessId, int32_t& lngMemorySize,
                                                int32_t& udeProcessPriority, int32_t lngLimit) {
  // The cache lives for this one call, unlike in GetProcessListNT, where all processes share one.
  LongPathCache long_paths;
  return ModulesNT(lngProcessId, lngMemorySize, udeProcessPriority, lngLimit, long_paths);
}

ProcessModuleList cProcess::GetProcessModules9X(int32_t lngProcessId, int32_t& lngMemorySize,
                                                int32_t& udeProcessPriority, int32_t lngLimit) {
  ProcessModuleList list;
  win::FileHandle snap(
      CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, static_cast<DWORD>(lngProcessId)));
  // For id 0 the module snapshot would describe this program itself, but OpenProcess refuses that
  // id, so the result is empty.
  win::Handle h(OpenProcess(kQueryAndRead, FALSE, static_cast<DWORD>(lngProcessId)));
  if (!h) return list;
  // Done before the snapshot is checked, so memory and priority are delivered even when no modules
  // can be listed.
  MemoryAndPriority(h.get(), lngMemorySize, udeProcessPriority);
  if (!snap) return list;
  bool nt = IsNTFamily();
  MODULEENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL ok = Module32FirstW(snap.get(), &e);
       ok && static_cast<int32_t>(list.size()) < lngLimit; ok = Module32NextW(snap.get(), &e)) {
    cProcessModuleInfo m;
    // This route fills in just the ids and the path; base name, addresses and size stay at their
    // defaults.
    m.lngProcessId = lngProcessId;
    m.lngProcessModuleID = e.th32ModuleID;
    m.strFileName = CutAtNul(e.szExePath, MAX_PATH);
    if (nt) m.strFileName = FileFuncs().GetLongPath(m.strFileName);
    list.push_back(std::move(m));
  }
  return list;
}

std::vector<cProcessThreadInfo> cProcess::GetProcessThreads(int32_t lngProcessId) {
  std::vector<cProcessThreadInfo> list;
  if (lngProcessId <= 0) return list;
  win::FileHandle snap(
      CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, static_cast<DWORD>(lngProcessId)));
  if (!snap) return list;
  THREADENTRY32 e{};
  e.dwSize = sizeof e;
  for (BOOL ok = Thread32First(snap.get(), &e); ok; ok = Thread32Next(snap.get(), &e)) {
    // A thread snapshot covers the whole system whatever id is passed, so other processes' threads
    // are dropped here.
    if (static_cast<int32_t>(e.th32OwnerProcessID) != lngProcessId) continue;
    list.push_back({static_cast<int32_t>(e.th32ThreadID), static_cast<int32_t>(e.dwSize),
                    static_cast<int32_t>(e.cntUsage), static_cast<int32_t>(e.th32OwnerProcessID),
                    static_cast<int32_t>(e.tpBasePri), static_cast<int32_t>(e.tpDeltaPri),
                    static_cast<int32_t>(e.dwFlags)});
    // The calls write the number of bytes they filled into dwSize, so it must be restored before
    // the next one.
    e.dwSize = sizeof e;
  }
  return list;
}

std::vector<cDeviceDriverInfo> cProcess::GetDeviceDrivers() {
  std::vector<cDeviceDriverInfo> list;
  std::vector<LPVOID> addresses(kModuleTable);
  DWORD needed = 0;
  if (!EnumDeviceDrivers(addresses.data(), static_cast<DWORD>(addresses.size() * sizeof(LPVOID)),
                         &needed))
    return list;
  size_t count = std::min<size_t>(needed / sizeof(LPVOID), kModuleTable);
  wchar_t buf[kNameChars + 1];
  for (size_t i = 0; i < count; ++i) {
    cDeviceDriverInfo d;
    d.lngLoadAddress = reinterpret_cast<uintptr_t>(addresses[i]);
    // A driver reported with address 0 is still listed, without names. Paths stay as the system
    // gives them; "\SystemRoot\" is not replaced here.
    if (addresses[i]) {
      buf[0] = 0;
      DWORD n = GetDeviceDriverFileNameW(addresses[i], buf, kNameChars);
      d.strDriverPath = CutAtNul(buf, std::min<DWORD>(n, kNameChars));
      buf[0] = 0;
      n = GetDeviceDriverBaseNameW(addresses[i], buf, kNameChars);
      d.strDriverName = CutAtNul(buf, std::min<DWORD>(n, kNameChars));
    }
    list.push_back(std::move(d));
  }
  return list;
}

std::wstring cProcess::GetProcessPathByPID(int32_t PID) {
  win::Handle h(OpenProcess(kQueryAndRead, FALSE, static_cast<DWORD>(PID)));
  if (!h) return L"SYSTEM";
  HMODULE first = nullptr;
  DWORD needed = 0;
  // Room for a single handle is enough, because the first one returned is the program file. Every
  // failure in this method gives "SYSTEM", and the path is returned without long-form conversion.
  if (!EnumProcessModules(h.get(), &first, sizeof first, &needed) || !first) return L"SYSTEM";
  wchar_t buf[kNameChars + 1] = {};
  DWORD n = GetModuleFileNameExW(h.get(), first, buf, kNameChars);
  if (n == 0) return L"SYSTEM";
  return std::wstring(buf, std::min<DWORD>(n, kNameChars));
}

std::wstring cProcess::GetProcessFile(int32_t lngProcessId) {
  ProcessList list = GetProcessList(false);
  const cProcessInfo* p = list.Find(std::to_wstring(lngProcessId));
  // Find points into the local list, so the name is copied out before the list ends. An id not
  // listed gives an empty text.
  return p ? p->strFileName : std::wstring();
}

int32_t cProcess::GetProcessIDEx(const std::wstring& strProcess) {
  ProcessList list = IsNTFamily() ? GetProcessListNT(false) : GetProcessList9x();
  // Id 0 is skipped because 0 is the answer for "not found". With several matches the first in
  // list order wins.
  for (const cProcessInfo& p : list)
    if (p.lngProcessId != 0 && ProcessMatches(p, strProcess)) return p.lngProcessId;
  return 0;
}

int32_t cProcess::GetProcessIDByWindow(uintptr_t hwnd) {
  // Stays 0 when the window handle is not valid.
  DWORD pid = 0;
  GetWindowThreadProcessId(reinterpret_cast<HWND>(hwnd), &pid);
  return static_cast<int32_t>(pid);
}

uintptr_t cProcess::CurrentProcess() const {
  // A pseudo handle that means "the calling process" wherever it is used; it needs no closing and
  // is of no use to another process.
  return reinterpret_cast<uintptr_t>(GetCurrentProcess());
}
uintptr_t cProcess::CurrentThread() const {
  // Also a pseudo handle: used on another thread, it means that other thread.
  return reinterpret_cast<uintptr_t>(GetCurrentThread());
}
int32_t cProcess::CurrentProcessID() const { return static_cast<int32_t>(GetCurrentProcessId()); }
