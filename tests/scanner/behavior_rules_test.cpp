/*
 * Exercises the heuristic rule store end to end: a rule set built in memory is serialized, written
 * to the rule file path, loaded back, and judged by readiness and by its deciphered texts. The
 * loaded set is state shared by the whole process, so the fixture gives each test a temporary base
 * folder and empties the set afterwards. The last test loads a fixture rule file instead of a
 * generated one.
 */
#include "scanner/heuristic/behavior_rules.h"

#include <gtest/gtest.h>

#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "scanner_test_util.h"

namespace h = basProvocativeHeuristic;

namespace {

// Rule i carries its index in its description and weight, so a mixed-up order shows: rule 7 must
// read back as "规则.7". Both counts match their arrays here; a test wanting a mismatch changes them
// afterwards.
HeuristicRuleSet MakeSet(int rules, int names, const std::wstring& title = h::kRuleTitle) {
  HeuristicRuleSet s;
  s.Title = title;
  s.Version = L"1.2";
  s.UpdateDate = L"2024-06-01";
  s.MaxScore = 200;
  for (int i = 0; i < rules; ++i) {
    HeuristicRule r;
    r.Description = L"规则." + std::to_wstring(i);
    r.Weight = i;
    r.BehaviorFlags = 0x10000;
    HeuristicRuleItem item;
    item.Target = L"user32.dll";
    item.Patterns = {L"SetWindowsHookExA", L""};
    item.PatternCount = 2;
    r.Items = {item};
    r.ItemCount = 1;
    s.Rules.push_back(r);
  }
  s.RuleCount = rules;
  for (int i = 0; i < names; ++i) s.SectionNames.push_back({L".s" + std::to_wstring(i), L"x", {}});
  s.SectionNameCount = names;
  return s;
}

class RuleFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBaseFolder(dir_.path());
    os::MakeFolders(DataFolder());
  }
  void TearDown() override {
    // A load without a file keeps the previous set, so one left here could make the next test look
    // ready.
    h::SetRules({});
    SetBaseFolder(L"");
  }
  void Save(const std::vector<uint8_t>& b) { testing_support::WriteAll(h::GetRuleFilePath(), b); }
  testing_support::TempFolder dir_;
};

// Each failing case breaks one condition alone: 49 rules with 10 names, 50 rules with 9 names, or
// a title differing only in case. The contents must load even when the set is not ready.
TEST_F(RuleFileTest, EncipheredRoundTripAndReadiness) {
  struct Case {
    const char* what;
    HeuristicRuleSet set;
    bool ready;
  } cases[] = {
      {"50 rules, 10 names", MakeSet(50, 10), true},
      {"49 rules", MakeSet(49, 10), false},
      {"9 names", MakeSet(50, 9), false},
      {"title in other case", MakeSet(50, 10, L"korvanta provocative heuristic db"), false},
  };
  for (const auto& c : cases) {
    Save(h::SerializeRuleSet(c.set, true));
    h::LoadRules();
    EXPECT_EQ(h::IsReady(), c.ready) << c.what;
    const auto& r = h::Rules();
    // Stops the test before the fixed indexes below could run past a shorter array.
    ASSERT_EQ(r.Rules.size(), c.set.Rules.size());
    EXPECT_EQ(r.Rules[7].Description, L"规则.7");
    EXPECT_EQ(r.Rules[7].Items[0].Target, L"user32.dll");
    EXPECT_EQ(r.Rules[7].Items[0].Patterns[0], L"SetWindowsHookExA");
    EXPECT_EQ(r.Rules[7].Items[0].Patterns[1], L"");  // empty stays empty
    EXPECT_EQ(r.SectionNames[3].Name, L".s3");
    EXPECT_EQ(r.SectionNames[3].reserved_text, L"x");  // not enciphered, not deciphered
    EXPECT_EQ(r.MaxScore, 200);
  }
  // The stored texts are the cipher's hexadecimal form, not the plain names.
  auto bytes = h::SerializeRuleSet(MakeSet(50, 10), true);
  std::string raw(bytes.begin(), bytes.end());
  EXPECT_EQ(raw.find("SetWindowsHookExA"), std::string::npos);
  EXPECT_NE(raw.find("Korvanta Provocative Heuristic DB"), std::string::npos);
}

TEST_F(RuleFileTest, CountsBeyondTheirArraysStopDecipheringOnly) {
  auto set = MakeSet(50, 10);
  // The count claims 60 while the array ends at index 49; that last real rule must still come out
  // deciphered.
  set.RuleCount = 60;
  Save(h::SerializeRuleSet(set, true));
  h::LoadRules();
  EXPECT_TRUE(h::IsReady());
  EXPECT_EQ(h::Rules().Rules[49].Description, L"规则.49");
}

TEST_F(RuleFileTest, MissingFileKeepsTheLoadedSetAndLeftoversGo) {
  Save(h::SerializeRuleSet(MakeSet(50, 10), true));
  h::LoadRules();
  ASSERT_TRUE(h::IsReady());
  // With the file gone, the 50 rules seen below can only come from the first load.
  os::RemoveFile(h::GetRuleFilePath());
  const std::wstring leftover = DataFolder() + L"KorvantaBehaviorMatch.dat";
  testing_support::WriteAll(leftover, std::string("old"));
  testing_support::WriteAll(DataFolder() + L"KorvantaProvocativeHeuristic.dat", std::string("old"));
  h::LoadRules();
  EXPECT_TRUE(h::IsReady());
  EXPECT_EQ(h::Rules().RuleCount, 50);
  EXPECT_FALSE(os::FileExists(leftover));
  EXPECT_FALSE(os::FileExists(DataFolder() + L"KorvantaProvocativeHeuristic.dat"));
}

TEST_F(RuleFileTest, TruncatedFileIsNotReady) {
  auto bytes = h::SerializeRuleSet(MakeSet(50, 10), true);
  // The cuts run from an empty file to one lacking just its final byte.
  for (size_t cut : {size_t{0}, size_t{10}, bytes.size() / 2, bytes.size() - 1}) {
    Save(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    h::LoadRules();
    EXPECT_FALSE(h::IsReady()) << cut;
  }
}

TEST_F(RuleFileTest, ShippedRuleFileIsReady) {
  Save(testing_support::ReadAll(scanner_test::DataFixture("KorvantaCore.kph")));
  h::LoadRules();
  ASSERT_TRUE(h::IsReady());
  const auto& r = h::Rules();
  // A lower bound, so the fixture may gain rules without breaking the test.
  EXPECT_GE(r.RuleCount, 50);
  EXPECT_EQ(r.Rules[0].Description, L"Spy.KeyboardHook");
  EXPECT_EQ(r.Rules[0].Items[0].Target, L"user32.dll");
  EXPECT_EQ(r.SectionNames[0].Name, L".text");
  EXPECT_GT(r.MaxScore, 0);
}

}  // namespace
