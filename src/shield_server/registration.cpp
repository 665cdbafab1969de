/*
 * Writes and removes the keys under HKEY_CLASSES_ROOT through which COM finds this program's
 * classes and type library. Registering starts with the library, then takes the classes one by
 * one, and returns at the first failure with the earlier keys left in place. Removal goes the
 * other way about: it carries on past failures so that as much as possible goes, and reports one
 * of them at the end. Both walk the same class table and build their key names alike, so a change
 * to a name has to reach both.
 */
#include "shield_server/registration.h"

#include <oleauto.h>

#include <string>

#include "foundation/os.h"
#include "foundation/win_handles.h"
#include "shield_server/server_module.h"
#include "shield_server/shield_interfaces.h"

namespace shield {
namespace {

struct ServerClass {
  const GUID& clsid;
  const wchar_t* name;
};

const ServerClass kClasses[] = {
    {CLSID_AsyncClass, L"AsyncClass"},
    {CLSID_cSystemMonitor, L"cSystemMonitor"},
    {CLSID_ICallBackInterface, L"ICallBackInterface"},
};

// Creates the key path below HKEY_CLASSES_ROOT and sets its default value.
LSTATUS SetDefault(const std::wstring& path, const std::wstring& value,
                   const wchar_t* name = nullptr) {
  win::RegKey key;
  LSTATUS s = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              key.put(), nullptr);
  if (s != ERROR_SUCCESS) return s;
  // The size is in bytes and counts the closing null: "1.0" is stored as (3 + 1) * 2 = 8 bytes. A
  // null `name` addresses the key's default value.
  return RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Follows the pointer size of this build; registration and removal must agree on it, since the
// library is entered per platform.
constexpr SYSKIND kSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;

}  // namespace

HRESULT RegisterServer() {
  const std::wstring path = os::ProgramFilePath();
  if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
  win::ComPtr<ITypeLib> lib;
  // Registers the library and its dual interfaces and dispinterfaces, which
  // the automation marshaller then carries between apartments.
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, lib.put());
  if (FAILED(hr)) return hr;
  // Quoted because COM runs this value as a command line, where a path with spaces could otherwise
  // be split; the type library entry takes the bare path.
  const std::wstring server = L"\"" + path + L"\"";
  const std::wstring libid = GuidText(LIBID_KorvantaShield);
  // The automation marshaller looks the library up for the neutral locale;
  // the library itself is registered under its own locale 0x0409.
  const std::wstring neutral = L"TypeLib\\" + libid + L"\\1.0\\0\\" +
                               (kSysKind == SYS_WIN64 ? L"win64" : L"win32");
  if (LSTATUS s = SetDefault(neutral, path); s != ERROR_SUCCESS) return HRESULT_FROM_WIN32(s);
  for (const ServerClass& c : kClasses) {
    const std::wstring clsid = GuidText(c.clsid);
    const std::wstring prog_id = std::wstring(kLibraryName) + L"." + c.name;
    const std::wstring key = L"CLSID\\" + clsid;
    LSTATUS s = SetDefault(key, prog_id);
    // Each step runs only while `s` is still a success, so the first error is the one returned
    // below.
    if (s == ERROR_SUCCESS) s = SetDefault(key + L"\\LocalServer32", server);
    if (s == ERROR_SUCCESS) s = SetDefault(key + L"\\ProgID", prog_id);
    if (s == ERROR_SUCCESS) s = SetDefault(key + L"\\TypeLib", libid);
    if (s == ERROR_SUCCESS) s = SetDefault(key + L"\\Version", L"1.0");
    if (s == ERROR_SUCCESS) s = SetDefault(key + L"\\Programmable", L"");
    if (s == ERROR_SUCCESS) s = SetDefault(prog_id, prog_id);
    if (s == ERROR_SUCCESS) s = SetDefault(prog_id + L"\\CLSID", clsid);
    if (s != ERROR_SUCCESS) return HRESULT_FROM_WIN32(s);
  }
  return S_OK;
}

HRESULT UnregisterServer() {
  HRESULT result = S_OK;
  for (const ServerClass& c : kClasses) {
    const std::wstring prog_id = std::wstring(kLibraryName) + L"." + c.name;
    for (const std::wstring& key : {L"CLSID\\" + GuidText(c.clsid), prog_id}) {
      LSTATUS s = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
      // A missing key counts as removed. Another error is noted without ending the loop, and a
      // later one replaces it.
      if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND) result = HRESULT_FROM_WIN32(s);
    }
  }
  // Also removes the interfaces' entries; then the neutral locale's key goes.
  HRESULT hr = UnRegisterTypeLib(LIBID_KorvantaShield, 1, 0, 0x0409, kSysKind);
  // A library that is not registered, or whose entries cannot be reached, is passed over here;
  // other errors count only if no class key failed before.
  if (FAILED(hr) && hr != TYPE_E_REGISTRYACCESS && hr != TYPE_E_LIBNOTREGISTERED &&
      SUCCEEDED(result))
    result = hr;
  const std::wstring lib_key = L"TypeLib\\" + GuidText(LIBID_KorvantaShield);
  // Takes the whole library key, with every version and locale below it.
  LSTATUS s = RegDeleteTreeW(HKEY_CLASSES_ROOT, lib_key.c_str());
  if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND && SUCCEEDED(result))
    result = HRESULT_FROM_WIN32(s);
  return result;
}

}  // namespace shield
