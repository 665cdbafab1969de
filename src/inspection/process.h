// cProcess: the program's view of the running processes (listing side): the
// process list, the modules, threads and drivers, look-ups by id or path, and
// the per-process CPU counters of the extended list.
//
// Lists are snapshots built fresh on every call. Addresses and sizes are
// 64-bit: a 64-bit program loads above 4 GB (0x140000000 is common).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "inspection/pdh_query.h"
#include "inspection/system_object.h"

// A list whose items may also be found by a text key (the decimal process id
// for process lists). Keys compare without regard to case.
template <typename T>
class KeyedList {
 public:
  // False, and nothing added, when the key is already taken.
  bool Add(T item, const std::wstring& key = {}) {
    if (!key.empty()) {
      if (!keys_.emplace(Fold(key), items_.size()).second) return false;
    }
    items_.push_back(std::move(item));
    return true;
  }
  const T* Find(const std::wstring& key) const {
    auto it = keys_.find(Fold(key));
    return it == keys_.end() ? nullptr : &items_[it->second];
  }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const T& operator[](size_t i) const { return items_[i]; }
  T& operator[](size_t i) { return items_[i]; }
  typename std::vector<T>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<T>::const_iterator end() const { return items_.end(); }

 private:
  static std::wstring Fold(const std::wstring& key);
  std::vector<T> items_;
  std::unordered_map<std::wstring, size_t> keys_;
};

struct cProcessInfo {
  int32_t lngProcessId = 0;
  int32_t lngParentID = 0;
  int32_t lngThreads = 0;
  std::wstring strFileName;  // "Idle" for id 0, "System" for id 4 when unreadable
  std::wstring strBaseName;
  int32_t lngMemorySize = 0;  // working set in KB
  int32_t udeProcessPriority = 0;
  double dblUserTime = 0;    // milliseconds (extended list)
  double dblKernelTime = 0;  // milliseconds (extended list)
  double dteCreationTime = 0;  // local Date (extended list)
  double dteExitTime = 0;      // local Date (extended list)
  uint64_t lngBaseLoadAddress = 0;
  uint64_t lngSizeOfImage = 0;
  uint64_t lngEntryPoint = 0;
  // Low 32 bits of the platform's I/O counters (extended list).
  int32_t lngReadOperationCount = 0;
  int32_t lngWriteOperationCount = 0;
  int32_t lngOtherOperationCount = 0;
  int32_t lngReadTransferCount = 0;
  int32_t lngWriteTransferCount = 0;
  int32_t lngOtherTransferCount = 0;
  std::wstring strFullCommandLine;   // extended list
  std::wstring strShortCommandLine;  // extended list: the arguments after the program
  std::wstring strAccountName;       // extended list
  int32_t lngPerformanceCounterIndex = -1;
  std::wstring strCPU;  // for the caller; the lists leave it empty
};

struct cProcessModuleInfo {
  int32_t lngProcessId = 0;
  uint64_t lngProcessModuleID = 0;  // the module handle (its load address)
  std::wstring strFileName;
  std::wstring strBaseName;
  uint64_t lngBaseOfDll = 0;
  uint64_t lngSizeOfImage = 0;
  uint64_t lngEntryPoint = 0;
};

struct cProcessThreadInfo {
  int32_t lngThreadID = 0;
  int32_t lngSize = 0;
  int32_t lngUsage = 0;
  int32_t lngOwnerProcessID = 0;
  int32_t lngBasePriority = 0;
  int32_t lngDeltaPriority = 0;
  int32_t lngFlags = 0;
};

struct cDeviceDriverInfo {
  uint64_t lngLoadAddress = 0;
  std::wstring strDriverName;
  std::wstring strDriverPath;
};

// One entry of the CPU counters' instance-name table.
struct cProcessCPU {
  std::wstring strKey;   // a process base name
  int32_t lngCount = 0;  // processes of that base name before the latest one
};

using ProcessList = KeyedList<cProcessInfo>;
using ProcessModuleList = std::vector<cProcessModuleInfo>;

