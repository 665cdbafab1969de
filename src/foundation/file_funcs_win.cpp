// The members of cFileFuncs that only the Windows platform has.
// The platform headers need windows.h first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <vector>

#include "foundation/file_funcs.h"
#include "foundation/privilege.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"

namespace {

std::wstring Z(std::wstring_view s) { return std::wstring(s); }

std::wstring StripTrailingBackslashes(std::wstring s) {
  while (s.size() > 1 && s.back() == L'\\') s.pop_back();
  return s;
}

std::wstring WindowsFolder(UINT(WINAPI* get)(LPWSTR, UINT)) {
  wchar_t buf[MAX_PATH + 1] = {};
  UINT n = get(buf, MAX_PATH);
  if (n == 0 || n > MAX_PATH) return {};
  return StripTrailingBackslashes(buf);
}

// A drive root or the share root of a network path: deleting with a pattern there
// would reach the whole volume.
bool IsRoot(const std::wstring& folder) {
  if (folder.size() <= 3 && folder.size() >= 2 && folder[1] == L':') return true;
  if (folder == L"\\" || folder.empty()) return true;
  if (folder.rfind(L"\\\\", 0) == 0) {
    size_t parts = 0, at = 2;
    while (at < folder.size()) {
      size_t next = folder.find(L'\\', at);
      if (next == std::wstring::npos) next = folder.size();
      if (next > at) ++parts;
      at = next + 1;
    }
    return parts <= 2;
  }
  return false;
}

// The silent shell delete must never take a whole drive or the system with it.
bool IsProtectedDeleteTarget(std::wstring_view path) {
  std::wstring p = Z(path);
  size_t a = p.find_first_not_of(L' ');
  if (a == std::wstring::npos) return true;
  p = p.substr(a, p.find_last_not_of(L' ') - a + 1);

  wchar_t full[4096] = {};
  DWORD n = GetFullPathNameW(p.c_str(), 4096, full, nullptr);
  if (n == 0 || n >= 4096) return true;
  std::wstring target = StripTrailingBackslashes(full);
  if (IsRoot(target)) return true;
  // A pattern works inside its folder: judge that folder.
  size_t slash = target.rfind(L'\\');
  if (slash != std::wstring::npos && target.find_first_of(L"*?", slash) != std::wstring::npos) {
    target = StripTrailingBackslashes(target.substr(0, slash + 1));
    if (IsRoot(target)) return true;
  }
  for (auto* get : {&GetWindowsDirectoryW, &GetSystemDirectoryW, &GetSystemWow64DirectoryW}) {
    std::wstring f = WindowsFolder(get);
    if (!f.empty() && text::EqualsNoCase(f, target)) return true;
  }
  return false;
}

}  // namespace

bool cFileFuncs::CopySecurity(std::wstring_view source, std::wstring_view target) {
  constexpr SECURITY_INFORMATION kInfo =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  constexpr int kOrder[] = {kPrivilegeBackup, kPrivilegeTakeOwnership, kPrivilegeRestore};
  cPrivilege privilege;
  for (int p : kOrder) privilege.EnablePrivilege(p, true);
  bool ok = false;
  std::wstring src = Z(source), tgt = Z(target);
  DWORD needed = 0;
  GetFileSecurityW(src.c_str(), kInfo, nullptr, 0, &needed);
  if (needed > 0) {
    std::vector<uint8_t> sd(needed);
    if (GetFileSecurityW(src.c_str(), kInfo, sd.data(), needed, &needed))
      ok = SetFileSecurityW(tgt.c_str(), kInfo, sd.data()) != 0;
  }
  for (int p : kOrder) privilege.EnablePrivilege(p, false);
  return ok;
}

std::vector<std::wstring> cFileFuncs::GetAllSFCFiles() {
  struct ProtectedFileData {
    wchar_t FileName[MAX_PATH];
    DWORD FileNumber;
  };
  using NextFn = BOOL(WINAPI*)(HANDLE, ProtectedFileData*);
  std::vector<std::wstring> files;
  win::Module sfc(LoadLibraryW(L"sfc.dll"));
  if (!sfc) return files;
  auto next = reinterpret_cast<NextFn>(
      reinterpret_cast<void*>(GetProcAddress(sfc.get(), "SfcGetNextProtectedFile")));
  if (!next) return files;
  ProtectedFileData data{};
  // The system's list has a few thousand entries; the bound only guards the loop.
  while (files.size() < 200000 && next(nullptr, &data))
    files.emplace_back(data.FileName, wcsnlen(data.FileName, MAX_PATH));
  return files;
}

bool cFileFuncs::DeleteAll(std::wstring_view path, bool to_recycle_bin, bool ask) {
  // One item only: a NUL inside the text would start a second item.
  std::wstring_view item = path.substr(0, path.find(L'\0'));
  if (IsProtectedDeleteTarget(item)) return false;
  std::wstring from(item);
  from.push_back(L'\0');  // the list ends with a double NUL
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  if (!ask) op.fFlags |= FOF_SILENT | FOF_NOCONFIRMATION;
  if (to_recycle_bin) op.fFlags |= FOF_ALLOWUNDO;
  return SHFileOperationW(&op) == 0;
}

std::wstring cFileFuncs::GetShortPath(std::wstring_view path) {
  wchar_t buf[256] = {};
  DWORD n = GetShortPathNameW(Z(path).c_str(), buf, 255);
  if (n == 0 || n >= 255) return Z(path);
  return std::wstring(buf, wcsnlen(buf, 255));
}

std::wstring cFileFuncs::GetLongPath(std::wstring_view path) {
  wchar_t buf[261] = {};
  DWORD n = GetLongPathNameW(Z(path).c_str(), buf, 260);
  if (n == 0 || n >= 260) return Z(path);
  return std::wstring(buf, wcsnlen(buf, 260));
}

// The Windows folder as start-up took it, without its trailing backslash.
std::wstring cFileFuncs::GetWindowsPath() { return SystemPaths().WindowsFolderNoSlash; }

void cFileFuncs::ShellOpenFile(std::wstring_view file) {
  ShellExecuteW(nullptr, L"Open", Z(file).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
