/*
 * Wraps a platform list-view window in a control that either lets the window keep the rows or, in
 * owner-data mode, keeps them in rows_ and answers the window's requests for what it paints.
 * Initialize must succeed before the list can be used. Notifications reach OnNotify through the
 * control's own window procedure, while input and header messages reach zSubclass_Proc before the
 * list handles them. In owner-data mode ticks and ghosting belong to the store, focus and
 * selection to the window, and SyncCount brings the window's row count up to date before the
 * window is asked about rows.
 */
#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "controls/listview/listview.h"
#include "controls/base/screen_units.h"
#include "controls/base/standard_controls.h"
#include "controls/images/image_list.h"
#include "controls/images/picture.h"
#include "controls/listview/list_customize_names.h"
#include "controls/listview/list_dialogs.h"
#include "controls/listview/list_helpers.h"
#include "controls/listview/list_sort.h"
#include "controls/listview/listview_sort.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/ini.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"

namespace listview {

// One table shared by the list views, made at the first call. Its Forget, Search and Export
// entries can be empty, so the callers here test an entry before they call it.
ListDialogs& Dialogs() {
  static ListDialogs dialogs;
  return dialogs;
}

}  // namespace listview

namespace controls {

namespace {
constexpr DWORD kListStyle = 0x4001014F;  // child, tab stop, auto-arrange, shared images,
                                          // selection always shown, single selection, list
constexpr int kItemTextLimit = 260;
constexpr int kSubItemTextLimit = 4095;
// Posted to the control: an owner-data list's window learns its row count.
constexpr UINT kSyncRows = WM_APP + 0x3A1;
// The state bits an owner-data list asks its owner for.
constexpr UINT kCallbackStates = LVIS_STATEIMAGEMASK | LVIS_CUT;

// The platform's call when this system has it, else our own through the
// common-controls library.
bool HasTrackMouseEvent() {
  // A module already in the process is just looked at; one loaded for the test is released again
  // after the look-up. The answer says no more than that the export exists.
  auto exported = [](const wchar_t* library, const char* name) {
    if (HMODULE loaded = GetModuleHandleW(library)) return GetProcAddress(loaded, name) != nullptr;
    HMODULE module = LoadLibraryW(library);
    if (!module) return false;
    bool found = GetProcAddress(module, name) != nullptr;
    FreeLibrary(module);
    return found;
  };
  return exported(L"user32.dll", "TrackMouseEvent") || exported(L"comctl32.dll", "_TrackMouseEvent");
}

// The mask plane is what lets AddBitmap make one colour transparent. A failure gives null, which
// the functions that set up the image lists report as false.
HIMAGELIST NewImageList(int width, int height) {
  return ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 0, 0);
}
}  // namespace

// The list-view class must be registered before Initialize creates a window of it. The shell
// library loaded here is held until the destructor frees it.
ucListView::ucListView() {
  shell_ = LoadLibraryW(L"shell32.dll");
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  FontDescription font = Font().Description();
  font.Size = 9;
  Font().SetDescription(font);
  SetScaleMode(kScalePixels);
}

// The order matters: widths are read while the list still lives, and the hooks come off before the
// image lists and the window go. A shared small image list belongs to someone else, so its handle
// is dropped before the loop that destroys the rest. The list window has the shared-images style
// and does not destroy its image lists itself, so the loop must.
ucListView::~ucListView() {
  if (listview::Dialogs().Forget) listview::Dialogs().Forget(this);
  if (list_ && IsWindow(list_)) SaveColumnWidths();
  if (popup_menu_) DestroyMenu(popup_menu_);
  if (initialised_) {
    key_hook_.Remove();
    sc_.Subclass_StopAll();
    if (shared_small_) images_small_ = nullptr;
    for (HIMAGELIST* images : {&images_small_, &images_large_, &images_header_}) {
      if (*images) ImageList_Destroy(*images);
      *images = nullptr;
    }
    if (list_) DestroyWindow(list_);
    list_ = header_ = nullptr;
    if (font_) DeleteObject(font_);
    font_ = nullptr;
  }
  if (shell_) FreeLibrary(shell_);
}

// Creates the list window and attaches the control to it. It gives false when already initialised,
// when the control has no window yet or when the list cannot be created. initialised_ is set after
// the window exists, so a failed call can be repeated.
bool ucListView::Initialize() {
  if (initialised_ || !hwnd()) return false;
  if (list_) DestroyWindow(list_);
  DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_EXSTYLE)) & ~WS_EX_CLIENTEDGE;
  // The list is a tab stop inside the control: dialog navigation looks inside.
  SetWindowLongPtrW(hwnd(), GWL_EXSTYLE,
                    GetWindowLongPtrW(hwnd(), GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  RECT rc;
  GetClientRect(hwnd(), &rc);
  // The mode is fixed here for the life of the window, because the platform does not allow
  // LVS_OWNERDATA to be switched afterwards. The other methods therefore test owner_data_ and not
  // OwnerData.
  owner_data_ = OwnerData;
  list_ = CreateWindowExW(ex, WC_LISTVIEWW, L"", kListStyle | (owner_data_ ? LVS_OWNERDATA : 0), 0,
                          0, rc.right, rc.bottom, hwnd(), nullptr, GetModuleHandleW(nullptr),
                          nullptr);
  if (!list_) return false;
  // Without this mask the window would keep ticks and ghosting itself and not ask for the store's
  // when it paints.
  if (owner_data_) SendMessageW(list_, LVM_SETCALLBACKMASK, kCallbackStates, 0);
  // Read before the subclass starts, so that ListCall reaches the list's own procedure and passes
  // by the hook.
  list_proc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(list_, GWLP_WNDPROC));
  ShowWindow(list_, SW_SHOW);
  initialised_ = true;
  if (ClientName.empty()) ClientName = Name();

  // The control's own window hears the list's notifications in its window
  // procedure: a subclass there would cost property lookups at every row
  // the list reports while it is filled.
  sc_.Subclass_Start(list_);
  sc_.Subclass_AddMsg(list_, WM_NOTIFY, MSG_BEFORE);
  for (UINT m : {WM_SETFOCUS, WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_LBUTTONDOWN, WM_RBUTTONDOWN,
                 WM_MBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP,
                 WM_DESTROY})
    sc_.Subclass_AddMsg(list_, m, MSG_BEFORE);
  // Owner-data check boxes are ticked here (the window keeps no tick), and
  // the window is told its row count before it paints.
  if (owner_data_)
    for (UINT m : {WM_LBUTTONDBLCLK, WM_PAINT, WM_SETREDRAW}) sc_.Subclass_AddMsg(list_, m, MSG_BEFORE);
  tracking_ = HasTrackMouseEvent();
  if (tracking_) sc_.Subclass_AddMsg(list_, WM_MOUSELEAVE, MSG_BEFORE);
  last_x_ = last_y_ = -1;
  inside_ = false;

  // Later changes to the font rebuild it through this subscription. BuildFont is still called
  // below, so the new window gets its first font even if setting size 9 raises no change.
  font_link_ = Font().FontChanged.Subscribe([this](const std::wstring&) { BuildFont(); });
  Font().SetSize(9);
  BuildFont();
  return true;
}

void ucListView::Refresh() { Surface::Refresh(); }

void ucListView::OnResize() {
  if (list_) {
    RECT rc;
    GetClientRect(hwnd(), &rc);
    SetWindowPos(list_, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  UserControl::OnResize();
}

// Focus given to the control is passed on to the list, and a posted kSyncRows brings the row count
// over. The posted mark is cleared before SyncCount, so a change from then on can post again. A
// notification that OnNotify leaves unhandled goes on to the base class.
LRESULT ucListView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SETFOCUS && list_) {
    SetFocus(list_);
    return 0;
  }
  if (msg == WM_MOUSEACTIVATE && initialised_) ActivateInPlace();
  if (msg == kSyncRows) {
    sync_posted_ = false;
    SyncCount();
    return 0;
  }
  if (msg == WM_NOTIFY && initialised_) {
    bool handled = false;
    const LRESULT answer = OnNotify(*reinterpret_cast<NMHDR*>(lParam), handled);
    if (handled) return answer;
  }
  return UserControl::WindowProc(msg, wParam, lParam);
}

// The size is rounded to whole points and turned into a negative height, which the platform reads
// as character height: 9 points at 96 dots per inch gives -(9 * 96 / 72) = -12. Nothing happens
// until the list exists, so Initialize calls this again.
void ucListView::BuildFont() {
  if (!list_) return;
  const FontDescription& d = Font().Description();
  int height = -MulDiv(static_cast<int>(d.Size + 0.5), LogicalDpiY(), 72);
  // No face name: the platform picks the face for the character set.
  HFONT font = CreateFontW(height, 0, 0, 0, d.Bold ? FW_BOLD : FW_NORMAL, d.Italic, d.Underline,
                           d.Strikethrough, static_cast<BYTE>(d.Charset), OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"");
  if (font_) DeleteObject(font_);
  font_ = font;
  SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

void ucListView::SetFont(const FontDescription& font) {
  Surface::SetFont(font);
  BuildFont();
}

// ---- image lists ----

bool ucListView::InitializeImageListSmall(int width, int height) {
  if (!list_) return false;
  // A list this control made is destroyed before its handle is replaced; one taken over by
  // ShareImageListSmall is left to its owner.
  if (images_small_ && !shared_small_) ImageList_Destroy(images_small_);
  shared_small_ = false;
  images_small_ = NewImageList(width, height);
  SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_small_));
  row_height_ = height;
  return images_small_ != nullptr;
}

