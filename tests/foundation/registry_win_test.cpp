/*
 * Pins down how cRegistry turns registry data into RegValue variants and back, and how it
 * enumerates, deletes, copies and logs. Raw helpers set up or inspect the data on the far side of
 * each call, so reading and writing are tested apart from each other. A cRegistry object carries
 * state between calls: root, section, value name, type and flags are set first, and a read
 * replaces the type with the stored one. The tests depend on that order, and the tables reuse one
 * object to show that each case is governed by its own settings.
 */
#include "registry_win_test.h"

#include <windows.h>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/registry.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"

using regtest::RawGet;
using regtest::RawSet;
using regtest::RawSetString;
using regtest::TestKey;
using regtext::RawValue;

namespace {

using Strings = std::vector<std::wstring>;
using ByteList = std::vector<uint8_t>;

// The count returned by ExpandEnvironmentStringsW includes the terminator, hence n - 1; zero means
// failure and gives an empty string. The expansion must fit the 1024-character buffer.
std::wstring Expanded(const std::wstring& s) {
  wchar_t buf[1024];
  DWORD n = ExpandEnvironmentStringsW(s.c_str(), buf, 1024);
  return std::wstring(buf, n ? n - 1 : 0);
}

// Text as the registry normally stores it, with a two-byte NUL at the end: "50%" becomes 8 bytes.
// For a multi-string the caller supplies the inner NULs, so "a\0b\0" gains the second closing NUL
// here.
ByteList Utf16Z(const std::wstring& s) {
  auto d = regtext::DataOfText(s);
  d.push_back(0);
  d.push_back(0);
  return d;
}

// Adds nothing to TestKey, but its name becomes part of the key path, keeping these tests apart
// from other suites.
class RegistryTest : public TestKey {};

}  // namespace

TEST_F(RegistryTest, ReadsByTypeTable) {
  struct Case {
    const wchar_t* name;
    DWORD type;
    ByteList data;
    // With binary set, the stored bytes come back unchanged. Without it they are read as a
    // little-endian number from at most four bytes: {1, 2} gives 0x0201, and six bytes give
    // 0x04030201. With honor_value set, a multi-string comes back as one string and an expandable
    // string keeps its %variables%.
    bool binary, honor_value;
    // The comparison covers the variant's alternative as well as its content, so a number never
    // equals a byte list. A normally terminated multi-string ends with an empty element: one NUL
    // is dropped and the rest is split, so "a\0b\0" gives a, b and "".
    RegValue expected;
  } cases[] = {
      {L"sz", REG_SZ, Utf16Z(L"你好 text"), false, false, std::wstring(L"你好 text")},
      {L"sz embedded NUL", REG_SZ, Utf16Z(std::wstring(L"a\0b", 3)), false, false,
       std::wstring(L"a")},
      {L"sz no data", REG_SZ, {}, false, false, std::wstring()},
      {L"multi", REG_MULTI_SZ, Utf16Z(std::wstring(L"x\0", 2)), false, false, Strings{L"x", L""}},
      {L"multi honour", REG_MULTI_SZ, Utf16Z(std::wstring(L"x\0", 2)), false, true,
       std::wstring(L"x")},
      {L"multi two", REG_MULTI_SZ, Utf16Z(std::wstring(L"a\0b\0", 4)), false, false,
       Strings{L"a", L"b", L""}},
      {L"expand", REG_EXPAND_SZ, Utf16Z(L"%SystemRoot%\\x.dll"), false, false,
       Expanded(L"%SystemRoot%\\x.dll")},
      {L"expand honour", REG_EXPAND_SZ, Utf16Z(L"%SystemRoot%\\x.dll"), false, true,
       std::wstring(L"%SystemRoot%\\x.dll")},
      {L"expand no data", REG_EXPAND_SZ, {}, false, false, std::wstring()},
      // Data stored without its terminator (an exact byte count) keeps its last
      // character; only a NUL is dropped.
      {L"sz no terminator", REG_SZ, regtext::DataOfText(L"C:\\x\\evil.exe"), false, false,
       std::wstring(L"C:\\x\\evil.exe")},
      {L"sz one character", REG_SZ, regtext::DataOfText(L"x"), false, false, std::wstring(L"x")},
      {L"sz odd byte", REG_SZ, ByteList{'a', 0, 'b', 0, 0}, false, false, std::wstring(L"ab")},
      {L"multi no terminator", REG_MULTI_SZ, regtext::DataOfText(std::wstring(L"a\0b", 3)), false,
       false, Strings{L"a", L"b"}},
      {L"multi honour no terminator", REG_MULTI_SZ, regtext::DataOfText(L"abc"), false, true,
       std::wstring(L"abc")},
      {L"expand no terminator", REG_EXPAND_SZ, regtext::DataOfText(L"%SystemRoot%\\x.exe"), false,
       false, Expanded(L"%SystemRoot%\\x.exe")},
      {L"expand honour no terminator", REG_EXPAND_SZ, regtext::DataOfText(L"%SystemRoot%\\x.exe"),
       false, true, std::wstring(L"%SystemRoot%\\x.exe")},
      {L"dword", REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}, false, false, int32_t{-2}},
      {L"big endian", REG_DWORD_BIG_ENDIAN, {0, 0, 1, 0}, false, false, int32_t{256}},
      {L"binary as bytes", REG_BINARY, {1, 2, 3, 4, 5, 6}, true, false, ByteList{1, 2, 3, 4, 5, 6}},
      {L"binary as number", REG_BINARY, {1, 2}, false, false, int32_t{0x0201}},
      {L"long binary as number", REG_BINARY, {1, 2, 3, 4, 5, 6}, false, false, int32_t{0x04030201}},
      {L"none empty", REG_NONE, {}, true, false, RegValue{}},
      {L"qword bytes", 11, {1, 0, 0, 0, 0, 0, 0, 0}, true, false, ByteList{1, 0, 0, 0, 0, 0, 0, 0}},
  };
  // One object serves all cases, so both flags must be set on every pass or a case would inherit
  // them from the one before.
  cRegistry r;
  r.SetClassKey(kHkeyCurrentUser);
  r.SetSectionKey(path_);
  for (const auto& c : cases) {
    RawSet(HKEY_CURRENT_USER, path_, c.name, c.type, c.data);
    r.SetValueKey(c.name);
    r.SetBinary(c.binary);
    r.SetHonorValue(c.honor_value);
    EXPECT_EQ(r.Value(), c.expected) << c.name;
    // Checked after Value(), because it is the read that takes over the stored type.
    EXPECT_EQ(r.ValueType(), c.type) << c.name;
  }
}

