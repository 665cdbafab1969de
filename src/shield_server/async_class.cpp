/*
 * Creates an object of this server's own library for a client and calls one of its members later,
 * so that the client has its answer before the work starts. ReturnAsyncObject makes the object,
 * hands it out and parks the call under a thread timer; AsyncTimerProc then takes the call, runs
 * the member late-bound and reports success or an error. Reports go to the callback interface the
 * call was scheduled with, or as events when there was none. The timer fires only while the
 * scheduling thread dispatches messages, so that thread needs a message loop.
 */
#include "shield_server/async_class.h"

#include <map>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/text_codec.h"
#include "shield_server/server_module.h"

namespace shield {
namespace {

// One scheduled or running call, keyed by its timer: a second call on the
// same factory has its own object, lock and notifications.
struct AsyncCallState {
  // Null when the client set no interface; the reports of this call are then raised as events.
  win::ComPtr<_ICallBackInterface> callback;
  std::wstring procedure;
  cbnCallTypes call_type = VbMethod;
  std::vector<VARIANT> arguments;
  win::ComPtr<IDispatch> created;
  UINT_PTR timer_id = 0;
  AsyncClass* factory = nullptr;  // counted until the call has been reported

  // Gives back the factory reference taken in ReturnAsyncObject, so a call dropped on any path
  // releases it exactly once.
  ~AsyncCallState() {
    ClearArguments();
    if (factory) factory->Release();
  }
  // Emptying the list after the VariantClear calls lets the destructor run this again without
  // freeing a value twice.
  void ClearArguments() {
    for (VARIANT& v : arguments) VariantClear(&v);
    arguments.clear();
  }
};

using CallTable = std::map<UINT_PTR, std::unique_ptr<AsyncCallState>>;

// One table per thread is enough without a lock: a timer without a window fires on the thread that
// set it, which is also the thread that stored the call.
CallTable& Calls() {
  thread_local CallTable calls;
  return calls;
}

std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// The platform's text for an error number.
std::wstring Describe(LONG number) { return errors::DescribeCode(number); }

// The prefix alone does not count: the name must be longer than library name and dot, and case is
// ignored.
bool OwnProgId(const std::wstring& prog_id) {
  static const std::wstring prefix = std::wstring(kLibraryName) + L".";
  return prog_id.size() > prefix.size() &&
         text::EqualsNoCase(std::wstring_view(prog_id).substr(0, prefix.size()), prefix);
}

// A null array means no arguments. Copies made before a failure stay in the list, and its owner
// clears them.
HRESULT CopyArguments(SAFEARRAY* array, std::vector<VARIANT>& out) {
  if (!array) return S_OK;
  if (SafeArrayGetDim(array) != 1) return E_INVALIDARG;
  // These start values describe an empty range, so the loop does nothing if the bounds cannot be
  // read.
  LONG low = 0, high = -1;
  SafeArrayGetLBound(array, 1, &low);
  SafeArrayGetUBound(array, 1, &high);
  for (LONG i = low; i <= high; ++i) {
    VARIANT item, copy;
    VariantInit(&item);
    VariantInit(&copy);
    HRESULT hr = SafeArrayGetElement(array, &i, &item);
    // By-reference values are resolved to plain copies here, because the member runs after the
    // client's call has returned and its variables may be gone.
    if (SUCCEEDED(hr)) hr = VariantCopyInd(&copy, &item);
    VariantClear(&item);
    if (FAILED(hr)) return hr;
    out.push_back(copy);
  }
  return S_OK;
}

// The named member called late-bound, arguments by value, last one first, no
// named arguments. On failure `number` is the error number (never 0).
bool InvokeByName(IDispatch* object, const std::wstring& name, cbnCallTypes call_type,
                  const std::vector<VARIANT>& arguments, LONG& number) {
  // Reached when the listener of the pre-process step replaced the new object with null; the call
  // then ends as an error report.
  if (!object) {
    number = E_POINTER;
    return false;
  }
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) {
    number = hr;
    return false;
  }
  // IDispatch expects the last argument first: for (a, b, c), i = 0 takes index 2, giving c, b, a.
  std::vector<VARIANT> reversed(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    VariantInit(&reversed[i]);
    VariantCopyInd(&reversed[i], const_cast<VARIANT*>(&arguments[arguments.size() - 1 - i]));
  }
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                    static_cast<UINT>(reversed.size()), 0};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO exception{};
  UINT arg_error = 0;
  hr = object->Invoke(id, IID_NULL, 0, static_cast<WORD>(call_type), &params, &result, &exception,
                      &arg_error);
  VariantClear(&result);
  for (VARIANT& v : reversed) VariantClear(&v);
  if (SUCCEEDED(hr)) return true;
  number = hr;
  // The real error sits in the exception record. A nonzero wCode wins over scode and is read as
  // signed 16 bits, so 0xFFFF becomes -1; with both zero, DISP_E_EXCEPTION itself remains. The
  // three strings belong to the caller and are freed here.
  if (hr == DISP_E_EXCEPTION) {
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    if (exception.wCode != 0)
      number = static_cast<int16_t>(exception.wCode);
    else if (exception.scode != 0)
      number = exception.scode;
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
  }
  return false;
}

