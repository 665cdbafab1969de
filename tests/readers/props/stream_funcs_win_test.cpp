// Tagged values and objects on a platform memory stream: the byte layout of
// each record, the round trip, and the refusals of hostile records.
#include <windows.h>
#include <olectl.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/win_handles.h"
#include "readers/props/stream_funcs.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test gets its own stream. SetUp is also called again inside tests to switch to a new empty
// stream, because Written returns everything the stream holds, not just the last record.
class StreamFuncs : public ::testing::Test {
 protected:
  // TRUE hands the memory block to the stream, which frees it on its last release.
  void SetUp() override { ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stm_.put()), S_OK); }

  // Takes the size from Stat rather than the current position, reads from the start and rewinds
  // again, so a ReadValue or LoadObject that follows begins at the record's first byte.
  Bytes Written() {
    STATSTG st{};
    // STATFLAG_NONAME leaves out the stream name, which the caller would otherwise have to free.
    stm_->Stat(&st, STATFLAG_NONAME);
    Bytes out(static_cast<size_t>(st.cbSize.QuadPart));
    Rewind();
    ULONG got = 0;
    stm_->Read(out.data(), static_cast<ULONG>(out.size()), &got);
    Rewind();
    return out;
  }
  void Rewind() {
    LARGE_INTEGER zero{};
    stm_->Seek(zero, STREAM_SEEK_SET, nullptr);
  }
  void Put(const Bytes& b) {
    ULONG n = 0;
    stm_->Write(b.data(), static_cast<ULONG>(b.size()), &n);
    Rewind();
  }
  // Returns the StorageError number, or 0 when the read succeeds. An exception of another type
  // passes through and fails the test.
  int32_t ReadFailure(VARTYPE type) {
    VARIANT v;
    VariantInit(&v);
    try {
      mdlStreamFuncs::ReadValue(stm_.get(), type, &v);
    } catch (const mdlStorage::StorageError& e) {
      return e.number();
    }
    VariantClear(&v);
    return 0;
  }

  // Declared before stm_ and so destroyed after it: the stream is released while com_ still
  // exists.
  win::ComInit com_;
  win::ComPtr<IStream> stm_;
};

TEST_F(StreamFuncs, ValueRecordsHaveTheirByteLayout) {
  struct Case {
    VARIANT value;
    Bytes bytes;
  };
  std::vector<Case> cases(6);
  for (auto& c : cases) VariantInit(&c.value);
  cases[0].value.vt = VT_BSTR;
  cases[0].value.bstrVal = SysAllocString(L"abc");
  // The prefix counts bytes, not characters: three UTF-16 units give 6, low byte first, and no
  // terminator follows.
  cases[0].bytes = {6, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0};
  cases[1].value.vt = VT_BSTR;
  cases[1].value.bstrVal = nullptr;
  cases[1].bytes = {0, 0, 0, 0};
  cases[2].value.vt = VT_I4;
  cases[2].value.lVal = 1;
  cases[2].bytes = {1, 0, 0, 0};
  cases[3].value.vt = VT_BOOL;
  cases[3].value.boolVal = VARIANT_TRUE;
  // VARIANT_TRUE is -1 in 16 bits, hence two 0xFF bytes.
  cases[3].bytes = {0xFF, 0xFF};
  cases[4].value.vt = VT_DATE;
  cases[4].value.date = 45000.5;
  cases[4].bytes.resize(8);
  std::memcpy(cases[4].bytes.data(), &cases[4].value.date, 8);
  // No expected bytes are set: a null writes nothing, and its type comes back only because the
  // caller passes it to ReadValue.
  cases[5].value.vt = VT_NULL;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    SetUp();
    auto& c = cases[i];
    mdlStreamFuncs::WriteValue(stm_.get(), c.value, c.value.vt);
    EXPECT_EQ(Written(), c.bytes);
    VARIANT back;
    VariantInit(&back);
    mdlStreamFuncs::ReadValue(stm_.get(), c.value.vt, &back);
    EXPECT_EQ(back.vt, c.value.vt);
    // Two cases need more than VarCmp: a null BSTR is stored like an empty string, so either may
    // come back, and comparing nulls yields VARCMP_NULL, not VARCMP_EQ.
    EXPECT_EQ(VarCmp(&back, &c.value, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ ||
                  (c.value.vt == VT_BSTR && !c.value.bstrVal && SysStringLen(back.bstrVal) == 0) ||
                  c.value.vt == VT_NULL,
              true);
    VariantClear(&back);
    VariantClear(&c.value);
  }
}