TEST_F(RegistryTest, MissingValueGivesDefaultAndKeepsType) {
  cRegistry r;
  r.SetClassKey(kHkeyCurrentUser);
  r.SetSectionKey(path_ + L"\\nope");
  r.SetValueKey(L"x");
  // With nothing stored there is no type to take over, so the one set here must survive the read.
  r.SetValueType(kRegDword);
  r.SetDefault(std::wstring(L"fallback"));
  EXPECT_EQ(r.Value(), RegValue(std::wstring(L"fallback")));
  EXPECT_EQ(r.ValueType(), kRegDword);
}

TEST_F(RegistryTest, WritesByTypeTable) {
  struct Case {
    const wchar_t* name;
    // The requested type, which is not always the one stored. Text sent as kRegSz becomes
    // REG_EXPAND_SZ when it has something between two percent signs, as in "%TEMP%\a"; "50%" and
    // "%%" stay REG_SZ. A big-endian request is stored as a plain REG_DWORD, and a number sent as
    // kRegBinary as REG_NONE.
    uint32_t value_type;
    // When set, the requested type is kept as it is: "plain" is stored as REG_EXPAND_SZ although
    // it has no variable in it.
    bool honor_type;
    // Text for a number is parsed leniently: "12" gives 12, "&H100" is hexadecimal and gives 256
    // (bytes 0, 1, 0, 0), and "abc" gives 0.
    RegValue value;
    DWORD stored_type;  // REG_NONE + no data expected when 0xFFFFFFFF (nothing written)
    ByteList stored;
  } cases[] = {
      {L"single percent", kRegSz, false, std::wstring(L"50%"), REG_SZ, Utf16Z(L"50%")},
      {L"variable", kRegSz, false, std::wstring(L"%TEMP%\\a"), REG_EXPAND_SZ, Utf16Z(L"%TEMP%\\a")},
      {L"adjacent percents", kRegSz, false, std::wstring(L"%%"), REG_SZ, Utf16Z(L"%%")},
      {L"percent x percent", kRegExpandSz, false, std::wstring(L"%x%"), REG_EXPAND_SZ,
       Utf16Z(L"%x%")},
      {L"empty text", kRegSz, false, std::wstring(), REG_SZ, {}},
      {L"number as text", kRegSz, false, int32_t{42}, REG_SZ, Utf16Z(L"42")},
      {L"honoured multi", kRegMultiSz, true, std::wstring(L"a\0b\0", 4), REG_MULTI_SZ,
       Utf16Z(std::wstring(L"a\0b\0", 4))},
      {L"honoured expand", kRegExpandSz, true, std::wstring(L"plain"), REG_EXPAND_SZ,
       Utf16Z(L"plain")},
      {L"dword text", kRegDword, false, std::wstring(L"12"), REG_DWORD, {12, 0, 0, 0}},
      {L"dword no digits", kRegDword, false, std::wstring(L"abc"), REG_DWORD, {0, 0, 0, 0}},
      {L"dword hex", kRegDword, false, std::wstring(L"&H100"), REG_DWORD, {0, 1, 0, 0}},
      {L"big endian written as dword",
       kRegDwordBigEndian,
       false,
       int32_t{256},
       REG_DWORD,
       {0, 1, 0, 0}},
      {L"bytes", kRegBinary, false, ByteList{9, 8, 7}, REG_BINARY, {9, 8, 7}},
      {L"number as binary", kRegBinary, false, int32_t{5}, REG_NONE, {5, 0, 0, 0}},
      {L"link not written", kRegLink, false, std::wstring(L"x"), 0xFFFFFFFF, {}},
      {L"none not written", kRegNone, false, int32_t{1}, 0xFFFFFFFF, {}},
  };
  cRegistry r;
  for (const auto& c : cases) {
    r.SetValueType(c.value_type);
    r.SetHonorType(c.honor_type);
    r.SetValue(kHkeyCurrentUser, path_, c.name, c.value);
    // RawGet reports an absent value as type 0xFFFFFFFF with no data, so the unwritten cases need
    // no branch of their own.
    RawValue got = RawGet(HKEY_CURRENT_USER, path_, c.name);
    EXPECT_EQ(got.type, c.stored_type) << c.name;
    EXPECT_EQ(got.data, c.stored) << c.name;
  }
}

