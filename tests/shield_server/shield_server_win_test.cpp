// A client in its own process drives KorvantaShield.exe the way the main
// program does: registered by running it with "/REGSERVER", started by COM
// activation, called through the registered type library's marshaller, and
// its events sunk through connection points on this thread's apartment.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleauto.h>
#include <shlobj.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "foundation/file_funcs.h"
#include "foundation/ini.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "protection/shield_client.h"
#include "protection/shield_test_support.h"
#include "shield_server/folder_watches.h"
#include "shield_server/shield_interfaces.h"
#include "startup/general_settings.h"
#include "startup/settings_files.h"
#include "startup/shield_control.h"

namespace {

using namespace shield;
using win::ComPtr;

constexpr DWORD kLimitMs = 60000;  // a bound for waits on states, not a timing check

// KORVANTA_STRESS_FULL=1 runs the load tests at a busy machine's sizes
// (200,000 files, 1,000 pairs); the test run keeps the least that shows each
// fault.
bool FullStress() {
  const char* full = std::getenv("KORVANTA_STRESS_FULL");
  return full && *full == '1';
}

std::wstring ServerPath() {
  wchar_t self[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self);
  folder.resize(folder.rfind(L'\\'));       // build\tests
  folder.resize(folder.rfind(L'\\') + 1);  // build\ (with its backslash)
  return folder + L"bin\\KorvantaShield.exe";
}

DWORD RunServer(const wchar_t* option) {
  std::wstring path = ServerPath();
  std::wstring line = L"\"" + path + L"\" " + option;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return GetLastError() | 0x80000000u;
  WaitForSingleObject(pi.hProcess, kLimitMs);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Serves this apartment's calls until `done` holds; false past the bound.
bool WaitFor(const std::function<bool()>& done, DWORD limit_ms = kLimitMs) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > limit_ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    Pump();
  }
  return true;
}

// Waits until no KorvantaShield.exe process is left, serving this apartment.
bool ServerEnds() {
  const DWORD start = GetTickCount();
  for (;;) {
    std::vector<DWORD> ids;
    win::Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL ok = Process32FirstW(snap.get(), &entry); ok; ok = Process32NextW(snap.get(), &entry))
      if (_wcsicmp(entry.szExeFile, L"KorvantaShield.exe") == 0) ids.push_back(entry.th32ProcessID);
    if (ids.empty()) return true;
    // The server's last releases may call back into this apartment: serve them.
    for (DWORD id : ids) {
      win::Handle process(OpenProcess(SYNCHRONIZE, FALSE, id));
      HANDLE h = process.get();
      if (process && MsgWaitForMultipleObjects(1, &h, FALSE, 1000, QS_ALLINPUT) != WAIT_OBJECT_0)
        Pump();
    }
    if (GetTickCount() - start > kLimitMs) return false;
  }
}

// The one KorvantaShield.exe process running (0 when none or several).
DWORD ServerProcess() {
  std::vector<DWORD> ids;
  win::Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snap.get(), &entry); ok; ok = Process32NextW(snap.get(), &entry))
    if (_wcsicmp(entry.szExeFile, L"KorvantaShield.exe") == 0) ids.push_back(entry.th32ProcessID);
  return ids.size() == 1 ? ids[0] : 0;
}

std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }
std::wstring Bool(VARIANT_BOOL b) { return b ? L"True" : L"False"; }

// An event sink that writes each call into a log. PreProcessFactoryObject
// hands the by-reference object to `on_object`.
class Sink : public IDispatch {
 public:
  Sink(const GUID& events, std::vector<std::wstring>& log, std::wstring prefix = L"")
      : events_(events), log_(log), prefix_(std::move(prefix)) {}
  std::function<void(IDispatch** object)> on_object;
  std::vector<LONG> numbers;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, events_)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // owned by the test
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    if (IsEqualIID(events_, DIID___AsyncClass)) {
      switch (id) {
        case kEventErrorMessage:
          numbers.push_back(*V_I4REF(&p->rgvarg[0]));
          log_.push_back(prefix_ + L"ErrorMessage(" + Text(V_BSTR(&p->rgvarg[1])) + L")");
          break;
        case kEventInitialized:
          log_.push_back(prefix_ + L"Initialized(" + Text(V_BSTR(&p->rgvarg[1])) + L"," +
                         Bool(V_BOOL(&p->rgvarg[0])) + L")");
          break;
        case kEventFinished:
          log_.push_back(prefix_ + L"Finished(" + Text(V_BSTR(&p->rgvarg[1])) + L"," +
                         Bool(V_BOOL(&p->rgvarg[0])) + L")");
          break;
        case kEventPreProcessFactoryObject:
          log_.push_back(prefix_ + L"PreProcessFactoryObject");
          if (on_object) on_object(V_DISPATCHREF(&p->rgvarg[0]));
          break;
      }
    } else if (id == kEventMonitorStarted || id == kEventMonitorStopped) {
      log_.push_back(prefix_ + (id == kEventMonitorStarted ? L"MonitorStarted" : L"MonitorStopped"));
      if (on_state) on_state();
    } else if (id == kEventFileSystemChanged && p->cArgs == 2) {
      // Changes on the drive come at any time: they go to a list of their own.
      changes.push_back({V_I4(&p->rgvarg[0]), Text(V_BSTR(&p->rgvarg[1]))});
      if (on_change) on_change(changes.back().first, changes.back().second);
    } else if (id == kEventRegistryChanged && p->cArgs == 2) {
      changes.push_back({V_I4(&p->rgvarg[1]), L"reg:" + Text(V_BSTR(&p->rgvarg[0]))});
      if (on_registry) on_registry();
    } else if (id == kEventFileSystemChangesLost && p->cArgs == 1 &&
               V_VT(&p->rgvarg[0]) == VT_I4) {
      lost.push_back(V_I4(&p->rgvarg[0]));
    } else if (id == kEventFileSystemChangedBatch && p->cArgs == 2 &&
               V_VT(&p->rgvarg[1]) == (VT_ARRAY | VT_BSTR) &&
               V_VT(&p->rgvarg[0]) == (VT_ARRAY | VT_I4)) {
      // Read with the platform's own array calls, apart from the program's reader.
      SAFEARRAY* files = V_ARRAY(&p->rgvarg[1]);
      SAFEARRAY* actions = V_ARRAY(&p->rgvarg[0]);
      LONG low = 0, high = -1, action_low = 0, action_high = -1;
      SafeArrayGetLBound(files, 1, &low);
      SafeArrayGetUBound(files, 1, &high);
      SafeArrayGetLBound(actions, 1, &action_low);
      SafeArrayGetUBound(actions, 1, &action_high);
      batch_sizes.push_back(high - low + 1);
      if (high - low != action_high - action_low) batch_sizes.back() = -1;
      for (LONG i = low; i <= high; ++i) {
        BSTR file = nullptr;
        LONG action = 0, at = action_low + (i - low);
        SafeArrayGetElement(files, &i, &file);
        SafeArrayGetElement(actions, &at, &action);
        changes.push_back({action, Text(file)});
        SysFreeString(file);
        if (on_change) on_change(changes.back().first, changes.back().second);
      }
    }
    return S_OK;
  }
  // FileSystemChanged as (action, path), RegistryChanged as (root, "reg:" key);
  // each change of a FileSystemChangedBatch as one FileSystemChanged.
  std::vector<std::pair<LONG, std::wstring>> changes;
  // The length of each FileSystemChangedBatch (-1: arrays of unequal length).
  std::vector<LONG> batch_sizes;
  // The count of each FileSystemChangesLost.
  std::vector<LONG> lost;
  // Runs inside the listener's FileSystemChanged (or for each change of a
  // batch), while the watch waits for it.
  std::function<void(LONG action, const std::wstring& path)> on_change;
  // Runs inside the listener's RegistryChanged.
  std::function<void()> on_registry;
  // Runs inside the listener's MonitorStarted and MonitorStopped.
  std::function<void()> on_state;

 private:
  GUID events_;
  std::vector<std::wstring>& log_;
  std::wstring prefix_;
  ULONG refs_ = 1;
};

// The client's own callback object, handed over through ClientInterface.
class Callback : public _ICallBackInterface {
 public:
  explicit Callback(std::vector<std::wstring>& log) : log_(log) {}
  bool clear_object = false;  // PreProcessFactoryObject sets the object to nothing
  std::vector<LONG> numbers;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID__ICallBackInterface)) {
      *out = static_cast<_ICallBackInterface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ErrorMessage(BSTR text, LONG* number) override {
    numbers.push_back(*number);
    log_.push_back(L"cb.ErrorMessage(" + Text(text) + L")");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Initialized(BSTR id, VARIANT_BOOL status) override {
    log_.push_back(L"cb.Initialized(" + Text(id) + L"," + Bool(status) + L")");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Finished(BSTR id, VARIANT_BOOL status) override {
    log_.push_back(L"cb.Finished(" + Text(id) + L"," + Bool(status) + L")");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreProcessFactoryObject(IDispatch** object) override {
    log_.push_back(L"cb.PreProcessFactoryObject");
    if (clear_object && *object) {
      (*object)->Release();
      *object = nullptr;
    }
    return S_OK;
  }

 private:
  std::vector<std::wstring>& log_;
  ULONG refs_ = 1;
};

// A connection between a source object and a sink, undone on destruction.
class Connection {
 public:
  Connection(IUnknown* source, const GUID& events, IDispatch* sink) {
    ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(source->QueryInterface(IID_IConnectionPointContainer, container.put_void()), S_OK);
    if (!container) return;
    EXPECT_EQ(container->FindConnectionPoint(events, point_.put()), S_OK);
    if (point_) {
      EXPECT_EQ(point_->Advise(sink, &cookie_), S_OK);
    }
  }
  ~Connection() {
    if (point_ && cookie_) point_->Unadvise(cookie_);
  }

 private:
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

template <class I>
ComPtr<I> Create(const GUID& clsid, const GUID& iid) {
  ComPtr<I> p;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, iid, p.put_void()), S_OK);
  return p;
}

// ReturnAsyncObject through the interface table, no values after the call type.
ComPtr<IDispatch> ReturnAsync(_AsyncClass* factory, IDispatch* source, const wchar_t* name,
                              cbnCallTypes type = VbMethod) {
  IDispatch* src = source;
  if (src) src->AddRef();
  BSTR proc = SysAllocString(name);
  SAFEARRAY* none = SafeArrayCreateVector(VT_VARIANT, 0, 0);
  IDispatch* result = nullptr;
  EXPECT_EQ(factory->ReturnAsyncObject(&src, proc, type, &none, &result), S_OK);
  if (none) SafeArrayDestroy(none);
  SysFreeString(proc);
  if (src) src->Release();
  return ComPtr<IDispatch>(result);
}

ComPtr<_cSystemMonitor> AsMonitor(IDispatch* object) {
  ComPtr<_cSystemMonitor> m;
  if (object) object->QueryInterface(IID__cSystemMonitor, m.put_void());
  return m;
}

bool Monitoring(_cSystemMonitor* m) {
  VARIANT_BOOL v = VARIANT_FALSE;
  return m && m->get_IsMonitoring(&v) == S_OK && v == VARIANT_TRUE;
}

size_t CountOf(const std::vector<std::wstring>& log, const std::wstring& entry) {
  size_t n = 0;
  for (const auto& e : log) n += e == entry;
  return n;
}

// A server an earlier run of this program left behind (its watchdog ends
// only the processes the program started itself, and COM started the server)
// would answer this run's clients: it is ended first.
void EndLeftServers() {
  win::Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snap.get(), &entry); ok; ok = Process32NextW(snap.get(), &entry)) {
    if (_wcsicmp(entry.szExeFile, L"KorvantaShield.exe") != 0) continue;
    win::Handle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (process && TerminateProcess(process.get(), 1))
      WaitForSingleObject(process.get(), kLimitMs);
  }
}

class ShieldServer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    EndLeftServers();
    ASSERT_EQ(RunServer(L"/REGSERVER"), 0u);
  }
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { CoUninitialize(); }
};

const std::wstring kMonitorProgId = L"KorvantaShield.cSystemMonitor";

