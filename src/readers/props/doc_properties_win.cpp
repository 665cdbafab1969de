/*
 * Converts between two value forms, VARIANT (owned by cVariant) and PROPVARIANT, and uses these
 * conversions to read, write and list properties of a compound file. A bind call must come first,
 * since it fills the storage and property-set pointers the other calls work on. Each property call
 * opens the wanted set by number, does its work and releases the set again, so no set stays open
 * between calls. Reads go from ReadMultiple through a PROPVARIANT into a cVariant, and writes take
 * the opposite way. For a file bound by name, writes reach the disk only when the storage is
 * committed.
 */
#include "readers/props/doc_properties.h"

#include <cstring>

#include "foundation/text_codec.h"

// ---- cVariant ----

cVariant cVariant::Text(const std::wstring& s) {
  // The length is passed explicitly, so embedded null characters survive and an empty text still
  // becomes a VT_BSTR, not an empty value.
  cVariant v;
  v.v_.vt = VT_BSTR;
  v.v_.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  return v;
}

cVariant cVariant::Int(int32_t i) {
  cVariant v;
  v.v_.vt = VT_I4;
  v.v_.lVal = i;
  return v;
}

// The number counts days from 30 December 1899 with the time as fraction: 1.5 is noon on 31
// December 1899.
cVariant cVariant::Date(double d) {
  cVariant v;
  v.v_.vt = VT_DATE;
  v.v_.date = d;
  return v;
}

cVariant cVariant::TextArray(const std::vector<std::wstring>& items) {
  cVariant v;
  SAFEARRAYBOUND bound{static_cast<ULONG>(items.size()), 0};
  SAFEARRAY* a = SafeArrayCreate(VT_BSTR, 1, &bound);
  // Without memory the caller gets an empty value, not an exception.
  if (!a) return v;
  // The array is filled directly without locking, because nothing else can hold it yet. Once
  // parray is set, the cVariant destructor frees the array together with its strings.
  auto* data = static_cast<BSTR*>(a->pvData);
  for (size_t i = 0; i < items.size(); ++i)
    data[i] = SysAllocStringLen(items[i].data(), static_cast<UINT>(items[i].size()));
  v.v_.vt = VT_ARRAY | VT_BSTR;
  v.v_.parray = a;
  return v;
}

// Lets the system convert numbers and dates to text; a value it cannot convert, such as an array,
// gives an empty text.
std::wstring cVariant::AsText() const {
  if (v_.vt == VT_EMPTY) return {};
  VARIANT t;
  VariantInit(&t);
  std::wstring out;
  if (SUCCEEDED(VariantChangeType(&t, const_cast<VARIANT*>(&v_), 0, VT_BSTR)) && t.bstrVal)
    out.assign(t.bstrVal, SysStringLen(t.bstrVal));
  // The conversion made a string of its own in t, which must be freed here; the value itself is
  // left alone.
  VariantClear(&t);
  return out;
}

// Empty and unconvertible values both give 0, so a caller cannot tell them from a stored 0.
int32_t cVariant::AsInt() const {
  VARIANT t;
  VariantInit(&t);
  int32_t out = 0;
  if (v_.vt != VT_EMPTY && SUCCEEDED(VariantChangeType(&t, const_cast<VARIANT*>(&v_), 0, VT_I4))) out = t.lVal;
  VariantClear(&t);
  return out;
}

double cVariant::AsDate() const {
  VARIANT t;
  VariantInit(&t);
  double out = 0;  // the zero date, 30 December 1899
  if (v_.vt != VT_EMPTY && SUCCEEDED(VariantChangeType(&t, const_cast<VARIANT*>(&v_), 0, VT_DATE))) out = t.date;
  VariantClear(&t);
  return out;
}

