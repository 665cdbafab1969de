// The document properties that compound files keep in their property sets
// (summary information, document summary information, user-defined), read
// and written through the platform's property-set storage; Windows builds
// only. Failures reach the caller as mdlStorage::StorageError.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <propidl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/win_handles.h"
#include "readers/storage/structured_storage.h"

// A tagged value that owns what it holds.
class cVariant {
 public:
  cVariant() { VariantInit(&v_); }
  ~cVariant() { VariantClear(&v_); }
  cVariant(const cVariant& o) : cVariant() { VariantCopy(&v_, const_cast<VARIANT*>(&o.v_)); }
  cVariant& operator=(const cVariant& o) {
    if (this != &o) VariantCopy(&v_, const_cast<VARIANT*>(&o.v_));
    return *this;
  }
  static cVariant Text(const std::wstring& s);
  static cVariant Int(int32_t i);
  static cVariant Date(double d);
  static cVariant TextArray(const std::vector<std::wstring>& items);

  VARTYPE vt() const { return v_.vt; }
  const VARIANT& get() const { return v_; }
  VARIANT* put() {
    VariantClear(&v_);
    return &v_;
  }
  std::wstring AsText() const;
  int32_t AsInt() const;
  double AsDate() const;

 private:
  VARIANT v_;
};

namespace mdlStorage {

extern const FMTID FMTID_SummaryInformation_;
extern const FMTID FMTID_DocSummaryInformation_;
extern const FMTID FMTID_UserDefinedProperties_;

// Platform property values and the system's own values.
std::wstring PropVariantToString(PROPVARIANT& pv);
double PropVariantToDate(PROPVARIANT& pv);
void DateToPropVariant(double date, PROPVARIANT& pv);
void StringToPropVariant(const std::wstring& text, PROPVARIANT& pv, bool unicode);
std::vector<std::wstring> PropVariantToStringArray(PROPVARIANT& pv, bool unicode);
void StringArrayToPropVariant(const std::vector<std::wstring>& items, PROPVARIANT& pv);

}  // namespace mdlStorage

class DocProperties {
 public:
  ~DocProperties() { CloseFile(); }

  void BindToFile(const std::wstring& FileName);
  void BindToStorage(mdlStorage::Storage& Stg);
  void CloseFile();
  void Save();
  void Revert();

  // Name: a text names the property, anything else is its identifier.
  cVariant GetPropertyByName(int32_t PropSet, const cVariant& Name);
  // Name: a value that reads as a number is the identifier, else the name.
  void SetPropertyByName(int32_t PropSet, const cVariant& Name, const cVariant& NewValue);
  // One entry per property: its name as text, or its identifier.
  void EnumProperties(int32_t PropSet, std::vector<cVariant>& PropNames);

#define KORVANTA_DOC_TEXT(N, S, I)                                                        \
  std::wstring N() { return GetPropertyByName(S, cVariant::Int(I)).AsText(); }          \
  void Set##N(const std::wstring& v) { SetPropertyByName(S, cVariant::Int(I), cVariant::Text(v)); }
#define KORVANTA_DOC_INT(N, S, I)                                                  \
  int32_t N() { return GetPropertyByName(S, cVariant::Int(I)).AsInt(); }          \
  void Set##N(int32_t v) { SetPropertyByName(S, cVariant::Int(I), cVariant::Int(v)); }
#define KORVANTA_DOC_DATE(N, S, I)                                                 \
  double N() { return GetPropertyByName(S, cVariant::Int(I)).AsDate(); }          \
  void Set##N(double v) { SetPropertyByName(S, cVariant::Int(I), cVariant::Date(v)); }

  KORVANTA_DOC_TEXT(Application, 0, 18)
  KORVANTA_DOC_TEXT(Author, 0, 4)
  KORVANTA_DOC_INT(Bytes, 1, 4)
  KORVANTA_DOC_TEXT(Category, 1, 2)
  KORVANTA_DOC_INT(Chars, 0, 16)
  KORVANTA_DOC_TEXT(Comments, 0, 6)
  KORVANTA_DOC_TEXT(Company, 1, 15)
  KORVANTA_DOC_DATE(CreationDate, 0, 12)
  KORVANTA_DOC_DATE(EditingTime, 0, 10)
  KORVANTA_DOC_INT(HiddenSlides, 1, 9)
  KORVANTA_DOC_TEXT(Keywords, 0, 5)
  KORVANTA_DOC_DATE(LastSaveDate, 0, 13)
  KORVANTA_DOC_TEXT(LastSavedBy, 0, 8)
  KORVANTA_DOC_INT(Lines, 1, 5)
  KORVANTA_DOC_INT(MMClips, 1, 10)
  KORVANTA_DOC_INT(Notes, 1, 8)
  KORVANTA_DOC_INT(Pages, 0, 14)
  KORVANTA_DOC_INT(Paragraphs, 1, 6)
  KORVANTA_DOC_TEXT(PresentationTarget, 1, 3)
  KORVANTA_DOC_DATE(PrintDate, 0, 11)
  KORVANTA_DOC_TEXT(Revision, 0, 9)
  KORVANTA_DOC_INT(Slides, 1, 7)
  KORVANTA_DOC_TEXT(Subject, 0, 3)
  KORVANTA_DOC_TEXT(Template, 0, 7)
  KORVANTA_DOC_TEXT(Title, 0, 2)
  KORVANTA_DOC_INT(Words, 0, 15)

#undef KORVANTA_DOC_TEXT
#undef KORVANTA_DOC_INT
#undef KORVANTA_DOC_DATE

 private:
  win::ComPtr<IPropertyStorage> OpenSet(int32_t PropSet, HRESULT* hr);

  win::ComPtr<IStorage> storage_;
  win::ComPtr<IPropertySetStorage> sets_;
};