TEST_F(ShieldServer, RegisteredTypeLibraryHoldsTheContract) {
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadRegTypeLib(LIBID_KorvantaShield, 1, 0, 0x0409, lib.put()), S_OK);
  TLIBATTR* la = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&la), S_OK);
  EXPECT_EQ(la->lcid, 0x0409u);
  EXPECT_EQ(la->wMajorVerNum, 1);
  EXPECT_EQ(la->wMinorVerNum, 0);
  EXPECT_EQ(la->syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
  lib->ReleaseTLibAttr(la);
  BSTR name = nullptr, help = nullptr;
  ASSERT_EQ(lib->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
  EXPECT_EQ(Text(name), L"KorvantaShield");
  EXPECT_EQ(Text(help), L"澄岚工坊-卫犀系统实时防护(Korvanta Shield)");
  SysFreeString(name);
  SysFreeString(help);

  const WORD kDualFlags =
      TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE;
  struct Type {
    const wchar_t* name;
    GUID guid;
    TYPEKIND kind;
    WORD flags;  // the flags that must be set
  };
  const Type types[] = {
      {L"AsyncClass", CLSID_AsyncClass, TKIND_COCLASS, TYPEFLAG_FCANCREATE},
      {L"cSystemMonitor", CLSID_cSystemMonitor, TKIND_COCLASS, TYPEFLAG_FCANCREATE},
      {L"ICallBackInterface", CLSID_ICallBackInterface, TKIND_COCLASS, TYPEFLAG_FCANCREATE},
      {L"_AsyncClass", IID__AsyncClass, TKIND_DISPATCH, kDualFlags},
      {L"_cSystemMonitor", IID__cSystemMonitor, TKIND_DISPATCH, kDualFlags},
      {L"_ICallBackInterface", IID__ICallBackInterface, TKIND_DISPATCH, kDualFlags},
      {L"__AsyncClass", DIID___AsyncClass, TKIND_DISPATCH,
       TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE},
      {L"__cSystemMonitor", DIID___cSystemMonitor, TKIND_DISPATCH,
       TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE},
      {L"cbnCallTypes", {0x79C7B74D, 0xAD67, 0x4B49, {0x8F, 0x28, 0x69, 0x67, 0x43, 0x13, 0x24, 0x4D}},
       TKIND_ENUM, 0},
      {L"FILE_NOTIFY_CHANGE",
       {0x6126050E, 0x469F, 0x4867, {0xBE, 0xD2, 0x4C, 0x5C, 0x83, 0x6D, 0xA4, 0x64}}, TKIND_ENUM,
       0},
      {L"enumFileAction",
       {0xF16928C1, 0xFFC7, 0x4B5D, {0x9C, 0x7B, 0x9F, 0x91, 0x22, 0xD2, 0xEF, 0x55}}, TKIND_ENUM,
       0},
      {L"RegistryClasses",
       {0x8707C904, 0xE1FC, 0x4637, {0xB5, 0xB6, 0x08, 0xBF, 0x68, 0x67, 0x8E, 0xA9}}, TKIND_ENUM,
       0},
  };
  for (const Type& t : types) {
    SCOPED_TRACE(t.name);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(t.guid, info.put()), S_OK);
    BSTR n = nullptr;
    info->GetDocumentation(MEMBERID_NIL, &n, nullptr, nullptr, nullptr);
    EXPECT_EQ(Text(n), t.name);
    SysFreeString(n);
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&ta), S_OK);
    EXPECT_EQ(ta->typekind, t.kind);
    EXPECT_EQ(ta->wTypeFlags & t.flags, t.flags);
    const bool dual = ta->wTypeFlags & TYPEFLAG_FDUAL;
    info->ReleaseTypeAttr(ta);
    if (dual) {  // the interface half carries the automation flag
      HREFTYPE ref = 0;
      ComPtr<ITypeInfo> half;
      ASSERT_EQ(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
      ASSERT_EQ(info->GetRefTypeInfo(ref, half.put()), S_OK);
      ASSERT_EQ(half->GetTypeAttr(&ta), S_OK);
      EXPECT_EQ(ta->typekind, TKIND_INTERFACE);
      // Its table follows the seven slots of IDispatch, as the marshaller reads it.
      EXPECT_EQ(ta->cbSizeVft, (7 + ta->cFuncs) * sizeof(void*));
      const WORD vtable_flags = TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE |
                                TYPEFLAG_FOLEAUTOMATION;
      EXPECT_EQ(ta->wTypeFlags & vtable_flags, vtable_flags);
      half->ReleaseTypeAttr(ta);
    }
  }

  // Members by interface: name, kind, DISPID; a property's put comes first.
  struct Member {
    GUID iface;
    const wchar_t* name;
    INVOKEKIND kind;
    MEMBERID id;
  };
  const Member members[] = {
      {IID__AsyncClass, L"ClientInterface", INVOKE_PROPERTYPUTREF, 0x68030000},
      {IID__AsyncClass, L"ReturnAsyncObject", INVOKE_FUNC, 0x60030005},
      {IID__ICallBackInterface, L"ErrorMessage", INVOKE_FUNC, 0x60030000},
      {IID__ICallBackInterface, L"Initialized", INVOKE_FUNC, 0x60030001},
      {IID__ICallBackInterface, L"Finished", INVOKE_FUNC, 0x60030002},
      {IID__ICallBackInterface, L"PreProcessFactoryObject", INVOKE_FUNC, 0x60030003},
      {DIID___AsyncClass, L"ErrorMessage", INVOKE_FUNC, 1},
      {DIID___AsyncClass, L"Initialized", INVOKE_FUNC, 2},
      {DIID___AsyncClass, L"Finished", INVOKE_FUNC, 3},
      {DIID___AsyncClass, L"PreProcessFactoryObject", INVOKE_FUNC, 4},
      {IID__cSystemMonitor, L"DebugMode", INVOKE_PROPERTYPUT, 0x68030008},
      {IID__cSystemMonitor, L"DebugMode", INVOKE_PROPERTYGET, 0x68030008},
      {IID__cSystemMonitor, L"EnableShellMonitoring", INVOKE_PROPERTYPUT, 0x68030007},
      {IID__cSystemMonitor, L"EnableShellMonitoring", INVOKE_PROPERTYGET, 0x68030007},
      {IID__cSystemMonitor, L"EnableProcessMonitoring", INVOKE_PROPERTYPUT, 0x68030006},
      {IID__cSystemMonitor, L"EnableProcessMonitoring", INVOKE_PROPERTYGET, 0x68030006},
      {IID__cSystemMonitor, L"EnableNetworkMonitoring", INVOKE_PROPERTYPUT, 0x68030005},
      {IID__cSystemMonitor, L"EnableNetworkMonitoring", INVOKE_PROPERTYGET, 0x68030005},
      {IID__cSystemMonitor, L"EnableAutoStartMonitoring", INVOKE_PROPERTYPUT, 0x68030004},
      {IID__cSystemMonitor, L"EnableAutoStartMonitoring", INVOKE_PROPERTYGET, 0x68030004},
      {IID__cSystemMonitor, L"EnableRegistryMonitoring", INVOKE_PROPERTYPUT, 0x68030003},
      {IID__cSystemMonitor, L"EnableRegistryMonitoring", INVOKE_PROPERTYGET, 0x68030003},
      {IID__cSystemMonitor, L"EnableFileSystemMonitoring", INVOKE_PROPERTYPUT, 0x68030002},
      {IID__cSystemMonitor, L"EnableFileSystemMonitoring", INVOKE_PROPERTYGET, 0x68030002},
      {IID__cSystemMonitor, L"IsMonitoring", INVOKE_PROPERTYGET, 0x68030001},
      {IID__cSystemMonitor, L"Cancel", INVOKE_PROPERTYPUT, 0x68030000},
      {IID__cSystemMonitor, L"ClearRegistryKeys", INVOKE_FUNC, 0x60030009},
      {IID__cSystemMonitor, L"AddRegistryKey", INVOKE_FUNC, 0x6003000A},
      {IID__cSystemMonitor, L"StopMonitorSystem", INVOKE_FUNC, 0x6003000B},
      {IID__cSystemMonitor, L"StartMonitorSystemAsync", INVOKE_FUNC, 0x6003000C},
      {IID__cSystemMonitor, L"BatchFileReports", INVOKE_PROPERTYPUT, 0x6803000D},
      {IID__cSystemMonitor, L"BatchFileReports", INVOKE_PROPERTYGET, 0x6803000D},
      {DIID___cSystemMonitor, L"MonitorStarted", INVOKE_FUNC, 1},
      {DIID___cSystemMonitor, L"MonitorStopped", INVOKE_FUNC, 2},
      {DIID___cSystemMonitor, L"FileSystemChanged", INVOKE_FUNC, 3},
      {DIID___cSystemMonitor, L"RegistryChanged", INVOKE_FUNC, 4},
      {DIID___cSystemMonitor, L"FileSystemChangedBatch", INVOKE_FUNC, 5},
      {DIID___cSystemMonitor, L"FileSystemChangesLost", INVOKE_FUNC, 6},
  };
  // The members as each interface lists them, in its order.
  std::map<std::wstring, std::vector<std::pair<std::wstring, FUNCDESC>>> listed;
  auto list = [&](const GUID& iface) -> std::vector<std::pair<std::wstring, FUNCDESC>>& {
    wchar_t key[40];
    StringFromGUID2(iface, key, 40);
    auto [it, fresh] = listed.try_emplace(key);
    if (!fresh) return it->second;
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(iface, info.put()), S_OK);
    TYPEATTR* ta = nullptr;
    info->GetTypeAttr(&ta);
    if (ta->wTypeFlags & TYPEFLAG_FDUAL) {  // the members as the interface half lists them
      info->ReleaseTypeAttr(ta);
      HREFTYPE ref = 0;
      ComPtr<ITypeInfo> half;
      info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref);
      info->GetRefTypeInfo(ref, half.put());
      info = half;
      info->GetTypeAttr(&ta);
    }
    const UINT count = ta->cFuncs;
    info->ReleaseTypeAttr(ta);
    for (UINT i = 0; i < count; ++i) {
      FUNCDESC* fd = nullptr;
      info->GetFuncDesc(i, &fd);
      BSTR n = nullptr;
      info->GetDocumentation(fd->memid, &n, nullptr, nullptr, nullptr);
      it->second.emplace_back(Text(n), *fd);
      SysFreeString(n);
      info->ReleaseFuncDesc(fd);
    }
    return it->second;
  };
  std::map<std::wstring, size_t> last_position;
  for (const Member& m : members) {
    SCOPED_TRACE(std::wstring(m.name) + L" " + std::to_wstring(m.kind));
    auto& funcs = list(m.iface);
    size_t position = funcs.size();
    for (size_t i = 0; i < funcs.size(); ++i)
      if (funcs[i].first == m.name && funcs[i].second.invkind == m.kind) position = i;
    ASSERT_LT(position, funcs.size()) << [&] {
      std::string listed_names;
      for (auto& [n, fd] : funcs)
        listed_names += std::string(n.begin(), n.end()) + "/" + std::to_string(fd.invkind) + " ";
      return listed_names;
    }();
    EXPECT_EQ(funcs[position].second.memid, m.id);
    wchar_t key[40];
    StringFromGUID2(m.iface, key, 40);
    // Table order is the library's order.
    if (last_position.count(key)) {
      EXPECT_GT(position, last_position[key]);
    }
    last_position[key] = position;
    if (std::wstring(m.name) == L"ReturnAsyncObject") {
      EXPECT_EQ(funcs[position].second.cParamsOpt, -1);
    }
  }

  struct Constant {
    const wchar_t* type;
    const wchar_t* name;
    LONG value;
  };
  const Constant constants[] = {
      {L"cbnCallTypes", L"VbLet", 4},
      {L"cbnCallTypes", L"VbGet", 2},
      {L"cbnCallTypes", L"VbSet", 8},
      {L"cbnCallTypes", L"VbMethod", 1},
      {L"FILE_NOTIFY_CHANGE", L"FILE_NOTIFY_CHANGE_FILE_NAME", 1},
      {L"FILE_NOTIFY_CHANGE", L"FILE_NOTIFY_CHANGE_DIR_NAME", 2},
      {L"FILE_NOTIFY_CHANGE", L"FILE_NOTIFY_CHANGE_ATTRIBUTES", 4},
      {L"FILE_NOTIFY_CHANGE", L"FILE_NOTIFY_CHANGE_SIZE", 8},
      {L"FILE_NOTIFY_CHANGE", L"FILE_NOTIFY_CHANGE_LAST_WRITE", 16},
      {L"FILE_NOTIFY_CHANGE", L"FILE_NOTIFY_CHANGE_LAST_ACCESS", 32},
      {L"FILE_NOTIFY_CHANGE", L"FILE_NOTIFY_CHANGE_CREATION", 64},
      {L"FILE_NOTIFY_CHANGE", L"FILE_NOTIFY_CHANGE_SECURITY", 256},
      {L"enumFileAction", L"FILE_ACTION_ADDED", 1},
      {L"enumFileAction", L"FILE_ACTION_REMOVED", 2},
      {L"enumFileAction", L"FILE_ACTION_MODIFIED", 3},
      {L"enumFileAction", L"FILE_ACTION_RENAMED_OLD_NAME", 4},
      {L"enumFileAction", L"FILE_ACTION_RENAMED_NEW_NAME", 5},
      {L"RegistryClasses", L"HKEY_CLASSES_ROOT", LONG(0x80000000)},
      {L"RegistryClasses", L"HKEY_CURRENT_USER", LONG(0x80000001)},
      {L"RegistryClasses", L"HKEY_LOCAL_MACHINE", LONG(0x80000002)},
      {L"RegistryClasses", L"HKEY_USERS", LONG(0x80000003)},
  };
  std::map<std::wstring, UINT> next;  // members are listed in the library's order
  for (const Constant& c : constants) {
    SCOPED_TRACE(c.name);
    ComPtr<ITypeInfo> info;
    for (UINT i = 0; i < lib->GetTypeInfoCount() && !info; ++i) {
      BSTR n = nullptr;
      lib->GetDocumentation(static_cast<INT>(i), &n, nullptr, nullptr, nullptr);
      if (Text(n) == c.type) lib->GetTypeInfo(i, info.put());
      SysFreeString(n);
    }
    ASSERT_TRUE(info);
    VARDESC* vd = nullptr;
    ASSERT_EQ(info->GetVarDesc(next[c.type]++, &vd), S_OK);
    BSTR n = nullptr;
    UINT got = 0;
    info->GetNames(vd->memid, &n, 1, &got);
    EXPECT_EQ(Text(n), c.name);
    SysFreeString(n);
    EXPECT_EQ(V_VT(vd->lpvarValue) == VT_I4 ? V_I4(vd->lpvarValue) : -1, c.value);
    info->ReleaseVarDesc(vd);
  }
}