// Borrows a list that the caller goes on owning: this control does not destroy it, and the
// small-list add functions return 0 while it is shared, so its images stay as the owner made them.
// The keys of the former list are cleared because their indexes mean nothing in this one.
bool ucListView::ShareImageListSmall(HIMAGELIST images, int height) {
  if (!list_ || !images) return false;
  if (images_small_ && !shared_small_) ImageList_Destroy(images_small_);
  images_small_ = images;
  shared_small_ = true;
  keys_.Clear();
  SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_small_));
  row_height_ = height;
  return true;
}

bool ucListView::InitializeImageListLarge(int width, int height) {
  if (!list_) return false;
  if (images_large_) ImageList_Destroy(images_large_);
  images_large_ = NewImageList(width, height);
  SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images_large_));
  return images_large_ != nullptr;
}

bool ucListView::InitializeImageListHeader(int width, int height) {
  if (!list_) return false;
  if (images_header_) ImageList_Destroy(images_header_);
  images_header_ = NewImageList(width, height);
  header_height_ = height;
  // header_ is set with the first column. An image list made before that is kept, and ColumnAdd
  // hands it to the header.
  if (header_) SendMessageW(header_, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_header_));
  return images_header_ != nullptr;
}

namespace {
// A mask colour of -1 adds the bitmap without a mask; another value names the colour that becomes
// transparent. With no image list the answer is 0, not the -1 of a failed add.
int AddBitmap(HIMAGELIST images, HBITMAP bitmap, int32_t mask_colour) {
  if (!images) return 0;
  return mask_colour == -1 ? ImageList_Add(images, bitmap, nullptr)
                           : ImageList_AddMasked(images, bitmap, static_cast<COLORREF>(mask_colour));
}
// The list's image lists are 32-bit (NewImageList).
int AddIcon(HIMAGELIST images, HICON icon) {
  return images ? AddIconImage(images, icon, true) : 0;
}
}  // namespace

int32_t ucListView::ImageListSmall_AddBitmap(HBITMAP bitmap, int32_t mask_colour) {
  if (shared_small_) return 0;
  return AddBitmap(images_small_, bitmap, mask_colour);
}
int16_t ucListView::ImageListLarge_AddBitmap(HBITMAP bitmap, int32_t mask_colour) {
  return static_cast<int16_t>(AddBitmap(images_large_, bitmap, mask_colour));
}
int16_t ucListView::ImageListHeader_AddBitmap(HBITMAP bitmap, int32_t mask_colour) {
  return static_cast<int16_t>(AddBitmap(images_header_, bitmap, mask_colour));
}

// A key already known gives its old index, so a picture is stored once per key; an empty key skips
// the look-up. 0 comes back when the control has no small list of its own, and it is also the
// index of a first image, so it does not prove that something was added.
int32_t ucListView::ImageListSmall_AddIcon(HICON icon, const std::wstring& key) {
  if (!images_small_ || shared_small_) return 0;
  if (!key.empty()) {
    int known = keys_.Find(key);
    if (known >= 0) return known;
  }
  int index = AddIcon(images_small_, icon);
  if (index >= 0) keys_.Add(key, index);
  return index;
}
int16_t ucListView::ImageListLarge_AddIcon(HICON icon) {
  return static_cast<int16_t>(AddIcon(images_large_, icon));
}
int16_t ucListView::ImageListHeader_AddIcon(HICON icon) {
  return static_cast<int16_t>(AddIcon(images_header_, icon));
}

// Follows the key rule of ImageListSmall_AddIcon. The look-up is made first, so a known key does
// not touch the resource.
int32_t ucListView::ImageListSmall_AddResourceIcon(HMODULE module, int id, const std::wstring& key) {
  if (!images_small_ || shared_small_) return 0;
  if (!key.empty()) {
    int known = keys_.Find(key);
    if (known >= 0) return known;
  }
  int index = AddResourceIconImage(images_small_, module, id, true);
  if (index >= 0) keys_.Add(key, index);
  return index;
}
int16_t ucListView::ImageListLarge_AddResourceIcon(HMODULE module, int id) {
  return static_cast<int16_t>(images_large_ ? AddResourceIconImage(images_large_, module, id, true) : 0);
}

int32_t ucListView::FindImageListSmall(const std::wstring& key) const { return keys_.Find(key); }

int32_t ucListView::ImageListImageCount() const {
  return images_small_ ? ImageList_GetImageCount(images_small_) : 0;
}

void ucListView::ClearImages() {
  // Removing from the end keeps the indexes still to be visited valid as the list shrinks. A
  // shared list keeps its images, but the keys go in both cases.
  if (images_small_ && !shared_small_)
    for (int i = ImageList_GetImageCount(images_small_) - 1; i >= 0; --i)
      ImageList_Remove(images_small_, i);
  keys_.Clear();
}

// ---- columns ----

bool ucListView::ColumnAdd(int16_t column, const std::wstring& text, int16_t width, int32_t align,
                           int16_t icon) {
  if (!list_) return false;
  // Counted before the insert: the number tells whether this column brings the header and, plus
  // one, how many cells a new row makes room for.
  const int16_t before = ColumnCount();
  const bool first = before == 0;
  const int32_t format = listview::ColumnAddFormat(column, align, icon);
  // A left-aligned column without a picture is made whole by one message:
  // each further header change makes the list lay out its header again and
  // reaches the list's hooks through its notifications. (The platform fills
  // the header's item from these: left, bitmap on the right, text.)
  const bool whole = icon < 0 && width >= 0 && (format & listview::kFormatAlignMask) == 0;
  LVCOLUMNW add{};
  if (whole) {
    add.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    add.fmt = LVCFMT_LEFT | LVCFMT_BITMAP_ON_RIGHT;
    add.cx = width;
    add.pszText = const_cast<wchar_t*>(text.c_str());
  }
  // When whole is false the mask is 0, so a bare column is inserted and the header write at the
  // end gives it width, text, image and format.
  if (ListCall(LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&add)) < 0) return false;
  if (first) {
    header_ = reinterpret_cast<HWND>(ListCall(LVM_GETHEADER, 0, 0));
    if (header_)
      SendMessageW(header_, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_header_));
  }
  if (!header_) return false;
  rows_.SetColumns(before + 1);
  if (whole) return true;
  HDITEMW item{};
  item.mask = HDI_WIDTH | HDI_TEXT | HDI_IMAGE | HDI_FORMAT;
  item.cxy = width;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  item.iImage = icon;
  item.fmt = format;
  return SendMessageW(header_, HDM_SETITEMW, column, reinterpret_cast<LPARAM>(&item)) != 0;
}

// With the last column gone header_ is dropped, and the header getters give their defaults until
// ColumnAdd fetches it again.
bool ucListView::ColumnRemove(int16_t column) {
  if (!list_) return false;
  bool done = SendMessageW(list_, LVM_DELETECOLUMN, column, 0) != 0;
  if (ColumnCount() == 0) header_ = nullptr;
  return done;
}

void ucListView::ClearColumns() {
  // Goes from the highest column down, because a removal renumbers the columns after it.
  for (int c = ColumnCount(); c >= 0; --c) ColumnRemove(static_cast<int16_t>(c));
}

bool ucListView::ColumnAutosize(int16_t column, int32_t mode) {
  return list_ && SendMessageW(list_, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(mode, 0)) != 0;
}