TEST_F(RegistryTest, UnconvertibleWritesRaiseToTheCaller) {
  cRegistry r;
  r.SetValueType(kRegSz);
  // A list has no form as a single REG_SZ string, so the call throws instead of storing a guess.
  EXPECT_THROW(r.SetValue(kHkeyCurrentUser, path_, L"l", Strings{L"a"}), errors::KorvantaError);
  r.SetValueType(kRegDword);
  // 99999999999 is beyond the 32-bit maximum of 4294967295. Text without digits becomes 0, but
  // text that overflows is an error.
  EXPECT_THROW(r.SetValue(kHkeyCurrentUser, path_, L"big", std::wstring(L"99999999999")),
               errors::KorvantaError);
  // A failed conversion must leave no value behind, so it has to come before the write.
  EXPECT_EQ(RawGet(HKEY_CURRENT_USER, path_, L"l").type, 0xFFFFFFFFu);
  EXPECT_EQ(RawGet(HKEY_CURRENT_USER, path_, L"big").type, 0xFFFFFFFFu);
}

TEST_F(RegistryTest, AListWritesAMultiStringAndReadsBack) {
  RawSet(HKEY_CURRENT_USER, path_, L"m", REG_MULTI_SZ, Utf16Z(L"old"));
  cRegistry r;
  r.SetClassKey(kHkeyCurrentUser);
  r.SetSectionKey(path_);
  r.SetValueKey(L"m");
  // Called for its side effect. Without this read the object would not know the value is a
  // multi-string, and SetValue below would use another type.
  r.Value();  // takes the stored type
  ASSERT_EQ(r.ValueType(), static_cast<uint32_t>(kRegMultiSz));
  // An empty string would end a multi-string early, so the blank middle entry is dropped on
  // writing.
  r.SetValue(Strings{L"kerberos", L"", L"中文"});
  RawValue v = RawGet(HKEY_CURRENT_USER, path_, L"m");
  EXPECT_EQ(v.type, static_cast<uint32_t>(REG_MULTI_SZ));
  EXPECT_EQ(v.data, regtext::MultiStringData({L"kerberos", L"中文"}));
  // Not a perfect round trip: the closing NUL comes back as a trailing empty element. Writing this
  // list again drops it.
  EXPECT_EQ(std::get<Strings>(r.Value()), (Strings{L"kerberos", L"中文", L""}));
  // Emptied, it stays a multi-string.
  r.SetValue(Strings{});
  v = RawGet(HKEY_CURRENT_USER, path_, L"m");
  EXPECT_EQ(v.type, static_cast<uint32_t>(REG_MULTI_SZ));
  // Two zero bytes are one UTF-16 NUL, an empty multi-string.
  EXPECT_EQ(v.data, ByteList({0, 0}));
}

