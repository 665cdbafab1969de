/*
 * Decides how a flat border looks without drawing it. FlatState turns a control's kind and flags
 * into a state number, and PlanFlatBorder turns kind, state and rectangle into a list of rings and
 * lines. The steps must be drawn in order, because later ones can cover pixels of earlier ones.
 * Colours stay roles until RoleColour maps them, and a box's right and bottom edges lie just
 * outside it.
 */
#include "controls/frames/flat_border_paint.h"

namespace controls {

// The states are 0 at rest, 1 focused or under the pointer, 2 pressed or dropped down, and 3
// disabled. The tests run from strongest to weakest, so an open combo with focus is 2. A button
// ignores focus, and a scroll bar knows only 0 and 1.
int32_t FlatState(int32_t kind, const FlatFlags& f, bool dropped_down) {
  switch (kind) {
    case kFlatEdit:
      if (f.disabled) return 3;
      return (f.focused || f.over) ? 1 : 0;
    case kFlatCombo:
      if (f.disabled) return 3;
      if (dropped_down) return 2;
      return (f.focused || f.over) ? 1 : 0;
    case kFlatButton:
      if (f.disabled) return 3;
      if (f.down) return 2;
      return f.over ? 1 : 0;
    case kFlatHScroll:
      return (f.focused || f.over) ? 1 : 0;
  }
  return 0;
}

uint32_t RoleColour(FlatColourRole role) {
  switch (role) {
    case kRoleFace: return 0x8000000F;
    case kRoleShadow: return 0x80000010;
    case kRoleHighlight: return 0x80000014;
    case kRoleWindow: return 0x80000005;
  }
  return 0x8000000F;
}

FlatBox Inflate(FlatBox b, int by) { return {b.left - by, b.top - by, b.right + by, b.bottom + by}; }

// Each segment starts where the one before ended, for line calls that leave out the end pixel. Box
// 0,0,10,5 runs 0,4 to 0,0 to 9,0 to 9,4 and back to 0,4, so each corner is painted once.
std::vector<FlatSegment> Draw3DRectSegments(const FlatBox& b, FlatColourRole first,
                                            FlatColourRole second) {
  std::vector<FlatSegment> out{{b.left, b.bottom - 1, b.left, b.top, first},
                               {b.left, b.top, b.right - 1, b.top, first}};
  if (b.left != b.right) {
    out.push_back({b.right - 1, b.top, b.right - 1, b.bottom - 1, second});
    out.push_back({b.right - 1, b.bottom - 1, b.left, b.bottom - 1, second});
  }
  return out;
}

namespace {

FlatStep Ring(FlatBox box, FlatColourRole first, FlatColourRole second) {
  return {FlatStep::kRing, box, first, second};
}
// A ring in the face colour wipes out the control's own edge.
FlatStep Flat(FlatBox box) { return Ring(box, kRoleFace, kRoleFace); }
FlatStep Raised(FlatBox box) { return Ring(box, kRoleHighlight, kRoleShadow); }
FlatStep Sunken(FlatBox box) { return Ring(box, kRoleShadow, kRoleHighlight); }

// The rings lie outside rect, in the space that ShrinkForFlatEdit frees.
void PlanEdit(int32_t state, const FlatBox& rect, std::vector<FlatStep>& out) {
  switch (state) {
    case 0: out.push_back(Flat(Inflate(rect, 2))); break;
    case 1: out.push_back(Sunken(Inflate(rect, 2))); break;
    case 3: out.push_back(Ring(Inflate(rect, 1), kRoleHighlight, kRoleHighlight)); break;
    default: break;  // 2: an edit field has no pressed look
  }
}

void PlanButton(int32_t state, const FlatBox& rect, std::vector<FlatStep>& out) {
  out.push_back(state == 1 ? Raised(rect) : state == 2 ? Sunken(rect) : Flat(rect));
  out.push_back(Flat(Inflate(rect, -1)));
  out.push_back(Flat(Inflate(rect, -2)));
}

void PlanCombo(int32_t state, const FlatBox& rect, int thumb_cx, std::vector<FlatStep>& out) {
  out.push_back((state == 1 || state == 2) ? Sunken(rect) : Flat(rect));
  FlatBox second = Inflate(rect, -1);
  out.push_back(state == 3 ? Ring(second, kRoleHighlight, kRoleHighlight) : Flat(second));
  FlatBox button = Inflate(rect, -2);
  // The drop-down button is measured from the right: rect 0,0,100,22 with thumb_cx 17 gives
  // 81,2,98,20.
  button.left = button.right - thumb_cx;
  out.push_back(Flat(button));
  button = Inflate(button, -1);
  out.push_back(Flat(button));
  switch (state) {
    case 0: {
      FlatBox b = button;
      b.top -= 1;
      b.bottom += 1;
      out.push_back(Ring(b, kRoleHighlight, kRoleHighlight));
      out.push_back({FlatStep::kLine, {b.left - 1, b.top, b.left - 1, b.bottom}, kRoleWindow,
                     kRoleWindow});
      break;
    }
    case 1: {
      FlatBox b = button;
      b.top -= 1;
      b.bottom += 1;
      b.right += 1;
      out.push_back(Raised(b));
      break;
    }
    case 2: {
      FlatBox b = button;
      b.left -= 1;
      b.top -= 2;
      // Ends on the same box as state 1, 82,2,98,20 in the example above, but sunken.
      b = {b.left + 1, b.top + 1, b.right + 1, b.bottom + 1};
      out.push_back(Sunken(b));
      break;
    }
    default: break;
  }
}

void PlanScroll(int32_t state, const FlatBox& rect, int arrow_cx, std::vector<FlatStep>& out) {
  FlatBox inner;
  if (state == 0) {
    out.push_back(Flat(rect));
    out.push_back(Ring(Inflate(rect, -1), kRoleHighlight, kRoleHighlight));
    inner = Inflate(rect, -2);
  } else {
    out.push_back(Sunken(rect));
    out.push_back(Flat(Inflate(rect, -1)));
    inner = Inflate(rect, -1);
  }
  const FlatBox left{inner.left, inner.top, arrow_cx, inner.bottom};
  // The added 2 or 1 undoes the inset of inner, so both states start the arrow at the same x:
  // width 100 and arrow_cx 17 give 83 either way.
  const FlatBox right{inner.right - arrow_cx + (state == 0 ? 2 : 1), inner.top, inner.right,
                      inner.bottom};
  for (const FlatBox& box : {left, right}) {
    out.push_back(Flat(box));
    out.push_back(state == 0 ? Flat(Inflate(box, -1)) : Raised(Inflate(box, -1)));
  }
}

}  // namespace

std::vector<FlatStep> PlanFlatBorder(int32_t kind, int32_t state, const FlatBox& rect,
                                     int thumb_cx, int arrow_cx) {
  std::vector<FlatStep> out;
  switch (kind) {
    case kFlatEdit: PlanEdit(state, rect, out); break;
    case kFlatCombo: PlanCombo(state, rect, thumb_cx, out); break;
    case kFlatButton: PlanButton(state, rect, out); break;
    case kFlatHScroll: PlanScroll(state, rect, arrow_cx, out); break;
    default: break;
  }
  return out;
}

// Inflating the result by 2 gives p back, which puts the ring of states 0 and 1 on the old
// outline.
FlatBox ShrinkForFlatEdit(const FlatBox& p) {
  return {p.left + 2, p.top + 2, p.right - 2, p.bottom - 2};
}

}  // namespace controls
