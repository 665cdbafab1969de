// cDlgEx: the system dialogs (open and save file, folder and computer
// browser, colour, font, printer, help, and the shell's about, run, restart,
// shut-down, format, icon-picker, object-properties and find-files dialogs)
// behind one object: set the owner, texts and flags, call one Show member and
// read the results back from the properties. Every dialog and shell call is
// the wide (W) one, so names outside code page 936 come back exact.
//
// A cancel empties FileName (open, save) or answers an empty folder; with
// CancelError on, open, save, colour, font and printer raise
// errors::KorvantaError kCancelError instead.
//
// The text work (filters, NUL cuts, multiple selections, paths, flag masks)
// is portable and tested natively; the dialogs are Win32 only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <commdlg.h>

#include <functional>
#endif

namespace dlgex {

// The number a cancel raises when CancelError is on (the common dialogs'
// own "Cancel was selected").
constexpr int32_t kCancelError = 32755;
// The number a FileName longer than 255 characters raises before any dialog.
constexpr int32_t kFileNameTooLong = 5;

// "|" between items becomes NUL, and two NULs end the list.
std::wstring FilterForDialog(std::wstring_view filter);
// The text up to its first NUL.
std::wstring CutAtNul(std::wstring_view text);
// The text before the last "\" (without it); empty when there is none.
std::wstring FolderOf(std::wstring_view path);

// A file dialog's result buffer (folder, NUL, names, NUL NUL; or one full
// path) split into the folder and the names: two names in C:\ give "C:" and
// the bare names; one name of a multiple selection gives an empty folder and
// the full path; a name without "\" gives an empty folder and the name.
void ParseMultiFileName(std::wstring_view file_name, std::wstring& sDir,
                        std::vector<std::wstring>& sFiles, int32_t& iFileCount);
// strFile when it holds "\\" or ":\", else strPath "\" strFile.
std::wstring GetFullFilePath(const std::wstring& strFile, const std::wstring& strPath);
// The folder the open dialog leaves in InitDir: the chosen file's folder, and
// after a multiple selection the chosen folder itself.
std::wstring InitDirAfterOpen(std::wstring_view file_buffer, bool multiple);

// The bit fields of the flag word per dialog.
uint32_t FileDialogFlags(uint32_t flags);     // all but the hook and template bits
uint32_t FolderBrowserFlags(uint32_t flags);  // 0x7001 when one of 0x7000, else 1
uint32_t ColourFlags(uint32_t flags);         // 0x000F
uint32_t PrinterFlags(uint32_t flags);        // 0x1C0FFF
uint32_t RestartFlags(uint32_t flags);        // 0x0007
uint32_t RunFlags(uint32_t flags);            // 0x00F0 shifted down by 4
uint32_t ObjectPropType(uint32_t flags);      // 0x0F00 shifted down by 8
// 16 stays 16; anything else is 32.
int32_t NormalIconSize(int32_t size);
// The control-panel applet of an object-properties type (3 to 9), started by
// rundll32 from the system folder (given with its trailing "\"); empty for
// the other types (a properties sheet).
std::wstring AppletCommandLine(uint32_t type, const std::wstring& system_folder);

}  // namespace dlgex

#ifdef _WIN32

class cDlgEx {
 public:
  // One call of a shell member, as the recording seam sees it: the routine
  // ("RunFileDlg" ...), its shell32 export ordinal (0 for one called by
  // name) and its arguments as texts.
  struct ShellCall {
    std::wstring routine;
    int ordinal = 0;
    std::vector<std::wstring> args;
  };
  using ShellSeam = std::function<intptr_t(const ShellCall&)>;
  // Replaces the shell members' calls (shut-down, restart, run, format,
  // find files, properties, applets) for tests; empty puts the real ones back.
  static void SetShellSeam(ShellSeam seam);

  cDlgEx() = default;
  cDlgEx(const cDlgEx&) = delete;
  cDlgEx& operator=(const cDlgEx&) = delete;

  HWND hOwner = nullptr;
  uint32_t flags = 0;
  bool CancelError = false;
  std::wstring DialogTitle, DialogPrompt, AppName;
  HICON hIcon = nullptr;
  std::wstring FileName, FileTitle, Filter;
  int32_t FilterIndex = 0;
  std::wstring DefaultExt, InitDir;
  std::wstring FontName;
  int32_t FontSize = 0;
  bool Bold = false, Italic = false, Underline = false, StrikeThru = false;
  uint32_t RGBResult = 0;
  std::wstring HelpFile;
  int32_t HelpCommand = 0, HelpKey = 0;

  int32_t IconSize() const { return icon_size_; }
  void SetIconSize(int32_t size) { icon_size_ = dlgex::NormalIconSize(size); }
  // Shows a dialog by number: 1 open, 2 save, 3 colour, 4 font, 5 printer,
  // 6 help, 7 about, 8 folder, 9 format (drive 0), 10 icon, 12 restart,
  // 13 run, 14 shut-down; any other number does nothing.
  void SetAction(int32_t action);

  void ShowOpen();
  void ShowSave();
  std::wstring ShowFolder();
  // Types 1 and 2 browse for a computer (its name); others as ShowFolder.
  std::wstring ShowFolderEx(int32_t udeShowFolderType, HWND hWndOwner, bool bNewDialog,
                            bool bNoNewFolder);
  void ShowColor();
  void ShowFont();
  void ShowPrinter();
  void ShowHelp();
  void ShowAbout();
  void ShowRun();
  void ShowRestart();
  void ShowShutDown();
  int32_t ShowFormat(int32_t iDrive, int32_t iCapacity, int32_t iFormatType);
  void ShowFindFiles();
  void ShowObjectProp(const std::wstring& sObjectName, const std::wstring& sTab);
  void ShowIcon();

  void ParseMultiFileName(std::wstring& sDir, std::vector<std::wstring>& sFiles,
                          int32_t& iFileCount) const {
    dlgex::ParseMultiFileName(FileName, sDir, sFiles, iFileCount);
  }
  static std::wstring GetFullFilePath(const std::wstring& strFile, const std::wstring& strPath) {
    return dlgex::GetFullFilePath(strFile, strPath);
  }

  // The last file dialog's answer (GetOpenFileName, GetSaveFileName).
  BOOL DialogResult() const { return result_; }

 private:
  void PrepareFileDialog(std::vector<wchar_t>& file, std::vector<wchar_t>& title,
                         std::wstring& filter, std::wstring& init_dir, size_t size);
  void Cancelled();

  int32_t icon_size_ = 32;
  OPENFILENAMEW ofn_{};  // kept between calls
  BOOL result_ = FALSE;
};

#endif