TEST_F(ShieldServer, ActivationStartsOneThreadPerObjectAndEndsAfterTheLastRelease) {
  {
    auto async = Create<_AsyncClass>(CLSID_AsyncClass, IID__AsyncClass);
    auto callback = Create<_ICallBackInterface>(CLSID_ICallBackInterface, IID__ICallBackInterface);
    auto a = Create<_cSystemMonitor>(CLSID_cSystemMonitor, IID__cSystemMonitor);
    auto b = Create<_cSystemMonitor>(CLSID_cSystemMonitor, IID__cSystemMonitor);
    ASSERT_TRUE(async && callback && a && b);
    EXPECT_FALSE(Monitoring(a.get()));
    EXPECT_EQ(callback->Initialized(nullptr, VARIANT_TRUE), S_OK);

    // A's watch runs on a worker of its own: the start returns at once, and
    // A answers while it watches.
    EXPECT_EQ(a->StartMonitorSystemAsync(), S_OK);
    EXPECT_TRUE(Monitoring(a.get()));
    // B answers and keeps its own settings while A watches.
    EXPECT_FALSE(Monitoring(b.get()));
    EXPECT_EQ(b->put_DebugMode(VARIANT_TRUE), S_OK);
    VARIANT_BOOL a_debug = VARIANT_TRUE, b_debug = VARIANT_FALSE;
    EXPECT_EQ(b->get_DebugMode(&b_debug), S_OK);
    EXPECT_EQ(a->get_DebugMode(&a_debug), S_OK);
    EXPECT_EQ(b_debug, VARIANT_TRUE);
    EXPECT_EQ(a_debug, VARIANT_FALSE);
    EXPECT_TRUE(Monitoring(a.get()));
    // The stop has ended the watch by the time it returns.
    EXPECT_EQ(a->StopMonitorSystem(), S_OK);
    EXPECT_FALSE(Monitoring(a.get()));
  }
  EXPECT_TRUE(ServerEnds());
}

TEST_F(ShieldServer, AsyncCallReportsInOrder) {
  // Sinks outlive the server's references to them.
  std::vector<std::wstring> log;
  Sink events(DIID___AsyncClass, log), monitor_events(DIID___cSystemMonitor, log);
  {
    auto factory = Create<_AsyncClass>(CLSID_AsyncClass, IID__AsyncClass);
    auto source = Create<IDispatch>(CLSID_cSystemMonitor, IID_IDispatch);
    ASSERT_TRUE(factory && source);
    std::unique_ptr<Connection> monitor_connection;
    events.on_object = [&](IDispatch** object) {
      monitor_connection = std::make_unique<Connection>(*object, DIID___cSystemMonitor,
                                                        &monitor_events);
    };
    Connection connection(factory.get(), DIID___AsyncClass, &events);
    auto object = ReturnAsync(factory.get(), source.get(), L"StartMonitorSystemAsync");
    log.push_back(L"return");
    auto monitor = AsMonitor(object.get());
    ASSERT_TRUE(monitor);
    // The member returns once the watch runs: Finished comes while it watches.
    EXPECT_TRUE(WaitFor([&] { return CountOf(log, L"Finished(" + kMonitorProgId + L",True)") == 1; }));
    EXPECT_TRUE(Monitoring(monitor.get()));
    EXPECT_EQ(monitor->StopMonitorSystem(), S_OK);
    EXPECT_TRUE(WaitFor([&] { return log.size() >= 6; }));
    // The server answers the call before the member starts, but the answer
    // and the member's first event travel apart: under load the event may
    // reach this apartment while the answer is still on its way. So the
    // return is only ordered after the call's own notifications.
    std::vector<std::wstring> events = log;
    const auto returned = std::find(events.begin(), events.end(), L"return");
    ASSERT_NE(returned, events.end());
    const size_t position = static_cast<size_t>(returned - events.begin());
    events.erase(returned);
    EXPECT_GE(position, 2u) << "the call returned before its notifications";
    const std::vector<std::wstring> expected = {
        L"PreProcessFactoryObject", L"Initialized(" + kMonitorProgId + L",True)",
        L"MonitorStarted", L"Finished(" + kMonitorProgId + L",True)", L"MonitorStopped"};
    EXPECT_EQ(events, expected);
    monitor_connection.reset();
  }
  EXPECT_TRUE(ServerEnds());
}

TEST_F(ShieldServer, AsyncFailuresAreReported) {
  struct Case {
    const wchar_t* procedure;
    cbnCallTypes type;
    bool clear_object;
    bool foreign_source;
    std::wstring expected_prefix;
    LONG number;
    bool returns_object;
  };
  const Case cases[] = {
      {L"NoSuchMember", VbMethod, false, false, L"[cSystemMonitor.NoSuchMember] \r\n",
       DISP_E_UNKNOWNNAME, true},
      {L"AddRegistryKey", VbMethod, false, false, L"[cSystemMonitor.AddRegistryKey] \r\n",
       DISP_E_BADPARAMCOUNT, true},
      {L"Cancel", VbMethod, false, false, L"[cSystemMonitor.Cancel] \r\n", DISP_E_MEMBERNOTFOUND,
       true},
      {L"StartMonitorSystemAsync", VbMethod, true, false, L"[.StartMonitorSystemAsync] \r\n",
       E_POINTER, false},
      {L"StartMonitorSystemAsync", VbMethod, false, true, L"[ReturnAsyncObject: Scripting.",
       E_ACCESSDENIED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected_prefix);
    std::vector<std::wstring> log;
    Sink events(DIID___AsyncClass, log);
    // Wine's IDispatch marshalling does not carry an event sink's change of the
    // by-reference object back, so the clearing listener is a callback object.
    Callback callback(log);
    callback.clear_object = c.clear_object;
    const std::wstring prefix = c.clear_object ? L"cb." : L"";
    {
      auto factory = Create<_AsyncClass>(CLSID_AsyncClass, IID__AsyncClass);
      ComPtr<IDispatch> source;
      if (c.foreign_source) {
        CLSID dictionary{};
        ASSERT_EQ(CLSIDFromProgID(L"Scripting.Dictionary", &dictionary), S_OK);
        ASSERT_EQ(CoCreateInstance(dictionary, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   source.put_void()),
                  S_OK);
      } else {
        source = Create<IDispatch>(CLSID_cSystemMonitor, IID_IDispatch);
      }
      if (c.clear_object) {
        _ICallBackInterface* cb = &callback;
        ASSERT_EQ(factory->putref_ClientInterface(&cb), S_OK);
      }
      Connection connection(factory.get(), DIID___AsyncClass, &events);
      auto object = ReturnAsync(factory.get(), source.get(), c.procedure, c.type);
      EXPECT_EQ(static_cast<bool>(object), c.returns_object);
      auto& numbers = c.clear_object ? callback.numbers : events.numbers;
      ASSERT_TRUE(WaitFor([&] { return !numbers.empty(); }));
      // The call has ended: whatever it would still report is in by now.
      if (auto monitor = AsMonitor(object.get())) Monitoring(monitor.get());
      EXPECT_EQ(numbers, std::vector<LONG>{c.number});
      const std::wstring& last = log.back();
      EXPECT_EQ(last.rfind(prefix + L"ErrorMessage(" + c.expected_prefix, 0), 0u) << last;
      EXPECT_EQ(CountOf(log, prefix + L"Finished(" + kMonitorProgId + L",True)"), 0u);
      if (c.clear_object) {
        EXPECT_EQ(log, (std::vector<std::wstring>{
                           L"cb.PreProcessFactoryObject",
                           L"cb.Initialized(" + kMonitorProgId + L",False)", last}));
      }
    }
    EXPECT_TRUE(ServerEnds());
  }
}

TEST_F(ShieldServer, ClientInterfaceTakesTheNotificationsUntilFinished) {
  std::vector<std::wstring> log;
  Sink events(DIID___AsyncClass, log);
  Callback callback(log);
  {
    auto factory = Create<_AsyncClass>(CLSID_AsyncClass, IID__AsyncClass);
    auto source = Create<IDispatch>(CLSID_cSystemMonitor, IID_IDispatch);
    Connection connection(factory.get(), DIID___AsyncClass, &events);
    _ICallBackInterface* cb = &callback;
    ASSERT_EQ(factory->putref_ClientInterface(&cb), S_OK);
    // A failed call keeps the callback object; a finished one drops it.
    auto failed = ReturnAsync(factory.get(), source.get(), L"NoSuchMember");
    EXPECT_TRUE(WaitFor([&] { return log.size() >= 3; }));
    auto object = ReturnAsync(factory.get(), source.get(), L"StartMonitorSystemAsync");
    auto monitor = AsMonitor(object.get());
    ASSERT_TRUE(WaitFor([&] { return Monitoring(monitor.get()); }));
    EXPECT_EQ(monitor->StopMonitorSystem(), S_OK);
    EXPECT_TRUE(WaitFor([&] { return log.size() >= 6; }));
    auto again = ReturnAsync(factory.get(), source.get(), L"StartMonitorSystemAsync");
    auto monitor2 = AsMonitor(again.get());
    ASSERT_TRUE(WaitFor([&] { return Monitoring(monitor2.get()); }));
    EXPECT_EQ(monitor2->StopMonitorSystem(), S_OK);
    EXPECT_TRUE(WaitFor([&] { return log.size() >= 9; }));
    const std::wstring init = L"Initialized(" + kMonitorProgId + L",True)";
    const std::wstring done = L"Finished(" + kMonitorProgId + L",True)";
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[0], L"cb.PreProcessFactoryObject");
    EXPECT_EQ(log[1], L"cb." + init);
    EXPECT_EQ(log[2].rfind(L"cb.ErrorMessage([cSystemMonitor.NoSuchMember] \r\n", 0), 0u);
    EXPECT_EQ(std::vector<std::wstring>(log.begin() + 3, log.end()),
              (std::vector<std::wstring>{L"cb.PreProcessFactoryObject", L"cb." + init,
                                         L"cb." + done, L"PreProcessFactoryObject", init, done}));
  }
  EXPECT_TRUE(ServerEnds());
}