TEST_F(StreamFuncs, ArraysKeepBoundsAndValues) {
  SAFEARRAYBOUND bound{3, 0};
  SAFEARRAY* a = SafeArrayCreate(VT_I2, 1, &bound);
  for (LONG i = 0; i < 3; ++i) {
    SHORT v = static_cast<SHORT>(10 + i);
    SafeArrayPutElement(a, &i, &v);
  }
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_ARRAY | VT_I2;
  value.parray = a;
  mdlStreamFuncs::WriteValue(stm_.get(), value, value.vt);
  const Bytes b = Written();
  // A 16-byte header, 8 bytes for the one bound and three 2-byte values make 26. Bytes 2-3 and
  // 8-15 count towards the size but are not compared.
  ASSERT_EQ(b.size(), 2u + 2 + 4 + 4 + 4 + 8 + 6);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 2), (Bytes{1, 0}));
  EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 8), (Bytes{2, 0, 0, 0}));
  // The bound is stored as element count 3, then lower bound 0; the values follow as 16-bit
  // numbers.
  EXPECT_EQ(Bytes(b.begin() + 16, b.end()), (Bytes{3, 0, 0, 0, 0, 0, 0, 0, 10, 0, 11, 0, 12, 0}));
  VARIANT back;
  VariantInit(&back);
  mdlStreamFuncs::ReadValue(stm_.get(), value.vt, &back);
  ASSERT_EQ(back.vt, VT_ARRAY | VT_I2);
  LONG lo = -1, hi = -1;
  SafeArrayGetLBound(back.parray, 1, &lo);
  SafeArrayGetUBound(back.parray, 1, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 2);
  EXPECT_EQ(static_cast<SHORT*>(back.parray->pvData)[2], 12);
  // Clearing destroys the arrays too and resets both variants to VT_EMPTY, so they can be reused
  // below.
  VariantClear(&back);
  VariantClear(&value);

  // An array without storage, and an array of tagged values.
  SetUp();
  VARIANT empty;
  VariantInit(&empty);
  empty.vt = VT_ARRAY | VT_BSTR;
  empty.parray = nullptr;
  mdlStreamFuncs::WriteValue(stm_.get(), empty, empty.vt);
  // A zero dimension count is the whole record; reading it restores the array type with a null
  // pointer.
  EXPECT_EQ(Written(), (Bytes{0, 0}));
  mdlStreamFuncs::ReadValue(stm_.get(), empty.vt, &back);
  EXPECT_EQ(back.vt, VT_ARRAY | VT_BSTR);
  EXPECT_EQ(back.parray, nullptr);

  SetUp();
  bound = {2, 0};
  SAFEARRAY* mixed = SafeArrayCreate(VT_VARIANT, 1, &bound);
  auto* items = static_cast<VARIANT*>(mixed->pvData);
  // The elements are filled in place, so the array owns the string and clearing value frees it.
  items[0].vt = VT_BSTR;
  items[0].bstrVal = SysAllocString(L"x");
  items[1].vt = VT_I4;
  items[1].lVal = 7;
  value.vt = VT_ARRAY | VT_VARIANT;
  value.parray = mixed;
  mdlStreamFuncs::WriteValue(stm_.get(), value, value.vt);
  const Bytes m = Written();
  // Past the 24 bytes of header and bound, each element carries its own 2-byte type: 8 (VT_BSTR)
  // with byte length 2 and 'x', then 3 (VT_I4) with 7.
  EXPECT_EQ(Bytes(m.begin() + 24, m.end()),
            (Bytes{8, 0, 2, 0, 0, 0, 'x', 0, 3, 0, 7, 0, 0, 0}));
  mdlStreamFuncs::ReadValue(stm_.get(), value.vt, &back);
  ASSERT_EQ(back.vt, VT_ARRAY | VT_VARIANT);
  EXPECT_STREQ(static_cast<VARIANT*>(back.parray->pvData)[0].bstrVal, L"x");
  EXPECT_EQ(static_cast<VARIANT*>(back.parray->pvData)[1].lVal, 7);
  VariantClear(&back);
  VariantClear(&value);
}

