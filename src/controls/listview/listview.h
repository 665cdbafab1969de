// ucListView: the list view behind every list window. It owns one platform
// list window ("SysListView32") that fills the control and offers the host a
// flat interface addressed by item, column and image index. The host never
// touches the list window itself.
//
//   controls::ucListView lv;
//   lv.Create(host, L"lvItems", 0, 0, 6000, 3000);
//   lv.Initialize();
//   lv.InitializeImageListSmall(); lv.ImageListSmall_AddIcon(icon, L"file");
//   lv.SetViewMode(1);
//   lv.ColumnAdd(0, L"名称", 120);
//   lv.ItemAdd(0, L"文件", 0, lv.FindImageListSmall(L"file"));
//
// Appearance switches set before Initialize are lost (their getters answer
// the stored value). Rows stay in the platform list, or, with OwnerData set
// before Initialize, in the control's own row store: the window then asks
// for each text, icon, indent and check box it shows, and a refill of many
// thousand rows costs no window message per row (see listview_rows.h). Image lists are plain
// HIMAGELIST handles the control owns. The column widths are remembered in
// the main settings file under ClientName (the control's name unless set),
// loaded by InitUserFunctions and saved when the list goes.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/edit/key_filter.h"
#include "controls/listview/listview_menu.h"
#include "controls/listview/listview_model.h"
#include "controls/listview/listview_rows.h"
#include "controls/subclass/subclass_thunk.h"

namespace controls {

class PictureBox;

class ucListView : public UserControl, public ISubclassThunkOwner {
 public:
  ucListView();
  ~ucListView() override;

  // Creates the list window once; False the second time or when it fails.
  bool Initialize();
  void Refresh();
  HWND ListHwnd() const { return list_; }
  HWND HeaderHwnd() const { return header_; }

  // Image lists (32-bit colour with mask); indexes from 0.
  bool InitializeImageListSmall(int width = 16, int height = 16);
  bool InitializeImageListLarge(int width = 32, int height = 32);
  bool InitializeImageListHeader(int width = 16, int height = 16);
  int32_t ImageListSmall_AddBitmap(HBITMAP bitmap, int32_t mask_colour = -1);
  int16_t ImageListLarge_AddBitmap(HBITMAP bitmap, int32_t mask_colour = -1);
  int16_t ImageListHeader_AddBitmap(HBITMAP bitmap, int32_t mask_colour = -1);
  int32_t ImageListSmall_AddIcon(HICON icon, const std::wstring& key = L"");
  int16_t ImageListLarge_AddIcon(HICON icon);
  int16_t ImageListHeader_AddIcon(HICON icon);
  // Icon resource id of module at the list's size, read from its bytes (no
  // icon made: each costs the window server round trips under Wine); the
  // same image ImageListSmall_AddIcon puts in for the icon loaded.
  int32_t ImageListSmall_AddResourceIcon(HMODULE module, int id, const std::wstring& key = L"");
  int16_t ImageListLarge_AddResourceIcon(HMODULE module, int id);
  int32_t FindImageListSmall(const std::wstring& key) const;
  int32_t ImageListImageCount() const;
  void ClearImages();
  HIMAGELIST ImageListSmall() const { return images_small_; }
  // Shows the icons of a list that others share as the rows' small icons, in
  // place of the control's own (of the given height): the control neither
  // changes nor destroys it, and adding or clearing small icons does nothing.
  bool ShareImageListSmall(HIMAGELIST images, int height);
  HIMAGELIST ImageListHeader() const { return images_header_; }

  // Columns.
  bool ColumnAdd(int16_t column, const std::wstring& text, int16_t width, int32_t align = 0,
                 int16_t icon = -1);
  bool ColumnRemove(int16_t column);
  void ClearColumns();
  bool ColumnAutosize(int16_t column, int32_t mode = -1);
  std::wstring ColumnText(int16_t column) const;
  void SetColumnText(int16_t column, const std::wstring& text);
  int16_t ColumnWidth(int16_t column) const;
  void SetColumnWidth(int16_t column, int16_t width);
  int32_t ColumnAlign(int16_t column) const;
  void SetColumnAlign(int16_t column, int32_t align);
  int16_t ColumnIcon(int16_t column) const;
  void SetColumnIcon(int16_t column, int16_t icon);
  int16_t ColumnCount() const;

