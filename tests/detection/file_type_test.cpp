/*
 * Checks how files are typed by their first bytes and by extension, and how the signature table is
 * written, read back and rebuilt. Matching works on the one global table behind
 * FileTypeSignatures(), which the fixture empties before and after each test. The loading tests
 * encode a table, write it to the signatures path, empty the table in memory and call
 * LoadFileTypeSignatures, then compare both the memory and the file. A separate RC4 written here
 * checks the enciphered fields independently of the program's cipher.
 */
#include "detection/file_type.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/keys.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/record_codec.h"
#include "support/test_support.h"

using namespace basCoreEngine;
using testing_support::TempFolder;

namespace {

// A plain literal turned into a string_view ends at its first zero byte, so callers with zeros in
// the data pass a std::string of explicit length.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Plain RC4, written here from the algorithm so the file layout is checked
// against something other than the program's own cipher.
std::vector<uint8_t> Rc4(std::string_view key, std::vector<uint8_t> data) {
  // The state is local, so every call starts the key stream afresh. The layout test depends on
  // this: it enciphers a pattern and a description by separate calls. Since the stream is only
  // XORed in, the same call also deciphers.
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    // The key is reused from its start when it is shorter than 256 bytes, and it must not be empty
    // because of the remainder. The cast keeps key bytes above 127 from counting as negative.
    j = (j + s[i] + static_cast<uint8_t>(key[i % key.size()])) & 255;
    std::swap(s[i], s[j]);
  }
  // i is raised before its first use, so the stream starts with s[1], as RC4 defines it.
  for (size_t n = 0, i = 0, j = 0; n < data.size(); ++n) {
    i = (i + 1) & 255;
    j = (j + s[i]) & 255;
    std::swap(s[i], s[j]);
    data[n] ^= s[(s[i] + s[j]) & 255];
  }
  return data;
}

class FileTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBaseFolder(dir_.path());
    os::MakeFolders(DataFolder());
    os::MakeFolders(ConfigFolder());
    // An earlier test may have left its table in the global; starting empty makes each test build
    // or load its own.
    FileTypeSignatures() = FileTypeSignatureTable();
  }
  void TearDown() override {
    FileTypeSignatures() = FileTypeSignatureTable();
    SetBaseFolder(L"");
  }
  static FileTypeCode Type(std::string_view head) {
    auto b = Bytes(head);
    return GetFileTypeBySignature(b, static_cast<int32_t>(b.size()));
  }
  // The built-in table, with the header fields a save gives it.
  static FileTypeSignatureTable BuiltIn() {
    // Works through the global table and hands out a copy, so a call leaves the built-in table in
    // force. Tests that want to see what a load does must empty the global again afterwards.
    FileTypeSignatures() = FileTypeSignatureTable();
    BuildDefaultFileTypeSignatures();
    FileTypeSignatureTable t = FileTypeSignatures();
    t.Title = kFileTypeSignaturesTitle;
    t.Version = kFileTypeSignaturesVersion;
    // A fixed text keeps the encoded bytes the same from run to run and lets a test tell this file
    // from one that was saved again.
    t.Saved = L"2024/5/1 8:00:00";
    return t;
  }
  // A failed ASSERT leaves only this helper, not the test that called it.
  void WriteKft(const FileTypeSignatureTable& t) {
    auto bytes = EncodeFileTypeSignatures(t);
    ASSERT_FALSE(bytes.empty());
    testing_support::WriteAll(GetFileTypeSignaturesPath(), bytes);
  }
  std::vector<uint8_t> KftBytes() { return testing_support::ReadAll(GetFileTypeSignaturesPath()); }
  TempFolder dir_;
};

