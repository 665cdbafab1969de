// The list export dialog's page: a list of six files, and the dialog opened on
// it once the page is shown.
#include "demo_button_panel.h"
#include "list_dialogs_page.h"
#include "windows/export/export_dialog.h"

void BuildPage_export_dialog(DemoPage& page) {
  controls::ucListView& lv = MakeDemoList(page);
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"panOpen", 0, 0, 15, 15);
  panel.Post([&lv, form = page.form] { basHelper::ShowExportDialog(lv, form, false, L"", L""); });
  page.kept.push_back(std::shared_ptr<void>(nullptr, [](void*) {
    if (frmExport* open = ExportDialog()) open->Unload();
  }));
}
