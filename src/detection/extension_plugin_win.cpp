// The late-bound call of a plug-in's Scan: twelve arguments by reference, so
// the plug-in writes its results straight back into the caller's variables.
#include <windows.h>
// (needs windows.h first)
#include <oleauto.h>

#include <array>

#include "detection/extension_plugin.h"
#include "foundation/error_log.h"

namespace basCoreEngine {
namespace {

// Text variables the plug-in may replace; freed whatever it leaves in them.
class BstrVar {
 public:
  // The length is passed explicitly, so a text with embedded null characters arrives whole.
  explicit BstrVar(const std::wstring& s)
      : b_(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
  ~BstrVar() { SysFreeString(b_); }
  BstrVar(const BstrVar&) = delete;
  BstrVar& operator=(const BstrVar&) = delete;
  BSTR* ptr() { return &b_; }
  // A null BSTR stands for an empty text by COM convention, and a plug-in may leave one behind.
  std::wstring value() const { return b_ ? std::wstring(b_, SysStringLen(b_)) : std::wstring(); }

 private:
  BSTR b_;
};

// Owns one VARIANT and clears it at scope end, which frees a string or object returned in it on
// each way out.
class Variant {
 public:
  Variant() { VariantInit(&v_); }
  ~Variant() { VariantClear(&v_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  VARIANT* get() { return &v_; }

 private:
  VARIANT v_;
};

// A by-reference VARIANT only points at the caller's variable and owns nothing, so the argument
// array needs no clearing after the call.
void ByRef(VARIANT& v, BSTR* p) {
  v.vt = VT_BYREF | VT_BSTR;
  v.pbstrVal = p;
}
void ByRef(VARIANT& v, LONG* p) {
  v.vt = VT_BYREF | VT_I4;
  v.plVal = p;
}
void ByRef(VARIANT& v, VARIANT_BOOL* p) {
  v.vt = VT_BYREF | VT_BOOL;
  v.pboolVal = p;
}

}  // namespace

// Looks up "Scan" by name, lends the plug-in pointers to local copies of the arguments, and copies
// them back once Invoke succeeds. When the lookup or the call fails, the caller's arguments keep
// their old values.
bool CallScanExtension(const cExtension& extension, ExtensionScanArgs& a, bool& found) {
  found = false;
  IDispatch* dispatch = extension.Extension.get();
  if (!dispatch) {
    errors::SetError(errors::kObjectMissing, L"the plug-in has no object");
    return false;
  }
  OLECHAR name[] = L"Scan";
  LPOLESTR names[] = {name};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) {
    errors::SetErrorFromHResult(hr, L"GetIDsOfNames(Scan)");
    return false;
  }

  BstrVar file(a.strFile), full_path(a.strFullPathInfo), threat(a.strThreat), sig(a.strSig);
  // Automation's VT_I4 wants a LONG pointer, a different type from int32_t, hence the local
  // copies.
  LONG size = a.lngFileSize, type = a.udeFileType, index = a.lngIndex,
       stream_index = a.lngStreamIndex, stream_type = a.lngStreamType, risks = a.lngRisks;
  // Automation's true is -1, not 1, so the flags are translated rather than cast.
  VARIANT_BOOL skipped = a.blnSkipped ? VARIANT_TRUE : VARIANT_FALSE;
  VARIANT_BOOL response = a.blnResponse ? VARIANT_TRUE : VARIANT_FALSE;

  // IDispatch takes the arguments last first.
  std::array<VARIANT, 12> args;
  for (auto& v : args) VariantInit(&v);
  // The first parameter, the file path, sits in the last slot, 11, and the twelfth, the MD5 text,
  // in slot 0. A changed order would hand the plug-in wrong types.
  ByRef(args[11], file.ptr());
  ByRef(args[10], &size);
  ByRef(args[9], &type);
  ByRef(args[8], full_path.ptr());
  ByRef(args[7], threat.ptr());
  ByRef(args[6], &index);
  ByRef(args[5], &stream_index);
  ByRef(args[4], &stream_type);
  ByRef(args[3], &risks);
  ByRef(args[2], &skipped);
  ByRef(args[1], &response);
  ByRef(args[0], sig.ptr());
  DISPPARAMS params = {args.data(), nullptr, static_cast<UINT>(args.size()), 0};

  Variant result;
  // Zeroed, so the strings can be freed below even when the plug-in filled in none; SysFreeString
  // accepts null.
  EXCEPINFO info = {};
  UINT bad_arg = 0;
  hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.get(),
                        &info, &bad_arg);
  if (FAILED(hr)) {
    std::wstring what = L"Scan";
    if (hr == DISP_E_EXCEPTION) {
      // A plug-in may put off filling in the details until asked; the description is empty before
      // this call.
      if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
      if (info.bstrDescription) what += L": " + std::wstring(info.bstrDescription);
      // The plug-in's own code says more than the general DISP_E_EXCEPTION, so it is the one
      // reported.
      if (info.scode) hr = info.scode;
    }
    // The caller of Invoke owns these three strings.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    errors::SetErrorFromHResult(hr, what);
    return false;
  }

  a.strFile = file.value();
  a.lngFileSize = size;
  a.udeFileType = type;
  a.strFullPathInfo = full_path.value();
  a.strThreat = threat.value();
  a.lngIndex = index;
  a.lngStreamIndex = stream_index;
  a.lngStreamType = stream_type;
  a.lngRisks = risks;
  a.blnSkipped = skipped != VARIANT_FALSE;
  a.blnResponse = response != VARIANT_FALSE;
  a.strSig = sig.value();

  // Scan may answer with another type: a number 5 converts to true and an empty result to false,
  // while a text such as "abc" fails. The arguments have been written back by then.
  Variant as_bool;
  hr = VariantChangeType(as_bool.get(), result.get(), 0, VT_BOOL);
  if (FAILED(hr)) {
    errors::SetErrorFromHResult(hr, L"Scan result is not a Boolean");
    return false;
  }
  found = as_bool.get()->boolVal != VARIANT_FALSE;
  return true;
}

}  // namespace basCoreEngine
