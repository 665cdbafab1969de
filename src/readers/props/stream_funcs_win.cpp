/*
 * Turns tagged values, strings, arrays and objects into byte records on a stream and back. The
 * public calls start WriteValueAt and ReadValueAt at depth 0, and these choose the record form
 * from the type; arrays of VARIANT elements call back into them one level deeper. The type of the
 * outermost value is not in its record, so the reader must pass the type the writer used. Records
 * carry no markers between them, so they have to be read in the order they were written. All raw
 * transfers go through Write and Read, which turn failures and short transfers into exceptions.
 */
#include "readers/props/stream_funcs.h"

#include <ocidl.h>

#include <cstring>

namespace mdlStreamFuncs {
namespace {

constexpr wchar_t kSource[] = L"mdlStreamFuncs";
constexpr int kMaxDepth = 16;       // arrays of values holding arrays
constexpr USHORT kMaxDimensions = 64;
constexpr HRESULT kBadData = static_cast<HRESULT>(0x80030104);  // STG_E_DOCFILECORRUPT

[[noreturn]] void Fail(HRESULT hr) {
  throw mdlStorage::StorageError(static_cast<int32_t>(hr), kSource,
                                 mdlStorage::SystemErrorText(static_cast<int32_t>(hr)));
}
[[noreturn]] void Fail(int32_t number, const std::wstring& description) {
  throw mdlStorage::StorageError(number, kSource, description);
}

void Write(IStream* stm, const void* data, ULONG size) {
  // Returning here lets WriteString pass a null text pointer with a count of zero.
  if (size == 0) return;
  ULONG written = 0;
  const HRESULT hr = stm->Write(data, size, &written);
  if (FAILED(hr)) Fail(hr);
  if (written != size) Fail(STG_E_WRITEFAULT);
}

void Read(IStream* stm, void* data, ULONG size) {
  if (size == 0) return;
  ULONG got = 0;
  const HRESULT hr = stm->Read(data, size, &got);
  if (FAILED(hr)) Fail(hr);
  if (got != size) Fail(STG_E_READFAULT);  // the record runs past the stream's end
}

// Copies the bytes straight into T, which fits the stored form because Windows runs little-endian;
// T must be a plain number type.
template <typename T>
T ReadLe(IStream* stm) {
  T v{};
  Read(stm, &v, sizeof v);
  return v;
}

// Bytes between the stream's position and its end: every count read from the
// stream is checked against it before it sizes anything.
uint64_t Remaining(IStream* stm) {
  ULARGE_INTEGER pos{}, end{};
  LARGE_INTEGER zero{};
  // Seeking by zero from the current position reports it without moving. At position 100 of a
  // 130-byte stream the result is 30. A failed call gives 0, so ReadString then refuses a
  // non-empty string instead of sizing a buffer from its count.
  if (FAILED(stm->Seek(zero, STREAM_SEEK_CUR, &pos))) return 0;
  STATSTG st{};
  if (FAILED(stm->Stat(&st, STATFLAG_NONAME))) return 0;
  end = st.cbSize;
  return end.QuadPart > pos.QuadPart ? end.QuadPart - pos.QuadPart : 0;
}

// Zero means the type has no value bytes here, as with VT_EMPTY and VT_NULL; the simple read and
// write then move nothing.
ULONG SimpleSize(VARTYPE type) {
  switch (type) {
    case VT_UI1: return 1;
    case VT_I2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_R4: return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE: return 8;
    default: return 0;
  }
}

bool IsObjectType(VARTYPE t) { return t == VT_DISPATCH || t == VT_UNKNOWN; }

// Supplies the class name for SaveObject's error text. It comes from the object's own type
// information, so an object without IDispatch or without that information is called "Unknown".
std::wstring TypeNameOf(IUnknown* object) {
  win::ComPtr<IDispatch> disp;
  if (SUCCEEDED(object->QueryInterface(IID_IDispatch, disp.put_void())) && disp) {
    win::ComPtr<ITypeInfo> info;
    if (SUCCEEDED(disp->GetTypeInfo(0, 0, info.put())) && info) {
      BSTR name = nullptr;
      if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)) &&
          name) {
        std::wstring out(name, SysStringLen(name));
        SysFreeString(name);
        return out;
      }
    }
  }
  return L"Unknown";
}

void ReadValueAt(IStream* stm, VARTYPE type, VARIANT* out, int depth);
void WriteValueAt(IStream* stm, const VARIANT& value, VARTYPE type, int depth);

