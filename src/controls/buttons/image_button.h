// ucImageButton: a small picture button with a title beside the picture (the
// main window's header has two). The title is drawn on the control's retained
// surface in the pixel rectangle (36, 8)-(100, 24), clipped, never wrapped; a
// click on the control or on its picture raises one Click. The pointer is the
// program's hand cursor.
//
//   ucImageButton ib;  ib.Create(host, L"ibHelp", left, top, 1095, 495);
//   ib.SetLogo(picture); ib.SetTitle(L"帮助"); ib.Click.Subscribe(...);
#pragma once
#include <string>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"

namespace controls {

class ucImageButton : public UserControl {
 public:
  // Replaces the drawing with the new title.
  void SetTitle(const std::wstring& title);
  const PictureRef& Logo() const { return imgLogo.Picture(); }
  void SetLogo(const PictureRef& picture);
  void SetBackColor(uint32_t colour);
  // The picture child (its window takes the clicks on the picture).
  PictureBox& LogoBox() { return imgLogo; }

 protected:
  void InitProperties() override { Build(); }
  void ReadProperties(const PropertyBag&) override { Build(); }

 private:
  void Build();
  PictureBox imgLogo;
  Event<>::Connection logo_click_;
};

}  // namespace controls
