// The list search dialog's page: a list of six files, and the dialog opened on
// it once the page is shown, with the last keyword "病毒" in its box.
#include "demo_button_panel.h"
#include "list_dialogs_page.h"
#include "windows/export/dialog_rules.h"
#include "windows/export/search_dialog.h"

void BuildPage_search_dialog(DemoPage& page) {
  controls::ucListView& lv = MakeDemoList(page);
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"panOpen", 0, 0, 15, 15);
  panel.Post([&lv, form = page.form] {
    basHelper::SearchText() = L"病毒";
    basHelper::SearchListItems(lv, form, false, L"");
  });
  page.kept.push_back(std::shared_ptr<void>(nullptr, [&lv](void*) {
    SearchDialog().Unload();
    basHelper::ForgetSearchedList(&lv);
  }));
}
