// The binary contract of KorvantaShield's classes, as korvanta_shield.idl
// declares them: identifiers and the dual interfaces' method tables in the
// library's order (the type library's Invoke and the marshaller call through
// these slots).
#pragma once
#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <cwchar>
#include <string>

namespace shield {

// A GUID as the registry writes it ("{XXXXXXXX-...}"): the registration and
// the start's check of it name the keys alike.
inline std::wstring GuidText(const GUID& guid) {
  wchar_t text[40] = L"";
  StringFromGUID2(guid, text, 40);
  return text;
}

// The item name (delimiter "!") under which a serving process puts its class
// object for `clsid` in the running object table: the process's id and start
// time make it that process's own. A client that activation cannot bring to
// the running server (Wine keeps a killed server's class registration for the
// session) makes its objects there.
inline std::wstring RunningClassName(DWORD process, const FILETIME& started, const GUID& clsid) {
  wchar_t time[24] = L"";
  swprintf(time, 24, L"%08lX%08lX", started.dwHighDateTime, started.dwLowDateTime);
  return L"KorvantaShield." + std::to_wstring(process) + L"." + time + L"." + GuidText(clsid);
}

// {38FD6B4D-0644-4C25-ACBA-BBB97DB4C822}
inline constexpr GUID LIBID_KorvantaShield = {
    0x38FD6B4D, 0x0644, 0x4C25, {0xAC, 0xBA, 0xBB, 0xB9, 0x7D, 0xB4, 0xC8, 0x22}};
inline constexpr GUID CLSID_AsyncClass = {
    0xC3D42879, 0x242B, 0x4A8D, {0xA8, 0x35, 0x2E, 0xE2, 0xC8, 0xA5, 0x0B, 0x62}};
inline constexpr GUID IID__AsyncClass = {
    0xA6050E47, 0x805E, 0x4FE8, {0x9D, 0x75, 0x14, 0x8B, 0x30, 0x67, 0xB2, 0xE7}};
inline constexpr GUID DIID___AsyncClass = {
    0xB46AC829, 0x20E2, 0x422F, {0x91, 0xF7, 0x61, 0xDA, 0xB0, 0x00, 0x8D, 0x29}};
inline constexpr GUID CLSID_cSystemMonitor = {
    0x26B87BB0, 0x4A02, 0x42B4, {0xBD, 0xE2, 0xE3, 0xA2, 0x8E, 0xBE, 0x5D, 0x23}};
inline constexpr GUID IID__cSystemMonitor = {
    0xC463FE2B, 0x4C4F, 0x4BAF, {0xAC, 0x21, 0x6B, 0x0D, 0x1A, 0x7D, 0x3A, 0x09}};
inline constexpr GUID DIID___cSystemMonitor = {
    0x84E792FD, 0x9E8F, 0x4A35, {0xBF, 0x17, 0x7C, 0x92, 0x19, 0x62, 0xD6, 0xFF}};
inline constexpr GUID CLSID_ICallBackInterface = {
    0x3B2617F6, 0x5296, 0x4D30, {0xB9, 0x5E, 0x2D, 0xA3, 0xF7, 0x9E, 0xD0, 0xDF}};
inline constexpr GUID IID__ICallBackInterface = {
    0x763B3FC2, 0x888D, 0x4D88, {0x9E, 0x2D, 0x4E, 0x9A, 0xE0, 0x0C, 0x1C, 0x33}};

inline constexpr wchar_t kLibraryName[] = L"KorvantaShield";

// cbnCallTypes: the platform's dispatch flags.
enum cbnCallTypes : int32_t { VbLet = 4, VbGet = 2, VbSet = 8, VbMethod = 1 };

// Event DISPIDs of __AsyncClass and __cSystemMonitor.
enum AsyncEvent : DISPID {
  kEventErrorMessage = 1,
  kEventInitialized = 2,
  kEventFinished = 3,
  kEventPreProcessFactoryObject = 4,
};
enum MonitorEvent : DISPID {
  kEventMonitorStarted = 1,
  kEventMonitorStopped = 2,
  kEventFileSystemChanged = 3,
  kEventRegistryChanged = 4,
  kEventFileSystemChangedBatch = 5,
  kEventFileSystemChangesLost = 6,
};

struct _ICallBackInterface : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE ErrorMessage(BSTR ErrorMessage, LONG* ErrorNumber) = 0;
  virtual HRESULT STDMETHODCALLTYPE Initialized(BSTR ProgramID, VARIANT_BOOL Status) = 0;
  virtual HRESULT STDMETHODCALLTYPE Finished(BSTR ProgramID, VARIANT_BOOL Status) = 0;
  virtual HRESULT STDMETHODCALLTYPE PreProcessFactoryObject(IDispatch** RequestedObject) = 0;
};

struct _AsyncClass : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE putref_ClientInterface(
      _ICallBackInterface** pClientInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReturnAsyncObject(IDispatch** pobjSource, BSTR ProcName,
                                                      cbnCallTypes CallType,
                                                      SAFEARRAY** Arguments,
                                                      IDispatch** Result) = 0;
};

struct _cSystemMonitor : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE put_DebugMode(VARIANT_BOOL v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DebugMode(VARIANT_BOOL* v) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_EnableShellMonitoring(VARIANT_BOOL v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EnableShellMonitoring(VARIANT_BOOL* v) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_EnableProcessMonitoring(VARIANT_BOOL v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EnableProcessMonitoring(VARIANT_BOOL* v) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_EnableNetworkMonitoring(VARIANT_BOOL v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EnableNetworkMonitoring(VARIANT_BOOL* v) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_EnableAutoStartMonitoring(VARIANT_BOOL v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EnableAutoStartMonitoring(VARIANT_BOOL* v) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_EnableRegistryMonitoring(VARIANT_BOOL v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EnableRegistryMonitoring(VARIANT_BOOL* v) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_EnableFileSystemMonitoring(VARIANT_BOOL v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EnableFileSystemMonitoring(VARIANT_BOOL* v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsMonitoring(VARIANT_BOOL* v) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(VARIANT_BOOL v) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearRegistryKeys() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddRegistryKey(LONG udeRootClass, BSTR strKey,
                                                   VARIANT_BOOL blnSubKeys) = 0;
  virtual HRESULT STDMETHODCALLTYPE StopMonitorSystem() = 0;
  virtual HRESULT STDMETHODCALLTYPE StartMonitorSystemAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BatchFileReports(VARIANT_BOOL v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BatchFileReports(VARIANT_BOOL* v) = 0;
};

}  // namespace shield