class cProcess {
 public:
  // Performance-name indices of the process object and its processor-time counter.
  static constexpr uint32_t kProcessObjectIndex = 230;
  static constexpr uint32_t kProcessorTimeIndex = 6;

  // The platform's performance counters and other processes' handles unless
  // given others.
  explicit cProcess(std::shared_ptr<IPdhApi> pdh = PlatformPdh(),
                    std::shared_ptr<ISystemHandleSource> handles = PlatformHandleSource());
  ~cProcess();
  cProcess(const cProcess&) = delete;
  cProcess& operator=(const cProcess&) = delete;

#ifdef _WIN32
  ProcessList GetProcessList(bool blnExtendedInfo);
  ProcessList GetProcessListNT(bool blnExtenedInfo);
  ProcessList GetProcessList9x();
  ProcessModuleList GetProcessModules(int32_t lngProcessId, int32_t& lngMemorySize,
                                      int32_t lngLimit);
  ProcessModuleList GetProcessModulesNT(int32_t lngProcessId, int32_t& lngMemorySize,
                                        int32_t& udeProcessPriority, int32_t lngLimit);
  ProcessModuleList GetProcessModules9X(int32_t lngProcessId, int32_t& lngMemorySize,
                                        int32_t& udeProcessPriority, int32_t lngLimit);
  std::vector<cProcessThreadInfo> GetProcessThreads(int32_t lngProcessId);
  std::vector<cDeviceDriverInfo> GetDeviceDrivers();
  // Path of the first module, or "SYSTEM".
  std::wstring GetProcessPathByPID(int32_t PID);
  std::wstring GetProcessFile(int32_t lngProcessId);
  // Id of the first process with that path or file name, 0 when none.
  int32_t GetProcessIDEx(const std::wstring& strProcess);
  int32_t GetProcessIDByWindow(uintptr_t hwnd);
  uintptr_t CurrentProcess() const;
  uintptr_t CurrentThread() const;
#endif
  int32_t CurrentProcessID() const;

  // --- Process control ---
#ifdef _WIN32
  // Terminates with exit code 0; true when the termination call succeeded.
  bool KillProcessById(int32_t lngProcessId);
  // Every process whose file-name part matches (Tool Help list); the last
  // termination's result, false when none matched.
  bool KillProcess(const std::wstring& strProcessName);
  // Every process whose path or file-name part matches; never a system file
  // (IsSystemProcess) nor this program.
  bool KillProcessEx(const std::wstring& strProcess);
  // Every process with exactly this path: 2 the last termination succeeded, 1
  // it failed (or the member failed), 0 nothing matched or safe mode.
  int32_t SearchFileInProcessesAndKill(const std::wstring& strPath);
  bool ThreadSuspend(int32_t lThread);
  bool ThreadResume(int32_t lThread);
  // Without force the exit code is the thread's current one (259 while it runs).
  bool ThreadTerminate(int32_t lThread, bool blnForce);
  int32_t GetThreadPriorityEx(int32_t lThread);  // 0 for id 0 or unopenable, -99 unreadable
  bool SetThreadPriorityEx(int32_t lThread, int32_t udeLevel);
  int32_t GetProcessPriority(uintptr_t lngProcessInstance);
  void SetProcessPriority(uintptr_t lngThreadInstance, int32_t lngProcessInstance,
                          int32_t lngPriority);
  // Trims the working set of a process handle (0 = the own process).
  void RecycleMemoryEx(uintptr_t hProcess);
  // True for this program's own file (case ignored).
  static bool IsOwnProgram(const std::wstring& strPath);
#endif
  // --- System handles and freeing held files ---
#ifdef _WIN32
  // As ListSystemObjectsEx with one type.
  bool ListSystemObjects(SystemObjectList& colSystemObjects, int32_t udeSystemObjectType,
                         const std::wstring& strFile, int32_t lngProcessId);
  // Every handle of the given types (-1 every type; kObjectTypeFile the files)
  // in the given process (0: every process but this one), named, and for a
  // file filter only those of that file. The debug privilege is off meanwhile.
  bool ListSystemObjectsEx(SystemObjectList& colSystemObjects,
                           const std::vector<int32_t>& udeSystemObjectTypes,
                           const std::wstring& strFile, int32_t lngProcessId);
  // A duplicate in the own process (0 on failure); the caller closes it.
  uintptr_t InheritObjectHandle(int32_t lngProcessId, uint64_t lngHandle);
  std::wstring KObjectName(uintptr_t handle);
  std::wstring StingFromObjectType(uintptr_t handle);
  uint64_t GetThreadStartAddress(uintptr_t ThreadHandle);
  // The handle count of the object's basic information (0 when unreadable).
  int32_t GetObjectCount(uintptr_t PObj);
  // 0 done in time, 1 still running after 2000 ms, 2 not done, 3 the process
  // could not be opened, 4 unknown operation (0 close a handle, 1 unload a module).
  int32_t RunRemoteObject(int32_t lngProcessId, uint64_t lngObject, int32_t udeOperation);
  int32_t CloseProcessModuleHandles(const std::wstring& strPath, bool blnIgnoreSystemProcesses);
  // 2 when the file was freed, else 1 or 0.
  int32_t CloseProcessHandles(const std::wstring& strFile,
                              const SystemObjectList& colSystemObjects);
#endif
  // 3 not a local path; 1 no handle matched; else the code of the last close
  // (0 closed). A handle whose value now names another file is left alone.
  int32_t CloseFileRemoteHandles(const SystemObjectList& colSystemObjects,
                                 const std::wstring& strFile);
  ISystemHandleSource& HandleSource() { return *handles_; }

