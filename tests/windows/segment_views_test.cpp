// The segments the analysis page keeps of a file (views into one copy of its
// bytes) for programs mingw made and joined, and the save names it offers
// for names that come from the file.
#include "windows/analysis/segment_views.h"

#include <gtest/gtest.h>

#include "scanner/pe/pe_analyser.h"
#include "support/test_support.h"

namespace {

using analysis_segments::ListSegments;
using analysis_segments::SafeFileName;
using Bytes = std::vector<uint8_t>;

std::wstring SegmentFixture(const std::wstring& name) {
  return testing_support::FixtureDir("windows") + L"analysis_views\\" + name;
}

Bytes View(const analysis_segments::SegmentList& list, size_t n) {
  return Bytes(list.Data(n), list.Data(n) + list.Size(n));
}

TEST(SegmentViews, JoinedProgramsAreViewsOfOneCopy) {
  cPE pe;
  const auto list = ListSegments(pe, SegmentFixture(L"aba.exe"));
  ASSERT_EQ(list.segments.size(), 3u);
  const Bytes a = testing_support::ReadAll(SegmentFixture(L"a.exe"));
  EXPECT_EQ(View(list, 1), a);
  EXPECT_EQ(View(list, 2), testing_support::ReadAll(SegmentFixture(L"b.exe")));
  EXPECT_EQ(View(list, 3), a);
  EXPECT_EQ(list.bytes->size(), testing_support::ReadAll(SegmentFixture(L"aba.exe")).size());
  EXPECT_EQ(list.Data(4), nullptr);

  // A plain program and a file that is gone hold no segments, whatever the
  // analyser cut before.
  EXPECT_TRUE(ListSegments(pe, SegmentFixture(L"a.exe")).segments.empty());
  ListSegments(pe, SegmentFixture(L"ab.exe"));
  EXPECT_TRUE(ListSegments(pe, SegmentFixture(L"missing.exe")).segments.empty());
}

TEST(SegmentViews, SaveNamesNameOneFile) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"101.RCDATA", L"101.RCDATA"},
      {L"..\\..\\x.KVDATA", L".._.._x.KVDATA"},
      {L"a/b:c*d?e\"f<g>h|i", L"a_b_c_d_e_f_g_h_i"},
      {L"tab\there", L"tab_here"},
      {L"..", L"_"},
      {L"", L"_"},
      {L"样本.bin", L"样本.bin"},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(SafeFileName(name), safe);
}

}  // namespace
