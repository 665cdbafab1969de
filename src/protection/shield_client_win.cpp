#include <ocidl.h>
#include <olectl.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "foundation/com_object.h"
#include "foundation/error_log.h"
#include "foundation/message_window.h"
#include "inspection/process.h"
#include "protection/shield_client.h"
#include "shield_server/shield_interfaces.h"
#include "startup/shield_control.h"

namespace basShieldClient {
namespace {

DWORD g_limit = kServerCallLimitMs;

// Cancels an outgoing call that has waited past the bound; a server that is
// busy is asked again until then.
class CallLimitFilter final : public win::ComObject<IMessageFilter, IID_IMessageFilter> {
 public:
  explicit CallLimitFilter(DWORD limit) : start_(GetTickCount()), limit_(limit) {}
  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
    return SERVERCALL_ISHANDLED;
  }
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD type) override {
    if (type == SERVERCALL_RETRYLATER && !Expired()) return 100;
    return static_cast<DWORD>(-1);
  }
  DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
    return Expired() ? PENDINGMSG_CANCELCALL : PENDINGMSG_WAITDEFPROCESS;
  }

 private:
  // Each wait is measured from the scope's start: a scope holds one call.
  bool Expired() const { return GetTickCount() - start_ > limit_; }
  DWORD start_;
  DWORD limit_;
};

// The sink object: a plain IDispatch that hands each Invoke to the handler
// while it is set.
class EventSink final : public win::ComObject<IDispatch, IID_IDispatch> {
 public:
  EventSink(const GUID& events, EventResultHandler handler)
      : events_(events), handler_(std::move(handler)) {}
  void Stop() { handler_ = nullptr; }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    if (!params) return E_INVALIDARG;
    // The handler may end the connection (and this sink's handler) meanwhile.
    EventResultHandler handler = handler_;
    AddRef();
    try {
      if (handler) handler(id, *params, result);
    } catch (...) {
      basCoreEngine::LogCaught(L"(Shield.Event)");
    }
    Release();
    return S_OK;
  }

 private:
  bool AlsoAnswers(REFIID riid) const override { return IsEqualIID(riid, events_) != 0; }
  GUID events_;
  EventResultHandler handler_;
};

constexpr wchar_t kServerWorkClass[] = L"KorvantaServerWork";
constexpr UINT kWorkDone = WM_APP + 1;

}  // namespace

struct ServerWork::Shared {
  IID iid{};
  Work work;
  std::mutex lock;
  // Under the lock: set by the asking thread when it drops the work, and by
  // the worker when it is finished.
  bool abandoned = false;
  bool finished = false;
  HWND window = nullptr;
  HRESULT hr = S_OK;
  errors::ErrorInfo failure;
  IStream* made = nullptr;  // the interface marshalled for the asking thread
  IStream* relay = nullptr;
};

