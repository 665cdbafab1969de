/*
 * Show members turn the object's properties into the arguments of one system dialog and, where it
 * has an answer, write that back, so callers set the fields first and read them afterwards. The
 * two file dialogs share one preparation step and one structure that lives in the object between
 * calls. Shell members describe their call as text and hand it to CallShell, which gives it to a
 * test's seam or runs the real routine, in several cases found by ordinal in shell32. A cancel
 * becomes an exception only with CancelError on, and is raised after the handles in use are
 * released.
 */
#include "controls/dialogs/common_dialogs.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include "foundation/error_log.h"
#include "foundation/program_folders.h"

namespace {

// One seam serves every cDlgEx object in the process. No lock guards it, so set it while no other
// thread is showing a dialog.
cDlgEx::ShellSeam shell_seam;

// Upper-case hex without a prefix: 0x1a2b gives "1A2B" and a null handle gives "0". The widening
// cast makes the argument match %llX in 32-bit and 64-bit builds alike.
std::wstring Hex(uintptr_t value) {
  wchar_t text[32];
  swprintf(text, 32, L"%llX", static_cast<unsigned long long>(value));
  return text;
}

template <typename T>
std::wstring Num(T value) {
  return std::to_wstring(value);
}

// A library loaded here is never freed, so the addresses handed out stay valid. The answer is null
// when the library or the ordinal is missing, and callers must test it before the call.
FARPROC ShellOrdinal(int ordinal) {
  HMODULE shell = GetModuleHandleW(L"shell32.dll");
  if (!shell) shell = LoadLibraryW(L"shell32.dll");
  return shell ? GetProcAddress(shell, MAKEINTRESOURCEA(ordinal)) : nullptr;
}

// Runs a shell member through the seam when one is set, else for real.
intptr_t CallShell(const cDlgEx::ShellCall& call, const std::function<intptr_t()>& real) {
  // With a seam set the real routine does not run at all, and the seam's number becomes the
  // member's result. Either way the call finishes before this returns, which is why the lambdas
  // may capture locals by reference.
  if (shell_seam) return shell_seam(call);
  return real();
}

[[noreturn]] void RaiseCancel() {
  throw errors::KorvantaError(dlgex::kCancelError, L"Cancel was selected.");
}

}  // namespace

void cDlgEx::SetShellSeam(ShellSeam seam) { shell_seam = std::move(seam); }

void cDlgEx::SetAction(int32_t action) {
  switch (action) {
    case 1: ShowOpen(); break;
    case 2: ShowSave(); break;
    case 3: ShowColor(); break;
    case 4: ShowFont(); break;
    case 5: ShowPrinter(); break;
    case 6: ShowHelp(); break;
    case 7: ShowAbout(); break;
    case 8: ShowFolder(); break;
    case 9: ShowFormat(0, 0, 0); break;
    case 10: ShowIcon(); break;
    case 12: ShowRestart(); break;
    case 13: ShowRun(); break;
    case 14: ShowShutDown(); break;
    default: break;
  }
}

// Leaves ofn_ holding raw pointers into the caller's four buffers and into DefaultExt and
// DialogTitle. All of them must stay alive and unchanged until the dialog returns, and the caller
// must then null the pointers.
void cDlgEx::PrepareFileDialog(std::vector<wchar_t>& file, std::vector<wchar_t>& title,
                               std::wstring& filter, std::wstring& init_dir, size_t size) {
  const std::wstring name = dlgex::CutAtNul(FileName);
  // 255 characters pass and 256 raise. Both callers give a size of at least 255, so a name that
  // passes fits the buffer with its NUL.
  if (name.size() > 255)
    throw errors::KorvantaError(dlgex::kFileNameTooLong,
                                L"FileName is longer than 255 characters.");
  // One character more than nMaxFile tells the dialog about, so the last one stays NUL whatever is
  // written.
  file.assign(size + 1, L'\0');
  std::copy(name.begin(), name.end(), file.begin());
  title.assign(size + 1, L'\0');
  // Holds only for the multiple-selection open (8192); with a size of 255 the title buffer starts
  // empty.
  if (size > 255) {
    const std::wstring t = dlgex::CutAtNul(FileTitle);
    std::copy(t.begin(), t.begin() + std::min(t.size(), size), title.begin());
  }
  filter = dlgex::FilterForDialog(Filter);
  init_dir = dlgex::CutAtNul(InitDir);
  ofn_.lStructSize = sizeof(OPENFILENAMEW);
  ofn_.hwndOwner = hOwner;
  ofn_.hInstance = GetModuleHandleW(nullptr);
  ofn_.Flags = dlgex::FileDialogFlags(flags);
  // A null pointer, unlike an empty text, tells the dialog that no value is given, so it falls
  // back on its own behaviour.
  ofn_.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
  ofn_.lpstrInitialDir = init_dir.empty() ? nullptr : init_dir.c_str();
  ofn_.lpstrFile = file.data();
  ofn_.nMaxFile = static_cast<DWORD>(size);
  ofn_.lpstrFileTitle = title.data();
  ofn_.nMaxFileTitle = static_cast<DWORD>(size);
  ofn_.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
  ofn_.nFilterIndex = static_cast<DWORD>(FilterIndex);
  ofn_.lpstrTitle = DialogTitle.empty() ? nullptr : DialogTitle.c_str();
}