TEST_F(FileTypeTest, BuiltInTableTypesHeadsAsDocumented) {
  BuildDefaultFileTypeSignatures();
  struct Case {
    std::string head;
    int32_t available;  // -1: the whole head
    FileTypeCode want;
  };
  std::string tar(512, '\0');
  // "ustar" fills bytes 257 to 261, so the type needs at least 262 valid bytes and can't be seen
  // in a 50-byte head.
  tar.replace(257, 5, "ustar");
  // Six bytes come first, so "JFIF" fills bytes 6 to 9; with 9 valid bytes its last letter is
  // missing and the match must fail.
  std::string jfif = std::string("\xFF\xD8\xFF\xE0\x00\x10", 6) + "JFIF";
  // Heads with zero bytes give their length, or the text would end at the first zero. "ACONanih"
  // stands in a literal of its own because A and C are hexadecimal digits and would be drawn into
  // the \x00 escape before them.
  const Case cases[] = {
      {"MZ\x90\x00 anything", -1, kFileTypePE},
      {"\xE9", -1, kFileTypeDOS},
      {std::string("PK\x03\x04\x14\x00", 6), -1, kFileTypeZip},
      {"PK00PK\x03\x04", -1, kFileTypeZip},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest", -1, kFileTypeStructuredStorage},
      {std::string("\x00\x00\x15\x00\xF1\x00\x20\x00", 8), -1, kFileTypeOLE2},
      {"X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR", -1, kFileTypeDOS},  // row 2's "X5"
      {jfif, -1, kFileTypeJPEG},
      {jfif, 9, kFileTypeNoMatch},                // "JFIF" ends at byte 10
      {tar.substr(0, 50), -1, kFileTypeNoMatch},  // the scanner's 50-byte head
      {tar, -1, kFileTypeTar},                    // a whole item (a PE resource)
      {std::string("RIFF\x10\x00\x00\x00WAVEfmt ", 16), -1, kFileTypeWave},
      {std::string("RIFF\x10\x00\x00\x00"
                   "ACONanih",
                   16),
       -1, kFileTypeAnimatedCursor},
      {std::string("v:\x0F\x0C"
                   "Received: from",
                   18),
       -1, kFileTypeMail},
      {std::string("\x10\x10\x10\x10\x10\x10\x10\x11\x11\x11\x11\x11\x11", 13), -1,
       kFileTypeMailbox},
      {"\xAA\xED\x4C\x2A", -1, kFileTypeTNEF},
      {"REGEDIT4\r\n", -1, kFileTypeRegistryFile},
      {"Windows Registry Editor Version 5.00\r\n", -1, kFileTypeRegistryFile},
      {"[autorun]", -1, kFileTypeAutorunINF},
      {"hello", -1, kFileTypeNoMatch},
      {"", -1, kFileTypeNoMatch},
      {"MZ", 1, kFileTypeNoMatch},  // only one valid byte
      {"MZ", 500, kFileTypePE},     // a claimed count beyond the head is clamped
  };
  for (const auto& c : cases) {
    auto b = Bytes(c.head);
    int32_t n = c.available < 0 ? static_cast<int32_t>(b.size()) : c.available;
    EXPECT_EQ(GetFileTypeBySignature(b, n), c.want) << "head " << c.head.substr(0, 12);
  }
}

