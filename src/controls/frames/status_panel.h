// ucStatus: a panel (5250 x 1785 twips) on the program's splash logo with the
// product title, a busy animation (controls/animation/wait_animation.h) and one line of
// status text, shown while a window loads or works: SetStatus, Play, Pause.
// Its pointer is the hourglass.
#pragma once
#include <string>

#include "controls/animation/wait_animation.h"
#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"

namespace controls {

class ucStatus : public UserControl {
 public:
  void SetStatus(const std::wstring& text);
  void Play() { fwStart.PlayWait(); }
  void Pause() { fwStart.StopWait(); }
  ucBusyWait& Animation() { return fwStart; }
  Label& StatusLabel() { return lblStatus; }
  Label& TitleLabel() { return lblTitle; }

 protected:
  void InitProperties() override { Build(); }
  void ReadProperties(const PropertyBag&) override { Build(); }

 private:
  void Build();
  Label lblTitle, lblStatus;
  ucBusyWait fwStart;
};

}  // namespace controls

namespace basHelper {
// The splash logo: the program's picture resource "SPLASHLOGO" of type "P",
// read once; empty when it cannot be read.
const controls::PictureRef& SplashLogoPicture();
}  // namespace basHelper
