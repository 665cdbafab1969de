// The program's message boxes opened on the test's thread while an Answers
// lives, read and answered in their modal loop as a user would: each text is
// kept in `asked` and what the box shows in `flags`; a box is answered with
// the next button of `next`, else with `answer`; a box without that button
// (a notice asked Yes) with its OK, else its No.
#pragma once
#include <windows.h>

#include <cstdint>
#include <deque>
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
  // Its buttons (MB_OK, MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL) and its icon
  // (MB_ICONQUESTION ...; none when it shows another).
  std::vector<int32_t> flags;
  std::deque<int> next;
  int answer;
  // Runs on each box while it is still open, before it is answered.
  std::function<void(const std::wstring& text)> seen;

 private:
  static bool Offers(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    return button && IsWindowVisible(button);
  }
  static BOOL CALLBACK FindIcon(HWND child, LPARAM found) {
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) return TRUE;
    *reinterpret_cast<HICON*>(found) = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    return FALSE;
  }
  static int32_t Shows(HWND box) {
    int32_t shown = Offers(box, IDYES) ? (Offers(box, IDCANCEL) ? MB_YESNOCANCEL : MB_YESNO)
                                       : (Offers(box, IDCANCEL) ? MB_OKCANCEL : MB_OK);
    HICON icon = nullptr;
    EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&icon));
    // The box shows the system's shared icons.
    const struct {
      LPCWSTR id;
      int32_t flag;
    } kinds[] = {{IDI_QUESTION, MB_ICONQUESTION},
                 {IDI_INFORMATION, MB_ICONINFORMATION},
                 {IDI_WARNING, MB_ICONWARNING},
                 {IDI_ERROR, MB_ICONERROR}};
    for (const auto& kind : kinds)
      if (icon && icon == LoadIconW(nullptr, kind.id)) shown |= kind.flag;
    return shown;
  }
  bool Step() {
    const std::wstring title = title_.empty() ? basDefender::GetAppTitle() : title_;
    for (HWND box : dialog_driver::ThreadDialogs()) {
      if (box == answered_ || !GetDlgItem(box, text_id_) || dialog_driver::WindowText(box) != title)
        continue;
      answered_ = box;
      const std::wstring text = dialog_driver::ItemText(box, text_id_);
      asked.push_back(text);
      flags.push_back(Shows(box));
      if (seen) seen(text);
      int button = answer;
      if (!next.empty()) {
        button = next.front();
        next.pop_front();
      }
      if (!Offers(box, button)) button = Offers(box, IDOK) ? IDOK : IDNO;
      dialog_driver::Press(box, button);
    }
    return false;
  }

  std::wstring title_;
  int text_id_;
  HWND answered_ = nullptr;
  dialog_driver::ModalDriver driver_{[this] { return Step(); }, 25, 600000};
};

}  // namespace box_answers