// The built-in signatures are written as escaped text and read through the
// escaped-bytes reader: every row holds, in order, exactly the bytes of the
// documented table (offset and hexadecimal bytes per signature).
TEST_F(FileTypeTest, BuiltInSignaturesReadFromEscapedTextAreTheDocumentedBytes) {
  struct Expected {
    int row;
    int32_t offset;
    const char* hex;
  };
  // One line per signature, in table order; a row with several signatures repeats its number, as
  // row 2 does with six of them.
  const Expected expected[] = {
      {0, 0, "4D 5A"},
      {1, 0, "4C 00 00 00 01 14 02"},
      {2, 0, "A1"},
      {2, 0, "90"},
      {2, 0, "E9"},
      {2, 0, "E8"},
      {2, 0, "EB"},
      {2, 0, "58 35"},
      {3, 0, "00 00 01"},
      {3, 0, "25 21 50 53 2D 41 64 6F 62 65 2D"},
      {4, 257, "75 73 74 61 72"},
      {5, 0, "1F 8B"},
      {6, 0, "50 4B 03 04"},
      {6, 0, "50 4B 30 30 50 4B 03 04"},
      {7, 0, "42 5A 68"},
      {8, 0, "52 61 72 21 1A 07"},
      {8, 0, "52 60 72 21 1A 07"},
      {9, 0, "53 5A 44 44"},
      {10, 0, "00 00 15 00 F1 00 20 00"},
      {11, 0, "4D 53 43 46"},
      {12, 0, "49 54 53 46"},
      {13, 0, "23 40 7E 5E"},
      {14, 8, "57 41 56 45 66 6D 74"},
      {14, 0, "52 49 46 58"},
      {15, 0, "28 54 68 69 73 20 66 69 6C 65 20 6D 75 73 74 20 62 65 20 63 6F 6E 76 65 72 74 65 64 20 77 69 74 68 20 42 69 6E 48 65 78"},
      {16, 0, "AA ED 4C 2A"},
      {17, 0, "46 72 6F 6D 20"},
      {17, 0, "52 65 63 65 69 76 65 64 3A 20"},
      {17, 0, "52 65 74 75 72 6E 2D 50 61 74 68 3A 20"},
      {17, 0, "52 65 74 75 72 6E 2D 70 61 74 68 3A 20"},
      {17, 0, "44 65 6C 69 76 65 72 65 64 2D 54 6F 3A 20"},
      {17, 0, "58 2D 55 49 44 4C 3A 20"},
      {17, 0, "58 2D 41 70 70 61 72 65 6E 74 6C 79 2D 54 6F 3A 20"},
      {17, 0, "58 2D 45 6E 76 65 6C 6F 70 65 2D 46 72 6F 6D 3A 20"},
      {17, 0, "58 2D 4F 72 69 67 69 6E 61 6C 2D 54 6F 3A 20"},
      {17, 0, "58 2D 53 79 6D 61 6E 74 65 63 2D"},
      {17, 0, "58 2D 45 56 53"},
      {17, 0, "58 2D 52 65 61 6C 2D 54 6F 3A 20"},
      {17, 0, "58 2D 53 69 65 76 65 3A 20"},
      {17, 0, "3E 46 72 6F 6D 20"},
      {17, 0, "44 61 74 65 3A 20"},
      {17, 0, "4D 65 73 73 61 67 65 2D 49 64 3A 20"},
      {17, 0, "4D 65 73 73 61 67 65 2D 49 44 3A 20"},
      {17, 0, "45 6E 76 65 6C 6F 70 65 2D 74 6F 3A 20"},
      {17, 0, "44 65 6C 69 76 65 72 79 2D 64 61 74 65 3A 20"},
      {17, 0, "54 6F 3A 20"},
      {17, 0, "53 75 62 6A 65 63 74 3A 20"},
      {17, 0, "46 6F 72 3A 20"},
      {17, 0, "46 72 6F 6D 3A"},
      {17, 0, "76 3A 0F 0C 52 65 63 65 69 76 65 64 3A 20"},
      {17, 0, "76 3A 0C 52 65 63 65 69 76 65 64 3A 20"},
      {17, 0, "48 69 2E 20 54 68 69 73 20 69 73 20 74 68 65 20 71 6D 61 69 6C 2D 73 65 6E 64"},
      {18, 0, "10 10 10 10 10 10 10 11 11 11 11 11 11"},
      {19, 0, "D0 CF 11 E0 A1 B1 1A E1"},
      {20, 0, "47 49 46"},
      {21, 6, "4A 46 49 46"},
      {21, 6, "45 78 69 66"},
      {22, 0, "89 50 4E 47"},
      {23, 0, "42 4D"},
      {24, 0, "25 50 44 46 2D"},
      {25, 0, "49 44 33"},
      {25, 0, "FF FB"},
      {25, 0, "FF FA"},
      {25, 0, "FF FD"},
      {26, 0, "2E 52 4D 46"},
      {27, 0, "4F 67 67 53"},
      {28, 0, "30 26 B2 75 8E 66 CF"},
      {28, 0, "30 26 B2 75 8E 66 CF 11 A6 D9"},
      {29, 0, "CA FE BA BE"},
      {30, 0, "01 00 09"},
      {31, 8, "41 43 4F 4E"},
      {32, 0, "5B 41"},
      {32, 0, "5B 61"},
      {33, 0, "57 69 6E 64 6F 77 73 20 52 65 67 69 73 74 72 79 20 45 64 69 74 6F 72 20 56 65 72 73 69 6F 6E"},
      {33, 0, "52 45 47 45 44 49 54"},
  };
  const FileTypeSignatureTable t = BuiltIn();
  ASSERT_EQ(t.Count, 34);
  // Runs on across the rows as one index into the flat list. A table with too many signatures
  // stops at the bounds check in the loop, one with too few fails the comparison after it.
  size_t at = 0;
  for (size_t row = 0; row < t.Entries.size(); ++row) {
    const FileTypeEntry& e = t.Entries[row];
    // Count is a field of its own beside the vector, so the two can drift apart when a row is
    // edited by hand.
    ASSERT_EQ(e.Count, static_cast<int32_t>(e.Signatures.size()));
    for (const FileTypeSignature& s : e.Signatures) {
      ASSERT_LT(at, std::size(expected));
      const Expected& want = expected[at++];
      SCOPED_TRACE(want.hex);
      EXPECT_EQ(static_cast<int>(row), want.row);
      EXPECT_EQ(s.Offset, want.offset);
      std::string hex;
      for (uint8_t b : s.Pattern) {
        // Room for the blank, two digits and the closing zero; the first byte of a pattern is
        // printed without the blank.
        char two[4];
        std::snprintf(two, sizeof two, hex.empty() ? "%02X" : " %02X", b);
        hex += two;
      }
      EXPECT_EQ(hex, want.hex);
      EXPECT_EQ(s.Length, static_cast<int32_t>(s.Pattern.size()));
    }
  }
  EXPECT_EQ(at, std::size(expected));
}

