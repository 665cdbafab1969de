// The value maths of the animated picture control, apart from its window: the
// stretch modes with their scale factors and control sizes, frame display
// times, and flipping a rectangle of a DIB in place (mirroring).
#pragma once
#include <cstdint>

namespace anigif {

// Stretch modes (the control's Stretch property).
enum AniGifStretchCode : int32_t {
  kStretchClip = 0,      // scale 1; the control shrinks to the canvas, never grows
  kStretchFit = 1,       // one scale for both axes, the control takes the fitted size
  kStretchFill = 2,      // each axis its own scale; the control keeps its size
  kStretchShrink = 3,    // as fit, but never enlarged
  kStretchAutoSize = 4,  // scale 1; the control takes the canvas size
};

// Mirroring (bit 0 horizontal, bit 1 vertical). The pending mark says frames
// 2..n are still in file orientation because they were decoded later.
enum AniGifMirrorCode : int32_t {
  kMirrorNone = 0,
  kMirrorHorizontal = 1,
  kMirrorVertical = 2,
  kMirrorBoth = 3,
  kMirrorPending = 0x20,
};

struct AniGifScale {
  float ScaleX = 1.0f;
  float ScaleY = 1.0f;
  int32_t Width = 0;  // the control's size after resizing, pixels
  int32_t Height = 0;
};

// Nearest integer, halves to the even neighbour.
int32_t RoundHalfEven(double value);

// Scale factors and control size for a control of width x height pixels
// showing a canvas of canvasWidth x canvasHeight. An empty canvas or an
// unknown mode leaves scale 1 and the size as it is.
AniGifScale ComputeScale(int32_t stretch, int32_t width, int32_t height, int32_t canvasWidth,
                         int32_t canvasHeight);

// How long a frame shows: its delay, but never less than the smallest delay.
inline int32_t FrameDisplayTime(int32_t delay, int32_t minFrameDelay) {
  return delay >= minFrameDelay ? delay : minFrameDelay;
}

// Flips the rectangle (x, y, width, height; y counted from the top) of a DIB
// of 1, 8 or 24 bits per pixel in place: left-right and/or top-bottom. rows is
// the DIB's height; bottomUp as a DIB with a positive height stores it.
// Rectangles outside the bits are cut to them.
void FlipRect(uint8_t* bits, int32_t bitsPerPixel, int32_t dibWidth, int32_t rows, bool bottomUp,
              int32_t x, int32_t y, int32_t width, int32_t height, bool horizontal,
              bool vertical);

}  // namespace anigif
