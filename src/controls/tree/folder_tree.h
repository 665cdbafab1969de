// ucFolderView: the drives of the computer, or the folders below one starting
// folder, as a tree that lists a folder's sub-folders on its first expansion.
// With check boxes it is the scan-target picker: the host ticks nodes by key,
// reads the ticked ones back, and adds nodes of its own for targets that are
// not folders (keys beginning "/").
//
//   ucFolderView tree;
//   tree.Create(host, L"fvTargets", left, top, width, height);
//   tree.Initialize(L"");            // the computer: one node per drive
//   tree.SetCheckBoxes(true); tree.SetAutoCheckChildren(true);
//   tree.SetPath(L"C:\\Windows");    // opens the tree down to it
//
// Every node's item data is its index in the node table, whose entry holds its
// key; drives sit at their letter number (A: 0 ... Z: 25). The root node has no
// key in a computer tree; in a folder tree it is entry 0 keyed by the folder
// as given. Paths, listings and names are UTF-16 throughout.
//
// Keys: the program's loop hands the tree Page Up ... Down arrow, raises
// RequireRefresh for RefreshKey (F5) once per press, and reports Ctrl+Tab to
// the container (ContainerKey, with the Shift flag) before dialog navigation.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <string>

#include "controls/base/control_host.h"
#include "controls/edit/key_filter.h"
#include "controls/subclass/subclass_thunk.h"
#include "controls/tree/folder_tree_keys.h"
#include "foundation/event.h"

namespace controls {

// Builds the shell's icon cache (the system image list a tree's drives and
// folders take their pictures from) on a thread of its own, once per
// process, so that the first tree made on the window thread finds it ready
// instead of building it there. A tree made before it is done waits for it
// as before. Any thread.
void WarmShellIcons();

class ucFolderView : public UserControl, public ISubclassThunkOwner {
 public:
  ucFolderView();
  ~ucFolderView() override;

  // Makes and fills the tree once; false when already done or when the tree
  // window cannot be made. Empty root: the computer; else that folder.
  bool Initialize(const std::wstring& strRootFolder);
  // Back to the just-made state (the host calls Initialize again).
  void Refresh();
  // Removes every node and forgets every key.
  void Clear();
  // Lists the sub-folders of sPath (the node's own key when empty) under hNode.
  void AddFolders(HTREEITEM hNode, const std::wstring& sPath);
  // A node of the host's own; lImage -2 shows the program's icon. 0 (logged,
  // nothing added) when the key is already used or the tree is absent.
  HTREEITEM AddNode(HTREEITEM hParent, HTREEITEM hInsertAfter, const std::wstring& sText,
                    int32_t lParam, int32_t lImage, int32_t lSelectedImage,
                    const std::wstring& strKey);
  void EnsureVisable(HTREEITEM hNode);
  HTREEITEM GetKeyNode(const std::wstring& strKey) const;
  // The node at 1-based position of the key collection; 0 (logged) outside it.
  HTREEITEM GetIndexNode(int32_t lIndex) const;
  // How many nodes the key collection holds (the last position GetIndexNode takes).
  int32_t KeyCount() const { return static_cast<int32_t>(keys_.Count()); }
  std::wstring GetNodeKey(HTREEITEM hNode) const;

  int32_t TreeBorderStyle() const;
  void SetTreeBorderStyle(int32_t style);
  bool TreeEnabled() const { return Enabled(); }
  void SetTreeEnabled(bool enabled);
  bool HasButtons() const { return has_buttons_; }
  void SetHasButtons(bool on);
  bool HasLines() const { return has_lines_; }
  void SetHasLines(bool on);
  bool HideSelection() const { return hide_selection_; }
  void SetHideSelection(bool on);
  bool SingleExpand() const { return single_expand_; }
  void SetSingleExpand(bool on);
  bool TrackSelect() const { return track_select_; }
  void SetTrackSelect(bool on);
  HTREEITEM SelectedNode() const;
  void SetSelectedNode(HTREEITEM hNode);
  HWND TreeHwnd() const { return tree_; }
  int32_t NodeCount() const;
  HTREEITEM RootNode() const { return tree_ ? root_ : nullptr; }
  void SetDuplicateSourcePath(const std::wstring& path) { duplicate_source_ = path; }
  void SetDuplicateDestinationPath(const std::wstring& path) { duplicate_destination_ = path; }

