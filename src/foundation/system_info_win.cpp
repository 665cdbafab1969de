// The platform headers need windows.h first.
// clang-format off
#include <windows.h>
#include <lm.h>
#include <winnetwk.h>
// clang-format on

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/registry_win.h"
#include "foundation/system_info.h"
#include "foundation/win_handles.h"
#include "foundation/text_helpers.h"

namespace {

std::wstring UpToNul(const wchar_t* buf, size_t size) {
  return std::wstring(buf, wcsnlen(buf, size));
}

}  // namespace

// ---- cSystem ----

std::wstring cSystem::NTUser() {
  wchar_t buf[256] = {};
  DWORD len = 255;
  WNetGetUserW(nullptr, buf, &len);  // a failure leaves what is there (normally nothing)
  std::wstring r(buf, 255);
  std::erase(r, L'\0');
  return basHelper2::TrimBlanks(r);
}

std::wstring cSystem::CurrentLogonUser() {
  wchar_t buf[257] = {};
  DWORD len = 256;
  if (!GetUserNameW(buf, &len)) return {};
  return basHelper2::TrimBlanks(UpToNul(buf, 256));
}

std::wstring cSystem::CurrentComputerName() {
  wchar_t buf[1025] = {};
  DWORD len = 1024;
  if (!GetComputerNameW(buf, &len)) return {};
  return UpToNul(buf, 1024);
}

bool cSystem::IsAdmin() {
  using IsNTAdminFn = BOOL(WINAPI*)(DWORD, DWORD*);
  win::Module advpack(LoadLibraryW(L"advpack.dll"));
  if (advpack) {
    auto fn = reinterpret_cast<IsNTAdminFn>(
        reinterpret_cast<void*>(GetProcAddress(advpack.get(), "IsNTAdmin")));
    if (fn) return fn(0, nullptr) != 0;
  }
  // Without the advanced-pack library: membership of the administrators group.
  return regwin::IsAdministratorsMember();
}

bool cSystem::IsNT() { return SystemPaths().IsWinNT; }

bool cSystem::IsAdminOrNotNT() {
  bool admin = IsAdmin();
  return !IsNT() || admin;
}

bool cSystem::IsInDomain() { return !UserDomain().empty(); }

std::wstring cSystem::UserDomain() { return os::GetEnv(L"USERDOMAIN"); }

std::wstring cSystem::GetUserDomain() {
  LPBYTE buf = nullptr;
  if (NetWkstaGetInfo(nullptr, 101, &buf) != NERR_Success || !buf) {
    if (buf) NetApiBufferFree(buf);
    return {};
  }
  // The group name is kept whole (a name in Chinese would not survive a byte-wise copy).
  const auto* info = reinterpret_cast<const WKSTA_INFO_101*>(buf);
  std::wstring r = info->wki101_langroup ? UpToNul(info->wki101_langroup, 256) : std::wstring();
  NetApiBufferFree(buf);
  return r;
}

// ---- cLastDllError ----

cLastDllError::cLastDllError() : number_(GetLastError()) {}

void cLastDllError::SetLibraryName(std::wstring_view libName) {
  library_ = std::wstring(libName);
  description_.clear();
}

const std::wstring& cLastDllError::Description() {
  if (description_.empty()) description_ = basHelper2::TrimBlanks(GetErrorMessage(number_));
  return description_;
}

std::wstring cLastDllError::GetErrorMessage(const uint32_t& code) {
  constexpr DWORD kSize = 1024;
  std::wstring buf(kSize, L' ');
  // Inserts are never filled in: there is no argument list to take them from.
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  win::Module module;
  if (!library_.empty()) {
    // Only the message table is needed; the library's code is not run.
    module.reset(LoadLibraryExW(library_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (module) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  }
  DWORD n = FormatMessageW(flags, module.get(), code, 0, buf.data(), kSize, nullptr);
  if (n == 0) return std::wstring(kSize, L' ');
  size_t nul = buf.find(L'\0');
  if (nul != std::wstring::npos) buf.resize(nul);
  return buf;
}

void cLastDllError::RaiseError(std::wstring_view, std::wstring_view, int32_t) {
  std::wstring d = Description();
  throw errors::KorvantaError(static_cast<int32_t>(number_), d);
}

void cLastDllError::SetErrorNumber(uint32_t code) {
  SetLastError(code);
  number_ = code;
  description_.clear();
}

// ---- mUtility ----

namespace mUtility {

std::wstring GetSystemMessageText(uint32_t error_number) {
  wchar_t buf[256] = {};
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error_number, 0, buf, 256, nullptr);
  return std::wstring(buf, std::min<DWORD>(n, 256));
}

}  // namespace mUtility
