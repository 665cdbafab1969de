// KorvantaShield.exe: "/REGSERVER" and "/UNREGSERVER" register and remove the
// server; "-Embedding" serves the three classes until the last object is
// released. Any other start does nothing.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "foundation/text_codec.h"
#include "shield_server/async_class.h"
#include "shield_server/registration.h"
#include "shield_server/server_module.h"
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
    if (lock)
      ServerLock();
    else
      ServerUnlock();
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

int Serve() {
  win::ComInit com(COINIT_APARTMENTTHREADED);
  if (FAILED(com.result())) return 1;
  SetMainThread(GetCurrentThreadId());
  ClassFactory async(Make<AsyncClass>), monitor(Make<cSystemMonitor>),
      callback(Make<ICallBackInterface>);
  struct Entry {
    const GUID& clsid;
    ClassFactory* factory;
    DWORD cookie = 0;
  } entries[] = {{CLSID_AsyncClass, &async},
                 {CLSID_cSystemMonitor, &monitor},
                 {CLSID_ICallBackInterface, &callback}};
  for (Entry& e : entries)
    CoRegisterClassObject(e.clsid, e.factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &e.cookie);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  for (Entry& e : entries)
    if (e.cookie) CoRevokeClassObject(e.cookie);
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
