// The update window's page: its controls placed on the page, an event log of
// a check that found nothing newer (detail lines hidden until "显示所有事件"
// is checked), one package in the package list and a download under way.
#include "controls/listview/listview.h"
#include "demo_page.h"
#include "windows/update/update_window.h"

void BuildPage_update_window(DemoPage& page) {
  auto& window = page.Make<frmUpdate>();
  window.LoadInto(page.form, *page.host);
  window.ShowStartTime();
  window.AddLog(L"正在创建下载文件名单", kUpdateLogInfo);
  window.AddLog(L"判断网络连接", kUpdateLogInfo);
  window.AddLog(L"网络连接成功", kUpdateLogInfo);
  window.AddLog(L"检测更新服务器：澄岚工坊更新服务器#1(电信)", kUpdateLogDetail);
  window.AddLog(L"更新服务器无法访问：澄岚工坊更新服务器#2(双线)", kUpdateLogWarning);
  window.AddLog(L"您当前使用的是最新版本", kUpdateLogInfo);
  if (auto* files = window.lvFiles()) {
    files->ItemAdd(0, L"KorvantaDB.zip", 0, 0);
    files->SetSubItemText(0, 1, L"1024");
    files->SetSubItemText(0, 2, L"病毒库");
    files->SetSubItemText(0, 3, L"1");
  }
  window.PackageDescriptions = {L"病毒库更新\\r\\n新增特征"};
  // A download under way: the bar and its labels.
  window.ShowDownload(0.42, L"使用时间：0小时0分钟12秒", L"剩余时间：0小时0分钟17秒", L"速度：35 k/s");
}
