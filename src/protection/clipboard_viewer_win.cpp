/*
 * Puts a window into the clipboard viewer chain by attaching its two chain messages to the
 * subclassing engine, then raises the event and relays to the next viewer; starting first runs the
 * stop path, so one object serves one window at a time.
 */
#include "protection/clipboard_viewer.h"

cClipboardViewer::~cClipboardViewer() { StopClipboardChangeNotification(); }

void cClipboardViewer::InitClipboardChangeNotification(HWND hwnd) {
  StopClipboardChangeNotification();
  owner_ = hwnd;
  if (!hwnd) return;
  MSubclass::AttachMessage(this, hwnd, WM_CHANGECBCHAIN);
  try {
    MSubclass::AttachMessage(this, hwnd, WM_DRAWCLIPBOARD);
  } catch (...) {
    MSubclass::DetachMessage(this, hwnd, WM_CHANGECBCHAIN);
    throw;
  }
  // Joined before the call: the platform sends the first change from inside it.
  joined_ = true;
  next_ = SetClipboardViewer(hwnd);
}

void cClipboardViewer::StopClipboardChangeNotification() {
  // joined_ is set only once both attaches have worked, so after a failed start there is nothing
  // to undo here.
  if (joined_ && owner_) {
    ChangeClipboardChain(owner_, next_);
    MSubclass::DetachMessage(this, owner_, WM_CHANGECBCHAIN);
    MSubclass::DetachMessage(this, owner_, WM_DRAWCLIPBOARD);
  }
  joined_ = false;
  next_ = nullptr;
}

LRESULT cClipboardViewer::WindowProc(HWND, UINT iMsg, WPARAM wParam, LPARAM lParam) {
  switch (iMsg) {
    case WM_DRAWCLIPBOARD:
      ClipboardChanged.Raise();
      if (next_) SendMessageW(next_, WM_DRAWCLIPBOARD, wParam, lParam);
      break;
    case WM_CHANGECBCHAIN:
      // wParam is the window that leaves and lParam the one after it; when our own neighbour
      // leaves, the link is mended here and the message goes no further.
      if (reinterpret_cast<HWND>(wParam) == next_)
        next_ = reinterpret_cast<HWND>(lParam);
      else if (next_)
        SendMessageW(next_, WM_CHANGECBCHAIN, wParam, lParam);
      break;
  }
  return 0;
}