TEST_F(FileTypeTest, EmptyTableMatchesNothingAndBadSignatureIsATypingFailure) {
  // An empty table answers "no match", not an error, so typing before the load is harmless but
  // finds nothing.
  EXPECT_EQ(Type("MZ"), kFileTypeNoMatch);
  EXPECT_FALSE(AreFileTypesLoaded());
  // A table made in memory with a pattern shorter than its length.
  FileTypeSignatureTable& t = FileTypeSignatures();
  t.Count = 1;
  t.Entries.resize(1);
  t.Entries[0].Count = 1;
  t.Entries[0].Code = 9;
  // The pattern has 2 bytes but claims 4. The head below is 4 bytes long, so the head is not what
  // falls short; the answer must be kFileTypeUnknown, neither code 9 nor kFileTypeNoMatch.
  t.Entries[0].Signatures.push_back({0, Bytes("PK"), 4, L"short"});
  EXPECT_EQ(Type("PK\x03\x04"), kFileTypeUnknown);
}

TEST_F(FileTypeTest, FilesMadeByRealToolsTypeAsTheTableSays) {
  BuildDefaultFileTypeSignatures();
  const std::wstring dir = testing_support::FixtureDir("detection") + L"file_types\\";
  struct Case {
    const wchar_t* file;
    FileTypeCode by_signature;  // from the scanner's 50-byte head
    FileTypeCode by_extension;
  };
  const Case cases[] = {
      {L"sample.zip", kFileTypeZip, kFileTypeZip},                    // Info-ZIP
      {L"sample.gz", kFileTypeGZip, kFileTypeGZip},                   // gzip
      {L"sample.bz2", kFileTypeBZip2, kFileTypeUnknown},              // bzip2: no extension line
      {L"sample.tar", kFileTypeNoMatch, kFileTypeTar},                // "ustar" lies past 50 bytes
      {L"sample.cab", kFileTypeCab, kFileTypeCab},                    // gcab -c
      {L"sample.msi", kFileTypeStructuredStorage, kFileTypeUnknown},  // wixl
      {L"sample.iso", kFileTypeNoMatch, kFileTypeISO},  // genisoimage: by extension only
      {L"sample.exe", kFileTypePE, kFileTypePE},        // mingw-w64
      // regedit /E writes UTF-16 with a byte order mark: the ANSI header rows
      // do not see it, only the extension types it.
      {L"export_unicode.reg", kFileTypeNoMatch, kFileTypeRegistryFile},
      {L"backup_regedit4.reg", kFileTypeRegistryFile, kFileTypeRegistryFile},
      {L"sample.lnk", kFileTypeShortcut, kFileTypeShortcut},
      {L"autorun.inf", kFileTypeAutorunINF, kFileTypeAutorunINF},
      {L"lower_autorun.inf", kFileTypeAutorunINF, kFileTypeAutorunINF},
  };
  for (const auto& c : cases) {
    const std::wstring path = dir + c.file;
    // Reads at most 50 bytes, as the scanner does. A shorter file gives a shorter head, so its
    // real size is passed on as the number of valid bytes.
    auto head = os::ReadFile(path, 0, 50);
    ASSERT_TRUE(head) << testing::PrintToString(path);
    EXPECT_EQ(GetFileTypeBySignature(*head, static_cast<int32_t>(head->size())), c.by_signature)
        << testing::PrintToString(path);
    EXPECT_EQ(GetFileTypeByExtension(path), c.by_extension) << testing::PrintToString(path);
  }
  // The tar item typed whole, as items found in PE resources are.
  auto whole = testing_support::ReadAll(dir + L"sample.tar");
  EXPECT_EQ(GetFileTypeBySignature(whole, static_cast<int32_t>(whole.size())), kFileTypeTar);
}