TEST_F(ShieldServer, OverlappingCallsReportOnTheirOwnObjects) {
  std::vector<std::wstring> log;
  Sink events(DIID___AsyncClass, log);
  Sink first_events(DIID___cSystemMonitor, log, L"1."),
      second_events(DIID___cSystemMonitor, log, L"2.");
  {
    std::vector<std::unique_ptr<Connection>> connections;
    int made = 0;
    events.on_object = [&](IDispatch** object) {
      connections.push_back(std::make_unique<Connection>(
          *object, DIID___cSystemMonitor, ++made == 1 ? &first_events : &second_events));
    };
    auto source = Create<IDispatch>(CLSID_cSystemMonitor, IID_IDispatch);
    auto factory = Create<_AsyncClass>(CLSID_AsyncClass, IID__AsyncClass);
    Connection connection(factory.get(), DIID___AsyncClass, &events);
    auto first =
        AsMonitor(ReturnAsync(factory.get(), source.get(), L"StartMonitorSystemAsync").get());
    ASSERT_TRUE(first);
    const std::wstring done = L"Finished(" + kMonitorProgId + L",True)";
    ASSERT_TRUE(WaitFor([&] { return CountOf(log, done) == 1; }));
    // The first call has returned while its watch goes on; the second starts
    // beside it, and each stop ends its own watch.
    EXPECT_TRUE(Monitoring(first.get()));
    auto second =
        AsMonitor(ReturnAsync(factory.get(), source.get(), L"StartMonitorSystemAsync").get());
    ASSERT_TRUE(second);
    EXPECT_TRUE(WaitFor([&] { return CountOf(log, done) == 2; }));
    EXPECT_TRUE(Monitoring(second.get()));
    EXPECT_EQ(first->StopMonitorSystem(), S_OK);
    EXPECT_FALSE(Monitoring(first.get()));
    EXPECT_TRUE(Monitoring(second.get()));
    EXPECT_TRUE(WaitFor([&] { return CountOf(log, L"1.MonitorStopped") == 1; }));
    EXPECT_EQ(second->StopMonitorSystem(), S_OK);
    EXPECT_TRUE(WaitFor([&] { return CountOf(log, L"2.MonitorStopped") == 1; }));
    const std::vector<std::wstring> expected = {
        L"PreProcessFactoryObject", L"Initialized(" + kMonitorProgId + L",True)",
        L"1.MonitorStarted",        done,
        L"PreProcessFactoryObject", L"Initialized(" + kMonitorProgId + L",True)",
        L"2.MonitorStarted",        done,
        L"1.MonitorStopped",        L"2.MonitorStopped"};
    EXPECT_EQ(log, expected);
    connections.clear();
  }
  EXPECT_TRUE(ServerEnds());
}

TEST_F(ShieldServer, ReleasedFactoryStillFinishesItsCall) {
  std::vector<std::wstring> log;
  Callback callback(log);
  {
    auto source = Create<IDispatch>(CLSID_cSystemMonitor, IID_IDispatch);
    auto factory = Create<_AsyncClass>(CLSID_AsyncClass, IID__AsyncClass);
    _ICallBackInterface* cb = &callback;
    ASSERT_EQ(factory->putref_ClientInterface(&cb), S_OK);
    auto monitor =
        AsMonitor(ReturnAsync(factory.get(), source.get(), L"StartMonitorSystemAsync").get());
    ASSERT_TRUE(WaitFor([&] { return Monitoring(monitor.get()); }));
    factory.reset();
    source.reset();
    EXPECT_EQ(monitor->StopMonitorSystem(), S_OK);
    EXPECT_TRUE(WaitFor([&] { return log.size() >= 3; }));
    EXPECT_EQ(log.back(), L"cb.Finished(" + kMonitorProgId + L",True)");
  }
  EXPECT_TRUE(ServerEnds());
}

// A server started to serve that never gets an object (the program starts
// one itself while its first activation may launch another) ends by itself.
TEST_F(ShieldServer, AServerNoObjectComesToEndsByItself) {
  EXPECT_EQ(RunServer(L"-Embedding"), 0u) << "still running after the bound";
  EXPECT_TRUE(ServerEnds());
}

TEST_F(ShieldServer, UnregisteredClassesCannotBeCreated) {
  ASSERT_EQ(RunServer(L"/UNREGSERVER"), 0u);
  CLSID id{};
  EXPECT_NE(CLSIDFromProgID(L"KorvantaShield.cSystemMonitor", &id), S_OK);
  IDispatch* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_cSystemMonitor, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&object)),
            REGDB_E_CLASSNOTREG);
  ComPtr<ITypeLib> lib;
  EXPECT_NE(LoadRegTypeLib(LIBID_KorvantaShield, 1, 0, 0x0409, lib.put()), S_OK);
  // Registered again for whoever runs next.
  EXPECT_EQ(RunServer(L"/REGSERVER"), 0u);
}

// --- The watch. The test program runs in a prefix of its own, where C: is the
// only fixed drive (tools/wine-own-prefix).

constexpr LONG kCurrentUser = LONG(0x80000001);
const std::wstring kWatchedKey = L"Software\\KorvantaWatchTest";

void MakeKey(const std::wstring& key) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &h, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(h);
}

// Runs a program of the prefix (Wine's own tools) to its end.
DWORD RunTool(std::wstring line) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &si, &pi))
    return GetLastError() | 0x80000000u;
  // Calls into this apartment are served while the tool runs.
  while (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, kLimitMs, QS_ALLINPUT) ==
         WAIT_OBJECT_0 + 1)
    Pump();
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

bool WriteNewFile(const std::wstring& path, const std::string& bytes = {}) {
  win::FileHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD n = 0;
  return f && (bytes.empty() || WriteFile(f.get(), bytes.data(), DWORD(bytes.size()), &n, nullptr));
}

bool EventExists(const std::wstring& name) {
  win::Handle h(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
  return static_cast<bool>(h);
}

bool Seen(const Sink& sink, LONG action, const std::wstring& path) {
  for (const auto& c : sink.changes)
    if (c.first == action && c.second == path) return true;
  return false;
}

// MonitorStarted comes before the drive's read is out, and a change before it
// is not reported; under Wine a folder is watched once the platform has seen
// it appear after the read went out (folders that were there before are not).
// New files named `prefix`<n> are made until one comes through.
bool WatchRunning(const Sink& sink, const std::wstring& prefix) {
  for (int attempt = 0; attempt < 60; ++attempt) {
    const std::wstring file = prefix + L"warm" + std::to_wstring(attempt) + L".txt";
    if (!WriteNewFile(file)) return false;
    // Reported without the long-path prefix "\\?\".
    const std::wstring reported = file.rfind(L"\\\\?\\", 0) == 0 ? file.substr(4) : file;
    if (WaitFor([&] { return Seen(sink, 1, reported); }, 1000)) return true;
  }
  return false;
}

// The server's log file beside its program, from byte `from` on, in lines.
std::vector<std::wstring> LogLines(size_t from = 0) {
  std::wstring path = ServerPath();
  path.resize(path.rfind(L'.'));
  path += L"Log.txt";
  std::string bytes;
  if (FILE* f = _wfopen(path.c_str(), L"rb")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    fclose(f);
  }
  if (from < bytes.size()) bytes.erase(0, from); else bytes.clear();
  std::wstring text(bytes.size(), L'\0');
  text.resize(MultiByteToWideChar(936, 0, bytes.data(), int(bytes.size()), text.data(),
                                  int(text.size())));
  std::vector<std::wstring> lines;
  for (size_t start = 0, end; (end = text.find(L"\r\n", start)) != std::wstring::npos;
       start = end + 2) {
    // "<date and time>:<text>": the text follows the first ':' after the time's.
    const std::wstring line = text.substr(start, end - start);
    const size_t time = line.find(L':');
    const size_t colon = time == std::wstring::npos ? time : line.find(L':', line.find(L':', time + 1) + 1);
    lines.push_back(colon == std::wstring::npos ? line : line.substr(colon + 1));
  }
  return lines;
}

size_t LogSize() {
  std::wstring path = ServerPath();
  path.resize(path.rfind(L'.'));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return GetFileAttributesExW((path + L"Log.txt").c_str(), GetFileExInfoStandard, &data)
             ? data.nFileSizeLow
             : 0;
}

// A late-bound call by name, as the main program adds its keys.
HRESULT CallByName(IDispatch* object, const wchar_t* name, std::vector<VARIANT> args) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
  hr = object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  for (auto& v : args) VariantClear(&v);
  return hr;
}

VARIANT Long(LONG v) {
  VARIANT r;
  VariantInit(&r);
  V_VT(&r) = VT_I4;
  V_I4(&r) = v;
  return r;
}
VARIANT Str(const std::wstring& s) {
  VARIANT r;
  VariantInit(&r);
  V_VT(&r) = VT_BSTR;
  V_BSTR(&r) = SysAllocStringLen(s.data(), UINT(s.size()));
  return r;
}
VARIANT Flag(bool v) {
  VARIANT r;
  VariantInit(&r);
  V_VT(&r) = VT_BOOL;
  V_BOOL(&r) = v ? VARIANT_TRUE : VARIANT_FALSE;
  return r;
}

