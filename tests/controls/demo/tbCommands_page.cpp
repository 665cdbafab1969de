// The toolbar's page: a flat list-style command bar with icons, a separator,
// a check button and both kinds of drop-down button, and a line that tells
// the last event.
#include <string>

#include "controls/base/standard_controls.h"
#include "controls/toolbar/toolbar.h"
#include "demo_page.h"

namespace {

// Builds a toolbar and a label inside one control; the toolbar's two events are subscribed last,
// and their handlers only rewrite the label with the button id and, for a drop-down, the
// coordinates as received.
class ucToolbarSample : public controls::UserControl {
 protected:
  void InitProperties() override {
    SetBackColor(0x8000000F);
    tbCommands.Create(*Host(), L"tbCommands", 0, 0, 9000, 600, nullptr, this);
    tbCommands.Initialize(16, true, true, false);
    // The order of these four icons matters: AddButton below picks them by index 0 to 3, and the
    // separator passes -1.
    for (LPCWSTR id : {IDI_APPLICATION, IDI_WARNING, IDI_INFORMATION, IDI_ERROR}) {
      HICON big = LoadIconW(nullptr, id);
      // LoadIconW returns a shared icon, which must not be destroyed; the 16 by 16 copy belongs to
      // this loop, which frees it once AddIcon returns.
      HICON small = static_cast<HICON>(CopyImage(big, IMAGE_ICON, 16, 16, 0));
      tbCommands.AddIcon(small);
      DestroyIcon(small);
    }
    tbCommands.AddButton(L"扫描", 0, L"开始扫描", controls::kToolbarButton, true);
    tbCommands.AddButton(L"", -1, L"", controls::kToolbarSeparator);
    tbCommands.AddButton(L"隔离", 1, L"隔离所选文件", controls::kToolbarCheck, true);
    tbCommands.AddButton(L"选项", 2, L"扫描选项", controls::kToolbarDropDown, true);
    tbCommands.AddButton(L"更多", 3, L"更多命令", controls::kToolbarWholeDropDown, true);
    // The check button is the third one added, counting the separator.
    tbCommands.SetButtonChecked(3, true);

    lblEvent.Create(*this, L"lblEvent", 240, 900, 8000, 300);
    lblEvent.SetBackStyle(0);
    lblEvent.SetAutoSize(true);
    lblEvent.SetCaption(L"工具栏事件：单击按钮或下拉箭头");
    links_[0] = tbCommands.ButtonClick.Subscribe(
        [this](int32_t id) { lblEvent.SetCaption(L"单击按钮 " + std::to_wstring(id)); });
    drop_ = tbCommands.ButtonDropDown.Subscribe([this](int32_t id, int32_t x, int32_t y) {
      lblEvent.SetCaption(L"下拉按钮 " + std::to_wstring(id) + L"：(" + std::to_wstring(x) +
                          L", " + std::to_wstring(y) + L")");
    });
  }

 private:
  controls::ucToolbar tbCommands;
  controls::Label lblEvent;
  // Declared after the toolbar and the label, the connections are destroyed before them, so the
  // handlers' targets outlive them.
  Event<int32_t>::Connection links_[1];
  Event<int32_t, int32_t, int32_t>::Connection drop_;
};

}  // namespace

void BuildPage_tbCommands(DemoPage& page) {
  page.Make<ucToolbarSample>().Create(*page.host, L"ucToolbarSample", 0, 0, 9000, 3000);
}
