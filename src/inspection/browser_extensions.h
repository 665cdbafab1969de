// The entry records of the browser and shell extension lists (cExporer's
// loaders fill them). Data only: texts empty and flags False until set.
#pragma once
#include <cstdint>
#include <string>

// A browser helper object, a browser toolbar or a browser band.
struct cIEBHO {
  std::wstring strCLSID;
  std::wstring strName;
  std::wstring strFile;
  std::wstring strCompanyName;
  std::wstring strFileDescription;
  std::wstring strProductName;
  bool blnEnabled = false;
  bool blnValid = false;
  bool operator==(const cIEBHO&) const = default;
};
using cIEToolBar = cIEBHO;
using cIEExplorerBand = cIEBHO;

// A downloaded ActiveX control; blnStats: found in the per-user statistics key,
// not in the downloaded-program database.
struct cIEActiveX {
  std::wstring strCLSID;
  std::wstring strName;
  std::wstring strFile;
  std::wstring strCompanyName;
  std::wstring strFileDescription;
  std::wstring strProductName;
  bool blnEnabled = false;
  bool blnValid = false;
  bool blnStats = false;
  bool operator==(const cIEActiveX&) const = default;
};

// A shell-execute hook or an approved shell extension.
struct cShellExecuteHook {
  std::wstring strCLSID;
  std::wstring strName;
  std::wstring strFile;
  std::wstring strCompanyName;
  std::wstring strFileDescription;
  std::wstring strProductName;
  bool operator==(const cShellExecuteHook&) const = default;
};
using cShellExtension = cShellExecuteHook;

// A control-panel name-space module of Explorer.
struct cExplorerOptionModule {
  std::wstring strFile;
  std::wstring strCompanyName;
  std::wstring strFileDescription;
  std::wstring strProductName;
  bool operator==(const cExplorerOptionModule&) const = default;
};

// A browser extension (toolbar button or menu item).
struct cIEExtension {
  std::wstring strCLSID;
  std::wstring strValueCLSID;
  std::wstring strButtonText;
  std::wstring strMenuText;
  std::wstring strExec;
  std::wstring strStyleCLSID;
  std::wstring strCompanyName;
  std::wstring strFileDescription;
  std::wstring strProductName;
  bool blnEnabled = false;
  bool blnValid = false;
  bool operator==(const cIEExtension&) const = default;
};

// A browser context-menu entry; lngContext holds a decimal number as text.
struct cIEPopupMenu {
  std::wstring strName;
  std::wstring lngContext;
  std::wstring strFile;
  int32_t lngFlags = 0;
  bool operator==(const cIEPopupMenu&) const = default;
};
