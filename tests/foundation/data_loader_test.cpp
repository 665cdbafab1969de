#include "foundation/data_loader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"

using testing_support::FixtureDir;
using testing_support::ReadAll;
using testing_support::WriteAll;

namespace {

// The item this test program carries as its own resource (see
// resources/tests/foundation_items.txt); the name starts with a digit, like
// the program's own items.
const std::wstring kItem = L"0F5E1C2D3B4A69788796A5B4C3D2E1F0";

std::wstring Fixture(const std::string& name) {
  return FixtureDir("foundation") + L"data_loader\\" + text::FromUtf8(name);
}

std::wstring AnsiText(const std::vector<uint8_t>& bytes) {
  return text::FromAnsi(std::string(bytes.begin(), bytes.end()));
}

// The stored form of a list source: its lines ended by CR LF.
std::wstring ItemText(const std::string& source) {
  auto bytes = ReadAll(testing_support::SourcePath(source));
  std::wstring utf = text::FromUtf8(std::string(bytes.begin(), bytes.end()));
  std::wstring out;
  for (wchar_t c : utf) {
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}

void RemoveFile(std::wstring path) {
#ifndef _WIN32
  for (auto& c : path)
    if (c == L'\\') c = L'/';
#endif
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(path), ec);
}

std::wstring ProgramFolder() {
  std::wstring p = os::ProgramFilePath();
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  return p.substr(0, p.find_last_of(L'\\') + 1);
}

TEST(DataLoaderTest, ItemsMadeByZlibAndRc4UnpackToTheirText) {
  const std::wstring list = AnsiText(ReadAll(Fixture("list.ansi")));
  ASSERT_GT(list.size(), 100000u);  // larger than the inflater's size hint
  for (const char* name : {"zlib_l1.kvi", "zlib_l9.kvi"}) {
    auto bytes = ReadAll(Fixture(name));
    std::wstring text;
    ASSERT_TRUE(basHelper2::UnpackDataBlobToText(bytes, text)) << name;
    EXPECT_EQ(text, list) << name;
  }
  auto small = ReadAll(Fixture("small.kvi"));
  std::wstring text;
  ASSERT_TRUE(basHelper2::UnpackDataBlobToText(small, text));
  EXPECT_EQ(text, L"端口|说明\r\n80|HTTP");
}

TEST(DataLoaderTest, KvpackItemsAreRawDeflateUnderTheBuiltInKey) {
  // Python's zlib inflated what kvpack made from list.txt ...
  EXPECT_EQ(ReadAll(Fixture("kvpack.unpacked")), ReadAll(Fixture("list.ansi")));
  // ... and so does the program.
  auto bytes = ReadAll(Fixture("kvpack.kvi"));
  ASSERT_TRUE(basHelper2::UnpackDataBlob(bytes));
  EXPECT_EQ(bytes, ReadAll(Fixture("list.ansi")));
}

TEST(DataLoaderTest, DamagedItemsFailWithTheErrorSet) {
  for (const char* name : {"wrong_key.kvi", "truncated.kvi", "bad_nlen.kvi", "reserved_type.kvi"}) {
    errors::ClearError();
    auto bytes = ReadAll(Fixture(name));
    std::wstring text = L"stale";
    EXPECT_FALSE(basHelper2::UnpackDataBlobToText(bytes, text)) << name;
    EXPECT_EQ(text, L"") << name;
    EXPECT_NE(errors::Current().number, 0) << name;
  }
  basHelper::Bytes empty;
  EXPECT_FALSE(basHelper2::UnpackDataBlob(empty));
}

TEST(DataLoaderTest, TheProgramsOwnItemUnpacksToItsSource) {
  auto bytes = basHelper::LoadDataFileOrResource(kItem, L"");
  ASSERT_FALSE(bytes.empty());
  std::wstring text;
  ASSERT_TRUE(basHelper2::UnpackDataBlobToText(bytes, text));
  EXPECT_EQ(text, ItemText("resources/tests/data_loader_item.txt"));
  // Resource names are looked up without regard to case.
  EXPECT_EQ(basHelper::ReadProgramResource(L"0f5e1c2d3b4a69788796a5b4c3d2e1f0", L"custom"),
            basHelper::ReadProgramResource(kItem, L"CUSTOM"));
}

TEST(DataLoaderTest, AMissingItemIsEmptyWithTheErrorSet) {
  errors::ClearError();
  EXPECT_TRUE(basHelper::LoadDataFileOrResource(L"KORVANTANOSUCHITEM", L"").empty());
  EXPECT_EQ(errors::Current().number, errors::kFileNotFound);
  EXPECT_TRUE(
      basHelper::LoadDataFileOrResource(L"KORVANTANOSUCHITEM", L"KorvantaNoSuchItem.dat").empty());
}

// Loose files beside the program take precedence over the resource.
class LooseFileTest : public ::testing::Test {
 protected:
  void TearDown() override { Clear(); }
  void Clear() {
    for (const auto& f : made_) RemoveFile(f);
    made_.clear();
  }
  void Put(const std::wstring& name, const std::string& content) {
    std::wstring path = name.find(L':') == std::wstring::npos ? ProgramFolder() + name : name;
    WriteAll(path, content);
    made_.push_back(path);
  }
  std::string Load(std::wstring_view file_name) {
    auto b = basHelper::LoadDataFileOrResource(kItem, file_name);
    return std::string(b.begin(), b.end());
  }
  std::string Resource() {
    auto b = basHelper::ReadProgramResource(kItem, L"CUSTOM");
    return std::string(b.begin(), b.end());
  }
  std::vector<std::wstring> made_;
};

TEST_F(LooseFileTest, CandidatesInOrder) {
  // Each row: the loose files present, and which one is used ("" the resource).
  struct Case {
    std::vector<std::wstring> present;
    std::wstring used;
  };
  const std::wstring named = L"KorvantaTestList.dat";
  const std::wstring dat = kItem + L".dat", dll = kItem + L".dll", bare = kItem;
  const Case cases[] = {
      {{}, L""},
      {{named, dat, dll, bare}, named},
      {{dat, dll, bare}, dat},  // the named file is absent
      {{dll, bare}, dll},
      {{bare}, bare},
  };
  for (const auto& c : cases) {
    for (const auto& f : c.present) Put(f, "loose " + text::ToUtf8(f));
    std::string expected = c.used.empty() ? Resource() : "loose " + text::ToUtf8(c.used);
    EXPECT_EQ(Load(named), expected) << text::ToUtf8(c.used);
    Clear();
  }
}

TEST_F(LooseFileTest, AnEmptyLooseFileOrNoFileNameMeansTheResource) {
  Put(L"KorvantaTestList.dat", "");  // exists, so it is the candidate; empty, so not read
  Put(kItem + L".dat", "loose dat");
  EXPECT_EQ(Load(L"KorvantaTestList.dat"), Resource());
  EXPECT_EQ(Load(L""), Resource());
  EXPECT_EQ(Load(L"KorvantaOtherList.dat"), "loose dat");
}

TEST_F(LooseFileTest, AFileNameWithADriveColonIsUsedAsItStands) {
  testing_support::TempFolder dir;
  if (dir.path().find(L':') == std::wstring::npos) GTEST_SKIP() << "no drive letters here";
  Put(dir / L"PESigs.dat", "elsewhere");
  EXPECT_EQ(Load(dir / L"PESigs.dat"), "elsewhere");
  // Missing there: the fall-backs are still looked for in the program folder.
  Put(kItem + L".dat", "loose dat");
  EXPECT_EQ(Load(dir / L"Missing.dat"), "loose dat");
}

}  // namespace