// The shared read behind the column getters. The caller sets the mask and, for text, the buffer;
// false means no list, no header or no such column, and the getters then return their default.
bool ucListView::HeaderItem(int16_t column, HDITEMW& item) const {
  return list_ && header_ && SendMessageW(header_, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
}

std::wstring ucListView::ColumnText(int16_t column) const {
  // Room for 260 characters and the final null. cchTextMax counts both, so a longer title comes
  // back cut.
  wchar_t buffer[kItemTextLimit + 1] = {};
  HDITEMW item{};
  item.mask = HDI_TEXT;
  item.pszText = buffer;
  item.cchTextMax = kItemTextLimit + 1;
  if (!HeaderItem(column, item)) return L"";
  return buffer;
}

void ucListView::SetColumnText(int16_t column, const std::wstring& text) {
  if (!list_ || !header_) return;
  // The same text again is not written: a header write redraws the header
  // and notifies the list and its host (each run of the scan pages and each
  // refill of a list page set their titles).
  if (ColumnText(column) == text) return;
  HDITEMW item{};
  item.mask = HDI_TEXT;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(header_, HDM_SETITEMW, column, reinterpret_cast<LPARAM>(&item));
}

int16_t ucListView::ColumnWidth(int16_t column) const {
  HDITEMW item{};
  item.mask = HDI_WIDTH;
  return HeaderItem(column, item) ? static_cast<int16_t>(item.cxy) : 0;
}

void ucListView::SetColumnWidth(int16_t column, int16_t width) {
  if (!list_ || !header_) return;
  SendMessageW(list_, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(width, 0));
}

int32_t ucListView::ColumnAlign(int16_t column) const {
  HDITEMW item{};
  item.mask = HDI_FORMAT;
  return HeaderItem(column, item) ? (item.fmt & listview::kFormatAlignMask) : 0;
}

// An image below 0 writes the format alone and leaves the stored image index as it was. The
// callers make sure of list_ and header_ first.
void ucListView::SetColumnFormat(int16_t column, int32_t format, int image) {
  HDITEMW item{};
  item.mask = HDI_FORMAT | (image >= 0 ? HDI_IMAGE : 0);
  item.fmt = format;
  item.iImage = image;
  SendMessageW(header_, HDM_SETITEMW, column, reinterpret_cast<LPARAM>(&item));
}

void ucListView::SetColumnAlign(int16_t column, int32_t align) {
  if (!list_ || !header_) return;
  SetColumnFormat(column, listview::ColumnAlignFormat(column, align), -1);
}

int16_t ucListView::ColumnIcon(int16_t column) const {
  HDITEMW item{};
  item.mask = HDI_IMAGE;
  return HeaderItem(column, item) ? static_cast<int16_t>(item.iImage) : 0;
}

void ucListView::SetColumnIcon(int16_t column, int16_t icon) {
  HDITEMW item{};
  item.mask = HDI_FORMAT;
  if (!HeaderItem(column, item)) return;
  int32_t format = listview::ColumnIconFormat(item.fmt, icon, images_header_ != nullptr);
  // No picture before or after and the same format: nothing to tell the header.
  if (format == item.fmt && !(format & listview::kFormatImage)) return;
  SetColumnFormat(column, format, (format & listview::kFormatImage) ? icon : -1);
}

// Asks the list for its header and does not rely on header_, so it also answers inside ColumnAdd
// before header_ is set.
int16_t ucListView::ColumnCount() const {
  if (!list_) return 0;
  HWND header = reinterpret_cast<HWND>(ListCall(LVM_GETHEADER, 0, 0));
  return header ? static_cast<int16_t>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

// ---- items ----

LRESULT ucListView::ListCall(UINT msg, WPARAM wParam, LPARAM lParam) const {
  // Calling the list's own procedure passes by the control's hook and saves its cost on frequent
  // messages. Before that procedure is known, the message is sent in the usual way.
  return list_proc_ ? CallWindowProcW(list_proc_, list_, msg, wParam, lParam)
                    : SendMessageW(list_, msg, wParam, lParam);
}

// ---- owner-data rows ----

void ucListView::RowsChanged() {
  // Rows added in a burst share one posted message, as nothing more is posted while sync_posted_
  // is set. A failed post leaves it false, so the next change tries again.
  if (sync_posted_ || window_count_ == rows_.Count()) return;
  sync_posted_ = PostMessageW(hwnd(), kSyncRows, 0, 0) != 0;
}

// Setting the focus goes through SetState, which syncs the window at once; later rows can wait for
// the posted message. first_item_ is set beforehand because OnNotify reads it when the focus
// change is reported.
void ucListView::RowAdded() {
  // The first row holds the focus, as in a list that keeps its own rows.
  first_item_ = rows_.Count() == 1;
  if (first_item_)
    SetState(0, LVIS_FOCUSED, LVIS_FOCUSED);
  else
    RowsChanged();
}

// Const because queries such as State and NextItem call it before they ask the window.
// window_count_ is updated before the message, so a call made from inside it finds equal counts
// and returns. LVSICF_NOSCROLL keeps the scroll position.
void ucListView::SyncCount() const {
  if (!owner_data_ || !list_ || window_count_ == rows_.Count()) return;
  window_count_ = rows_.Count();
  ListCall(LVM_SETITEMCOUNT, static_cast<WPARAM>(window_count_), LVSICF_NOSCROLL);
}

void ucListView::RedrawRow(int32_t item) const {
  // Rows the window does not know yet are drawn when it learns of them.
  if (item >= 0 && item < window_count_) ListCall(LVM_REDRAWITEMS, item, item);
}

// Changes the store's bits for one row, or for all rows with -1, and reports changed boxes. The
// bounds are taken once at the start, but Valid is asked again on each pass because an ItemCheck
// handler can remove rows.
void ucListView::SetRowState(int32_t item, uint32_t state, uint32_t mask) {
  const int first = item == -1 ? 0 : item, last = item == -1 ? rows_.Count() - 1 : item;
  const bool boxes = CheckBoxes();  // a look-up by name: once, not per row
  for (int row = first; row <= last && rows_.Valid(row); ++row) {
    const uint32_t old_state = rows_.State(row);
    rows_.SetState(row, state, mask);
    const uint32_t new_state = rows_.State(row);
    if (old_state == new_state) continue;
    if (item != -1) RedrawRow(row);  // every row: the whole list is redrawn once below
    // As a list that keeps its own ticks reports a changed box.
    if (boxes && !quiet_ && ((old_state ^ new_state) & listview::kStateImageMask) != 0) {
      // The event gets a copy, so a handler that writes to it cannot move the loop.
      int32_t changed = row;
      current_item_ = row;
      ItemCheck.Raise(changed);
    }
  }
  if (item == -1 && window_count_ > 0) InvalidateRect(list_, nullptr, FALSE);
}

void ucListView::ToggleCheck(int32_t item) {
  if (!rows_.Valid(item) || !CheckBoxes()) return;
  // A row never ticked has no state image and counts as clear, so its first toggle ticks it:
  // 0x0000 becomes 0x2000, and the next toggle gives 0x1000.
  SetRowState(item, listview::CheckedState(!ItemChecked(item)), 0xFFFFF000);
}

// Carries selection and focus along after rows changed places: moved[old] is the new position, and
// a negative one drops the row's marks. The old marks are all collected before they are cleared,
// since setting new ones during the walk would mix the two numberings. quiet_ keeps these changes
// from raising item events.
void ucListView::MoveSelection(const std::vector<int>& moved) {
  SyncCount();
  std::vector<int> selected;
  for (int i = NextItem(-1, LVNI_SELECTED); i >= 0; i = NextItem(i, LVNI_SELECTED))
    selected.push_back(i);
  const int focused = NextItem(-1, LVNI_FOCUSED);
  quiet_ = true;
  SetState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  for (int old : selected)
    if (old < static_cast<int>(moved.size()) && moved[static_cast<size_t>(old)] >= 0)
      SetState(moved[static_cast<size_t>(old)], LVIS_SELECTED, LVIS_SELECTED);
  if (focused >= 0 && focused < static_cast<int>(moved.size()) &&
      moved[static_cast<size_t>(focused)] >= 0)
    SetState(moved[static_cast<size_t>(focused)], LVIS_FOCUSED, LVIS_FOCUSED);
  quiet_ = false;
}

// Sorts the store and repaints, as the window holds no texts to sort. Ascending and descending
// orders read a cell of each row and so complete pending rows; the order by data does not. A
// column outside the cells reads as empty texts, which gives equal keys and leaves the order as it
// was.
bool ucListView::SortRows(int16_t column, int32_t order, int32_t type) {
  if (!listview::ValidSort(order, type)) return false;
  std::vector<int> sorted;
  if (order == listview::kSortByData) {
    sorted = rows_.OrderByData();
  } else {
    std::vector<listview::SortKey> keys(static_cast<size_t>(rows_.Count()));
    const listview::DateReader date = mListViewEx::PlatformDate;
    for (int i = 0; i < rows_.Count(); ++i) {
      const std::wstring& cell = rows_.Cell(i, column);
      keys[static_cast<size_t>(i)] = listview::MakeSortKey(
listview::SortCellText(cell), type, date);
    }
    sorted = listview::SortedRows(keys, order, type);
  }
  // sorted names the old row for each new place; moved is its reverse, which MoveSelection needs.
  // sorted {2, 0, 1} gives moved {1, 2, 0}: old row 0 now stands at 1.
  std::vector<int> moved(sorted.size());
  for (size_t at = 0; at < sorted.size(); ++at) moved[static_cast<size_t>(sorted[at])] = static_cast<int>(at);
  rows_.Reorder(sorted);
  MoveSelection(moved);
  InvalidateRect(list_, nullptr, FALSE);
  return true;
}

// Answers what the window asks about rows it does not hold. Setting handled ends the work in
// OnNotify and sends the result to the window; otherwise the ordinary handling goes on.
LRESULT ucListView::OnOwnerData(const NMHDR& hdr, bool& handled) {
  switch (hdr.code) {
    case LVN_GETDISPINFOW: {
      handled = true;
      LVITEMW& it = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(hdr)).item;
      if (!rows_.Valid(it.iItem)) return 0;
      if ((it.mask & LVIF_TEXT) && it.pszText && it.cchTextMax > 0) {
        const std::wstring& cell = rows_.Cell(it.iItem, it.iSubItem);
        // One place of the window's buffer is kept for the final null: with cchTextMax 5, a text
        // of 8 characters gives 4 and the null.
        const size_t n = std::min(cell.size(), static_cast<size_t>(it.cchTextMax - 1));
        cell.copy(it.pszText, n);
        it.pszText[n] = L'\0';
      }
      if (it.mask & LVIF_IMAGE) {
        const int16_t icon = rows_.Icon(it.iItem, it.iSubItem);
        // The store marks a row without a picture with a negative index, which the window must get
        // as I_IMAGENONE.
        it.iImage = icon < 0 ? I_IMAGENONE : icon;
      }
      if (it.mask & LVIF_INDENT) it.iIndent = it.iSubItem == 0 ? rows_.Indent(it.iItem) : 0;
      if (it.mask & LVIF_STATE) {
        uint32_t state = rows_.State(it.iItem);
        // A box never ticked shows empty, as in a list that keeps its ticks.
        if (CheckBoxes() && (state & listview::kStateImageMask) == 0) state |= listview::CheckedState(false);
        // Bits the window did not ask for stay as they came. Focus and selection are left out,
        // since the window holds them itself.
        it.state = (it.state & ~it.stateMask) | (state & it.stateMask & kCallbackStates);
      }
      return 0;
    }
    case LVN_ODFINDITEMW: {
      handled = true;
      const auto& find = reinterpret_cast<const NMLVFINDITEMW&>(hdr);
      if (!(find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find.lvfi.psz) return -1;
      // iStart is the first row to look at.
      return rows_.Find(find.lvfi.psz, std::max(find.iStart, 0) - 1, (find.lvfi.flags & LVFI_PARTIAL) != 0,
                        (find.lvfi.flags & LVFI_WRAP) != 0);
    }
    case LVN_ODCACHEHINT:
      handled = true;  // every row is at hand already
      return 0;
    case LVN_ITEMCHANGING: {
      // Ticks are the store's: the window's own toggle is refused.
      const auto& change = reinterpret_cast<const NMLISTVIEW&>(hdr);
      // A change that leaves the state image alone, such as focus or selection, passes. TRUE
      // refuses the others, and ToggleCheck makes the tick in the store.
      if ((change.uChanged & LVIF_STATE) &&
          ((change.uOldState ^ change.uNewState) & LVIS_STATEIMAGEMASK) != 0) {
        handled = true;
        return TRUE;
      }
      return 0;
    }
  }
  return 0;
}

// A position past the end appends in both modes. The requested position is also stored as the
// row's data, which a sort by data goes by.
bool ucListView::ItemAdd(int32_t item, std::wstring text, int16_t indent, int16_t icon) {
  if (!list_) return false;
  if (owner_data_) {
    if (!rows_.Insert(item, std::move(text), indent, icon, item)) return false;
    const int at = std::min(item, rows_.Count() - 1);
    if (at < window_count_) {
      // A row put between known rows: the selection moves down with its rows.
      std::vector<int> moved(static_cast<size_t>(rows_.Count() - 1));
      // Old rows before the new one keep their number and the others move down by one: a row put
      // in at 2 sends old 1 to 1 and old 2 to 3.
      for (int i = 0; i < static_cast<int>(moved.size()); ++i) moved[static_cast<size_t>(i)] = i < at ? i : i + 1;
      MoveSelection(moved);
      InvalidateRect(list_, nullptr, FALSE);
    }
    RowAdded();
    return true;
  }
  LVITEMW it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT | LVIF_PARAM;
  it.iItem = item;
  it.pszText = const_cast<wchar_t*>(text.c_str());
  it.iImage = icon < 0 ? I_IMAGENONE : icon;
  it.iIndent = indent;
  it.lParam = item;
  bool added = ListCall(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)) >= 0;
  // first_item_ must be right before SetState runs, because the change is reported to OnNotify
  // during that call.
  if (Count() == 1) {
    first_item_ = true;
    SetState(0, LVIS_FOCUSED, LVIS_FOCUSED);
  } else {
    first_item_ = false;
  }
  return added;
}

// Set the filler before pending rows are read: a row first read without one counts as complete
// from then on and is not filled later.
void ucListView::SetRowFiller(listview::RowModel::Filler filler) { rows_.SetFiller(std::move(filler)); }

bool ucListView::ItemAddPending(int32_t item, int32_t column, std::wstring text, int16_t icon) {
  if (!list_ || item < 0 || column < 0) return false;
  if (owner_data_ && item >= rows_.Count()) {
    rows_.InsertPending(item, column, std::move(text), icon, item);
    RowAdded();
    return true;
  }
  // Between rows, or a list that keeps its own rows: completed now.
  std::vector<std::wstring> cells(static_cast<size_t>(std::max<int>(ColumnCount(), column + 1)));
  // The given text goes in before the filler runs, so the filler finds it there just as it would
  // in a pending row.
  cells[static_cast<size_t>(column)] = std::move(text);
  if (rows_.RowFiller()) rows_.RowFiller()(item, cells);
  if (!ItemAdd(item, cells[0], 0, icon)) return false;
  for (size_t c = 1; c < cells.size(); ++c) SetSubItemText(item, static_cast<int32_t>(c), cells[c]);
  return true;
}

// An owner-data list gets the rows in one step. A list that keeps its own gets them one at a time,
// each completed at once with its position as data; a failure there stops the run and leaves the
// rows added so far.
bool ucListView::ItemsAddPending(int32_t count, int16_t icon) {
  if (!list_ || count < 0) return false;
  if (!owner_data_) {
    const int32_t first = Count();
    for (int32_t i = 0; i < count; ++i)
      if (!ItemAddPending(first + i, 0, std::wstring(), icon)) return false;
    return true;
  }
  if (count == 0) return true;
  const bool was_empty = rows_.Count() == 0;
  rows_.AppendPending(count, icon);
  // As rows added one by one: the first row of an empty list holds the focus.
  first_item_ = rows_.Count() == 1;
  SyncCount();
  if (was_empty) SetState(0, LVIS_FOCUSED, LVIS_FOCUSED);
  RowsChanged();
  return true;
}

// Copies texts from another list view, from all columns or from the given ones in their order.
// With owner data on both sides the store is copied directly; otherwise the texts are read cell by
// cell. columns {2, 0} puts source column 2 into column 0 and source column 0 into column 1.
void ucListView::ItemAddRowsOf(const ucListView& source, const std::vector<int>* columns) {
  if (!list_) return;
  if (owner_data_ && source.owner_data_ && source.list_) {
    const bool was_empty = rows_.Count() == 0;
    rows_.AppendTextsOf(source.rows_, columns);
    if (rows_.Count() == 0) return;
    // As rows added one at a time: the first row of an empty list holds the focus.
    first_item_ = rows_.Count() == 1;
    if (was_empty) SetState(0, LVIS_FOCUSED, LVIS_FOCUSED);
    RowsChanged();
    return;
  }
  std::vector<int> all;
  if (!columns) {
    for (int c = 0, n = source.ColumnCount(); c < n; ++c) all.push_back(c);
    columns = &all;
  }
  const int32_t rows = source.Count();
  // The new rows go after those already present. Both counts are read once before anything is
  // added, so the loop also ends when a list is copied onto itself.
  for (int32_t r = 0, at = Count(); r < rows; ++r, ++at) {
    ItemAdd(at, columns->empty() ? std::wstring() : source.SubItemText(r, columns->front()));
    for (size_t c = 1; c < columns->size(); ++c)
      SetSubItemText(at, static_cast<int32_t>(c), source.SubItemText(r, (*columns)[c]));
  }
}

bool ucListView::ItemRemove(int32_t item) {
  if (list_ && owner_data_) {
    // The window is brought level first, so that the delete message names the same row in the
    // window as in the store. The count is read back afterwards because the message lowers it, and
    // the last SyncCount evens out a difference if the message failed.
    SyncCount();
    if (!rows_.Remove(item)) return false;
    // The window moves its selection up past the removed row.
    ListCall(LVM_DELETEITEM, item, 0);
    window_count_ = static_cast<int>(ListCall(LVM_GETITEMCOUNT, 0, 0));
    SyncCount();
    return true;
  }
  return list_ && SendMessageW(list_, LVM_DELETEITEM, item, 0) != 0;
}

bool ucListView::Clear() {
  if (!list_) return false;
  if (owner_data_) {
    rows_.Clear();
    // Now equal to the empty store's count, so a sync message still in the queue finds nothing to
    // do.
    window_count_ = 0;
  }
  // An empty list is left alone: under Wine deleting nothing still lays out
  // and redraws the list (about 12 ms), and the scan pages clear their lists
  // at every run. Both messages go straight to the list: no hook of it
  // handles them.
  const bool empty = ListCall(LVM_GETITEMCOUNT, 0, 0) == 0;
  bool done = empty || ListCall(LVM_DELETEALLITEMS, 0, 0) != 0;
  if (ResetCurrentItem) current_item_ = 0;
  return done;
}

// The window refuses a row beyond the count it knows, so rows just added are made known to it
// first.
bool ucListView::ItemEnsureVisible(int32_t item) {
  SyncCount();
  return list_ && SendMessageW(list_, LVM_ENSUREVISIBLE, item, FALSE) != 0;
}

std::wstring ucListView::SubItemText(int32_t item, int32_t column) const {
  if (!list_) return L"";
  // The same limits hold in both modes, 260 characters for column 0 and 4095 for the others, so a
  // text is cut alike wherever the row is kept.
  const int limit = column == 0 ? kItemTextLimit : kSubItemTextLimit;
  if (owner_data_) {
    const std::wstring& cell = rows_.Cell(item, column);
    // find gives npos when the cell has no null character, and min then leaves the limit as the
    // length.
    return cell.substr(0, std::min(cell.find(L'\0'), static_cast<size_t>(limit)));
  }
  // One buffer for every read: copying a list reads each of its cells.
  std::vector<wchar_t>& buffer = text_buffer_;
  buffer.resize(static_cast<size_t>(kSubItemTextLimit) + 1);
  // The first place is cleared so that a failed read gives an empty text and not the one of the
  // last call, the place at the limit so that the text has an end.
  buffer[0] = buffer[static_cast<size_t>(limit)] = L'\0';
  LVITEMW it{};
  it.iSubItem = column;
  it.pszText = buffer.data();
  it.cchTextMax = limit + 1;
  ListCall(LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&it));
  return buffer.data();  // cut at the first NUL
}

