// What the flat border paints, as data: the look state of a control from its
// flags, and the rings (two-colour rectangles) and lines each kind draws for a
// state. Portable; the Win32 side (controls/frames/flat_border.h) turns the roles
// into the current system colours and draws.
#pragma once
#include <cstdint>
#include <vector>

namespace controls {

// The control kinds the border knows.
enum FlatKindCode : int32_t {
  kFlatEdit = 0,
  kFlatCombo = 1,
  kFlatButton = 2,
  kFlatHScroll = 3,
};

// Look states: 0 resting, 1 hot (focus or pointer), 2 pressed or dropped down,
// 3 disabled.
struct FlatFlags {
  bool over = false;
  bool down = false;
  bool focused = false;
  bool disabled = false;
};
int32_t FlatState(int32_t kind, const FlatFlags& flags, bool dropped_down);

// The system colours the painters use (button face 0x8000000F, shadow
// 0x80000010, 3D highlight 0x80000014, window 0x80000005).
enum FlatColourRole : int32_t { kRoleFace, kRoleShadow, kRoleHighlight, kRoleWindow };
uint32_t RoleColour(FlatColourRole role);

struct FlatBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const FlatBox&) const = default;
};
FlatBox Inflate(FlatBox box, int by);

// One drawing step. A ring is Draw3DRect: the first colour from the
// bottom-left corner up the left side and along the top, the second (when the
// box has width) down the right side and back along the bottom. A line is a
// vertical one-pixel line from (left, top) to (left, bottom), exclusive.
struct FlatStep {
  enum What : int32_t { kRing, kLine } what = kRing;
  FlatBox box;
  FlatColourRole first = kRoleFace;
  FlatColourRole second = kRoleFace;
  bool operator==(const FlatStep&) const = default;
};

// The pixels of one Draw3DRect as (x, y, role) runs, for checks and drawing:
// the polyline's points in order, each run drawn as the platform's line does
// (end point excluded).
struct FlatSegment {
  int x1, y1, x2, y2;
  FlatColourRole colour;
  bool operator==(const FlatSegment&) const = default;
};
std::vector<FlatSegment> Draw3DRectSegments(const FlatBox& box, FlatColourRole first,
                                            FlatColourRole second);

// The steps for a kind in a state. rect is the control's rectangle in the
// surface painted on: for an edit field, its place in the parent's client
// area; for the others, their own client rectangle. thumb_cx is the system's
// horizontal thumb width (combo button), arrow_cx its scroll-arrow width.
std::vector<FlatStep> PlanFlatBorder(int32_t kind, int32_t state, const FlatBox& rect,
                                     int thumb_cx, int arrow_cx);

// An edit field gives up a 2-pixel ring on each side for its border.
FlatBox ShrinkForFlatEdit(const FlatBox& place);

}  // namespace controls
