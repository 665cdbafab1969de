/*
 * Moves files and text between data objects, the clipboard, dialogs and controls. A drop is read
 * by ReadFormat, which copies one format out of the data object; text is tried first and files
 * only when no text is offered, and the result lands in a list or in a window's text. Dragging out
 * goes the other way: the text becomes a temporary file, and that file's path is put on the data
 * object. The drag and drop handlers log exceptions instead of passing them on. The dialog
 * functions fill a cDlgEx, show it and read its result.
 */
#include <windows.h>
// after windows.h
#include <ole2.h>
#include <shellapi.h>

#include <cstring>

#include "windows/helpers/drop_helpers.h"
#include "controls/dialogs/common_dialogs.h"
#include "controls/listview/listview.h"
#include "foundation/clipboard.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/text_codec.h"

namespace basHelper {

namespace {

// The bytes of one HGLOBAL format of the data object; false when it has none.
bool ReadFormat(IDataObject* data, CLIPFORMAT format, std::vector<uint8_t>& bytes) {
  FORMATETC fe{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (!data || data->QueryGetData(&fe) != S_OK || FAILED(data->GetData(&fe, &medium))) return false;
  bool read = false;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    if (const void* p = GlobalLock(medium.hGlobal)) {
      const auto* b = static_cast<const uint8_t*>(p);
      // GlobalSize may be larger than what was asked for at allocation, so bytes can carry extra
      // ones at the end; the text readers cut at the first null for that reason.
      bytes.assign(b, b + GlobalSize(medium.hGlobal));
      GlobalUnlock(medium.hGlobal);
      read = true;
    }
  }
  // GetData succeeded, so the medium must be released here even when it could not be locked or is
  // of another type.
  ReleaseStgMedium(&medium);
  return read;
}

// Dropped text (Unicode first, else code page 936); false when none is offered.
bool DroppedText(IDataObject* data, std::wstring& text) {
  std::vector<uint8_t> bytes;
  if (ReadFormat(data, CF_UNICODETEXT, bytes)) {
    // The division drops an odd last byte: 7 bytes give 3 characters.
    std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
    if (!wide.empty()) std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
    // Without a null, find gives npos and substr keeps the whole text.
    text = wide.substr(0, wide.find(L'\0'));
    return true;
  }
  if (ReadFormat(data, CF_TEXT, bytes)) {
    std::string ansi(bytes.begin(), bytes.end());
    text = text::FromAnsi(ansi.substr(0, ansi.find('\0')));
    return true;
  }
  return false;
}

// Reads the first-column texts before adding anything, then appends the new ones at the end in the
// order they came.
void AddToList(controls::ucListView& list, const std::vector<std::wstring>& candidates) {
  std::vector<std::wstring> existing;
  for (int32_t i = 0, n = list.Count(); i < n; ++i) existing.push_back(list.ItemText(i));
  for (const std::wstring& text : ListDropAdditions(existing, candidates))
    list.ItemAdd(list.Count(), text, 0, 0);
}

// An edit box, or a combo box other than a drop-down list.
bool TakesText(HWND target) {
  wchar_t name[32] = {};
  GetClassNameW(target, name, 32);
  if (_wcsicmp(name, L"Edit") == 0) return true;
  // The low two bits of the style hold the combo box's kind; a drop-down list has both set (3),
  // and its text cannot be typed into.
  return _wcsicmp(name, L"ComboBox") == 0 &&
         (GetWindowLongW(target, GWL_STYLE) & 3) != CBS_DROPDOWNLIST;
}

}  // namespace

std::vector<std::wstring> DroppedFiles(IDataObject* data) {
  std::vector<uint8_t> bytes;
  if (!ReadFormat(data, CF_HDROP, bytes)) return {};
  // A block that does not parse counts as no files, the same as a missing format.
  return clipboard_drop::Parse(bytes.data(), bytes.size()).value_or(std::vector<std::wstring>{});
}

void PasteClipboardFilePath(HWND control, int16_t& key_code, int16_t& shift) {
  if (key_code != 86 || shift != 2) return;
  cCustomClipboard clipboard;
  if (!clipboard.ClipboardOpen(GetParent(control))) return;
  std::vector<std::wstring> files;
  int32_t count = 0;
  if (clipboard.GetFileList(files, count) && count > 0) SetWindowTextW(control, files[0].c_str());
  // Reached with or without a file list, since an open clipboard would stay blocked for other
  // programs.
  clipboard.ClipboardClose();
}

void HandleOleStartDrag(const std::wstring& text, const std::wstring& file_name, IDataObject* data,
                        DWORD& allowed_effects) {
  // Set before the try, so it holds even when the file cannot be written.
  allowed_effects = DROPEFFECT_COPY;
  try {
    cFileFuncs files;
    const std::wstring path = files.GetFullPath(files.GetWindowsTempPath()) + file_name;
    // The file is written before the data object is changed, so the path offered below names a
    // file that is there.
    if (!files.SaveTextToFile(path, text, true))
      errors::Raise(errors::kFileNotFound, L"The drag file cannot be written: " + path);
    if (!data) errors::Raise(errors::kInvalidCall, L"No drag data object");
    // A medium of no type takes the text format away: the file alone is offered.
    FORMATETC text_format{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM none{};
    none.tymed = TYMED_NULL;
    data->SetData(&text_format, &none, TRUE);
    const std::vector<uint8_t> block = clipboard_drop::Build({path});
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block.size());
    if (!memory) errors::Raise(errors::kOutOfMemory, L"Out of memory");
    std::memcpy(GlobalLock(memory), block.data(), block.size());
    GlobalUnlock(memory);
    FORMATETC files_format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = memory;
    const HRESULT hr = data->SetData(&files_format, &medium, TRUE);
    if (FAILED(hr)) {
      // After a failed SetData the memory is still this function's to free; after success it
      // belongs to the data object and must not be touched.
      GlobalFree(memory);
      errors::SetErrorFromHResult(hr);
      basCoreEngine::WriteErrorLog(L"(HandleOleStartDrag)");
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(HandleOleStartDrag)");
  }
}

void HandleOleDragDrop(controls::ucListView& target, IDataObject* data, DWORD& effect) {
  try {
    std::wstring text;
    // Dropped text is one candidate, even with several lines in it; files are looked at only when
    // no text is offered.
    if (DroppedText(data, text))
      AddToList(target, {text});
    else
      AddToList(target, DroppedFiles(data));
    // Reporting no effect keeps a source that offered a move from deleting its original. It is set
    // last, so an exception leaves the effect as it came in.
    effect = DROPEFFECT_NONE;
  } catch (...) {
    basCoreEngine::LogCaught(L"(HandleOleDragDrop)");
  }
}

void HandleOleDragDrop(HWND target, IDataObject* data, DWORD& effect) {
  try {
    std::wstring text;
    const bool takes = TakesText(target);
    // Offered text settles the drop: a window that does not take it gets no files either.
    if (DroppedText(data, text)) {
      if (takes) SetWindowTextW(target, text.c_str());
    } else {
      const std::vector<std::wstring> files = DroppedFiles(data);
      if (takes && !files.empty()) SetWindowTextW(target, files[0].c_str());
    }
    effect = DROPEFFECT_NONE;
  } catch (...) {
    basCoreEngine::LogCaught(L"(HandleOleDragDrop)");
  }
}

std::wstring BrowseForFolder(HWND owner, const std::wstring& prompt) {
  cDlgEx dialog;
  dialog.hOwner = owner;
  dialog.DialogPrompt = prompt;
  return dialog.ShowFolder();
}

std::wstring ShowFileDialog(HWND owner, const std::wstring& title, const std::wstring& filter,
                            bool open, bool file_must_exist) {
  cDlgEx dialog;
  dialog.hOwner = owner;
  dialog.DialogTitle = title;
  dialog.Filter = FileDialogFilter(filter);
  dialog.flags = FileDialogFlags(open, file_must_exist);
  if (open)
    dialog.ShowOpen();
  else
    dialog.ShowSave();
  return dialog.FileName;
}

std::vector<std::wstring> PickFiles(HWND owner, const std::wstring& title,
                                    const std::wstring& filter, uint32_t flags) {
  cDlgEx dialog;
  dialog.hOwner = owner;
  dialog.DialogTitle = title;
  // Passed on as given: unlike in ShowFileDialog, an empty filter is not replaced here.
  dialog.Filter = filter;
  dialog.flags = flags;
  dialog.ShowOpen();
  std::vector<std::wstring> paths;
  // An empty name means the dialog was cancelled, so there is nothing to split.
  if (dialog.FileName.empty()) return paths;
  std::wstring folder;
  std::vector<std::wstring> names;
  int32_t count = 0;
  dialog.ParseMultiFileName(folder, names, count);
  // Several picked files come as one folder and bare names, which are joined here; with no folder
  // the name is used as it stands.
  for (const std::wstring& name : names)
    paths.push_back(folder.empty() ? name : cDlgEx::GetFullFilePath(name, folder));
  return paths;
}

}  // namespace basHelper
