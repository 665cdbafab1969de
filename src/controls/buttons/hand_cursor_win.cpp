#include "controls/buttons/hand_cursor.h"

namespace basHelper {

namespace {
controls::PictureRef hand_cursor;
bool hand_loaded = false;
}  // namespace

void LoadHandCursor() {
  hand_loaded = true;
  HCURSOR cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));  // IDC_HAND
  if (!cursor) return;
  // The picture owns what it holds: a copy of the shared system cursor.
  hand_cursor = {L"", mDeclares::IconToPicture(CopyIcon(cursor))};
}

const controls::PictureRef& HandCursor() {
  if (!hand_loaded) LoadHandCursor();
  return hand_cursor;
}

void SetHandCursor(controls::Surface& control) {
  control.SetMouseIcon(HandCursor());
  control.SetMousePointer(controls::kPointerCustom);
}

}  // namespace basHelper
