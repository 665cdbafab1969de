#include "scanner/pe/pe_analyser.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/cipher.h"
#include "foundation/os.h"
#include "foundation/data_loader.h"
#include "../scanner_test_util.h"
#include "support/test_support.h"

using scanner_test::BuildImage;
using scanner_test::ImageSpec;
using scanner_test::SectionSpec;

namespace {

class PEAnalyserTest : public ::testing::Test {
 protected:
  std::wstring Write(const std::vector<uint8_t>& bytes, const std::wstring& name = L"t.exe") {
    std::wstring p = dir_ / name;
    testing_support::WriteAll(p, bytes);
    return p;
  }
  testing_support::TempFolder dir_;
};

// The section table follows the optional header of either kind; a PE32+
// header read with PE32 offsets would put every field and section elsewhere.
TEST_F(PEAnalyserTest, ReadsPE32AndPE32PlusHeadersAndSectionTables) {
  for (bool plus : {false, true}) {
    ImageSpec s;
    s.plus = plus;
    s.sections = {SectionSpec{".text", 0x1000, 0x100, 0x200, 0x200, {}},
                  SectionSpec{".textbss", 0x2000, 0x100, 0x400, 0x200, {}},
                  SectionSpec{"ABCDEFGH", 0x3000, 0x100, 0x600, 0x200, {}}};
    cPE pe;
    ASSERT_TRUE(pe.GetPE32FromFile(Write(BuildImage(s)), 0)) << plus;
    EXPECT_EQ(pe.IsPE32Plus(), plus);
    EXPECT_EQ(pe.NTHeader()->OptionalHeader->ImageBase, plus ? 0x140000000LL : 0x400000LL);
    auto sections = pe.SectionsHeaders();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0]->NameSec, L".text");
    EXPECT_EQ(sections[1]->NameSec, L".textb");  // six characters of the name field
    EXPECT_EQ(sections[2]->NameSec, L"ABCDEF");
    EXPECT_EQ(sections[2]->VirtualAddress, 0x3000);
    EXPECT_FALSE(pe.IsCorrupted());
  }
  // A larger optional header moves the table with it.
  ImageSpec s;
  s.optional_size = 224 + 32;
  s.sections[0].name = ".text";
  cPE pe;
  ASSERT_TRUE(pe.GetPE32FromFile(Write(BuildImage(s)), 0));
  EXPECT_EQ(pe.SectionsHeaders()[0]->NameSec, L".text");
}

TEST_F(PEAnalyserTest, RejectsWhatIsNoPEWithoutReadingPastTheBytes) {
  std::vector<uint8_t> image = BuildImage(ImageSpec{});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"short DOS header", std::vector<uint8_t>(image.begin(), image.begin() + 40)},
      {"no MZ",
       [&] {
         auto b = image;
         b[0] = 'X';
         return b;
       }()},
      {"e_lfanew past the end",
       [&] {
         auto b = image;
         scanner_test::Put32(b, 60, 0x7FFFFFF0);
         return b;
       }()},
      {"negative e_lfanew",
       [&] {
         auto b = image;
         scanner_test::Put32(b, 60, 0x80000000u);
         return b;
       }()},
      {"no PE signature",
       [&] {
         auto b = image;
         b[0x41] = 'X';
         return b;
       }()},
      {"no sections",
       [&] {
         auto b = image;
         scanner_test::Put16(b, 0x46, 0);
         return b;
       }()},
      {"cut in the NT headers", std::vector<uint8_t>(image.begin(), image.begin() + 0x50)},
  };
  for (const auto& c : cases) {
    cPE pe;
    EXPECT_FALSE(pe.GetPE32FromFile(Write(c.bytes), 0)) << c.what;
  }
  // Section headers past the end of the bytes stay empty (the zero headers in
  // between have no raw data, so the layout reads as packed).
  auto cut = image;
  scanner_test::Put16(cut, 0x46, 40);
  cPE pe;
  ASSERT_TRUE(pe.GetPE32FromFile(Write(cut), 0));
  auto sections = pe.SectionsHeaders();
  EXPECT_TRUE(sections[0].has_value());
  EXPECT_FALSE(sections[39].has_value());
  bool unknown = false;
  EXPECT_EQ(pe.Identify(unknown), L"");
  EXPECT_TRUE(unknown);
}

