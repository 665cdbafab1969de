// A test library for self-registration (see CMakeLists.txt for the variants).
#include <windows.h>

namespace {

// The class the writing variant registers under HKEY_CLASSES_ROOT.
const wchar_t kTestClass[] = L"CLSID\\{6B1F0A3E-5C2D-4E8F-9A7B-1C2D3E4F5A60}";

HMODULE g_module = nullptr;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

#ifdef REG_DLL_PLAIN
extern "C" int RegDllPlainAnswer() { return 42; }
#else

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
#ifdef REG_DLL_SLEEPS
  // Blocks like a registration that never finishes: 20 seconds, or until the
  // test sets the event to let it end.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"KorvantaRegDllRelease");
  WaitForSingleObject(release, 20000);
  if (release) CloseHandle(release);
  return S_OK;
#else
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(g_module, path, MAX_PATH);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, kTestClass, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  const wchar_t name[] = L"Korvanta Registration Test";
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name);
  HKEY server = nullptr;
  if (RegCreateKeyExW(key, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server,
                      nullptr) == ERROR_SUCCESS) {
    RegSetValueExW(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                   static_cast<DWORD>((lstrlenW(path) + 1) * sizeof(wchar_t)));
    RegCloseKey(server);
  }
  RegCloseKey(key);
  return S_OK;
#endif
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
#ifdef REG_DLL_SLEEPS
  return S_OK;
#else
  // Reports failure on purpose: the caller's outcome does not depend on it.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, kTestClass);
  return E_FAIL;
#endif
}
#endif
