// The program's message boxes opened on the test's thread while an Answers
// lives, read and answered in their modal loop as a user would: each text is
// kept in `asked`, a question is answered with the button `answer` names and
// a notice, which has no such button, with its OK.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/modal_dialog_driver.h"
#include "startup/command_line.h"

namespace box_answers {

// The text control of a plain system message box.
constexpr int kPlainText = 0xFFFF;

class Answers {
 public:
  // Boxes titled `title` (the program's title when empty) whose text sits in
  // the control `text_id`; other dialogs of the thread are left alone.
  explicit Answers(int answer_with = IDYES, std::wstring title = L"", int text_id = kPlainText)
      : answer(answer_with), title_(std::move(title)), text_id_(text_id) {}

  std::vector<std::wstring> asked;
  int answer;
  // Runs on each box while it is still open, before it is answered.
  std::function<void(const std::wstring& text)> seen;

 private:
  static bool Offers(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    return button && IsWindowVisible(button);
  }
  bool Step() {
    const std::wstring title = title_.empty() ? basDefender::GetAppTitle() : title_;
    for (HWND box : dialog_driver::ThreadDialogs()) {
      if (box == answered_ || !GetDlgItem(box, text_id_) || dialog_driver::WindowText(box) != title)
        continue;
      answered_ = box;
      const std::wstring text = dialog_driver::ItemText(box, text_id_);
      asked.push_back(text);
      if (seen) seen(text);
      dialog_driver::Press(box, Offers(box, answer) ? answer : IDOK);
    }
    return false;
  }

  std::wstring title_;
  int text_id_;
  HWND answered_ = nullptr;
  dialog_driver::ModalDriver driver_{[this] { return Step(); }, 25, 600000};
};

}  // namespace box_answers
