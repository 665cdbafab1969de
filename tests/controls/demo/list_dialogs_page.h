// The list that the search and export dialog pages open their dialog on.
#pragma once
#include "controls/listview/listview.h"
#include "demo_page.h"

// Builds a filled report list on the page and returns a reference to it, so that a dialog page has
// something to search or export. The columns must exist before the rows, and each row is added
// with its first text before its other two cells are set. The "6" in the first heading is plain
// text and must be changed by hand with the rows.
inline controls::ucListView& MakeDemoList(DemoPage& page) {
  auto& lv = page.Make<controls::ucListView>();
  lv.Create(*page.host, L"lvItems", 120, 120, 8760, 5760);
  lv.Initialize();
  lv.SetViewMode(1);
  lv.SetCheckBoxes(true);
  lv.SetFullRowSelect(true);
  lv.SetMultiSelect(true);
  lv.ColumnAdd(0, L"文件名称 (共6)", 140);
  lv.ColumnAdd(1, L"路径", 190);
  lv.ColumnAdd(2, L"状态", 90);
  const wchar_t* rows[][3] = {{L"系统文件.dll", L"C:\\Windows\\system32", L"安全"},
                              {L"scan.exe", L"C:\\Tools", L"正在扫描"},
                              {L"木马样本.exe", L"D:\\样本", L"发现病毒"},
                              {L"readme.txt", L"C:\\Tools", L"安全"},
                              {L"病毒库.dat", L"C:\\Korvanta", L"已更新"},
                              {L"hosts", L"C:\\Windows\\drivers\\etc", L"安全"}};
  int32_t i = 0;
  for (const auto& row : rows) {
    lv.ItemAdd(i, row[0]);
    lv.SetSubItemText(i, 1, row[1]);
    lv.SetSubItemText(i, 2, row[2]);
    ++i;
  }
  return lv;
}
