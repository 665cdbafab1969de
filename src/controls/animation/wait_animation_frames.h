// The busy animation's frame strip, as data: 16 x 16-pixel frames side by
// side, frames 0 to 7 the animation and the frame at x = 128 the idle picture,
// magenta (255, 0, 255) the background. Portable.
#pragma once
#include <cstdint>
#include <vector>

namespace controls {

constexpr int kWaitFrameSize = 16;
constexpr int kWaitFrames = 8;
constexpr int kWaitIdleX = 128;
constexpr uint32_t kWaitMagenta = 0xFF00FF;  // 0x00RRGGBB

// The frame after index (7 wraps to 0).
constexpr int32_t NextWaitFrame(int32_t index) { return (index + 1) % kWaitFrames; }
// Where a frame starts in the strip.
constexpr int WaitFrameX(int32_t index) { return index * kWaitFrameSize; }

// Every magenta pixel (0x00RRGGBB) becomes the background colour; the others
// stay as they are.
void RecolourWaitStrip(std::vector<uint32_t>& pixels, uint32_t background_rgb);

}  // namespace controls
