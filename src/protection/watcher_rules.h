// The rules of real-time protection's in-process watchers that need no
// window: which clipboard format is read, how a clipboard text is trimmed,
// which running programs are new since the last look, and which shell
// notification becomes which notifier event. The watchers themselves (the
// clipboard viewer, the new-drive handler, the process poll) live in
// shield_watchers_win.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace basShieldWatchers {

// Clipboard formats the watcher reads (the platform's numbers).
inline constexpr uint32_t kFormatText = 1;
inline constexpr uint32_t kFormatOemText = 7;
inline constexpr uint32_t kFormatUnicodeText = 13;
inline constexpr uint32_t kFormatFileList = 15;

// What a clipboard change is read as.
struct ClipboardChoice {
  uint32_t TextFormat = 0;  // the first of 1, 7, 13 present; 0 when none
  bool FileList = false;    // no text format and a file list without CF_TEXT
};
ClipboardChoice ChooseClipboardFormat(const std::vector<uint32_t>& formats);

// The text without leading and trailing blanks (spaces, tabs, line ends,
// the ideographic space) and cut at its first zero character.
std::wstring TrimClipboardText(const std::wstring& text);

// The paths of `current` that basDefender::FindNewItems finds new against
// `baseline`, both lower-cased: each once, in the order of `current`; empty
// paths are left out. A program that already ran is not new however the list
// was reordered (FindNewItems looks in the whole old list after a miss).
std::vector<std::wstring> NewProcessFiles(const std::vector<std::wstring>& baseline,
                                          const std::vector<std::wstring>& current);

// The root of a drive ("E:\"): exactly three characters, a letter, a colon
// and a backslash.
bool IsDriveRoot(const std::wstring& name);

}  // namespace basShieldWatchers

namespace basShellNotifier {

// The notifier's events in their order of declaration (1-based).
enum ShellEvent : int32_t {
  kNoEvent = 0,
  kFileDeleted = 1,
  kFileCreated,
  kFileRenamed,
  kFolderCreated,
  kFolderDeleted,
  kFolderUpdated,
  kFolderRenamed,
  kNetFolderShared,
  kNetFolderUnShared,
  kMediaAdded,
  kMediaRemoved,
  kDriveAdded,
  kDriveRemoved,
  kSystemImgListChanged,
  kServerDisconnected,
  kItemUpdated,
};

// The event of one notification by its exact value (the platform's SHCNE_
// numbers); kNoEvent for any other value.
ShellEvent EventForNotification(uint32_t value);
// Events that carry two paths (old first) and those that carry an index.
bool HasTwoItems(ShellEvent event);
bool CarriesIndex(ShellEvent event);

}  // namespace basShellNotifier