// FileName is emptied before the throw, so a caller that catches the error finds it empty too.
// FileTitle and InitDir keep their former values.
void cDlgEx::Cancelled() {
  FileName.clear();
  if (CancelError) RaiseCancel();
}

void cDlgEx::ShowOpen() {
  const bool multiple = (flags & OFN_ALLOWMULTISELECT) != 0;
  std::vector<wchar_t> file, title;
  std::wstring filter, init_dir;
  PrepareFileDialog(file, title, filter, init_dir, multiple ? 8192 : 255);
  result_ = GetOpenFileNameW(&ofn_);
  ofn_.lpstrFile = ofn_.lpstrFileTitle = nullptr;  // the buffers go with this call
  // Cleared before the cancel test, because Cancelled may throw and ofn_ outlives this call.
  ofn_.lpstrFilter = ofn_.lpstrInitialDir = ofn_.lpstrDefExt = ofn_.lpstrTitle = nullptr;
  if (!result_) return Cancelled();
  // The view leaves out the spare last character but keeps the NULs between the names.
  const std::wstring_view buffer(file.data(), file.size() - 1);
  if (multiple) {
    // Folder, NUL, names, NUL NUL: kept through the double NUL.
    const size_t end = buffer.find(std::wstring_view(L"\0\0", 2));
    // Choosing a.jpg and b.jpg in C:\Pics gives "C:\Pics", NUL, "a.jpg", NUL, "b.jpg", NUL, NUL;
    // end is the first of the closing pair, so adding 2 keeps both.
    FileName = std::wstring(buffer.substr(0, end == std::wstring_view::npos ? buffer.size() : end + 2));
    FileTitle = dlgex::CutAtNul(std::wstring_view(title.data(), title.size() - 1));
  } else {
    FileTitle = dlgex::CutAtNul(std::wstring_view(title.data(), title.size() - 1));
    FileName = dlgex::CutAtNul(buffer);
  }
  InitDir = dlgex::InitDirAfterOpen(buffer, multiple);
}

void cDlgEx::ShowSave() {
  std::vector<wchar_t> file, title;
  std::wstring filter, init_dir;
  PrepareFileDialog(file, title, filter, init_dir, 255);
  result_ = GetSaveFileNameW(&ofn_);
  ofn_.lpstrFile = ofn_.lpstrFileTitle = nullptr;
  ofn_.lpstrFilter = ofn_.lpstrInitialDir = ofn_.lpstrDefExt = ofn_.lpstrTitle = nullptr;
  if (!result_) return Cancelled();
  FileTitle = dlgex::CutAtNul(std::wstring_view(title.data(), title.size() - 1));
  FileName = dlgex::CutAtNul(std::wstring_view(file.data(), file.size() - 1));
  FilterIndex = static_cast<int32_t>(ofn_.nFilterIndex);
}

// InitDir is the root of the tree, not just the starting point: the user cannot climb above it. As
// the answer is stored there, choosing C:\Data roots the next call at C:\Data, and a cancel puts
// the next one back at the desktop.
std::wstring cDlgEx::ShowFolder() {
  BROWSEINFOW bi{};
  bi.hwndOwner = hOwner;
  const std::wstring root = dlgex::CutAtNul(InitDir);
  // A null list, from an empty InitDir or a path that cannot be resolved, means the desktop as
  // root.
  PIDLIST_ABSOLUTE root_list = root.empty() ? nullptr : ILCreateFromPathW(root.c_str());
  bi.pidlRoot = root_list;
  bi.lpszTitle = DialogPrompt.c_str();
  bi.ulFlags = dlgex::FolderBrowserFlags(flags);
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
  std::wstring result;
  if (chosen) {
    wchar_t path[MAX_PATH] = {};
    // Fails for a virtual folder that has no file system path; the result then stays empty, as
    // after a cancel.
    if (SHGetPathFromIDListW(chosen, path)) result = dlgex::CutAtNul(path);
    CoTaskMemFree(chosen);
  }
  if (root_list) ILFree(root_list);
  InitDir = result;
  FileName = result;
  return result;
}

