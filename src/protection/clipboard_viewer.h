// cClipboardViewer: a window in the platform's clipboard viewer chain. The
// owner window's chain messages come in through the subclassing engine;
// every change of the clipboard raises ClipboardChanged and is passed on to
// the next viewer. Joining makes the platform report the content present at
// once. The viewer leaves the chain when it goes. Win32 only.
#pragma once
#include <windows.h>

#include "controls/subclass/msubclass.h"
#include "foundation/event.h"

class cClipboardViewer : public controls::ISubclass {
 public:
  cClipboardViewer() = default;
  ~cClipboardViewer() override;
  cClipboardViewer(const cClipboardViewer&) = delete;
  cClipboardViewer& operator=(const cClipboardViewer&) = delete;

  // Leaves the chain first; with a window, attaches to its chain messages
  // and joins the chain. A failed attach is raised to the caller.
  void InitClipboardChangeNotification(HWND hwnd);
  void StopClipboardChangeNotification();

  bool Joined() const { return joined_; }
  HWND NextViewer() const { return next_; }

  Event<> ClipboardChanged;

  controls::MsgResponseCode MsgResponse() override { return response_; }
  void SetMsgResponse(controls::MsgResponseCode value) override { response_ = value; }
  LRESULT WindowProc(HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  HWND owner_ = nullptr;
  HWND next_ = nullptr;
  bool joined_ = false;
  controls::MsgResponseCode response_ = controls::kResponseOwnNotCalled;
};
