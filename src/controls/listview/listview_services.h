// What the list view calls in parts of the program not built yet: the export
// window. The stand-in records the request and opens nothing; the export
// window replaces it behind the same name.
#pragma once
#include <windows.h>

#include <string>

namespace controls {
class ucListView;
}

namespace basHelper {

// Opens the export window for the list (owner, modal, XML root and item names).
void ShowExportDialog(controls::ucListView& list, HWND owner, bool modal,
                      const std::wstring& root_name, const std::wstring& item_name);

// The last request the stand-in received (for the tests of the list's menu).
struct ExportRequest {
  controls::ucListView* list = nullptr;
  HWND owner = nullptr;
  bool modal = false;
  int count = 0;
};
const ExportRequest& LastExportRequest();

}  // namespace basHelper