std::wstring cDlgEx::ShowFolderEx(int32_t udeShowFolderType, HWND hWndOwner, bool bNewDialog,
                                  bool bNoNewFolder) {
  // For the other types the owner and both switches given here are ignored; hOwner and flags apply
  // instead.
  if (udeShowFolderType != 1 && udeShowFolderType != 2) return ShowFolder();
  PIDLIST_ABSOLUTE network = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(hWndOwner, CSIDL_NETWORK, &network)) || !network)
    return L"";
  wchar_t name[MAX_PATH + 1] = {};
  BROWSEINFOW bi{};
  bi.hwndOwner = hWndOwner;
  bi.pidlRoot = network;
  bi.pszDisplayName = name;
  bi.lpszTitle = DialogTitle.c_str();
  bi.ulFlags = BIF_BROWSEFORCOMPUTER | (bNewDialog ? BIF_NEWDIALOGSTYLE : 0) |
               (bNoNewFolder ? BIF_NONEWFOLDERBUTTON : 0);
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
  ILFree(network);
  if (!chosen) return L"";
  // The computer's name is already in the name buffer, so the item list is freed unread. FileName
  // and InitDir are left alone.
  CoTaskMemFree(chosen);
  return dlgex::CutAtNul(name);
}

void cDlgEx::ShowColor() {
  // ChooseColorW needs room for exactly 16 custom colours. The array is local, so colours the user
  // mixes last for this call only.
  COLORREF custom[16];
  std::fill(std::begin(custom), std::end(custom), RGB(255, 255, 255));
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof(cc);
  cc.hwndOwner = hOwner;
  cc.hInstance = reinterpret_cast<HWND>(GetModuleHandleW(nullptr));
  cc.rgbResult = RGBResult;
  cc.lpCustColors = custom;
  // RGBResult is the starting colour only when flags carries CC_RGBINIT, which the mask lets
  // through.
  cc.Flags = dlgex::ColourFlags(flags);
  if (ChooseColorW(&cc)) {
    RGBResult = cc.rgbResult;
  } else if (CancelError) {
    RaiseCancel();
  }
}

void cDlgEx::ShowFont() {
  HDC dc = GetDC(hOwner);
  LOGFONTW lf{};
  const std::wstring face = dlgex::CutAtNul(FontName);
  // The structure was zeroed, so copying at most 31 characters leaves the closing NUL in place.
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  // Points to pixels: 12 points at 96 dots per inch give -16. The minus sign asks for character
  // height rather than cell height.
  lf.lfHeight = -MulDiv(FontSize, GetDeviceCaps(dc, LOGPIXELSY), 72);
  lf.lfItalic = Italic;
  lf.lfUnderline = Underline;
  lf.lfStrikeOut = StrikeThru;
  lf.lfWeight = Bold ? FW_BOLD : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof(cf);
  cf.hwndOwner = hOwner;
  cf.hDC = dc;
  cf.lpLogFont = &lf;
  cf.iPointSize = FontSize * 10;
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  cf.rgbColors = RGBResult;
  cf.nFontType = SCREEN_FONTTYPE;
  const BOOL ok = ChooseFontW(&cf);
  if (ok) {
    Italic = lf.lfItalic != 0;
    Underline = lf.lfUnderline != 0;
    StrikeThru = lf.lfStrikeOut != 0;
    // The dialog answers in tenths of a point; the division drops a fraction, so 105 becomes 10.
    FontSize = cf.iPointSize / 10;
    RGBResult = cf.rgbColors;
    Bold = (cf.nFontType & BOLD_FONTTYPE) != 0;
    // The face the system gives the chosen font.
    HFONT font = CreateFontIndirectW(&lf);
    // The face name can only be read from a font selected into the context, and the old font must
    // go back before the new one is deleted.
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t name[80] = {};
    GetTextFaceW(dc, 80, name);
    SelectObject(dc, old);
    DeleteObject(font);
    FontName = dlgex::CutAtNul(name);
  }
  // Released before the possible throw, so a cancel does not leak the context.
  ReleaseDC(hOwner, dc);
  if (!ok && CancelError) RaiseCancel();
}