TEST_F(FileTypeTest, ExtensionMap) {
  // Letter case does not matter, and only the last extension of the last path part counts:
  // b.tar.gz goes by "gz", while the dot in dir.zip belongs to a folder and leaves "file" without
  // a type. No extension, a bare dot and empty text give kFileTypeUnknown.
  const std::pair<const wchar_t*, FileTypeCode> cases[] = {
      {L"C:\\a\\setup.EXE", kFileTypePE},
      {L"x.bpl", kFileTypePE},
      {L"run.cmd", kFileTypeBatch},
      {L"a.js", kFileTypeJavaScript},
      {L"a.vbe", kFileTypeVBScript},
      {L"a.vbs", kFileTypeVBScript},
      {L"a.asp", kFileTypeASP},
      {L"a.com", kFileTypeDOS},
      {L"page.HTA", kFileTypeWebPage},
      {L"page.aspx", kFileTypeWebPage},
      {L"a.dbx", kFileTypeMailbox},
      {L"a.eml", kFileTypeMail},
      {L"help.chm", kFileTypeCHM},
      {L"cur.ani", kFileTypeAnimatedCursor},
      {L"archive.tgz", kFileTypeUnknown},
      {L"README", kFileTypeUnknown},
      {L"C:\\dir.zip\\file", kFileTypeUnknown},
      {L"C:\\a\\b.tar.gz", kFileTypeGZip},
      {L"name.", kFileTypeUnknown},
      {L"", kFileTypeUnknown},
  };
  for (const auto& [name, want] : cases)
    EXPECT_EQ(GetFileTypeByExtension(name), want) << testing::PrintToString(std::wstring(name));
}

TEST_F(FileTypeTest, ShortNames) {
  // Several codes may share one name, as the three tar codes do. A code without a name gives empty
  // text, and so does 99, which is cast in to stand for a value the function does not know.
  const std::pair<FileTypeCode, const wchar_t*> cases[] = {
      {kFileTypePE, L"EXE"},
      {kFileTypeDOS, L"COM"},
      {kFileTypeTarSecond, L"TAR"},
      {kFileTypeTar, L"TAR"},
      {kFileTypeTarReader, L"TAR"},
      {kFileTypeGZip, L"GZIP"},
      {kFileTypeZip, L"ZIP"},
      {kFileTypeRar, L"RAR"},
      {kFileTypeCab, L"CAB"},
      {kFileTypeWave, L"WAV"},
      {kFileTypeStructuredStorage, L"MSI"},
      {kFileTypeGIF, L"GIF"},
      {kFileTypeJPEG, L"JPG"},
      {kFileTypePNG, L"PNG"},
      {kFileTypePDF, L"PDF"},
      {kFileTypeMPEG, L"MPEG"},
      {kFileTypeOgg, L"OGG"},
      {kFileTypeWindowsMedia, L"WMV"},
      {kFileTypeISO, L"ISO"},
      {kFileTypeAnimatedCursor, L"ANI"},
      {kFileTypeAutorunINF, L"INF"},
      {kFileTypeRegistryFile, L"REG"},
      {kFileTypeUnknown, L""},
      {kFileTypeShortcut, L""},
      {kFileTypeOtherData, L""},
      {kFileTypeBZip2, L""},
      {kFileTypeNoMatch, L""},
      {static_cast<FileTypeCode>(99), L""},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(GetFileTypeShortName(code), want) << code;
}

TEST_F(FileTypeTest, DottedVersionsCompareNumerically) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int sign;
  };
  // Parts are compared as numbers from the left: 1.10 is above 1.9 because 10 > 9. A part left out
  // counts as zero, so 1.3.0 equals 1.3, and an empty or non-numeric part ranks below 3, so 1..3
  // and 1.x come before 1.3.
  const Case cases[] = {
      {L"1.10", L"1.9", 1},  {L"1.3", L"1.3", 0}, {L"1.3.0", L"1.3", 0}, {L"1.2", L"1.3", -1},
      {L"2", L"1.99", 1},    {L"1.4", L"1.3", 1}, {L"", L"1.3", -1},     {L"1.x", L"1.3", -1},
      {L"1..3", L"1.3", -1}, {L"-1", L"0", -1},
  };
  for (const auto& c : cases) {
    int r = CompareDottedVersions(c.a, c.b);
    // Reduces the result to -1, 0 or 1, so the function is held to the sign only and not to a
    // certain size.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << testing::PrintToString(std::wstring(c.a));
  }
}

