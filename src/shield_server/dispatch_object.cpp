/*
 * Carries the COM plumbing shared by the server's objects: identity and reference counts,
 * late-bound calls through type information, and events sent to connected sinks. A client asks the
 * object for its connection point and connects a sink there; the derived class then raises events
 * through that same point. The point lives inside the object and counts its references on it, so
 * holding either keeps both alive. Incoming IDispatch calls go the other way, through the stored
 * type information into the derived class's own methods. The last release runs the class's
 * clean-up, drops the sinks, frees the object and only then reports its end for the thread that
 * created it.
 */
#include "shield_server/dispatch_object.h"

#include <algorithm>

namespace shield {

HRESULT STDMETHODCALLTYPE EventPoint::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE EventPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = events_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE EventPoint::GetConnectionPointContainer(
    IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  *out = container_;
  container_->AddRef();
  return S_OK;
}

// Tries the event interface first and falls back to plain IDispatch, since Raise needs nothing
// more. Cookies count up from 1 and a freed one is not handed out again at once: after 1 and 2,
// dropping 1 makes the next 3. Zero is left in the cookie on refusal.
HRESULT STDMETHODCALLTYPE EventPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  win::ComPtr<IDispatch> dispatch;
  if (FAILED(sink->QueryInterface(events_, dispatch.put_void())) &&
      FAILED(sink->QueryInterface(IID_IDispatch, dispatch.put_void())))
    return CONNECT_E_CANNOTCONNECT;
  *cookie = next_cookie_++;
  sinks_.emplace(*cookie, std::move(dispatch));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE EventPoint::Unadvise(DWORD cookie) {
  auto it = sinks_.find(cookie);
  if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
  win::ComPtr<IDispatch> dropped = std::move(it->second);  // released after the map is consistent
  sinks_.erase(it);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE EventPoint::EnumConnections(IEnumConnections** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

void EventPoint::Raise(DISPID id, VARIANTARG* args, UINT count) {
  // A sink may connect or disconnect while an event is out.
  std::vector<win::ComPtr<IDispatch>> sinks;
  // The copies hold their own references, so a sink that disconnects during the event is still
  // called this time, and one that connects waits for the next.
  for (auto& [cookie, sink] : sinks_) sinks.push_back(sink);
  for (auto& sink : sinks) {
    DISPPARAMS params{args, nullptr, count, 0};
    VARIANT result;
    VariantInit(&result);
    // The answer is ignored, so a sink that fails does not keep the event from those after it.
    sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                 nullptr);
    VariantClear(&result);
  }
}

void EventPoint::Raise(DISPID id, std::vector<VARIANTARG> args) {
  // DISPPARAMS wants the last parameter first: (text, number) is sent as [number, text].
  std::reverse(args.begin(), args.end());
  Raise(id, args.empty() ? nullptr : args.data(), static_cast<UINT>(args.size()));
  for (VARIANTARG& v : args) VariantClear(&v);
}

VARIANTARG TextArg(const std::wstring& text) {
  VARIANTARG v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  // The explicit length keeps embedded null characters. The caller owns the string until the
  // by-value Raise clears it.
  V_BSTR(&v) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return v;
}

VARIANTARG LongArg(LONG value) {
  VARIANTARG v;
  VariantInit(&v);
  V_VT(&v) = VT_I4;
  V_I4(&v) = value;
  return v;
}

VARIANTARG BoolArg(bool value) {
  VARIANTARG v;
  VariantInit(&v);
  V_VT(&v) = VT_BOOL;
  V_BOOL(&v) = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// The count starts at 1, which is the creator's reference. Construction goes on even if the type
// information can't be loaded; name lookup and Invoke then answer E_UNEXPECTED.
DispatchBase::DispatchBase(const GUID& iid, const GUID& clsid, const GUID* events)
    : iid_(iid), clsid_(clsid), thread_(GetCurrentThreadId()) {
  ServerTypeInfo(iid_, true, invoke_info_.put());
  if (events) events_.emplace(static_cast<IConnectionPointContainer*>(this), this, *events);
}

DispatchBase::~DispatchBase() = default;

HRESULT DispatchBase::Query(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown gets the same pointer as the dual interface on every request, because COM compares
  // that pointer to tell objects apart.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
      IsEqualIID(riid, iid_))
    *out = Dual();
  else if (IsEqualIID(riid, IID_IProvideClassInfo))
    *out = static_cast<IProvideClassInfo*>(this);
  else if (IsEqualIID(riid, IID_ISupportErrorInfo))
    *out = static_cast<ISupportErrorInfo*>(this);
  else if (events_ && IsEqualIID(riid, IID_IConnectionPointContainer))
    *out = static_cast<IConnectionPointContainer*>(this);
  if (!*out) return E_NOINTERFACE;
  AddRefObject();
  return S_OK;
}

ULONG DispatchBase::ReleaseObject() {
  ULONG left = --refs_;
  if (left != 0) return left;
  refs_ = 1;  // references taken and dropped while it finishes do not free it twice
  FinalRelease();
  if (events_) events_->DropSinks();
  // Copied out first, as the member is gone after the delete.
  const DWORD thread = thread_;
  delete this;
  ObjectEnded(thread);
  return 0;
}

HRESULT DispatchBase::TypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT DispatchBase::TypeInfo(UINT index, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return ServerTypeInfo(iid_, false, out);
}

HRESULT DispatchBase::IdsOfNames(LPOLESTR* names, UINT count, DISPID* ids) {
  if (!invoke_info_) return E_UNEXPECTED;
  return DispGetIDsOfNames(invoke_info_.get(), names, count, ids);
}

HRESULT DispatchBase::InvokeMember(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* arg_error) {
  if (!invoke_info_) return E_UNEXPECTED;
  // The type information calls through the interface's method table, so it must be given the dual
  // interface's pointer, not this base's.
  return invoke_info_->Invoke(Dual(), id, flags, params, result, exception, arg_error);
}

HRESULT STDMETHODCALLTYPE DispatchBase::GetClassInfo(ITypeInfo** out) {
  if (!out) return E_POINTER;
  return ServerTypeInfo(clsid_, false, out);
}

HRESULT STDMETHODCALLTYPE DispatchBase::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, iid_) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE DispatchBase::EnumConnectionPoints(IEnumConnectionPoints** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DispatchBase::FindConnectionPoint(REFIID riid, IConnectionPoint** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!events_ || !IsEqualIID(riid, events_->Events())) return CONNECT_E_NOCONNECTION;
  *out = &*events_;
  (*out)->AddRef();
  return S_OK;
}

// The description is best effort: if the error object can't be made, the caller still gets `hr`.
HRESULT DispatchBase::Fail(HRESULT hr, const wchar_t* source, const std::wstring& description) {
  win::ComPtr<ICreateErrorInfo> create;
  if (SUCCEEDED(CreateErrorInfo(create.put()))) {
    create->SetSource(const_cast<LPOLESTR>(source));
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    win::ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.put_void())))
      SetErrorInfo(0, info.get());
  }
  return hr;
}

}  // namespace shield
