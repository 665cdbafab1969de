// One step of a ModalDriver that answers the system's folder browser: it asks
// the browser to select the folder (its own message) until the tree shows the
// folder's name selected, then confirms.
#pragma once
#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <shlobj.h>

#include <string>

#include "modal_dialog_driver.h"

namespace dialog_driver {

inline bool AnswerFolderBrowser(const std::wstring& folder, const std::wstring& shown_name) {
  auto dialogs = ThreadDialogs();
  if (dialogs.empty()) return false;
  MoveAside(dialogs[0]);
  HWND tree = FindWindowExW(dialogs[0], nullptr, WC_TREEVIEWW, nullptr);
  wchar_t text[MAX_PATH] = {};
  TVITEMW item{};
  item.mask = TVIF_TEXT;
  item.hItem = tree ? TreeView_GetSelection(tree) : nullptr;
  item.pszText = text;
  item.cchTextMax = MAX_PATH;
  if (item.hItem && TreeView_GetItem(tree, &item) && shown_name == text)
    return Press(dialogs[0], IDOK);
  SendMessageW(dialogs[0], BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
  return false;
}

}  // namespace dialog_driver