  // Items.
  // Texts are taken by value: an owner-data list keeps them without a copy.
  bool ItemAdd(int32_t item, std::wstring text, int16_t indent = 0, int16_t icon = -1);
  // A row of one cell that the filler completes when the row is first read
  // (shown, read, sorted or searched): a list of many thousand rows then
  // costs only what is shown. Without OwnerData the row is completed at once.
  void SetRowFiller(listview::RowModel::Filler filler);
  bool ItemAddPending(int32_t item, int32_t column, std::wstring text, int16_t icon = -1);
  // count such rows after the last, every cell given by the filler (its
  // data the row's position): a refill of many thousand rows in one step.
  bool ItemsAddPending(int32_t count, int16_t icon = -1);
  // Appends a row for each of source's rows with its texts in source's
  // columns, unticked; an owner-data list takes an owner-data source's rows
  // whole (a copy of a list of many thousand rows), else row by row. With
  // columns, only those of source's columns, in their order.
  void ItemAddRowsOf(const ucListView& source, const std::vector<int>* columns = nullptr);
  bool ItemRemove(int32_t item);
  bool Clear();
  bool ItemEnsureVisible(int32_t item);
  std::wstring ItemText(int32_t item) const { return SubItemText(item, 0); }
  void SetItemText(int32_t item, std::wstring text) { SetSubItemText(item, 0, std::move(text)); }
  std::wstring SubItemText(int32_t item, int32_t column) const;
  void SetSubItemText(int32_t item, int32_t column, std::wstring text);
  bool SubItemSet(int32_t item, int32_t column, const std::wstring& text, int16_t icon);
  int16_t ItemIcon(int32_t item) const { return SubItemIcon(item, 0); }
  void SetItemIcon(int32_t item, int16_t icon) { SetSubItemIcon(item, 0, icon); }
  int16_t SubItemIcon(int32_t item, int32_t column) const;
  void SetSubItemIcon(int32_t item, int32_t column, int16_t icon);
  int16_t ItemIndent(int32_t item) const;
  void SetItemIndent(int32_t item, int16_t indent);
  bool ItemSelected(int32_t item) const;
  void SetItemSelected(int32_t item, bool selected);  // item -1: every item
  bool ItemFocused(int32_t item) const;
  void SetItemFocused(int32_t item, bool focused);
  bool ItemChecked(int32_t item) const;
  void SetItemChecked(int32_t item, bool checked);
  bool ItemGhosted(int32_t item) const;
  void SetItemGhosted(int32_t item, bool ghosted);
  int16_t ItemFindText(const std::wstring& text, int32_t start = -1, int32_t flags = 2) const;
  int16_t ItemFindState(int32_t start = -1, int32_t state = 2) const;
  // The next item after start with the LVNI_ flags (any row count), -1 when none.
  int32_t NextItem(int32_t start, uint32_t flags) const;
  int16_t ItemHitTest(float x, float y) const;  // control units
  int32_t CurrentItem() const { return current_item_; }
  void SetCurrentItem(int32_t item) { current_item_ = item; }
  bool IsItemValid() const { return Count() > 0 && current_item_ != -1; }
  int32_t Count() const;
  int32_t SelectedCount() const;
  int32_t CheckedCount() const;
  // True while the list holds exactly the one item the last ItemAdd gave it.
  bool FirstItem() const { return first_item_; }