// Runs one parked call. The local state owns it from here on, so the factory stays referenced
// until the report has gone out.
void CALLBACK AsyncTimerProc(HWND, UINT, UINT_PTR timer_id, DWORD) {
  CallTable& calls = Calls();
  auto it = calls.find(timer_id);
  if (it == calls.end()) {
    KillTimer(nullptr, timer_id);
    return;
  }
  // Taken out of the table: calls that start while this one runs add their own.
  std::unique_ptr<AsyncCallState> state = std::move(it->second);
  calls.erase(it);
  bool locked = false;
  // The external lock keeps the object reachable for other apartments while its member runs, even
  // if the client lets go meanwhile; the unlock below must match it.
  if (state->created) locked = SUCCEEDED(CoLockObjectExternal(state->created.get(), TRUE, TRUE));
  // Timers repeat, so this one is stopped before the member runs: a member that dispatches
  // messages would otherwise see it fire again.
  KillTimer(nullptr, timer_id);
  LONG number = 0;
  const bool ok = InvokeByName(state->created.get(), state->procedure, state->call_type,
                               state->arguments, number);
  if (locked) CoLockObjectExternal(state->created.get(), FALSE, TRUE);
  state->ClearArguments();
  if (ok) {
    const std::wstring prog_id = ProgIdOf(state->created.get());
    // Dropped before the call goes out: while the factory's apartment waits in
    // it, the client's next ReturnAsyncObject may already be served here.
    state->factory->DropClientInterface(state->callback.get());
    state->factory->NotifyFinished(state->callback.get(), prog_id);
  } else {
    const std::wstring text = L"[" + ClassNameOf(state->created.get()) + L"." +
                              state->procedure + L"] \r\n" + Describe(number);
    state->factory->NotifyErrorMessage(state->callback.get(), text, number);
  }
}

// The class's type information: its class information, else its interface's.
win::ComPtr<ITypeInfo> ClassOrInterfaceInfo(IDispatch* object, bool& is_class) {
  win::ComPtr<ITypeInfo> info;
  is_class = false;
  if (!object) return info;
  win::ComPtr<IProvideClassInfo> provider;
  if (SUCCEEDED(object->QueryInterface(IID_IProvideClassInfo, provider.put_void())) &&
      SUCCEEDED(provider->GetClassInfo(info.put())) && info) {
    is_class = true;
    return info;
  }
  if (FAILED(object->GetTypeInfo(0, 0, info.put()))) info.reset();
  return info;
}

}  // namespace

// Interface names lose one leading underscore, so "_AsyncClass" gives "AsyncClass"; a name from
// real class information is kept as it is. Empty when there is no type information.
std::wstring ClassNameOf(IDispatch* object) {
  bool is_class = false;
  win::ComPtr<ITypeInfo> info = ClassOrInterfaceInfo(object, is_class);
  if (!info) return {};
  BSTR name = nullptr;
  if (FAILED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr))) return {};
  std::wstring r = Text(name);
  SysFreeString(name);
  if (!is_class && !r.empty() && r[0] == L'_') r.erase(0, 1);
  return r;
}