TEST_F(FileTypeTest, FileLayoutIsTheRecordFormWithEncipheredSignatures) {
  const FileTypeSignatureTable t = BuiltIn();
  const auto bytes = EncodeFileTypeSignatures(t);
  const std::string& key = basKeys::CipherKey(basKeys::KeyId::kCacheRecordKey);
  // Pins the key: with another one, signature files already on disk could no longer be read.
  ASSERT_EQ(key, "m;5Vr~8Jd)1Zc?6Hy!");
  ByteView v(bytes);
  SpanReader r(v);
  // Reads a 16-bit length and then that many bytes. A read past the end gives empty text here; the
  // failed() check after the last field catches it.
  auto text = [&r]() {
    uint16_t n = r.U16();
    const uint8_t* p = r.Bytes(n);
    return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
  };
  // Each read moves the reader on, so the order and width of these lines are the layout itself.
  // Leaving one out shifts every check after it.
  EXPECT_EQ(text(), "Korvanta File Type Signatures");
  EXPECT_EQ(text(), "1.3");
  EXPECT_EQ(text(), "2024/5/1 8:00:00");
  EXPECT_EQ(r.I32(), 34);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(r.U16(), 1);    // dimensions
  EXPECT_EQ(r.U32(), 34u);  // elements
  EXPECT_EQ(r.I32(), 0);    // lower bound
  // Row 0: one signature "MZ" at offset 0.
  EXPECT_EQ(r.I32(), 1);
  // Arrays nest in the same form: dimension count, element count, lower bound, then the elements.
  // The signature array stands inside its row, and the byte array of the pattern inside its
  // signature.
  EXPECT_EQ(r.U16(), 1);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.I32(), 0);
  EXPECT_EQ(r.I32(), 0);  // Offset
  EXPECT_EQ(r.U16(), 1);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.I32(), 0);
  const uint8_t* pattern = r.Bytes(2);
  ASSERT_NE(pattern, nullptr);
  // Only the pattern bytes and the description are enciphered; offset, length and counts stand in
  // the file as plain numbers.
  EXPECT_EQ(std::vector<uint8_t>(pattern, pattern + 2), Rc4(key, Bytes("MZ")));
  EXPECT_EQ(r.I32(), 2);  // Length
  // The description: the text cipher's upper-case hexadecimal digits.
  std::string description = "DOS/W32 executable/library/driver";
  std::string hex;
  // Every enciphered byte becomes two digits, high half first: A7 gives "A" and then "7". The 33
  // characters of the description thus take 66 in the file.
  for (uint8_t b : Rc4(key, Bytes(description))) {
    static const char kDigits[] = "0123456789ABCDEF";
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  EXPECT_EQ(text(), hex);
  EXPECT_EQ(r.I32(), 2);  // Code
  EXPECT_FALSE(r.failed());

  FileTypeSignatureTable back;
  ASSERT_TRUE(DecodeFileTypeSignatures(bytes, back));
  EXPECT_EQ(back.Count, 34);
  EXPECT_EQ(back.Entries[33].Signatures[0].Description, L"Registry");
  EXPECT_EQ(back.Entries[17].Signatures[23].Pattern, Bytes("v:\x0F\x0C"
                                                           "Received: "));
  // Encoding the decoded table again must give the same bytes, so neither direction loses or
  // alters a field.
  EXPECT_EQ(EncodeFileTypeSignatures(back), bytes);
}

TEST_F(FileTypeTest, FirstStartWritesTheFileAndTheNextStartLoadsIt) {
  // The first half of the test needs a folder without a signature file, since the load below has
  // to build and save one.
  ASSERT_FALSE(os::FileExists(GetFileTypeSignaturesPath()));
  LoadFileTypeSignatures(false);
  EXPECT_TRUE(AreFileTypesLoaded());
  EXPECT_EQ(FileTypeSignatures().Count, 34);
  EXPECT_EQ(FileTypeSignatures().Version, L"1.3");
  EXPECT_EQ(Type("MZ"), kFileTypePE);
  FileTypeSignatureTable saved;
  // Decodes the file itself, because the checks above would pass from the table in memory even if
  // nothing usable had been saved.
  ASSERT_TRUE(DecodeFileTypeSignatures(KftBytes(), saved));
  EXPECT_EQ(saved.Entries[19].Signatures[0].Description, L"MS Structured Storage");

  // A file from an earlier start (its own Saved text) is loaded, not written again.
  WriteKft(BuiltIn());
  const auto earlier = KftBytes();
  // BuiltIn() left the global table filled; without this the checks below could pass though
  // nothing was loaded.
  FileTypeSignatures() = FileTypeSignatureTable();
  LoadFileTypeSignatures(false);
  // Equal bytes show that the load did not save again; a new save would have put its own time in
  // the Saved field.
  EXPECT_EQ(KftBytes(), earlier);
  EXPECT_EQ(FileTypeSignatures().Saved, L"2024/5/1 8:00:00");
  EXPECT_EQ(Type("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"), kFileTypeStructuredStorage);
}

