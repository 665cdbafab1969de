/*
 * Makes the watchers' decisions from plain lists and numbers, keeping no state between calls: the
 * caller passes in the old process snapshot and stores the new one itself. For the clipboard, one
 * function picks the format to read and another cleans the text that was read. For processes, both
 * snapshots are lower-cased and compared by FindNewItems, and the results are mapped back to the
 * spelling the system gave. Shell notifications are looked up in a fixed table.
 */
#include "protection/watcher_rules.h"

#include <algorithm>
#include <cwctype>
#include <unordered_set>

#include "startup/entry_services.h"

namespace basShieldWatchers {

namespace {

// The window FindNewItems looks in around an entry's own place.
constexpr int32_t kSnapshotWindow = 10;

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\x3000';
}

std::wstring Lower(std::wstring s) {
  std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return std::towlower(c); });
  return s;
}

bool Has(const std::vector<uint32_t>& formats, uint32_t f) {
  return std::find(formats.begin(), formats.end(), f) != formats.end();
}

}  // namespace

ClipboardChoice ChooseClipboardFormat(const std::vector<uint32_t>& formats) {
  ClipboardChoice choice;
  // This order decides, not the order in the list: {13, 1} gives 1, and {15, 7} gives 7 with
  // FileList left false.
  for (uint32_t f : {kFormatText, kFormatOemText, kFormatUnicodeText}) {
    if (Has(formats, f)) {
      choice.TextFormat = f;
      return choice;
    }
  }
  choice.FileList = Has(formats, kFormatFileList) && !Has(formats, kFormatText);
  return choice;
}

std::wstring TrimClipboardText(const std::wstring& text) {
  // Without a zero character find answers npos and the whole text is kept. "  a b\r\n" becomes "a
  // b"; a text of blanks alone becomes empty.
  std::wstring s = text.substr(0, text.find(L'\0'));
  size_t first = 0;
  while (first < s.size() && IsBlank(s[first])) ++first;
  size_t last = s.size();
  while (last > first && IsBlank(s[last - 1])) --last;
  return s.substr(first, last - first);
}

std::vector<std::wstring> NewProcessFiles(const std::vector<std::wstring>& baseline,
                                          const std::vector<std::wstring>& current) {
  // The snapshots are compared lower-cased, so a path the system reports in
  // another case is the same program.
  std::vector<std::wstring> before, now;
  before.reserve(baseline.size());
  now.reserve(current.size());
  for (const std::wstring& path : baseline) before.push_back(Lower(path));
  for (const std::wstring& path : current) now.push_back(Lower(path));
  std::unordered_set<std::wstring> fresh;
  for (std::wstring& item : basDefender::FindNewItems(before, now, kSnapshotWindow))
    if (!item.empty()) fresh.insert(std::move(item));
  // Each new program once, as the list first names it.
  std::vector<std::wstring> found;
  // now[i] is the lower-cased current[i], so the index leads back to the original spelling.
  // Erasing on the first match drops repeats: if "c:\b.exe" is new and the list holds "C:\B.exe"
  // and then "C:\b.exe", only "C:\B.exe" is answered.
  for (size_t i = 0; i < current.size(); ++i)
    if (fresh.erase(now[i]) != 0) found.push_back(current[i]);
  return found;
}

bool IsDriveRoot(const std::wstring& name) {
  // The length is tested first, which keeps the three index reads in range.
  return name.size() == 3 && std::iswalpha(name[0]) && name[1] == L':' && name[2] == L'\\';
}

}  // namespace basShieldWatchers

namespace basShellNotifier {

ShellEvent EventForNotification(uint32_t value) {
  struct Row {
    uint32_t value;
    ShellEvent event;
  };
  static constexpr Row kTable[] = {
      {0x4, kFileDeleted},          {0x2, kFileCreated},        {0x1, kFileRenamed},
      {0x8, kFolderCreated},        {0x10, kFolderDeleted},     {0x1000, kFolderUpdated},
      {0x20000, kFolderRenamed},    {0x200, kNetFolderShared},  {0x400, kNetFolderUnShared},
      {0x20, kMediaAdded},          {0x40, kMediaRemoved},      {0x100, kDriveAdded},
      {0x80, kDriveRemoved},        {0x8000, kSystemImgListChanged},
      {0x4000, kServerDisconnected}, {0x800, kItemUpdated},     {0x2000, kItemUpdated},
  };
  // Values are compared whole, not as bit masks: 0x30, which joins two rows' values, matches
  // neither and gives kNoEvent.
  for (const Row& row : kTable)
    if (row.value == value) return row.event;
  return kNoEvent;
}

bool HasTwoItems(ShellEvent event) { return event == kFileRenamed || event == kFolderRenamed; }

bool CarriesIndex(ShellEvent event) { return event == kSystemImgListChanged; }

}  // namespace basShellNotifier
