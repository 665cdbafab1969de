// Content that common tools deliver (fixtures/unseen.sh, checked there with
// python3-pefile and Python's email parser) is looked at; where the scan
// decides not to look, the file is reported not fully scanned, never clean.
#include <filesystem>

#include "container_scan_test.h"
#include "foundation/text_codec.h"
#include "scanner/pe/pe_resource_module.h"
#include "scanner_test_util.h"

namespace {

class UnseenContentTest : public container_test::ContainerScanTest {
 protected:
  std::wstring PlaceUnseen(const std::wstring& fixture) {
    std::wstring to = folder_ / fixture;
    sctest::CopyFile(sctest::FixtureFile(L"unseen\\" + fixture), to);
    return to;
  }
  bool HasSkip(const std::wstring& text) const {
    for (const auto& n : scanner_->SkipNotes())
      if (n.message == text) return true;
    return false;
  }
};

TEST_F(UnseenContentTest, EachShapeFindsTheSampleOrSaysItDidNotLook) {
  scanner_->SetIncludePEResources(true);
  struct Case {
    const wchar_t* fixture;
    const wchar_t* inside;  // the hit's display path after the file's; null: no hit
    const wchar_t* skip;    // the note of what was not looked at; null: complete
  };
  const Case cases[] = {
      // The loader reads .rsrc from its pointer rounded down to 0x200.
      {L"odd_rsrc.dll", L"->资源:RCDATA_1", nullptr},
      {L"b64_text.eml", L"->邮件: parts->附件:", nullptr},
      {L"type_name.eml", L"->邮件: parts->附件:x.com", nullptr},
      {L"type_name_text.eml", L"->邮件: parts->附件:text.com", nullptr},
      {L"single_part.eml", L"->邮件:one part->附件:x.com", nullptr},
      {L"uuencoded.eml", L"->邮件: uu->附件:x.com", nullptr},
      // 12,000 types sharing one 65,535-character name are cut; the RCDATA
      // beside them is still read.
      {L"names_bomb_sample.dll", L"->资源:RCDATA_1", nullptr},
      {L"names_bomb.dll", nullptr, L"无法读取PE资源，未完整扫描。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.fixture));
    const std::wstring path = PlaceUnseen(c.fixture);
    ThreatScanResult r;
    const bool found = Scan(path, r);
    EXPECT_EQ(found, c.inside != nullptr);
    if (c.inside) {
      EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
      EXPECT_EQ(r.strFullPathInfo, path + c.inside);
    }
    EXPECT_EQ(scanner_->LastScanComplete(), c.skip == nullptr || found);
    if (c.skip && !found) {
      EXPECT_TRUE(HasSkip(c.skip));
    }
    EXPECT_TRUE(os::RemoveFolder(scanner_->UnpackFolder()));
  }
  // The sample beside the bomb is found as ever.
  ThreatScanResult r;
  EXPECT_TRUE(Scan(PlaceUnseen(L"evil.exe"), r));
}

TEST(ResourceNames, LongAndTooManyNamesAreCutNotCopied) {
  auto bytes = testing_support::ReadAll(sctest::FixtureFile(L"unseen\\names_bomb_sample.dll"));
  cPortablePEResourceModule module;
  ASSERT_TRUE(module.LoadBytes(bytes));
  EXPECT_TRUE(module.PartlyRead());
  std::vector<std::wstring> types;
  module.EnumTypes([&](const PEResourceId& t) {
    types.push_back(t.Text());
    return true;
  });
  EXPECT_EQ(types, std::vector<std::wstring>{L"10"});
  // Names up to the cap stay, and their tree is whole.
  struct Case {
    size_t types, chars;
    bool whole;
  };
  const Case cases[] = {{3, 1024, true}, {1, 1025, false}, {1200, 1000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.types) + " x " + std::to_string(c.chars));
    // root: c.types named entries, each leading to an empty directory of its
    // own (a directory met twice is a loop), all sharing one name.
    const uint32_t dirs = static_cast<uint32_t>(16 + 8 * c.types);
    const uint32_t name = static_cast<uint32_t>(dirs + 16 * c.types);
    std::vector<uint8_t> tree(name, 0);
    scanner_test::Put16(tree, 12, static_cast<uint32_t>(c.types));
    scanner_test::Put16(tree, name, static_cast<uint32_t>(c.chars));
    tree.resize(name + 2 + 2 * c.chars, 'N');
    for (size_t i = 0; i < c.types; ++i) {
      scanner_test::Put32(tree, 16 + 8 * i, 0x80000000u | name);
      scanner_test::Put32(tree, 16 + 8 * i + 4,
                          0x80000000u | static_cast<uint32_t>(dirs + 16 * i));
    }
    scanner_test::ImageSpec spec;
    spec.plus = true;
    spec.sections[0].name = ".rsrc";
    spec.sections[0].raw_size = spec.sections[0].virtual_size =
        static_cast<uint32_t>((tree.size() + 0x1FF) & ~size_t{0x1FF});
    spec.sections[0].data = tree;
    spec.directories[2][0] = 0x1000;
    spec.directories[2][1] = static_cast<uint32_t>(tree.size());
    cPortablePEResourceModule m;
    ASSERT_TRUE(m.LoadBytes(scanner_test::BuildImage(spec)));
    EXPECT_EQ(m.PartlyRead(), !c.whole);
    size_t listed = 0;
    m.EnumTypes([&](const PEResourceId& t) {
      EXPECT_EQ(t.name.size(), c.chars);
      ++listed;
      return true;
    });
    // 1,000,000 characters hold 1,000 names of 1,000.
    EXPECT_EQ(listed, c.whole ? c.types : c.chars > 1024 ? 0 : 1000);
  }
}

}  // namespace