TEST_F(ShieldServer, WatchReportsChangesThroughTheFactory) {
  const std::wstring folder = L"C:\\kvwatch\\";
  MakeKey(kWatchedKey);

  std::vector<std::wstring> log;
  Sink events(DIID___AsyncClass, log), monitor_events(DIID___cSystemMonitor, log);
  {
    auto factory = Create<_AsyncClass>(CLSID_AsyncClass, IID__AsyncClass);
    auto source = Create<IDispatch>(CLSID_cSystemMonitor, IID_IDispatch);
    ASSERT_TRUE(factory && source);
    std::unique_ptr<Connection> monitor_connection;
    events.on_object = [&](IDispatch** object) {
      monitor_connection =
          std::make_unique<Connection>(*object, DIID___cSystemMonitor, &monitor_events);
      EXPECT_EQ(CallByName(*object, L"AddRegistryKey",
                           {Long(kCurrentUser), Str(kWatchedKey), Flag(false)}),
                S_OK);
    };
    Connection connection(factory.get(), DIID___AsyncClass, &events);
    auto monitor = AsMonitor(ReturnAsync(factory.get(), source.get(), L"StartMonitorSystemAsync").get());
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(WaitFor([&] { return CountOf(log, L"Finished(" + kMonitorProgId + L",True)") == 1; }));
    ASSERT_TRUE(WatchRunning(monitor_events, L"C:\\kvwatch-"));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(WatchRunning(monitor_events, folder));

    const std::wstring a = folder + L"a.txt", b = folder + L"b.txt";
    ASSERT_TRUE(WriteNewFile(a));
    EXPECT_TRUE(WaitFor([&] { return Seen(monitor_events, 1, a); }));
    {
      win::FileHandle f(CreateFileW(a.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      DWORD n = 0;
      ASSERT_TRUE(WriteFile(f.get(), "content", 7, &n, nullptr));
    }
    EXPECT_TRUE(WaitFor([&] { return Seen(monitor_events, 3, a); }));
    ASSERT_TRUE(MoveFileW(a.c_str(), b.c_str()));
    EXPECT_TRUE(WaitFor([&] { return Seen(monitor_events, 5, b); }));
    ASSERT_TRUE(DeleteFileW(b.c_str()));
    EXPECT_TRUE(WaitFor([&] { return Seen(monitor_events, 2, b); }));

    // Nested folders whose path below C:\ is over 512 characters, each watched
    // before the next is made in it.
    std::wstring deep = folder;
    for (int level = 1; level <= 6; ++level) {
      deep += L"level" + std::to_wstring(level) + L"_" + std::wstring(90, L'x') + L"\\";
      ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
      ASSERT_TRUE(WatchRunning(monitor_events, L"\\\\?\\" + deep));
    }
    const std::wstring deep_file = deep + L"深处的文件.txt";
    ASSERT_GT(deep_file.size() - 3, 512u);
    ASSERT_TRUE(WriteNewFile(L"\\\\?\\" + deep_file, "x"));
    EXPECT_TRUE(WaitFor([&] { return Seen(monitor_events, 1, deep_file); }));

    EXPECT_EQ(RunTool(L"reg.exe add HKCU\\" + kWatchedKey + L" /v probe /d 1 /f"), 0u);
    EXPECT_TRUE(WaitFor([&] { return Seen(monitor_events, kCurrentUser, L"reg:" + kWatchedKey); }));

    EXPECT_EQ(monitor->StopMonitorSystem(), S_OK);
    EXPECT_TRUE(WaitFor([&] { return CountOf(log, L"MonitorStopped") == 1; }));

    // The file's own changes in order, each run of repeats taken once; the
    // rename's two records come one after the other.
    std::vector<std::pair<LONG, std::wstring>> ours;
    for (size_t i = 0; i < monitor_events.changes.size(); ++i) {
      const auto& c = monitor_events.changes[i];
      if (c.second != a && c.second != b) continue;
      if (!ours.empty() && ours.back() == c) continue;
      ours.push_back(c);
      if (c.first == 4) {
        ASSERT_LT(i + 1, monitor_events.changes.size());
        EXPECT_EQ(monitor_events.changes[i + 1], std::make_pair(LONG(5), b));
      }
    }
    const std::vector<std::pair<LONG, std::wstring>> expected = {
        {1, a}, {3, a}, {4, a}, {5, b}, {2, b}};
    EXPECT_EQ(ours, expected);
    for (const auto& c : monitor_events.changes) {
      if (c.second.rfind(L"reg:", 0) == 0) continue;
      EXPECT_TRUE(c.first >= 1 && c.first <= 5) << c.first;
      EXPECT_EQ(c.second.rfind(L"C:\\", 0), 0u);
    }
    EXPECT_EQ(log, (std::vector<std::wstring>{L"PreProcessFactoryObject",
                                              L"Initialized(" + kMonitorProgId + L",True)",
                                              L"MonitorStarted",
                                              L"Finished(" + kMonitorProgId + L",True)",
                                              L"MonitorStopped"}));
    monitor_connection.reset();
  }
  EXPECT_TRUE(ServerEnds());
}

// A monitor whose watch this thread starts and whose events it keeps.
class RunningWatch {
 public:
  RunningWatch() : events_(DIID___cSystemMonitor, log_) {
    monitor_ = Create<_cSystemMonitor>(CLSID_cSystemMonitor, IID__cSystemMonitor);
    if (monitor_) connection_ = std::make_unique<Connection>(monitor_.get(), DIID___cSystemMonitor, &events_);
  }
  ~RunningWatch() {
    if (monitor_ && started_) {
      monitor_->StopMonitorSystem();
      WaitFor([&] { return Ended(); });
    }
    connection_.reset();
    monitor_.reset();
  }
  bool Made() const { return static_cast<bool>(monitor_); }
  _cSystemMonitor* operator->() { return monitor_.get(); }
  // The start returns once the watch's worker runs; MonitorStarted has come.
  void Start() {
    ASSERT_TRUE(monitor_);
    ASSERT_EQ(monitor_->StartMonitorSystemAsync(), S_OK);
    started_ = true;
    ASSERT_EQ(CountOf(log_, L"MonitorStarted"), 1u);
  }
  // The last event told is the watch's end.
  bool Ended() const { return !log_.empty() && log_.back() == L"MonitorStopped"; }
  // A change has come through: the watch's wait list is whole and its loop
  // running.
  bool Running(const std::wstring& prefix) { return WatchRunning(events_, prefix); }
  const std::vector<std::wstring>& Log() const { return log_; }
  Sink& Events() { return events_; }
  // The watch has ended when the stop returns; its MonitorStopped follows.
  void Stop() {
    EXPECT_EQ(monitor_->StopMonitorSystem(), S_OK);
    EXPECT_FALSE(Monitoring(monitor_.get()));
    EXPECT_TRUE(WaitFor([&] { return Ended(); }));
  }
  void Join() { EXPECT_TRUE(WaitFor([&] { return Ended(); })); }

 private:
  std::vector<std::wstring> log_;
  Sink events_;
  ComPtr<_cSystemMonitor> monitor_;
  std::unique_ptr<Connection> connection_;
  bool started_ = false;
};

void AddKey(RunningWatch& w, LONG root, const std::wstring& key, bool subkeys) {
  BSTR k = SysAllocString(key.c_str());
  EXPECT_EQ(w->AddRegistryKey(root, k, subkeys ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
  SysFreeString(k);
}

TEST_F(ShieldServer, WatchSettingsTable) {
  MakeKey(kWatchedKey);
  MakeKey(kWatchedKey + L"2");
  const std::wstring missing = L"Software\\KorvantaNoSuchKey";
  const std::wstring missing_line_start = L"(StartMonitorSystemAsync):" +
                                          std::to_wstring(LONG(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))) + L":";
  const std::wstring missing_line_end = L";FileName=HKEY_CURRENT_USER\\" + missing + L";Index=5";
  struct Key {
    std::wstring key;
    bool subkeys;
  };
  struct Case {
    const char* what;
    std::vector<Key> keys;
    bool registry = true;
    bool debug = false;
    bool block_drive = false;  // a mutex holds the drive event's name
    std::vector<std::wstring> events;  // exist while the watch runs
    std::vector<std::wstring> absent;
    bool missing_key_line = false;     // the debug line of a key that cannot be opened
    std::wstring line;                 // a further line the log gains
  };
  // More keys than one wait can hold beside the drive: the last is left out.
  std::vector<Key> many;
  for (int i = 1; i <= 64; ++i) {
    many.push_back({L"Software\\KorvantaMany\\k" + std::to_wstring(i), false});
    MakeKey(many.back().key);
  }
  const std::vector<Case> cases = {
      {"keys that differ in case only are one item",
       {{kWatchedKey, false}, {L"SOFTWARE\\korvantawatchtest", true}}, true, false, false,
       {L"FileSystemEvent0", L"RegistryEvent2"}, {L"RegistryEvent3"}},
      {"registry watching off opens no key", {{kWatchedKey, false}}, false, false, false,
       {L"FileSystemEvent0"}, {L"RegistryEvent2"}},
      {"one drive and two keys", {{kWatchedKey, false}, {kWatchedKey + L"2", true}}, true, false,
       false, {L"FileSystemEvent0", L"RegistryEvent2", L"RegistryEvent3"}, {}},
      {"a key that cannot be opened is left out, logged in debug mode",
       {{missing, false}, {kWatchedKey, false}}, true, true, false,
       {L"FileSystemEvent0", L"RegistryEvent3"}, {L"RegistryEvent2"}, true},
      {"a key that cannot be opened, not logged without debug mode",
       {{missing, false}}, true, false, false, {L"FileSystemEvent0"}, {L"RegistryEvent2"}},
      {"no drive and no key", {}, true, false, true, {}, {}},
      {"keys beyond the wait's 64 handles are logged and left out", many, true, false, false,
       {L"FileSystemEvent0", L"RegistryEvent2", L"RegistryEvent64"}, {L"RegistryEvent65"}, false,
       L"(StartMonitorSystemAsync)等待句柄超出上限：HKEY_CURRENT_USER\\Software\\KorvantaMany\\k64"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t log_from = LogSize();
    // Each case starts with a server of its own, after the last one has ended
    // and closed its events.
    ASSERT_TRUE(ServerEnds());
    win::Handle blocker;
    if (c.block_drive) {
      blocker.reset(CreateMutexW(nullptr, FALSE, L"FileSystemEvent0"));
      ASSERT_TRUE(blocker);
    }
    {
      RunningWatch w;
      ASSERT_TRUE(w.Made());
      ASSERT_EQ(w->put_DebugMode(c.debug ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
      ASSERT_EQ(w->put_EnableRegistryMonitoring(c.registry ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
      for (const Key& k : c.keys) AddKey(w, kCurrentUser, k.key, k.subkeys);
      ASSERT_NO_FATAL_FAILURE(w.Start());
      if (c.block_drive) {
        // Nothing to wait for: the first wait fails and the watch ends by itself.
        w.Join();
        EXPECT_EQ(w.Log(), (std::vector<std::wstring>{L"MonitorStarted", L"MonitorStopped"}));
        const auto lines = LogLines(log_from);
        EXPECT_EQ(lines, (std::vector<std::wstring>{L"(StartMonitorSystemAsync)事件句柄错误：C:\\",
                                                    L"WAIT_FAILED"}));
        continue;
      }
      ASSERT_TRUE(w.Running(L"C:\\kvtable" + std::to_wstring(++n) + L"-"));
      for (const auto& e : c.events) EXPECT_TRUE(EventExists(e)) << std::string(e.begin(), e.end());
      for (const auto& e : c.absent) EXPECT_FALSE(EventExists(e)) << std::string(e.begin(), e.end());
      // No change on a key: the stop is served at once all the same.
      w.Stop();
      EXPECT_EQ(w.Log(), (std::vector<std::wstring>{L"MonitorStarted", L"MonitorStopped"}));
    }
    bool line = false;
    for (const auto& l : LogLines(log_from))
      line = line || (l.rfind(missing_line_start, 0) == 0 && l.size() >= missing_line_end.size() &&
                      l.compare(l.size() - missing_line_end.size(), std::wstring::npos,
                                missing_line_end) == 0);
    EXPECT_EQ(line, c.missing_key_line);
    if (!c.line.empty()) {
      const auto lines = LogLines(log_from);
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
    }
    for (const auto& e : c.events) EXPECT_FALSE(EventExists(e)) << "closed at the end";
  }
  EXPECT_TRUE(ServerEnds());
}

// The folders users save into were there before the watch started, so a drive
// root's watch under Wine does not reach them by itself (and the prefix's Desktop,
// Documents and Downloads are one folder outside C: under three names): a new
// file in each is reported, under the name it was written by only. (A folder
// inside another watched tree may be reported by both watches; the program
// folds such reports.)
TEST_F(ShieldServer, FilesSavedInTheUsersFoldersAreReportedUnderTheirOwnNames) {
  auto special = [](int csidl) {
    wchar_t path[MAX_PATH] = L"";
    return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, path)) ? std::wstring(path) : L"";
  };
  wchar_t temp[MAX_PATH + 1] = L"", temp_long[MAX_PATH + 1] = L"";
  GetTempPathW(MAX_PATH + 1, temp);
  GetLongPathNameW(temp, temp_long, MAX_PATH + 1);
  std::wstring temp_folder = temp_long;
  temp_folder.pop_back();  // its backslash
  struct Row {
    const char* what;
    std::wstring folder;
  };
  const Row rows[] = {
      {"Desktop", special(CSIDL_DESKTOPDIRECTORY)},
      {"the temporary folder", temp_folder},
      {"AppData", special(CSIDL_APPDATA)},
      {"the Startup folder", special(CSIDL_STARTUP)},
      {"Public Documents", special(CSIDL_COMMON_DOCUMENTS)},
  };
  const std::wstring name = L"kvsave" + std::to_wstring(GetCurrentProcessId());
  {
    RunningWatch w;
    ASSERT_TRUE(w.Made());
    ASSERT_NO_FATAL_FAILURE(w.Start());
    // The folders' reads go out before the loop's first wait.
    ASSERT_TRUE(w.Running(L"C:\\kvsave-"));
    int n = 0;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      ASSERT_FALSE(row.folder.empty());
      const std::wstring own = name + L"-" + std::to_wstring(++n);
      const std::wstring file = row.folder + L"\\" + own + L".txt";
      const std::wstring after = row.folder + L"\\" + own + L"-after.txt";
      ASSERT_TRUE(WriteNewFile(file));
      EXPECT_TRUE(WaitFor([&] { return Seen(w.Events(), 1, file); }));
      // Each watch reports in order: once the next file has come, a watch of
      // the folder under another name would have reported the first.
      ASSERT_TRUE(WriteNewFile(after));
      EXPECT_TRUE(WaitFor([&] { return Seen(w.Events(), 1, after); }));
      // Under any of the folder's names.
      const std::wstring tail = L"\\" + own + L".txt";
      for (const auto& c : w.Events().changes)
        if (c.second.size() > tail.size() &&
            c.second.compare(c.second.size() - tail.size(), tail.size(), tail) == 0)
          EXPECT_EQ(c.second, file);
      DeleteFileW(file.c_str());
      DeleteFileW(after.c_str());
    }
    w.Stop();
  }
  for (int i = 0; i < 60; ++i) DeleteFileW((L"C:\\kvsave-warm" + std::to_wstring(i) + L".txt").c_str());
  EXPECT_TRUE(ServerEnds());
}

std::wstring UsersTempFolder() {
  wchar_t temp[MAX_PATH + 1] = L"", temp_long[MAX_PATH + 1] = L"";
  GetTempPathW(MAX_PATH + 1, temp);
  GetLongPathNameW(temp, temp_long, MAX_PATH + 1);
  return temp_long;  // with its backslash
}

std::wstring SpecialFolder(int csidl) {
  wchar_t path[MAX_PATH] = L"";
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, path))) return L"";
  return std::wstring(path) + L"\\";
}

size_t TimesSeen(const Sink& sink, LONG action, const std::wstring& path) {
  size_t n = 0;
  for (const auto& c : sink.changes) n += c.first == action && c.second == path;
  return n;
}

// Folders below the users' folders that were there before the watch started
// are watched too (under Wine a recursive watch does not reach them by
// itself), at any depth; and every change there, as in the users' folders
// themselves, is reported once: by the drive root's watch where it reaches
// the folder under its own name (the temporary folder, AppData), else by the
// folder's own read (the Desktop, a link out of C: here).
TEST_F(ShieldServer, FilesInTheUsersFoldersAndTheirOlderFoldersAreReportedOnce) {
  // The Desktop lies outside the prefix: a name of this run's own.
  const std::wstring tag =
      L"kvolder" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
  const std::wstring temp = UsersTempFolder();
  struct Row {
    const char* what;
    std::wstring folder;  // with its backslash
  };
  // Documents and Downloads are the Desktop's folder here, under other names:
  // the Desktop's name comes first.
  const std::wstring desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY) + tag + L"\\";
  const std::wstring app_data = SpecialFolder(CSIDL_APPDATA) + tag + L"\\";
  const Row rows[] = {
      {"the temporary folder", temp},
      {"an older folder there", temp + tag + L"\\"},
      {"an older folder three deep there", temp + tag + L"\\inner\\deeper\\"},
      {"an older folder on the Desktop", desktop},
      {"an older folder in AppData", app_data},
  };
  // Made before the watch starts, each level in turn.
  const std::vector<std::wstring> made = {temp + tag, temp + tag + L"\\inner",
                                          temp + tag + L"\\inner\\deeper", desktop, app_data};
  std::vector<std::wstring> files;
  // Removed again whatever the test's outcome.
  struct Tidy {
    const std::vector<std::wstring>& folders;
    const std::vector<std::wstring>& files;
    ~Tidy() {
      for (const std::wstring& f : files) DeleteFileW(f.c_str());
      for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryW(it->c_str());
    }
  } tidy{made, files};
  for (const std::wstring& folder : made)
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << text::ToUtf8(folder);
  {
    RunningWatch w;
    ASSERT_TRUE(w.Made());
    ASSERT_NO_FATAL_FAILURE(w.Start());
    ASSERT_TRUE(w.Running(L"C:\\" + tag + L"-"));
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      const std::wstring file = row.folder + tag + L"-first.txt";
      files.push_back(file);
      ASSERT_TRUE(WriteNewFile(file));
      EXPECT_TRUE(WaitFor([&] { return Seen(w.Events(), 1, file); })) << "not watched";
    }
    // Each watch reports in order: once a later file of each folder has
    // come, a second report of the first would have too.
    for (const Row& row : rows) {
      const std::wstring file = row.folder + tag + L"-second.txt";
      files.push_back(file);
      ASSERT_TRUE(WriteNewFile(file));
      EXPECT_TRUE(WaitFor([&] { return Seen(w.Events(), 1, file); })) << row.what;
    }
    for (size_t i = 0; i < std::size(rows); ++i)
      EXPECT_EQ(TimesSeen(w.Events(), 1, files[i]), 1u) << rows[i].what;
    w.Stop();
  }
  for (int i = 0; i < 60; ++i)
    DeleteFileW((L"C:\\" + tag + L"-warm" + std::to_wstring(i) + L".txt").c_str());
  EXPECT_TRUE(ServerEnds());
}

