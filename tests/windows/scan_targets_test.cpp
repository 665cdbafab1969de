// The targets text and the display names of target kinds and progress modes.
#include "windows/targets/scan_targets.h"

#include <gtest/gtest.h>

#include "windows/scan_names.h"

namespace {

using basDefender::TargetCollector;

// Checks the helpers that name scan settings and that read or build a targets text, in which
// entries are joined by "|". The search for pseudo-targets looks through the whole text, splitting
// takes it apart, and TargetCollector builds one from keys offered one at a time. Each test makes
// its own inputs, so none depends on another having run. Out-of-range codes are covered too: a
// kind falls back to the custom target's name, a speed to empty text.
TEST(ScanTargetNames, KindsAndSpeedsWithTheirEnds) {
  struct Case {
    std::wstring (*name)(int32_t);
    int32_t code;
    const wchar_t* text;
  } cases[] = {
      {basDefender::GetTargetKindName, 0, L"所有硬盘"},
      {basDefender::GetTargetKindName, 1, L"所有光盘"},
      {basDefender::GetTargetKindName, 2, L"可移动媒体"},
      {basDefender::GetTargetKindName, 3, L"我的文档"},
      {basDefender::GetTargetKindName, 4, L"内存"},
      {basDefender::GetTargetKindName, 5, L"系统区域"},
      {basDefender::GetTargetKindName, 6, L"注册表"},
      {basDefender::GetTargetKindName, 7, L"自定义目标"},
      {basDefender::GetTargetKindName, -1, L"自定义目标"},
      {basDefender::GetScanSpeedName, 0, L"较慢"},
      {basDefender::GetScanSpeedName, 1, L"标准"},
      {basDefender::GetScanSpeedName, 2, L"较快"},
      {basDefender::GetScanSpeedName, 3, L""},
      {basDefender::GetScanSpeedName, -1, L""},
      {basDefender::GetScanSpeedDescription, 0, L"较慢，资源占用低"},
      {basDefender::GetScanSpeedDescription, 1, L"标准，资源占用一般"},
      {basDefender::GetScanSpeedDescription, 2, L"较快，资源占用较高"},
      {basDefender::GetScanSpeedDescription, 3, L""},
      {basDefender::GetFinishActionName, 7, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.name(c.code), c.text) << c.code;
}

// The slash belongs to the match: "x/REGISTRYy" counts although it is no whole entry, while a
// folder named Memory does not.
TEST(ScanTargets, PseudoTargetsAreFoundAnywhereWithoutRegardToCase) {
  EXPECT_TRUE(basDefender::HasMemoryTarget(L"C:\\|/memory"));
  EXPECT_TRUE(basDefender::HasRegistryTarget(L"x/REGISTRYy"));
  EXPECT_TRUE(basDefender::HasSystemTarget(L"/System|D:\\"));
  EXPECT_FALSE(basDefender::HasMemoryTarget(L"C:\\Memory\\"));
  EXPECT_FALSE(basDefender::HasSystemTarget(L""));
}

TEST(ScanTargets, SplittingSkipsEmptyEntriesAndEntriesNoFolderCanHave) {
  using V = std::vector<std::wstring>;
  EXPECT_EQ(basDefender::SplitTargets(L"C:\\a\\||/Memory|", L"(t)"),
            (V{L"C:\\a\\", L"/Memory"}));
  EXPECT_EQ(basDefender::SplitTargets(L"|", L"(t)"), V{});
  // The carriage return rules out the whole first entry; the one after it still comes through.
  EXPECT_EQ(basDefender::SplitTargets(L"C:\\b\r\\|D:\\", L"(t)"), V{L"D:\\"});
  // An entry of 40000 characters is dropped whole, not cut short.
  EXPECT_EQ(basDefender::SplitTargets(std::wstring(40000, L'a') + L"|E:\\", L"(t)"), V{L"E:\\"});
}

// Order decides, since the first key kept wins: "C:\a\" is dropped after "C:\" because it starts
// with it, and equally after "C:\a\b\" because that one starts with "C:\a\".
TEST(ScanTargets, CollectedKeysDropWhatLeadsOrFollowsAKeptOneAndPseudoTargetsOnRequest) {
  struct Case {
    bool pseudo;
    std::vector<std::wstring> ticked;
    const wchar_t* text;
  } cases[] = {
      {false, {}, L""},
      {true, {L"C:\\", L"C:\\a\\", L"C:\\a\\b\\", L"/Memory"}, L"C:\\|/Memory"},
      {false, {L"C:\\", L"C:\\a\\", L"/Memory", L"/System"}, L"C:\\"},
      {false, {L"/Registry"}, L""},
      {true, {L"C:\\a\\", L"D:\\b\\", L"/System"}, L"C:\\a\\|D:\\b\\|/System"},
      // Compared exactly: another case is another key.
      {false, {L"C:\\a\\", L"c:\\a\\x\\"}, L"C:\\a\\|c:\\a\\x\\"},
      // A kept key that follows a later, shorter one still keeps it out.
      {false, {L"C:\\a\\b\\", L"C:\\a\\"}, L"C:\\a\\b\\"},
      {true, {L"/memory"}, L"/memory"},
      {false, {L"/memory"}, L"/memory"},  // only the exact pseudo-target keys are left out
  };
  for (const Case& c : cases) {
    // A fresh collector for each case, as kept keys would shut out later ones.
    TargetCollector collected(c.pseudo);
    for (const auto& key : c.ticked) collected.Offer(key);
    EXPECT_EQ(collected.Text(), c.text);
  }
}

}  // namespace
