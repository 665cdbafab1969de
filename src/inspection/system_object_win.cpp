/*
 * Lists entries of the system handle table, identifies the objects behind them and closes them
 * from outside their owners. A handle value means something only inside its owner, so a listing
 * first duplicates each candidate into this process and then asks the duplicate for type, name and
 * identity. PlatformHandles offers the same steps for one handle, going back through the
 * program-wide cProcess. Releasing a file first ends the programs that run it and then closes the
 * matching handles of a snapshot taken earlier.
 */
#include <windows.h>

#include <unordered_map>

#include "detection/engine_lifecycle.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/helper2_system.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "inspection/process.h"

namespace {

constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr ULONG kExtendedHandleInformation = 64;
// The buffer starts at 1 MiB and is not grown again once it has reached 256 MiB; doubling alone
// gets there in eight steps.
constexpr size_t kFirstTableBuffer = 1 << 20;
constexpr size_t kLargestTableBuffer = 256u << 20;
// The rights CreateRemoteThread needs on its target. Closing a handle asks only for
// PROCESS_DUP_HANDLE.
constexpr DWORD kRemoteThreadAccess = PROCESS_CREATE_THREAD | PROCESS_VM_OPERATION |
                                      PROCESS_VM_READ | PROCESS_VM_WRITE |
                                      PROCESS_QUERY_INFORMATION;
constexpr DWORD kRemoteWaitMs = 2000;

using QuerySystemFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
using QueryObjectFn = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
using QueryThreadFn = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

// Gives null when ntdll has no such export, so callers test the pointer before the call.
template <typename F>
F Ntdll(const char* name) {
  return reinterpret_cast<F>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

// Laid over the bytes the query writes, so field order and widths must stay: 40 bytes in a 64-bit
// build, 28 in a 32-bit one.
struct HandleEntryEx {
  PVOID Object;
  ULONG_PTR UniqueProcessId;
  ULONG_PTR HandleValue;
  ULONG GrantedAccess;
  USHORT CreatorBackTraceIndex;
  USHORT ObjectTypeIndex;
  ULONG HandleAttributes;
  ULONG Reserved;
};
struct HandleTableHead {
  ULONG_PTR NumberOfHandles;
  ULONG_PTR Reserved;
};
// Length counts bytes, not characters, and the text need not end in a null.
struct CountedText {
  USHORT Length;
  USHORT MaximumLength;
  PWSTR Buffer;
};

// The extended handle table, its buffer grown until the whole table fits.
std::vector<HandleEntryEx> ReadHandleTable() {
  std::vector<HandleEntryEx> entries;
  auto query = Ntdll<QuerySystemFn>("NtQuerySystemInformation");
  if (!query) return entries;
  std::vector<unsigned char> buf(kFirstTableBuffer);
  for (;;) {
    ULONG got = 0;
    LONG status = query(kExtendedHandleInformation, buf.data(), static_cast<ULONG>(buf.size()),
                        &got);
    if (status == kInfoLengthMismatch && buf.size() < kLargestTableBuffer) {
      // The table can grow between two calls, so the reported size gets 64 KiB of slack, and
      // doubling ensures progress when that size is small. From 1 MiB with got at 3,000,000 the
      // next buffer has 3,065,536 bytes.
      buf.resize(std::max<size_t>(buf.size() * 2, got + 65536));
      continue;
    }
    // Any other failure gives an empty list, which callers cannot tell from an empty table.
    if (status != 0 || got < sizeof(HandleTableHead)) return entries;
    const auto* head = reinterpret_cast<const HandleTableHead*>(buf.data());
    // Only whole entries inside the bytes received are counted, so a larger NumberOfHandles cannot
    // lead the copy past the buffer.
    size_t room = (std::min<size_t>(got, buf.size()) - sizeof(HandleTableHead)) /
                  sizeof(HandleEntryEx);
    size_t count = std::min<size_t>(head->NumberOfHandles, room);
    const auto* first = reinterpret_cast<const HandleEntryEx*>(buf.data() + sizeof(HandleTableHead));
    entries.assign(first, first + count);
    return entries;
  }
}

// The number this system gives the type "File": the type of a file handle of our own.
int32_t FileTypeNumber() {
  // Worked out once per run; the fallback number is kept just the same.
  static const int32_t number = [] {
    const std::wstring own = os::ProgramFilePath();
    win::FileHandle f(CreateFileW(own.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    if (!f) return kObjectTypeFile;
    ULONG_PTR self = GetCurrentProcessId();
    // The file must still be open while the table is read, or it would have no entry. The process
    // id is compared too, because handle values repeat between processes.
    for (const HandleEntryEx& e : ReadHandleTable())
      if (e.UniqueProcessId == self && e.HandleValue == reinterpret_cast<ULONG_PTR>(f.get()))
        return static_cast<int32_t>(e.ObjectTypeIndex);
    return kObjectTypeFile;
  }();
  return number;
}

FileIdentity IdentityOf(HANDLE file) {
  FileIdentity id;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return id;
  id.VolumeSerial = info.dwVolumeSerialNumber;
  // The two 32-bit halves make one index: high 1 and low 2 give 4294967298.
  id.FileIndex = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.Known = true;
  return id;
}

// Names a duplicated handle. A file is named only when it is a disk file: the
// name query waits forever on some pipes.
void Describe(cProcess& process, HANDLE dup, std::wstring& type_name, std::wstring& name,
              FileIdentity& identity) {
  uintptr_t h = reinterpret_cast<uintptr_t>(dup);
  type_name = process.StingFromObjectType(h);
  // Cleared before the early return below, because CloseFileRemoteHandles passes in a copy of the
  // snapshot entry. Old values left there would make a handle value now reused for a pipe look
  // like the file.
  identity = {};
  name.clear();
  if (type_name == L"File") {
    if (GetFileType(dup) != FILE_TYPE_DISK) return;
    identity = IdentityOf(dup);
  }
  name = process.KObjectName(h);
}

class PlatformHandles : public ISystemHandleSource {
 public:
  // True means only that the handle could be duplicated; the name may be empty and the identity
  // unknown, so the caller still has to compare.
  bool Examine(int32_t process_id, uint64_t handle, FileIdentity& identity,
               std::wstring& name) override {
    cProcess& process = ProgramProcess();
    win::Handle dup(reinterpret_cast<HANDLE>(process.InheritObjectHandle(process_id, handle)));
    if (!dup) return false;
    std::wstring type_name;
    Describe(process, dup.get(), type_name, name, identity);
    return true;
  }
  FileIdentity IdentifyPath(const std::wstring& path) override {
    // Sharing everything lets the open succeed beside other users of the file, and backup
    // semantics let a directory be opened as well.
    win::FileHandle f(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return f ? IdentityOf(f.get()) : FileIdentity{};
  }
  int32_t CloseRemote(int32_t process_id, uint64_t handle) override {
    return ProgramProcess().RunRemoteObject(process_id, handle, 0);
  }
};

// A failed query counts as a different width. A 32-bit program on 64-bit Windows has self TRUE, so
// a 64-bit target with FALSE is refused.
bool SameBitness(HANDLE process) {
  BOOL self = FALSE, other = FALSE;
  if (!IsWow64Process(GetCurrentProcess(), &self) || !IsWow64Process(process, &other))
    return false;
  return self == other;
}

}  // namespace

std::shared_ptr<ISystemHandleSource> PlatformHandleSource() {
  return std::make_shared<PlatformHandles>();
}

SystemObjectList& ProgramSystemObjects() {
  static SystemObjectList list;
  static const bool registered = [] {
    // Swapping with a temporary gives the memory back, which clear need not do, and leaves the
    // list usable. The step is registered once, on first use.
    basCoreEngine::SetEngineReleaseStep(basCoreEngine::EngineReleaseStep::kSystemObjects,
                                        [] { SystemObjectList().swap(list); });
    return true;
  }();
  (void)registered;
  return list;
}

bool cProcess::ListSystemObjects(SystemObjectList& colSystemObjects, int32_t udeSystemObjectType,
                                 const std::wstring& strFile, int32_t lngProcessId) {
  return ListSystemObjectsEx(colSystemObjects, {udeSystemObjectType}, strFile, lngProcessId);
}

// Type -1 takes every type. Process id 0 means all processes except this one, while another id
// means that process alone. Without strFile every named object is kept, with it only handles to
// that file. After false the list may be partly filled, or still hold its old content if the
// failure came before the clear.
bool cProcess::ListSystemObjectsEx(SystemObjectList& colSystemObjects,
                                   const std::vector<int32_t>& udeSystemObjectTypes,
                                   const std::wstring& strFile, int32_t lngProcessId) {
  // Off for the walk and on again on every way out, a failed walk included.
  struct DebugPrivilegeOff {
    DebugPrivilegeOff() { basHelper2::EnableDebugPrivilege(false); }
    ~DebugPrivilegeOff() { basHelper2::EnableDebugPrivilege(true); }
  } privilege_off;
  try {
    std::wstring device = strFile.empty() ? std::wstring() : FileFuncs().GetNTDeviceFileName(strFile);
    FileIdentity file_identity = strFile.empty() ? FileIdentity{} : HandleSource().IdentifyPath(strFile);
    int32_t self = CurrentProcessID();
    colSystemObjects.clear();
    std::vector<int32_t> types = udeSystemObjectTypes;
    // Callers pass a fixed number for files, but the table carries the running system's own, so it
    // is swapped before comparing.
    for (int32_t& t : types)
      if (t == kObjectTypeFile) t = FileTypeNumber();
    // One open of each owner for the whole pass.
    std::unordered_map<ULONG_PTR, win::Handle> owners;
    for (const HandleEntryEx& e : ReadHandleTable()) {
      int32_t pid = static_cast<int32_t>(e.UniqueProcessId);
      if (lngProcessId != 0 ? pid != lngProcessId : pid == self) continue;
      for (int32_t t : types) {
        if (t != -1 && t != static_cast<int32_t>(e.ObjectTypeIndex)) continue;
        auto it = owners.find(e.UniqueProcessId);
        // A refused open is stored as an empty handle too, so a protected owner is tried once and
        // not again for each of its entries.
        if (it == owners.end())
          it = owners.emplace(e.UniqueProcessId,
                              win::Handle(OpenProcess(PROCESS_DUP_HANDLE, FALSE,
                                                      static_cast<DWORD>(pid))))
                   .first;
        if (!it->second) continue;
        HANDLE dup = nullptr;
        // Fails when the owner has closed the handle since the table was read; the entry is then
        // skipped.
        if (!DuplicateHandle(it->second.get(), reinterpret_cast<HANDLE>(e.HandleValue),
                             GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS))
          continue;
        // Closes the duplicate on every way out of this step, so the walk does not itself hold the
        // files open.
        win::Handle own(dup);
        cSystemObject o;
        Describe(*this, dup, o.ObjectTypeName, o.ObjectName, o.Identity);
        // Pipes and other non-disk files drop out in both cases, since Describe leaves them
        // without name or identity.
        bool taken = strFile.empty() ? !o.ObjectName.empty()
                                     : ObjectIsFile(o, file_identity, device, strFile);
        if (!taken) continue;
        o.MemoryAdrress = reinterpret_cast<uintptr_t>(e.Object);
        o.AccessFlags = static_cast<int32_t>(e.GrantedAccess);
        // The owner's value is stored, not the duplicate's, because a later Examine or CloseRemote
        // looks it up in the owner.
        o.ObjectHandle = e.HandleValue;
        o.ObjectType = static_cast<int32_t>(e.ObjectTypeIndex);
        o.ProcessID = pid;
        colSystemObjects.push_back(std::move(o));
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

// The caller owns the returned duplicate and must close it; 0 covers both an owner that cannot be
// opened and a handle that cannot be duplicated.
uintptr_t cProcess::InheritObjectHandle(int32_t lngProcessId, uint64_t lngHandle) {
  win::Handle owner(OpenProcess(PROCESS_DUP_HANDLE, FALSE, static_cast<DWORD>(lngProcessId)));
  if (!owner) return 0;
  HANDLE dup = nullptr;
  if (!DuplicateHandle(owner.get(), reinterpret_cast<HANDLE>(static_cast<uintptr_t>(lngHandle)),
                       GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return 0;
  return reinterpret_cast<uintptr_t>(dup);
}

std::wstring cProcess::KObjectName(uintptr_t handle) {
  auto query = Ntdll<QueryObjectFn>("NtQueryObject");
  if (!query) return {};
  // The text lands in this buffer behind its header, and a name too long for it makes the query
  // fail and comes back empty. The alignment suits the pointer read in place.
  alignas(8) unsigned char buf[4096];
  ULONG got = 0;
  if (query(reinterpret_cast<HANDLE>(handle), 1, buf, sizeof buf, &got) != 0) return {};
  const auto* s = reinterpret_cast<const CountedText*>(buf);
  if (s->Length < 1 || !s->Buffer) return {};
  // Two bytes make one character here: Length 10 gives five.
  std::wstring name(s->Buffer, s->Length / 2);
  return name.substr(0, name.find(L'\0'));
}

// Reads the reply just as KObjectName does, but for the type's name, which Describe compares with
// "File".
std::wstring cProcess::StingFromObjectType(uintptr_t handle) {
  auto query = Ntdll<QueryObjectFn>("NtQueryObject");
  if (!query) return {};
  alignas(8) unsigned char buf[4000];
  ULONG got = 0;
  if (query(reinterpret_cast<HANDLE>(handle), 2, buf, sizeof buf, &got) != 0) return {};
  const auto* s = reinterpret_cast<const CountedText*>(buf);
  if (s->Length < 1 || !s->Buffer) return {};
  std::wstring name(s->Buffer, s->Length / 2);
  return name.substr(0, name.find(L'\0'));
}

// Returns 0 when the query is unavailable or fails.
uint64_t cProcess::GetThreadStartAddress(uintptr_t ThreadHandle) {
  auto query = Ntdll<QueryThreadFn>("NtQueryInformationThread");
  PVOID start = nullptr;
  if (!query || query(reinterpret_cast<HANDLE>(ThreadHandle), 9, &start, sizeof start, nullptr) != 0)
    return 0;
  return reinterpret_cast<uintptr_t>(start);
}

int32_t cProcess::GetObjectCount(uintptr_t PObj) {
  auto query = Ntdll<QueryObjectFn>("NtQueryObject");
  // Basic information: attributes, granted access, handle count, pointer count, ...
  alignas(8) ULONG basic[14] = {};
  if (!query || query(reinterpret_cast<HANDLE>(PObj), 0, basic, sizeof basic, nullptr) != 0)
    return 0;
  // The handle count includes PObj itself, so a duplicate made only to ask adds one.
  return static_cast<int32_t>(basic[2]);
}

// Operation 0 closes handle lngObject in the process; operation 1 has the process call FreeLibrary
// on module lngObject. Returns 0 when done, 1 when the remote thread outlasts the wait, 2 when a
// step fails, 3 when the process cannot be opened and 4 for another operation.
int32_t cProcess::RunRemoteObject(int32_t lngProcessId, uint64_t lngObject, int32_t udeOperation) {
  if (udeOperation == 0) {
    // A handle is closed from here: no code runs in the other process.
    win::Handle owner(OpenProcess(PROCESS_DUP_HANDLE, FALSE, static_cast<DWORD>(lngProcessId)));
    if (!owner) return 3;
    HANDLE dup = nullptr;
    if (!DuplicateHandle(owner.get(), reinterpret_cast<HANDLE>(static_cast<uintptr_t>(lngObject)),
                         GetCurrentProcess(), &dup, 0, FALSE,
                         DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS))
      return 2;
    // The owner's handle is already gone; until this duplicate is closed too, our own process
    // would keep the object open.
    CloseHandle(dup);
    return 0;
  }
  if (udeOperation != 1) return 4;
  win::Handle target(OpenProcess(kRemoteThreadAccess, FALSE, static_cast<DWORD>(lngProcessId)));
  if (!target) return 3;
  // Our kernel32's address holds only in a process of our own width.
  if (!SameBitness(target.get())) return 2;
  HMODULE k32 = GetModuleHandleW(L"kernel32.dll");
  // FreeLibrary takes one pointer-sized argument, as a thread routine does, so it can be the
  // thread's start itself with the module as its parameter.
  auto start = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(k32, "FreeLibrary")));
  if (!start) return 2;
  win::Handle thread(CreateRemoteThread(target.get(), nullptr, 0, start,
                                        reinterpret_cast<LPVOID>(static_cast<uintptr_t>(lngObject)),
                                        0, nullptr));
  if (!thread) return 2;
  // 0 says nothing of FreeLibrary's own result, and a module loaded several times loses just one
  // reference.
  return WaitForSingleObject(thread.get(), kRemoteWaitMs) == WAIT_TIMEOUT ? 1 : 0;
}

int32_t cProcess::CloseProcessModuleHandles(const std::wstring& strPath,
                                            bool blnIgnoreSystemProcesses) {
  try {
    bool system_file = IsSystemProcess(strPath);
    bool own_file = IsOwnProgram(strPath);
    int32_t self = CurrentProcessID();
    for (const cProcessInfo& p : GetProcessList(false)) {
      if (p.lngProcessId == 0) continue;
      bool runs_it = text::EqualsNoCase(p.strFileName, strPath);
      // With the flag set only processes running strPath get past here, and none when it is a
      // system file or our own program; modules are then never unloaded.
      if (blnIgnoreSystemProcesses && (!runs_it || own_file || system_file)) continue;
      if (runs_it) {
        if (!own_file && !system_file) KillProcessEx(strPath);
        // The program's own image cannot be unloaded like a library, so a process running the file
        // never reaches the module pass.
        continue;
      }
      if (p.lngProcessId == self) continue;
      int32_t memory = 0;
      for (const cProcessModuleInfo& m : GetProcessModules(p.lngProcessId, memory, 1024))
        if (text::EqualsNoCase(m.strFileName, strPath))
          RunRemoteObject(p.lngProcessId, m.lngProcessModuleID, 1);
    }
    return 0;
  } catch (...) {
    basCoreEngine::LogCaught(L"(CloseProcessModuleHandles)", basHelper2::IsInIDE());
    return 1;
  }
}

int32_t cProcess::CloseProcessHandles(const std::wstring& strFile,
                                      const SystemObjectList& colSystemObjects) {
  // The flag limits this pass to ending programs that run strFile; libraries stay loaded. It comes
  // first, so handles those programs held may be gone before the snapshot is worked through.
  int32_t modules = CloseProcessModuleHandles(strFile, true);
  if (modules == 2) return 2;
  // The codes change meaning here: a closed handle (0) becomes 2, no match or a refused close
  // becomes 1, and a file that is not local or an owner that cannot be opened (3) becomes 0.
  switch (CloseFileRemoteHandles(colSystemObjects, strFile)) {
    case 0: return 2;
    case 1:
    case 2: return 1;
    case 3: return 0;
    default: return modules;
  }
}