namespace mdlStorage {

const FMTID FMTID_SummaryInformation_ = {
    0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
const FMTID FMTID_DocSummaryInformation_ = {
    0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};
const FMTID FMTID_UserDefinedProperties_ = {
    0xD5CDD505, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};

// Consumes its argument: pv is cleared whatever its type, and a type other than the two string
// kinds yields an empty text. A caller may clear pv again, since clearing leaves it empty.
std::wstring PropVariantToString(PROPVARIANT& pv) {
  std::wstring out;
  if (pv.vt == VT_LPSTR && pv.pszVal) out = text::FromAnsi(pv.pszVal);
  else if (pv.vt == VT_LPWSTR && pv.pwszVal) out = pv.pwszVal;
  PropVariantClear(&pv);
  return out;
}

// Stored times are UTC and callers see local time. Clears pv like the string version; another type
// or a failed conversion gives 0.
double PropVariantToDate(PROPVARIANT& pv) {
  FILETIME local{};
  SYSTEMTIME st{};
  double date = 0;
  if (pv.vt == VT_FILETIME && FileTimeToLocalFileTime(&pv.filetime, &local) &&
      FileTimeToSystemTime(&local, &st)) {
    st.wMilliseconds = 0;  // whole seconds
    SystemTimeToVariantTime(&st, &date);
  }
  PropVariantClear(&pv);
  return date;
}

// Inverse of PropVariantToDate: takes local time and stores UTC. Both directions use the offset in
// force now, so it cancels out when a date is read and written back.
void DateToPropVariant(double date, PROPVARIANT& pv) {
  SYSTEMTIME st{};
  FILETIME local{}, utc{};
  VariantTimeToSystemTime(date, &st);
  SystemTimeToFileTime(&st, &local);
  LocalFileTimeToFileTime(&local, &utc);
  PropVariantClear(&pv);
  pv.vt = VT_FILETIME;
  pv.filetime = utc;
}

void StringToPropVariant(const std::wstring& value, PROPVARIANT& pv, bool unicode) {
  PropVariantClear(&pv);
  if (unicode) {
    // PropVariantClear frees strings with CoTaskMemFree, so the buffer must come from
    // CoTaskMemAlloc. A wchar_t is 2 bytes here: "abc" needs (3 + 1) * 2 = 8 bytes with its
    // terminator.
    auto* p = static_cast<wchar_t*>(CoTaskMemAlloc((value.size() + 1) * 2));
    // The type is set only after the allocation worked, so on failure pv stays a valid empty
    // value.
    if (!p) return;
    std::memcpy(p, value.c_str(), (value.size() + 1) * 2);
    pv.vt = VT_LPWSTR;
    pv.pwszVal = p;
  } else {
    const std::string ansi = text::ToAnsi(value);
    auto* p = static_cast<char*>(CoTaskMemAlloc(ansi.size() + 1));
    if (!p) return;
    std::memcpy(p, ansi.c_str(), ansi.size() + 1);
    pv.vt = VT_LPSTR;
    pv.pszVal = p;
  }
}

std::vector<std::wstring> PropVariantToStringArray(PROPVARIANT& pv, bool unicode) {
  std::vector<std::wstring> out;
  if (unicode && pv.vt == (VT_VECTOR | VT_LPWSTR)) {
    // A null element becomes an empty text instead of being dropped, so positions in the result
    // match those stored.
    for (ULONG i = 0; i < pv.calpwstr.cElems; ++i)
      out.emplace_back(pv.calpwstr.pElems[i] ? pv.calpwstr.pElems[i] : L"");
  } else if (!unicode && pv.vt == (VT_VECTOR | VT_LPSTR)) {
    for (ULONG i = 0; i < pv.calpstr.cElems; ++i)
      out.push_back(pv.calpstr.pElems[i] ? text::FromAnsi(pv.calpstr.pElems[i]) : L"");
  }
  PropVariantClear(&pv);
  return out;
}

// Always writes ANSI strings. The table and each string are separate CoTaskMemAlloc blocks, as
// PropVariantClear expects for a vector.
void StringArrayToPropVariant(const std::vector<std::wstring>& items, PROPVARIANT& pv) {
  PropVariantClear(&pv);
  auto** table = static_cast<LPSTR*>(CoTaskMemAlloc(sizeof(LPSTR) * (items.size() ? items.size() : 1)));
  if (!table) return;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string ansi = text::ToAnsi(items[i]);
    table[i] = static_cast<char*>(CoTaskMemAlloc(ansi.size() + 1));
    if (table[i]) std::memcpy(table[i], ansi.c_str(), ansi.size() + 1);
  }
  pv.vt = VT_VECTOR | VT_LPSTR;
  pv.calpstr.cElems = static_cast<ULONG>(items.size());
  pv.calpstr.pElems = table;
}

}  // namespace mdlStorage

