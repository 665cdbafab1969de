/*
 * Replaces whole font descriptions and mirrors a source font into a follower's own.
 */
#include "controls/base/control_font.h"

namespace controls {

void ControlFont::SetDescription(const FontDescription& d) {
  if (d_ == d) return;
  d_ = d;
  FontChanged.Raise(L"");
}

void FontFollower::Follow(ControlFont* source) {
  // Cut first, so that the previous source can no longer overwrite own_.
  link_.Disconnect();
  source_ = source;
  if (!source) return;
  own_.SetDescription(source->Description());
  link_ = source->FontChanged.Subscribe(
      [this](const std::wstring&) { own_.SetDescription(source_->Description()); });
}

}  // namespace controls
