// The spreadsheet writer's records, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "support/test_support.h"
#include "windows/export/biff_file.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempFolder;

// Turns blank-separated hex pairs into bytes. An empty string gives an empty vector, which is how
// a case says that no record is written.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  std::istringstream in(hex);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Takes the first vector by value, so the caller's copy stays unchanged while this one grows.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The closing record: a two-byte record number, then a two-byte length of zero. Closing a file
// appends it.
constexpr uint8_t kEof[] = {0x0A, 0x00, 0x00, 0x00};

// The bytes a new file starts with, up to the end of the default formats.
size_t StartLength(const TempFolder& dir) {
  // Measures the length by writing a file without any calls and taking off the closing record, so
  // the tests need no fixed number that would go stale if the default formats changed.
  cBiffFile sheet;
  const std::wstring file = dir / L"empty.xls";
  EXPECT_EQ(sheet.CreateFile(file), 0);
  EXPECT_EQ(sheet.CloseFile(), 0);
  return ReadAll(file).size() - sizeof kEof;
}

TEST(BiffFile, NewFileStartsWithWorksheetCodePageAndFormats) {
  TempFolder dir;
  cBiffFile sheet;
  ASSERT_EQ(sheet.CreateFile(dir / L"a.xls"), 0);
  ASSERT_EQ(sheet.CloseFile(), 0);
  const auto bytes = ReadAll(dir / L"a.xls");
  // Numbers are stored low byte first: A8 03 is 0x03A8, code page 936. The format record's length
  // 8 is one count byte plus the seven letters of General.
  const auto start = Concat(
      Hex("09 00 04 00 02 00 10 00 42 00 02 00 A8 03 1F 00 02 00 17 00 1E 00 08 00 07"),
      Bytes("General"));
  ASSERT_GE(bytes.size(), start.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + start.size()), start);
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), Hex("0A 00 00 00"));
  // The fifth format, as it is spelled out.
  const std::string fifth = "#,##0\\ \"$\";\\-#,##0\\ \"$\"";
  // The record length counts the count byte too: the text has 23 characters, so the record says
  // 24, 0, 23 and then the text.
  const auto record = Concat(Hex("1E 00"), Concat({static_cast<uint8_t>(fifth.size() + 1), 0,
                                                   static_cast<uint8_t>(fifth.size())},
                                                  Bytes(fifth)));
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), record.begin(), record.end()), bytes.end());
}

// One call on a fresh sheet, with the status it must return and the bytes it must add between the
// start of the file and the closing record.
struct RecordCase {
  const char* name;
  // Calls that return nothing are wrapped in lambdas that return 0, so that all cases share one
  // signature.
  std::function<int16_t(cBiffFile&)> call;
  // In the cases below, 0 is success, 6 a value outside its range, 13 text that is no number, and
  // 5 a call that is refused.
  int16_t status;
  const char* hex;  // the record written, empty when nothing is
};

