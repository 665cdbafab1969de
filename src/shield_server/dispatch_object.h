// The COM side every class of the server shares: reference counting that ends
// the object's thread, IDispatch through the type library's ITypeInfo::Invoke,
// class information (IProvideClassInfo), error information, and one connection
// point for the class's event dispinterface.
#pragma once
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <oaidl.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/win_handles.h"
#include "shield_server/server_module.h"

namespace shield {

// A connection point of one event dispinterface; sinks are reached through
// IDispatch::Invoke. Its references count on its owner.
class EventPoint : public IConnectionPoint {
 public:
  EventPoint(IUnknown* owner, IConnectionPointContainer* container, const GUID& events)
      : owner_(owner), container_(container), events_(events) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override;

  const GUID& Events() const { return events_; }
  bool HasSinks() const { return !sinks_.empty(); }
  // Calls the event on every sink, in the order they connected; each call
  // returns before the next starts. `args` are in the platform's order (last
  // parameter first); a sink's changes to by-reference values stay in them.
  void Raise(DISPID id, VARIANTARG* args, UINT count);
  // Raises with by-value arguments given in parameter order; frees them.
  void Raise(DISPID id, std::vector<VARIANTARG> args);
  void DropSinks() { sinks_.clear(); }

 private:
  IUnknown* owner_;
  IConnectionPointContainer* container_;
  GUID events_;
  DWORD next_cookie_ = 1;
  std::map<DWORD, win::ComPtr<IDispatch>> sinks_;
};

// By-value event arguments.
VARIANTARG TextArg(const std::wstring& text);
VARIANTARG LongArg(LONG value);
VARIANTARG BoolArg(bool value);

class DispatchBase : public IProvideClassInfo,
                     public ISupportErrorInfo,
                     public IConnectionPointContainer {
 public:
  DispatchBase(const GUID& iid, const GUID& clsid, const GUID* events);
  virtual ~DispatchBase();

  // The interface half that the class implements (its dual interface).
  virtual IDispatch* Dual() = 0;
  // Runs once when the last reference goes, before the object is freed.
  virtual void FinalRelease() {}

  HRESULT Query(REFIID riid, void** out);
  ULONG AddRefObject() { return ++refs_; }
  ULONG ReleaseObject();

  HRESULT TypeInfoCount(UINT* count);
  HRESULT TypeInfo(UINT index, ITypeInfo** out);
  HRESULT IdsOfNames(LPOLESTR* names, UINT count, DISPID* ids);
  HRESULT InvokeMember(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                       EXCEPINFO* exception, UINT* arg_error);

  // IProvideClassInfo, ISupportErrorInfo, IConnectionPointContainer.
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** out) override;
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override;
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** out) override;

 protected:
  EventPoint* Events() { return events_ ? &*events_ : nullptr; }
  // Sets the thread's error information and answers `hr`, for a member that
  // fails through its dispatch interface.
  static HRESULT Fail(HRESULT hr, const wchar_t* source, const std::wstring& description);

 private:
  std::atomic<ULONG> refs_{1};
  GUID iid_, clsid_;
  DWORD thread_;
  win::ComPtr<ITypeInfo> invoke_info_;
  std::optional<EventPoint> events_;
};

// Binds DispatchBase to one dual interface; Iface's own methods come from the
// derived class.
template <class Iface>
class DispatchObject : public Iface, public DispatchBase {
 public:
  using DispatchBase::DispatchBase;
  IDispatch* Dual() override { return static_cast<Iface*>(this); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    return Query(riid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefObject(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseObject(); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return TypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    return TypeInfo(index, out);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    return IdsOfNames(names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception,
                                   UINT* arg_error) override {
    return InvokeMember(id, flags, params, result, exception, arg_error);
  }
};

}  // namespace shield
