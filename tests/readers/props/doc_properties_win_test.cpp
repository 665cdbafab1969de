// Document property sets of compound files the platform makes in the test.
#include <windows.h>
#include <propidl.h>

#include <gtest/gtest.h>

#include "foundation/win_handles.h"
#include "readers/props/doc_properties.h"
#include "support/test_support.h"

namespace {

using testing_support::TempFolder;

// A compound file with, optionally, an empty summary-information set.
std::wstring MakeDocfile(const TempFolder& tmp, bool with_summary) {
  const std::wstring path = tmp / L"doc.stg";
  win::ComPtr<IStorage> stg;
  EXPECT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                             stg.put()),
            S_OK);
  if (with_summary) {
    win::ComPtr<IPropertySetStorage> sets;
    EXPECT_EQ(stg->QueryInterface(IID_IPropertySetStorage, sets.put_void()), S_OK);
    win::ComPtr<IPropertyStorage> set;
    EXPECT_EQ(sets->Create(mdlStorage::FMTID_SummaryInformation_, nullptr, PROPSETFLAG_DEFAULT,
                           STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, set.put()),
              S_OK);
  }
  stg->Commit(STGC_DEFAULT);
  return path;
}

// A property set of a saved file opened for reading by the platform itself;
// set is null when the file or the set cannot be opened.
struct PlatformSet {
  PlatformSet(const std::wstring& path, const FMTID& id) {
    if (StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                       stg.put()) != S_OK)
      return;
    win::ComPtr<IPropertySetStorage> sets;
    if (stg->QueryInterface(IID_IPropertySetStorage, sets.put_void()) != S_OK) return;
    if (sets->Open(id, STGM_READ | STGM_SHARE_EXCLUSIVE, set.put()) != S_OK) set.reset();
  }
  win::ComPtr<IStorage> stg;
  win::ComPtr<IPropertyStorage> set;
};

template <typename Fn>
std::pair<int32_t, std::wstring> Failure(Fn fn) {
  try {
    fn();
  } catch (const mdlStorage::StorageError& e) {
    return {e.number(), e.description()};
  }
  return {0, L""};
}

TEST(DocProperties, FixedFailures) {
  win::ComInit com;
  TempFolder tmp;
  DocProperties doc;
  EXPECT_EQ(Failure([&] { doc.Title(); }),
            std::make_pair(static_cast<int32_t>(0x80040001), std::wstring(L"The file is closed.")));
  testing_support::WriteAll(tmp / L"plain.txt", std::string("just text"));
  EXPECT_EQ(Failure([&] { doc.BindToFile(tmp / L"plain.txt"); }),
            std::make_pair(static_cast<int32_t>(0x80040000),
                           tmp / L"plain.txt" + L" isn't a structured storage file."));
  doc.BindToFile(MakeDocfile(tmp, false));
  EXPECT_EQ(Failure([&] { doc.Company(); }),
            std::make_pair(static_cast<int32_t>(0x80040002),
                           std::wstring(L"The property set doesn't exist.")));
}

