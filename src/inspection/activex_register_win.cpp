#include <windows.h>

#include <memory>

#include "foundation/error_log.h"
#include "foundation/text_codec.h"
#include "inspection/activex_register.h"

namespace {

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

// What the worker needs; it owns one reference to the library of its own, so
// a worker that outlives the caller's wait still runs inside a loaded library.
struct WorkerTask {
  HMODULE module = nullptr;
  EntryPoint entry = nullptr;
};

// A real thread procedure: the entry has no thread-start signature (on i686
// its calling convention does not take the parameter a thread start gets).
DWORD WINAPI RunEntry(void* parameter) {
  std::unique_ptr<WorkerTask> task(static_cast<WorkerTask*>(parameter));
  task->entry();  // its answer is not examined: returning in time is the outcome
  FreeLibrary(task->module);
  return 0;
}

}  // namespace

int32_t cActiveXRegister::Register(std::wstring_view strFile) {
  return Run(strFile, "DllRegisterServer", kRegistered, kRegisterTimedOut);
}

int32_t cActiveXRegister::UnRegister(std::wstring_view strFile) {
  return Run(strFile, "DllUnregisterServer", kUnregistered, kUnregisterTimedOut);
}

int32_t cActiveXRegister::Run(std::wstring_view file, const char* entry_name, int32_t done,
                              int32_t timed_out) {
  if (file.empty()) return kEmptyName;
  int32_t result = kNoWorker;
  HMODULE module = nullptr;
  HANDLE thread = nullptr;
  try {
    const std::string name = text::ToAnsi(file);
    module = LoadLibraryA(name.c_str());
    if (!module) {
      result = kLoadFailed;
    } else if (auto entry = reinterpret_cast<EntryPoint>(
                   reinterpret_cast<void*>(GetProcAddress(module, entry_name)));
               !entry) {
      result = kNoEntry;
    } else {
      auto task = std::make_unique<WorkerTask>();
      task->entry = entry;
      // The worker's own reference, released by the worker when the entry returns.
      task->module = LoadLibraryA(name.c_str());
      if (task->module) {
        DWORD thread_id = 0;
        thread = CreateThread(nullptr, 0, RunEntry, task.get(), 0, &thread_id);
        if (thread) {
          task.release();  // the worker owns it now
          result =
              WaitForSingleObject(thread, kWaitMilliseconds) == WAIT_OBJECT_0 ? done : timed_out;
        } else {
          FreeLibrary(task->module);
        }
      }
    }
  } catch (const errors::KorvantaError& e) {
    result = e.number() ? e.number() : errors::kInvalidCall;
  } catch (...) {
    result = errors::kOutOfMemory;
  }
  if (thread) CloseHandle(thread);
  if (module) FreeLibrary(module);
  return result;
}

namespace basHelper {

bool RegisterActiveXFile(std::wstring_view strFile) {
  cActiveXRegister reg;
  return reg.Register(strFile) == cActiveXRegister::kRegistered;
}

}  // namespace basHelper
