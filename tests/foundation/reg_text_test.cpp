/*
 * Checks the text side of the registry code without touching a registry: escaping, key lines,
 * value lines, number parsing, name patterns and multi-string data. There are two line formats
 * with different aims. SnapshotValueLine keeps a fixed layout that loses some detail, while
 * BackupValueLine must produce text that the registry editor restores exactly, and returns no line
 * when it cannot. The helpers Str, Bytes and Seq build the raw data as the registry stores it.
 */
#include "foundation/reg_text.h"

#include <gtest/gtest.h>

using namespace regtext;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}

std::vector<uint8_t> Seq(int n) {
  std::vector<uint8_t> b;
  for (int i = 1; i <= n; ++i) b.push_back(static_cast<uint8_t>(i));
  return b;
}

// String data as stored: UTF-16LE with one terminator.
RawValue Str(uint32_t type, std::wstring_view s) {
  // For a multi-string the caller puts a NUL after each text, and the one added here closes the
  // list: a, NUL, b, NUL becomes a, NUL, b, NUL, NUL.
  auto d = DataOfText(s);
  d.push_back(0);
  d.push_back(0);
  return {type, d};
}

}  // namespace

TEST(RegText, EncodeValueDoublesBackslashesThenEscapesQuotes) {
  EXPECT_EQ(EncodeValue(L"C:\\a \"b\""), L"C:\\\\a \\\"b\\\"");
  // A backslash and a quote become three backslashes and a quote. With the steps swapped, the
  // backslash added for the quote would be doubled as well, giving four and leaving the quote
  // unescaped.
  EXPECT_EQ(EncodeValue(L"\\\""), L"\\\\\\\"");
  EXPECT_EQ(EncodeValue(L"line\r\nbreak"), L"line\r\nbreak");  // nothing else escaped
}

TEST(RegText, RootNamesAndKeyLine) {
  EXPECT_EQ(RegistryClassName(kHkeyClassesRoot), L"HKEY_CLASSES_ROOT");
  EXPECT_EQ(RegistryClassName(kHkeyCurrentUser), L"HKEY_CURRENT_USER");
  EXPECT_EQ(RegistryClassName(kHkeyLocalMachine), L"HKEY_LOCAL_MACHINE");
  EXPECT_EQ(RegistryClassName(kHkeyUsers), L"HKEY_USERS");
  // An unknown root gives an empty name, which BackupKeyLine below turns into a refusal.
  EXPECT_EQ(RegistryClassName(0x12345), L"");
  // The roots are signed 32-bit numbers: 0x80000002 read with its sign is -2147483646.
  EXPECT_EQ(kHkeyLocalMachine, -2147483646);
  EXPECT_EQ(KeyLine(kHkeyLocalMachine, L"SOFTWARE\\Microsoft\\"),
            L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\]");
}