void WriteArrayAt(IStream* stm, SAFEARRAY* array, VARTYPE element_type, int depth) {
  if (!array) {
    const USHORT none = 0;
    Write(stm, &none, 2);
    return;
  }
  // The outermost array has depth 0 and each array held in a VARIANT element is one deeper, so 17
  // nested levels pass and the 18th fails. This bounds the recursion.
  if (depth > kMaxDepth) Fail(E_INVALIDARG);
  const USHORT dims = array->cDims;
  Write(stm, &dims, 2);
  Write(stm, &array->fFeatures, 2);
  // Only the element size is used on reading. The lock count and address must still be written,
  // because ReadArrayAt steps over them by position.
  const uint32_t size = array->cbElements;
  const uint32_t locks = array->cLocks;
  const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(array->pvData));
  Write(stm, &size, 4);
  Write(stm, &locks, 4);
  Write(stm, &address, 4);
  // Bounds of 3 and 4 elements give n = 12. If one dimension is empty, n is 0 and the record ends
  // after the bounds.
  uint64_t n = dims ? 1 : 0;
  for (USHORT d = 0; d < dims; ++d) {
    const uint32_t count = array->rgsabound[d].cElements;
    const int32_t lower = array->rgsabound[d].lLbound;
    Write(stm, &count, 4);
    Write(stm, &lower, 4);
    n *= count;
  }
  if (n == 0) return;
  if (element_type == VT_BSTR) {
    auto* items = static_cast<BSTR*>(array->pvData);
    for (uint64_t i = 0; i < n; ++i) WriteString(stm, items[i], items[i] ? SysStringLen(items[i]) : 0);
  } else if (IsObjectType(element_type)) {
    auto* items = static_cast<IUnknown**>(array->pvData);
    for (uint64_t i = 0; i < n; ++i) SaveObject(stm, items[i]);
  } else if (element_type == VT_VARIANT) {
    auto* items = static_cast<VARIANT*>(array->pvData);
    for (uint64_t i = 0; i < n; ++i) {
      // Elements can differ in type, so each one carries its own type word: a VT_I4 element takes
      // 2 + 4 = 6 bytes.
      const VARTYPE t = ValueTypeOf(items[i]);
      Write(stm, &t, 2);
      WriteValueAt(stm, items[i], t, depth + 1);
    }
  } else {
    // Plain elements go out as one block, whose size must fit the 32-bit count of a single stream
    // write.
    const uint64_t bytes = n * size;
    if (bytes > 0xFFFFFFFFull) Fail(E_INVALIDARG);
    Write(stm, array->pvData, static_cast<ULONG>(bytes));
  }
}

SAFEARRAY* ReadArrayAt(IStream* stm, VARTYPE element_type, int depth) {
  if (depth > kMaxDepth) Fail(kBadData);
  const USHORT dims = ReadLe<USHORT>(stm);
  if (dims == 0) return nullptr;
  if (dims > kMaxDimensions) Fail(kBadData);
  ReadLe<USHORT>(stm);  // feature flags: the new array gets its own
  const uint32_t size = ReadLe<uint32_t>(stm);
  ReadLe<uint32_t>(stm);  // lock count
  ReadLe<uint32_t>(stm);  // data address
  std::vector<SAFEARRAYBOUND> bounds(dims);
  uint64_t n = 1;
  for (auto& b : bounds) {
    b.cElements = ReadLe<uint32_t>(stm);
    b.lLbound = ReadLe<int32_t>(stm);
    n *= b.cElements;
    // Each element takes at least one byte of the stream (or its raw size).
    if (n > Remaining(stm) + 1) Fail(kBadData);
  }
  // The new storage is zeroed, so slots not yet read hold null pointers or empty values.
  // ReadValueAt can therefore clear a slot before filling it, and SafeArrayDestroy can release a
  // half-filled array.
  SAFEARRAY* array = SafeArrayCreate(element_type, dims, bounds.data());
  if (!array) Fail(E_OUTOFMEMORY);
  try {
    if (n > 0) {
      if (element_type == VT_BSTR) {
        auto* items = static_cast<BSTR*>(array->pvData);
        for (uint64_t i = 0; i < n; ++i) {
          const std::wstring s = ReadString(stm);
          items[i] = s.empty() ? nullptr : SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
        }
      } else if (IsObjectType(element_type)) {
        auto* items = static_cast<IUnknown**>(array->pvData);
        for (uint64_t i = 0; i < n; ++i) {
          win::ComPtr<IUnknown> obj = LoadObject(stm);
          items[i] = obj.get();
          if (items[i]) items[i]->AddRef();
        }
      } else if (element_type == VT_VARIANT) {
        auto* items = static_cast<VARIANT*>(array->pvData);
        for (uint64_t i = 0; i < n; ++i) {
          const VARTYPE t = ReadLe<VARTYPE>(stm);
          ReadValueAt(stm, t, &items[i], depth + 1);
        }
      } else {
        // The stored element size must be the one this type has here.
        if (size != array->cbElements) Fail(kBadData);
        const uint64_t bytes = n * size;
        if (bytes > Remaining(stm)) Fail(STG_E_READFAULT);
        Read(stm, array->pvData, static_cast<ULONG>(bytes));
      }
    }
  } catch (...) {
    // No caller has the array yet, so it must be freed here, along with the strings, objects and
    // values already placed in it.
    SafeArrayDestroy(array);
    throw;
  }
  return array;
}

