// KorvantaShield.exe: "/REGSERVER" and "/UNREGSERVER" register and remove the
// server; "-Embedding" serves the three classes until the last object is
// released, or ends when no object has come 10 s after it began to serve.
// Any other start does nothing.
#include <windows.h>
#include <shellapi.h>

#include <iterator>
#include <string>
#include <vector>

#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "shield_server/async_class.h"
#include "shield_server/registration.h"
#include "shield_server/server_module.h"
#include "shield_server/shield_interfaces.h"
#include "shield_server/system_monitor.h"

namespace shield {
namespace {

// Every creation makes the object on a new thread of its own.
class ClassFactory : public IClassFactory {
 public:
  explicit ClassFactory(ObjectMaker make) : make_(std::move(make)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives as long as the process.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (out) *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateOnObjectThread(make_, riid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    ClientLock(lock != FALSE);
    return S_OK;
  }

 private:
  ObjectMaker make_;
};

template <class T>
IUnknown* Make() {
  try {
    return static_cast<IDispatch*>(new T());
  } catch (...) {
    return nullptr;
  }
}

// Wine's RPC runtime now and then loses count of a call that finishes just as
// the last stub of its interface goes away; the unregistration of that
// interface then waits for the call forever, and the thread that let the stub
// go (an object's apartment at its last release, or this one's uninitialize)
// never ends. So every interface the objects hand out stays registered while
// the process lives: one object of each class, kept by this apartment and
// marshalled once for each of its interfaces. Answers the marshalled streams,
// which are never released.
std::vector<win::ComPtr<IStream>> KeepInterfacesRegistered() {
  std::vector<win::ComPtr<IStream>> kept;
  auto keep = [&](IUnknown* object, REFIID iid) {
    if (!object) return;
    win::ComPtr<IUnknown> face;
    if (FAILED(object->QueryInterface(iid, face.put_void()))) return;
    win::ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()))) return;
    if (SUCCEEDED(CoMarshalInterface(stream.get(), iid, face.get(), MSHCTX_LOCAL, nullptr,
                                     MSHLFLAGS_TABLESTRONG)))
      kept.push_back(std::move(stream));
  };
  // Held for the process's life: made here, not on object threads, so they
  // count neither as objects nor as server locks.
  IUnknown* objects[] = {Make<AsyncClass>(), Make<cSystemMonitor>(), Make<ICallBackInterface>()};
  const IID* shared[] = {&IID_IUnknown, &IID_IDispatch, &IID_IProvideClassInfo,
                         &IID_ISupportErrorInfo, &IID_IConnectionPointContainer};
  const IID* own[] = {&IID__AsyncClass, &IID__cSystemMonitor, &IID__ICallBackInterface};
  for (size_t i = 0; i < std::size(objects); ++i) {
    for (const IID* iid : shared) keep(objects[i], *iid);
    keep(objects[i], *own[i]);
  }
  win::ComPtr<IConnectionPointContainer> container;
  win::ComPtr<IConnectionPoint> point;
  if (objects[1] &&
      SUCCEEDED(objects[1]->QueryInterface(IID_IConnectionPointContainer, container.put_void())) &&
      SUCCEEDED(container->FindConnectionPoint(DIID___cSystemMonitor, point.put())))
    keep(point.get(), IID_IConnectionPoint);
  // A client's class factory lives as long as its reference does; a factory
  // of its own keeps the interface.
  static ClassFactory factory(Make<ICallBackInterface>);
  keep(&factory, IID_IClassFactory);
  // The type information that GetTypeInfo and GetClassInfo hand out.
  win::ComPtr<ITypeInfo> info;
  if (SUCCEEDED(ServerTypeInfo(CLSID_cSystemMonitor, false, info.put()))) {
    keep(info.get(), IID_ITypeInfo);
    keep(ServerTypeLib(), IID_ITypeLib);
  }
  return kept;
}

constexpr UINT kUnusedLifeMs = 10000;