  // Appearance switches: ignored without the list window.
#define KORVANTA_LV_SWITCH(Name)                                 \
  bool Name() const { return StoredSwitch(L## #Name); }          \
  void Set##Name(bool on) { SetSwitch(L## #Name, on); }
  KORVANTA_LV_SWITCH(CheckBoxes)
  KORVANTA_LV_SWITCH(FullRowSelect)
  KORVANTA_LV_SWITCH(GridLines)
  KORVANTA_LV_SWITCH(HeaderDragDrop)
  KORVANTA_LV_SWITCH(LabelTips)
  KORVANTA_LV_SWITCH(OneClickActivate)
  KORVANTA_LV_SWITCH(ScrollBarFlat)
  KORVANTA_LV_SWITCH(SubItemImages)
  KORVANTA_LV_SWITCH(TrackSelect)
  KORVANTA_LV_SWITCH(UnderlineHot)
  KORVANTA_LV_SWITCH(HeaderHide)
  KORVANTA_LV_SWITCH(LabelEdit)
  KORVANTA_LV_SWITCH(HideSelection)
  KORVANTA_LV_SWITCH(MultiSelect)
  KORVANTA_LV_SWITCH(HeaderFlat)
#undef KORVANTA_LV_SWITCH
  int32_t ViewMode() const { return view_mode_; }
  void SetViewMode(int32_t mode);  // 0 icon, 1 report, 2 small icon, 3 list

  // Stored switches, kept with or without the list window.
  bool AllowCopy = true, AllowSort = true, AllowCustomizeNames = true,
       AllowColumnPopupMenu = true, AllowListPopupMenu = true, AllowExport = true,
       AllowSearch = true, AllowClear = false, ResetCurrentItem = true, SaveFields = true,
       IgnoreListviewColumns = false, RaiseSubItemPrePaint = false, RaiseSubItemClick = false,
       HeaderFixedWidth = false;
  std::wstring ClientName;
  // Read by Initialize: rows kept by the control, shown on demand.
  bool OwnerData = false;

  uint32_t BackColor() const;
  void SetBackColor(uint32_t colour);
  uint32_t ForeColor() const;
  void SetForeColor(uint32_t colour);
  void SetEnabled(bool enabled);
  void SetFont(const FontDescription& font);
  // 0 none, 1 single (static edge), 2 3-D (client edge).
  int32_t BorderStyle() const { return border_style_; }
  void SetBorderStyle(int32_t style);
  int32_t OLEDragMode() const { return ole_drag_mode_; }
  void SetOLEDragMode(int32_t mode);
  void SetBackgroundPicture(const std::wstring& file);
  bool BackgroundPictureSet(const std::wstring& path);

  // The progress column: bars painted through the host's picture box.
  void SetProgressPicture(PictureBox* picture) { progress_picture_ = picture; }
  PictureBox* ProgressPicture() const { return progress_picture_; }
  uint32_t ProgressColor() const { return progress_colour_; }
  void SetProgressColor(uint32_t colour) { progress_colour_ = colour; }
  int32_t ProgressColumn() const { return progress_column_; }
  void SetProgressColumn(int32_t column) { progress_column_ = column; }
  void SetProgress(int16_t item, int16_t value);
  int16_t GetProgress(int16_t item);

  // Commands of the list's keys and popup.
  void CopyItems();
  // The search dialog for this list, modeless, owned by ParentForm.
  void ShowSearch();
  // The list popup at the pointer (nothing when AllowListPopupMenu is off).
  void ShowListPopup();
  int16_t RightClickedColumn() const { return right_clicked_column_; }
  // The column-title dialog for this list, owned by ParentForm.
  void ShowCustomizeNames();
  // Owner of the windows the list opens (the control's top-level window when unset).
  HWND ParentForm = nullptr;

  // Sorts by one column: order 0 (insertion), 1 or -1; type 0 text, 1 exact
  // text, 2 numbers, 3 dates. False without the list or for another order or type.
  bool Sort(int16_t column = 0, int32_t order = 1, int32_t type = 0);

  // User functions: host entries of the popup, reported by UserFunctionClick.
  // A key already present is refused (false).
  bool AddUserFunction(const std::wstring& key, const std::wstring& caption);
  bool AddUserFunctionHR() { return AddUserFunction(L"HR", L"-"); }
  void SetUserFunctionState(const std::wstring& key, bool enabled);
  listview::UserFunctionList& UserFunctions() { return user_functions_; }
  void SetUserFunctions(const listview::UserFunctionList& list) { user_functions_ = list; }
  // Loads the remembered widths and builds the user-function entries; once
  // unless recreate; nothing in safe mode. additional_columns: see
  // basHelper::LoadListviewFields.
  void InitUserFunctions(bool recreate = false, const std::wstring& additional_columns = L"");
  // Enables the entries of a ListViewCommandCode (0 to 7; others change nothing).
  void SetCommandState(int32_t code, bool enabled);
  void DisableAllMenus();
  void HideListPopupHR(bool hide) { popup_.hr_hidden = hide; }
  // The popup as last shown (kept until it is shown again).
  HMENU ListPopupMenu() const { return popup_menu_; }

  // Navigation keys offered by the message loop (see key_filter.h).
  bool TranslateNavigationKey(const MSG& msg);
  void ActivateInPlace();
  // Ctrl+Tab offered to the container: the message and 1 with Shift held, else 0.
  std::function<void(const MSG&, int)> ContainerAccelerator;

  // Events (Click, DblClick, MouseDown, MouseMove, MouseUp, Resize and
  // OLEDragDrop are the surface's own).
  Event<> BeforeListPopupMenu;
  Event<const std::wstring&> UserFunctionClick;
  Event<int32_t&> ItemClick;
  Event<int32_t&> ItemCheck;
  Event<int32_t&, int32_t&> SubItemClick;  // row, column
  Event<int16_t&> ColumnClick;
  Event<int16_t&> ColumnRightClick;
  Event<int16_t&, int16_t&> KeyDown;  // key code, shift mask
  Event<int16_t&> KeyPress;
  Event<int16_t&, int16_t&> KeyUp;
  Event<> MouseEnter;
  Event<> MouseLeave;
  Event<IDataObject*, DWORD&> OLEStartDrag;
  Event<int16_t&> BeforeLabelEdit;                // cancel
  Event<int16_t&, std::wstring&> AfterLabelEdit;  // cancel, new text
  // Item, column, back colour, fore colour, apply.
  Event<int32_t, int16_t, uint32_t&, uint32_t&, bool&> OnSubItemPrePaint;

  void zSubclass_Proc(bool bBefore, bool& bHandled, LRESULT& lReturn, HWND& hWnd, UINT& uMsg,
                      WPARAM& wParam, LPARAM& lParam) override;

 protected:
  void OnResize() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  bool StoredSwitch(const std::wstring& name) const;
  void SetSwitch(const std::wstring& name, bool on);
  void FrameRefresh(HWND hwnd);
  void BuildFont();
  bool SetState(int32_t item, UINT state, UINT mask);
  UINT State(int32_t item, UINT mask) const;
  // A list message handed straight to the list's own procedure, past the
  // subclass chain (Wine's chain asks the server for its property at every
  // message). Only for list messages no subclass of ours handles.
  LRESULT ListCall(UINT msg, WPARAM wParam, LPARAM lParam) const;
  bool HeaderItem(int16_t column, HDITEMW& item) const;
  void DrawBar(HDC dc, int item);
  void SetColumnFormat(int16_t column, int32_t format, int image);
  void RunPopupCommand(uint32_t id);
  void SaveColumnWidths();
  static bool RememberColumns();

  // Owner-data rows: the window's item count follows the store lazily
  // (a posted message, or the first call that needs the window's rows).
  void RowsChanged();
  void RowAdded();
  void SyncCount() const;
  void RedrawRow(int32_t item) const;
  void ToggleCheck(int32_t item);
  void SetRowState(int32_t item, uint32_t state, uint32_t mask);
  // Selection and focus kept by the window, moved with reordered rows
  // (moved[old position] = new position, -1 when gone).
  void MoveSelection(const std::vector<int>& moved);
  LRESULT OnOwnerData(const NMHDR& hdr, bool& handled);
  bool SortRows(int16_t column, int32_t order, int32_t type);

  LRESULT OnNotify(const NMHDR& hdr, bool& handled);
  LRESULT OnHeaderNotify(const NMHDR& hdr, bool& handled);
  LRESULT OnCustomDraw(NMLVCUSTOMDRAW& cd, bool& handled);
  void OnClickNotification(bool right);
  void OnListMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  POINT CursorInList() const;  // pixels
  void RaiseMouse(Event<int16_t, int16_t, float, float>& event, int16_t button);

  HWND list_ = nullptr;
  bool owner_data_ = false;
  listview::RowModel rows_;
  mutable int window_count_ = 0;
  bool sync_posted_ = false;
  bool quiet_ = false;  // selection moved by the control: no events
  WNDPROC list_proc_ = nullptr;  // the list's procedure before any subclass
  mutable std::vector<wchar_t> text_buffer_;
  HWND header_ = nullptr;
  HMODULE shell_ = nullptr;
  HIMAGELIST images_small_ = nullptr, images_large_ = nullptr, images_header_ = nullptr;
  bool shared_small_ = false;  // images_small_ is another's
  int row_height_ = 0, header_height_ = 0;
  listview::ImageKeyTable keys_;
  HFONT font_ = nullptr;
  int32_t current_item_ = 0;
  bool first_item_ = false;
  bool initialised_ = false;
  std::map<std::wstring, bool> switches_;
  int32_t view_mode_ = 0;
  int32_t border_style_ = 0;
  int32_t ole_drag_mode_ = 1;
  PictureBox* progress_picture_ = nullptr;
  uint32_t progress_colour_ = 0;
  int32_t progress_column_ = 0;
  listview::ProgressStore progress_;
  int16_t right_clicked_column_ = 0;
  bool inside_ = false;
  bool tracking_ = false;
  float last_x_ = -1, last_y_ = -1;
  listview::PopupState popup_;
  listview::UserFunctionList user_functions_;
  bool menus_built_ = false;
  bool widths_saved_ = false;
  HMENU popup_menu_ = nullptr;
  SubclassThunk sc_{this};
  InPlaceActiveObjectHook key_hook_;
  Event<const std::wstring&>::Connection font_link_;
};

}  // namespace controls
