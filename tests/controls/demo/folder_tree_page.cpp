// The folder tree as the scan pages use it: the computer's drives with check
// boxes, a drive ticked, a node of the host's own, and the selected path and
// the last event shown beside it.
#include <string>

#include "controls/base/standard_controls.h"
#include "controls/tree/folder_tree.h"
#include "demo_page.h"

namespace {

// Shows a folder tree on the left and, on the right, two labels that follow it. InitProperties
// builds everything in one pass: the title, the tree with its extra node and ticks, the labels,
// and last the subscriptions. From then on the tree's events drive the labels, through handlers
// that capture this control.
class ucFolderTreeSample : public controls::UserControl {
 protected:
  void InitProperties() override {
    lblTitle.Create(*this, L"lblTitle", 120, 120, 8000, 400);
    lblTitle.SetBackStyle(0);
    lblTitle.SetAutoSize(true);
    controls::FontDescription bold = Font().Description();
    bold.Size = 11;
    bold.Bold = true;
    lblTitle.SetFont(bold);
    lblTitle.SetCaption(L"选择扫描目标（勾选要扫描的文件夹）");

    fvTargets.Create(*Host(), L"fvTargets", 120, 600, 5400, 5200, nullptr, this);
    fvTargets.Initialize(L"");
    fvTargets.SetCheckBoxes(true);
    fvTargets.SetAutoCheckChildren(true);
    // The last argument is the node's key, by which GetKeyNode finds it again below to tick it.
    fvTargets.AddNode(fvTargets.RootNode(), nullptr, L"内存中的程序", 0, -2, -2, L"/Memory");
    fvTargets.SetPath(L"C:\\windows");
    fvTargets.SetNodeChecked(fvTargets.GetKeyNode(L"C:\\windows\\"), true);
    fvTargets.SetNodeChecked(fvTargets.GetKeyNode(L"/Memory"), true);

    lblPath.Create(*this, L"lblPath", 5700, 600, 3200, 300);
    lblPath.SetBackStyle(0);
    lblPath.SetAutoSize(true);
    lblEvent.Create(*this, L"lblEvent", 5700, 1000, 3200, 300);
    lblEvent.SetBackStyle(0);
    lblEvent.SetAutoSize(true);
    // Called by hand because SetPath ran before the subscription below, so no event has filled
    // this label yet.
    ShowPath();
    lblEvent.SetCaption(L"事件：无");
    // The handler ignores the path it is passed and reads Path() again, so the first display and
    // later ones share one route.
    after_ = fvTargets.ChangeAfter.Subscribe([this](const std::wstring&) { ShowPath(); });
    check_ = fvTargets.NodeCheck.Subscribe([this](HTREEITEM node) {
      lblEvent.SetCaption(L"勾选：" + fvTargets.GetNodeKey(node));
    });
    refresh_ = fvTargets.RequireRefresh.Subscribe([this] { lblEvent.SetCaption(L"请求刷新"); });
  }

 private:
  void ShowPath() { lblPath.SetCaption(L"当前路径：" + fvTargets.Path()); }

  controls::Label lblTitle, lblPath, lblEvent;
  controls::ucFolderView fvTargets;
  // Declared after the labels and the tree, so the connections are destroyed before the controls
  // their handlers use.
  Event<const std::wstring&>::Connection after_;
  Event<HTREEITEM>::Connection check_;
  Event<>::Connection refresh_;
};

}  // namespace

// 9000 x 6000 twips covers the form's whole client area.
void BuildPage_folder_tree(DemoPage& page) {
  page.Make<ucFolderTreeSample>().Create(*page.host, L"ucFolderTreeSample", 0, 0, 9000, 6000);
}
