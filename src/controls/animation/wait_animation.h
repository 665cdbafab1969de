// ucBusyWait: a 16 x 16-pixel busy animation (always 240 x 240 twips) that
// steps through the eight frames of the program's frame strip (bitmap
// resource "WAITSTRIP") on a frame timer, with the strip's magenta shown in
// BackColor. Keys: "AnimationSpeed" (ms per frame, 100), "BackColor" (pixel
// (1, 1) of picColor), "IsPlaying" (false; setting it starts nothing:
// PlayWait and StopWait drive the timer).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"

namespace controls {

class ucBusyWait : public UserControl {
 public:
  ~ucBusyWait() override;

  void PlayWait();
  void StopWait();
  int32_t AnimationSpeed() const { return speed_; }
  void SetAnimationSpeed(int32_t milliseconds);
  uint32_t BackColor() const { return back_; }
  void SetBackColor(uint32_t colour);
  bool IsPlaying() const { return playing_; }
  void SetIsPlaying(bool playing);

  // The frame shown last (0 also while idle) and whether the frame timer runs.
  int32_t FrameIndex() const { return index_; }
  bool TimerRunning() const { return tmrPlay.Enabled(); }
  // The visible 16 x 16 picture.
  PictureBox& Destination() { return picDestination; }

  void WriteProperties(PropertyBag& bag) const override;

 protected:
  void InitProperties() override;
  void ReadProperties(const PropertyBag& bag) override;
  void OnResize() override;

 private:
  void Build();
  void Recolour();
  void ShowFrame(int x);
  void Tick();

  PictureBox picDestination, picColor;
  HBITMAP original_ = nullptr;  // picOriginal: the strip as loaded
  HBITMAP source_ = nullptr;    // picSource: the strip in the background colour
  ControlTimer tmrPlay;
  Event<>::Connection tick_;
  int32_t index_ = 0;
  int32_t speed_ = 100;
  uint32_t back_ = 0;
  uint32_t sampled_ = 0;  // pixel (1, 1) of picColor: the default BackColor
  bool playing_ = false;
  bool sizing_ = false;
};

}  // namespace controls
