// The reader of the monitor's batched file reports: arrays made with the
// platform's own calls, as the automation marshaller hands them to the sink.
#include <windows.h>

#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "protection/shield_client.h"

namespace {

using Changes = std::vector<std::pair<std::wstring, int32_t>>;

// A variant owning a one-dimensional array of texts or of 32-bit values.
struct ArrayArg {
  // Owned by this object. The test's rows hold plain copies that are not cleared, so the ArrayArg
  // must outlive their use.
  VARIANTARG v;
  ArrayArg(const std::vector<std::wstring>& texts, LONG lower = 0) {
    VariantInit(&v);
    SAFEARRAYBOUND b{static_cast<ULONG>(texts.size()), lower};
    SAFEARRAY* a = SafeArrayCreate(VT_BSTR, 1, &b);
    for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
      // SafeArrayPutElement takes an index within the array's bounds, not an offset: four elements
      // with lower bound 7 sit at 7 to 10.
      LONG at = lower + i;
      BSTR s = SysAllocStringLen(texts[i].data(), static_cast<UINT>(texts[i].size()));
      SafeArrayPutElement(a, &at, s);  // copies the text
      SysFreeString(s);
    }
    // The tag must match the array's element type; VariantClear() also relies on it to see that
    // there is an array to destroy.
    V_VT(&v) = VT_ARRAY | VT_BSTR;
    V_ARRAY(&v) = a;
  }
  ArrayArg(const std::vector<LONG>& values, LONG lower = 0) {
    VariantInit(&v);
    SAFEARRAYBOUND b{static_cast<ULONG>(values.size()), lower};
    SAFEARRAY* a = SafeArrayCreate(VT_I4, 1, &b);
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
      LONG at = lower + i;
      LONG value = values[static_cast<size_t>(i)];
      // A 32-bit value is passed by address, whereas a BSTR is passed as the pointer it already
      // is.
      SafeArrayPutElement(a, &at, &value);
    }
    V_VT(&v) = VT_ARRAY | VT_I4;
    V_ARRAY(&v) = a;
  }
  ~ArrayArg() { VariantClear(&v); }
  // The same array by reference (the variant keeps owning it).
  VARIANTARG ByRef() {
    // The result points into v, so it is valid while this object stays alive and in place.
    VARIANTARG r;
    VariantInit(&r);
    V_VT(&r) = V_VT(&v) | VT_BYREF;
    V_ARRAYREF(&r) = &V_ARRAY(&v);
    return r;
  }
};

// The caller owns the string and must release it with VariantClear().
VARIANTARG Text(const wchar_t* s) {
  VARIANTARG v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = SysAllocString(s);
  return v;
}

TEST(ShieldClient, FileChangesPairPathsWithActionsOrNothing) {
  // The repeated path and the empty one must both come through: pairs are neither merged nor
  // dropped.
  const std::vector<std::wstring> paths = {L"C:\\burst\\f00001.exe", L"C:\\深处\\b.txt",
                                           L"C:\\burst\\f00001.exe", L""};
  const std::vector<LONG> actions = {1, 3, 3, 5};
  const Changes all = {{paths[0], 1}, {paths[1], 3}, {paths[2], 3}, {paths[3], 5}};
  ArrayArg files(paths), codes(actions);
  ArrayArg shifted_files(paths, 7), shifted_codes(actions, -2);
  // Naming the vector type picks the constructor; a bare {} would fit both.
  ArrayArg short_codes(std::vector<LONG>{1, 3}), empty_files(std::vector<std::wstring>{}),
      empty_codes(std::vector<LONG>{});
  // As many elements as there are paths, so the element type alone is the reason for an empty
  // result.
  ArrayArg codes_as_texts(std::vector<std::wstring>{L"1", L"3", L"3", L"5"});
  VARIANTARG text = Text(L"C:\\a.txt");
  VARIANTARG number;
  VariantInit(&number);
  V_VT(&number) = VT_I4;
  V_I4(&number) = 1;

  struct Row {
    const char* what;
    VARIANTARG files, actions;
    Changes expected;
  };
  // A mismatch gives nothing at all: four paths with two actions do not yield the first two pairs.
  const Row rows[] = {
      {"arrays by value", files.v, codes.v, all},
      {"arrays by reference", files.ByRef(), codes.ByRef(), all},
      {"lower bounds of their own, paired by position", shifted_files.v, shifted_codes.v, all},
      {"empty arrays", empty_files.v, empty_codes.v, {}},
      {"lengths differ", files.v, short_codes.v, {}},
      {"actions as texts", files.v, codes_as_texts.v, {}},
      {"a single path and action (the one-change event's shape)", text, number, {}},
      {"arguments swapped", codes.v, files.v, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(basShieldClient::FileChanges(row.files, row.actions), row.expected);
  }
  VariantClear(&text);
}

}  // namespace
