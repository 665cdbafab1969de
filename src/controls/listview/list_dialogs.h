// The dialogs that a list view's menu and keys open (export, search) belong
// to the window layer, which sets them here at start-up; a list view made
// without them offers the commands but they do nothing. Win32.
#pragma once
#include <windows.h>

#include <functional>

namespace controls {
class ucListView;
}

namespace listview {

struct ListDialogs {
  // The list's rows exported through the export dialog owned by owner.
  std::function<void(controls::ucListView& list, HWND owner)> Export;
  // The search dialog opened on the list, marking its finds at closing.
  std::function<void(controls::ucListView& list, HWND owner)> Search;
  // The list goes away: an open search dialog lets it go.
  std::function<void(const controls::ucListView* list)> Forget;
};

ListDialogs& Dialogs();

}  // namespace listview
