#include "shield_server/server_module.h"

#include <atomic>
#include <functional>
#include <iterator>

#include "foundation/cpu.h"
#include "foundation/message_window.h"
#include "foundation/os.h"
#include "foundation/win_handles.h"
#include "shield_server/shield_interfaces.h"

namespace shield {
namespace {

std::atomic<long> g_locks{0};
// What clients hold: live objects and their server locks. Unlike g_locks it
// falls inside the release that ends the last object, before that call
// answers the client.
std::atomic<long> g_holds{0};
// The hold this object thread's object counts for, until it is dropped.
thread_local bool t_holds = false;

std::function<void()> g_withdraw;  // set by the main thread before it serves
HWND g_withdraw_window = nullptr;
constexpr UINT kWithdrawMessage = WM_APP + 1;
// Bounds an object thread's wait for the main thread; past it, the class
// objects go as the process ends, as without the withdrawal.
constexpr UINT kWithdrawWaitMs = 10000;

// Filled by the main thread before the class objects are registered.
struct OwnClass {
  CLSID clsid;
  IClassFactory* factory;
};
OwnClass g_own[4];
std::atomic<size_t> g_own_count{0};
std::atomic<DWORD> g_main_thread{0};

thread_local ITypeLib* t_type_lib = nullptr;

struct ThreadStart {
  ObjectMaker make;
  HANDLE ready = nullptr;
  IStream* stream = nullptr;
  HRESULT result = E_FAIL;
};

LRESULT CALLBACK WithdrawWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kWithdrawMessage) {
    if (g_withdraw) g_withdraw();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void Withdraw() {
  if (GetCurrentThreadId() == g_main_thread) {
    if (g_withdraw) g_withdraw();
  } else if (g_withdraw_window) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(g_withdraw_window, kWithdrawMessage, 0, 0, SMTO_NORMAL, kWithdrawWaitMs,
                        &answer);
  }
}

void AddHold() { ++g_holds; }

void DropHold() {
  if (--g_holds == 0) Withdraw();
}

// The hold its object thread took for its object, dropped once: at the
// object's end, or at the thread's end when it never came to be.
void DropThreadHold() {
  if (!t_holds) return;
  t_holds = false;
  DropHold();
}

DWORD WINAPI ObjectThread(void* parameter) {
  auto* start = static_cast<ThreadStart*>(parameter);
  t_holds = true;  // the hold its creator took for it
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const bool com = SUCCEEDED(hr);
  IUnknown* object = nullptr;
  if (com) {
    object = start->make();
    hr = object ? CoMarshalInterThreadInterfaceInStream(IID_IUnknown, object, &start->stream)
                : E_OUTOFMEMORY;
  }
  start->result = hr;
  const bool serve = SUCCEEDED(hr);
  SetEvent(start->ready);  // `start` belongs to the creator from here on
  // The marshalled stream holds the object now; without it this ends it.
  if (object) object->Release();
  if (serve) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  ReleaseThreadState();
  if (com) CoUninitialize();
  DropThreadHold();  // an object that never came to be, or ended some other way
  ServerUnlock();
  return 0;
}

}  // namespace

void SetMainThread(DWORD thread_id) { g_main_thread = thread_id; }

void SetClassWithdrawal(std::function<void()> withdraw) {
  g_withdraw = std::move(withdraw);
  g_withdraw_window = win::MakeMessageWindow(L"KorvantaShieldWithdraw", WithdrawWindowProc);
}

void ClientLock(bool lock) {
  if (lock) {
    AddHold();
    ServerLock();
  } else {
    DropHold();
    ServerUnlock();
  }
}

// The platform's count goes along: where it suspends the class objects at
// zero, a creation after that starts a new server instead of reaching one
// that is ending.
void ServerLock() {
  ++g_locks;
  CoAddRefServerProcess();
}

bool ServerIdle() { return g_locks == 0; }

// The quit only asks: the main thread ends once it finds no object or lock
// left (a creation may have come in before it reads the quit).
void ServerUnlock() {
  CoReleaseServerProcess();
  if (--g_locks == 0 && g_main_thread != 0) PostThreadMessageW(g_main_thread, WM_QUIT, 0, 0);
}

HRESULT CreateOnObjectThread(const ObjectMaker& make, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ThreadStart start;
  start.make = make;
  win::Handle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!ready) return HRESULT_FROM_WIN32(GetLastError());
  start.ready = ready.get();
  ServerLock();  // the thread's; released when the thread ends
  AddHold();     // the object's; dropped when it ends
  win::Handle thread(CreateThread(nullptr, 0, ObjectThread, &start, 0, nullptr));
  if (!thread) {
    HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    DropHold();
    ServerUnlock();
    return hr;
  }
  // Calls into this apartment are served while it waits.
  DWORD index = 0;
  HANDLE handles[] = {ready.get()};
  HRESULT hr = CoWaitForMultipleHandles(0, INFINITE, 1, handles, &index);
  if (FAILED(hr)) WaitForSingleObject(ready.get(), INFINITE);
  if (FAILED(start.result)) return start.result;
  return CoGetInterfaceAndReleaseStream(start.stream, riid, out);
}

void SetOwnClassObject(REFCLSID clsid, IClassFactory* factory) {
  const size_t n = g_own_count;
  if (n >= std::size(g_own)) return;
  g_own[n] = {clsid, factory};
  g_own_count = n + 1;
}

HRESULT CreateOwnObject(REFCLSID clsid, REFIID riid, void** out) {
  // Made here, whatever the platform's class registration says: a stale one
  // (a killed server's, kept by Wine) would send the activation nowhere.
  for (size_t i = 0; i < g_own_count; ++i)
    if (IsEqualCLSID(g_own[i].clsid, clsid)) return g_own[i].factory->CreateInstance(nullptr, riid, out);
  return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, riid, out);
}

void ObjectEnded(DWORD thread_id) {
  if (thread_id == GetCurrentThreadId()) DropThreadHold();
  PostThreadMessageW(thread_id, WM_QUIT, 0, 0);
}

ITypeLib* ServerTypeLib() {
  if (!t_type_lib) {
    const std::wstring path = os::ProgramFilePath();
    if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &t_type_lib))) t_type_lib = nullptr;
  }
  return t_type_lib;
}

HRESULT ServerTypeInfo(REFGUID guid, bool vtable, ITypeInfo** out) {
  *out = nullptr;
  ITypeLib* lib = ServerTypeLib();
  if (!lib) return TYPE_E_CANTLOADLIBRARY;
  win::ComPtr<ITypeInfo> info;
  HRESULT hr = lib->GetTypeInfoOfGuid(guid, info.put());
  if (FAILED(hr)) return hr;
  if (vtable) {
    TYPEATTR* attr = nullptr;
    hr = info->GetTypeAttr(&attr);
    if (FAILED(hr)) return hr;
    const bool dual = attr->typekind == TKIND_DISPATCH && (attr->wTypeFlags & TYPEFLAG_FDUAL);
    info->ReleaseTypeAttr(attr);
    if (dual) {
      HREFTYPE ref = 0;
      win::ComPtr<ITypeInfo> half;
      hr = info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref);
      if (SUCCEEDED(hr)) hr = info->GetRefTypeInfo(ref, half.put());
      if (FAILED(hr)) return hr;
      info = half;
    }
  }
  *out = info.get();
  (*out)->AddRef();
  return S_OK;
}

void ReleaseThreadState() {
  if (t_type_lib) t_type_lib->Release();
  t_type_lib = nullptr;
}

void PumpMessages() { cpu_platform::PumpMessages(); }

}  // namespace shield
