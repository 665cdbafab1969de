/*
 * Fills a Win32 tree view with drives or folders and finds its nodes by key. Initialize makes the
 * window and the first level; after that, notifications come through WindowProc to OnNotify, which
 * has AddFolders list a folder on its first expansion and tells the host of selection changes.
 * Mouse and keyboard input is met earlier, in zSubclass_Proc and FilterKey. Item data, table_ and
 * keys_ must stay in step, because a node's key is found through its item data. Event handlers may
 * tear the tree down, so tree_ is tested again before it is used after a raise.
 */
#include "controls/tree/folder_tree.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "controls/base/window_place.h"
#include "foundation/error_log.h"
#include "foundation/os.h"

namespace controls {

namespace {

using folder_tree::NodeHandle;

NodeHandle Handle(HTREEITEM item) { return reinterpret_cast<NodeHandle>(item); }
HTREEITEM Item(NodeHandle node) { return reinterpret_cast<HTREEITEM>(node); }

// The shell's icon cache, asked for once per process (shell32 ordinal 660);
// a failure only costs icons.
void InitialiseIconCache() {
  // The first caller runs the lambda, and a thread arriving meanwhile waits on the static; that is
  // how a tree waits for the warming thread. A failed load still counts as done and is not tried
  // again.
  static const bool done = [] {
    if (HMODULE shell = LoadLibraryW(L"shell32.dll")) {
      using FileIconInit = BOOL(WINAPI*)(BOOL);
      if (auto init = reinterpret_cast<FileIconInit>(
              reinterpret_cast<void*>(GetProcAddress(shell, MAKEINTRESOURCEA(660)))))
        init(TRUE);
    }
    return true;
  }();
  (void)done;
}

struct ShellName {
  std::wstring text;
  int icon = 0;
};

// The shell's display name and small-icon index of a drive or folder.
ShellName ShellNameOf(const std::wstring& path) {
  SHFILEINFOW info{};
  ShellName name;
  if (SHGetFileInfoW(path.c_str(), 0, &info, sizeof(info), SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX)) {
    name.text = info.szDisplayName;
    name.icon = info.iIcon;
  }
  // A failed look-up falls back to the path, because Insert leaves an empty text out of the node.
  if (name.text.empty()) name.text = path;
  return name;
}

// A listed sub-folder's icons, closed and open (shown while it is selected):
// the shell's folder icons by attributes (no disk access per child; the
// folder's name is its display name). The open one is asked for, not taken
// as the index after the closed one: the system image list's order is the
// shell's, and under Wine the next index holds whatever was asked for next
// (the computer's icon, a drive's).
struct FolderIcons {
  int closed = 0;
  int open = 0;
};

// SHGFI_USEFILEATTRIBUTES makes the shell go by the directory attribute, so "folder" need not
// exist. The pair is looked up once per process.
const FolderIcons& FolderIcon() {
  static const FolderIcons icons = [] {
    FolderIcons made;
    for (const bool open : {false, true}) {
      SHFILEINFOW info{};
      SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof(info),
                     SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON |
                         (open ? SHGFI_OPENICON : 0));
      (open ? made.open : made.closed) = info.iIcon;
    }
    return made;
  }();
  return icons;
}

// The system image list as a tree asks for it (small icons), through a
// drive root.
HIMAGELIST SystemSmallIcons() {
  // With SHGFI_SYSICONINDEX the call answers the image list itself. The list belongs to the shell,
  // so callers must not destroy it.
  SHFILEINFOW info{};
  return reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(L"C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
}

bool IsDots(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// A listing of a folder's entries, sub-folders asked for first (the fast
// forms: no short names, large fetches).
class Listing {
 public:
  // The folder must end in "\", because the pattern is simply joined on: "C:\Windows\" gives
  // "C:\Windows\*.*". The call already puts the first entry in data_, and first_ makes NextFolder
  // look at it before fetching another.
  explicit Listing(const std::wstring& folder) {
    std::wstring pattern = folder + L"*.*";
    handle_ = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data_,
                               FindExSearchLimitToDirectories, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    first_ = true;
  }
  ~Listing() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  bool Opened() const { return handle_ != INVALID_HANDLE_VALUE; }
  // The next sub-folder's name (not "." or ".."); nullptr at the end.
  const wchar_t* NextFolder() {
    if (!Opened()) return nullptr;
    for (;;) {
      if (!first_ && !FindNextFileW(handle_, &data_)) return nullptr;
      first_ = false;
      // The directory-only search is a hint that a file system may ignore, so the attribute is
      // tested as well. Hidden folders are not left out. The name points into data_ and is
      // overwritten by the next call.
      if ((data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsDots(data_.cFileName))
        return data_.cFileName;
    }
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data_{};
  bool first_ = false;
};

// Stops at the first sub-folder, so only a folder without one is read to its end. A folder that
// cannot be opened counts as having none.
bool HasSubFolder(const std::wstring& folder) {
  Listing listing(folder);
  return listing.NextFolder() != nullptr;
}

// Shows the hourglass while a level is listed.
class WaitPointer {
 public:
  WaitPointer() : old_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitPointer() { SetCursor(old_ ? old_ : LoadCursorW(nullptr, IDC_ARROW)); }
  WaitPointer(const WaitPointer&) = delete;
  WaitPointer& operator=(const WaitPointer&) = delete;

 private:
  HCURSOR old_;
};

void LogFailure(std::wstring_view tag, std::wstring_view what) {
  errors::SetError(5, what);
  basCoreEngine::WriteErrorLog(tag);
}

}  // namespace

namespace {
// Makes the shell look-ups of a first tree ahead of time. SHGetFileInfoW needs COM on the calling
// thread, and CoUninitialize may balance only a successful start. The image list handle is dropped
// here, as the call serves to fill the shell's own cache.
DWORD WINAPI WarmShellIconsThread(void*) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  InitialiseIconCache();
  SystemSmallIcons();
  FolderIcon();
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}
}  // namespace

void WarmShellIcons() {
  static const bool started = [] {
    // Closing the handle does not end the thread. If the thread cannot be made, started is set all
    // the same, and the first tree does the look-ups itself.
    HANDLE worker = CreateThread(nullptr, 0, WarmShellIconsThread, nullptr, 0, nullptr);
    if (worker) {
      SetThreadPriority(worker, THREAD_PRIORITY_BELOW_NORMAL);
      CloseHandle(worker);
    }
    return true;
  }();
  (void)started;
}

ucFolderView::ucFolderView() { Construct(); }

ucFolderView::~ucFolderView() { Teardown(); }

void ucFolderView::Construct() {
  InitialiseIconCache();
  keys_.Clear();
  refresh_key_ = VK_F5;
  has_buttons_ = true;
  has_lines_ = true;
}

// Needs the host window, and works once until Teardown clears initialised_. The tree is made
// without WS_VISIBLE and shown only when filled, and initialised_ is set last because WindowProc
// goes by it.
bool ucFolderView::Initialize(const std::wstring& strRootFolder) {
  if (initialised_ || !hwnd()) return false;
  RECT rc{};
  GetClientRect(hwnd(), &rc);
  tree_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                          WS_CHILD | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                              TVS_DISABLEDRAGDROP | TVS_SHOWSELALWAYS,
                          0, 0, rc.right, rc.bottom, hwnd(), nullptr, GetModuleHandleW(nullptr),
                          nullptr);
  if (!tree_) {
    errors::SetErrorFromHResult(static_cast<int32_t>(HRESULT_FROM_WIN32(GetLastError())));
    basCoreEngine::WriteErrorLog(L"(ucFolderView.Initialize)");
    return false;
  }
  // Must be read before Subclass_Start, which puts another procedure in its place.
  tree_proc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(tree_, GWLP_WNDPROC));
  // The fields are set to match the styles the window was just made with. The style setters do
  // nothing without a tree, so a host calls them after Initialize, and again after a Refresh.
  has_buttons_ = has_lines_ = true;
  hide_selection_ = single_expand_ = track_select_ = check_boxes_ = false;
  HIMAGELIST images = SystemSmallIcons();
  if (images) SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
  SendMessageW(tree_, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
  SendMessageW(tree_, TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOWTEXT)));
  // The handler captures this object, so Teardown has to disconnect it.
  tree_font_link_ = Font().FontChanged.Subscribe([this](const std::wstring&) { ApplyFont(); });
  ApplyFont();

