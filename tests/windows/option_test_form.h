// A shown form for the option controls' tests: a top-level window sized in
// twips, with its control host, in the upper left of the screen; message
// boxes the controls open are answered through dialog_driver.
#pragma once
#include <windows.h>

#include <string>

#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "controls/modal_dialog_driver.h"
#include "startup/command_line.h"
#include "support/gui_support.h"

struct OptionTestForm {
  testing_support::TestWindow window;
  controls::ControlHost host;

  OptionTestForm(float width_twips, float height_twips)
      : window({}, L"Korvanta windows - options", WS_POPUP | WS_BORDER | WS_CLIPCHILDREN,
               static_cast<int>(width_twips / controls::TwipsPerPixelX()) + 2,
               static_cast<int>(height_twips / controls::TwipsPerPixelY()) + 2),
        host(window.hwnd()) {
    SetWindowPos(window.hwnd(), HWND_TOPMOST, 20, 20, 0, 0, SWP_NOSIZE);
  }
  HWND hwnd() const { return window.hwnd(); }
};

// What a message box of the program showed, and the button the test pressed.
struct BoxAnswer {
  std::wstring text;
  bool shown = false;
};

// Answers the next box titled with the program's title by pressing the
// button while the call opens it; the box's text is kept in answer.
template <typename Call>
void AnswerBox(int button, BoxAnswer& answer, Call call) {
  const std::wstring title = basDefender::GetAppTitle();
  dialog_driver::ModalDriver driver([&] {
    HWND box = dialog_driver::DialogTitled(title);
    if (!box) return false;
    answer.shown = true;
    answer.text = dialog_driver::ItemText(box, 0xFFFF);
    dialog_driver::Press(box, button);
    return true;
  });
  call();
  testing_support::PumpUntil([] { return dialog_driver::ThreadDialogs().empty(); });
}
