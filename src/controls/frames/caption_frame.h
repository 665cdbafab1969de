// ucCaptionFrame: a group frame that holds standard windows as its children:
// an etched outline with the caption set into its top edge (none without a
// caption and border), and the WM_COMMAND of its children handed to Command,
// so a page reacts to buttons and lists inside frames as to its own.
//
//   controls::ucCaptionFrame frame;
//   frame.Create(form, nullptr, L"fraName", left, top, width, height);
//   frame.SetCaption(L"名称", font);
//   HWND box = CreateWindowExW(..., frame.hwnd(), ...);   // pixels inside the frame
//   frame.Command = [](WORD code, HWND child) { ... };
//
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "controls/base/standard_controls.h"

namespace controls {

class ucCaptionFrame : public PictureBox {
 public:
  std::function<void(WORD code, HWND child)> Command;

  // The caption and the font it is drawn in (the holder keeps the font).
  void SetCaption(const std::wstring& caption, HFONT font);
  const std::wstring& Caption() const { return caption_; }
  // Without a border the frame is a plain panel.
  void SetFrameBorder(bool on);
  // Pixels from the frame's top to where its content may start.
  int ContentTop() const;

 protected:
  void OnPaint(HDC dc) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  std::wstring caption_;
  HFONT font_ = nullptr;
  bool border_ = true;
};

}  // namespace controls