// The older folders opened so a watch reaches them are bounded: beyond the
// bound the rest is left, and the log says so; the folders taken first (the
// top level) are still watched.
TEST_F(ShieldServer, OlderFoldersBeyondTheBoundAreLeftAndLogged) {
  const size_t log_from = LogSize();
  const std::wstring many = UsersTempFolder() + L"kvmany" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(many.c_str(), nullptr));
  const size_t count = FolderWatches::kOlderFoldersMost + 1;
  for (size_t i = 0; i < count; ++i)
    ASSERT_TRUE(CreateDirectoryW((many + L"\\d" + std::to_wstring(i)).c_str(), nullptr));
  {
    RunningWatch w;
    ASSERT_TRUE(w.Made());
    ASSERT_NO_FATAL_FAILURE(w.Start());
    ASSERT_TRUE(w.Running(L"C:\\kvmany-"));
    const std::wstring file = many + L"\\top.txt";
    ASSERT_TRUE(WriteNewFile(file));
    EXPECT_TRUE(WaitFor([&] { return Seen(w.Events(), 1, file); }));
    const std::wstring note = L"(StartMonitorSystemAsync)旧文件夹过多，只监视了 " +
                              std::to_wstring(FolderWatches::kOlderFoldersMost) + L" 个，其余未监视：";
    bool noted = false;
    for (const auto& line : LogLines(log_from)) noted = noted || line.rfind(note, 0) == 0;
    EXPECT_TRUE(noted);
    DeleteFileW(file.c_str());
    w.Stop();
  }
  for (size_t i = 0; i < count; ++i) RemoveDirectoryW((many + L"\\d" + std::to_wstring(i)).c_str());
  RemoveDirectoryW(many.c_str());
  for (int i = 0; i < 60; ++i) DeleteFileW((L"C:\\kvmany-warm" + std::to_wstring(i) + L".txt").c_str());
  EXPECT_TRUE(ServerEnds());
}

// A key is asked for its next change only once its RegistryChanged has been
// delivered: what the listener itself writes during the event is not
// reported back, a later change from outside is.
TEST_F(ShieldServer, KeyChangesTheListenerMakesInItsEventAreNotReported) {
  MakeKey(kWatchedKey);
  {
    RunningWatch w;
    ASSERT_TRUE(w.Made());
    AddKey(w, kCurrentUser, kWatchedKey, false);
    ASSERT_NO_FATAL_FAILURE(w.Start());
    ASSERT_TRUE(w.Running(L"C:\\kvrearm-"));
    int reported = 0;
    w.Events().on_registry = [&] {
      ++reported;
      HKEY key = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, kWatchedKey.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
      const DWORD value = static_cast<DWORD>(reported);
      RegSetValueExW(key, L"listener", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                     sizeof value);
      RegCloseKey(key);
    };
    EXPECT_EQ(RunTool(L"reg.exe add HKCU\\" + kWatchedKey + L" /v outside /d 1 /f"), 0u);
    ASSERT_TRUE(WaitFor([&] { return reported == 1; }));
    EXPECT_EQ(RunTool(L"reg.exe add HKCU\\" + kWatchedKey + L" /v outside /d 2 /f"), 0u);
    ASSERT_TRUE(WaitFor([&] { return reported == 2; }));
    // Every report of the watch has come once its MonitorStopped has.
    w.Stop();
    w.Events().on_registry = nullptr;
    EXPECT_EQ(reported, 2);
  }
  EXPECT_TRUE(ServerEnds());
}

// A listener that asks for batches gets every change in one call per batch,
// in the order they happened; while it holds the watch, changes gather into
// the next batch. Without asking it gets single reports (the other tests).
TEST_F(ShieldServer, BatchedReportsKeepEveryChangeInOrder) {
  const std::wstring folder = L"C:\\kvbatch\\", trigger = folder + L"trigger.txt";
  {
    RunningWatch w;
    ASSERT_TRUE(w.Made());
    VARIANT_BOOL asked = VARIANT_TRUE;
    ASSERT_EQ(w->get_BatchFileReports(&asked), S_OK);
    EXPECT_EQ(asked, VARIANT_FALSE);
    ASSERT_EQ(w->put_BatchFileReports(VARIANT_TRUE), S_OK);
    ASSERT_EQ(w->get_BatchFileReports(&asked), S_OK);
    EXPECT_EQ(asked, VARIANT_TRUE);
    ASSERT_NO_FATAL_FAILURE(w.Start());
    ASSERT_TRUE(w.Running(L"C:\\kvbatch-"));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(w.Running(folder));
    constexpr int kFiles = 60;
    std::vector<std::wstring> files;
    for (int i = 0; i < kFiles; ++i) files.push_back(folder + L"f" + std::to_wstring(100 + i) + L".txt");
    bool burst = false;
    w.Events().on_change = [&](LONG action, const std::wstring& path) {
      if (burst || action != 1 || path != trigger) return;
      burst = true;
      for (const auto& f : files) WriteNewFile(f, "x");
    };
    const size_t before = w.Events().batch_sizes.size();
    ASSERT_TRUE(WriteNewFile(trigger));
    EXPECT_TRUE(WaitFor([&] { return Seen(w.Events(), 1, files.back()); }));
    w.Events().on_change = nullptr;
    w.Stop();

    const Sink& sink = w.Events();
    // Every change came in a batch (no single reports), each batch whole.
    LONG in_batches = 0;
    for (LONG n : sink.batch_sizes) {
      EXPECT_GT(n, 0);
      in_batches += n;
    }
    EXPECT_EQ(static_cast<size_t>(in_batches), sink.changes.size());
    // The files made while the watch was held came in fewer calls than changes.
    LONG largest = 0;
    for (size_t i = before; i < sink.batch_sizes.size(); ++i)
      largest = std::max(largest, sink.batch_sizes[i]);
    EXPECT_GT(largest, 1);
    // Each file's creation, in the order the files were made.
    std::vector<std::wstring> created;
    for (const auto& c : sink.changes)
      if (c.first == 1 && c.second.rfind(folder + L"f", 0) == 0) created.push_back(c.second);
    EXPECT_EQ(created, files);
  }
  EXPECT_TRUE(ServerEnds());
}

TEST_F(ShieldServer, WatchLogsLostChangesAndGoesOn) {
  const size_t log_from = LogSize();
  const std::wstring folder = L"C:\\kvlost\\";
  {
    RunningWatch w;
    ASSERT_TRUE(w.Made());
    ASSERT_NO_FATAL_FAILURE(w.Start());
    ASSERT_TRUE(w.Running(L"C:\\kvlost-"));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(w.Running(folder));
    // Three nested folders of long names, each watched before the next is
    // made in it: a record of a file there names about 800 characters.
    std::wstring deep = L"\\\\?\\" + folder;
    for (wchar_t level : {L'a', L'b', L'c'}) {
      deep += std::wstring(200, level) + L"\\";
      ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
      ASSERT_TRUE(w.Running(deep));
    }
    // While the server's threads stand still (the listener no longer holds
    // the watch: its worker takes every completed read in at once), far more
    // changes come than one read's buffer (1 MiB) holds: the platform drops
    // them and says so.
    const DWORD server = ServerProcess();
    ASSERT_NE(server, 0u);
    shield_test::SetThreadsSuspended(server, true);
    for (int i = 0; i < 1400; ++i)
      WriteNewFile(deep + std::wstring(200, L'n') + std::to_wstring(i) + L".txt");
    shield_test::SetThreadsSuspended(server, false);
    const std::wstring lost = L"(StartMonitorSystemAsync)变更记录已丢失：C:\\";
    EXPECT_TRUE(WaitFor([&] {
      const auto lines = LogLines(log_from);
      return std::find(lines.begin(), lines.end(), lost) != lines.end();
    }));
    // The drive is read again: later changes come through.
    EXPECT_TRUE(w.Running(folder + L"after-"));
    w.Stop();
  }
  EXPECT_TRUE(ServerEnds());
}

