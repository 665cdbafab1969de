// The busy animation's strip arithmetic and recolouring.
#include "controls/animation/wait_animation_frames.h"

#include <gtest/gtest.h>

namespace {

TEST(WaitAnimationFrames, FramesAdvanceAndWrapAfterSeven) {
  EXPECT_EQ(controls::NextWaitFrame(0), 1);  // the first tick shows frame 1
  EXPECT_EQ(controls::NextWaitFrame(6), 7);
  EXPECT_EQ(controls::NextWaitFrame(7), 0);
  // Frames lie 16 apart, so frame 7 starts at 7 x 16 = 112 and the idle picture follows at 128.
  EXPECT_EQ(controls::WaitFrameX(7), 112);
  EXPECT_EQ(controls::kWaitIdleX, 128);
}

TEST(WaitAnimationFrames, OnlyMagentaTakesTheBackground) {
  // 0xFFFF00FF is replaced as well, so the match ignores the top byte, while 0xFF00FE, one step
  // off, stays.
  std::vector<uint32_t> strip{0xFF00FF, 0x204080, 0xFF00FE, 0xFFFF00FF, 0xBEBEBE};
  controls::RecolourWaitStrip(strip, 0x00FF00);
  EXPECT_EQ(strip, (std::vector<uint32_t>{0x00FF00, 0x204080, 0xFF00FE, 0x00FF00, 0xBEBEBE}));
}

}  // namespace