TEST_F(RegistryTest, ValueWithEmptyDataExists) {
  RawSet(HKEY_CURRENT_USER, path_, L"empty", REG_BINARY, {});
  cRegistry r;
  r.SetClassKey(kHkeyCurrentUser);
  r.SetSectionKey(path_);
  r.SetValueKey(L"empty");
  // Existence depends on the name alone. A test on the data's size would take this value for a
  // missing one.
  EXPECT_TRUE(r.ValueExists());
  r.SetValueKey(L"absent");
  EXPECT_FALSE(r.ValueExists());
  r.SetSectionKey(path_ + L"\\absent");
  EXPECT_FALSE(r.ValueExists());
}

TEST_F(RegistryTest, EnumerationFindsEveryNameWhateverItsLength) {
  // 255 characters is the registry's limit for a key name, so a buffer without room for the
  // terminator would fail here.
  std::wstring long_key(255, L'k');
  // Value names may be far longer than key names; this one outgrows a MAX_PATH buffer.
  std::wstring long_value(5000, L'v');
  for (const auto& name : {std::wstring(L"a"), long_key, std::wstring(L"z")})
    regtest::RawCreate(HKEY_CURRENT_USER, path_ + L"\\" + name);
  RawSetString(HKEY_CURRENT_USER, path_, L"", REG_SZ, L"default");
  RawSetString(HKEY_CURRENT_USER, path_, long_value, REG_SZ, L"x");
  RawSetString(HKEY_CURRENT_USER, path_, L"after", REG_SZ, L"y");

  cRegistry r;
  r.SetClassKey(kHkeyCurrentUser);
  r.SetSectionKey(path_);
  Strings names;
  // Starts at a value no enumeration can give, so a count that is never set is noticed.
  int32_t count = -1;
  ASSERT_TRUE(r.EnumerateSections(names, count));
  // The registry promises no enumeration order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Strings{L"a", long_key, L"z"}));
  EXPECT_EQ(count, 3);

  // Reuses the vector that still holds the section names; the check below passes only if the call
  // replaces its contents.
  ASSERT_TRUE(r.EnumerateValues(names, count));
  std::sort(names.begin(), names.end());
  // The empty name is the key's default value, which enumeration lists like the others.
  EXPECT_EQ(names, (Strings{L"", L"after", long_value}));

  // The pattern keeps "a" and the long run of k, and drops "z".
  ASSERT_TRUE(r.EnumerateSectionsPattern(path_, L"[a-k]*", names, count));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Strings{L"a", long_key}));

  // A missing key counts as success with nothing in it, so callers must look at count and not only
  // at the result.
  ASSERT_TRUE(r.EnumerateSectionsEx(kHkeyCurrentUser, path_ + L"\\missing", names, count));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(names.empty());
}

TEST_F(RegistryTest, DeleteKeysRemovesATreeUnderTheGivenRoot) {
  regtest::RawCreate(HKEY_CURRENT_USER, path_ + L"\\t\\one\\two\\three");
  regtest::RawCreate(HKEY_CURRENT_USER, path_ + L"\\t\\one\\side");
  RawSetString(HKEY_CURRENT_USER, path_ + L"\\t\\one\\two", L"v", REG_SZ, L"x");
  regtest::RawCreate(HKEY_CURRENT_USER, path_ + L"\\keep");
  cRegistry r;
  r.SetClassKey(kHkeyLocalMachine);  // the walk must not wander to the object's root
  // The trailing backslash must be tolerated. Windows will not delete a key that has subkeys with
  // a plain delete, so the tree has to be emptied from the bottom up.
  EXPECT_TRUE(r.DeleteKeys(kHkeyCurrentUser, path_ + L"\\t\\"));
  EXPECT_FALSE(regtest::RawKeyExists(HKEY_CURRENT_USER, path_ + L"\\t"));
  EXPECT_TRUE(regtest::RawKeyExists(HKEY_CURRENT_USER, path_ + L"\\keep"));
}

// Each path is blank or only separators, so it names no key; taken literally it would mean the
// whole of HKEY_CURRENT_USER.
TEST_F(RegistryTest, DeleteKeysRefusesARoot) {
  cRegistry r;
  for (const wchar_t* path : {L"", L"\\", L"\\\\", L" "})
    EXPECT_FALSE(r.DeleteKeys(kHkeyCurrentUser, path)) << path;
  EXPECT_TRUE(regtest::RawKeyExists(HKEY_CURRENT_USER, path_));
  EXPECT_TRUE(regtest::RawKeyExists(HKEY_CURRENT_USER, L"Software"));
}