  if (strRootFolder.empty())
    FillComputerRoot();
  else
    FillFolderRoot(strRootFolder);
  // initialised_ is still false, so this expansion does not reach OnNotify. On a root with
  // children it also leaves TVIS_EXPANDEDONCE set, so that opening the root again later does not
  // call AddFolders; the computer has no key and so no folder to list.
  if (root_) SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root_));
  ShowWindow(tree_, SW_SHOW);

  // From here on the tree's notifications and input reach the control; the
  // filling above raised nothing.
  sc_.Subclass_Start(tree_);
  for (UINT m :
       {WM_SIZE, WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
        WM_MBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP})
    sc_.Subclass_AddMsg(tree_, m, MSG_BEFORE);
  hook_.Install(hwnd(), [this](const MSG& m) { return FilterKey(m); });
  initialised_ = true;
  return true;
}

// Reached from the destructor, Refresh and WM_DESTROY; the test of tree_ makes a repeated call do
// nothing. Subclass, key hook and font link all lead back into this object, so they go before the
// window does. The shell's image list is detached, not destroyed.
void ucFolderView::Teardown() {
  if (!tree_) return;
  keys_.Clear();
  sc_.Subclass_StopAll();
  hook_.Remove();
  tree_font_link_.Disconnect();
  SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
  DestroyWindow(tree_);
  tree_ = nullptr;
  tree_proc_ = nullptr;
  root_ = nullptr;
  table_.Clear();
  initialised_ = false;
}

