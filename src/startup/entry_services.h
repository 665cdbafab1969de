// Small services of the entry module that windows of several areas call: the
// registry change-line parser and labels, the own-file test, the start
// entry of the history, the new-entry comparison of snapshot lists, the
// manual, the donation page and the screen-width test.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/history_store.h"
#include "detection/own_files.h"

struct FileVersionInfoRecord;

namespace basDefender {

// Splits '[key]"name"="value"' into the value name and the value (escaped
// quotes and backslashes undone). No "]": both empty. No "=": the name is
// "(无)" and the value the line without its brackets.
void ParseRegistryChangeText(std::wstring_view line, std::wstring& valueName,
                             std::wstring& value);

// The Chinese label of a browser-setting value name for change kinds 1 and 2
// (name compared without regard to case); otherwise the name itself.
std::wstring GetRegistryValueDisplayName(int32_t kind, std::wstring_view valueName);

#ifdef _WIN32
// True when the file is one of the program's own (basOwnFiles::IsOwnFile);
// info then holds its version texts, the product name being the program's
// title for a file without them.
bool IsOwnProductFile(const std::wstring& file, FileVersionInfoRecord& info);
#endif

// The files the program ships, for the identity of its own files: in the
// program folder its programs, libraries, manual, data files and database
// files by name; the database files start-up moved into the data folder by
// name too, but only when that folder lies inside the program folder. A data
// folder elsewhere (the temporary folder, when the program folder is
// read-only) is anybody's to write; the program folder then keeps the
// shipped database files, taken there. The configuration folder holds
// nothing shipped.
std::vector<basOwnFiles::OwnFolder> ShippedFiles(const std::wstring& appFolder,
                                                 const std::wstring& dataFolder);

// Fills the start of a history entry unless the history keeps nothing
// ("SystemLogMax" below 1).
void AddStartHistory(const std::wstring& title, int32_t kind, HistoryEntryRecord& entry);

// Entries of newList that oldList does not hold, followed by one empty
// entry. Each is first looked for near its own position (windowSize places
// either side, widened by the entries found new so far); only a miss there is
// looked up in the whole old list. pump runs after each new-list entry.
std::vector<std::wstring> FindNewItems(const std::vector<std::wstring>& oldList,
                                       const std::vector<std::wstring>& newList,
                                       int32_t windowSize,
                                       const std::function<void()>& pump = {});

// Program folder + kManualFileName.
inline constexpr wchar_t kManualFileName[] = L"卫犀用户手册.chm";
std::wstring GetManualFilePath();

// value on a screen at least 1024 pixels wide, else 0.
int32_t LimitToWideScreen(int32_t value, int32_t screenWidthPixels);

// The maker's donation page.
std::wstring DonationPageAddress();
// The maker's web site, its support mail address and the host of the web
// search the program offers.
std::wstring HomePageAddress();
// The host name of the maker's web site ("www.korvanta.com"), its online
// documents and its contact page.
std::wstring HomePageHost();
std::wstring OnlineDocumentsAddress();
std::wstring ContactPageAddress();
std::wstring SupportMailAddress();
std::wstring SearchEngineHost();
// "关于" followed by the program title.
std::wstring AboutCaption();

#ifdef _WIN32
int32_t LimitToWideScreen(int32_t value);
// Opens a file, folder or address with the shell's "open" verb.
void ShellOpen(const std::wstring& target);
void ShowManual();
void OpenDonationPage();
// Shows path in a text box, shortened to the box's width when shorten is on
// (the shortened text is handed back in path); dc measures the text.
void ShowPathInTextBox(void* textBox, bool shorten, std::wstring& path, void* dc);
// Shortens path with an ellipsis to fit width pixels measured in dc (an
// HDC); false, and path as it was, when the shell could not.
bool CompactPathToWidth(std::wstring& path, int width, void* dc);
#endif

}  // namespace basDefender
