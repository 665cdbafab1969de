// The update window's own message boxes ("智能更新"), read and answered in
// their modal loop: each notice is recorded and confirmed, each question
// recorded and answered Yes or No as the test says.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/dialogs/timed_message_box.h"
#include "controls/modal_dialog_driver.h"

namespace update_test {

class UpdateBoxes {
 public:
  explicit UpdateBoxes(std::function<bool(const std::wstring&)> answer =
                           [](const std::wstring&) { return false; })
      : answer_(std::move(answer)) {}

  std::vector<std::wstring> notices, questions;

 private:
  bool Step() {
    for (HWND box : dialog_driver::ThreadDialogs()) {
      if (box == answered_ || dialog_driver::WindowText(box) != L"智能更新") continue;
      answered_ = box;
      std::wstring text = dialog_driver::ItemText(box, modMsgBox::kTextControl);
      if (GetDlgItem(box, IDYES)) {
        questions.push_back(text);
        dialog_driver::Press(box, answer_(text) ? IDYES : IDNO);
      } else {
        // A notice that counts down says so below its text.
        const size_t countdown = text.find(L"\r\n 将于 ");
        if (countdown != std::wstring::npos) text.resize(countdown);
        notices.push_back(text);
        dialog_driver::Press(box, IDOK);
      }
    }
    return false;
  }

  std::function<bool(const std::wstring&)> answer_;
  HWND answered_ = nullptr;
  dialog_driver::ModalDriver driver_{[this] { return Step(); }, 25, 600000};
};

}  // namespace update_test
