// The AVI animation's clip sources and its play range.
#include "controls/animation/avi_animation_source.h"

#include <gtest/gtest.h>

namespace {

// Checks that a clip source is either a resource or a file, because setting one kind empties the
// other, and that the play range and the log texts come out exactly.
TEST(AviAnimationSource, EachSourceClearsTheOthers) {
  controls::AviClipSource s;
  EXPECT_FALSE(s.UsesResource());
  EXPECT_FALSE(s.UsesFile());
  s.SetResourceFileName(L"clips.dll");
  s.SetResourceId(101);
  s.SetFileName(L"C:\\clips\\scan.avi");
  EXPECT_EQ(s.resource_id, 0);
  EXPECT_EQ(s.resource_file_name, L"");
  EXPECT_TRUE(s.UsesFile());
  s.SetResourceId(101);
  EXPECT_EQ(s.file_name, L"");
  EXPECT_TRUE(s.UsesResource());
  s.SetFileName(L"x.avi");
  // Naming the library is enough to drop the file, even before an id is set.
  s.SetResourceFileName(L"clips.dll");
  EXPECT_EQ(s.file_name, L"");
  EXPECT_FALSE(s.UsesFile());
}

TEST(AviAnimationSource, PlayRangeAndLogTags) {
  // The start goes in the low word and the end in the high word, where -1 becomes 0xFFFF.
  EXPECT_EQ(controls::AviPlayRange(0, -1), static_cast<intptr_t>(0xFFFF0000u));
  EXPECT_EQ(controls::AviPlayRange(2, 5), static_cast<intptr_t>(0x00050002));
  EXPECT_EQ(controls::AviModuleFailedTag(L"m.dll"), L"Failed to load the resource library 'm.dll'");
  EXPECT_EQ(controls::AviResourceFailedTag(999), L"Failed to open the AVI from the resource 999");
  EXPECT_EQ(controls::AviFileFailedTag(L"a.avi"), L"Failed to open the file 'a.avi'");
}

}  // namespace
