// The tab control's page: the flat look (CoolTabs 1) with Tahoma 9 as the
// windows save it, more tabs than fit (scroll arrows), and a label placed in
// the display area that names the chosen tab.
#include <string>

#include "controls/base/standard_controls.h"
#include "controls/tabs/tab_control.h"
#include "demo_page.h"

void BuildPage_tabItems(DemoPage& page) {
  controls::PropertyBag stored;
  stored.WriteLong(L"CoolTabs", 1, 0);
  auto& tabs = page.Make<controls::ucTabControl>();
  tabs.Create(*page.host, L"tabItems", 240, 240, 5400, 2400, &stored);
  for (const wchar_t* text : {L"常规", L"扫描设置", L"高级选项", L"隔离区", L"历史记录", L"排除列表",
                              L"关于"})
    tabs.AddTab(text);
  tabs.SelectTab(1, true);
  auto& page_label = page.Make<controls::PictureBox>();
  page_label.Create(page.form, nullptr, L"picPage", tabs.ClientLeft() + 60, tabs.ClientTop() + 60,
                    tabs.ClientWidth() - 120, tabs.ClientHeight() - 120);
  page_label.SetBorderStyle(0);
  SetWindowPos(page_label.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  auto& caption = page.Make<controls::Label>();
  caption.Create(page_label, L"lblPage", 120, 120, 5000, 300);
  caption.SetAutoSize(true);
  caption.SetCaption(L"当前页：常规");
  auto& click = page.Make<Event<int32_t>::Connection>();
  click = tabs.TabClick.Subscribe(
      [&tabs, &caption](int32_t tab) { caption.SetCaption(L"当前页：" + tabs.TabText(tab)); });
}
