// Taking files and text into the windows' controls (basHelper): Ctrl+V of
// copied files into a path box, drops onto a list, text box or combo box,
// dragging a text out as a file, and the file and folder dialogs. The rules
// are portable; the rest is Win32.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <ole2.h>
#include <windows.h>
#endif

namespace controls {
class ucListView;
}

namespace basHelper {

// The entries of candidates a list holding existing (first-column texts)
// takes, in order: one equal to a row or to an entry taken before, ignoring
// letter case, is left out.
std::vector<std::wstring> ListDropAdditions(const std::vector<std::wstring>& existing,
                                            const std::vector<std::wstring>& candidates);
// The open or save dialog's flags: explorer style (0x80000); opening adds
// path-must-exist (0x800) and, when asked, file-must-exist (0x1000); saving
// adds ask-before-overwrite (0x2).
uint32_t FileDialogFlags(bool open, bool file_must_exist);
// The filter, or "所有文件(*.*)|*.*" when it is empty.
std::wstring FileDialogFilter(std::wstring_view filter);

// The pickers that add files to a list: the title of those that take files
// the user suspects, their filter of executable files, and their flags
// (explorer style, several files, file and path must exist, overwrite prompt).
inline constexpr wchar_t kSuspectFilesTitle[] = L"请选择您认为是木马/间谍/恶意的文件";
inline constexpr wchar_t kExecutableFilesFilter[] =
    L"可执行文件(*.exe;*.com;*.dll;*.ocx;*.sys;*.bat;*.inf;*.scr;*.cpl)|"
    L"*.exe;*.com;*.dll;*.ocx;*.sys;*.bat;*.inf;*.scr;*.cpl|所有文件(*.*)|*.*";
inline constexpr uint32_t kPickFilesFlags = 0x81A02;
// The folder picker's prompt of the same commands.
inline constexpr wchar_t kSuspectFolderPrompt[] = L"请选择您认为是包含木马/间谍/恶意的文件夹";

#ifdef _WIN32
// Ctrl+V (key 86, shift exactly 2) with copied files puts the first file into
// the control's text; the key stays for the control's own handling.
void PasteClipboardFilePath(HWND control, int16_t& key_code, int16_t& shift);
// The files a data object offers as a file list (format 15); none without one.
std::vector<std::wstring> DroppedFiles(IDataObject* data);

// Writes text to the temporary folder under file_name and offers that file
// (a file list, format 15) on data, replacing what it offered; allowed
// effects become copy.
void HandleOleStartDrag(const std::wstring& text, const std::wstring& file_name, IDataObject* data,
                        DWORD& allowed_effects);
// Takes dropped text, else the dropped files, into a list (new rows only)
// or into an edit box or a combo box that is not a drop-down list (the text
// or the first file); other windows take nothing. The effect ends as none.
void HandleOleDragDrop(controls::ucListView& target, IDataObject* data, DWORD& effect);
void HandleOleDragDrop(HWND target, IDataObject* data, DWORD& effect);

// The folder picked ("" when cancelled).
std::wstring BrowseForFolder(HWND owner, const std::wstring& prompt);
// The file picked in an open or save dialog ("" when cancelled).
std::wstring ShowFileDialog(HWND owner, const std::wstring& title, const std::wstring& filter,
                            bool open, bool file_must_exist);
// The full paths of the files picked in an open dialog (none when cancelled).
std::vector<std::wstring> PickFiles(HWND owner, const std::wstring& title,
                                    const std::wstring& filter = kExecutableFilesFilter,
                                    uint32_t flags = kPickFilesFlags);
#endif

}  // namespace basHelper