TEST_F(FileTypeTest, UsableFilesAreLoadedAndOthersReplaced) {
  struct Case {
    const char* what;
    void (*change)(FileTypeSignatureTable&);
    bool kept;
  };
  // The cases lie on both sides of the limits: 19 entries are too few and 20 are enough, 1.2 is
  // too old, and 1.10 is newer than 1.3 because the parts are compared as numbers. The title must
  // match in letter case too.
  const Case cases[] = {
      {"title in other case",
       [](FileTypeSignatureTable& t) { t.Title = L"korvanta file type signatures"; }, false},
      {"count 19",
       [](FileTypeSignatureTable& t) {
         t.Count = 19;
         t.Entries.resize(19);
       },
       false},
      {"version 1.2", [](FileTypeSignatureTable& t) { t.Version = L"1.2"; }, false},
      {"version text", [](FileTypeSignatureTable& t) { t.Version = L"new"; }, false},
      {"version 1.10", [](FileTypeSignatureTable& t) { t.Version = L"1.10"; }, true},
      {"version 1.4, count 20",
       [](FileTypeSignatureTable& t) {
         t.Version = L"1.4";
         t.Count = 20;
         t.Entries.resize(20);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileTypeSignatureTable t = BuiltIn();
    // A marker the built-in table lacks: a new first row typing "KVT!" as 17.
    t.Entries.insert(t.Entries.begin(), FileTypeEntry{1, {{0, Bytes("KVT!"), 4, L"marker"}}, 17});
    // The insert made 35 rows while Count still says 34. Dropping the last one keeps the two
    // equal, so the case's own change is what decides.
    t.Entries.pop_back();
    // Applied after the marker goes in: cutting the table to 19 or 20 rows removes rows from the
    // end and leaves the marker in first place.
    c.change(t);
    WriteKft(t);
    const auto written = KftBytes();
    FileTypeSignatures() = FileTypeSignatureTable();
    LoadFileTypeSignatures(false);
    // The marker is missing from the built-in table, so its type tells which table is in force:
    // the file's own if it was kept, the rebuilt one if not.
    EXPECT_EQ(Type("KVT!"), c.kept ? kFileTypeImage : kFileTypeNoMatch);
    // A kept file must stay byte for byte as written, and a refused one must have been replaced on
    // disk.
    EXPECT_EQ(KftBytes() == written, c.kept);
    if (!c.kept) {
      EXPECT_EQ(FileTypeSignatures().Version, L"1.3");
      EXPECT_EQ(FileTypeSignatures().Count, 34);
    }
  }
}

TEST_F(FileTypeTest, NoRebuildFlagUsesAnUnusableFileAsReadAndWritesNothing) {
  FileTypeSignatureTable t = BuiltIn();
  // The test above shows this version being replaced when the flag is false; with the flag set,
  // the same table has to be taken as it is.
  t.Version = L"1.2";
  WriteKft(t);
  const auto written = KftBytes();
  LoadFileTypeSignatures(true);
  EXPECT_EQ(FileTypeSignatures().Version, L"1.2");
  EXPECT_EQ(Type("MZ"), kFileTypePE);
  EXPECT_EQ(KftBytes(), written);
}

TEST_F(FileTypeTest, DamagedFilesAreRebuiltNeverUsed) {
  const auto good = [&] {
    FileTypeSignatureTable t = BuiltIn();
    return EncodeFileTypeSignatures(t);
  }();
  // A signature that would compare past its pattern: length 40 over "MZ".
  FileTypeSignatureTable overlong = BuiltIn();
  overlong.Entries[0].Signatures[0].Length = 40;
  FileTypeSignatureTable negative = BuiltIn();
  // A negative offset would point before the start of the head being typed.
  negative.Entries[5].Signatures[0].Offset = -4;
  FileTypeSignatureTable count_beyond = BuiltIn();
  // Following this count would run past the row's own signatures.
  count_beyond.Entries[3].Count = 5;  // the row holds two signatures

  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"garbage", Bytes("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF not a table")},
      {"empty", {}},
      {"overlong signature", EncodeFileTypeSignatures(overlong)},
      {"negative offset", EncodeFileTypeSignatures(negative)},
      {"count beyond the signatures", EncodeFileTypeSignatures(count_beyond)},
      {"trailing array claims",
       [&] {
         // Works on a copy, since the truncated case above is cut from the same good bytes and
         // they must stay whole.
         auto b = good;
         // The entries' element count (after title, version, saved, count,
         // reserved and the dimension count) claims a billion entries.
         size_t pos = 2 + 29 + 2 + 3 + 2 + 16 + 4 + 2 + 2;
         // The fields before it add up to 62 bytes, so this sets byte 65, the top byte of a count
         // stored with the low byte first. 34 is 22 in hexadecimal, and the count becomes
         // 40000022, or 1073741858 entries, far more than the file could hold.
         b[pos + 3] = 0x40;
         return b;
       }()},
  };
  for (auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    testing_support::WriteAll(GetFileTypeSignaturesPath(), bytes);
    FileTypeSignatureTable probe;
    // The decoder is asked on its own first, so a case that fails shows whether the damage was
    // missed there or mishandled by the load.
    EXPECT_FALSE(DecodeFileTypeSignatures(bytes, probe));
    // The built-in table is still in the global from the BuiltIn() calls; emptied, it can only be
    // filled again by the load below.
    FileTypeSignatures() = FileTypeSignatureTable();
    LoadFileTypeSignatures(false);  // never throws, never a start-up failure
    EXPECT_EQ(FileTypeSignatures().Count, 34);
    EXPECT_EQ(Type("MZ"), kFileTypePE);
    FileTypeSignatureTable reread;
    EXPECT_TRUE(DecodeFileTypeSignatures(KftBytes(), reread));  // the file was rebuilt
  }
  // With the no-rebuild flag a damaged file leaves the table in memory alone.
  testing_support::WriteAll(GetFileTypeSignaturesPath(), Bytes("junk"));
  LoadFileTypeSignatures(true);
  // With no usable file the built-in rows still fill the memory, so typing works, but the damaged
  // file stays on disk as it was.
  EXPECT_EQ(FileTypeSignatures().Count, 34);
  EXPECT_EQ(KftBytes(), Bytes("junk"));
}

