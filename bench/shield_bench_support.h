// What the Windows benchmarks of the protection server share: paths beside
// the build's bench folder, the server's registration, a millisecond clock,
// the frame of a listener to the monitor's events.
#pragma once
#include <windows.h>

#include <oleauto.h>

#include <string>

#include "shield_server/shield_interfaces.h"

namespace shield_bench {

// A path relative to the build folder (the bench program lives in <build>\bench).
inline std::wstring Beside(const wchar_t* relative) {
  wchar_t self[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self);
  folder.resize(folder.rfind(L'\\'));
  folder.resize(folder.rfind(L'\\') + 1);
  return folder + relative;
}

// Runs a command line to its end (at most a minute); true when it answered 0.
inline bool RunToEnd(std::wstring line) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code == 0;
}

// Registers the build's KorvantaShield.exe.
inline bool RegisterServer() {
  return RunToEnd(L"\"" + Beside(L"bin\\KorvantaShield.exe") + L"\" /REGSERVER");
}

// A listener of the monitor's events living on the stack: the derived
// benchmark counts in Invoke.
struct MonitorSink : IDispatch {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, shield::DIID___cSystemMonitor)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
};

inline double NowMs() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart) / 1000.0;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / frequency;
}

}  // namespace shield_bench