// ---- DocProperties ----

namespace {

constexpr wchar_t kSource[] = L"DocProperties";
// Property sets have to be opened with exclusive sharing, whatever mode the storage around them
// has.
constexpr DWORD kSetMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;  // 0x12

[[noreturn]] void Fail(int32_t number, const std::wstring& description) {
  throw mdlStorage::StorageError(number, kSource, description);
}
[[noreturn]] void FailHr(HRESULT hr) {
  Fail(static_cast<int32_t>(hr), mdlStorage::SystemErrorText(static_cast<int32_t>(hr)));
}

// Maps the set numbers used by the accessors in the class to format identifiers; null for any
// other number.
const FMTID* SetId(int32_t PropSet) {
  switch (PropSet) {
    case 0: return &mdlStorage::FMTID_SummaryInformation_;
    case 1: return &mdlStorage::FMTID_DocSummaryInformation_;
    case 2: return &mdlStorage::FMTID_UserDefinedProperties_;
    default: return nullptr;
  }
}

bool IsNumeric(const VARIANT& v) {
  // The system would convert an empty value to 0, so without this test an empty name would count
  // as identifier 0.
  if (v.vt == VT_EMPTY) return false;
  VARIANT t;
  VariantInit(&t);
  const bool ok = SUCCEEDED(VariantChangeType(&t, const_cast<VARIANT*>(&v), 0, VT_R8));
  VariantClear(&t);
  return ok;
}

}  // namespace

void DocProperties::BindToFile(const std::wstring& FileName) {
  const HRESULT is = StgIsStorageFile(FileName.c_str());
  if (FAILED(is)) FailHr(is);
  // A file of another format gives S_FALSE, which is a success code and passes the FAILED test
  // above, so it needs its own check.
  if (is != S_OK)
    Fail(static_cast<int32_t>(0x80040000), FileName + L" isn't a structured storage file.");
  win::ComPtr<IStorage> storage;
  const HRESULT hr = StgOpenStorage(FileName.c_str(), nullptr,
                                    STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_READWRITE,
                                    nullptr, 0, storage.put());
  if (FAILED(hr)) FailHr(hr);
  win::ComPtr<IPropertySetStorage> sets;
  // Members are assigned only after both interfaces are there, so a failed bind leaves an earlier
  // binding in place.
  const HRESULT q = storage->QueryInterface(IID_IPropertySetStorage, sets.put_void());
  if (FAILED(q)) FailHr(q);
  storage_ = std::move(storage);
  sets_ = std::move(sets);
}

void DocProperties::BindToStorage(mdlStorage::Storage& Stg) {
  IStorage* s = Stg.storage();
  if (!s) FailHr(E_POINTER);
  win::ComPtr<IPropertySetStorage> sets;
  const HRESULT q = s->QueryInterface(IID_IPropertySetStorage, sets.put_void());
  if (FAILED(q)) FailHr(q);
  // This object needs a reference of its own, because CloseFile releases one. It is added after
  // the last step that can throw, so a failure leaks nothing.
  s->AddRef();
  storage_ = win::ComPtr<IStorage>(s);
  sets_ = std::move(sets);
}

