// The folder tree's key rules and key collection, natively.
#include <gtest/gtest.h>

#include "controls/tree/folder_tree_keys.h"

namespace ft = controls::folder_tree;

namespace {

// Checks the folder tree's key functions and its two lookup containers with literal strings and
// numbers, creating no window. The string tests pass a key or path straight to one function and
// compare the result, so their lines stand alone. The container tests build a local object and
// change it step by step, so each expectation there depends on the calls above it. No test leaves
// state behind for another.
struct ParentCase {
  const wchar_t* key;
  const wchar_t* parent;
};

TEST(FolderTreeKeys, ParentFolderKeyFollowsTheKeyRule) {
  // Each pair is a key and the parent expected for it. Without a final separator, C:\Windows still
  // gives C:\, while a "/" key such as /Memory/Boot is its own parent despite the second slash.
  const ParentCase cases[] = {
      {L"C:\\Windows\\System32\\", L"C:\\Windows\\"},
      {L"C:\\Windows\\", L"C:\\"},
      {L"C:\\", L"C:\\"},  // a drive is its own: nothing above it is unticked
      {L"/Memory", L"/Memory"},
      {L"/Memory/Boot", L"/Memory/Boot"},
      {L"C:\\Windows", L"C:\\"},
      {L"   ", L""},
      {L"", L""},
      {L"\\\\server\\share\\dir\\", L"\\\\server\\share\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(ft::ParentFolderKey(c.key), c.parent) << c.key;
}

TEST(FolderTreeKeys, ChildKeysEndWithTheSeparatorAndARootWithoutOneGetsIt) {
  EXPECT_EQ(ft::ChildKey(L"C:\\", L"Windows"), L"C:\\Windows\\");
  EXPECT_EQ(ft::ChildKey(L"C:\\data", L"a"), L"C:\\data\\a\\");
  EXPECT_EQ(ft::ChildKey(L"C:\\data\\", L"한글"), L"C:\\data\\한글\\");
}

TEST(FolderTreeKeys, MirrorReplacementIgnoresCaseAndKeepsTheRest) {
  EXPECT_EQ(ft::ReplaceIgnoringCase(L"C:\\Mirror\\A\\", L"c:\\mirror\\", L"C:\\Src\\"),
            L"C:\\Src\\A\\");
  EXPECT_EQ(ft::ReplaceIgnoringCase(L"x\\ab\\AB\\", L"ab", L"c"), L"x\\c\\c\\");
  EXPECT_EQ(ft::ReplaceIgnoringCase(L"C:\\other\\", L"C:\\mirror\\", L"C:\\src\\"),
            L"C:\\other\\");
  // An empty search text must count as no match, leaving the input whole.
  EXPECT_EQ(ft::ReplaceIgnoringCase(L"abc", L"", L"z"), L"abc");
}

TEST(FolderTreeKeys, PathPrefixesEndAtEachSeparatorWithOrWithoutTheLastOne) {
  const std::vector<std::wstring> expected{L"C:\\", L"C:\\Windows\\", L"C:\\Windows\\System32\\"};
  EXPECT_EQ(ft::PathPrefixes(L"C:\\Windows\\System32"), expected);
  EXPECT_EQ(ft::PathPrefixes(L"C:\\Windows\\System32\\"), expected);
  EXPECT_EQ(ft::PathPrefixes(L""), std::vector<std::wstring>{L"\\"});
}

TEST(FolderTreeKeys, DrivesSitAtTheirLetterNumber) {
  // Bit n stands for the nth letter after A. Bits 0, 2, 3 and 25 give A, C, D and Z, and C keeps
  // number 2 although it is second in the list.
  const auto drives = ft::DriveKeys((1u << 0) | (1u << 2) | (1u << 3) | (1u << 25));
  ASSERT_EQ(drives.size(), 4u);
  EXPECT_EQ(drives[0], (std::pair<int, std::wstring>{0, L"A:\\"}));
  EXPECT_EQ(drives[1], (std::pair<int, std::wstring>{2, L"C:\\"}));
  EXPECT_EQ(drives[2], (std::pair<int, std::wstring>{3, L"D:\\"}));
  EXPECT_EQ(drives[3], (std::pair<int, std::wstring>{25, L"Z:\\"}));
  EXPECT_TRUE(ft::DriveKeys(0).empty());
}

TEST(FolderTreeKeys, KeyCollectionIgnoresCaseRefusesDuplicatesAndCountsFromOne) {
  ft::KeyCollection keys;
  EXPECT_TRUE(keys.Add(L"C:\\Windows\\", 11));
  EXPECT_TRUE(keys.Add(L"C:\\Привет\\", 12));
  EXPECT_TRUE(keys.Add(L"/Memory", 13));
  EXPECT_FALSE(keys.Add(L"c:\\WINDOWS\\", 99));
  EXPECT_FALSE(keys.Add(L"C:\\привет\\", 99));
  EXPECT_EQ(keys.Count(), 3u);
  EXPECT_EQ(keys.Find(L"c:\\windows\\"), 11u);
  EXPECT_EQ(keys.Find(L"/MEMORY"), 13u);
  // The final separator is part of the key, so this is a miss, reported as handle 0.
  EXPECT_EQ(keys.Find(L"C:\\Windows"), 0u);
  EXPECT_EQ(keys.At(1), std::optional<ft::NodeHandle>(11));
  EXPECT_EQ(keys.At(3), std::optional<ft::NodeHandle>(13));
  EXPECT_FALSE(keys.At(0));
  EXPECT_FALSE(keys.At(4));
  keys.Clear();
  EXPECT_EQ(keys.Find(L"/Memory"), 0u);
  // Clear has to forget the keys too, or this would be refused as a duplicate.
  EXPECT_TRUE(keys.Add(L"/Memory", 14));
}

TEST(FolderTreeKeys, NodeTableLeavesGapsEmptyAndAnswersNothingOutside) {
  ft::NodeTable table;
  table.Resize(4);
  table.Set(0, 5, L"A:\\");
  table.Set(3, 7, L"D:\\");
  EXPECT_EQ(table.Entry(1)->node, 0u);
  EXPECT_TRUE(table.Entry(1)->key.empty());
  // Resize(4) made entries 0 to 3, so the appended one gets index 4.
  EXPECT_EQ(table.Append(9, L"D:\\x\\"), 4u);
  EXPECT_EQ(table.Entry(4)->key, L"D:\\x\\");
  EXPECT_EQ(table.Entry(-1), nullptr);
  EXPECT_EQ(table.Entry(5), nullptr);
}

}  // namespace