TEST_F(RegistryTest, KeyAndValueOperations) {
  cRegistry r;
  r.SetClassKey(kHkeyCurrentUser);
  // Two missing levels, so CreateKey has to make the parent as well.
  r.SetSectionKey(path_ + L"\\new\\deep");
  EXPECT_FALSE(r.KeyExists());
  EXPECT_TRUE(r.CreateKey());
  EXPECT_TRUE(r.KeyExists());
  r.SetValueType(kRegSz);
  r.SetValueKey(L"v");
  r.SetValue(std::wstring(L"1"));
  EXPECT_TRUE(r.DeleteValue());
  // The first call removed the value; deleting an absent one reports failure.
  EXPECT_FALSE(r.DeleteValue());
  // Removes only "deep". Its parent stays and is deleted separately below.
  EXPECT_TRUE(r.DeleteKey());
  EXPECT_FALSE(r.KeyExists());
  r.SetSectionKey(path_ + L"\\new");
  EXPECT_TRUE(r.DeleteKeyEx(path_ + L"\\new"));
}

TEST_F(RegistryTest, CopySectionCopiesRawTypesAndBytes) {
  const std::wstring src = path_ + L"\\src", dst = path_ + L"\\dst";
  RawSetString(HKEY_CURRENT_USER, src, L"", REG_SZ, L"default");
  RawSetString(HKEY_CURRENT_USER, src, L"x", REG_EXPAND_SZ, L"%SystemRoot%\\a");
  RawSetString(HKEY_CURRENT_USER, src, L"m", REG_MULTI_SZ, std::wstring(L"a\0b\0", 4));
  // A copy made through Value() and SetValue() would change this one: read as 256, it would be
  // stored as REG_DWORD with the bytes reversed.
  RawSet(HKEY_CURRENT_USER, src, L"be", REG_DWORD_BIG_ENDIAN, {0, 0, 1, 0});
  RawSet(HKEY_CURRENT_USER, src, L"none", REG_NONE, {});
  // SetValue writes nothing for this type, so it too arrives only if the copy works on raw data.
  RawSet(HKEY_CURRENT_USER, src, L"link", REG_LINK, {0x41, 0});
  RawSet(HKEY_CURRENT_USER, src + L"\\sub\\deeper", L"q", 11, {1, 2, 3, 4, 5, 6, 7, 8});
  cRegistry r;
  EXPECT_TRUE(r.CopySection(kHkeyCurrentUser, src, kHkeyCurrentUser, dst, true, false));
  // Tree() lists paths relative to its starting key, so equal trees compare equal wherever they
  // are.
  EXPECT_EQ(regtest::Tree(HKEY_CURRENT_USER, dst), regtest::Tree(HKEY_CURRENT_USER, src));
  // Copying a tree into itself would never end.
  EXPECT_FALSE(
      r.CopySection(kHkeyCurrentUser, src, kHkeyCurrentUser, src + L"\\sub\\x", true, false));
  // The refusal must come before the target key is created, or the source would already have
  // changed.
  EXPECT_FALSE(regtest::RawKeyExists(HKEY_CURRENT_USER, src + L"\\sub\\x"));
}

TEST_F(RegistryTest, FailureLogLinesNameTheObject) {
  testing_support::TempFolder dir;
  // Redirects the log to the temporary folder. This has to precede ConfigFolder() below, so that
  // the folder is made in the new place.
  SetBaseFolder(dir.path());
  os::MakeFolders(ConfigFolder());
  basCoreEngine::SetDebugMode(true);
  cRegistry r;
  r.SetClassKey(kHkeyCurrentUser);
  r.SetSectionKey(path_ + L"\\missing");
  r.SetValueKey(L"v");
  EXPECT_FALSE(r.DeleteValue());
  basCoreEngine::SetDebugMode(false);
  auto log = os::ReadFile(basCoreEngine::ErrorLogPath());
  // Restored after the log is read but before the ASSERT, which leaves the test at once on failure
  // and would otherwise pass the temporary folder on to later tests.
  SetBaseFolder(L"");
  ASSERT_TRUE(log.has_value());
  // The root is logged as a signed 32-bit number: HKEY_CURRENT_USER is 0x80000001, which reads as
  // -2147483647.
  std::string expected = "26001:foundation_tests.cRegistry: Failed to open key '-2147483647'," +
                         std::string("Section: '") + text::ToAnsi(path_) +
                         "\\missing' for delete access\r\n";
  std::string got(log->begin(), log->end());
  // Searches within the log instead of comparing all of it, so other text around the line does not
  // matter.
  EXPECT_NE(got.find(expected), std::string::npos) << got;
}