// Commits nothing: changes to a file opened by BindToFile are lost unless Save ran before, and the
// destructor comes through here too.
void DocProperties::CloseFile() {
  sets_.reset();
  storage_.reset();
}

void DocProperties::Save() {
  if (!storage_) Fail(static_cast<int32_t>(0x80040001), L"The file is closed.");
  const HRESULT hr = storage_->Commit(STGC_DEFAULT);
  if (FAILED(hr)) FailHr(hr);
}

void DocProperties::Revert() {
  if (!storage_) Fail(static_cast<int32_t>(0x80040001), L"The file is closed.");
  const HRESULT hr = storage_->Revert();
  if (FAILED(hr)) FailHr(hr);
}

// Returns null with the reason in hr; an unknown set number or a closed file reads as "not found".
win::ComPtr<IPropertyStorage> DocProperties::OpenSet(int32_t PropSet, HRESULT* hr) {
  win::ComPtr<IPropertyStorage> set;
  const FMTID* id = SetId(PropSet);
  *hr = id && sets_ ? sets_->Open(*id, kSetMode, set.put()) : STG_E_FILENOTFOUND;
  if (FAILED(*hr)) set.reset();
  return set;
}

cVariant DocProperties::GetPropertyByName(int32_t PropSet, const cVariant& Name) {
  if (!sets_) Fail(static_cast<int32_t>(0x80040001), L"The file is closed.");
  HRESULT hr;
  win::ComPtr<IPropertyStorage> set = OpenSet(PropSet, &hr);
  if (!set) Fail(static_cast<int32_t>(0x80040002), L"The property set doesn't exist.");
  PROPSPEC spec{};
  std::wstring name;
  if (Name.vt() == VT_BSTR) {
    name = Name.AsText();
    spec.ulKind = PRSPEC_LPWSTR;
    spec.lpwstr = name.data();
  } else {
    spec.ulKind = PRSPEC_PROPID;
    spec.propid = static_cast<PROPID>(Name.AsInt());
  }
  PROPVARIANT pv;
  PropVariantInit(&pv);
  cVariant result;
  // A missing property gives S_FALSE, so the test is for S_OK exactly and the caller receives an
  // empty value, not an exception.
  if (set->ReadMultiple(1, &spec, &pv) == S_OK) {
    switch (pv.vt) {
      case VT_LPSTR:
      case VT_LPWSTR:
        result = cVariant::Text(mdlStorage::PropVariantToString(pv));
        break;
      case VT_FILETIME:
        result = cVariant::Date(mdlStorage::PropVariantToDate(pv));
        break;
      // VariantCopy duplicates a string, so result and pv each own one and clearing pv below does
      // not touch the result.
      case VT_UI1: case VT_BOOL: case VT_I2: case VT_I4: case VT_R4: case VT_R8:
      case VT_CY: case VT_DECIMAL: case VT_DATE: case VT_BSTR:
        // These share the tagged value's layout.
        VariantCopy(result.put(), reinterpret_cast<VARIANT*>(&pv));
        break;
      case VT_VECTOR | VT_LPSTR:
        result = cVariant::TextArray(mdlStorage::PropVariantToStringArray(pv, false));
        break;
      case VT_VECTOR | VT_LPWSTR:
        result = cVariant::TextArray(mdlStorage::PropVariantToStringArray(pv, true));
        break;
      default:
        break;
    }
  }
  PropVariantClear(&pv);
  return result;
}

