/*
 * Loads unrar.dll at run time and hands out its functions by name. Bind runs Load on the first
 * call and keeps the outcome in one process-wide Bound, so later calls copy the stored function
 * table or repeat the stored error. Bind and SetMaxWindowMB share that record under one mutex and
 * may come in either order.
 */
#include <windows.h>
#include <imagehlp.h>

#include <mutex>

#include "foundation/program_folders.h"
#include "readers/rar/rar_binding.h"

namespace basUnRarBinding {
namespace {

template <typename Fn>
bool BindOne(HMODULE module, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return out != nullptr;
}

struct Bound {
  bool tried = false;
  bool ok = false;
  std::wstring error;
  UnRarFunctions fns;
  RARSetMaxWindowFn set_max_window = nullptr;
  uint32_t max_window_mb = 0;  // 0: the library's default
};

std::mutex& BoundLock() {
  static std::mutex lock;
  return lock;
}

Bound& TheBound() {
  static Bound bound;
  return bound;
}

void Load(Bound& b) {
  const std::wstring& system = SystemPaths().SystemFolder;
  const std::wstring candidates[2] = {basHelper2::GetAppFolder() + L"unrar.dll",
                                      system.empty() ? std::wstring() : system + L"unrar.dll"};
  HMODULE module = nullptr;
  for (const std::wstring& path : candidates) {
    // An empty path stands for an unknown system folder and is skipped. A file that exists but
    // fails to load also moves on to the next candidate.
    if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    module = LoadLibraryW(path.c_str());
    if (module) break;
  }
  if (!module) {
    b.error = L"File not found: unrar.dll";
    return;
  }
  RARLayoutIdentityFn identity = nullptr;
  // Checked before the other functions are bound: a library without the identity function, or with
  // another value, may lay out our records differently.
  if (!BindOne(module, "RARLayoutIdentity", identity) ||
      identity() != unrar_api::kLayoutIdentity) {
    FreeLibrary(module);
    b.error = L"unrar.dll has an unknown record layout";
    return;
  }
  UnRarFunctions& f = b.fns;
  if (!BindOne(module, "RAROpenArchive", f.OpenArchive) ||
      !BindOne(module, "RARCloseArchive", f.CloseArchive) ||
      !BindOne(module, "RARReadHeaderEx", f.ReadHeaderEx) ||
      !BindOne(module, "RARProcessFile", f.ProcessFile) ||
      !BindOne(module, "RARSetPassword", f.SetPassword) ||
      !BindOne(module, "RARSetChangeVolProc", f.SetChangeVolProc)) {
    FreeLibrary(module);
    b.fns = UnRarFunctions{};
    b.error = L"Entry point not found in unrar.dll";
    return;
  }
  // The module stays loaded for the life of the process.
  b.ok = true;
  // This function is optional, so its absence leaves ok true. A cap set before binding is handed
  // over here.
  if (BindOne(module, "RARSetMaxWindow", b.set_max_window) && b.max_window_mb != 0)
    b.set_max_window(b.max_window_mb);
}

}  // namespace

bool Bind(UnRarFunctions& out, std::wstring& error) {
  std::lock_guard<std::mutex> guard(BoundLock());
  Bound& bound = TheBound();
  // tried is set before Load, so a failed load is not attempted again in this process.
  if (!bound.tried) {
    bound.tried = true;
    Load(bound);
  }
  out = bound.fns;
  error = bound.error;
  return bound.ok;
}

void SetMaxWindowMB(uint32_t megabytes) {
  std::lock_guard<std::mutex> guard(BoundLock());
  Bound& bound = TheBound();
  bound.max_window_mb = megabytes;
  if (bound.set_max_window) bound.set_max_window(megabytes);
}

bool MakeDirectoryPath(const std::string& ansi_path) {
  return MakeSureDirectoryPathExists(ansi_path.c_str()) != FALSE;
}

}  // namespace basUnRarBinding