// The snapshot layout is compared against stored snapshots: it stays as it was.
TEST(RegText, SnapshotValueLines) {
  // These lines differ from backup lines in several ways. Quotes in a name are not escaped, the
  // default value is written as "" and not @, a multi-string stops at its first NUL, and 20 binary
  // bytes end in a backslash and a nearly empty line. Changing any of them would make unchanged
  // values look changed against snapshots already stored.
  struct Case {
    const wchar_t* name;
    RawValue value;
    const wchar_t* line;
  } cases[] = {
      {L"s", Str(kRegSz, L"C:\\x \"q\""), L"\"s\"=\"C:\\\\x \\\"q\\\"\"\r\n"},
      {L"", Str(kRegSz, L"def"), L"\"\"=\"def\"\r\n"},
      {L"a\"b", Str(kRegSz, L"v"), L"\"a\"b\"=\"v\"\r\n"},
      {L"e", {kRegSz, {}}, L"\"e\"=\"\"\r\n"},
      {L"m", Str(kRegMultiSz, std::wstring(L"one\0two\0", 8)), L"\"m\"=\"one\"\r\n"},
      {L"x", Str(kRegExpandSz, L"%SystemRoot%\\a"), L"\"x\"=\"%SystemRoot%\\\\a\"\r\n"},
      {L"d", {kRegDword, Bytes({10, 0, 0, 0})}, L"\"d\"=dword:0000000a\r\n"},
      {L"be", {kRegDwordBigEndian, Bytes({0, 0, 1, 0})}, L"\"be\"=dword:00000100\r\n"},
      {L"b", {kRegBinary, Bytes({1, 2, 0xFF})}, L"\"b\"=hex:01,02,ff\r\n"},
      {L"n", {kRegNone, {}}, L"\"n\"=hex:\r\n"},
      {L"b21",
       {kRegBinary, Seq(21)},
       L"\"b21\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\\r\n  15\r\n"},
      {L"b20",
       {kRegBinary, Seq(20)},
       L"\"b20\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14\\\r\n  \r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(SnapshotValueLine(c.name, &c.value), c.line) << c.name;
  // A null pointer means that the value does not exist, which is kept apart from an empty text by
  // leaving out the quotes after the equals sign.
  EXPECT_EQ(SnapshotValueLine(L"gone", nullptr), L"\"gone\"=\r\n");
}

TEST(RegText, SnapshotTextIsCutAtNulAndSplitAtCrLf) {
  std::wstring text = L"[HKEY_CURRENT_USER\\k]\"a\"=\"1\"\r\n[HKEY_CURRENT_USER\\k]\"b\"=\"2\"\r\n";
  // The text ends in a line break, so the split yields an empty last entry, and callers see one
  // entry more than there are values.
  EXPECT_EQ(SplitSnapshotText(text),
            (std::vector<std::wstring>{L"[HKEY_CURRENT_USER\\k]\"a\"=\"1\"",
                                       L"[HKEY_CURRENT_USER\\k]\"b\"=\"2\"", L""}));
  // Everything from the NUL on is dropped before splitting. What remains does not end in a line
  // break, so no empty entry follows b.
  EXPECT_EQ(SplitSnapshotText(std::wstring(L"a\r\nb\0c\r\nd", 9)),
            (std::vector<std::wstring>{L"a", L"b"}));
}

TEST(RegText, BackupValueLinesRestoreExactly) {
  // The default value is written as @, so a value really named @ has to be quoted. Text that a
  // quoted string cannot carry, such as a line break, an embedded NUL or a missing terminator,
  // goes out as hex(1). Text types in hex are converted to code page bytes, so one Chinese
  // character becomes c4,e3, while other types keep their raw bytes. A dword that is not four
  // bytes long is written as hex(4) to keep its length.
  struct Case {
    const wchar_t* label;
    std::wstring name;
    RawValue value;
    const wchar_t* line;
  } cases[] = {
      {L"default", L"", Str(kRegSz, L"d"), L"@=\"d\"\r\n"},
      {L"name escapes", L"a\\b\"c", Str(kRegSz, L"v\\\"w"), L"\"a\\\\b\\\"c\"=\"v\\\\\\\"w\"\r\n"},
      {L"name line breaks", L"x\r\n[HKEY_CURRENT_USER\\evil]", Str(kRegSz, L"v"),
       L"\"x\\r\\n[HKEY_CURRENT_USER\\\\evil]\"=\"v\"\r\n"},
      {L"at-sign name", L"@", Str(kRegSz, L"v"), L"\"@\"=\"v\"\r\n"},
      {L"sz with CRLF", L"s", Str(kRegSz, L"a\r\nb"), L"\"s\"=hex(1):61,0d,0a,62,00\r\n"},
      {L"sz embedded NUL", L"s", Str(kRegSz, std::wstring(L"a\0b", 3)),
       L"\"s\"=hex(1):61,00,62,00\r\n"},
      {L"sz no data", L"s", {kRegSz, {}}, L"\"s\"=hex(1):\r\n"},
      {L"sz empty text", L"s", Str(kRegSz, L""), L"\"s\"=\"\"\r\n"},
      {L"sz chinese", L"名", Str(kRegSz, L"你好"), L"\"名\"=\"你好\"\r\n"},
      {L"expand", L"x", Str(kRegExpandSz, L"%A%"), L"\"x\"=hex(2):25,41,25,00\r\n"},
      {L"expand chinese", L"x", Str(kRegExpandSz, L"你"), L"\"x\"=hex(2):c4,e3,00\r\n"},
      {L"multi", L"m", Str(kRegMultiSz, std::wstring(L"a\0b\0", 4)),
       L"\"m\"=hex(7):61,00,62,00,00\r\n"},
      {L"dword", L"d", {kRegDword, Bytes({10, 0, 0, 0})}, L"\"d\"=dword:0000000a\r\n"},
      {L"short dword", L"d", {kRegDword, Bytes({1, 2, 3})}, L"\"d\"=hex(4):01,02,03\r\n"},
      {L"big endian",
       L"be",
       {kRegDwordBigEndian, Bytes({0, 0, 1, 0})},
       L"\"be\"=hex(5):00,00,01,00\r\n"},
      {L"none", L"n", {kRegNone, {}}, L"\"n\"=hex(0):\r\n"},
      {L"link", L"l", {kRegLink, Bytes({0x41, 0})}, L"\"l\"=hex(6):41,00\r\n"},
      {L"qword",
       L"q",
       {kRegQword, Bytes({1, 0, 0, 0, 0, 0, 0, 0})},
       L"\"q\"=hex(b):01,00,00,00,00,00,00,00\r\n"},
      {L"binary 20: no break after the last byte",
       L"b",
       {kRegBinary, Seq(20)},
       L"\"b\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14\r\n"},
      {L"binary 21",
       L"b",
       {kRegBinary, Seq(21)},
       L"\"b\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\\r\n  15\r\n"},
  };
  for (const auto& c : cases) {
    auto line = BackupValueLine(c.name, c.value);
    // Stops before the dereference below, as a refused value has no line to compare.
    ASSERT_TRUE(line.has_value()) << c.label;
    EXPECT_EQ(*line, c.line) << c.label;
  }
}

TEST(RegText, BackupRefusesWhatItCannotRestore) {
  EXPECT_FALSE(BackupValueLine(std::wstring(L"a\0b", 3), Str(kRegSz, L"v")));
  EXPECT_FALSE(BackupValueLine(L"\u20AC\u0E01", Str(kRegSz, L"v")));  // Thai: not in 936
  EXPECT_FALSE(BackupValueLine(L"n", Str(kRegSz, L"\u0E01")));
  EXPECT_FALSE(BackupValueLine(L"n", {kRegExpandSz, Bytes({0x41, 0, 0})}));  // odd length
  // A key line has no escape for a line break, unlike a value name, where it is written as \r\n.
  // The rest of the name would start a line of its own in the file, so the key is refused.
  EXPECT_FALSE(BackupKeyLine(kHkeyCurrentUser, L"a\r\n[HKEY_LOCAL_MACHINE\\x]"));
  EXPECT_FALSE(BackupKeyLine(kHkeyCurrentUser, L"a\nb"));
  EXPECT_FALSE(BackupKeyLine(0x1234, L"a"));  // remote handle: no name to import under
  // Brackets, quotes and backslashes in a key path are copied unchanged, because key lines are not
  // escaped the way values are.
  EXPECT_EQ(BackupKeyLine(kHkeyCurrentUser, L"a]b\\\"c"), L"[HKEY_CURRENT_USER\\a]b\\\"c]");
}

TEST(RegText, LeadingNumber) {
  // Blanks, tabs and line ends are skipped even between digits, so " 1 2\t3\n" is 123, and reading
  // stops at the first character that does not fit. Text without a number gives 0, whereas a
  // number too large for 32 bits gives nullopt. Halves go to the even neighbour: 2.5 gives 2 and
  // 3.5 gives 4. Hex digits fill the 32 bits directly, so &HFFFFFFFF is -1.
  struct Case {
    const wchar_t* text;
    std::optional<int32_t> number;
  } cases[] = {
      {L"12", 12},
      {L"abc", 0},
      {L"", 0},
      {L"12abc", 12},
      {L" 1 2\t3\n", 123},
      {L"-7", -7},
      {L"&H10", 16},
      {L"&hff", 255},
      {L"&HFFFFFFFF", -1},
      {L"&O17", 15},
      {L"&H", 0},
      {L"2.5", 2},
      {L"3.5", 4},
      {L"-2.5", -2},
      {L"1e3", 1000},
      {L"1.5E+2x", 150},
      {L"1e", 1},
      {L"2147483647", 2147483647},
      {L"-2147483648", -2147483647 - 1},
      {L"2147483648", std::nullopt},
      {L"99999999999", std::nullopt},
      {L"&H100000000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.number) << c.text;
}

TEST(RegText, NamePatterns) {
  // The pattern has to cover the whole name, and case counts. A question mark stands for exactly
  // one character, * for any run including none, # for one digit, and brackets for one character
  // from a list or range, or outside it after an exclamation mark.
  struct Case {
    const wchar_t* name;
    const wchar_t* pattern;
    bool match;
  } cases[] = {
      {L"abc", L"abc", true},     {L"abc", L"ABC", false},    {L"abc", L"a?c", true},
      {L"ac", L"a?c", false},     {L"abc", L"*", true},       {L"", L"*", true},
      {L"abc", L"a*", true},      {L"abc", L"*c", true},      {L"abc", L"*b*", true},
      {L"abc", L"*d*", false},    {L"a1", L"a#", true},       {L"ax", L"a#", false},
      {L"b", L"[abc]", true},     {L"d", L"[a-c]", false},    {L"d", L"[!a-c]", true},
      {L"{12}", L"{##}", true},   {L"x.dll", L"*.dll", true}, {L"x.dllx", L"*.dll", false},
      {L"aXbXc", L"a*b*c", true}, {L"ab", L"a**b", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

// In a multi-string an empty text would look like the end of the list and hide the entries after
// it, which is why empty texts are dropped.
TEST(RegText, MultiStringDataLeavesOutEmptyTexts) {
  // Splits each 16-bit unit into low byte and high byte, the order in which the registry stores
  // text: 0x4e2d becomes 2d, 4e.
  auto units = [](std::initializer_list<char16_t> u) {
    std::vector<uint8_t> out;
    for (char16_t c : u) {
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
  };
  EXPECT_EQ(regtext::MultiStringData({L"ab", L"", L"c"}), units({'a', 'b', 0, 'c', 0, 0}));
  // With no texts there is only the closing NUL, two bytes in all, and a list made up of empty
  // texts must give the same.
  EXPECT_EQ(regtext::MultiStringData({}), units({0}));
  EXPECT_EQ(regtext::MultiStringData({L"", L""}), units({0}));
  EXPECT_EQ(regtext::MultiStringData({L"\x4e2d"}), units({0x4e2d, 0, 0}));
}
