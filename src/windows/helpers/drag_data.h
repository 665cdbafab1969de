// A data object the program offers when it drags something out (and tests
// drop): plain memory blocks by clipboard format, set and read through
// IDataObject. A medium of no type given to SetData takes that format away.
// Win32.
#pragma once
#include <ole2.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace basHelper {

class cDragData final : public IDataObject {
 public:
  // Made with one reference, owned by the caller (Release when done).
  static cDragData* Create();

  // Convenience: Unicode text, and a file list (format 15).
  void SetText(const std::wstring& text);
  void SetFiles(const std::vector<std::wstring>& files);
  bool Has(CLIPFORMAT format) const { return blocks_.count(format) != 0; }
  std::vector<std::wstring> Files() const;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  cDragData() = default;
  ~cDragData() = default;
  LONG references_ = 1;
  std::map<CLIPFORMAT, std::vector<uint8_t>> blocks_;
};

}  // namespace basHelper
