// A scanner plug-in for the tests: an in-process COM server whose class
// "cScanner" answers Scan(12 arguments by reference) through IDispatch.
//
// What Scan writes back lets the tests see every argument arrive in its place:
//   strThreat       "TestPlugin.Found" when strFile contains "infected", else ""
//   strFullPathInfo strFullPathInfo + ">plugin"
//   lngIndex        lngFileSize + udeFileType
//   lngStreamIndex  7, lngStreamType 2, lngRisks 90
//   blnSkipped      its negation
//   strSig          strSig + "+R" when blnResponse, else + "+N"
//   result          True exactly when a threat was named
//
// Variants built from this file (compile definitions):
//   TEST_PLUGIN_REFUSE       the class factory refuses every class
//   TEST_PLUGIN_NO_DISPATCH  the object has no automation interface
#include <windows.h>
// (needs windows.h first)
#include <oleauto.h>

#include <new>

namespace {

const CLSID kClsid = {0x6b0d6a52, 0x3f0e, 0x4c47, {0x9d, 0x7b, 0x2f, 0x6f, 0x5a, 0x0d, 0x1e, 0x03}};
constexpr DISPID kScanId = 1;

// Counts living Scanner objects through their constructor and destructor; DllCanUnloadNow answers
// from it.
LONG g_objects = 0;

bool Same(REFIID a, REFIID b) { return IsEqualGUID(a, b) != FALSE; }

// Builds a new string and leaves its input alone. A null BSTR has length 0, so it works as empty
// text; "abc" with ">plugin" gives 3 + 7 = 10 characters. Returns null when the allocation fails.
BSTR Concat(BSTR a, const wchar_t* b) {
  UINT la = SysStringLen(a), lb = lstrlenW(b);
  BSTR out = SysAllocStringLen(nullptr, la + lb);
  if (!out) return nullptr;
  for (UINT i = 0; i < la; ++i) out[i] = a[i];
  for (UINT i = 0; i < lb; ++i) out[la + i] = b[i];
  return out;
}

// Frees the old string and takes ownership of the new one. The new value may be made from the old,
// because the argument is evaluated before the free.
void Replace(BSTR* slot, BSTR value) {
  SysFreeString(*slot);
  *slot = value;
}

bool Contains(BSTR s, const wchar_t* needle) {
  if (!s) return false;
  UINT n = SysStringLen(s), m = lstrlenW(needle);
  // Adding to i instead of subtracting m from n keeps the unsigned arithmetic from wrapping: with
  // 3 characters and a needle of 8, 0 + 8 <= 3 fails and the loop never starts.
  for (UINT i = 0; i + m <= n; ++i) {
    UINT k = 0;
    while (k < m && s[i + k] == needle[k]) ++k;
    if (k == m) return true;
  }
  return false;
}

class Scanner final : public IDispatch {
 public:
  Scanner() { InterlockedIncrement(&g_objects); }
  ~Scanner() { InterlockedDecrement(&g_objects); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
#ifdef TEST_PLUGIN_NO_DISPATCH
    // IUnknown is still granted below, so the object can be created and the refusal shows only
    // when IDispatch is asked for.
    if (Same(iid, IID_IDispatch)) return E_NOINTERFACE;
#endif
    if (Same(iid, IID_IUnknown) || Same(iid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs_ is gone once the object has deleted itself.
    ULONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return n;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      // Only the first name is the method; later ones would be parameter names, which are not
      // known here. "scan" followed by one such name gives ids 1 and DISPID_UNKNOWN, and the call
      // returns DISP_E_UNKNOWNNAME.
      ids[i] = (i == 0 && lstrcmpiW(names[0], L"Scan") == 0) ? kScanId : DISPID_UNKNOWN;
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  // The member, call kind, argument count and argument types are all checked before anything is
  // written, so a refused call leaves the caller's variables as they were.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT* bad_arg) override {
    if (id != kScanId) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (!params || params->cArgs != 12) return DISP_E_BADPARAMCOUNT;
    // Arguments arrive last first: argument k (1-based) is rgvarg[12 - k].
    static const VARTYPE kTypes[12] = {VT_BSTR, VT_I4, VT_I4, VT_BSTR, VT_BSTR, VT_I4,
                                       VT_I4,   VT_I4, VT_I4, VT_BOOL, VT_BOOL, VT_BSTR};
    VARIANT* a[12];
    for (UINT k = 0; k < 12; ++k) {
      a[k] = &params->rgvarg[11 - k];
      if (a[k]->vt != (VT_BYREF | kTypes[k])) {
        // The index reported is the position in rgvarg, not the order in the call: a wrong second
        // argument has k = 1 and is reported as 10.
        if (bad_arg) *bad_arg = 11 - k;
        return DISP_E_TYPEMISMATCH;
      }
    }
    BSTR* file = a[0]->pbstrVal;
    LONG size = *a[1]->plVal, type = *a[2]->plVal;
    bool found = Contains(*file, L"infected");
    Replace(a[3]->pbstrVal, Concat(*a[3]->pbstrVal, L">plugin"));
    Replace(a[4]->pbstrVal, SysAllocString(found ? L"TestPlugin.Found" : L""));
    *a[5]->plVal = size + type;
    *a[6]->plVal = 7;
    *a[7]->plVal = 2;
    *a[8]->plVal = 90;
    *a[9]->pboolVal = *a[9]->pboolVal ? VARIANT_FALSE : VARIANT_TRUE;
    Replace(a[11]->pbstrVal, Concat(*a[11]->pbstrVal, *a[10]->pboolVal ? L"+R" : L"+N"));
    // The caller may pass no result when it doesn't want the return value; the arguments are
    // written back either way.
    if (result) {
      VariantInit(result);
      result->vt = VT_BOOL;
      result->boolVal = found ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return S_OK;
  }

 private:
  // Starts at 1 for the creator, which must release it.
  LONG refs_ = 1;
};

class Factory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (Same(iid, IID_IUnknown) || Same(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // The counts are fixed because the factory is never deleted; Release must not return 0, which
  // would say that it was gone.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // a static object
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Scanner* s = new (std::nothrow) Scanner();
    if (!s) return E_OUTOFMEMORY;
    HRESULT hr = s->QueryInterface(iid, out);
    // Drops the creator's reference. After a successful query the count goes from 2 to 1 and the
    // caller owns the object; after a refused one it goes from 1 to 0 and the object is deleted.
    s->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
#ifdef TEST_PLUGIN_REFUSE
  (void)clsid;
  (void)iid;
  return CLASS_E_CLASSNOTAVAILABLE;
#else
  if (!Same(clsid, kClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, out);
#endif
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }
