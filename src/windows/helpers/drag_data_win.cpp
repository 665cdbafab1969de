/*
 * Keeps each offered format as a byte vector in one map keyed by clipboard format, and hands out
 * fresh global memory copies of it. SetText, SetFiles and SetData fill the map that GetData,
 * QueryGetData, EnumFormatEtc and Files read, so a later set of a format replaces the earlier one.
 * The object lives by its reference count: it starts at one for Create's caller and deletes itself
 * when Release brings the count to zero.
 */
#include <shlobj.h>

#include <cstring>

#include "foundation/clipboard.h"
#include "windows/helpers/drag_data.h"

namespace basHelper {

cDragData* cDragData::Create() { return new cDragData(); }

void cDragData::SetText(const std::wstring& text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.c_str());
  // The + 1 stores the closing null as well, so a reader finds the end: "ab" takes 3 × 2 = 6
  // bytes.
  blocks_[CF_UNICODETEXT].assign(p, p + (text.size() + 1) * sizeof(wchar_t));
}

void cDragData::SetFiles(const std::vector<std::wstring>& files) {
  blocks_[CF_HDROP] = clipboard_drop::Build(files);
}

std::vector<std::wstring> cDragData::Files() const {
  auto it = blocks_.find(CF_HDROP);
  if (it == blocks_.end()) return {};
  return clipboard_drop::Parse(it->second.data(), it->second.size())
      .value_or(std::vector<std::wstring>{});
}

HRESULT cDragData::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDataObject) {
    *out = static_cast<IDataObject*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG cDragData::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG cDragData::Release() {
  const LONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  // The object may be gone by now, so the answer comes from the local count and not from
  // references_.
  return static_cast<ULONG>(left);
}

HRESULT cDragData::QueryGetData(FORMATETC* format) {
  if (!format) return E_INVALIDARG;
  // tymed is a bit mask: a caller that accepts several media passes as long as global memory is
  // among them.
  if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
  return blocks_.count(format->cfFormat) ? S_OK : DV_E_FORMATETC;
}

HRESULT cDragData::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!medium) return E_INVALIDARG;
  // This also turns away a null format, and it makes sure the entry exists, so the [] below cannot
  // add an empty one.
  const HRESULT ok = QueryGetData(format);
  if (ok != S_OK) return ok;
  const std::vector<uint8_t>& block = blocks_[format->cfFormat];
  // A movable block of zero bytes would have no memory to lock, so an empty entry is handed out as
  // one byte.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block.empty() ? 1 : block.size());
  if (!memory) return E_OUTOFMEMORY;
  void* p = GlobalLock(memory);
  if (!block.empty()) std::memcpy(p, block.data(), block.size());
  GlobalUnlock(memory);
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = memory;
  // With no release object, the receiver frees the memory itself through ReleaseStgMedium; the map
  // keeps its own bytes.
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

HRESULT cDragData::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  if (out) out->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

HRESULT cDragData::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  if (!format || !medium) return E_INVALIDARG;
  if (medium->tymed == TYMED_NULL) {
    blocks_.erase(format->cfFormat);
    return S_OK;
  }
  if (medium->tymed != TYMED_HGLOBAL || !medium->hGlobal) return DV_E_TYMED;
  const void* p = GlobalLock(medium->hGlobal);
  if (!p) return E_INVALIDARG;
  const auto* b = static_cast<const uint8_t*>(p);
  blocks_[format->cfFormat].assign(b, b + GlobalSize(medium->hGlobal));
  GlobalUnlock(medium->hGlobal);
  // The medium is taken over only once its bytes are copied; after an error return it still
  // belongs to the caller.
  if (release) ReleaseStgMedium(medium);
  return S_OK;
}

HRESULT cDragData::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  if (direction != DATADIR_GET) return E_NOTIMPL;
  std::vector<FORMATETC> formats;
  for (const auto& [format, block] : blocks_)
    formats.push_back({format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
  // The shell's enumerator copies the array, so the local vector may go.
  return SHCreateStdEnumFmtEtc(static_cast<UINT>(formats.size()), formats.data(), out);
}

}  // namespace basHelper
