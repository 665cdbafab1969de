/*
 * Checks the text, path, byte, size and number helpers of basHelper2, mostly with tables of inputs
 * and expected results. Many helpers are called directly with nothing to prepare. Command-line
 * paths and escaped bytes depend on process-wide settings (the Windows folder source, the path
 * completer, the system paths, the base folder), so those tests first point them at fixed or
 * temporary values and set them again afterwards.
 */
#include "foundation/text_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"

using Bytes = std::vector<uint8_t>;
namespace h = basHelper2;

namespace {

std::string U8(const std::wstring& w) { return text::ToUtf8(w); }

TEST(CommandLineValueTest, SwitchesAndTheirValues) {
  const std::wstring line =
      L"\"C:\\K\\Korvanta.exe\" /scan=\"C:\\My Files\\a b\" /SaveReport=r.txt /DebugMode";
  struct Case {
    const wchar_t* line;
    const wchar_t* sw;
    const wchar_t* expected;  // "keep" when the caller's value must stay
  } cases[] = {
      {line.c_str(), L"/Scan=", L"C:\\My Files\\a b"},  // other case, quotes and blanks dropped
      {line.c_str(), L"/SaveReport=", L"r.txt"},
      {line.c_str(), L"/UserDB=", L"keep"},               // absent
      {L"k.exe /Scan=C:/dir/x", L"/Scan=", L"C:"},        // a value ends at "/"
      {L"k.exe /Scan=/DebugMode", L"/Scan=", L"keep"},    // nothing before the next "/"
      {L"k.exe /Scan=x -quiet", L"/Scan=", L"x -quiet"},  // flags without "/" belong to it
      {L"k.exe /ForcePHValue=  7  ", L"/ForcePHValue=", L"7"},
      {L"k.exe /Scan=", L"/Scan=", L"keep"},
  };
  for (const auto& c : cases) {
    // GetCommandLineValue writes value only when it finds something, so the preset shows whether
    // it was touched.
    std::wstring value = L"keep";
    h::GetCommandLineValue(c.line, c.sw, value);
    EXPECT_EQ(value, c.expected) << U8(c.line) << " " << U8(c.sw);
  }
}

TEST(TextHelpersTest, SmallTextOperations) {
  std::wstring left = L"L", right = L"R";
  h::SplitAt(L"http=80|Web", left, right, L"=");
  EXPECT_EQ(left, L"http");
  EXPECT_EQ(right, L"80|Web");
  h::SplitAt(L"no separator", left, right, L"=");
  EXPECT_EQ(left, L"http");  // unchanged

  // The length is given because a plain literal would end at the NUL, the fourth character.
  const std::wstring with_nul(L"abc\0def", 7);
  EXPECT_EQ(h::TrimAtNull(with_nul), L"abc");
  EXPECT_EQ(h::TrimAtNull(with_nul, 5), with_nul);  // no NUL at or after position 5
  EXPECT_EQ(h::TrimAtNull(L""), L"");
  EXPECT_EQ(h::TrimAtNull(L"plain"), L"plain");

  EXPECT_EQ(h::ZeroPad8(L"1A2B"), L"00001A2B");
  EXPECT_EQ(h::ZeroPad8(L"123456789"), L"123456789");
  EXPECT_EQ(h::ZeroPad8(L""), L"00000000");

  EXPECT_EQ(h::FormatStreamName(5), L"Stream0005");
  EXPECT_EQ(h::FormatStreamName(12345), L"Stream12345");
  EXPECT_EQ(h::FormatStreamName(0), L"Stream0000");
  // The sign comes before the padding and does not count among the four digits.
  EXPECT_EQ(h::FormatStreamName(-5), L"Stream-0005");
}

// There is one more piece than there are pairs, so an empty text gives one empty piece and a
// closing pair an empty last one. In "x\r\r\ny" only the second return pairs with the feed; the
// first stays with x.
TEST(TextHelpersTest, SplitCrLfKeepsEveryPieceAroundThePairs) {
  struct Case {
    std::wstring text;
    std::vector<std::wstring> pieces;
  } cases[] = {
      {L"", {L""}},
      {L"one", {L"one"}},
      {L"a\r\nb", {L"a", L"b"}},
      {L"a\r\n", {L"a", L""}},
      {L"\r\n\r\nz", {L"", L"", L"z"}},
      {L"lone\nfeed\rreturn", {L"lone\nfeed\rreturn"}},  // only the pair splits
      {L"x\r\r\ny", {L"x\r", L"y"}},
  };
  for (const auto& c : cases) EXPECT_EQ(h::SplitCrLf(c.text), c.pieces) << U8(c.text);
}

TEST(TextHelpersTest, QuoteEscapedEscapesOnlyTheListedCharacters) {
  struct Case {
    // escaped lists the characters that get a backslash. The outer quotes are added in any case,
    // so q" with an empty list keeps its inner quote bare.
    std::wstring text, escaped, quoted;
  } cases[] = {
      {L"", L"\"", L"\"\""},
      {L"a\"b\\c", L"\"\\", L"\"a\\\"b\\\\c\""},
      {L"1\r\n2\t3", L"\r\n\t", L"\"1\\r\\n2\\t3\""},
      {L"1\r\n2\t3", L"\r\n", L"\"1\\r\\n2\t3\""},  // a tab not listed stays
      {L"q\"", L"", L"\"q\"\""},
      {std::wstring(L"n\0l", 3), L"\\", std::wstring(L"\"n\0l\"", 5)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(h::QuoteEscaped(c.text, c.escaped), c.quoted) << U8(c.text);
}

TEST(TextHelpersTest, SortStringsIgnoresLatinCaseAndIsStable) {
  // A and a, like b and B, compare equal and must keep their input order, so b stays before B.
  // Folding to lower case instead would move _x (5F) in front of a (61).
  std::vector<std::wstring> list = {L"b", L"A", L"a", L"病毒", L"B", L"_x", L"Z"};
  ASSERT_TRUE(h::SortStrings(list));
  // Upper-cased code units: "A"=41 "B"=42 "Z"=5A "_"=5F, then the Chinese text.
  EXPECT_EQ(list, (std::vector<std::wstring>{L"A", L"a", L"b", L"B", L"Z", L"_x", L"病毒"}));
  std::vector<std::wstring> empty;
  EXPECT_TRUE(h::SortStrings(empty));
}

TEST(PathHelpersTest, SlashesAndPrefixes) {
  struct Case {
    const wchar_t* in;
    const wchar_t* slashes;
    const wchar_t* stripped;
  } cases[] = {
      {L"a//b/c/", L"a\\b\\c", L"a//b/c/"},
      {L"dir\\", L"dir", L"dir\\"},
      {L"\\??\\C:\\x.sys", L"\\??\\C:\\x.sys", L"C:\\x.sys"},
      {L"C:\\x", L"C:\\x", L"C:\\x"},
      {L"abcdeF:\\x", L"abcdeF:\\x", L"F:\\x"},          // five characters before the drive
      {L"abcdefG:\\x", L"abcdefG:\\x", L"abcdefG:\\x"},  // six: left alone
      {L"", L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h::NormalizeSlashes(c.in), c.slashes) << U8(c.in);
    EXPECT_EQ(h::StripPathPrefix(c.in), c.stripped) << U8(c.in);
  }
}

class CommandLinePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h::SetWindowsFolderSource([] { return std::wstring(L"C:\\WINDOWS\\"); });
    h::SetFullPathCompleter([](const std::wstring& name) {
      return name.find(L':') == std::wstring::npos ? L"C:\\WINDOWS\\system32\\" + name : name;
    });
  }
  // The hooks outlive the test, so they are set again here for the tests that follow.
  void TearDown() override {
    h::SetWindowsFolderSource([] { return std::wstring(); });
    h::SetFullPathCompleter(h::CompleteSystemFileName);
  }
};

// Without the system inspection's completion a bare name is completed against
// the system locations in their search order, not left bare.
TEST(CommandLinePathCompletion, BareNamesFoundInTheSystemLocations) {
  testing_support::TempFolder dir;
  const SystemPathGlobals saved = SystemPaths();
  SystemPathGlobals paths = saved;
  paths.WindowsFolder = dir.path() + L"win\\";
  paths.SystemFolder = paths.WindowsFolder + L"system32\\";
  SetSystemPaths(paths);
  const std::wstring win = paths.WindowsFolder, sys = paths.SystemFolder;
  // both.dll exists in two places to show which one is searched first. The other names exist in
  // one place each, so finding them proves that this place is searched.
  for (const std::wstring& f :
       {sys + L"both.dll", win + L"both.dll", win + L"win.exe", sys + L"dllcache\\cache.dll",
        sys + L"Drivers\\drv.sys", win + L"ServicePackFiles\\i386\\sp.dll",
        sys + L"drivers\\x.sys"}) {
    os::MakeFolders(f.substr(0, f.rfind(L'\\') + 1));
    testing_support::WriteAll(f, std::string("MZ"));
  }
  os::MakeFolders(sys + L"folder.dll\\");
  struct Case {
    std::wstring line, expected;
  } cases[] = {
      {L"rundll32.exe both.dll,Entry", sys + L"both.dll"},  // system folder first
      {L"win -s", win + L"win.exe"},
      {L"cache.dll", sys + L"dllcache\\cache.dll"},
      {L"drv.sys", sys + L"Drivers\\drv.sys"},
      {L"sp.dll /x", win + L"ServicePackFiles\\i386\\sp.dll"},
      {L"drivers\\x.sys", sys + L"drivers\\x.sys"},
      {L"missing.exe", L"missing.exe"},
      {L"folder.dll", L"folder.dll"},  // a folder is no file
      {L"C:\\elsewhere\\both.dll", L"C:\\elsewhere\\both.dll"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h::CommandLineToFilePath(c.line, true), c.expected) << U8(c.line);
    // Without completion no path from the search may appear, even for files that exist.
    EXPECT_EQ(h::CommandLineToFilePath(c.line, false).find(dir.path()), std::wstring::npos);
  }
  SetSystemPaths(saved);
}

// For rundll32 the answer is the DLL, up to the comma, and not the host program. A leading
// SystemRoot, \WINDOWS or \winnt is replaced by the fixture's Windows folder. A bare name gets
// .exe, so "notepad -s" gives notepad.exe, and with complete set the completer puts system32 in
// front.
TEST_F(CommandLinePathTest, RegistryCommandLines) {
  struct Case {
    const wchar_t* line;
    bool complete;
    const wchar_t* expected;
  } cases[] = {
      {L"rundll32.exe shell32.dll,Control_RunDLL", false, L"shell32.dll"},
      {L"rundll32.exe shell32.dll,Control_RunDLL", true, L"C:\\WINDOWS\\system32\\shell32.dll"},
      {L"RUNDLL32 C:\\Lib\\my lib.dll,Entry arg", false, L"C:\\Lib\\my lib.dll"},
      {L"\\SystemRoot\\System32\\drivers\\x.sys", false, L"C:\\WINDOWS\\System32\\drivers\\x.sys"},
      {L"SystemRoot\\System32\\drivers\\x.sys", false, L"C:\\WINDOWS\\System32\\drivers\\x.sys"},
      {L"\\WINDOWS\\system32\\svchost.exe -k netsvcs", false,
       L"C:\\WINDOWS\\system32\\svchost.exe"},
      {L"\\winnt\\a.exe", false, L"C:\\WINDOWS\\a.exe"},
      {L"C:\\Prog\\a.exe -s", false, L"C:\\Prog\\a.exe"},
      {L"C:\\Prog\\A.EXE -s", false, L"C:\\Prog\\A.EXE"},
      {L"\"C:\\Program Files\\App\\app.exe\" /background", false,
       L"C:\\Program Files\\App\\app.exe"},
      {L"'C:\\a.exe'", false, L"C:\\a.exe"},
      {L"\\??\\C:\\WINDOWS\\system32\\drv.sys", false, L"C:\\WINDOWS\\system32\\drv.sys"},
      {L"C:\\x\\hook.dll /install", false, L"C:\\x\\hook.dll"},
      {L"notepad -s", false, L"notepad.exe"},
      {L"notepad -s", true, L"C:\\WINDOWS\\system32\\notepad.exe"},
      {L"C:\\drv\\x.sys /opt", false, L"C:\\drv\\x.sys"},  // keeps its own extension
      {L"", true, L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(h::CommandLineToFilePath(c.line, c.complete), c.expected) << U8(c.line);
}

TEST(BytesHelpersTest, FindBytes) {
  const Bytes data = {'x', 'x', 'P', 'K', 'y', 'P', 'K'};
  const Bytes pk = {'P', 'K'}, none = {'Q', 'Q'};
  // The start is zero-based but the result is one-based, which leaves 0 for not found: the first P
  // has index 2 and gives 3. Passing a result as the next start goes on just behind that hit's
  // first byte, here from index 3 to the P at index 5, result 6.
  EXPECT_EQ(h::FindBytes(0, data, pk), 3);
  EXPECT_EQ(h::FindBytes(3, data, pk), 6);  // ends at the data's last byte
  EXPECT_EQ(h::FindBytes(5, data, pk), 6);
  EXPECT_EQ(h::FindBytes(6, data, pk), 0);  // past the last possible index
  EXPECT_EQ(h::FindBytes(0, data, none), 0);
  EXPECT_EQ(h::FindBytes(0, pk, data), 0);
}

// Moves the base folder to a temporary one, so each test starts without an error log and can check
// whether one was written.
class EscapedBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBaseFolder(dir_.path());
    os::MakeFolders(ConfigFolder());
  }
  void TearDown() override { SetBaseFolder(L""); }
  testing_support::TempFolder dir_;
};

TEST_F(EscapedBytesTest, EscapesAndPlainCharacters) {
  // A backslash takes decimal digits, or x and two hex digits; before other characters it is a
  // plain byte. Both places after x are used up even if one is no hex digit: \xG1 gives 0 and \x1G
  // gives 1, with no G left over.
  struct Case {
    const wchar_t* in;
    Bytes out;
  } cases[] = {
      {L"PK\\003\\004", {0x50, 0x4B, 0x03, 0x04}},
      {L"\\x89PNG", {0x89, 0x50, 0x4E, 0x47}},
      {L"\\%PDF-", {0x5C, 0x25, 0x50, 0x44, 0x46, 0x2D}},
      {L"\\037", {37}},        // decimal, not octal
      {L"\\999", {0}},         // above 255
      {L"\\1 2x", {12, 'x'}},  // blanks between digits are passed over
      {L"\\xG1", {0}},
      {L"\\x1G", {1}},
      {L"\\X41", {0x5C, 'X', '4', '1'}},  // only lower-case x
      {L"a\\", {'a', 0x5C}},
      {L"\\x", {0}},
      {L"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(h::ParseEscapedBytes(c.in), c.out) << U8(c.in);
  // Bad or oversized escapes count as 0 and are no error, so no log may appear.
  EXPECT_FALSE(os::FileExists(basCoreEngine::ErrorLogPath()));
}

TEST_F(EscapedBytesTest, DoubleByteCharacterFailsAndIsLoggedForced) {
  basCoreEngine::SetDebugMode(false);
  // One double-byte character empties the whole result, including the bytes of MZ before it.
  EXPECT_TRUE(h::ParseEscapedBytes(L"MZ病毒").empty());
  auto log = os::ReadFile(basCoreEngine::ErrorLogPath());
  ASSERT_TRUE(log.has_value());
  std::string s(log->begin(), log->end());
  EXPECT_NE(s.find(":6:"), std::string::npos) << s;
  EXPECT_NE(s.find("\r\n(Byte)\r\n"), std::string::npos) << s;
}

// k is the size in KB, and the decimals follow k, not the printed number: 10,240,000 bytes are k =
// 10,000 and 9.77 MB, shown with one decimal as 9.8MB. Units change at 1000, so 1,024,000 bytes
// print as 0.98MB and not as 1000KB.
TEST(SizeHelpersTest, FormatByteSize) {
  struct Case {
    double size;
    bool exact;
    const wchar_t* expected;
  } cases[] = {
      {0, false, L"0 字节"},
      {512, true, L"512 字节"},  // below one unit: no exact part
      {1023, false, L"1,023 字节"},
      {1024, false, L"1.00KB"},
      {1152, false, L"1.13KB"},  // a half rounds away from zero
      {1536, true, L"1.50KB (1,536字节)"},
      {10240, false, L"10.0KB"},
      {102400, false, L"100KB"},
      {1024000, false, L"0.98MB"},  // 1000 KB: decimal thresholds
      {1048576, false, L"1.00MB"},
      {10240000, false, L"9.8MB"},  // k = 10,000: one decimal
      {102300000, false, L"97.6MB"},
      {102400000, false, L"98MB"},  // k = 100,000: no decimals
      {1024000000, false, L"0.95GB"},
      {5368709120.0, true, L"5.00GB (5,368,709,120字节)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(h::FormatByteSize(c.size, c.exact, 1024), c.expected) << c.size;
}

// Blanks are skipped even between digits, and reading stops at the first character that does not
// fit. Four-digit hex values are taken as signed 16-bit numbers: &HFFFF is 65535 - 65536 = -1,
// while &H10000 stays 65536.
TEST(ValTest, LeadingNumberParse) {
  struct Case {
    const wchar_t* in;
    double expected;
  } cases[] = {
      {L"  12abc", 12}, {L" - 1 2", -12},    {L"\t\n7", 7},       {L"+3", 3},
      {L"1,000", 1},    {L"1.5e3", 1500},    {L"1.5D2", 150},     {L"1e", 1},
      {L"2E+", 2},      {L".5", 0.5},        {L"-.5", -0.5},      {L".", 0},
      {L"", 0},         {L"abc", 0},         {L"&HFF", 255},      {L"&hff", 255},
      {L"&HFFFF", -1},  {L"&H8000", -32768}, {L"&H10000", 65536}, {L"&HFFFFFFFF", -1},
      {L"&O17", 15},    {L"&H", 0},          {L"&X1", 0},         {L"12 34", 1234},
      {L"3.5.1", 3.5},  {L"1e-400", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(h::Val(c.in), c.expected) << U8(c.in);
  EXPECT_TRUE(std::isinf(h::Val(L"1e400")));
  EXPECT_DOUBLE_EQ(h::Val(std::string_view("  42 ")), 42);
}

// Rounding comes before the range check, and a value out of range gives an empty result. So
// 2147483647.4 rounds down into range, while 2147483647.5 goes to the even 2147483648 and is
// refused.
TEST(ValTest, IntegerConversionRoundsHalfToEvenAndRefusesOutOfRange) {
  EXPECT_EQ(h::ToInt32(2.5), 2);
  EXPECT_EQ(h::ToInt32(3.5), 4);
  EXPECT_EQ(h::ToInt32(-2.5), -2);
  EXPECT_EQ(h::ToInt32(-2.6), -3);
  EXPECT_EQ(h::ToInt32(2147483647.4), 2147483647);
  EXPECT_FALSE(h::ToInt32(2147483647.5));  // rounds to 2^31
  EXPECT_FALSE(h::ToInt32(std::nan("")));
  EXPECT_EQ(h::ToInt16(-32768.4), -32768);
  EXPECT_FALSE(h::ToInt16(32767.5));
  EXPECT_EQ(h::ToByte(254.5), 254);
  // Rounds to -1, below a byte's range.
  EXPECT_FALSE(h::ToByte(-0.6));
  EXPECT_EQ(h::ValInt32(L"144500"), 144500);
  EXPECT_FALSE(h::ValInt32(L"&HFFFFFFFFF"));  // beyond 32 bits
  EXPECT_FALSE(h::ValInt32(L"1e10"));
}

}  // namespace