void ucFolderView::Refresh() {
  Teardown();
  Construct();
}

// Keeps the window, its styles and its subclass, unlike Teardown. The next appended entry takes
// index 0 again, and with root_ null the computer test in GetNodeKey matches no later node.
void ucFolderView::Clear() {
  if (!tree_) return;
  SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  keys_.Clear();
  table_.Clear();
  root_ = nullptr;
}

void ucFolderView::AmbientChanged(const std::wstring& name) {
  if (name == L"Font") ApplyFont();
}

void ucFolderView::ApplyFont() {
  if (tree_) SendMessageW(tree_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE);
}

HTREEITEM ucFolderView::Insert(HTREEITEM parent, HTREEITEM after, const std::wstring& text,
                               LPARAM data, int image, int selected_image, bool children) {
  TVINSERTSTRUCTW ins{};
  // A null parent means the top level and a null `after` means last among its siblings. Special
  // values such as TVI_FIRST are not null and pass through.
  ins.hParent = Handle(parent) < 1 ? TVI_ROOT : parent;
  ins.hInsertAfter = Handle(after) < 1 ? TVI_LAST : after;
  TVITEMW& item = ins.item;
  if (!text.empty()) {
    item.mask |= TVIF_TEXT;
    item.pszText = const_cast<wchar_t*>(text.c_str());
  }
  // Data and pictures of 0 are left out of the mask, so the tree's defaults apply. The tree copies
  // the text, which therefore need only live through the call.
  if (data > 0) item.mask |= TVIF_PARAM;
  item.lParam = data;
  if (image > 0) item.mask |= TVIF_IMAGE;
  item.iImage = image;
  if (selected_image > 0) item.mask |= TVIF_SELECTEDIMAGE;
  item.iSelectedImage = selected_image;
  // This gives the node a button before it has a child. Opening it raises the notification on
  // which AddFolders fills it.
  if (children) {
    item.mask |= TVIF_CHILDREN;
    item.cChildren = 1;
  }
  if (check_boxes_) {  // a new node shows an empty box
    item.mask |= TVIF_STATE;
    item.stateMask = TVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(1);
  }
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}

void ucFolderView::FillComputerRoot() {
  std::wstring name = L"Computer";
  int icon = 0;
  LPITEMIDLIST drives = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives)) && drives) {
    SHFILEINFOW info{};
    if (SHGetFileInfoW(reinterpret_cast<LPCWSTR>(drives), 0, &info, sizeof(info),
                       SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX)) {
      // The shell's own name replaces "Computer" where it has one. The item list was allocated for
      // the caller, who has to free it.
      if (info.szDisplayName[0]) name = info.szDisplayName;
      icon = info.iIcon;
    }
    CoTaskMemFree(drives);
  }
  computer_root_ = true;
  root_ = Insert(nullptr, nullptr, name, 0, icon, icon, false);
  SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root_));
  const DWORD mask = GetLogicalDrives();
  if (!mask) return;
  const auto drives_found = folder_tree::DriveKeys(mask);
  // The table reaches to the highest drive letter. With C: and D: the mask is 12 and the letter
  // numbers are 2 and 3, so it gets four entries, the first two empty, and the first folder listed
  // takes index 4. The mask was tested above because back() needs at least one drive.
  table_.Resize(static_cast<size_t>(drives_found.back().first) + 1);
  for (const auto& [index, key] : drives_found) {
    ShellName shell = ShellNameOf(key);
    HTREEITEM node = Insert(root_, nullptr, shell.text, index, shell.icon, shell.icon, true);
    table_.Set(static_cast<size_t>(index), Handle(node), key);
    keys_.Add(key, Handle(node));
  }
}

void ucFolderView::FillFolderRoot(const std::wstring& folder) {
  ShellName shell = ShellNameOf(folder);
  computer_root_ = false;
  root_ = Insert(nullptr, nullptr, shell.text, 0, shell.icon, shell.icon, false);
  SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root_));
  table_.Resize(1);
  // The entry must be set before AddFolders, which gets no path here and reads the folder from the
  // root's key. The root takes index 0, so its sub-folders start at 1. It goes into table_ but not
  // into keys_, which is why SetPath compares it separately.
  table_.Set(0, Handle(root_), folder);
  AddFolders(root_, L"");
}