void WriteValueAt(IStream* stm, const VARIANT& value, VARTYPE type, int depth) {
  if (type & VT_ARRAY) {
    // With VT_BYREF the field holds the address of an array pointer, not a descriptor, so it isn't
    // followed; a dimension count of zero is written instead.
    WriteArrayAt(stm, (value.vt & VT_BYREF) ? nullptr : value.parray,
                 static_cast<VARTYPE>(type & ~VT_ARRAY), depth);
  } else if (IsObjectType(type)) {
    SaveObject(stm, value.punkVal);
  } else if (type == VT_BSTR) {
    WriteString(stm, value.bstrVal, value.bstrVal ? SysStringLen(value.bstrVal) : 0);
  } else if (type == VT_DECIMAL) {
    DECIMAL d = value.decVal;
    d.wReserved = VT_DECIMAL;
    Write(stm, &d, sizeof d);
  } else {
    WriteSimpleValue(stm, value, type);
  }
}

void ReadValueAt(IStream* stm, VARTYPE type, VARIANT* out, int depth) {
  VariantClear(out);
  if (type & VT_ARRAY) {
    const VARTYPE element = static_cast<VARTYPE>(type & ~VT_ARRAY);
    // The array is read before the type is set: if reading throws, out is still the empty value
    // left by VariantClear and holds no bad pointer.
    SAFEARRAY* array = ReadArrayAt(stm, element, depth);
    out->vt = type;
    out->parray = array;
  } else if (IsObjectType(type)) {
    win::ComPtr<IUnknown> obj = LoadObject(stm);
    win::ComPtr<IDispatch> disp;
    // The result's type follows the object, not the request: a VT_UNKNOWN record whose object
    // offers IDispatch comes back as VT_DISPATCH. Without an object the requested type stays, with
    // a null pointer. The AddRef calls give out its own reference, since the local pointers
    // release theirs on return.
    if (obj && SUCCEEDED(obj->QueryInterface(IID_IDispatch, disp.put_void())) && disp) {
      out->vt = VT_DISPATCH;
      out->pdispVal = disp.get();
      disp->AddRef();
    } else {
      out->vt = obj ? static_cast<VARTYPE>(VT_UNKNOWN) : type;
      out->punkVal = obj.get();
      if (obj) obj->AddRef();
    }
  } else if (type == VT_BSTR) {
    const std::wstring s = ReadString(stm);
    out->vt = VT_BSTR;
    out->bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  } else if (type == VT_DECIMAL) {
    DECIMAL d{};
    Read(stm, &d, sizeof d);
    out->decVal = d;
    // The decimal covers all 16 bytes of the VARIANT, including the type word, so the type has to
    // be set after the copy.
    out->vt = VT_DECIMAL;
  } else {
    ReadSimpleValue(stm, type, out);
  }
}

}  // namespace

VARTYPE ValueTypeOf(const VARIANT& value) { return value.vt; }

const std::vector<CLSID>& AllowedClasses() {
  static const std::vector<CLSID> classes = {
      // The platform's standard font and standard picture (oleaut32, in process).
      {0x0BE35203, 0x8F91, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}},
      {0x0BE35204, 0x8F91, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}},
  };
  return classes;
}

void WriteSimpleValue(IStream* stm, const VARIANT& value, VARTYPE type) {
  Write(stm, &value.bVal, SimpleSize(type));  // the value part starts at byte 8
}

void ReadSimpleValue(IStream* stm, VARTYPE type, VARIANT* out) {
  out->vt = type;
  // Clears all eight value bytes, so a narrower type such as VT_I2 leaves nothing stale above the
  // bytes it reads.
  out->llVal = 0;
  Read(stm, &out->bVal, SimpleSize(type));
}

void WriteString(IStream* stm, const wchar_t* text, size_t length) {
  const uint64_t bytes = text ? length * 2 : 0;
  // ReadString takes the count as a signed number and treats a negative one as an empty string, so
  // a longer text could not be read back.
  if (bytes > 0x7FFFFFFF) Fail(E_INVALIDARG);
  const uint32_t count = static_cast<uint32_t>(bytes);
  // The count is in bytes and no terminator follows: "Hi" is stored as the count 4 and four bytes
  // of UTF-16.
  Write(stm, &count, 4);
  Write(stm, text, count);
}

