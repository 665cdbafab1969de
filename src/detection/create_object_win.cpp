/*
 * Creates COM objects by calling a library's own class factory, so no registry entry for the class
 * is needed. The class name is matched against the file's type library to get a CLSID; the file is
 * then loaded as a module, and its DllGetClassObject export yields a factory and from that the
 * object. Object and module handle travel separately, yet the object's code lives in the module.
 * Each reference, including one from QueryDispatch, must therefore be gone before
 * FreeObjectLibrary runs.
 */
#include <windows.h>
// (needs windows.h first)
#include <oleauto.h>

#include <cstring>

#include "detection/create_object.h"
#include "foundation/error_log.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"

namespace basCreateObject {
namespace {

using DllGetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);

void SetHr(HRESULT hr, const wchar_t* what) { errors::SetErrorFromHResult(hr, what); }

}  // namespace

bool GetTypeLibCoClasses(std::wstring_view library_file, std::vector<CoClassEntry>& classes) {
  classes.clear();
  const std::wstring file(library_file);
  win::ComPtr<ITypeLib> lib;
  HRESULT hr = LoadTypeLibEx(file.c_str(), REGKIND_NONE, lib.put());
  if (FAILED(hr) || !lib) {
    SetHr(hr, L"LoadTypeLibEx");
    return false;
  }
  const UINT count = lib->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    win::ComPtr<ITypeInfo> info;
    // An unreadable entry is skipped and does not fail the call, so a position in classes need not
    // match the type library index.
    if (FAILED(lib->GetTypeInfo(i, info.put())) || !info) continue;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)) || !attr) continue;
    if (attr->typekind == TKIND_COCLASS) {
      BSTR name = nullptr;
      if (SUCCEEDED(lib->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr))) {
        CoClassEntry entry;
        // A null BSTR counts as an empty string, hence the test before the length is used.
        entry.Name = name ? std::wstring(name, SysStringLen(name)) : std::wstring();
        std::memcpy(entry.ClassId.data(), &attr->guid, sizeof(GUID));
        classes.push_back(std::move(entry));
      }
      SysFreeString(name);
    }
    // attr is owned by info, so the GUID is copied out before this hands it back.
    info->ReleaseTypeAttr(attr);
  }
  return true;
}

ObjectRef CreateObjectFromFile(std::wstring_view library_file, std::wstring_view class_name,
                               ModuleHandle& module) {
  module = 0;
  std::vector<CoClassEntry> classes;
  if (!GetTypeLibCoClasses(library_file, classes)) return {};
  const CoClassEntry* chosen = nullptr;
  for (const auto& c : classes)
    if (text::EqualsNoCase(c.Name, class_name)) {
      chosen = &c;
      break;
    }
  if (!chosen) {
    errors::SetError(errors::kObjectMissing, L"no coclass " + std::wstring(class_name));
    return {};
  }
  CLSID clsid;
  std::memcpy(&clsid, chosen->ClassId.data(), sizeof(CLSID));

  // Always a load of our own (never a borrowed handle of a module loaded by
  // someone else), so freeing it on failure or at unload is always ours to do.
  const std::wstring file(library_file);
  win::Module lib(LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!lib) {
    SetHr(HRESULT_FROM_WIN32(GetLastError()), L"LoadLibraryExW");
    return {};
  }
  // Through void* so the cast between function types stays explicit.
  auto get_class_object = reinterpret_cast<DllGetClassObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(lib.get(), "DllGetClassObject")));
  if (!get_class_object) {
    errors::SetError(errors::kObjectMissing, L"no DllGetClassObject export");
    return {};
  }
  // Declared after lib, so on an early return the factory is released while its code is still
  // loaded.
  win::ComPtr<IClassFactory> factory;
  HRESULT hr = get_class_object(clsid, IID_IClassFactory, factory.put_void());
  // Only S_OK passes: S_FALSE (1) is no failure code, so it would be reported as E_NOINTERFACE.
  if (hr != S_OK || !factory) {
    SetHr(FAILED(hr) ? hr : E_NOINTERFACE, L"DllGetClassObject");
    return {};
  }
  IUnknown* raw = nullptr;
  hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&raw));
  factory.reset();
  if (hr != S_OK || !raw) {
    if (raw) raw->Release();
    SetHr(FAILED(hr) ? hr : E_NOINTERFACE, L"IClassFactory::CreateInstance");
    return {};
  }
  // Ownership leaves lib only here, so every earlier return unloads the library and leaves module
  // at 0.
  module = reinterpret_cast<ModuleHandle>(lib.release());
  // Takes over the reference CreateInstance returned, without an AddRef; copies share it and the
  // last one releases it once.
  return ObjectRef(raw, [](IUnknown* p) { p->Release(); });
}

DispatchRef QueryDispatch(const ObjectRef& object) {
  if (!object) return {};
  IDispatch* dispatch = nullptr;
  // QueryInterface adds a reference of its own, so the result can outlive the object reference
  // passed in.
  HRESULT hr = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  if (FAILED(hr) || !dispatch) {
    SetHr(FAILED(hr) ? hr : E_NOINTERFACE, L"QueryInterface(IDispatch)");
    return {};
  }
  return DispatchRef(dispatch, [](IDispatch* p) { p->Release(); });
}

void FreeObjectLibrary(ModuleHandle& module) {
  if (module != 0) FreeLibrary(reinterpret_cast<HMODULE>(module));
  module = 0;
}

}  // namespace basCreateObject