TEST_F(FileTypeTest, DescriptionThatIsNoHexTextIsDamage) {
  FileTypeSignatureTable t = BuiltIn();
  // One entry whose description is three hexadecimal digits.
  RecordWriter w;
  w.Text(t.Title);
  w.Text(t.Version);
  w.Text(t.Saved);
  // From here the fields are written by hand in the order of the layout: count, reserved text,
  // then one row with one signature. Only the description departs from the form.
  w.Int32(1);
  w.Text(L"");
  w.ArrayHeader(1);
  w.Int32(1);
  w.ArrayHeader(1);
  w.Int32(0);
  w.ArrayHeader(2);
  w.Bytes(Rc4(basKeys::CipherKey(basKeys::KeyId::kCacheRecordKey), Bytes("MZ")));
  w.Int32(2);
  // All three characters are valid hexadecimal digits, so the odd number is what makes this
  // damage: two digits make a byte and the C is left over.
  w.Text(L"ABC");
  w.Int32(2);
  FileTypeSignatureTable back;
  EXPECT_FALSE(DecodeFileTypeSignatures(w.bytes(), back));
}

TEST_F(FileTypeTest, UnwritableFolderKeepsTheBuiltInTableInMemory) {
  SetBaseFolder(dir_.path() + L"missing\\");  // the data folder does not exist
  // The table can't be saved here. The load must still return normally and leave the built-in
  // table usable, as the "MSCF" check shows.
  LoadFileTypeSignatures(false);
  EXPECT_FALSE(os::FileExists(GetFileTypeSignaturesPath()));
  EXPECT_EQ(FileTypeSignatures().Count, 34);
  EXPECT_EQ(Type("MSCF"), kFileTypeCab);
}

}  // namespace