TEST(BiffFile, RecordsOfEachCall) {
  // A text's length is stored in one byte, so 255 bytes is the limit and 256 is the first length
  // refused.
  const std::wstring two_fifty_six(256, L'x');
  // Only 128 characters, but two bytes each in code page 936, so the limit is shown to count
  // encoded bytes and not characters.
  const std::wstring chinese_256_bytes(128, L'字');
  // Rows and columns are passed from 1 and stored from 0, so row 32768 is stored as FF 7F and row
  // 65536 as FF FF. Font and format share one byte: 64 + 3 gives 43, while 192 + 64 = 256 no
  // longer fits. A column width is stored times 256 (18 gives 00 12), so 128 would be 32768, one
  // past a signed 16-bit number. Font heights are stored times 20: 12 gives 240 (F0 00), and 1639
  // gives 32780, again too large.
  const RecordCase cases[] = {
      {"text ab at 1,1 left", [](cBiffFile& s) { return s.WriteValue(2, 0, 1, 0, 1, 1, L"ab"); },
       0, "04 00 0A 00 00 00 00 00 00 00 01 02 61 62"},
      {"two Chinese characters", [](cBiffFile& s) { return s.WriteValue(2, 0, 1, 0, 1, 1, L"宋体"); },
       0, "04 00 0C 00 00 00 00 00 00 00 01 04 CB CE CC E5"},
      {"256 bytes", [&](cBiffFile& s) { return s.WriteValue(2, 0, 1, 0, 1, 1, two_fifty_six); },
       6, ""},
      {"256 bytes of Chinese",
       [&](cBiffFile& s) { return s.WriteValue(2, 0, 1, 0, 1, 1, chinese_256_bytes); }, 6, ""},
      {"number as text", [](cBiffFile& s) { return s.WriteValue(2, 0, 0, 0, 2, 3, 1.5); }, 0,
       "04 00 0B 00 01 00 02 00 00 00 00 03 31 2E 35"},
      {"attributes", [](cBiffFile& s) { return s.WriteValue(2, 64, 9, 64 + 128, 1, 1, L"a", 3); },
       0, "04 00 09 00 00 00 00 00 C0 43 09 01 61"},
      {"format and font above 255", [](cBiffFile& s) { return s.WriteValue(2, 192, 0, 0, 1, 1, L"a", 64); },
       6, ""},
      {"row 32768", [](cBiffFile& s) { return s.WriteValue(0, 0, 0, 0, 32768, 1, int64_t{5}); }, 0,
       "02 00 09 00 FF 7F 00 00 00 00 00 05 00"},
      {"row 65536", [](cBiffFile& s) { return s.WriteValue(0, 0, 0, 0, 65536, 2, int64_t{-2}); }, 0,
       "02 00 09 00 FF FF 01 00 00 00 00 FE FF"},
      {"row 65537", [](cBiffFile& s) { return s.WriteValue(0, 0, 0, 0, 65537, 1, int64_t{5}); }, 6, ""},
      {"row 0", [](cBiffFile& s) { return s.WriteValue(2, 0, 0, 0, 0, 1, L"a"); }, 6, ""},
      {"integer 32768", [](cBiffFile& s) { return s.WriteValue(0, 0, 0, 0, 1, 1, int64_t{32768}); }, 6, ""},
      {"integer from text", [](cBiffFile& s) { return s.WriteValue(0, 0, 0, 0, 1, 1, L" -12 "); }, 0,
       "02 00 09 00 00 00 00 00 00 00 00 F4 FF"},
      {"integer from a half", [](cBiffFile& s) { return s.WriteValue(0, 0, 0, 0, 1, 1, 2.5); }, 0,
       "02 00 09 00 00 00 00 00 00 00 00 02 00"},
      {"integer from words", [](cBiffFile& s) { return s.WriteValue(0, 0, 0, 0, 1, 1, L"abc"); }, 13, ""},
      {"number", [](cBiffFile& s) { return s.WriteValue(1, 0, 0, 0, 1, 1, 1.5); }, 0,
       "03 00 0F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 F8 3F"},
      {"unknown kind", [](cBiffFile& s) { return s.WriteValue(7, 0, 0, 0, 1, 1, L"a"); }, 0, ""},
      {"column width", [](cBiffFile& s) { return s.SetColumnWidth(1, 3, 18); }, 0,
       "24 00 04 00 00 02 00 12"},
      {"column 256", [](cBiffFile& s) { return s.SetColumnWidth(256, 256, 1); }, 0,
       "24 00 04 00 FF FF 00 01"},
      {"column 257", [](cBiffFile& s) { return s.SetColumnWidth(1, 257, 18); }, 6, ""},
      {"width 128", [](cBiffFile& s) { return s.SetColumnWidth(1, 1, 128); }, 6, ""},
      {"font", [](cBiffFile& s) { return s.SetFont(L"宋体", 12, 0); }, 0,
       "31 00 09 00 F0 00 00 00 04 CB CE CC E5"},
      {"font 1639 points", [](cBiffFile& s) { return s.SetFont(L"宋体", 1639, 0); }, 6, ""},
      {"top margin", [](cBiffFile& s) { return s.SetMargin(40, 1.5); }, 0,
       "28 00 08 00 00 00 00 00 00 00 F8 3F"},
      {"margin kind 37", [](cBiffFile& s) { return s.SetMargin(37, 1.5); }, 5, ""},
      {"header", [](cBiffFile& s) { return s.SetHeader(L"卫犀"); }, 0, "14 00 05 00 04 CE C0 CF AC"},
      {"footer", [](cBiffFile& s) { return s.SetFooter(L"ab"); }, 0, "15 00 03 00 02 61 62"},
      {"header of 256 bytes", [&](cBiffFile& s) { return s.SetHeader(two_fifty_six); }, 6, ""},
      {"password", [](cBiffFile& s) { return s.SetFilePassword(L"secret"); }, 5, ""},
      {"grid lines off", [](cBiffFile& s) { s.SetPrintGridLines(false); return int16_t{0}; }, 0,
       "2B 00 02 00 00 00"},
      {"protection on", [](cBiffFile& s) { s.SetProtectSpreadsheet(true); return int16_t{0}; }, 0,
       "12 00 02 00 01 00"},
  };
  TempFolder dir;
  // Measured once, because the start of a file is the same for every case.
  const size_t start = StartLength(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring file = dir / L"case.xls";
    // A new writer for each case keeps one call's state out of the next; creating the file again
    // replaces the previous case's bytes.
    cBiffFile sheet;
    ASSERT_EQ(sheet.CreateFile(file), 0);
    EXPECT_EQ(c.call(sheet), c.status);
    ASSERT_EQ(sheet.CloseFile(), 0);
    const auto bytes = ReadAll(file);
    // Must stop the test when it fails: on a shorter file the iterators below would cross and the
    // range would be invalid.
    ASSERT_GE(bytes.size(), start + sizeof kEof);
    // Compares the whole middle part, so extra bytes fail as well as wrong ones, and a refused
    // call must have written nothing.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + start, bytes.end() - sizeof kEof), Hex(c.hex));
  }
}