void cDlgEx::ShowPrinter() {
  // The current printer: the system's default one, read by the print dialog itself.
  PRINTDLGW current{};
  current.lStructSize = sizeof(current);
  current.Flags = PD_RETURNDEFAULT;
  // PD_RETURNDEFAULT shows no dialog and requires both handles to be null on entry. A failure here
  // is told in a message box and is not a cancel, so CancelError raises nothing.
  if (!PrintDlgW(&current) || !current.hDevMode) {
    if (current.hDevNames) GlobalFree(current.hDevNames);
    MessageBoxW(hOwner, L"No printer is installed, or the current printer cannot be read.",
                L"Printer Error", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (auto* dm = static_cast<DEVMODEW*>(GlobalLock(current.hDevMode))) {
    dm->dmFields |= DM_ORIENTATION | DM_DUPLEX;
    GlobalUnlock(current.hDevMode);
  }
  PRINTDLGW pd{};
  pd.lStructSize = sizeof(pd);
  pd.hwndOwner = hOwner;
  pd.Flags = dlgex::PrinterFlags(flags);
  // From here on pd owns both memory blocks. The dialog may replace them, so they are freed
  // through pd and no longer through current.
  pd.hDevMode = current.hDevMode;
  pd.hDevNames = current.hDevNames;
  const BOOL ok = PrintDlgW(&pd);
  // The dialog's device context (when asked for) is not kept: hOwner stays the owner.
  if (pd.hDC) DeleteDC(pd.hDC);
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
  if (!ok && CancelError) RaiseCancel();
}

void cDlgEx::ShowHelp() {
  WinHelpW(hOwner, HelpFile.c_str(), static_cast<UINT>(HelpCommand),
           static_cast<ULONG_PTR>(HelpKey));
}

void cDlgEx::ShowAbout() {
  // With no AppName the seam receives a text of one NUL character, while ShellAboutW reads an
  // empty string.
  const std::wstring app = AppName.empty() ? std::wstring(1, L'\0') : AppName;
  CallShell({L"ShellAbout", 0, {Hex(reinterpret_cast<uintptr_t>(hOwner)), app, DialogPrompt,
                                Hex(reinterpret_cast<uintptr_t>(hIcon))}},
            [&] { return static_cast<intptr_t>(ShellAboutW(hOwner, app.c_str(), DialogPrompt.c_str(), hIcon)); });
}

void cDlgEx::ShowRun() {
  // A flag word of 0x20 gives 2 here.
  const uint32_t run_flags = dlgex::RunFlags(flags);
  CallShell({L"RunFileDlg", 61,
             {Hex(reinterpret_cast<uintptr_t>(hOwner)), Hex(reinterpret_cast<uintptr_t>(hIcon)),
              L"", DialogTitle, DialogPrompt, Num(run_flags)}},
            [&]() -> intptr_t {
              using Fn = void(WINAPI*)(HWND, HICON, LPCWSTR, LPCWSTR, LPCWSTR, UINT);
              // An export found by ordinal carries no type, so Fn must match the routine's real
              // signature and calling convention. When the lookup fails, nothing is shown and no
              // error is raised.
              if (auto fn = reinterpret_cast<Fn>(ShellOrdinal(61)))
                fn(hOwner, hIcon, nullptr, DialogTitle.c_str(), DialogPrompt.c_str(), run_flags);
              return 0;
            });
}

void cDlgEx::ShowRestart() {
  const uint32_t reason = dlgex::RestartFlags(flags);
  CallShell({L"RestartDialog", 59,
             {Hex(reinterpret_cast<uintptr_t>(hOwner)), DialogPrompt, Num(reason)}},
            [&]() -> intptr_t {
              using Fn = int(WINAPI*)(HWND, LPCWSTR, DWORD);
              auto fn = reinterpret_cast<Fn>(ShellOrdinal(59));
              return fn ? fn(hOwner, DialogPrompt.c_str(), reason) : 0;
            });
}

void cDlgEx::ShowShutDown() {
  CallShell({L"ExitWindowsDialog", 60, {Hex(reinterpret_cast<uintptr_t>(hOwner))}},
            [&]() -> intptr_t {
              using Fn = void(WINAPI*)(HWND);
              if (auto fn = reinterpret_cast<Fn>(ShellOrdinal(60))) fn(hOwner);
              return 0;
            });
}

int32_t cDlgEx::ShowFormat(int32_t iDrive, int32_t iCapacity, int32_t iFormatType) {
  return static_cast<int32_t>(CallShell(
      {L"SHFormatDrive", 0,
       {Hex(reinterpret_cast<uintptr_t>(hOwner)), Num(iDrive), Num(iCapacity), Num(iFormatType)}},
      [&]() -> intptr_t {
        // The cast through int32_t keeps the sign on 64-bit builds: SHFMT_ERROR, 0xFFFFFFFF, comes
        // back as -1.
        return static_cast<int32_t>(SHFormatDrive(hOwner, static_cast<UINT>(iDrive),
                                                  static_cast<UINT>(iCapacity),
                                                  static_cast<UINT>(iFormatType)));
      }));
}

void cDlgEx::ShowFindFiles() {
  CallShell({L"SHFindFiles", 90, {L"0", L"0"}}, [&]() -> intptr_t {
    using Fn = BOOL(WINAPI*)(PCIDLIST_ABSOLUTE, PCIDLIST_ABSOLUTE);
    auto fn = reinterpret_cast<Fn>(ShellOrdinal(90));
    return fn ? fn(nullptr, nullptr) : 0;
  });
}

void cDlgEx::ShowObjectProp(const std::wstring& sObjectName, const std::wstring& sTab) {
  // A flag word of 0x0200 gives type 2, a properties sheet; 0x0300 gives type 3, an applet.
  uint32_t type = dlgex::ObjectPropType(flags);
  const std::wstring applet = dlgex::AppletCommandLine(type, SystemPaths().SystemFolder);
  if (!applet.empty()) {
    CallShell({L"CreateProcess", 0, {applet}}, [&]() -> intptr_t {
      STARTUPINFOW si{};
      si.cb = sizeof(si);
      si.dwFlags = STARTF_USESHOWWINDOW;
      si.wShowWindow = SW_SHOWNORMAL;
      PROCESS_INFORMATION pi{};
      // CreateProcessW may write into its command line, so it gets a copy it can modify.
      std::wstring command = applet;
      if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &si, &pi))
        return 0;
      // Closing the handles does not end the applet; it runs on by itself and nothing waits for
      // it.
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
      return 1;
    });
    return;
  }
  std::wstring name = sObjectName;
  if (type != 1 && type != 2) {  // no applet and no object kind: an empty file path
    type = 2;
    name.clear();
  }
  CallShell({L"SHObjectProperties", 178,
             {Hex(reinterpret_cast<uintptr_t>(hOwner)), Num(type), name, sTab}},
            [&]() -> intptr_t {
              using Fn = BOOL(WINAPI*)(HWND, DWORD, LPCWSTR, LPCWSTR);
              auto fn = reinterpret_cast<Fn>(ShellOrdinal(178));
              return fn ? fn(hOwner, type, name.c_str(), sTab.c_str()) : 0;
            });
}