TEST_F(StreamFuncs, ObjectsRoundTripOnlyForAllowedClasses) {
  // No object: 16 zero bytes, read back as none.
  mdlStreamFuncs::SaveObject(stm_.get(), nullptr);
  EXPECT_EQ(Written(), Bytes(16, 0));
  EXPECT_FALSE(mdlStreamFuncs::LoadObject(stm_.get()));

  // The platform's standard font saves itself and comes back.
  SetUp();
  // The size is a CY, scaled by 10000, so 120000 means 12 points.
  FONTDESC desc{sizeof(FONTDESC), const_cast<LPOLESTR>(L"Tahoma"), {120000, 0}, FW_BOLD, 0,
                FALSE, FALSE, FALSE};
  win::ComPtr<IFont> font;
  ASSERT_EQ(OleCreateFontIndirect(&desc, IID_IFont, font.put_void()), S_OK);
  win::ComPtr<IUnknown> back;
  try {
    mdlStreamFuncs::SaveObject(stm_.get(), font.get());
    Rewind();
    back = mdlStreamFuncs::LoadObject(stm_.get());
  } catch (const mdlStorage::StorageError& e) {
    FAIL() << std::hex << e.number() << " " << testing::PrintToString(e.description());
  }
  ASSERT_TRUE(back);
  win::ComPtr<IFont> back_font;
  ASSERT_EQ(back->QueryInterface(IID_IFont, back_font.put_void()), S_OK);
  BSTR name = nullptr, back_name = nullptr;
  // get_Name returns strings the caller owns, hence the SysFreeString calls.
  font->get_Name(&name);
  back_font->get_Name(&back_name);
  EXPECT_STREQ(back_name, name);
  SysFreeString(name);
  SysFreeString(back_name);
  BOOL bold = FALSE;
  back_font->get_Bold(&bold);
  EXPECT_TRUE(bold);
  CY size{}, back_size{};
  font->get_Size(&size);
  back_font->get_Size(&back_size);
  EXPECT_EQ(back_size.int64, size.int64);

  // A class the stream names but the allow list does not hold is never created,
  // registered (the shell link) or not.
  const CLSID others[] = {
      {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
      {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const CLSID& c : others) {
    SetUp();
    // Only the 16-byte class identifier is written, with no object data after it.
    WriteClassStm(stm_.get(), c);
    Rewind();
    EXPECT_EQ(ReadFailure(VT_UNKNOWN), 429);
  }
}

TEST_F(StreamFuncs, HostileCountsFailWithoutAllocating) {
  struct Case {
    const char* what;
    VARTYPE type;
    Bytes bytes;
  };
  // The bytes after a string's length or an array's bounds are fewer than claimed, except in the
  // element size case: two 1-byte elements are both present, but VT_I4 needs 4 bytes each. The two
  // huge bounds multiply to nearly 2^64 elements, whose byte size no longer fits in 64 bits.
  const std::vector<Case> cases = {
      {"string claiming 1 GiB", VT_BSTR, {0, 0, 0, 0x40, 'a', 0}},
      {"string cut short", VT_BSTR, {8, 0, 0, 0, 'a', 0}},
      {"array of 2^32 x 2^32 elements", VT_ARRAY | VT_I4,
       {2, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF,
        0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
      {"array element size not the type's", VT_ARRAY | VT_I4,
       {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 2}},
      {"simple value cut short", VT_R8, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Put(c.bytes);
    // Any nonzero StorageError number passes; the exact one is not fixed here.
    EXPECT_NE(ReadFailure(c.type), 0);
  }
}

}  // namespace
