// The task pane filled as the main window fills its pane: a special group at
// the top, the function groups with their links and icons, one collapsed, and
// the details group at the bottom; a label beside it names the last event.
#include <string>

#include "controls/image_list.h"
#include "controls/standard_controls.h"
#include "controls/taskpane/taskpane.h"
#include "demo_page.h"

void BuildPage_taskpane(DemoPage& page) {
  auto& icons = page.Make<controls::plixImageList>();
  icons.Create(*page.host, L"imlPane", 0, 0, 240, 240);
  icons.SetIconSizeX(16);
  icons.SetIconSizeY(16);
  icons.SetColourDepth(32);
  icons.Create();
  for (LPCWSTR id : {IDI_APPLICATION, IDI_WARNING, IDI_INFORMATION, IDI_ERROR})
    icons.AddFromHandle(LoadIconW(nullptr, id), IMAGE_ICON);

  auto& pane = page.Make<controls::isExplorerBar>();
  pane.Create(*page.host, L"exbFunctions", 0, 0, 3600, 6000);
  pane.DisableUpdates(true);
  pane.SetImageList(&icons);
  pane.AddSpecialGroup(L"Korvanta 防护中心");
  pane.AddItem(L"Special Group", L"status", L"系统状态：安全", 3);
  pane.AddItem(L"Special Group", L"update", L"升级病毒库", 1);
  pane.AddGroup(L"scan", L"病毒扫描");
  pane.AddItem(L"scan", L"full", L"全面扫描", 1);
  pane.AddItem(L"scan", L"quick", L"快速扫描", 3);
  pane.AddItem(L"scan", L"custom", L"自定义扫描路径并保存为常用任务", 1);
  pane.AddGroup(L"shield", L"实时防护");
  pane.AddItem(L"shield", L"on", L"开启实时防护", 2);
  pane.AddItem(L"shield", L"settings", L"防护设置", 3);
  pane.AddGroup(L"tools", L"系统工具");
  pane.AddItem(L"tools", L"quarantine", L"隔离区", 4);
  pane.ExpandGroup(L"tools", false);
  pane.AddDetailsGroup(L"详细信息", L"Korvanta", L"病毒库已是最新版本。");
  pane.DisableUpdates(false);
  pane.Refresh();

  struct Side : controls::UserControl {};
  auto& side = page.Make<Side>();
  side.Create(*page.host, L"ucEvents", 3600, 0, 5400, 6000);
  auto& label = page.Make<controls::Label>();
  label.Create(side, L"lblEvent", 240, 240, 4800, 300);
  label.SetBackStyle(0);
  label.SetAutoSize(true);
  label.SetCaption(L"任务窗格事件：");
  auto show = [&label](const std::wstring& text) { label.SetCaption(L"任务窗格事件：" + text); };
  page.kept.push_back(std::make_shared<Event<std::wstring, std::wstring>::Connection>(
      pane.ItemClick.Subscribe([show](std::wstring group, std::wstring item) {
        show(L"ItemClick " + group + L" " + item);
      })));
  page.kept.push_back(std::make_shared<Event<int32_t, bool&>::Connection>(
      pane.GroupClick.Subscribe([show](int32_t group, bool& expanded) {
        show(L"GroupClick " + std::to_wstring(group) + (expanded ? L" 展开" : L" 折叠"));
      })));
}