namespace {

DWORD WINAPI ServerWorkThread(void* parameter) {
  std::shared_ptr<ServerWork::Shared> shared(
      std::move(*static_cast<std::shared_ptr<ServerWork::Shared>*>(parameter)));
  delete static_cast<std::shared_ptr<ServerWork::Shared>*>(parameter);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  HRESULT hr = com;
  IStream* stream = nullptr;
  IStream* relay = nullptr;
  errors::ClearError();
  if (SUCCEEDED(com)) {
    win::ComPtr<IUnknown> made;
    try {
      hr = shared->work(made, relay);
    } catch (...) {
      errors::SetErrorFromCurrentException();
      hr = E_UNEXPECTED;
    }
    if (SUCCEEDED(hr) && made) {
      hr = CoMarshalInterThreadInterfaceInStream(shared->iid, made.get(), &stream);
      if (FAILED(hr)) errors::SetErrorFromHResult(hr, L"CoMarshalInterThreadInterfaceInStream");
    }
    // What the work holds goes in this apartment.
    shared->work = nullptr;
  } else {
    errors::SetErrorFromHResult(hr, L"CoInitializeEx");
  }
  {
    std::lock_guard<std::mutex> hold(shared->lock);
    if (!shared->abandoned) {
      shared->hr = hr;
      if (FAILED(hr)) shared->failure = errors::Current();
      shared->made = std::exchange(stream, nullptr);
      shared->relay = std::exchange(relay, nullptr);
      shared->finished = true;
      PostMessageW(shared->window, kWorkDone, 0, 0);
    }
  }
  DropMarshalled(stream);
  DropMarshalled(relay);
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

}  // namespace

ServerWork::ServerWork(const IID& iid, Work work, Done done)
    : shared_(std::make_shared<Shared>()), done_(std::move(done)) {
  shared_->iid = iid;
  shared_->work = std::move(work);
  window_ = win::MakeMessageWindow(kServerWorkClass, WindowProc, this);
  HRESULT hr = window_ ? S_OK : HRESULT_FROM_WIN32(GetLastError());
  if (window_) {
    shared_->window = window_;
    auto* handed = new std::shared_ptr<Shared>(shared_);
    HANDLE thread = CreateThread(nullptr, 0, ServerWorkThread, handed, 0, nullptr);
    if (thread) {
      CloseHandle(thread);
      return;
    }
    hr = HRESULT_FROM_WIN32(GetLastError());
    delete handed;
  }
  // No worker: the failure is reported as the work's would be, from the
  // message loop (or, without a window, not at all: nothing would run it).
  errors::SetErrorFromHResult(hr, L"CreateThread");
  shared_->work = nullptr;
  shared_->hr = hr;
  shared_->failure = errors::Current();
  shared_->finished = true;
  if (window_) PostMessageW(window_, kWorkDone, 0, 0);
}

ServerWork::~ServerWork() {
  IStream* made = nullptr;
  IStream* relay = nullptr;
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->abandoned = true;
    made = std::exchange(shared_->made, nullptr);
    relay = std::exchange(shared_->relay, nullptr);
  }
  DropMarshalled(made);
  DropMarshalled(relay);
  if (window_) DestroyWindow(window_);
}

LRESULT CALLBACK ServerWork::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kWorkDone) {
    if (auto* self = reinterpret_cast<ServerWork*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
      self->Finish();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void ServerWork::Finish() {
  IStream* stream = nullptr;
  IStream* relay = nullptr;
  HRESULT hr;
  errors::ErrorInfo failure;
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    if (!shared_->finished || !done_) return;
    hr = shared_->hr;
    failure = shared_->failure;
    stream = std::exchange(shared_->made, nullptr);
    relay = std::exchange(shared_->relay, nullptr);
  }
  win::ComPtr<IUnknown> made;
  if (stream) {
    const HRESULT taken = CoGetInterfaceAndReleaseStream(stream, shared_->iid, made.put_void());
    if (FAILED(taken)) {
      errors::SetErrorFromHResult(taken, L"CoGetInterfaceAndReleaseStream");
      failure = errors::Current();
      hr = taken;
      made.reset();
    }
  }
  if (FAILED(hr))
    errors::SetError(failure.number, failure.description, failure.line);
  else
    errors::ClearError();
  // The last use of this object: `done` may drop it.
  Done done = std::move(done_);
  done_ = nullptr;
  done(hr, std::move(made), relay);
}

void DropMarshalled(IStream* stream) {
  if (!stream) return;
  IUnknown* object = nullptr;
  if (SUCCEEDED(CoGetInterfaceAndReleaseStream(stream, IID_IUnknown,
                                               reinterpret_cast<void**>(&object))) &&
      object)
    object->Release();
}

DWORD ServerCallLimit() { return g_limit; }
void SetServerCallLimit(DWORD milliseconds) { g_limit = milliseconds; }

BoundedCalls::BoundedCalls() : filter_(new CallLimitFilter(g_limit)) {
  if (FAILED(CoRegisterMessageFilter(filter_, &previous_))) previous_ = nullptr;
  // A wait only asks the filter when a message arrives.
  timer_ = SetTimer(nullptr, 0, 250, nullptr);
}

BoundedCalls::~BoundedCalls() {
  if (timer_) KillTimer(nullptr, timer_);
  IMessageFilter* mine = nullptr;
  CoRegisterMessageFilter(previous_, &mine);
  if (mine) mine->Release();
  if (previous_) previous_->Release();
  filter_->Release();
}

HRESULT CallByName(IDispatch* object, const wchar_t* name, WORD flags,
                   std::vector<VARIANT> arguments, VARIANT* result) {
  if (!object) {
    errors::SetError(91, L"Object variable not set");
    return E_POINTER;
  }
  BoundedCalls bound;
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (SUCCEEDED(hr)) {
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    DISPPARAMS params{};
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    DISPID named = DISPID_PROPERTYPUT;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      params.rgdispidNamedArgs = &named;
      params.cNamedArgs = 1;
    }
    EXCEPINFO info{};
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &info, nullptr);
    if (hr == DISP_E_EXCEPTION) {
      const std::wstring text = info.bstrDescription ? info.bstrDescription : L"";
      hr = info.scode ? info.scode : E_FAIL;
      SysFreeString(info.bstrSource);
      SysFreeString(info.bstrDescription);
      SysFreeString(info.bstrHelpFile);
      errors::SetErrorFromHResult(hr, std::wstring(name) + L": " + text);
      return hr;
    }
  }
  if (FAILED(hr)) errors::SetErrorFromHResult(hr, name);
  return hr;
}

