// Import and export listing over the platform's mapping (image-help under
// Wine) and the portable mapping: both must give the same lists and flags.
#include <gtest/gtest.h>

#include "scanner/pe/pe_analyser.h"
#include "scanner/pe/pe_image.h"
#include "../scanner_test_util.h"
#include "support/test_support.h"

using scanner_test::BuildImage;
using scanner_test::ImageSpec;
using scanner_test::Put16;
using scanner_test::Put32;
using scanner_test::SectionSpec;

namespace {

// One imported DLL as a test describes it; ImportImage turns it into a descriptor, a name and two
// thunk tables.
struct ImportModule {
  std::string name;
  std::vector<std::string> functions;  // "#5" imports ordinal 5
  bool bound = false;
};

// Byte o of the section data sits at RVA 0x1000 + o and at file offset 0x200 + o, so the tests can
// patch a field of the finished file at kRaw + o.
constexpr uint32_t kVA = 0x1000, kRaw = 0x200;

// One section at 0x1000 holding the import descriptors, then names and thunks.
std::vector<uint8_t> ImportImage(const std::vector<ImportModule>& modules, bool plus = false,
                                 size_t cut_to = 0) {
  std::vector<uint8_t> d;
  // The descriptors come first, 20 bytes each, with one more left zero to end the table: two
  // modules take 60 bytes. Names and thunks are appended behind them, so desc moves through the
  // front while d grows at its end.
  size_t desc = 0, after = 20 * (modules.size() + 1);
  d.resize(after);
  const size_t step = plus ? 8 : 4;
  for (const auto& m : modules) {
    size_t name = d.size();
    d.insert(d.end(), m.name.begin(), m.name.end());
    d.push_back(0);
    std::vector<uint64_t> thunks;
    for (const auto& f : m.functions) {
      if (f[0] == '#') {
        // The top bit of a thunk marks an import by ordinal: "#5" becomes 0x80000005 in a 32-bit
        // image and 0x8000000000000005 in a 64-bit one.
        thunks.push_back((plus ? (1ull << 63) : 0x80000000ull) | std::stoul(f.substr(1)));
        continue;
      }
      size_t hint = d.size();
      // The hint in front of the name; the listing gives it back in the ordinals list for a
      // function imported by name.
      Put16(d, hint, 0x11);
      d.insert(d.end(), f.begin(), f.end());
      d.push_back(0);
      thunks.push_back(kVA + hint);
    }
    // Appends one thunk table at the next multiple of 8 and returns its offset, for example 64
    // when the data ends at 61. With addresses set it writes 0x7FF00000, 0x7FF00010 and so on,
    // which lead to no name in the image.
    auto table = [&](bool addresses) {
      size_t at = (d.size() + 7) & ~size_t{7};
      d.resize(at);
      for (size_t i = 0; i < thunks.size(); ++i) {
        uint64_t v = addresses ? 0x7FF00000u + 16 * i : thunks[i];
        d.resize(d.size() + step);
        Put32(d, d.size() - step, static_cast<uint32_t>(v));
        if (plus) Put32(d, d.size() - 4, static_cast<uint32_t>(v >> 32));
      }
      // A zero entry ends the table; without it a reader would run on into whatever follows.
      d.resize(d.size() + step);
      return at;
    };
    size_t oft = table(false);
    size_t ft = table(m.bound);
    Put32(d, desc, kVA + static_cast<uint32_t>(oft));
    // A time stamp of 0xFFFFFFFF marks the module as bound, 0 as not bound.
    Put32(d, desc + 4, m.bound ? 0xFFFFFFFFu : 0);
    Put32(d, desc + 12, kVA + static_cast<uint32_t>(name));
    Put32(d, desc + 16, kVA + static_cast<uint32_t>(ft));
    desc += 20;
  }
  ImageSpec s;
  s.plus = plus;
  // Rounded up to a multiple of 0x200: 0x234 bytes of data give a section of 0x400.
  uint32_t size = static_cast<uint32_t>((d.size() + 0x1FF) & ~size_t{0x1FF});
  s.sections = {SectionSpec{".idata", kVA, size, kRaw, size, d}};
  s.directories[1][0] = kVA;
  s.directories[1][1] = static_cast<uint32_t>(after);
  auto bytes = BuildImage(s);
  if (cut_to) bytes.resize(cut_to);
  return bytes;
}

// An export directory of n functions, names for the first `names` of them.
std::vector<uint8_t> ExportImage(uint32_t n, uint32_t names, uint32_t bad_ordinal_at = UINT32_MAX) {
  // The 40 bytes of the directory are filled in last, once the offsets of the tables behind it are
  // known.
  std::vector<uint8_t> d(40);
  std::string module = "kvexp.dll";
  size_t name_at = d.size();
  d.insert(d.end(), module.begin(), module.end());
  d.push_back(0);
  size_t functions = d.size();
  d.resize(d.size() + 4 * n);
  size_t name_ptrs = d.size();
  d.resize(d.size() + 4 * names);
  size_t ordinals = d.size();
  d.resize(d.size() + 2 * names);
  for (uint32_t i = 0; i < names; ++i) {
    std::string f = "Fn" + std::to_string(i);
    // The address must be taken before the name is appended, because it is the current end of the
    // data.
    Put32(d, name_ptrs + 4 * i, kVA + static_cast<uint32_t>(d.size()));
    d.insert(d.end(), f.begin(), f.end());
    d.push_back(0);
    // Names point at the functions from the last one down, so a listing that paired name i with
    // function i would fail: five functions and three names give the indexes 4, 3 and 2. The bad
    // entry is n + 5, which is 11 for a table of 6.
    Put16(d, ordinals + 2 * i, i == bad_ordinal_at ? n + 5 : n - 1 - i);
  }
  Put32(d, 12, kVA + static_cast<uint32_t>(name_at));
  // The ordinal base: the function at index 0 has ordinal 1.
  Put32(d, 16, 1);
  Put32(d, 20, n);
  Put32(d, 24, names);
  Put32(d, 28, kVA + static_cast<uint32_t>(functions));
  Put32(d, 32, names ? kVA + static_cast<uint32_t>(name_ptrs) : 0);
  Put32(d, 36, names ? kVA + static_cast<uint32_t>(ordinals) : 0);
  ImageSpec s;
  uint32_t size = static_cast<uint32_t>((d.size() + 0x1FF) & ~size_t{0x1FF});
  s.sections = {SectionSpec{".edata", kVA, size, kRaw, size, d}};
  s.directories[0][0] = kVA;
  s.directories[0][1] = static_cast<uint32_t>(d.size());
  return BuildImage(s);
}

// What one module listing returned, together with the analyser's corruption state after it.
struct Imports {
  std::vector<std::wstring> modules;
  int32_t count = 0;
  bool malicious = false;
  bool corrupted = false;
};

class PEListingTest : public ::testing::TestWithParam<bool> {
 protected:
  // The analyser with the mapping under test (the parameter: portable).
  std::unique_ptr<cPE> Open(const std::wstring& file) {
    auto pe = std::make_unique<cPE>();
    if (GetParam()) pe->SetImageMap(std::make_unique<cPortablePEImageMap>());
    // A fatal assertion cannot be used in a function that returns a value, so a failed load is
    // recorded and the analyser is still handed back.
    EXPECT_TRUE(pe->LoadPE(file));
    return pe;
  }
  std::wstring Write(const std::vector<uint8_t>& b) {
    // The counter gives each image of a test its own file, so an earlier one that is still open is
    // not overwritten.
    std::wstring p = dir_ / (L"f" + std::to_wstring(n_++) + L".dll");
    testing_support::WriteAll(p, b);
    return p;
  }
  Imports ListModules(cPE& pe) {
    Imports r;
    pe.EnumerateImportedModules(0, r.modules, r.count, r.malicious);
    // Read after the enumeration, so that it includes damage found by the listing itself.
    r.corrupted = pe.IsCorrupted();
    return r;
  }
  testing_support::TempFolder dir_;
  int n_ = 0;
};

TEST_P(PEListingTest, ModulesFunctionsOrdinalsAndBoundImports) {
  for (bool plus : {false, true}) {
    auto file = Write(ImportImage({{"kernel32.dll", {"CreateFileA", "#5", "ReadFile"}},
                                   {"user32.dll", {"MessageBoxA"}, true}},
                                  plus));
    auto pe = Open(file);
    auto m = ListModules(*pe);
    ASSERT_EQ(m.count, 2) << plus;
    EXPECT_EQ(m.modules, (std::vector<std::wstring>{L"kernel32.dll", L"user32.dll"}));
    EXPECT_FALSE(m.malicious);
    std::vector<std::wstring> fns;
    std::vector<int16_t> ords;
    int32_t n = 0;
    bool flag = false;
    // The module is found although the case differs from the stored name. The same lists are
    // passed to the later calls, which must replace their contents: after three functions here,
    // user32.dll has to give just one.
    pe->EnumerateImportedFunctions(L"KERNEL32.DLL", fns, ords, n, flag);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(fns, (std::vector<std::wstring>{L"CreateFileA", L"", L"ReadFile"}));
    EXPECT_EQ(ords, (std::vector<int16_t>{0x11, 5, 0x11}));
    // The bound module's address table holds addresses; the names come from OriginalFirstThunk.
    pe->EnumerateImportedFunctions(L"user32.dll", fns, ords, n, flag);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(fns[0], L"MessageBoxA");
    EXPECT_FALSE(flag);
    pe->EnumerateImportedFunctions(L"absent.dll", fns, ords, n, flag);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(pe->IsCorrupted());
  }
}

TEST_P(PEListingTest, TwoHundredModulesAreTooMany) {
  // 199 modules are still accepted; at 200 the image counts as corrupted, yet the full count is
  // returned and the malicious flag stays off. The modules all have the same name, so duplicates
  // must be counted separately.
  for (int count : {199, 200}) {
    std::vector<ImportModule> modules(static_cast<size_t>(count), ImportModule{"a.dll", {"F"}});
    auto pe = Open(Write(ImportImage(modules)));
    auto m = ListModules(*pe);
    EXPECT_EQ(m.count, count);
    EXPECT_EQ(m.corrupted, count == 200);
    EXPECT_FALSE(m.malicious);
  }
}

TEST_P(PEListingTest, TablesThatCannotBeFollowed) {
  // No import directory at all.
  {
    auto pe = Open(scanner_test::PEFixture("noimports64.dll"));
    auto m = ListModules(*pe);
    EXPECT_EQ(m.count, 0);
    EXPECT_TRUE(m.malicious);
    EXPECT_TRUE(m.corrupted);
  }
  // The descriptor table runs past the end of the file.
  {
    auto full = ImportImage({{"a.dll", {"F"}}, {"b.dll", {"G"}}});
    // The cut leaves 30 of the table's 60 bytes: the first descriptor is whole, the second is
    // broken off after 10 bytes. Even the whole one is not listed.
    auto pe = Open(Write(std::vector<uint8_t>(full.begin(), full.begin() + kRaw + 30)));
    auto m = ListModules(*pe);
    EXPECT_EQ(m.count, 0);
    EXPECT_TRUE(m.malicious);
    EXPECT_TRUE(m.corrupted);
  }
  // A module name longer than any linker writes is not followed (a table of
  // descriptors that all name one endless text would cost the file's length
  // for each of them).
  {
    auto pe = Open(Write(ImportImage({{std::string(5000, 'a') + ".dll", {"F"}}})));
    auto m = ListModules(*pe);
    // The module keeps its row, with an empty name, instead of being dropped.
    ASSERT_EQ(m.modules.size(), 1u);
    EXPECT_TRUE(m.modules[0].empty());
    EXPECT_TRUE(m.corrupted);
  }
  // A function imported by name with an empty name stops the listing there.
  {
    // The name is a single blank, which the listing has to treat as empty. F is counted, and G
    // behind it is not reached.
    auto pe = Open(Write(ImportImage({{"a.dll", {"F", " ", "G"}}})));
    std::vector<std::wstring> fns;
    std::vector<int16_t> ords;
    int32_t n = -1;
    bool flag = false;
    pe->EnumerateImportedFunctions(L"a.dll", fns, ords, n, flag);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(pe->IsCorrupted());
  }
  // A thunk array in no section.
  {
    auto b = ImportImage({{"a.dll", {"F"}}});
    // Both thunk addresses of the descriptor are replaced, at offsets 0 and 16, so neither table
    // can stand in for the other.
    Put32(b, kRaw + 0, 0x900000);
    Put32(b, kRaw + 16, 0x900000);
    auto pe = Open(Write(b));
    std::vector<std::wstring> fns;
    std::vector<int16_t> ords;
    int32_t n = 0;
    bool flag = false;
    pe->EnumerateImportedFunctions(L"a.dll", fns, ords, n, flag);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(pe->IsCorrupted());
  }
}

TEST_P(PEListingTest, ExportTables) {
  struct Case {
    // A bad_at of UINT32_MAX matches no name, so the ordinal indexes all stay within the table.
    uint32_t functions, names, bad_at;
    // The returned count and the number of rows are separate because a table of 2999 functions
    // still reports its count but gives no rows; 2998 is the largest size here that is listed.
    int32_t returned;
    size_t rows;
    bool malicious, abnormal;
  } cases[] = {
      {5, 3, UINT32_MAX, 5, 5, false, false},
      {2998, 0, UINT32_MAX, 2998, 2998, false, false},
      {2999, 0, UINT32_MAX, 2999, 0, true, true},
      {6, 3, 1, 6, 6, true, false},  // an ordinal index past the table
  };
  for (const auto& c : cases) {
    auto pe = Open(Write(ExportImage(c.functions, c.names, c.bad_at)));
    std::wstring name;
    std::vector<ExportRow> rows;
    int32_t n = 0;
    bool flag = false;
    pe->EnumerateExportedFunctions(name, rows, n, flag);
    EXPECT_EQ(name, L"kvexp.dll");
    EXPECT_EQ(n, c.returned) << c.functions;
    EXPECT_EQ(rows.size(), c.rows) << c.functions;
    EXPECT_EQ(flag, c.malicious) << c.functions;
    EXPECT_EQ(pe->IsAbnormalExport(), c.abnormal) << c.functions;
    // Corrupted and malicious agree in each of these cases, so one column serves both. The
    // abnormal flag is set just for the oversized table, not for the bad index.
    EXPECT_EQ(pe->IsCorrupted(), c.malicious) << c.functions;
    if (c.functions == 5) {
      EXPECT_EQ(rows[4][0], L"Fn0");  // name 0 points at ordinal index 4
      EXPECT_EQ(rows[4][2], L"0");
      EXPECT_EQ(rows[0][0], L"");
      EXPECT_EQ(rows[0][1], L"00001 (&H1)");
    }
  }
}

TEST_P(PEListingTest, MingwLibrariesAndPrograms) {
  // Ordinal 7 of kvlib is exported without a name and imported by ordinal.
  for (const char* dll : {"kvlib64.dll", "kvlib32.dll"}) {
    auto pe = Open(scanner_test::PEFixture(dll));
    std::wstring name;
    std::vector<ExportRow> rows;
    int32_t n = 0;
    bool flag = false;
    pe->EnumerateExportedFunctions(name, rows, n, flag);
    // This is the name stored in the export directory, not the name of the file that was opened.
    EXPECT_EQ(name, L"kvlib.dll");
    ASSERT_EQ(n, 7);
    EXPECT_EQ(rows[0][0], L"Alpha");
    EXPECT_EQ(rows[6][0], L"");
    EXPECT_EQ(rows[6][1], L"00007 (&H7)");
#ifdef _WIN32
    // The platform undecorates; the portable mapping keeps the stored name.
    if (!GetParam()) {
      EXPECT_NE(rows[2][0].find(L"Decorated(void)"), std::wstring::npos) << rows[2][0];
    } else {
      EXPECT_EQ(rows[2][0], L"?Decorated@@YAHXZ");
    }
#else
    EXPECT_EQ(rows[2][0], L"?Decorated@@YAHXZ");
#endif
    EXPECT_FALSE(flag);
  }
  for (const char* exe : {"useord64.exe", "useord32.exe"}) {
    auto pe = Open(scanner_test::PEFixture(exe));
    std::vector<std::wstring> fns;
    std::vector<int16_t> ords;
    int32_t n = 0;
    bool flag = false;
    pe->EnumerateImportedFunctions(L"kvlib.dll", fns, ords, n, flag);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(fns[0], L"Alpha");
    EXPECT_EQ(fns[1], L"");
    EXPECT_EQ(ords[1], 7);
  }
  // The bound copy lists what the original lists.
  auto names = [&](const char* file) {
    auto pe = Open(scanner_test::PEFixture(file));
    auto m = ListModules(*pe);
    std::vector<std::wstring> fns;
    std::vector<int16_t> ords;
    int32_t n = 0;
    bool flag = false;
    // An empty module list makes at() throw, which fails the test instead of reading past the end.
    pe->EnumerateImportedFunctions(m.modules.at(0), fns, ords, n, flag);
    return fns;
  };
  EXPECT_EQ(names("bound64.exe"), names("hello64.exe"));
  // Two empty lists would also compare equal above, so one of them is checked to hold something.
  EXPECT_FALSE(names("hello64.exe").empty());
}

INSTANTIATE_TEST_SUITE_P(Mappings, PEListingTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Portable" : "Platform"; });

}  // namespace