std::wstring ReadString(IStream* stm) {
  const int32_t count = ReadLe<int32_t>(stm);
  if (count < 1) return {};
  if (static_cast<uint64_t>(count) > Remaining(stm)) Fail(STG_E_READFAULT);
  // A count of 5 gives two characters from four bytes. The fifth byte is still consumed below, so
  // the next record starts at the right place.
  std::wstring s(static_cast<size_t>(count) / 2, L'\0');
  Read(stm, s.data(), static_cast<ULONG>(s.size() * 2));
  if (count & 1) ReadLe<uint8_t>(stm);  // an odd count keeps its last byte out of the text
  return s;
}

void SaveObject(IStream* stm, IUnknown* object) {
  if (!object) {
    const CLSID none{};
    Write(stm, &none, sizeof none);
    return;
  }
  win::ComPtr<IPersistStream> ps;
  win::ComPtr<IPersistStreamInit> psi;
  win::ComPtr<IPersistPropertyBag> bag;
  // The two stream interfaces are unrelated types with the same methods, hence a generic lambda.
  // Passing FALSE to Save leaves the object's changed state as it was. Bytes written before a
  // failure stay in the stream.
  auto save = [&](auto* persist) {
    CLSID clsid{};
    if (FAILED(persist->GetClassID(&clsid)) || FAILED(WriteClassStm(stm, clsid)) ||
        FAILED(persist->Save(stm, FALSE)))
      Fail(static_cast<int32_t>(0x80040001), L"The object can't be saved.");
  };
  if (SUCCEEDED(object->QueryInterface(IID_IPersistStream, ps.put_void())) && ps) {
    save(ps.get());
  } else if (SUCCEEDED(object->QueryInterface(IID_IPersistStreamInit, psi.put_void())) && psi) {
    save(psi.get());
  } else if (SUCCEEDED(object->QueryInterface(IID_IPersistPropertyBag, bag.put_void())) && bag) {
    // Saved only to a property bag: nothing goes to the stream.
  } else {
    Fail(5, L"The object class isn't persistable: " + TypeNameOf(object));
  }
}

win::ComPtr<IUnknown> LoadObject(IStream* stm) {
  CLSID clsid{};
  const HRESULT hr = ReadClassStm(stm, &clsid);
  if (FAILED(hr)) Fail(hr);
  win::ComPtr<IUnknown> obj;
  // The record for no object is recognised before the allow list is searched, otherwise it would
  // be refused as an unknown class.
  if (clsid == CLSID{}) return obj;
  bool allowed = false;
  for (const CLSID& c : AllowedClasses()) allowed = allowed || c == clsid;
  if (!allowed) {
    wchar_t text[64] = {};
    StringFromGUID2(clsid, text, 64);
    // A stream names the class to create; only known, in-process classes are.
    Fail(429, std::wstring(L"The object class isn't allowed: ") + text);
  }
  const HRESULT created =
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, obj.put_void());
  if (FAILED(created) || !obj) Fail(429, mdlStorage::SystemErrorText(static_cast<int32_t>(created)));
  // Interfaces are tried in the same order as in SaveObject, so an object that offers both reads
  // its data through the one that wrote it.
  win::ComPtr<IPersistStream> ps;
  win::ComPtr<IPersistStreamInit> psi;
  if (SUCCEEDED(obj->QueryInterface(IID_IPersistStream, ps.put_void())) && ps) {
    ps->Load(stm);
  } else if (SUCCEEDED(obj->QueryInterface(IID_IPersistStreamInit, psi.put_void())) && psi) {
    psi->Load(stm);
  }
  return obj;
}

void WriteArray(IStream* stm, SAFEARRAY* array, VARTYPE element_type) {
  WriteArrayAt(stm, array, element_type, 0);
}

SAFEARRAY* ReadArray(IStream* stm, VARTYPE element_type) {
  return ReadArrayAt(stm, element_type, 0);
}

void WriteValue(IStream* stm, const VARIANT& value, VARTYPE type) {
  WriteValueAt(stm, value, type, 0);
}

void ReadValue(IStream* stm, VARTYPE type, VARIANT* out) { ReadValueAt(stm, type, out, 0); }

void WriteData(mdlStorage::stream& strm, const VARIANT& buf) {
  WriteValue(strm.get(), buf, ValueTypeOf(buf));
}

// Every exception ends here, so the caller can't tell a failed read from a stored empty value. The
// stream position isn't restored and stays where reading stopped.
void ReadData(mdlStorage::stream& strm, VARTYPE vType, VARIANT* out) {
  try {
    ReadValue(strm.get(), vType, out);
  } catch (...) {
    VariantClear(out);
  }
}

void WriteObject(mdlStorage::stream& strm, IUnknown* obj) { SaveObject(strm.get(), obj); }

// Unlike ReadData, this lets failures through to the caller.
win::ComPtr<IUnknown> ReadObject(mdlStorage::stream& strm) { return LoadObject(strm.get()); }

}  // namespace mdlStreamFuncs