void cDlgEx::ShowIcon() {
  // A name ending in a backslash is a folder, which holds no icon to pick, so nothing changes.
  if (!FileName.empty() && FileName.back() == L'\\') return;
  const std::wstring saved = FileName;
  std::vector<wchar_t> file(MAX_PATH + 1, L'\0');
  // At most 259 characters, which leaves room for the NUL within the MAX_PATH given to the picker.
  const std::wstring name = dlgex::CutAtNul(FileName).substr(0, MAX_PATH - 1);
  std::copy(name.begin(), name.end(), file.begin());
  int index = 0;
  using Fn = int(WINAPI*)(HWND, LPWSTR, UINT, int*);
  // This lookup does not pass through CallShell, so a seam does not replace the picker.
  auto pick = reinterpret_cast<Fn>(ShellOrdinal(62));
  if (pick && pick(nullptr, file.data(), MAX_PATH, &index)) {
    HICON large = nullptr, small = nullptr;
    // The file the picker ended on, at the icon chosen there.
    if (ExtractIconExW(file.data(), index, &large, &small, 1) > 0) {
      HICON chosen = icon_size_ == 32 ? large : small;
      if (chosen) {
        const int size = icon_size_;
        // hIcon gets a copy of its own because both extracted icons are destroyed below. After a
        // cancel it keeps its former value.
        hIcon = static_cast<HICON>(CopyImage(chosen, IMAGE_ICON, size, size, 0));
      }
    }
    if (large) DestroyIcon(large);
    if (small) DestroyIcon(small);
  }
  FileName = saved;
}
