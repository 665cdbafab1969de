// A form with a 10-row list view (Chinese and ASCII cells) for the search and
// export dialog tests, and the helpers they share. Windows builds only.
#pragma once
#include <windows.h>

#include <algorithm>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/edit/key_filter.h"
#include "controls/listview/listview.h"
#include "support/gui_support.h"

namespace list_dialog_test {

inline const std::vector<std::vector<std::wstring>>& Rows() {
  static const std::vector<std::vector<std::wstring>> rows = {
      {L"系统文件.dll", L"C:\\Windows\\system32", L"安全"},
      {L"scan.exe", L"C:\\Tools", L"正在扫描"},
      {L"hosts", L"C:\\Windows\\drivers\\etc", L"安全"},
      {L"hosts.txt", L"D:\\备份", L"安全"},
      {L"木马样本.exe", L"D:\\scan\\样本", L"发现病毒"},
      {L"readme.txt", L"C:\\Tools", L"安全"},
      {L"a[1].htm", L"C:\\缓存", L"安全"},
      {L"病毒库.dat", L"C:\\Korvanta", L"已更新"},
      {L"Scan2.log", L"C:\\Korvanta\\日志", L"安全"},
      {L"x12,\"引号\".txt", L"E:\\", L"安全"},
  };
  return rows;
}

// The form stays hidden: the dialogs need an owner, not its pixels.
struct ListForm {
  testing_support::TestWindow form{{}, L"Korvanta list", WS_POPUP | WS_BORDER, 520, 300, false};
  controls::ControlHost host{form.hwnd()};
  std::unique_ptr<controls::ucListView> lv = std::make_unique<controls::ucListView>();
  ListForm() {
    lv->Create(host, L"lvSource", 0, 0, 7500, 4000);
    lv->Initialize();
    lv->SetViewMode(1);
    lv->SetCheckBoxes(true);
    lv->SetFullRowSelect(true);
    lv->SetMultiSelect(true);
    lv->ColumnAdd(0, L"名称 (共10)", 120);
    lv->ColumnAdd(1, L"路径", 150, 0);
    lv->ColumnAdd(2, L"状态", 80, 2);
    int32_t i = 0;
    for (const auto& row : Rows()) {
      lv->ItemAdd(i, row[0]);
      lv->SetSubItemText(i, 1, row[1]);
      lv->SetSubItemText(i, 2, row[2]);
      ++i;
    }
    lv->SetItemSelected(-1, false);
  }
  std::vector<int32_t> Selected() const {
    std::vector<int32_t> rows;
    for (int32_t r = 0; r < lv->Count(); ++r)
      if (lv->ItemSelected(r)) rows.push_back(r);
    return rows;
  }
  std::vector<int32_t> Checked() const {
    std::vector<int32_t> rows;
    for (int32_t r = 0; r < lv->Count(); ++r)
      if (lv->ItemChecked(r)) rows.push_back(r);
    return rows;
  }
};

// Pumps through the program's own loop steps (keys to dialog navigation
// first, as the program does) until done() or the time-out; answers done().
inline bool PumpProgramUntil(const std::function<bool()>& done, DWORD timeout_ms = 10000) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return done();
    // Looked at again at least every 20 ms: a state may change with no message here.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)),
                              QS_ALLINPUT);
    controls::ProcessWaitingMessages();
  }
  return true;
}

inline void SetText(HWND window, const std::wstring& text) {
  SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}
inline void SetTick(HWND box, bool on) {
  SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}
// A button pressed as by the keyboard: the parent hears BN_CLICKED.
inline void Press(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

// Runs a step on each tick of a thread timer while a modal loop of the test's
// thread runs, until it answers true; after the give-up time every window in
// `ends` still open is closed, so a failing test ends instead of hanging.
class ModalSteps {
 public:
  ModalSteps(std::function<bool()> step, std::function<std::vector<HWND>()> ends,
             DWORD give_up_ms = 30000)
      : step_(std::move(step)), ends_(std::move(ends)), deadline_(GetTickCount64() + give_up_ms) {
    current() = this;
    timer_ = SetTimer(nullptr, 0, 25, Tick);
  }
  ~ModalSteps() {
    if (timer_) KillTimer(nullptr, timer_);
    current() = nullptr;
  }
  bool done() const { return done_; }
  bool gave_up() const { return gave_up_; }

 private:
  static ModalSteps*& current() {
    static ModalSteps* steps = nullptr;
    return steps;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    ModalSteps* s = current();
    if (!s || s->done_ || s->running_) return;
    s->running_ = true;
    if (s->step_()) {
      s->done_ = true;
    } else if (GetTickCount64() > s->deadline_) {
      s->gave_up_ = true;
      s->done_ = true;
      for (HWND w : s->ends_())
        if (w && IsWindow(w)) PostMessageW(w, WM_CLOSE, 0, 0);
    }
    s->running_ = false;
  }
  std::function<bool()> step_;
  std::function<std::vector<HWND>()> ends_;
  ULONGLONG deadline_;
  UINT_PTR timer_ = 0;
  bool running_ = false, done_ = false, gave_up_ = false;
};

}  // namespace list_dialog_test