void DocProperties::SetPropertyByName(int32_t PropSet, const cVariant& Name,
                                      const cVariant& NewValue) {
  if (!sets_) Fail(static_cast<int32_t>(0x80040001), L"The file is closed.");
  HRESULT hr;
  win::ComPtr<IPropertyStorage> set = OpenSet(PropSet, &hr);
  // The two summary sets must already exist; only the user-defined set is created on demand.
  if (!set && (PropSet == 0 || PropSet == 1)) FailHr(hr);
  if (!set && PropSet == 2) {
    // Some platforms create a set only with the create flag; the set is
    // missing here, so the flag changes nothing else.
    if (FAILED(sets_->Create(mdlStorage::FMTID_UserDefinedProperties_, nullptr, PROPSETFLAG_ANSI,
                             kSetMode, set.put())))
      sets_->Create(mdlStorage::FMTID_UserDefinedProperties_, nullptr, PROPSETFLAG_ANSI,
                    kSetMode | STGM_CREATE, set.put());
    // Commits the whole storage, so earlier pending changes go with the new set and Revert no
    // longer undoes them.
    storage_->Commit(STGC_DEFAULT);
  }
  // Reached with an unknown set number or when both attempts to create the set failed.
  if (!set) FailHr(STG_E_FILENOTFOUND);
  PROPSPEC spec{};
  std::wstring name;
  if (IsNumeric(Name.get())) {
    spec.ulKind = PRSPEC_PROPID;
    spec.propid = static_cast<PROPID>(Name.AsInt());
  } else {
    name = Name.AsText();
    spec.ulKind = PRSPEC_LPWSTR;
    spec.lpwstr = name.data();
  }
  PROPVARIANT pv;
  PropVariantInit(&pv);
  const VARIANT& v = NewValue.get();
  if (v.vt == VT_BSTR) {
    mdlStorage::StringToPropVariant(NewValue.AsText(), pv, true);
  } else if (v.vt == VT_DATE) {
    mdlStorage::DateToPropVariant(v.date, pv);
  } else if (v.vt == VT_BOOL) {
    pv.vt = VT_BOOL;
    pv.boolVal = v.boolVal;
  } else if (v.vt == (VT_ARRAY | VT_BSTR)) {
    std::vector<std::wstring> items;
    // Only one-dimensional arrays are read; another shape is written as an empty list.
    if (v.parray && v.parray->cDims == 1) {
      auto* data = static_cast<BSTR*>(v.parray->pvData);
      for (ULONG i = 0; i < v.parray->rgsabound[0].cElements; ++i)
        items.emplace_back(data[i] ? std::wstring(data[i], SysStringLen(data[i])) : L"");
    }
    mdlStorage::StringArrayToPropVariant(items, pv);
  } else {
    // Every remaining type is stored as a 32-bit integer: a double 7.0 becomes 7, and an empty
    // value becomes 0.
    pv.vt = VT_I4;
    pv.lVal = NewValue.AsInt();
  }
  // The last argument is the lowest identifier the system may assign to a new named property; 0
  // and 1 are reserved for the set's dictionary and code page.
  HRESULT w = set->WriteMultiple(1, &spec, &pv, 2);
  if (SUCCEEDED(w)) w = set->Commit(STGC_DEFAULT);
  PropVariantClear(&pv);
  if (FAILED(w)) FailHr(w);
}

void DocProperties::EnumProperties(int32_t PropSet, std::vector<cVariant>& PropNames) {
  HRESULT hr;
  win::ComPtr<IPropertyStorage> set = OpenSet(PropSet, &hr);
  // A missing set is no error here, and PropNames keeps its former content because it is cleared
  // only once the enumeration is open.
  if (!set) return;
  win::ComPtr<IEnumSTATPROPSTG> items;
  if (FAILED(set->Enum(items.put())) || !items) return;
  PropNames.clear();
  for (;;) {
    STATPROPSTG st{};
    if (items->Next(1, &st, nullptr) != S_OK) break;
    if (st.lpwstrName) {
      PropNames.push_back(cVariant::Text(st.lpwstrName));
      // The enumerator hands over ownership of the name, so it is freed once copied.
      CoTaskMemFree(st.lpwstrName);
    } else {
      PropNames.push_back(cVariant::Int(static_cast<int32_t>(st.propid)));
    }
  }
}