TEST_F(PEAnalyserTest, ImportTableOutsideTheFileIsCorrupted) {
  ImageSpec s;
  s.directories[1][0] = 0x1100;  // inside .text (VirtualSize 0x200) ...
  s.sections = {SectionSpec{".text", 0x1000, 0x200, 0x200, 0x200, {}}};
  cPE pe;
  ASSERT_TRUE(pe.GetPE32FromFile(Write(BuildImage(s)), 0));
  EXPECT_FALSE(pe.IsCorrupted());
  s.sections[0].raw_pointer = 0x5000;  // ... but its raw bytes are not in the file
  s.file_size = 0x400;
  ASSERT_TRUE(pe.GetPE32FromFile(Write(BuildImage(s)), 0));
  EXPECT_TRUE(pe.IsCorrupted());
}

// A section that ends where the next begins does not hold the next one's
// first byte: mingw's .bss (no raw data) ends where .idata starts, and the
// import table there is in the file.
TEST_F(PEAnalyserTest, ImportTableRightAfterZeroFilledDataIsInTheFile) {
  ImageSpec s;
  s.directories[1][0] = 0x2000;
  s.directories[1][1] = 0x28;
  s.sections = {SectionSpec{".bss", 0x1000, 0x1000, 0, 0, {}, 0xC0000080},
                SectionSpec{".idata", 0x2000, 0x200, 0x200, 0x200, {}, 0xC0000040}};
  cPE pe;
  ASSERT_TRUE(pe.GetPE32FromFile(Write(BuildImage(s)), 0));
  EXPECT_FALSE(pe.IsCorrupted());
}