TEST(DocProperties, TypedPropertiesRoundTripAndCommitOnlyOnSave) {
  win::ComInit com;
  TempFolder tmp;
  const std::wstring path = MakeDocfile(tmp, true);
  {
    DocProperties doc;
    doc.BindToFile(path);
    // Missing properties read as empty values.
    EXPECT_EQ(doc.Title(), L"");
    EXPECT_EQ(doc.Pages(), 0);
    EXPECT_EQ(doc.CreationDate(), 0.0);
    doc.SetTitle(L"标题 title");
    doc.SetPages(12);
    const double when = 45432.5 + 1.0 / 86400 * 17;  // a local date-time, to the second
    doc.SetCreationDate(when);
    EXPECT_EQ(doc.Title(), L"标题 title");
    EXPECT_EQ(doc.Pages(), 12);
    EXPECT_NEAR(doc.CreationDate(), when, 0.5 / 86400);
    // Not saved: released without Save, the file keeps nothing.
  }
  {
    DocProperties doc;
    doc.BindToFile(path);
    EXPECT_EQ(doc.Title(), L"");
    doc.SetTitle(L"kept");
    doc.SetCreationDate(45432.5);
    doc.Save();
  }
  // The platform reads what was saved: a UTF-16 text and a UTC file time.
  PlatformSet saved(path, mdlStorage::FMTID_SummaryInformation_);
  ASSERT_TRUE(saved.set);
  IPropertyStorage* set = saved.set.get();
  PROPSPEC spec[2] = {};
  spec[0].ulKind = spec[1].ulKind = PRSPEC_PROPID;
  spec[0].propid = 2;
  spec[1].propid = 12;
  PROPVARIANT pv[2];
  PropVariantInit(&pv[0]);
  PropVariantInit(&pv[1]);
  ASSERT_EQ(set->ReadMultiple(2, spec, pv), S_OK);
  EXPECT_EQ(pv[0].vt, VT_LPWSTR);
  EXPECT_STREQ(pv[0].pwszVal, L"kept");
  ASSERT_EQ(pv[1].vt, VT_FILETIME);
  SYSTEMTIME st{};
  VariantTimeToSystemTime(45432.5, &st);
  FILETIME local{}, utc{};
  SystemTimeToFileTime(&st, &local);
  LocalFileTimeToFileTime(&local, &utc);
  EXPECT_EQ(pv[1].filetime.dwLowDateTime, utc.dwLowDateTime);
  EXPECT_EQ(pv[1].filetime.dwHighDateTime, utc.dwHighDateTime);
  PropVariantClear(&pv[0]);
  PropVariantClear(&pv[1]);
}

TEST(DocProperties, SummarySetEnumeratesIdentifiers) {
  win::ComInit com;
  TempFolder tmp;
  DocProperties doc;
  doc.BindToFile(MakeDocfile(tmp, true));
  std::vector<cVariant> names;
  doc.SetTitle(L"t");
  doc.EnumProperties(0, names);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].vt(), VT_I4);
  EXPECT_EQ(names[0].AsInt(), 2);
  // A set that cannot be opened leaves the list as it was.
  doc.EnumProperties(7, names);
  EXPECT_EQ(names.size(), 1u);
}

// The user-defined set does not exist in a new file: the first write makes
// it, a save keeps it, and the platform reads the named property back.
TEST(DocProperties, UserDefinedSetIsMadeByTheFirstWrite) {
  win::ComInit com;
  TempFolder tmp;
  const std::wstring path = MakeDocfile(tmp, true);
  {
    DocProperties doc;
    doc.BindToFile(path);
    doc.SetPropertyByName(2, cVariant::Text(L"Owner"), cVariant::Text(L"卫犀 owner"));
    EXPECT_EQ(doc.GetPropertyByName(2, cVariant::Text(L"Owner")).AsText(), L"卫犀 owner");
    doc.Save();
  }
  {
    DocProperties doc;
    doc.BindToFile(path);
    EXPECT_EQ(doc.GetPropertyByName(2, cVariant::Text(L"Owner")).AsText(), L"卫犀 owner");
  }
  PlatformSet saved(path, mdlStorage::FMTID_UserDefinedProperties_);
  ASSERT_TRUE(saved.set);
  IPropertyStorage* set = saved.set.get();
  PROPSPEC spec{};
  spec.ulKind = PRSPEC_LPWSTR;
  spec.lpwstr = const_cast<LPOLESTR>(L"Owner");
  PROPVARIANT pv;
  PropVariantInit(&pv);
  ASSERT_EQ(set->ReadMultiple(1, &spec, &pv), S_OK);
  // The set is written in the ANSI code page (936 here) or as UTF-16.
  ASSERT_TRUE(pv.vt == VT_LPSTR || pv.vt == VT_LPWSTR) << pv.vt;
  if (pv.vt == VT_LPWSTR) {
    EXPECT_STREQ(pv.pwszVal, L"卫犀 owner");
  } else {
    wchar_t wide[64] = {};
    MultiByteToWideChar(CP_ACP, 0, pv.pszVal, -1, wide, 64);
    EXPECT_STREQ(wide, L"卫犀 owner");
  }
  PropVariantClear(&pv);
}
}  // namespace
