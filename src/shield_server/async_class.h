// AsyncClass: the asynchronous object factory. ReturnAsyncObject makes a new
// object of the source object's class (on a thread of its own), lets the
// client prepare it, returns it, and calls the named member from a one-shot
// thread timer once the factory's thread is back in its message loop.
// ICallBackInterface: the callback class a client may implement instead of
// sinking the factory's events; the server's own has empty bodies.
#pragma once
#include <memory>
#include <string>

#include "foundation/timer.h"
#include "shield_server/dispatch_object.h"
#include "shield_server/shield_interfaces.h"

namespace shield {

// "<library name>.<class name>" of an object, read through its own type
// information; the bare class name when the library cannot be read, an empty
// text when the class has no library.
std::wstring ProgIdOf(IDispatch* object);
// The class name of an object (its class information, else its interface's
// name without the leading "_"); empty when it cannot be read.
std::wstring ClassNameOf(IDispatch* object);

class AsyncClass final : public DispatchObject<_AsyncClass> {
 public:
  AsyncClass();

  HRESULT STDMETHODCALLTYPE putref_ClientInterface(_ICallBackInterface** pClientInterface) override;
  HRESULT STDMETHODCALLTYPE ReturnAsyncObject(IDispatch** pobjSource, BSTR ProcName,
                                              cbnCallTypes CallType, SAFEARRAY** Arguments,
                                              IDispatch** Result) override;
  void FinalRelease() override;

  // Notifications of one call: to its callback object when it has one, else
  // as the factory's events. Each answers the callback's failure.
  HRESULT NotifyErrorMessage(_ICallBackInterface* callback, const std::wstring& text,
                             LONG number);
  HRESULT NotifyInitialized(_ICallBackInterface* callback, const std::wstring& prog_id,
                            bool status);
  HRESULT NotifyFinished(_ICallBackInterface* callback, const std::wstring& prog_id);
  HRESULT NotifyPreProcessFactoryObject(_ICallBackInterface* callback, IDispatch** object);
  // Drops the stored callback object when it is still `callback`.
  void DropClientInterface(_ICallBackInterface* callback);

 private:
  using StatusMethod = HRESULT (STDMETHODCALLTYPE _ICallBackInterface::*)(BSTR, VARIANT_BOOL);
  HRESULT NotifyStatus(_ICallBackInterface* callback, StatusMethod method, DISPID event,
                       const std::wstring& prog_id, bool status);

  win::ComPtr<_ICallBackInterface> client_interface_;
  std::shared_ptr<cTimer> m_ucmRecycle;
};

class ICallBackInterface final : public DispatchObject<_ICallBackInterface> {
 public:
  ICallBackInterface();
  HRESULT STDMETHODCALLTYPE ErrorMessage(BSTR, LONG*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Initialized(BSTR, VARIANT_BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Finished(BSTR, VARIANT_BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreProcessFactoryObject(IDispatch**) override { return S_OK; }
};

}  // namespace shield