// The drive's event has a public name: a program of the session that resets
// it in a loop must not silence the watch (its completed reads are taken in
// at every wake and time-out, whatever the event says).
TEST_F(ShieldServer, AWatchWhoseEventIsResetFromOutsideGoesOn) {
  const std::wstring folder = L"C:\\kvreset\\";
  {
    RunningWatch w;
    ASSERT_TRUE(w.Made());
    ASSERT_EQ(w->put_BatchFileReports(VARIANT_TRUE), S_OK);
    ASSERT_NO_FATAL_FAILURE(w.Start());
    ASSERT_TRUE(w.Running(L"C:\\kvreset-"));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(w.Running(folder));
    std::atomic<bool> done{false};
    std::atomic<bool> resetting{false};
    std::thread resetter([&] {
      win::Handle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, L"FileSystemEvent0"));
      resetting = static_cast<bool>(event);
      while (!done && event) ResetEvent(event.get());
    });
    ASSERT_TRUE(WaitFor([&] { return resetting.load(); })) << "the event could not be opened";
    // Bursts of files, each waited for: every one comes through.
    for (int burst = 0; burst < 5; ++burst) {
      std::vector<std::wstring> files;
      for (int i = 0; i < 200; ++i)
        files.push_back(folder + L"r" + std::to_wstring(burst) + L"-" + std::to_wstring(i) + L".txt");
      for (const auto& f : files) ASSERT_TRUE(WriteNewFile(f, "x"));
      for (const auto& f : files) EXPECT_TRUE(WaitFor([&] { return Seen(w.Events(), 1, f); })) << "lost";
    }
    done = true;
    resetter.join();
    w.Stop();
  }
  EXPECT_TRUE(ServerEnds());
}

// The server's settings as the program keeps them beside it (its
// configuration folder below the program folder), for one test; removed again.
class ServerSettings {
 public:
  explicit ServerSettings(const std::string& lines) {
    std::wstring folder = ServerPath();
    folder.resize(folder.rfind(L'\\') + 1);
    folder_ = folder + L"KorvantaConfig";
    file_ = folder_ + L"\\Korvanta.cfg";
    made_folder_ = CreateDirectoryW(folder_.c_str(), nullptr) != FALSE;
    const std::string text = "[Korvanta]\r\n" + lines;
    win::FileHandle f(CreateFileW(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD n = 0;
    written_ = f && WriteFile(f.get(), text.data(), DWORD(text.size()), &n, nullptr);
  }
  ~ServerSettings() {
    DeleteFileW(file_.c_str());
    if (made_folder_) RemoveDirectoryW(folder_.c_str());
  }
  bool Written() const { return written_; }

 private:
  std::wstring folder_, file_;
  bool made_folder_ = false;
  bool written_ = false;
};

// A key's event has a public name too: a program of the session that resets
// it in a loop must not silence the key (every key is looked at on every
// pass of the watch, by its event and by its last write time).
TEST_F(ShieldServer, AKeyWhoseEventIsResetFromOutsideGoesOn) {
  MakeKey(kWatchedKey);
  {
    RunningWatch w;
    ASSERT_TRUE(w.Made());
    AddKey(w, kCurrentUser, kWatchedKey, false);
    ASSERT_EQ(w->put_BatchFileReports(VARIANT_TRUE), S_OK);
    ASSERT_NO_FATAL_FAILURE(w.Start());
    const std::wstring folder = L"C:\\kvkeyreset\\";
    ASSERT_TRUE(w.Running(L"C:\\kvkeyreset-"));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(w.Running(folder));
    int reported = 0;
    w.Events().on_registry = [&] { ++reported; };
    std::atomic<bool> done{false};
    std::atomic<int> opened{-1};
    std::thread resetter([&] {
      std::vector<win::Handle> events;
      for (int n = 1; n < MAXIMUM_WAIT_OBJECTS; ++n)
        if (HANDLE h = OpenEventW(EVENT_MODIFY_STATE, FALSE,
                                  (L"RegistryEvent" + std::to_wstring(n)).c_str()))
          events.emplace_back(h);
      opened = static_cast<int>(events.size());
      while (!done)
        for (const auto& e : events) ResetEvent(e.get());
    });
    // Files written meanwhile keep the watch busy between its waits, when a
    // key's signal is there for the resetter to take.
    std::thread writer([&] {
      for (int i = 0; !done && i < 5000; ++i)
        WriteNewFile(folder + L"w" + std::to_wstring(i) + L".txt");
    });
    struct Ends {
      std::atomic<bool>& done;
      std::thread& a;
      std::thread& b;
      ~Ends() {
        done = true;
        a.join();
        b.join();
      }
    } ends{done, resetter, writer};
    ASSERT_TRUE(WaitFor([&] { return opened.load() >= 0; }));
    ASSERT_GE(opened.load(), 1) << "the key's event was not found";
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kWatchedKey.c_str(), 0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    // Each report is waited for. A change made before the key is asked again
    // (after its last report went out) is not reported, so the value is
    // written again at each look until a report comes; a key silenced for
    // good never reports again.
    DWORD value = 0;
    for (int i = 0; i < 20; ++i) {
      const int before = reported;
      EXPECT_TRUE(WaitFor([&] {
        ++value;
        RegSetValueExW(key, L"reset", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
        return reported > before;
      })) << "the key fell silent after " << i << " reports";
      if (reported == before) break;
    }
    RegCloseKey(key);
    w.Events().on_registry = nullptr;
    w.Stop();
  }
  EXPECT_TRUE(ServerEnds());
}

// A listener that stalls while changes keep coming: the server keeps at most
// its queue's bound of them (the program's "ShieldQueueMax", here its least
// value, so a few hundred files show it), its memory stays flat, it logs the
// loss once the burst is over, and reports later changes as before.
TEST_F(ShieldServer, AStalledListenerLosesChangesBeyondTheBoundAndTheLossIsLogged) {
  const size_t log_from = LogSize();
  const std::wstring folder = L"C:\\kvstall\\", trigger = folder + L"trigger.txt";
  // The full run: 200,000 files against the default bound.
  const bool full = FullStress();
  const int kBound = full ? 10000 : 100, kFiles = full ? 200000 : 500;
  ServerSettings settings("ShieldQueueMax=" + std::to_string(kBound) + "\r\n");
  ASSERT_TRUE(settings.Written());
  {
    RunningWatch w;
    ASSERT_TRUE(w.Made());
    ASSERT_EQ(w->put_BatchFileReports(VARIANT_TRUE), S_OK);
    ASSERT_NO_FATAL_FAILURE(w.Start());
    ASSERT_TRUE(w.Running(L"C:\\kvstall-"));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(w.Running(folder));
    const DWORD server = ServerProcess();
    ASSERT_NE(server, 0u);
    win::Handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, server));
    ASSERT_TRUE(process);
    auto memory = [&] {
      PROCESS_MEMORY_COUNTERS_EX counters{};
      counters.cb = sizeof counters;
      GetProcessMemoryInfo(process.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof counters);
      return counters.PrivateUsage;
    };
    const SIZE_T before = memory();
    SIZE_T during = 0;
    bool stalled = false;
    // The listener holds the server's event call while the files are made;
    // names of 150 characters make each queued change weigh.
    w.Events().on_change = [&](LONG action, const std::wstring& path) {
      if (stalled || action != 1 || path != trigger) return;
      stalled = true;
      // A thousand files a folder: Wine looks a new name up through the
      // whole folder, which a single folder of 200,000 makes quadratic.
      std::wstring sub = folder;
      for (int i = 0; i < kFiles; ++i) {
        if (i % 1000 == 0) {
          sub = folder + L"part" + std::to_wstring(i / 1000) + L"\\";
          CreateDirectoryW(sub.c_str(), nullptr);
        }
        WriteNewFile(sub + std::wstring(150, L's') + std::to_wstring(i) + L".txt");
      }
      during = memory();
    };
    ASSERT_TRUE(WriteNewFile(trigger));
    ASSERT_TRUE(WaitFor([&] { return stalled; }));
    w.Events().on_change = nullptr;
    const std::wstring lost = L"(StartMonitorSystemAsync)变更记录已丢失：C:\\：";
    EXPECT_TRUE(WaitFor([&] {
      for (const auto& line : LogLines(log_from))
        if (line.rfind(lost, 0) == 0) return true;
      return false;
    })) << "the loss was not logged";
    // Protection goes on: a later change comes through.
    EXPECT_TRUE(w.Running(folder + L"after-"));
    // The listener hears of every change the server could not keep: what the
    // log counts, and each overflow of the platform (logged without a count)
    // as one.
    const auto logged = [&] {
      const std::wstring head = L"(StartMonitorSystemAsync)变更记录已丢失：";
      LONG n = 0;
      for (const auto& line : LogLines(log_from)) {
        if (line.rfind(head, 0) != 0) continue;
        const size_t count = line.find(L'：', head.size());
        n += count == std::wstring::npos ? 1 : std::stol(line.substr(count + 1));
      }
      return n;
    };
    LONG told = 0;
    EXPECT_TRUE(WaitFor([&] {
      told = 0;
      for (LONG n : w.Events().lost) told += n;
      return told > 0 && told == logged();
    })) << "told " << told << ", logged " << logged();
    size_t burst = 0;
    for (const auto& c : w.Events().changes)
      burst += c.first == 1 && c.second.rfind(folder + L"part", 0) == 0 &&
               c.second.find(L"sss") != std::wstring::npos;
    // The queue held the bound while the listener stalled; what came after
    // is the little the platform still had (an unbounded queue kept all).
    EXPECT_LE(burst, static_cast<size_t>(kFiles / 2)) << "the setting's bound did not hold";
    EXPECT_LT(during - std::min(during, before), SIZE_T(12) << 20)
        << "before " << before << ", during " << during;
    w.Stop();
  }
  EXPECT_TRUE(ServerEnds());
}

// The name the platform gives a handle's file (links followed); empty when
// it cannot tell.
std::wstring FinalNameOf(HANDLE handle) {
  wchar_t name[MAX_PATH * 2] = L"";
  const DWORD n = GetFinalPathNameByHandleW(handle, name, MAX_PATH * 2, FILE_NAME_NORMALIZED);
  return n > 0 && n < MAX_PATH * 2 ? text::Lower(std::wstring(name, n)) : std::wstring();
}

// Closes, in the server's process, every handle it holds open on `folder`
// (by the name the platform gives it: the server's handles may not let
// their file be read), as a failing volume or another program's mistake
// would end them; how many it closed.
int CloseServerHandlesOn(DWORD server, const std::wstring& folder) {
  win::FileHandle target(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  const std::wstring want = target ? FinalNameOf(target.get()) : std::wstring();
  if (want.empty()) return 0;
  win::Handle process(OpenProcess(PROCESS_DUP_HANDLE, FALSE, server));
  if (!process) return 0;
  int closed = 0;
  for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(process.get(), reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &copy,
                         0, FALSE, DUPLICATE_SAME_ACCESS))
      continue;
    win::Handle held(copy);
    if (GetFileType(copy) != FILE_TYPE_DISK || FinalNameOf(copy) != want) continue;
    // Taken over into this process (Wine closes a source only so) and closed here.
    HANDLE taken = nullptr;
    if (DuplicateHandle(process.get(), reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &taken,
                        0, FALSE, DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS)) {
      CloseHandle(taken);
      ++closed;
    }
  }
  return closed;
}

bool Logged(size_t from, const std::wstring& head) {
  for (const auto& line : LogLines(from))
    if (line.rfind(head, 0) == 0) return true;
  return false;
}