// Serves this thread's messages until it is asked to end with no object or
// lock left: a quit posted when the count fell to zero is ignored once a
// creation has come in since. Also ends when no object has come by the
// unused timer (none: 0), or when the loop fails.
void ServeUntilIdle(UINT_PTR unused) {
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) return;
    if (got == 0) {
      if (ServerIdle()) return;
      continue;
    }
    if (unused && msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == unused) {
      KillTimer(nullptr, unused);
      unused = 0;
      if (ServerIdle()) return;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

int Serve() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  SetMainThread(GetCurrentThreadId());
  const std::vector<win::ComPtr<IStream>> registered = KeepInterfacesRegistered();
  ClassFactory async(Make<AsyncClass>), monitor(Make<cSystemMonitor>),
      callback(Make<ICallBackInterface>);
  struct Entry {
    const GUID& clsid;
    ClassFactory* factory;
    DWORD cookie = 0;
    DWORD running = 0;  // its place in the running object table
  } entries[] = {{CLSID_AsyncClass, &async},
                 {CLSID_cSystemMonitor, &monitor},
                 {CLSID_ICallBackInterface, &callback}};
  // Where activation cannot reach this process (a killed server's class
  // registration kept by Wine), its client finds the class objects in the
  // running object table, under names of this process's own. Kept alive by
  // the table: a weak entry serves one look-up only (the stub goes with the
  // first client's release), and every later start looks again.
  win::ComPtr<IRunningObjectTable> table;
  if (FAILED(GetRunningObjectTable(0, table.put()))) table.reset();
  FILETIME started{}, ended{}, kernel{}, user{};
  GetProcessTimes(GetCurrentProcess(), &started, &ended, &kernel, &user);
  for (Entry& e : entries) {
    SetOwnClassObject(e.clsid, e.factory);
    CoRegisterClassObject(e.clsid, e.factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &e.cookie);
    win::ComPtr<IMoniker> name;
    if (table &&
        SUCCEEDED(CreateItemMoniker(
            L"!", RunningClassName(GetCurrentProcessId(), started, e.clsid).c_str(), name.put())))
      table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, e.factory, name.get(), &e.running);
  }
  bool withdrawn = false;
  auto withdraw = [&] {
    if (withdrawn) return;
    withdrawn = true;
    for (Entry& e : entries) {
      if (e.running) table->Revoke(e.running);
      if (e.cookie) CoRevokeClassObject(e.cookie);
    }
  };
  SetClassWithdrawal(withdraw);
  // A server started beside an activation that launched another (the
  // program starts one itself while its first creation may be under way)
  // never gets an object: it ends instead of staying for good.
  ServeUntilIdle(SetTimer(nullptr, 0, kUnusedLifeMs, nullptr));
  // No message is served between the last look at the count and here, so no
  // creation comes in meanwhile.
  withdraw();
  // Should the revocation have let one in all the same, its object is served
  // to its end.
  if (!ServerIdle()) ServeUntilIdle(0);
  // The last object is gone and no creation reaches this process any more: it
  // ends here. Its apartment is not uninitialized, which would unregister the
  // interfaces kept above and could wait forever as described there.
  return 0;
}

bool IsSwitch(const wchar_t* argument, const wchar_t* name) {
  if (argument[0] != L'/' && argument[0] != L'-') return false;
  return text::EqualsNoCase(argument + 1, name);
}

}  // namespace
}  // namespace shield

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  enum { kNone, kRegister, kUnregister, kEmbedding } mode = kNone;
  for (int i = 1; arguments && i < count; ++i) {
    if (shield::IsSwitch(arguments[i], L"REGSERVER"))
      mode = kRegister;
    else if (shield::IsSwitch(arguments[i], L"UNREGSERVER"))
      mode = kUnregister;
    else if (shield::IsSwitch(arguments[i], L"Embedding"))
      mode = kEmbedding;
  }
  LocalFree(arguments);
  switch (mode) {
    case kRegister: {
      win::ComInit com;
      return SUCCEEDED(shield::RegisterServer()) ? 0 : 1;
    }
    case kUnregister: {
      win::ComInit com;
      return SUCCEEDED(shield::UnregisterServer()) ? 0 : 1;
    }
    case kEmbedding:
      return shield::Serve();
    case kNone:
      break;
  }
  return 0;
}