// Called on a first expansion, by FillFolderRoot and by the host. A node receives the table's next
// index as item data before its entry is appended, so nothing else may append in between.
void ucFolderView::AddFolders(HTREEITEM hNode, const std::wstring& sPath) {
  if (!tree_ || !hNode) return;
  WaitPointer wait;
  std::wstring folder = sPath.empty() ? GetNodeKey(hNode) : sPath;
  // A folder given without its separator lists its own children all the same.
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  const bool mirrored = !duplicate_source_.empty() && !duplicate_destination_.empty();
  bool added = false;
  {
    Listing listing(folder);
    while (const wchar_t* name = listing.NextFolder()) {
      std::wstring key = folder_tree::ChildKey(folder, name);
      // With source "C:\Old\" and destination "D:\New\", the key "D:\New\Docs\" turns into
      // "C:\Old\Docs\", and the folder is left out if that node is already in the tree. A key
      // without the destination comes back unchanged, which makes this the same test as the next
      // one.
      if (mirrored &&
          keys_.Contains(folder_tree::ReplaceIgnoringCase(key, duplicate_destination_,
                                                          duplicate_source_)))
        continue;
      if (keys_.Contains(key)) continue;  // listed already (a second expansion by a host)
      const size_t index = table_.NextIndex();
      const FolderIcons& icons = FolderIcon();
      // HasSubFolder opens the listed folder itself to decide on its button, so the cost of a
      // level grows with its number of folders.
      HTREEITEM node = Insert(hNode, nullptr, name, static_cast<LPARAM>(index), icons.closed,
                              icons.open, HasSubFolder(key));
      table_.Append(Handle(node), key);
      keys_.Add(key, Handle(node));
      added = true;
    }
  }
  if (added) {
    // Sorting changes only the order on screen. Item data still lead to the same entries, and
    // GetIndexNode goes on counting in order of insertion.
    SendMessageW(tree_, TVM_SORTCHILDREN, 1, reinterpret_cast<LPARAM>(hNode));
    SendMessageW(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(hNode));
    // New nodes come in with an empty box, so below a ticked folder they get their tick here.
    if (auto_check_children_ && check_boxes_) CheckChildren(hNode, NodeChecked(hNode));
  } else {
    // The button was given at insertion on the strength of expected children; a listing that
    // brings none takes it away.
    TVITEMW item{};
    item.mask = TVIF_HANDLE | TVIF_CHILDREN;
    item.hItem = hNode;
    item.cChildren = 0;
    SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
}

// lParam goes unused because item data has to be the table index, or EntryOf would answer another
// node's entry. An empty key counts like any other, so a second node with one is refused. If the
// insertion fails nothing is appended, and the next node takes the same index.
HTREEITEM ucFolderView::AddNode(HTREEITEM hParent, HTREEITEM hInsertAfter,
                                const std::wstring& sText, int32_t lParam, int32_t lImage,
                                int32_t lSelectedImage, const std::wstring& strKey) {
  (void)lParam;
  if (!tree_) return nullptr;
  if (keys_.Contains(strKey)) {
    LogFailure(L"(ucFolderView.AddNode)", L"This key is already associated with an element of this collection");
    return nullptr;
  }
  if (lImage == -2) {
    // The program's own icon: its place in the system image list stays for
    // the process, and each lookup parses the program's path anew.
    static const int program_icon = [] {
      const std::wstring exe = os::ProgramFilePath();
      SHFILEINFOW info{};
      SHGetFileInfoW(exe.c_str(), 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
      return info.iIcon;
    }();
    lImage = lSelectedImage = program_icon;
  }
  const size_t index = table_.NextIndex();
  HTREEITEM node = Insert(hParent, hInsertAfter, sText, static_cast<LPARAM>(index), lImage,
                          lSelectedImage, false);
  if (!node) return nullptr;
  table_.Append(Handle(node), strKey);
  keys_.Add(strKey, Handle(node));
  return node;
}

void ucFolderView::EnsureVisable(HTREEITEM hNode) {
  if (tree_) SendMessageW(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(hNode));
}

HTREEITEM ucFolderView::GetKeyNode(const std::wstring& strKey) const {
  return Item(keys_.Find(strKey));
}

// Positions follow the order in which keys were added: in a computer tree the drives first, then
// folders and host nodes as they came. The root made by Initialize has no position, as it is not
// in keys_.
HTREEITEM ucFolderView::GetIndexNode(int32_t lIndex) const {
  auto node = keys_.At(lIndex);
  if (!node) {
    LogFailure(L"(ucFolderView.GetIndexNode)", L"Subscript out of range");
    return nullptr;
  }
  return Item(*node);
}

// Goes from the node to its item data and from there to the table. The answer is null when the
// tree does not know the node or the index lies outside the table. The pointer goes stale as soon
// as table_ grows, so copy what is needed before adding nodes.
const folder_tree::NodeEntry* ucFolderView::EntryOf(HTREEITEM hNode) const {
  if (!tree_ || !hNode) return nullptr;
  TVITEMW item{};
  item.mask = TVIF_HANDLE | TVIF_PARAM;
  item.hItem = hNode;
  if (!TreeCall(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return table_.Entry(item.lParam);
}

std::wstring ucFolderView::GetNodeKey(HTREEITEM hNode) const {
  // The computer was inserted with data 0, which is also the index of drive A:, so it must be
  // caught before the table is asked; otherwise it would answer "A:\" where that drive exists.
  if (computer_root_ && hNode && hNode == root_) return {};  // the computer has no key
  const folder_tree::NodeEntry* entry = EntryOf(hNode);
  return entry ? entry->key : std::wstring();
}

int32_t ucFolderView::TreeBorderStyle() const {
  if (!tree_) return 0;
  return (GetWindowLongPtrW(tree_, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) ? 1 : 0;
}

void ucFolderView::SetTreeBorderStyle(int32_t style) {
  if (!tree_ || (style != 0 && style != 1)) return;
  SetWindowLongPtrW(tree_, GWL_EXSTYLE, style == 1 ? WS_EX_CLIENTEDGE : 0);
}

void ucFolderView::SetTreeEnabled(bool enabled) {
  SetEnabled(enabled);
  if (tree_) EnableWindow(tree_, enabled);
}

// Does not test tree_, so callers must. SWP_FRAMECHANGED makes the window take up the new style,
// and the other flags keep its place, size and order.
void ucFolderView::SetStyleBit(DWORD bit, bool on) {
  LONG_PTR style = GetWindowLongPtrW(tree_, GWL_STYLE);
  SetWindowLongPtrW(tree_, GWL_STYLE, on ? (style | bit) : (style & ~static_cast<LONG_PTR>(bit)));
  SetWindowPos(tree_, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

void ucFolderView::SetHasButtons(bool on) {
  if (!tree_) return;
  has_buttons_ = on;
  SetStyleBit(TVS_HASBUTTONS, on);
}

void ucFolderView::SetHasLines(bool on) {
  if (!tree_) return;
  has_lines_ = on;
  SetStyleBit(TVS_HASLINES, on);
}

void ucFolderView::SetHideSelection(bool on) {
  if (!tree_) return;
  hide_selection_ = on;
  // The style bit has the opposite sense: TVS_SHOWSELALWAYS keeps the selection visible without
  // the focus, so hiding it means clearing the bit.
  SetStyleBit(TVS_SHOWSELALWAYS, !on);
}

void ucFolderView::SetSingleExpand(bool on) {
  if (!tree_) return;
  single_expand_ = on;
  SetStyleBit(TVS_SINGLEEXPAND, on);
}

void ucFolderView::SetTrackSelect(bool on) {
  if (!tree_) return;
  track_select_ = on;
  SetStyleBit(TVS_TRACKSELECT, on);
}

HTREEITEM ucFolderView::SelectedNode() const {
  if (!tree_) return nullptr;
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

void ucFolderView::SetSelectedNode(HTREEITEM hNode) {
  if (tree_) SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hNode));
}

int32_t ucFolderView::NodeCount() const {
  return tree_ ? static_cast<int32_t>(SendMessageW(tree_, TVM_GETCOUNT, 0, 0)) : 0;
}

// Check boxes.

LRESULT ucFolderView::TreeCall(UINT msg, WPARAM wParam, LPARAM lParam) const {
  return tree_proc_ ? CallWindowProcW(tree_proc_, tree_, msg, wParam, lParam)
                    : SendMessageW(tree_, msg, wParam, lParam);
}

int ucFolderView::StateIndex(HTREEITEM hNode) const {
  if (!tree_ || !hNode) return 0;
  TVITEMW item{};
  item.mask = TVIF_HANDLE | TVIF_STATE;
  item.hItem = hNode;
  item.stateMask = TVIS_STATEIMAGEMASK;
  if (!TreeCall(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return 0;
  // The box's number sits in bits 12 to 15: a ticked box reads 0x2000, which shifted by 12 gives
  // 2.
  return static_cast<int>((item.state & TVIS_STATEIMAGEMASK) >> 12);
}

void ucFolderView::SetStateIndex(HTREEITEM hNode, int index) {
  if (!tree_ || !hNode) return;
  // Under Wine every write makes the tree measure itself again; a box that
  // already shows the state needs none.
  if (StateIndex(hNode) == index) return;
  TVITEMW item{};
  item.mask = TVIF_HANDLE | TVIF_STATE;
  item.hItem = hNode;
  item.stateMask = TVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(index);
  TreeCall(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void ucFolderView::SetCheckBoxes(bool on) {
  if (!tree_) return;
  check_boxes_ = on;
  SetStyleBit(TVS_CHECKBOXES, on);
  // Every recorded node shows an empty box, or none.
  for (const auto& entry : table_.Entries()) {
    if (!entry.node) continue;
    HTREEITEM node = Item(entry.node);
    // Turning the boxes off sets 0 and so loses the ticks. Turning them on again while they are on
    // keeps them, since only nodes at 0 are written. The computer root has no table entry and is
    // not touched by this loop.
    if (!on)
      SetStateIndex(node, 0);
    else if (StateIndex(node) == 0)
      SetStateIndex(node, 1);
  }
}

bool ucFolderView::NodeChecked(HTREEITEM hNode) const {
  return check_boxes_ && tree_ && StateIndex(hNode) == 2;
}

// Raises no NodeCheck; that event is for changes by the user, through ToggleBox. With
// AutoCheckChildren the nodes below follow at every depth, but only those already in the tree.
// Folders listed later take the tick over in AddFolders.
void ucFolderView::SetNodeChecked(HTREEITEM hNode, bool checked) {
  if (!check_boxes_ || !tree_) return;
  SetStateIndex(hNode, checked ? 2 : 1);
  if (auto_check_children_) CheckChildren(hNode, checked);
}

// Lists no folders; it walks the nodes present, each with its own branch before the next sibling.
// SetStateIndex reads before it writes, so boxes already in the wanted state cost no redraw.
void ucFolderView::CheckChildren(HTREEITEM hNode, bool checked) {
  if (!tree_ || !hNode) return;
  for (auto child = reinterpret_cast<HTREEITEM>(
           TreeCall(TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(hNode)));
       child; child = reinterpret_cast<HTREEITEM>(
                  TreeCall(TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)))) {
    SetStateIndex(child, checked ? 2 : 1);
    CheckChildren(child, checked);
  }
}

// Paths.

std::wstring ucFolderView::Path() const { return GetNodeKey(SelectedNode()); }

// Expanding a closed folder for the first time lists it before the call returns, so the next
// prefix can be found in keys_. "C:\Windows" gives "C:\" and "C:\Windows\": the drive is opened,
// and the second node is selected but not opened, because the last prefix is not expanded.
void ucFolderView::SetPath(const std::wstring& New_Path) {
  if (!tree_) return;
  const bool auto_check = auto_check_children_;
  auto_check_children_ = false;  // folders loaded on the way come in unticked
  const auto prefixes = folder_tree::PathPrefixes(New_Path);
  HTREEITEM found = nullptr;
  for (size_t i = 0; i < prefixes.size(); ++i) {
    HTREEITEM node = GetKeyNode(prefixes[i]);
    const folder_tree::NodeEntry* root = table_.Entry(0);
    // A folder tree's root is not in keys_, so its entry is compared instead. In a computer tree
    // entry 0 belongs to drive A:, hence the test that its node is the root.
    if (!node && root_ && root && root->node == Handle(root_) &&
        folder_tree::KeysEqual(root->key, prefixes[i]))
      node = root_;
    found = node;
    if (!node) break;
    // An open folder is left as it is: under Wine a repeated expand costs a
    // pass over the whole tree.
    if (i + 1 < prefixes.size() &&
        !(SendMessageW(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(node), TVIS_EXPANDED) &
          TVIS_EXPANDED))
      SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node));
  }
  // A missing level ends the walk with a null node, which clears the selection rather than leaving
  // it on the last folder found.
  SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(found));
  auto_check_children_ = auto_check;
}

bool ucFolderView::PathIsRoot() const {
  if (!tree_) return false;
  // The tree is asked for its first top-level node instead of using root_, so the answer also
  // holds for nodes a host adds after Clear, when root_ is null.
  HTREEITEM first =
      reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  return first && SelectedNode() == first;
}

bool ucFolderView::PathParentIsRoot() const {
  if (!tree_) return false;
  HTREEITEM first =
      reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  HTREEITEM parent = reinterpret_cast<HTREEITEM>(SendMessageW(
      tree_, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(SelectedNode())));
  // Without the test of `first`, an empty tree would compare null with null and answer true.
  return first && parent == first;
}

bool ucFolderView::PathIsValid(const std::wstring& path) const {
  if (!tree_) return false;
  WIN32_FIND_DATAW data;
  // The path must end in "\" for its contents to be searched: "C:\Win" would give "C:\Win*.*" and
  // match names in the drive's root.
  HANDLE find = FindFirstFileExW((path + L"*.*").c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

int32_t ucFolderView::Go(int32_t Where) {
  if (!tree_ || Where != 0) return 0;
  HTREEITEM parent = reinterpret_cast<HTREEITEM>(SendMessageW(
      tree_, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(SelectedNode())));
  HTREEITEM first =
      reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  // From "C:\Windows\" this selects the drive; from the drive it stays, as the computer is the
  // first top-level node.
  if (parent && parent != first) SetSelectedNode(parent);
  return 0;
}

// Messages.

LRESULT ucFolderView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Filling the tree in Initialize raises no host events, because notifications count only once
  // initialised_ is set. Those OnNotify does not settle go on to the base class.
  if (msg == WM_NOTIFY && initialised_) {
    LRESULT result = 0;
    if (OnNotify(reinterpret_cast<NMHDR*>(lParam), result)) return result;
  }
  LRESULT result = UserControl::WindowProc(msg, wParam, lParam);
  switch (msg) {
    case WM_SIZE:
      if (tree_) {
        controls::PlaceWindow(tree_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      }
      break;
    case WM_SETFOCUS:
      if (tree_) SetFocus(tree_);
      break;
    case WM_DESTROY:
      // A window gets WM_DESTROY before its children are destroyed, so the tree still exists here
      // and can be taken down in order.
      Teardown();
      break;
  }
  return result;
}

bool ucFolderView::OnNotify(NMHDR* header, LRESULT& result) {
  if (!header || header->hwndFrom != tree_) return false;
  // These notifications carry an NMTREEVIEWW. Others may be as short as a bare NMHDR and must not
  // be copied as the longer structure below.
  if (header->code != TVN_SELCHANGINGW && header->code != TVN_SELCHANGINGA &&
      header->code != TVN_SELCHANGEDW && header->code != TVN_SELCHANGEDA &&
      header->code != TVN_ITEMEXPANDINGW && header->code != TVN_ITEMEXPANDINGA)
    return false;
  const NMTREEVIEWW tv = *reinterpret_cast<NMTREEVIEWW*>(header);
  HTREEITEM first =
      reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  switch (header->code) {
    case TVN_SELCHANGINGW:
    case TVN_SELCHANGINGA: {
      // A move to the first top-level node goes through without asking the host, and the change is
      // not reported afterwards either.
      if (tv.itemNew.hItem == first) return false;
      auto highlight = [&](HTREEITEM node, bool on) {
        if (!node) return;
        TVITEMW item{};
        item.mask = TVIF_HANDLE | TVIF_STATE;
        item.hItem = node;
        item.stateMask = TVIS_DROPHILITED;
        item.state = on ? TVIS_DROPHILITED : 0;
        SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
      };
      // The tree moves its real selection only after this notification returns, so until then the
      // target is marked with the drop highlight. A refused move then has no selection to put
      // back.
      highlight(tv.itemOld.hItem, false);
      highlight(tv.itemNew.hItem, true);
      UpdateWindow(tree_);  // the user sees where the selection is going meanwhile
      bool cancel = false;
      ChangeBefore.Raise(GetNodeKey(tv.itemNew.hItem), cancel);
      if (tree_) highlight(tv.itemNew.hItem, false);
      // A result of 1 makes the tree keep its old selection; the old node is brought back into
      // view.
      if (cancel) {
        if (tree_ && tv.itemOld.hItem)
          SendMessageW(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(tv.itemOld.hItem));
        result = 1;
        return true;
      }
      return false;
    }
    case TVN_SELCHANGEDW:
    case TVN_SELCHANGEDA:
      if (tv.itemNew.hItem == first) return false;
      ChangeAfter.Raise(GetNodeKey(tv.itemOld.hItem));
      return false;
    case TVN_ITEMEXPANDINGW:
    case TVN_ITEMEXPANDINGA:
      // The tree sets TVIS_EXPANDEDONCE itself, so closing and opening a folder again does not
      // read the disk. The new nodes are in place before this returns, in time for the tree to
      // open onto them.
      if ((tv.action & TVE_EXPAND) && !(tv.itemNew.state & TVIS_EXPANDEDONCE))
        AddFolders(tv.itemNew.hItem, L"");
      return false;
  }
  return false;
}

void ucFolderView::zSubclass_Proc(bool bBefore, bool& bHandled, LRESULT& lReturn, HWND& hWnd,
                                  UINT& uMsg, WPARAM& wParam, LPARAM& lParam) {
  if (!bBefore || hWnd != tree_) return;
  switch (uMsg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (OnTreeMouse(uMsg, lParam)) {
        bHandled = true;
        lReturn = 0;
      }
      break;
    case WM_LBUTTONDBLCLK:
      if (OnTreeDoubleClick(lParam)) {
        bHandled = true;
        lReturn = 0;
      }
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
      // The tree's own space toggle would tick the node alone.
      if (wParam == VK_SPACE && check_boxes_) {
        bHandled = true;
        lReturn = 0;
      }
      break;
    case WM_CHAR:
      // The message loop makes WM_CHAR from the key-down, so the space still arrives here although
      // the key-down was kept from the tree, and this is where the box changes.
      if ((wParam & 0x7FFF) == L' ' && check_boxes_) {
        bHandled = true;
        lReturn = 0;
        if (HTREEITEM node = SelectedNode()) ToggleBox(node);
      }
      break;
  }
}

// A tick changed by the user, as a click on the box or the space key:
// sub-folders follow, and a cleared folder clears its parent's tick (the
// parent is then no longer scanned whole; its other sub-folders keep theirs).
void ucFolderView::ToggleBox(HTREEITEM node) {
  // Taking the state from 3 swaps 1 (empty) and 2 (ticked).
  SetStateIndex(node, 3 - StateIndex(node));
  NodeCheck.Raise(node);
  if (!tree_) return;  // a handler tore the tree down
  if (auto_check_children_) CheckChildren(node, NodeChecked(node));
  if (node == root_) return;
  const std::wstring key = GetNodeKey(node);
  const std::wstring parent_key = folder_tree::ParentFolderKey(key);
  // ParentFolderKey gives a drive "C:\" or a host's key such as "/Memory" back unchanged, so an
  // equal key means that there is no folder above.
  if (parent_key.empty() || folder_tree::KeysEqual(parent_key, key)) return;
  HTREEITEM parent = GetKeyNode(parent_key);
  if (parent && NodeChecked(parent)) {
    const bool auto_check = auto_check_children_;
    auto_check_children_ = false;  // its other sub-folders keep their boxes
    SetNodeChecked(parent, false);
    auto_check_children_ = auto_check;
  }
}

bool ucFolderView::OnTreeMouse(UINT msg, LPARAM lParam) {
  if (msg == WM_RBUTTONDOWN) {
    RightClick.Raise();
    return true;
  }
  if (msg == WM_MBUTTONDOWN) return true;
  // Where the button went down (not where the pointer is by now).
  TVHITTESTINFO hit{};
  // LOWORD and HIWORD are unsigned; the cast keeps a coordinate left of or above the window
  // negative, so 0xFFFF is -1 and not 65535.
  hit.pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  HTREEITEM node =
      reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  // A press beside the box is left to the tree, which selects or opens as usual. A press on it
  // ends here, so that the tree does not toggle the same box back.
  if (!node || !(hit.flags & TVHT_ONITEMSTATEICON)) return false;
  ToggleBox(node);
  return true;
}

// The second press of a double click; its first press has already acted as
// a click. On a tick box it is one more click on the box (sub-folders and
// parent follow, and the host hears it). On a node's button it is left out,
// and on a node's name or picture, in a tree that opens the chosen node by
// itself, it opens the node: the platform would close again what the first
// press opened, so that the user's next click met none of the folders just
// shown and the computer stayed the chosen node.
bool ucFolderView::OnTreeDoubleClick(LPARAM lParam) {
  TVHITTESTINFO hit{};
  hit.pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  HTREEITEM node = reinterpret_cast<HTREEITEM>(
      SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  if (!node) return false;
  if (hit.flags & TVHT_ONITEMSTATEICON) {
    ToggleBox(node);
    return true;
  }
  if (hit.flags & TVHT_ONITEMBUTTON) return true;
  if (single_expand_ && (hit.flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON))) {
    // TVE_EXPAND leaves a node that is already open as it is.
    SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node));
    return true;
  }
  return false;
}

bool ucFolderView::FilterKey(const MSG& msg) {
  if (!tree_ || (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP)) return false;
  const UINT vk = static_cast<UINT>(msg.wParam);
  if (vk == VK_TAB) {
    if (GetShiftState() & kCtrlMask) ContainerKey.Raise(msg, GetShiftState() & kShiftMask);
    return false;
  }
  // The codes run in one row from Page Up (33) through Page Down, End, Home, Left, Up and Right to
  // Down (40). Press and release both go straight to the tree and are answered as handled, so that
  // dialog navigation does not move the focus with them.
  if (vk >= VK_PRIOR && vk <= VK_DOWN) {
    SendMessageW(tree_, msg.message, msg.wParam, msg.lParam);
    return true;
  }
  // One press, one refresh: the key-down raises it; the handler may tear
  // the tree down, after which nothing more is done with the key here.
  if (static_cast<int32_t>(vk) == refresh_key_ && msg.message == WM_KEYDOWN)
    RequireRefresh.Raise();
  return false;
}

}  // namespace controls