  // Check boxes, paths and keys.
  bool CheckBoxes() const { return check_boxes_; }
  void SetCheckBoxes(bool on);
  bool AutoCheckChildren() const { return auto_check_children_; }
  void SetAutoCheckChildren(bool on) { auto_check_children_ = on; }
  bool NodeChecked(HTREEITEM hNode) const;
  void SetNodeChecked(HTREEITEM hNode, bool checked);
  void CheckChildren(HTREEITEM hNode, bool checked);
  void SetRefreshKey(int32_t vk) { refresh_key_ = vk; }
  int32_t RefreshKey() const { return refresh_key_; }
  std::wstring Path() const;
  void SetPath(const std::wstring& New_Path);
  bool PathIsRoot() const;
  bool PathParentIsRoot() const;
  bool PathIsValid(const std::wstring& path) const;
  // 0: the selection one level up (not onto the first top-level node). Answers 0.
  int32_t Go(int32_t Where);

  Event<const std::wstring&> ChangeAfter;          // OldPath
  Event<const std::wstring&, bool&> ChangeBefore;  // NewPath, Cancel
  // The user changed a tick (a click on the box or the space key), after the
  // box changed and before sub-folders and parent follow.
  Event<HTREEITEM> NodeCheck;
  Event<> RightClick;
  Event<> RequireRefresh;
  // Ctrl+Tab (down and up) on its way to the container; 1 with Shift, else 0.
  Event<const MSG&, int16_t> ContainerKey;

  // The box of a node: 0 none, 1 empty, 2 ticked.
  int StateIndex(HTREEITEM hNode) const;

 protected:
  void AmbientChanged(const std::wstring& name) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void zSubclass_Proc(bool bBefore, bool& bHandled, LRESULT& lReturn, HWND& hWnd, UINT& uMsg,
                      WPARAM& wParam, LPARAM& lParam) override;

 private:
  void Construct();
  void Teardown();
  void ApplyFont();
  void SetStyleBit(DWORD bit, bool on);
  HTREEITEM Insert(HTREEITEM parent, HTREEITEM after, const std::wstring& text, LPARAM data,
                   int image, int selected_image, bool children);
  void SetStateIndex(HTREEITEM hNode, int index);
  void FillComputerRoot();
  void FillFolderRoot(const std::wstring& folder);
  bool OnNotify(NMHDR* header, LRESULT& result);
  bool OnTreeMouse(UINT msg, LPARAM lParam);
  bool OnTreeDoubleClick(LPARAM lParam);
  void ToggleBox(HTREEITEM node);
  bool FilterKey(const MSG& msg);
  const folder_tree::NodeEntry* EntryOf(HTREEITEM hNode) const;

  HWND tree_ = nullptr;
  // The tree's procedure before any subclass: the control's own reads and
  // writes of boxes and links skip the subclass chain, whose every link
  // costs a property look-up (a server round trip under Wine) per message.
  WNDPROC tree_proc_ = nullptr;
  LRESULT TreeCall(UINT msg, WPARAM wParam, LPARAM lParam) const;
  HTREEITEM root_ = nullptr;
  bool initialised_ = false;
  folder_tree::NodeTable table_;
  folder_tree::KeyCollection keys_;
  bool has_buttons_ = true, has_lines_ = true;
  bool check_boxes_ = false, auto_check_children_ = false, hide_selection_ = false,
       single_expand_ = false, track_select_ = false;
  int32_t refresh_key_ = VK_F5;
  std::wstring duplicate_source_, duplicate_destination_;
  bool computer_root_ = false;
  Event<const std::wstring&>::Connection tree_font_link_;
  SubclassThunk sc_{this};
  InPlaceActiveObjectHook hook_;
};

}  // namespace controls