HRESULT SinkConnection::Connect(IUnknown* source, const GUID& events, EventHandler handler) {
  return ConnectWithResult(source, events,
                           [handler = std::move(handler)](DISPID id, DISPPARAMS& p, VARIANT*) {
                             if (handler) handler(id, p);
                           });
}

HRESULT SinkConnection::ConnectWithResult(IUnknown* source, const GUID& events,
                                          EventResultHandler handler) {
  Disconnect();
  if (!source) return E_POINTER;
  BoundedCalls bound;
  win::ComPtr<IConnectionPointContainer> container;
  HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, container.put_void());
  if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(events, point_.put());
  if (FAILED(hr)) {
    point_.reset();
    return hr;
  }
  auto* sink = new EventSink(events, std::move(handler));
  hr = point_->Advise(sink, &cookie_);
  if (FAILED(hr)) {
    sink->Release();
    point_.reset();
    cookie_ = 0;
    return hr;
  }
  sink_ = sink;
  return S_OK;
}

void SinkConnection::Disconnect() {
  if (sink_) static_cast<EventSink*>(sink_)->Stop();
  if (point_ && cookie_) {
    BoundedCalls bound;
    point_->Unadvise(cookie_);  // a gone server's answer changes nothing here
  }
  cookie_ = 0;
  point_.reset();
  if (sink_) sink_->Release();
  sink_ = nullptr;
}

bool IsServerGone(HRESULT hr) {
  switch (hr) {
    case RPC_E_DISCONNECTED:
    case RPC_E_SERVER_DIED:
    case RPC_E_SERVER_DIED_DNE:
    case RPC_E_CALL_CANCELED:
    case RPC_E_SERVERFAULT:
    case CO_E_OBJNOTCONNECTED:
    case HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE):
    case HRESULT_FROM_WIN32(RPC_S_CALL_FAILED):
    case HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE):
    case HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE):
      return true;
  }
  return HRESULT_FACILITY(hr) == FACILITY_RPC;
}

namespace {

// The class object `name` from the running object table, asked for an object.
HRESULT FromRunningTable(const std::wstring& name, REFIID iid, void** out) {
  win::ComPtr<IRunningObjectTable> table;
  HRESULT hr = GetRunningObjectTable(0, table.put());
  if (FAILED(hr)) return hr;
  win::ComPtr<IMoniker> moniker;
  hr = CreateItemMoniker(L"!", name.c_str(), moniker.put());
  if (FAILED(hr)) return hr;
  win::ComPtr<IUnknown> found;
  hr = table->GetObject(moniker.get(), found.put());
  if (FAILED(hr)) return hr;
  // An entry that can no longer give its object (under Wine a weak entry
  // after its first look-up) is answered with success and no object: not
  // there yet, so the caller looks again.
  if (!found) return MK_E_UNAVAILABLE;
  win::ComPtr<IClassFactory> factory;
  hr = found->QueryInterface(IID_IClassFactory, factory.put_void());
  if (FAILED(hr)) return hr;
  if (!factory) return E_NOINTERFACE;
  return factory->CreateInstance(nullptr, iid, out);
}

}  // namespace

