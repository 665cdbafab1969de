/*
 * Keeps the latest export request in one shared record and counts the calls; the two names passed
 * are not used.
 */
#include "controls/listview/listview_services.h"

namespace basHelper {

namespace {
ExportRequest g_last;
}

void ShowExportDialog(controls::ucListView& list, HWND owner, bool modal, const std::wstring&,
                      const std::wstring&) {
  g_last.list = &list;
  g_last.owner = owner;
  g_last.modal = modal;
  ++g_last.count;
}

const ExportRequest& LastExportRequest() { return g_last; }

}  // namespace basHelper
