#include "scanner/pe/pe_resources.h"

#include <gtest/gtest.h>

#include "../scanner_test_util.h"

namespace {

struct Raised {
  std::wstring type, name;
  std::vector<uint8_t> data;
};

struct Outcome {
  PEResourceList listed;
  std::vector<Raised> raised;
  bool stopped = false;
  std::wstring path, threat;
  int32_t stream_type = 3, index = 0;
};

// Enumerates with a listener that records every payload; cancel_at (1-based)
// stops the enumeration at that payload with a threat.
Outcome Enumerate(const std::string& fixture, bool get_data, size_t cancel_at = 0,
                  std::function<void()> inside = nullptr) {
  Outcome r;
  cPEResources enumerator;
  auto c = enumerator.FoundResource.Subscribe(
      [&](const std::wstring&, const std::wstring& type, const std::wstring& name,
          std::vector<uint8_t>& data, bool extract, bool& cancel, std::wstring& path,
          std::wstring& threat, int32_t& index, int32_t&, int32_t& stream_type, int32_t&, int32_t&,
          bool&, std::wstring&, int32_t&) {
        EXPECT_TRUE(extract);
        r.raised.push_back({type, name, data});
        if (inside) inside();
        if (r.raised.size() == cancel_at) {
          cancel = true;
          path = L"found";
          threat = L"Threat.X";
          index = 42;
          stream_type = 99;
        }
      });
  std::wstring sig;
  int32_t stream_index = 0, risks = 0, depth = 0, size = 0;
  bool skipped = false;
  r.stopped = enumerator.EnumResources(scanner_test::PEFixture(fixture), true, get_data, r.listed,
                                       r.path, r.threat, r.index, stream_index, r.stream_type,
                                       risks, depth, skipped, sig, size);
  return r;
}

std::vector<std::pair<std::wstring, std::wstring>> Pairs(const PEResourceList& l) {
  std::vector<std::pair<std::wstring, std::wstring>> out;
  for (const auto& i : l) out.emplace_back(i.ResType, i.ResName);
  return out;
}

using P = std::vector<std::pair<std::wstring, std::wstring>>;

// Icons, group icons, version and the named type "AVI" are passed over; an
// empty RCDATA is listed but not raised; RCDATA 101 is raised as "RCDATA".
TEST(PEResources, ListsAndRaisesPayloadResources) {
  Outcome r = Enumerate("resources64.exe", true);
  EXPECT_EQ(Pairs(r.listed), (P{{L"10", L"EMPTY"}, {L"10", L"101"}}));
  ASSERT_EQ(r.raised.size(), 1u);
  EXPECT_EQ(r.raised[0].type, L"RCDATA");
  EXPECT_EQ(r.raised[0].name, L"101");
  ASSERT_GE(r.raised[0].data.size(), 4u);
  EXPECT_EQ(std::string(r.raised[0].data.begin(), r.raised[0].data.begin() + 4), "PK\x03\x04");
  EXPECT_FALSE(r.stopped);

  Outcome quiet = Enumerate("resources64.exe", false);
  EXPECT_EQ(Pairs(quiet.listed), Pairs(r.listed));
  EXPECT_TRUE(quiet.raised.empty());

  EXPECT_TRUE(Enumerate("hello64.exe", true).listed.empty());
  EXPECT_TRUE(Enumerate("no-such-file.exe", true).listed.empty());
}

TEST(PEResources, OtherNamedTypesAreListed) {
  Outcome r = Enumerate("vid64.exe", true);
  EXPECT_EQ(Pairs(r.listed),
            (P{{L"VID", L"CLIP"}, {L"VID", L"MOVIE"}, {L"10", L"EMPTY"}, {L"10", L"101"}}));
  ASSERT_EQ(r.raised.size(), 3u);
  EXPECT_EQ(std::string(r.raised[0].data.begin(), r.raised[0].data.end()), "not a video");
}

// A listener's stop ends both enumerations; the caller gets the listener's
// results but keeps its own stream type.
TEST(PEResources, StopAtTheSecondPayload) {
  Outcome r = Enumerate("vid64.exe", true, 2);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(Pairs(r.listed), (P{{L"VID", L"CLIP"}, {L"VID", L"MOVIE"}}));
  EXPECT_EQ(r.path, L"found");
  EXPECT_EQ(r.threat, L"Threat.X");
  EXPECT_EQ(r.index, 42);
  EXPECT_EQ(r.stream_type, 3);
}

// A payload that is itself an executable with resources may be enumerated
// from inside the listener without breaking the outer enumeration.
TEST(PEResources, NestedEnumerationKeepsTheOuterOne) {
  size_t inner_listed = 0;
  Outcome r = Enumerate("vid64.exe", true, 0,
                        [&] { inner_listed += Enumerate("resources64.exe", true).listed.size(); });
  EXPECT_EQ(r.listed.size(), 4u);
  EXPECT_EQ(r.raised.size(), 3u);
  EXPECT_EQ(inner_listed, 6u);
}

}  // namespace