HRESULT CreateServerObject(const std::wstring& server_path, REFCLSID clsid, REFIID iid,
                           void** out) {
  *out = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, iid, out);
  // A creation that met a server as its last object went (another client's
  // release) finds it gone; the next one starts a new server. Windows tries
  // such a creation again itself; Wine answers the failure of whichever step
  // the end came in (the call failed, E_FAIL, no interface, even "class not
  // registered"), so any failure is tried again: a lasting one fails fast. A
  // stale registration (below) is no such case.
  for (int tries = 1; tries < kEndingServerTries && FAILED(hr) &&
                      hr != HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
       ++tries)
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, iid, out);
  if (hr != HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) && hr != RPC_E_SERVER_DIED &&
      hr != RPC_E_SERVER_DIED_DNE)
    return hr;
  basDefender::StartShieldServerAt(server_path);
  const DWORD start = GetTickCount();
  do {
    cProcess finder;
    const DWORD id = static_cast<DWORD>(finder.GetProcessIDEx(server_path));
    win::Handle process(id ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id)
                           : nullptr);
    FILETIME started{}, ended{}, kernel{}, user{};
    if (process && GetProcessTimes(process.get(), &started, &ended, &kernel, &user)) {
      if (SUCCEEDED(FromRunningTable(shield::RunningClassName(id, started, clsid), iid, out)))
        return S_OK;
      // Until it has put its class objects there (or has ended).
      WaitForSingleObject(process.get(), 50);
    } else {
      Sleep(50);  // the server's start is on its way
    }
  } while (GetTickCount() - start < kServerOfferLimitMs);
  return hr;
}

std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

namespace {

// The one-dimensional array a variant holds (directly or by reference) when
// its elements are of `type`; null otherwise.
SAFEARRAY* VectorOf(const VARIANTARG& v, VARTYPE type) {
  if (V_VT(&v) == (VT_ARRAY | type)) return V_ARRAY(&v);
  if (V_VT(&v) == (VT_ARRAY | VT_BYREF | type) && V_ARRAYREF(&v)) return *V_ARRAYREF(&v);
  return nullptr;
}

// The bounds of a one-dimensional array; false for anything else.
bool Bounds(SAFEARRAY* a, LONG& low, LONG& high) {
  return a && SafeArrayGetDim(a) == 1 && SUCCEEDED(SafeArrayGetLBound(a, 1, &low)) &&
         SUCCEEDED(SafeArrayGetUBound(a, 1, &high));
}

}  // namespace

std::vector<std::pair<std::wstring, int32_t>> FileChanges(const VARIANTARG& files,
                                                          const VARIANTARG& actions) {
  std::vector<std::pair<std::wstring, int32_t>> changes;
  SAFEARRAY* paths = VectorOf(files, VT_BSTR);
  SAFEARRAY* codes = VectorOf(actions, VT_I4);
  LONG path_low = 0, path_high = -1, code_low = 0, code_high = -1;
  if (!Bounds(paths, path_low, path_high) || !Bounds(codes, code_low, code_high) ||
      path_high - path_low != code_high - code_low) {
    errors::SetError(13, L"Type mismatch: FileSystemChangedBatch");
    basCoreEngine::WriteErrorLog(L"(Shield.Event)");
    return changes;
  }
  BSTR* path = nullptr;
  LONG* code = nullptr;
  if (FAILED(SafeArrayAccessData(paths, reinterpret_cast<void**>(&path)))) return changes;
  if (FAILED(SafeArrayAccessData(codes, reinterpret_cast<void**>(&code)))) {
    SafeArrayUnaccessData(paths);
    return changes;
  }
  const size_t count = static_cast<size_t>(path_high - path_low + 1);
  changes.reserve(count);
  for (size_t i = 0; i < count; ++i) changes.emplace_back(Text(path[i]), code[i]);
  SafeArrayUnaccessData(codes);
  SafeArrayUnaccessData(paths);
  return changes;
}

}  // namespace basShieldClient