TEST(BiffFile, PageBreaksGoOutSortedAtClosing) {
  TempFolder dir;
  cBiffFile sheet;
  ASSERT_EQ(sheet.CreateFile(dir / L"b.xls"), 0);
  EXPECT_EQ(sheet.InsertHorizPageBreak(10), 0);
  EXPECT_EQ(sheet.InsertHorizPageBreak(5), 0);
  // The refused break must leave no trace: the record below still counts two.
  EXPECT_EQ(sheet.InsertHorizPageBreak(65537), 6);
  ASSERT_EQ(sheet.CloseFile(), 0);
  const auto bytes = ReadAll(dir / L"b.xls");
  // Breaks are held until closing and written in rising order, stored from 0: 10 and 5 come out as
  // 4 and 9. The length 6 is a two-byte count plus two two-byte rows, and the closing record
  // follows.
  const auto end = Hex("1B 00 06 00 02 00 04 00 09 00 0A 00 00 00");
  ASSERT_GE(bytes.size(), end.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - end.size(), bytes.end()), end);
  // The sign survives the conversion: -2 is FFFE in 16 bits, written low byte first.
  EXPECT_EQ(cBiffFile::MKI(-2), std::string("\xFE\xFF"));
}

TEST(BiffFile, CallsWithoutAFileFailAndCreatingReplaces) {
  cBiffFile sheet;
  // Closing with no file open counts as success, so callers may close without checking first.
  EXPECT_EQ(sheet.CloseFile(), 0);
  // Status 52 is what a write returns while no file is open.
  EXPECT_EQ(sheet.WriteValue(2, 0, 0, 0, 1, 1, L"a"), 52);
  EXPECT_EQ(sheet.SetFont(L"a", 10, 0), 52);

  TempFolder dir;
  const std::wstring first = dir / L"first.xls", second = dir / L"second.xls";
  // Longer than the file written over it, so leftover z bytes would make the comparison with the
  // second file fail.
  testing_support::WriteAll(first, std::string(5000, 'z'));
  ASSERT_EQ(sheet.CreateFile(first), 0);
  // A second file closes the first one whole.
  ASSERT_EQ(sheet.CreateFile(second), 0);
  ASSERT_EQ(sheet.CloseFile(), 0);
  // Equal only if creating the second file also wrote the closing record into the first.
  EXPECT_EQ(ReadAll(first), ReadAll(second));
  EXPECT_NE(sheet.CreateFile(dir / L"no such folder\\c.xls"), 0);
  // A failed create leaves the writer without an open file, so later writes are refused instead of
  // reaching the previous file.
  EXPECT_EQ(sheet.WriteValue(2, 0, 0, 0, 1, 1, L"a"), 52);
}

}  // namespace