// A drive's or a folder's read that fails (here: its handle closed behind
// the server's back) is logged whatever the debug mode, and the listener is
// told that changes were lost; a drive is opened again and watched as
// before, in the same watch.
TEST_F(ShieldServer, AReadThatFailsIsLoggedAndToldAndTheDriveIsWatchedAgain) {
  const std::wstring desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
  struct Row {
    const char* what;
    std::wstring folder;  // with its backslash
    std::wstring line;    // the head of the log line that says so
    bool again;           // watched again
  };
  const Row rows[] = {
      {"a drive root", L"C:\\", L"(StartMonitorSystemAsync)驱动器无法监视：C:\\:", true},
      // Outside C: here: read on its own.
      {"the Desktop", desktop,
       L"(StartMonitorSystemAsync)文件夹无法监视：" + desktop.substr(0, desktop.size() - 1) + L":",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const size_t log_from = LogSize();
    const std::wstring tag = L"kvclosed" + std::to_wstring(GetCurrentProcessId()) + L"-";
    // Before too: a run cut short left its files, and a fresh prefix gives
    // the next run the same process number.
    const auto remove_files = [&] {
      DeleteFileW((row.folder + tag + L"poke.txt").c_str());
      for (const wchar_t* kind : {L"", L"again-"})
        for (int i = 0; i < 60; ++i)
          DeleteFileW((row.folder + tag + kind + L"warm" + std::to_wstring(i) + L".txt").c_str());
    };
    remove_files();
    {
      RunningWatch w;
      ASSERT_TRUE(w.Made());
      ASSERT_NO_FATAL_FAILURE(w.Start());
      ASSERT_TRUE(w.Running(row.folder + tag));
      const DWORD server = ServerProcess();
      ASSERT_NE(server, 0u);
      ASSERT_GE(CloseServerHandlesOn(server, row.folder), 1);
      // Something changes there, so a read that is still out completes.
      ASSERT_TRUE(WriteNewFile(row.folder + tag + L"poke.txt"));
      EXPECT_TRUE(WaitFor([&] { return Logged(log_from, row.line); })) << "not logged";
      EXPECT_TRUE(WaitFor([&] { return !w.Events().lost.empty(); })) << "the loss was not told";
      if (row.again) {
        EXPECT_TRUE(w.Running(row.folder + tag + L"again-")) << "not watched again";
        EXPECT_TRUE(Logged(log_from, L"(StartMonitorSystemAsync)驱动器重新监视：C:\\"));
      }
      w.Stop();
    }
    remove_files();
    EXPECT_TRUE(ServerEnds());
  }
}

// The settings file as the program writes it (its own settings code) into
// the configuration folder below `base`, for one test; removed again.
class ProgramSettings {
 public:
  ProgramSettings(const std::wstring& base, int32_t queue_max) {
    const std::wstring kept = BaseFolder();
    SetBaseFolder(base);
    folder_ = ConfigFolder();
    made_folder_ = CreateDirectoryW(folder_.c_str(), nullptr) != FALSE;
    file_ = basDefender::GetSettingsFilePath();
    basHelper2::EnsureSettingsFile();
    basDefender::Settings().ShieldQueueMax = queue_max;
    basDefender::SaveGeneralSettings();
    basDefender::Settings().ShieldQueueMax = GeneralSettings{}.ShieldQueueMax;
    written_ = GetFileAttributesW(file_.c_str()) != INVALID_FILE_ATTRIBUTES;
    SetBaseFolder(kept);
  }
  ~ProgramSettings() {
    DeleteFileW(file_.c_str());
    if (made_folder_) RemoveDirectoryW(folder_.c_str());
  }
  bool Written() const { return written_; }

 private:
  std::wstring folder_, file_;
  bool made_folder_ = false;
  bool written_ = false;
};

// The server keeps as many changes for a stalled listener as the program's
// "ShieldQueueMax" says, read from the settings file where the program
// writes it: beside the program, or below the temporary folder when the
// program cannot write there; without a file, the default.
TEST_F(ShieldServer, TheQueueBoundIsTheOneTheProgramWrites) {
  std::wstring beside = ServerPath();
  beside.resize(beside.rfind(L'\\') + 1);
  const int kFiles = 500;
  struct Row {
    const char* what;
    std::wstring base;  // where the program writes it; empty: nowhere
    bool bounded;       // the least bound (100) holds, else the default's
  };
  const Row rows[] = {
      {"beside the program", beside, true},
      {"below the temporary folder", FileFuncs().GetWindowsTempPath(), true},
      {"no settings file", L"", false},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<ProgramSettings> settings;
    if (!row.base.empty()) {
      settings = std::make_unique<ProgramSettings>(row.base, 100);
      ASSERT_TRUE(settings->Written());
    }
    const std::wstring folder = L"C:\\kvbound" + std::to_wstring(++n) + L"\\";
    const std::wstring trigger = folder + L"trigger.txt";
    {
      RunningWatch w;
      ASSERT_TRUE(w.Made());
      ASSERT_EQ(w->put_BatchFileReports(VARIANT_TRUE), S_OK);
      ASSERT_NO_FATAL_FAILURE(w.Start());
      ASSERT_TRUE(w.Running(L"C:\\kvbound-"));
      ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
      ASSERT_TRUE(w.Running(folder));
      // The listener holds the server's event call while the files are made.
      bool stalled = false;
      w.Events().on_change = [&](LONG action, const std::wstring& path) {
        if (stalled || action != 1 || path != trigger) return;
        stalled = true;
        for (int i = 0; i < kFiles; ++i) WriteNewFile(folder + L"b" + std::to_wstring(i) + L".txt");
      };
      ASSERT_TRUE(WriteNewFile(trigger));
      ASSERT_TRUE(WaitFor([&] { return stalled; }));
      w.Events().on_change = nullptr;
      // Each watch reports in order: once a later file has come, so has
      // everything before it, losses included.
      ASSERT_TRUE(w.Running(folder + L"after-"));
      size_t burst = 0;
      for (const auto& c : w.Events().changes)
        burst += c.first == 1 && c.second.rfind(folder + L"b", 0) == 0;
      if (row.bounded) {
        EXPECT_FALSE(w.Events().lost.empty()) << "no loss told";
        EXPECT_LE(burst, static_cast<size_t>(kFiles / 2)) << "the bound did not hold";
      } else {
        EXPECT_TRUE(w.Events().lost.empty()) << "a loss under the default bound";
        EXPECT_EQ(burst, static_cast<size_t>(kFiles));
      }
      w.Stop();
    }
    for (int i = 0; i < kFiles; ++i) DeleteFileW((folder + L"b" + std::to_wstring(i) + L".txt").c_str());
    for (int i = 0; i < 60; ++i)
      DeleteFileW((L"C:\\kvbound-warm" + std::to_wstring(i) + L".txt").c_str());
    EXPECT_TRUE(ServerEnds());
  }
}

// A start after a stop was asked for (Cancel), before the watch has ended,
// never reports a start the ended watch then contradicts: after such pairs
// the last event is MonitorStarted and the monitor runs. (Each start comes
// while the watch it follows is still ending: a few pairs meet the race.)
TEST_F(ShieldServer, CancelThenStartKeepsTheirOrder) {
  {
    RunningWatch w;
    ASSERT_TRUE(w.Made());
    ASSERT_NO_FATAL_FAILURE(w.Start());
    const int pairs = FullStress() ? 1000 : 15;
    for (int i = 0; i < pairs; ++i) {
      ASSERT_EQ(w->put_Cancel(VARIANT_TRUE), S_OK);
      ASSERT_EQ(w->StartMonitorSystemAsync(), S_OK);
    }
    EXPECT_TRUE(Monitoring(w.operator->()));
    // A change from the last watch has come: every report before it has too.
    ASSERT_TRUE(w.Running(L"C:\\kvpairs-"));
    ASSERT_FALSE(w.Log().empty());
    EXPECT_EQ(w.Log().back(), L"MonitorStarted");
    EXPECT_TRUE(Monitoring(w.operator->()));
    // Every stop told follows a start, and no two starts or stops come in a row.
    for (size_t i = 1; i < w.Log().size(); ++i)
      EXPECT_NE(w.Log()[i], w.Log()[i - 1]) << "at " << i;
    w.Stop();
  }
  EXPECT_TRUE(ServerEnds());
}

// A creation right after the last object's release starts a new server: the
// ending one has left activation before that release answered. (Before, every
// other creation reached the ending server and failed.)
TEST_F(ShieldServer, CreationAfterTheLastReleaseReachesANewServer) {
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ComPtr<_cSystemMonitor> m;
    ASSERT_EQ(CoCreateInstance(CLSID_cSystemMonitor, nullptr, CLSCTX_LOCAL_SERVER,
                               IID__cSystemMonitor, m.put_void()),
              S_OK);
    VARIANT_BOOL v = VARIANT_TRUE;
    EXPECT_EQ(m->get_IsMonitoring(&v), S_OK);
  }
  EXPECT_TRUE(ServerEnds());
}

// Starts asked for while the listener is inside an event are queued behind it,
// with the watches' ends between them: each end is told, though a later
// start's MonitorStarted goes out before the listener hears it. (A start
// queued before the next watch began once stood for that one, and the end
// between them was dropped: two MonitorStarted in a row.)
TEST_F(ShieldServer, StartsAskedForInsideAnEventAreToldInTurn) {
  {
    RunningWatch w;
    ASSERT_TRUE(w.Made());
    ASSERT_NO_FATAL_FAILURE(w.Start());
    bool asked = false;
    w.Events().on_state = [&] {
      if (asked) return;
      asked = true;
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(w->put_Cancel(VARIANT_TRUE), S_OK);
        EXPECT_EQ(w->StartMonitorSystemAsync(), S_OK);
      }
    };
    ASSERT_EQ(w->put_Cancel(VARIANT_TRUE), S_OK);
    ASSERT_EQ(w->StartMonitorSystemAsync(), S_OK);
    ASSERT_TRUE(w.Running(L"C:\\kvinside-"));
    w.Events().on_state = nullptr;
    EXPECT_EQ(w.Log(), (std::vector<std::wstring>{L"MonitorStarted", L"MonitorStopped",
                                                  L"MonitorStarted", L"MonitorStopped",
                                                  L"MonitorStarted", L"MonitorStopped",
                                                  L"MonitorStarted"}));
    w.Stop();
  }
  EXPECT_TRUE(ServerEnds());
}

// Objects made and released from two threads at once, by the program's own
// creation: the server never ends under an object it has just made (the count
// is looked at again before it ends), so every object made answers; and a
// creation that met the server as it ended is made again by a new one.
TEST_F(ShieldServer, ObjectsMadeWhileTheServerEndsStillAnswer) {
  const int kCycles = FullStress() ? 500 : 40;  // per thread; each server start costs about 1 s
  const std::wstring server = ServerPath();
  std::atomic<int> failures{0};
  std::atomic<HRESULT> first_failure{S_OK};
  const char* first_step = "";
  auto cycles = [&] {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
      ++failures;
      return;
    }
    for (int i = 0; i < kCycles; ++i) {
      ComPtr<_cSystemMonitor> m;
      HRESULT hr = basShieldClient::CreateServerObject(server, CLSID_cSystemMonitor,
                                                       IID__cSystemMonitor, m.put_void());
      VARIANT_BOOL v = VARIANT_TRUE;
      if (SUCCEEDED(hr)) hr = m->get_IsMonitoring(&v);
      if (SUCCEEDED(hr) && v != VARIANT_FALSE) hr = E_UNEXPECTED;
      if (FAILED(hr)) {
        HRESULT none = S_OK;
        if (first_failure.compare_exchange_strong(none, hr)) first_step = m ? "call" : "creation";
        ++failures;
      }
    }
    CoUninitialize();
  };
  std::thread a(cycles), b(cycles);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0) << "first failure, in the " << first_step << ": " << std::hex
                                << first_failure.load();
  EXPECT_TRUE(ServerEnds());
}

// The start-up check reads what the server's own registration writes, as
// reg.exe damages it: each damage is seen, and registering again repairs it.
TEST_F(ShieldServer, RegistrationCheckSeesEveryKeyActivationNeeds) {
  const std::wstring server = ServerPath();
  const std::wstring monitor = GuidText(CLSID_cSystemMonitor);
  const std::wstring events = GuidText(DIID___cSystemMonitor);
  const std::wstring face = GuidText(IID__cSystemMonitor);
  struct Damage {
    const char* what;
    std::wstring command;
  } damages[] = {
      {"the ProgID", L"reg delete HKCR\\KorvantaShield.cSystemMonitor /f"},
      {"the ProgID's class", L"reg delete HKCR\\KorvantaShield.AsyncClass\\CLSID /f"},
      {"the class's ProgID", L"reg delete HKCR\\CLSID\\" + monitor + L"\\ProgID /f"},
      {"an interface's marshaller",
       L"reg delete HKCR\\Interface\\" + face + L"\\ProxyStubClsid32 /f"},
      {"the events' marshaller", L"reg delete HKCR\\Interface\\" + events + L"\\ProxyStubClsid32 /f"},
      {"a marshaller named wrongly",
       L"reg add HKCR\\Interface\\" + face +
           L"\\ProxyStubClsid32 /ve /d {00000000-0000-0000-0000-000000000001} /f"},
      {"the local server", L"reg delete HKCR\\CLSID\\" + monitor + L"\\LocalServer32 /f"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    ASSERT_EQ(RunServer(L"/REGSERVER"), 0u);
    ASSERT_TRUE(basDefender::ShieldRegistrationCurrent(server));
    ASSERT_EQ(RunTool(d.command), 0u);
    EXPECT_FALSE(basDefender::ShieldRegistrationCurrent(server));
  }
  ASSERT_EQ(RunServer(L"/REGSERVER"), 0u);
  EXPECT_TRUE(basDefender::ShieldRegistrationCurrent(server));
}

}  // namespace
