// The program-wide hand pointer for link-like controls: the system's hand
// cursor (cursor 32649) as a picture, loaded once; controls show it as their
// custom mouse pointer (99).
#pragma once
#include "controls/base/surface.h"
#include "controls/images/picture.h"

namespace basHelper {

// Loads the system hand cursor into the program-wide picture (once).
void LoadHandCursor();
// The hand cursor picture; empty when the system has none. Loads it first
// when nobody has.
const controls::PictureRef& HandCursor();
// Mouse pointer 99 with the hand cursor as its icon.
void SetHandCursor(controls::Surface& control);

}  // namespace basHelper