  // Whether the program runs in safe mode (set by the start-up; off by default).
  static void SetSafeModeQuery(std::function<bool()> query);
  static bool InSafeMode();
  // True for the System folder's winlogon, smss, csrss, services and lsass and
  // the Windows folder's explorer (case ignored).
  static bool IsSystemProcess(const std::wstring& strProcess);

  // Trims the working set of the process (the own process for id 0). A no-op
  // where the platform has no working set.
  void RecycleMemory(int32_t lngProcessId);

  // Position of the first match in Arr; -1 none; -2 when Arr is no array (null).
  // FindExact compares exactly; else FindPartial matches "*" + ToFind + "*"
  // with wildcards, lower-cased; else the lower-cased texts are compared.
  static int32_t ArraySearch(const std::vector<std::wstring>* Arr, const std::wstring& ToFind,
                             bool FindExact, bool FindPartial);
  // "0x" and 8 upper-case hexadecimal digits of the value as a 32-bit integer.
  static std::wstring ConvertHex(int64_t xvntPassed);
  static std::wstring ConvertHex(const std::wstring& xvntPassed);

  // The arguments after the program path in a command line: from position
  // len + 4 after a leading quote, else len + 2, len being the length of the
  // program path without a "\??\"-style prefix.
  static std::wstring ShortCommandLine(const std::wstring& full, const std::wstring& fileName);
  // GetProcessIDEx's test of one entry: the base name when exactly one of the
  // two texts holds a backslash, else the whole path; case ignored.
  static bool ProcessMatches(const cProcessInfo& entry, const std::wstring& strProcess);

  // --- CPU counters ---
  // A new instance-name table and a new counter query (start of an extended list).
  void StartCpuCounters();
  // Adds the CPU counter of a process by its file path; its position, or -1.
  int32_t AddCpuCounter(const std::wstring& strFileName);
  // The instance name the next process with this file would get, and records it.
  std::wstring NextInstanceName(const std::wstring& strFileName);
  void CollectPerformanceCounters();
  // Usage with two decimals (cut, not rounded) and "%"; empty without a value.
  std::wstring GetPerformanceCounter(int32_t lngIndex);
  // Cuts a counter text to two decimals and makes sure it ends in "%".
  static std::wstring CpuText(const std::wstring& counterText);
  cPDHQuery* CounterQuery() { return query_.get(); }

 private:
  std::shared_ptr<IPdhApi> pdh_;
  std::shared_ptr<ISystemHandleSource> handles_;
  std::unique_ptr<cPDHQuery> query_;
  std::map<std::wstring, cProcessCPU> instances_;  // keyed by lower-cased base name
};

// The program-wide process object, made on first use.
cProcess& ProgramProcess();