// Builds "Library.Class" from the type library. Without a library the bare class name comes back,
// which fails the prefix test of OwnProgId.
std::wstring ProgIdOf(IDispatch* object) {
  const std::wstring class_name = ClassNameOf(object);
  bool is_class = false;
  win::ComPtr<ITypeInfo> info = ClassOrInterfaceInfo(object, is_class);
  if (!info) return class_name;
  win::ComPtr<ITypeLib> lib;
  UINT index = 0;
  if (FAILED(info->GetContainingTypeLib(lib.put(), &index)) || !lib) return class_name;
  BSTR name = nullptr;
  // Index -1 asks for the name of the library itself, not of one of its types.
  if (FAILED(lib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr))) return class_name;
  const std::wstring library = Text(name);
  SysFreeString(name);
  if (library.empty()) return {};
  return library + L"." + class_name;
}

// A timer that cannot be set up is logged and does not fail construction, so later code must allow
// for a null timer.
AsyncClass::AsyncClass() : DispatchObject(IID__AsyncClass, CLSID_AsyncClass, &DIID___AsyncClass) {
  try {
    m_ucmRecycle = cTimer::Create();
    m_ucmRecycle->SetInterval(30000);
    m_ucmRecycle->SetEnabled(true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(AsyncClass.Initialize)");
  }
}

// Exceptions from stopping the timer are swallowed so that the client interface is still released
// and the messages are still pumped.
void AsyncClass::FinalRelease() {
  try {
    if (m_ucmRecycle) {
      m_ucmRecycle->SetEnabled(false);
      m_ucmRecycle->SetInterval(0);
    }
  } catch (...) {
  }
  m_ucmRecycle.reset();
  client_interface_.reset();
  PumpMessages();
}

// Passing null, or a pointer to null, removes the interface; calls scheduled afterwards report
// through events.
HRESULT AsyncClass::putref_ClientInterface(_ICallBackInterface** pClientInterface) {
  client_interface_.reset();
  if (pClientInterface && *pClientInterface) {
    (*pClientInterface)->AddRef();
    client_interface_ = win::ComPtr<_ICallBackInterface>(*pClientInterface);
  }
  return S_OK;
}

// Compares before clearing, so the end of an older call does not remove an interface set since for
// a newer one.
void AsyncClass::DropClientInterface(_ICallBackInterface* callback) {
  if (callback && client_interface_.get() == callback) client_interface_.reset();
}

// The source object only names the class; a new instance is made from it. Apart from a null
// Result, failures are told through NotifyErrorMessage while the method itself answers S_OK.
HRESULT AsyncClass::ReturnAsyncObject(IDispatch** pobjSource, BSTR ProcName, cbnCallTypes CallType,
                                      SAFEARRAY** Arguments, IDispatch** Result) {
  if (!Result) return E_POINTER;
  *Result = nullptr;
  auto state = std::make_unique<AsyncCallState>();
  AddRef();
  state->factory = this;
  // The call keeps its own reference, so changing the client interface later does not redirect its
  // reports.
  state->callback = client_interface_;
  state->procedure = Text(ProcName);
  state->call_type = CallType;
  std::wstring prog_id;
  HRESULT hr = S_OK;
  try {
    prog_id = ProgIdOf(pobjSource ? *pobjSource : nullptr);
    hr = CopyArguments(Arguments ? *Arguments : nullptr, state->arguments);
    // Only classes of this server's own library are made here.
    if (SUCCEEDED(hr) && !OwnProgId(prog_id)) hr = prog_id.empty() ? CO_E_CLASSSTRING : E_ACCESSDENIED;
    CLSID clsid{};
    if (SUCCEEDED(hr)) hr = CLSIDFromProgID(prog_id.c_str(), &clsid);
    if (SUCCEEDED(hr))
      hr = CreateOwnObject(clsid, IID_IDispatch, state->created.put_void());
    if (SUCCEEDED(hr)) {
      IDispatch* object = state->created.get();
      // The listener may swap the object through the pointer, so it is lent a counted reference,
      // and whatever comes back is taken over even when the step fails.
      object->AddRef();
      hr = NotifyPreProcessFactoryObject(state->callback.get(), &object);
      state->created = win::ComPtr<IDispatch>(object);  // the listener's choice
    }
    if (SUCCEEDED(hr)) {
      if (state->created) {
        // The client gets a reference of its own, besides the one the parked call keeps.
        state->created->AddRef();
        *Result = state->created.get();
      }
      hr = NotifyInitialized(state->callback.get(), prog_id, static_cast<bool>(state->created));
    }
  } catch (...) {
    // No exception may cross the COM boundary, so each one becomes an error code.
    hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) {
    const std::wstring text = L"[ReturnAsyncObject: " + prog_id + L" ] \r\n" + Describe(hr);
    NotifyErrorMessage(state->callback.get(), text, hr);
    DropClientInterface(state->callback.get());
    return S_OK;
  }
  // The pump comes first: the member starts only once this thread is back in
  // its message loop, after the client has its answer.
  PumpMessages();
  UINT_PTR timer = SetTimer(nullptr, 0, 1, AsyncTimerProc);
  if (timer == 0) {
    hr = HRESULT_FROM_WIN32(GetLastError());
    const std::wstring text = L"[ReturnAsyncObject: " + prog_id + L" ] \r\n" + Describe(hr);
    NotifyErrorMessage(state->callback.get(), text, hr);
    DropClientInterface(state->callback.get());
    return S_OK;
  }
  state->timer_id = timer;
  // Storing the call after SetTimer is early enough: the timer message is dispatched on this same
  // thread, which is still busy here.
  Calls()[timer] = std::move(state);
  return S_OK;
}

// The number is passed by reference to a local copy, so a listener's change to it has no effect on
// the caller.
HRESULT AsyncClass::NotifyErrorMessage(_ICallBackInterface* callback, const std::wstring& text,
                                       LONG number) {
  BSTR message = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  LONG n = number;
  HRESULT hr = S_OK;
  if (callback) {
    hr = callback->ErrorMessage(message, &n);
  } else if (Events()) {
    // Event arguments stand in reverse order: the text, the first parameter, is in args[1]. The
    // text is freed once below, so the variants are not cleared.
    VARIANTARG args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    V_VT(&args[0]) = VT_I4 | VT_BYREF;
    V_I4REF(&args[0]) = &n;
    V_VT(&args[1]) = VT_BSTR;
    V_BSTR(&args[1]) = message;
    Events()->Raise(kEventErrorMessage, args, 2);
  }
  SysFreeString(message);
  return hr;
}

// Shared by both status reports; the method pointer picks the callback member and the event number
// its counterpart. Only a callback can return a failure.
HRESULT AsyncClass::NotifyStatus(_ICallBackInterface* callback, StatusMethod method, DISPID event,
                                 const std::wstring& prog_id, bool status) {
  if (!callback) {
    if (Events()) Events()->Raise(event, {TextArg(prog_id), BoolArg(status)});
    return S_OK;
  }
  BSTR id = SysAllocStringLen(prog_id.data(), static_cast<UINT>(prog_id.size()));
  HRESULT hr = (callback->*method)(id, status ? VARIANT_TRUE : VARIANT_FALSE);
  SysFreeString(id);
  return hr;
}

HRESULT AsyncClass::NotifyInitialized(_ICallBackInterface* callback, const std::wstring& prog_id,
                                      bool status) {
  return NotifyStatus(callback, &_ICallBackInterface::Initialized, kEventInitialized, prog_id,
                      status);
}

// The status is a constant true because failed calls are reported through NotifyErrorMessage
// instead.
HRESULT AsyncClass::NotifyFinished(_ICallBackInterface* callback, const std::wstring& prog_id) {
  return NotifyStatus(callback, &_ICallBackInterface::Finished, kEventFinished, prog_id, true);
}

// With neither callback nor listener the object stays as created. The event passes it by
// reference, so a listener can replace it just as a callback can.
HRESULT AsyncClass::NotifyPreProcessFactoryObject(_ICallBackInterface* callback,
                                                  IDispatch** object) {
  if (callback) return callback->PreProcessFactoryObject(object);
  if (Events()) {
    VARIANTARG arg;
    VariantInit(&arg);
    V_VT(&arg) = VT_DISPATCH | VT_BYREF;
    V_DISPATCHREF(&arg) = object;
    Events()->Raise(kEventPreProcessFactoryObject, &arg, 1);
  }
  return S_OK;
}

ICallBackInterface::ICallBackInterface()
    : DispatchObject(IID__ICallBackInterface, CLSID_ICallBackInterface, nullptr) {}

}  // namespace shield