// What the format names beyond the sections (the symbol and string tables,
// the certificate table after its alignment, debug data outside the
// sections), zero-filled data without bytes and the padding to the file
// alignment make no unexplained layout; bytes beyond them, code without
// bytes and a gap wider than the alignment do.
TEST_F(PEAnalyserTest, LayoutCountsWhatTheFormatNames) {
  // .text at 0x200 (0x200 bytes): the sections end at 0x400.
  auto strings = [](std::vector<uint8_t>& b, size_t at, uint32_t size) {
    b.resize(at + size, 'x');
    scanner_test::Put32(b, at, size);
  };
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>()> bytes;
    bool unknown;
  } cases[] = {
      {"symbols and their names",
       [&] {
         ImageSpec s;
         s.symbol_table = 0x400;
         s.symbol_count = 2;
         auto b = BuildImage(s);
         strings(b, 0x400 + 36, 9);
         return b;
       },
       false},
      {"the names alone (a stripped image with a long section name)",
       [&] {
         ImageSpec s;
         s.symbol_table = 0x400;
         auto b = BuildImage(s);
         strings(b, 0x400, 14);
         return b;
       },
       false},
      {"symbols claimed past the end",
       [&] {
         ImageSpec s;
         s.symbol_table = 0x400;
         s.symbol_count = 100;
         auto b = BuildImage(s);
         strings(b, 0x400 + 36, 9);
         return b;
       },
       true},
      {"certificates after symbols, on an eight-byte boundary",
       [&] {
         ImageSpec s;
         s.symbol_table = 0x400;
         s.symbol_count = 2;
         s.directories[4][0] = 0x430;
         s.directories[4][1] = 0x10;
         auto b = BuildImage(s);
         strings(b, 0x400 + 36, 9);  // ends at 0x42D
         b.resize(0x440, 0);
         return b;
       },
       false},
      {"a byte after the certificates",
       [&] {
         ImageSpec s;
         s.directories[4][0] = 0x400;
         s.directories[4][1] = 0x10;
         auto b = BuildImage(s);
         b.resize(0x411, 0);
         return b;
       },
       true},
      {"debug data outside the sections",
       [&] {
         ImageSpec s;
         s.directories[6][0] = 0x1000;  // the directory at the start of .text
         s.directories[6][1] = 28;
         auto b = BuildImage(s);
         scanner_test::Put32(b, 0x200 + 16, 0x20);   // SizeOfData
         scanner_test::Put32(b, 0x200 + 24, 0x400);  // PointerToRawData, not mapped
         b.resize(0x420, 0);
         return b;
       },
       false},
      {"zero-filled data without bytes (.bss)",
       [&] {
         ImageSpec s;
         s.sections.push_back(SectionSpec{".bss", 0x2000, 0x100, 0, 0, {}, 0xC0000080});
         return BuildImage(s);
       },
       false},
      {"executable zero-filled data without bytes (a packer's first section)",
       [&] {
         ImageSpec s;
         s.sections.push_back(SectionSpec{"UPX0", 0x2000, 0x100, 0, 0, {}, 0xE0000080});
         return BuildImage(s);
       },
       true},
      {"code without bytes",
       [&] {
         ImageSpec s;
         s.sections.push_back(SectionSpec{".text2", 0x2000, 0x100, 0, 0, {}});
         return BuildImage(s);
       },
       true},
      {"a raw size short of the alignment, the next section on the boundary",
       [&] {
         ImageSpec s;
         s.sections = {SectionSpec{".text", 0x1000, 0x200, 0x200, 0x1F0, {}},
                       SectionSpec{".data", 0x2000, 0x200, 0x400, 0x200, {}, 0xC0000040}};
         return BuildImage(s);
       },
       false},
      {"a gap wider than the alignment",
       [&] {
         ImageSpec s;
         s.sections = {SectionSpec{".text", 0x1000, 0x200, 0x200, 0x1F0, {}},
                       SectionSpec{".data", 0x2000, 0x200, 0x600, 0x200, {}, 0xC0000040}};
         return BuildImage(s);
       },
       true},
  };
  for (const Case& c : cases) {
    cPE pe;
    pe.LoadPESigsFromText(L"");
    ASSERT_TRUE(pe.GetPE32FromFile(Write(c.bytes()), 0)) << c.what;
    bool unknown = false;
    EXPECT_EQ(pe.Identify(unknown), L"") << c.what;
    EXPECT_EQ(unknown, c.unknown) << c.what;
  }
}

TEST_F(PEAnalyserTest, EntryPointLookupAndLayoutTest) {
  struct Case {
    const char* what;
    uint32_t entry, base_of_code;
    int extra_bytes;
    uint32_t raw_size;
    bool unknown;
    int32_t dec_offset;  // after Identify (0 when the layout was plain)
  } cases[] = {
      {"plain layout", 0x1010, 0x1000, 0, 0x200, false, 0},
      {"one byte appended", 0x1010, 0x1000, 1, 0x200, true, 0x210},
      {"entry at VirtualAddress + VirtualSize", 0x1200, 0x1000, 1, 0x200, true, 0x400},
      {"entry outside, BaseOfCode inside", 0x5000, 0x1000, 1, 0x200, true, 0x4200},
      {"section without raw data", 0x1010, 0x1000, 0, 0, true, 0x210},
  };
  for (const auto& c : cases) {
    ImageSpec s;
    s.entry = c.entry;
    s.base_of_code = c.base_of_code;
    s.sections = {SectionSpec{".text", 0x1000, 0x200, 0x200, c.raw_size, {}}};
    auto bytes = BuildImage(s);
    bytes.resize(0x400 + c.extra_bytes);
    cPE pe;
    pe.LoadPESigsFromText(L"");
    ASSERT_TRUE(pe.GetPE32FromFile(Write(bytes), 0)) << c.what;
    bool unknown = false;
    EXPECT_EQ(pe.Identify(unknown), L"") << c.what;
    EXPECT_EQ(unknown, c.unknown) << c.what;
    EXPECT_EQ(pe.DecFileOffset(), c.dec_offset) << c.what;
    if (!c.unknown) {
      EXPECT_EQ(pe.EntryPoint(), 0);
      EXPECT_EQ(pe.VirtualBaseAdr(), 0);
      EXPECT_EQ(pe.PointerToRaw(), 0);
    }
  }
}