// In owner-data mode the store ignores a missing row and widens a row with too few cells. The
// redraw is needed because the window cannot notice a change in texts it does not hold.
void ucListView::SetSubItemText(int32_t item, int32_t column, std::wstring text) {
  if (!list_) return;
  if (owner_data_) {
    rows_.SetCell(item, column, std::move(text));
    RedrawRow(item);
    return;
  }
  LVITEMW it{};
  it.iSubItem = column;
  it.pszText = const_cast<wchar_t*>(text.c_str());
  ListCall(LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&it));
}

// Sets text and icon together, at the cost of one redraw or one message. An icon below 0 takes the
// picture away.
bool ucListView::SubItemSet(int32_t item, int32_t column, const std::wstring& text, int16_t icon) {
  if (!list_) return false;
  if (owner_data_) {
    if (!rows_.Valid(item) || column < 0) return false;
    rows_.SetCell(item, column, text);
    rows_.SetIcon(item, column, icon);
    RedrawRow(item);
    return true;
  }
  LVITEMW it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE;
  it.iItem = item;
  it.iSubItem = column;
  it.pszText = const_cast<wchar_t*>(text.c_str());
  it.iImage = icon < 0 ? I_IMAGENONE : icon;
  return SendMessageW(list_, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)) != 0;
}

