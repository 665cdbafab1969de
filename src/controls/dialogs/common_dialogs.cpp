/*
 * Text and flag helpers for the Windows common dialogs, working on their arguments alone without
 * opening a dialog. They put a filter into the form a dialog reads, split the buffer it fills into
 * folder and names, and cut a combined flag word down to the bits one dialog takes.
 */
#include "controls/dialogs/common_dialogs.h"

namespace dlgex {

std::wstring FilterForDialog(std::wstring_view filter) {
  std::wstring out(filter);
  for (wchar_t& c : out)
    if (c == L'|') c = L'\0';
  // One NUL ends the last string and the second ends the list: "Text|*.txt" becomes Text, NUL,
  // *.txt, NUL, NUL.
  out.append(2, L'\0');
  return out;
}

std::wstring CutAtNul(std::wstring_view text) {
  // Without a NUL, find gives npos and the whole text is returned.
  return std::wstring(text.substr(0, text.find(L'\0')));
}

std::wstring FolderOf(std::wstring_view path) {
  const size_t slash = path.rfind(L'\\');
  return slash == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, slash));
}

// Splits a dialog's buffer into folder and names. The branch for a double NUL adds to its outputs,
// so pass sDir and sFiles empty and iFileCount zero. For example C:\d, NUL, a.txt, NUL, b.txt and
// two NULs give folder C:\d, two names and a count of 2.
void ParseMultiFileName(std::wstring_view file_name, std::wstring& sDir,
                        std::vector<std::wstring>& sFiles, int32_t& iFileCount) {
  const size_t end = file_name.find(std::wstring_view(L"\0\0", 2));
  if (end != std::wstring_view::npos) {
    std::wstring_view rest = file_name.substr(0, end);
    while (true) {
      const size_t nul = rest.find(L'\0');
      std::wstring part(rest.substr(0, nul));
      // The first part becomes the folder, as sDir is still empty then; later parts are names.
      if (sDir.empty()) {
        if (!part.empty() && part.back() == L'\\') part.pop_back();
        sDir = part;
      } else {
        sFiles.push_back(part);
        ++iFileCount;
      }
      if (nul == std::wstring_view::npos) break;
      rest = rest.substr(nul + 1);
    }
    // One name of a multiple selection: the only part is the full path.
    if (iFileCount == 0 && !sDir.empty() && sFiles.empty() && end == file_name.find(L'\0')) {
      sFiles.push_back(std::wstring(file_name.substr(0, end)));
      sDir.clear();
      iFileCount = 1;
    }
    return;
  }
  iFileCount = 1;
  const size_t slash = file_name.rfind(L'\\');
  // A backslash at position 0 does not count as a folder separator, so "\a.txt" stays whole as the
  // name.
  if (slash != std::wstring_view::npos && slash >= 1) {
    sDir = std::wstring(file_name.substr(0, slash));
    sFiles = {std::wstring(file_name.substr(slash + 1))};
  } else {
    sDir.clear();
    sFiles = {std::wstring(file_name)};
  }
}

std::wstring GetFullFilePath(const std::wstring& strFile, const std::wstring& strPath) {
  // A double backslash or a drive with a backslash marks the name as already full.
  if (strFile.find(L"\\\\") != std::wstring::npos || strFile.find(L":\\") != std::wstring::npos)
    return strFile;
  return strPath + L"\\" + strFile;
}

std::wstring InitDirAfterOpen(std::wstring_view file_buffer, bool multiple) {
  if (multiple) {
    const size_t end = file_buffer.find(std::wstring_view(L"\0\0", 2));
    // With a single name the first NUL is also the start of the double NUL, so first equals end
    // and the folder is cut from the path below.
    const size_t first = file_buffer.find(L'\0');
    // Folder, NUL, names: the folder is the first part (without a trailing "\").
    if (end != std::wstring_view::npos && first < end) {
      std::wstring folder(file_buffer.substr(0, first));
      if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
      return folder;
    }
  }
  return FolderOf(CutAtNul(file_buffer));
}

uint32_t FileDialogFlags(uint32_t flags) { return flags & ~0xE0u; }
// When no bit of 0x7000 is set the result is 1 whatever else was passed; otherwise those bits and
// bit 0 are kept, so 0x4041 gives 0x4001.
uint32_t FolderBrowserFlags(uint32_t flags) { return (flags & 0x7000) ? (flags & 0x7001) : 1; }
uint32_t ColourFlags(uint32_t flags) { return flags & 0x000F; }
uint32_t PrinterFlags(uint32_t flags) { return flags & 0x1C0FFF; }
uint32_t RestartFlags(uint32_t flags) { return flags & 0x0007; }
// The field is shifted down to a plain number: 0x35 gives 3.
uint32_t RunFlags(uint32_t flags) { return (flags & 0x00F0) >> 4; }
uint32_t ObjectPropType(uint32_t flags) { return (flags & 0x0F00) >> 8; }
int32_t NormalIconSize(int32_t size) { return size == 16 ? 16 : 32; }

std::wstring AppletCommandLine(uint32_t type, const std::wstring& system_folder) {
  static const wchar_t* const kApplets[] = {L"main.cpl",  L"intl.cpl",  L"mmsys.cpl",
                                            L"timedate.cpl", L"netcpl.cpl", L"desk.cpl",
                                            L"inetcpl.cpl"};
  if (type < 3 || type > 9) return L"";
  // The folder must end in a backslash, since the program name is joined straight on; the quotes
  // allow spaces in it. Type 3 picks the first applet, main.cpl, and 9 the last.
  return L"\"" + system_folder + L"rundll32.exe\" shell32.dll,Control_RunDLL " +
         kApplets[type - 3] + L",,0";
}

}  // namespace dlgex