TEST_F(PEAnalyserTest, PackerListMatchesEntryPointBytesInListOrder) {
  ImageSpec s;
  SectionSpec text{".text", 0x1000, 0x200, 0x200, 0x200, {}};
  text.data = {0x00, 0x60, 0xE8, 0x12, 0xAB, 0x90};
  s.entry = 0x1001;
  s.sections = {text};
  std::wstring file = Write(BuildImage(s));
  struct Case {
    const wchar_t* list;
    const wchar_t* name;
  } cases[] = {
      {L"[Packer=60E8::::]", L"Packer"},
      {L"[Other=60E9]\r\n[Packer=60E8::AB90]", L"Packer"},
      {L"60E8\r\n[NoEnd=60E8\r\n[NoEquals60E8]\r\n[Packer=60E8]", L"Packer"},
      {L"[Everything=]\r\n[Packer=60E8]", L"Everything"},  // an empty pattern matches every file
      {L"[Digits=60E8#2]", L"Digits"},
      {L"[Lower=60e8]", L""},  // case counts
      {L"", L""},
  };
  for (const auto& c : cases) {
    cPE pe;
    pe.LoadPESigsFromText(c.list);
    ASSERT_TRUE(pe.GetPE32FromFile(file, 0));
    bool unknown = false;
    EXPECT_EQ(pe.Identify(unknown), c.name) << c.list;
    EXPECT_EQ(pe.Pattern().size(), 600u);
    EXPECT_EQ(pe.Pattern().substr(0, 10), L"60E812AB90");
    EXPECT_EQ(pe.LinkerInfo(), L"14.2");
    EXPECT_EQ(pe.Subsystem(), L"Windows Console");
  }
}

TEST_F(PEAnalyserTest, EntryPointInTheHeaders) {
  struct Case {
    uint32_t entry;
    bool malicious;
  } cases[] = {{0, false}, {0x400, true}, {0x1000, false}, {0x1200, false}};
  for (const auto& c : cases) {
    ImageSpec s;
    s.entry = c.entry;
    cPE pe;
    ASSERT_TRUE(pe.GetPE32FromFile(Write(BuildImage(s)), 0));
    EXPECT_EQ(pe.IsMalicious(), c.malicious) << c.entry;
  }
}

// The signer is the common name after the eleventh common-name identifier.
TEST_F(PEAnalyserTest, SignerNameFromTheCertificateTable) {
  auto table = [](int occurrences, const std::string& name) {
    std::vector<uint8_t> t = {0x00, 0x30, 0x82};
    for (int i = 0; i < occurrences; ++i) {
      const uint8_t cn[] = {0x06, 0x03, 0x55, 0x04, 0x03, 0x0C, static_cast<uint8_t>(name.size())};
      t.insert(t.end(), cn, cn + sizeof cn);
      std::string n = i == occurrences - 1 ? name : "Other CA";
      t.insert(t.end(), n.begin(), n.end());
      t.push_back(0x30);
    }
    return t;
  };
  struct Case {
    int occurrences;
    const char* name;
    const wchar_t* expected;
  } cases[] = {{11, "Korvanta Signer", L"Korvanta Signer"},
               {10, "Korvanta Signer", L""},
               {12, "X", L"Other CA"}};
  for (const auto& c : cases) {
    ImageSpec s;
    auto bytes = BuildImage(s);
    auto t = table(c.occurrences, c.name);
    uint32_t at = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), t.begin(), t.end());
    scanner_test::Put32(bytes, 0x40 + 24 + 96 + 8 * 4, at);
    scanner_test::Put32(bytes, 0x40 + 24 + 96 + 8 * 4 + 4, static_cast<uint32_t>(t.size()));
    cPE pe;
    ASSERT_TRUE(pe.GetPE32FromFile(Write(bytes), 0));
    bool has = false;
    std::vector<uint8_t> raw;
    EXPECT_EQ(pe.GetSignatureName(has, raw), c.expected) << c.occurrences;
    EXPECT_TRUE(has);
  }
  // A table that claims more bytes than the file holds is not read.
  auto bytes = BuildImage(ImageSpec{});
  scanner_test::Put32(bytes, 0x40 + 24 + 96 + 32, 0x300);
  scanner_test::Put32(bytes, 0x40 + 24 + 96 + 36, 0x7FFFFFFF);
  cPE pe;
  ASSERT_TRUE(pe.GetPE32FromFile(Write(bytes), 0));
  bool has = true;
  std::vector<uint8_t> raw;
  EXPECT_EQ(pe.GetSignatureName(has, raw), L"");
  EXPECT_FALSE(has);
}