int16_t ucListView::SubItemIcon(int32_t item, int32_t column) const {
  if (!list_) return 0;
  if (owner_data_) return rows_.Valid(item) ? rows_.Icon(item, column) : 0;
  LVITEMW it{};
  it.mask = LVIF_IMAGE;
  it.iItem = item;
  it.iSubItem = column;
  if (!SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return 0;
  // The platform's value for no picture is turned into the -1 that the store also uses. The 0
  // returned above for a missing list or row can therefore not be told from the first image.
  return static_cast<int16_t>(it.iImage == I_IMAGENONE ? -1 : it.iImage);
}

void ucListView::SetSubItemIcon(int32_t item, int32_t column, int16_t icon) {
  if (!list_) return;
  if (owner_data_) {
    rows_.SetIcon(item, column, icon);
    RedrawRow(item);
    return;
  }
  LVITEMW it{};
  it.mask = LVIF_IMAGE;
  it.iItem = item;
  it.iSubItem = column;
  it.iImage = icon < 0 ? I_IMAGENONE : icon;
  SendMessageW(list_, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

int16_t ucListView::ItemIndent(int32_t item) const {
  if (!list_) return 0;
  if (owner_data_) return rows_.Indent(item);
  LVITEMW it{};
  it.mask = LVIF_INDENT;
  it.iItem = item;
  return SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))
             ? static_cast<int16_t>(it.iIndent)
             : 0;
}

void ucListView::SetItemIndent(int32_t item, int16_t indent) {
  if (!list_) return;
  if (owner_data_) {
    rows_.SetIndent(item, indent);
    RedrawRow(item);
    return;
  }
  LVITEMW it{};
  it.mask = LVIF_INDENT;
  it.iItem = item;
  it.iIndent = indent;
  SendMessageW(list_, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

// Splits a change between its two keepers: mask bits in kRowStateMask go to the store, the others
// to the window. LVIS_SELECTED | LVIS_CUT is 0x6, of which 0x4 goes to the store and 0x2 to the
// window. With store bits alone it ends with true before the state message. Item -1 means all
// rows.
bool ucListView::SetState(int32_t item, UINT state, UINT mask) {
  if (!list_) return false;
  if (owner_data_) {
    // Ticks and ghosts are the store's, focus and selection the window's.
    if (mask & listview::kRowStateMask) {
      if (item != -1 && !rows_.Valid(item)) return false;
      SetRowState(item, state, mask);
    }
    mask &= ~listview::kRowStateMask;
    if (!mask) return true;
    SyncCount();
  }
  LVITEMW it{};
  it.state = state;
  it.stateMask = mask;
  return ListCall(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)) != 0;
}

// Joins the answers of store and window along the same split as SetState. In owner-data mode a
// query for ticks or ghosting alone needs neither a sync nor a message, which helps CheckedCount,
// as it asks row by row.
UINT ucListView::State(int32_t item, UINT mask) const {
  if (list_ && owner_data_) {
    UINT state = rows_.State(item) & mask;
    if (mask & ~listview::kRowStateMask) {
      SyncCount();
      state |= static_cast<UINT>(ListCall(LVM_GETITEMSTATE, item, mask & ~listview::kRowStateMask));
    }
    return state;
  }
  return list_ ? static_cast<UINT>(ListCall(LVM_GETITEMSTATE, item, mask)) : 0;
}

bool ucListView::ItemSelected(int32_t item) const { return State(item, LVIS_SELECTED) != 0; }

// Selecting one row gives it the focus too; clearing the selection leaves the focus where it is.
void ucListView::SetItemSelected(int32_t item, bool selected) {
  if (selected && item == -1)
    SetState(item, LVIS_SELECTED, LVIS_SELECTED);  // no item holds the focus alone
  else if (selected)
    SetState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  else
    SetState(item, 0, LVIS_SELECTED);
}

bool ucListView::ItemFocused(int32_t item) const { return State(item, LVIS_FOCUSED) != 0; }

void ucListView::SetItemFocused(int32_t item, bool focused) {
  SetState(item, focused ? LVIS_FOCUSED : 0, LVIS_FOCUSED);
}

bool ucListView::ItemChecked(int32_t item) const {
  return listview::StateChecked(State(item, LVIS_STATEIMAGEMASK));
}

void ucListView::SetItemChecked(int32_t item, bool checked) {
  // The whole state-image field and every state bit above it.
  SetState(item, listview::CheckedState(checked), 0xFFFFF000);
}

bool ucListView::ItemGhosted(int32_t item) const { return State(item, LVIS_CUT) != 0; }

void ucListView::SetItemGhosted(int32_t item, bool ghosted) {
  SetState(item, ghosted ? LVIS_CUT : 0, LVIS_CUT);
}

// The store is searched in owner-data mode because the window holds no texts; there, flags without
// LVFI_STRING or LVFI_PARTIAL find nothing. In both modes the search begins after start, with -1
// for the top.
int16_t ucListView::ItemFindText(const std::wstring& text, int32_t start, int32_t flags) const {
  if (!list_) return -1;
  if (owner_data_) {
    if (!(flags & (LVFI_STRING | LVFI_PARTIAL))) return -1;
    return static_cast<int16_t>(
        rows_.Find(text, start, (flags & LVFI_PARTIAL) != 0, (flags & LVFI_WRAP) != 0));
  }
  LVFINDINFOW find{};
  find.flags = static_cast<UINT>(flags);
  find.psz = text.c_str();
  return static_cast<int16_t>(
      SendMessageW(list_, LVM_FINDITEMW, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(&find)));
}

int16_t ucListView::ItemFindState(int32_t start, int32_t state) const {
  return static_cast<int16_t>(NextItem(start, static_cast<uint32_t>(state)));
}

// Gives the next row after start that matches the LVNI flags, or -1. Pass -1 to begin at the top
// and the last answer to go on, as MoveSelection does; start itself is not looked at.
int32_t ucListView::NextItem(int32_t start, uint32_t flags) const {
  if (!list_) return -1;
  SyncCount();
  return static_cast<int32_t>(
      SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(start), MAKELPARAM(flags, 0)));
}

int16_t ucListView::ItemHitTest(float x, float y) const {
  if (!list_) return -1;
  SyncCount();
  LVHITTESTINFO hit{};
  // The list tests in pixels, so the position is converted from the control's units first.
  hit.pt = {ToPixelsX(x), ToPixelsY(y)};
  return static_cast<int16_t>(SendMessageW(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

// In owner-data mode the store is counted and not the window, so rows still waiting for the posted
// sync are included.
int32_t ucListView::Count() const {
  if (owner_data_) return list_ ? rows_.Count() : 0;
  return list_ ? static_cast<int32_t>(ListCall(LVM_GETITEMCOUNT, 0, 0)) : 0;
}

int32_t ucListView::SelectedCount() const {
  SyncCount();
  return list_ ? static_cast<int32_t>(SendMessageW(list_, LVM_GETSELECTEDCOUNT, 0, 0)) : 0;
}

int32_t ucListView::CheckedCount() const {
  int32_t n = 0;
  for (int32_t i = 0, count = Count(); i < count; ++i)
    if (ItemChecked(i)) ++n;
  return n;
}

// ---- appearance ----

bool ucListView::StoredSwitch(const std::wstring& name) const {
  // A switch that was never set reads as off.
  auto it = switches_.find(name);
  return it != switches_.end() && it->second;
}

void ucListView::FrameRefresh(HWND hwnd) {
  // SWP_FRAMECHANGED makes the window work out its frame again after a style write; the no-move
  // and no-size flags cause the zeros to be ignored.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Applies a named switch according to where its bit lives and remembers the setting. With no list
// or an unknown name nothing changes, the remembered value included.
void ucListView::SetSwitch(const std::wstring& name, bool on) {
  const listview::Switch* s = listview::FindSwitch(name);
  if (!list_ || !s) return;
  switches_[name] = on;
  switch (s->place) {
    case listview::SwitchPlace::kExtended:
      // The first argument names the bits to change, so the other extended styles stay as they
      // are.
      ListCall(LVM_SETEXTENDEDLISTVIEWSTYLE, s->bit, on ? s->bit : 0);
      return;
    case listview::SwitchPlace::kHeaderInverted:
      if (header_) {
        LONG_PTR style = GetWindowLongPtrW(header_, GWL_STYLE);
        SetWindowLongPtrW(header_, GWL_STYLE, on ? (style & ~static_cast<LONG_PTR>(s->bit))
                                                 : (style | s->bit));
      }
      return;
    default: {
      // An inverted switch has a bit that turns its feature off: with kStyleInverted and on true,
      // set is false and the bit is taken out.
      const bool set = s->place == listview::SwitchPlace::kStyle ? on : !on;
      const LONG_PTR style = GetWindowLongPtrW(list_, GWL_STYLE);
      const LONG_PTR wanted = set ? (style | s->bit) : (style & ~static_cast<LONG_PTR>(s->bit));
      // An unchanged style is not written: each write makes the list lay out
      // its frame again.
      if (wanted == style) return;
      SetWindowLongPtrW(list_, GWL_STYLE, wanted);
      FrameRefresh(list_);
    }
  }
}

void ucListView::SetViewMode(int32_t mode) {
  if (!list_) return;
  view_mode_ = mode;
  LONG_PTR style = GetWindowLongPtrW(list_, GWL_STYLE);
  // The view type is the lowest two bits of the style. They are cleared before the mode goes in,
  // and mode & 3 keeps a larger number away from the bits beside them.
  SetWindowLongPtrW(list_, GWL_STYLE, (style & ~static_cast<LONG_PTR>(LVS_TYPEMASK)) | (mode & 3));
  FrameRefresh(list_);
}

uint32_t ucListView::BackColor() const {
  return list_ ? static_cast<uint32_t>(SendMessageW(list_, LVM_GETBKCOLOR, 0, 0)) : 0;
}

void ucListView::SetBackColor(uint32_t colour) {
  if (!list_) return;
  COLORREF c = ResolveColour(colour);
  SendMessageW(list_, LVM_SETBKCOLOR, 0, c);
  // The text background is a separate colour; left alone, it would show as blocks of the old
  // colour behind the texts.
  SendMessageW(list_, LVM_SETTEXTBKCOLOR, 0, c);
  Refresh();
  InvalidateRect(list_, nullptr, TRUE);
}

uint32_t ucListView::ForeColor() const {
  return list_ ? static_cast<uint32_t>(SendMessageW(list_, LVM_GETTEXTCOLOR, 0, 0)) : 0;
}

void ucListView::SetForeColor(uint32_t colour) {
  if (!list_) return;
  SendMessageW(list_, LVM_SETTEXTCOLOR, 0, ResolveColour(colour));
  InvalidateRect(list_, nullptr, TRUE);
}

void ucListView::SetEnabled(bool enabled) {
  if (!list_) return;
  Surface::SetEnabled(enabled);
  EnableWindow(list_, enabled);
}

void ucListView::SetBorderStyle(int32_t style) {
  border_style_ = style;
  listview::BorderBits bits = listview::BorderStyleBits(style);
  // A style without valid bits is remembered but changes nothing on the window.
  if (!hwnd() || !bits.valid) return;
  LONG_PTR s = GetWindowLongPtrW(hwnd(), GWL_STYLE);
  SetWindowLongPtrW(hwnd(), GWL_STYLE, s & ~static_cast<LONG_PTR>(bits.style_remove));
  LONG_PTR ex = GetWindowLongPtrW(hwnd(), GWL_EXSTYLE);
  SetWindowLongPtrW(hwnd(), GWL_EXSTYLE, (ex & ~static_cast<LONG_PTR>(bits.ex_remove)) | bits.ex_add);
  FrameRefresh(hwnd());
  // A different frame changes the client area, so the list is fitted to it again.
  OnResize();
}

void ucListView::SetOLEDragMode(int32_t mode) {
  ole_drag_mode_ = mode;
  PropertyChanged(L"OLEDragMode");
}

void ucListView::SetBackgroundPicture(const std::wstring& file) {
  // A file that does not exist is passed over and the present picture stays.
  if (cFileFuncs().DoesFileExist(file)) BackgroundPictureSet(file);
}

bool ucListView::BackgroundPictureSet(const std::wstring& path) {
  if (!list_) return false;
  LVBKIMAGEW image{};
  image.ulFlags = LVBKIF_SOURCE_URL | LVBKIF_STYLE_TILE;
  image.pszImage = const_cast<wchar_t*>(path.c_str());
  if (!SendMessageW(list_, LVM_SETBKIMAGEW, 0, reinterpret_cast<LPARAM>(&image))) return false;
  // Texts without a background colour of their own let the picture show through.
  SendMessageW(list_, LVM_SETTEXTBKCOLOR, 0, CLR_NONE);
  return true;
}

// ---- progress column ----

void ucListView::SetProgress(int16_t item, int16_t value) {
  progress_.Set(item, value);
  SyncCount();
  if (list_) {
    // The bar is drawn with the item's own painting (DrawBar).
    RECT rc{LVIR_BOUNDS, 0, 0, 0};
    // rc.left carries the wanted part into the message and comes back as a coordinate. A row the
    // list does not have gives no rectangle, and nothing is repainted.
    if (SendMessageW(list_, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&rc)))
      InvalidateRect(list_, &rc, FALSE);
  }
}

int16_t ucListView::GetProgress(int16_t item) {
  progress_.Grow(Count());
  return progress_.Get(item);
}

// Draws one item's bar in the progress picture and copies the finished result into the list's
// paint, so no half-drawn bar is seen there. OnCustomDraw calls it after the item is painted.
// Without a picture window, or with a column too narrow for a bar, it draws nothing.
void ucListView::DrawBar(HDC dc, int item) {
  if (!progress_picture_ || !progress_picture_->hwnd()) return;
  const int column = progress_column_;
  listview::BarGeometry bar =
      listview::ProgressBar(ColumnWidth(static_cast<int16_t>(column)), progress_.Get(item),
                            TwipsPerPixelX());
  if (!bar.drawn) return;
  // The cell as the list places it: scrolling and reordered columns count.
  RECT cell{LVIR_BOUNDS, column, 0, 0};
  // The message takes its request in the rectangle, top for the column and left for the part
  // wanted, and overwrites both with coordinates.
  cell.top = column;
  cell.left = LVIR_BOUNDS;
  if (!SendMessageW(list_, LVM_GETSUBITEMRECT, item, reinterpret_cast<LPARAM>(&cell))) return;
  PictureBox& picture = *progress_picture_;
  picture.SetAutoRedraw(true);
  // The bar is the picture's drawing area (inside its border).
  RECT outer, inner;
  GetWindowRect(picture.hwnd(), &outer);
  GetClientRect(picture.hwnd(), &inner);
  // The window must be larger than the bar by its border. With an outer width of 104, an inner
  // width of 100 and a bar of 91, it gets 91 + 104 - 100 = 95. A picture that already fits is not
  // resized.
  if (inner.right != bar.width || inner.bottom != bar.height)
    SetWindowPos(picture.hwnd(), nullptr, 0, 0,
                 bar.width + (outer.right - outer.left) - inner.right,
                 bar.height + (outer.bottom - outer.top) - inner.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  HDC pdc = picture.hDC();
  RECT whole{0, 0, bar.width, bar.height};
  FillRect(pdc, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  auto fill = [&](int left, int right, COLORREF colour) {
    // A part without width is skipped, such as the filled part when bar.fill is 0.
    if (right <= left) return;
    HBRUSH brush = CreateSolidBrush(colour);
    RECT r{left, 0, right, bar.height};
    FillRect(pdc, &r, brush);
    DeleteObject(brush);
  };
  fill(0, bar.fill, ResolveColour(progress_colour_));
  // The current item shows the highlight colour in the unfilled part. The frame is drawn after
  // both parts, or they would cover it.
  if (item == current_item_) fill(bar.fill, bar.width, GetSysColor(COLOR_HIGHLIGHT));
  FrameRect(pdc, &whole, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  BitBlt(dc, cell.left + 4, cell.top + 1, bar.width, bar.height, pdc, 0, 0, SRCCOPY);
}

// ---- commands ----

void ucListView::CopyItems() { basHelper::CopyListViewToClipboard(*this); }

// Shows the menu at the pointer and runs the choice. The event comes before the entries are built,
// so a handler can still change them and the Allow settings passed to PopupEntries. The menu
// handle is kept until the next call or the destructor destroys it.
void ucListView::ShowListPopup() {
  if (!AllowListPopupMenu) return;
  BeforeListPopupMenu.Raise();
  if (popup_menu_) DestroyMenu(popup_menu_);
  popup_menu_ = CreatePopupMenu();
  if (!popup_menu_ || !list_) return;
  for (const listview::PopupEntry& entry :
       listview::PopupEntries(popup_, {AllowExport, AllowSearch, AllowCopy, AllowClear})) {
    if (entry.id == 0)
      AppendMenuW(popup_menu_, MF_SEPARATOR, 0, nullptr);
    else
      AppendMenuW(popup_menu_, MF_STRING | (entry.enabled ? 0 : MF_GRAYED), entry.id,
                  entry.caption.c_str());
  }
  POINT pt{};
  GetCursorPos(&pt);
  // TPM_RETURNCMD gives the chosen id back as the result, or 0 when the menu is dismissed, so no
  // command message has to be handled.
  UINT id = static_cast<UINT>(TrackPopupMenu(popup_menu_,
                                             TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                             pt.x, pt.y, 0, hwnd(), nullptr));
  if (id) RunPopupCommand(id);
}

// The select commands act on the ticks when the list has check boxes and on the selection
// otherwise. Ids from kCmdUserFunction on stand for positions in user_functions_: that value plus
// 2 is the third function.
void ucListView::RunPopupCommand(uint32_t id) {
  switch (id) {
    case listview::kCmdSelectAll:
    case listview::kCmdSelectNone:
      if (CheckBoxes())
        basHelper::SetAllItemsChecked(*this, id == listview::kCmdSelectAll);
      else
        basHelper::SetAllItemsSelected(*this, id == listview::kCmdSelectAll);
      return;
    case listview::kCmdSelectReverse:
      if (CheckBoxes())
        basHelper::InvertItemChecks(*this);
      else
        basHelper::InvertItemSelection(*this);
      return;
    case listview::kCmdExport:
      if (listview::Dialogs().Export)
        listview::Dialogs().Export(*this, ParentForm ? ParentForm : GetAncestor(hwnd(), GA_ROOT));
      return;
    case listview::kCmdSearch:
      ShowSearch();
      return;
    case listview::kCmdCopy:
      CopyItems();
      return;
    case listview::kCmdClear:
      Clear();
      return;
    default:
      break;
  }
  if (id < listview::kCmdUserFunction) return;
  const size_t position = id - listview::kCmdUserFunction;
  if (position >= user_functions_.Items().size()) return;
  // Copied out, so the key outlives a handler that changes the set of functions.
  std::wstring key = user_functions_.Items()[position].strKey;
  UserFunctionClick.Raise(key);
}

void ucListView::ShowSearch() {
  if (listview::Dialogs().Search)
    listview::Dialogs().Search(*this, ParentForm ? ParentForm : GetAncestor(hwnd(), GA_ROOT));
}

void ucListView::ShowCustomizeNames() {
  if (!AllowCustomizeNames) return;
  ListCustomizeNames().Show(*this, ParentForm ? ParentForm : GetAncestor(hwnd(), GA_ROOT));
}

bool ucListView::Sort(int16_t column, int32_t order, int32_t type) {
  // Owner-data rows are sorted in the store, since the platform list cannot sort rows it does not
  // hold.
  if (list_ && owner_data_) return SortRows(column, order, type);
  return list_ && mListViewEx::SortListView(list_, column, order, type);
}

// A key that the collection refuses sets error 457 and gives false. The menu gets the new function
// when InitUserFunctions builds the entries.
bool ucListView::AddUserFunction(const std::wstring& key, const std::wstring& caption) {
  if (user_functions_.Add(key, caption)) return true;
  errors::SetError(457, L"此键已经与该集合中的一个元素相关联");
  return false;
}

void ucListView::SetUserFunctionState(const std::wstring& key, bool enabled) {
  cListviewUserFunction* record = user_functions_.Find(key);
  if (!record) return;
  record->blnEnabled = enabled;
  const size_t entry = static_cast<size_t>(user_functions_.IndexOf(key));
  // Menu entries and functions share their positions. A function added since the entries were
  // built has no entry yet, and its record alone keeps the state.
  if (entry < popup_.user.size()) popup_.user[entry].enabled = enabled;
}

void ucListView::InitUserFunctions(bool recreate, const std::wstring& additional_columns) {
  if (basDefender::Switches().SafeMode) return;
  // Columns are loaded and entries built once, unless recreate asks for it again. menus_built_ is
  // set last, so after an exception in a first run, which is logged and not passed on, the next
  // call tries again.
  try {
    if (ClientName.empty()) ClientName = Name();
    if (menus_built_ && !recreate) return;
    if (RememberColumns() && !IgnoreListviewColumns)
      basHelper::LoadListviewFields(ClientName, *this, additional_columns);
    listview::BuildUserEntries(popup_, user_functions_.Items());
    menus_built_ = true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(ListView.UserFunctions.Init)");
  }
}

void ucListView::SetCommandState(int32_t code, bool enabled) {
  listview::SetCommandEnabled(popup_, code, enabled);
}

void ucListView::DisableAllMenus() {
  AllowClear = AllowCopy = AllowCustomizeNames = AllowExport = AllowListPopupMenu = AllowSearch =
      AllowSort = false;
}

// Remembered only in a settings file: a program that has pointed the shared
// accessor at none (a test program, a tool) keeps no widths.
bool ucListView::RememberColumns() {
  return basDefender::Settings().RememberListviewColumns && !MainSettingsINI().Path().empty();
}

void ucListView::SaveColumnWidths() {
  // Both the list's WM_DESTROY and the destructor come here, and the first of them does the work.
  // The mark is set even when the settings forbid saving.
  if (widths_saved_ || !list_) return;
  widths_saved_ = true;
  if (!ClientName.empty() && SaveFields && RememberColumns())
    basHelper::SaveListviewFields(ClientName, *this);
}

// ---- navigation keys ----

bool ucListView::TranslateNavigationKey(const MSG& msg) {
  // Gives true when the key was sent to the list or its edit box. A key offered to the container
  // gives false, whatever the accelerator did with it.
  const bool ctrl = (GetShiftState() & kCtrlMask) != 0;
  switch (listview::NavigationKey(msg.message, static_cast<uint32_t>(msg.wParam), ctrl)) {
    case listview::NavigationAction::kOfferToContainer:
      if (ContainerAccelerator) ContainerAccelerator(msg, (GetShiftState() & kShiftMask) ? 1 : 0);
      return false;
    case listview::NavigationAction::kSendToList: {
      if (!list_) return false;
      // While a label is being edited, the navigation keys belong to its edit box and not to the
      // list behind it.
      HWND edit = reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETEDITCONTROL, 0, 0));
      SendMessageW(edit ? edit : list_, msg.message, msg.wParam, msg.lParam);
      return true;
    }
    default:
      return false;
  }
}

void ucListView::ActivateInPlace() {
  // Both focus and mouse activation come here, so a hook that already stands on this window is
  // left in place.
  if (key_hook_.Window() == hwnd()) return;
  key_hook_.Install(hwnd(), [this](const MSG& msg) { return TranslateNavigationKey(msg); });
}

// ---- messages and events ----

POINT ucListView::CursorInList() const {
  POINT pt{};
  GetCursorPos(&pt);
  ScreenToClient(list_, &pt);
  return pt;
}

// The position is where the pointer is now, in the control's units, and not the one stored in the
// message.
void ucListView::RaiseMouse(Event<int16_t, int16_t, float, float>& event, int16_t button) {
  POINT pt = CursorInList();
  event.Raise(button, GetShiftState(), FromPixelsX(pt.x), FromPixelsY(pt.y));
}

// Runs before the list handles a message. The list is the header's parent and so receives its
// notifications, which OnHeaderNotify can answer in the list's place. The other messages are just
// watched: OnListMessage has no way to stop them.
void ucListView::zSubclass_Proc(bool, bool& bHandled, LRESULT& lReturn, HWND& hWnd, UINT& uMsg,
                                WPARAM& wParam, LPARAM& lParam) {
  if (hWnd != list_) return;
  if (uMsg == WM_NOTIFY) {
    // The header talks to the list first; the list passes some of it on.
    const NMHDR& hdr = *reinterpret_cast<NMHDR*>(lParam);
    if (header_ && hdr.hwndFrom == header_) lReturn = OnHeaderNotify(hdr, bHandled);
    return;
  }
  OnListMessage(uMsg, wParam, lParam);
}

LRESULT ucListView::OnHeaderNotify(const NMHDR& hdr, bool& handled) {
  // The column under the pointer, asked only by the clicks: the header also
  // reports every drawing step, and under Wine the pointer and the hit test
  // are server round trips each time the header is painted.
  auto column_under_pointer = [this] {
    HDHITTESTINFO hit{};
    GetCursorPos(&hit.pt);
    ScreenToClient(header_, &hit.pt);
    SendMessageW(header_, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    return static_cast<int16_t>(hit.iItem);
  };
  int16_t column = 0;
  switch (hdr.code) {
    case HDN_ITEMCLICKA:
    case HDN_ITEMCLICKW:
      column = column_under_pointer();
      ColumnClick.Raise(column);
      break;
    case HDN_ITEMCHANGINGA:
    case HDN_ITEMCHANGINGW:
      if (HeaderFixedWidth) {
        // Answering 1 refuses the change before it is made, which holds the column widths.
        handled = true;
        return 1;
      }
      break;
    case NM_RCLICK:
      column = column_under_pointer();
      // Stored before the event, so a handler can already read it.
      right_clicked_column_ = column;
      ColumnRightClick.Raise(column);
      break;
  }
  return 0;
}

// Turns the list's notifications into events and ignores those of other windows. Owner-data
// requests are looked at first, and what OnOwnerData leaves open is treated as in a list that
// keeps its own rows.
LRESULT ucListView::OnNotify(const NMHDR& hdr, bool& handled) {
  if (hdr.hwndFrom != list_ || !list_) return 0;
  if (owner_data_) {
    const LRESULT answer = OnOwnerData(hdr, handled);
    if (handled) return answer;
  }
  switch (hdr.code) {
    case LVN_ITEMCHANGED: {
      const auto& change = reinterpret_cast<const NMLISTVIEW&>(hdr);
      int32_t item = change.iItem;
      UINT old_state = change.uOldState, new_state = change.uNewState;
      if (owner_data_) {
        // Ticks are reported by the store; a whole-list change names no row.
        if (quiet_ || item < 0) return 0;
        // The store's tick goes into both the old and the new state, so the two agree in that
        // field and ItemChanged sees a focus or selection change, not a tick. A kept value of
        // 0x2000 turns old 0x0 and new 0x3 into 0x2000 and 0x2003.
        UINT kept = State(item, LVIS_STATEIMAGEMASK);
        if (kept == 0 && CheckBoxes()) kept = listview::CheckedState(false);
        old_state = (old_state & ~LVIS_STATEIMAGEMASK) | (kept & LVIS_STATEIMAGEMASK);
        new_state = (new_state & ~LVIS_STATEIMAGEMASK) | (kept & LVIS_STATEIMAGEMASK);
      }
      switch (listview::ItemChanged(old_state, new_state, first_item_)) {
        case listview::ItemChange::kItemCheck:
          // Set before the event, so a handler that asks for the current item gets this one.
          current_item_ = item;
          ItemCheck.Raise(item);
          break;
        case listview::ItemChange::kItemClick:
          current_item_ = item;
          ItemClick.Raise(item);
          break;
        case listview::ItemChange::kItemSelect:
          current_item_ = item;
          break;
        default:
          break;
      }
      return 0;
    }
    case NM_CLICK:
    case NM_RCLICK:
      OnClickNotification(hdr.code == static_cast<UINT>(NM_RCLICK));
      return 0;
    case NM_DBLCLK:
    case NM_RDBLCLK:
      DblClick.Raise();
      return 0;
    case NM_CUSTOMDRAW:
      return OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW&>(const_cast<NMHDR&>(hdr)), handled);
    case LVN_BEGINLABELEDITA:
    case LVN_BEGINLABELEDITW: {
      // A handler that sets cancel ends the edit by way of the focus loss sent to the edit box.
      int16_t cancel = 0;
      BeforeLabelEdit.Raise(cancel);
      if (cancel) {
        HWND edit = reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETEDITCONTROL, 0, 0));
        if (edit) SendMessageW(edit, WM_KILLFOCUS, 0, 0);
      }
      return 0;
    }
    case LVN_ENDLABELEDITW: {
      const auto& info = reinterpret_cast<const NMLVDISPINFOW&>(hdr);
      std::wstring text = info.item.pszText ? std::wstring(info.item.pszText) : std::wstring();
      int16_t cancel = 0;
      AfterLabelEdit.Raise(cancel, text);
      // A null text means the edit was given up; the event is raised all the same, with an empty
      // text. The answer 1 accepts the new label and needs a handler that did not cancel, Escape
      // not held down and a text.
      if (cancel == 0 && !(GetAsyncKeyState(VK_ESCAPE) & 0x8000) && info.item.pszText) {
        handled = true;
        return 1;
      }
      return 0;
    }
  }
  return 0;
}

// SubItemClick comes first, for left clicks alone, and does not depend on ClickQualifies. MouseUp,
// Click and the menu do, and follow in that order.
void ucListView::OnClickNotification(bool right) {
  LVHITTESTINFO hit{};
  hit.pt = CursorInList();
  SendMessageW(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  const bool qualifies = listview::ClickQualifies(MultiSelect(), hit.flags);
  if (!right && RaiseSubItemClick) {
    // The list's own sub-item hit test: scrolling and the header count.
    LVHITTESTINFO cell{};
    cell.pt = hit.pt;
    if (SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&cell)) >= 0 &&
        cell.iItem >= 0 && cell.iSubItem >= 0 && cell.iSubItem < ColumnCount()) {
      RECT rc{LVIR_BOUNDS, cell.iSubItem, 0, 0};
      rc.top = cell.iSubItem;
      rc.left = LVIR_BOUNDS;
      SendMessageW(list_, LVM_GETSUBITEMRECT, cell.iItem, reinterpret_cast<LPARAM>(&rc));
      // For column 0 the list gives the bounds of the whole row, so the right edge is set from the
      // column's width: left 0 and width 120 give 120 and not the end of the last column.
      if (cell.iSubItem == 0) rc.right = rc.left + ColumnWidth(0);
      if (listview::StrictlyInside(rc.left, rc.top, rc.right, rc.bottom, hit.pt.x, hit.pt.y)) {
        int32_t row = cell.iItem, column = cell.iSubItem;
        SubItemClick.Raise(row, column);
      }
    }
  }
  if (!qualifies) return;
  RaiseMouse(MouseUp, right ? kRightButton : kLeftButton);
  Click.Raise();
  if (right) ShowListPopup();
}

// Each answer asks the list for the next finer stage, from the whole list to the item to the cell.
// Without RaiseSubItemPrePaint no stage is asked for, and then neither the cell event nor DrawBar
// runs.
LRESULT ucListView::OnCustomDraw(NMLVCUSTOMDRAW& cd, bool& handled) {
  if (!RaiseSubItemPrePaint) return 0;
  handled = true;
  switch (cd.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      // The item's bar goes over the painted item (post-paint).
      return CDRF_NOTIFYSUBITEMDRAW | (progress_picture_ ? CDRF_NOTIFYPOSTPAINT : 0);
    case CDDS_ITEMPOSTPAINT:
      DrawBar(cd.nmcd.hdc, static_cast<int>(cd.nmcd.dwItemSpec));
      return CDRF_DODEFAULT;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      uint32_t back = 0, fore = 0;
      bool apply = false;
      OnSubItemPrePaint.Raise(static_cast<int32_t>(cd.nmcd.dwItemSpec),
                              static_cast<int16_t>(cd.iSubItem), back, fore, apply);
      // The handler must set apply for its colours to count, because a colour of 0 is black and
      // cannot stand for none.
      if (apply) {
        cd.clrTextBk = ResolveColour(back);
        cd.clrText = ResolveColour(fore);
      }
      return CDRF_DODEFAULT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

void ucListView::OnListMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETFOCUS:
      ActivateInPlace();
      return;
    case WM_KEYDOWN: {
      int16_t key = static_cast<int16_t>(wParam & 0x7FFF);
      int16_t shift = GetShiftState();
      // OnOwnerData refuses the window's own toggle, so the space bar's tick is made here. With no
      // focused row NextItem gives -1, which ToggleCheck ignores.
      if (owner_data_ && key == VK_SPACE && CheckBoxes()) ToggleCheck(NextItem(-1, LVNI_FOCUSED));
      switch (listview::KeyDownCommand(static_cast<uint32_t>(key), shift)) {
        case listview::KeyCommand::kCopy:
          if (AllowCopy) CopyItems();
          break;
        case listview::KeyCommand::kSearch:
          if (AllowSearch) ShowSearch();
          break;
        case listview::KeyCommand::kPopupMenu:
          ShowListPopup();
          break;
        default:
          break;
      }
      KeyDown.Raise(key, shift);
      return;
    }
    case WM_KEYUP: {
      int16_t key = static_cast<int16_t>(wParam & 0x7FFF);
      int16_t shift = GetShiftState();
      KeyUp.Raise(key, shift);
      return;
    }
    case WM_CHAR: {
      int16_t ch = static_cast<int16_t>(wParam & 0x7FFF);
      KeyPress.Raise(ch);
      if (wParam == L' ') {
        // Space can leave the row's state as it was, and then no change is reported, so the click
        // on the focused and selected row is raised here.
        int32_t item = ItemFindState(-1, LVNI_FOCUSED | LVNI_SELECTED);
        if (item >= 0) {
          current_item_ = item;
          ItemClick.Raise(item);
        }
      }
      return;
    }
    case WM_MOUSEMOVE: {
      // A leave request is used up once the leave message has come, so it is made again at each
      // entry. WM_MOUSELEAVE clears inside_ for that.
      if (!inside_) {
        inside_ = true;
        if (tracking_) {
          TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, list_, 0};
          TrackMouseEvent(&track);
        }
        MouseEnter.Raise();
      }
      POINT pt = CursorInList();
      float x = FromPixelsX(pt.x), y = FromPixelsY(pt.y);
      // The system can send a move although the pointer stands still, and such repeats raise
      // nothing. Leaving sets both values to -1, so coming back to the same point counts as a
      // move.
      if (x == last_x_ && y == last_y_) return;
      last_x_ = x;
      last_y_ = y;
      // With several buttons down the first match counts: left before right before middle.
      int16_t button = (wParam & MK_LBUTTON)   ? kLeftButton
                       : (wParam & MK_RBUTTON) ? kRightButton
                       : (wParam & MK_MBUTTON) ? kMiddleButton
                                               : 0;
      MouseMove.Raise(button, GetShiftState(), x, y);
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      RaiseMouse(MouseDown, msg == WM_LBUTTONDOWN   ? kLeftButton
                            : msg == WM_RBUTTONDOWN ? kRightButton
                                                    : kMiddleButton);
      SyncCount();
      // Where the button went down: the pointer may have moved on since.
      LVHITTESTINFO hit{};
      hit.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int32_t item = static_cast<int32_t>(
          SendMessageW(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
      // As with the space bar, the tick is made in the store. The second press of a double click
      // comes as WM_LBUTTONDBLCLK and is handled there.
      if (owner_data_ && msg == WM_LBUTTONDOWN && item >= 0 && hit.flags == LVHT_ONITEMSTATEICON)
        ToggleCheck(item);
      // The list has not handled the click yet: this is the state before it.
      if (item >= 0 && listview::HitsItem(hit.flags) &&
          State(item, LVIS_SELECTED | LVIS_FOCUSED) != 0) {
        // A press on a row that is already selected or focused may change no state, so its click
        // is raised here. For other rows it comes through LVN_ITEMCHANGED.
        current_item_ = item;
        ItemClick.Raise(item);
      }
      return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      RaiseMouse(MouseUp, msg == WM_LBUTTONUP   ? kLeftButton
                          : msg == WM_RBUTTONUP ? kRightButton
                                                : kMiddleButton);
      Click.Raise();
      return;
    case WM_LBUTTONDBLCLK: {
      // The second click of a double click on a box ticks it again.
      LVHITTESTINFO hit{};
      hit.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const int32_t item = static_cast<int32_t>(
          SendMessageW(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
      if (item >= 0 && hit.flags == LVHT_ONITEMSTATEICON) ToggleCheck(item);
      return;
    }
    case WM_PAINT:
      // Painting with an old count would leave out rows added since, and the posted message may
      // not have arrived yet.
      SyncCount();
      return;
    case WM_SETREDRAW:  // a host's fill ends
      // A zero wParam switches drawing off, as when a fill begins; the count is then brought over
      // once, when drawing is switched on again.
      if (wParam) SyncCount();
      return;
    case WM_DESTROY:
      // The list still has its columns here, so their widths can be read.
      SaveColumnWidths();
      return;
    case WM_MOUSELEAVE:
      inside_ = false;
      MouseLeave.Raise();
      last_x_ = last_y_ = -1;
      return;
  }
}

}  // namespace controls