TEST_F(PEAnalyserTest, SectionDataFromFileAndFromBytes) {
  ImageSpec s;
  s.sections[0].data = {0xDE, 0xAD};
  auto bytes = BuildImage(s);
  cPE pe;
  ASSERT_TRUE(pe.GetPE32FromFile(Write(bytes), 0));
  EXPECT_EQ(pe.GetSectionString(0).substr(0, 4), L"DEAD");
  EXPECT_EQ(pe.GetSectionString(0).size(), 0x400u);
  EXPECT_EQ(pe.GetSectionString(1), L"");
  // From bytes alone the section must lie wholly inside them.
  ASSERT_TRUE(pe.GetPE32(0, bytes, false));
  std::vector<uint8_t> data;
  EXPECT_FALSE(pe.GetSectionData(0, data));  // ends on the last byte: upper bound - start < size
  bytes.push_back(0);
  ASSERT_TRUE(pe.GetPE32(0, bytes, false));
  EXPECT_TRUE(pe.GetSectionData(0, data));
  EXPECT_EQ(data.size(), 0x200u);
}

// The shipped list in the data item's stored form (the loose PESigs.dat made
// by the build) names a real installer.
TEST_F(PEAnalyserTest, ShippedPackerListNamesAnNsisInstaller) {
  basHelper::Bytes stored = testing_support::ReadAll(scanner_test::DataFixture("PESigs.dat"));
  std::wstring text;
  ASSERT_TRUE(basHelper2::UnpackDataBlobToText(stored, text));
  cPE pe;
  pe.LoadPESigsFromText(text);
  EXPECT_GT(pe.PackerSignatures().size(), 20u);
  ASSERT_TRUE(pe.GetPE32FromFile(scanner_test::DataFixture("nsis-setup.exe"), 0));
  bool unknown = false;
  EXPECT_NE(pe.Identify(unknown).find(L"Nullsoft"), std::wstring::npos);
  // A mingw program is neither packed nor an installer.
  ASSERT_TRUE(pe.GetPE32FromFile(scanner_test::PEFixture("hello64.exe"), 0));
  EXPECT_EQ(pe.Identify(unknown), L"");
}

// Without a file beside the program, LoadPESigs reads the program's built-in
// item (this test program carries the shipped list as its resource).
TEST_F(PEAnalyserTest, PackerListComesFromTheBuiltInItem) {
  cPE pe;
  pe.LoadPESigs();
  ASSERT_GT(pe.PackerSignatures().size(), 20u);
  EXPECT_FALSE(pe.PackerSignatures().front().Name.empty());
  ASSERT_TRUE(pe.GetPE32FromFile(scanner_test::DataFixture("nsis-setup.exe"), 0));
  bool unknown = false;
  EXPECT_NE(pe.Identify(unknown).find(L"Nullsoft"), std::wstring::npos);
}

}  // namespace
