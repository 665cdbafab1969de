// The list popup menu without a window: its entries in order, which of them
// the switches show, the command codes that enable them, and the user
// functions a host adds. Portable; listview_win.cpp builds the platform menu
// from PopupEntries each time it opens.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One host entry of the list popup ("-" as caption makes a separator).
struct cListviewUserFunction {
  std::wstring strCaption;
  std::wstring strKey;
  bool blnEnabled = true;
};

namespace listview {

// The menu's command identifiers; user-function entry j is kCmdUserFunction + j.
enum PopupCommand : uint32_t {
  kCmdSelectAll = 1,
  kCmdSelectNone,
  kCmdSelectReverse,
  kCmdExport,
  kCmdSearch,
  kCmdCopy,
  kCmdClear,
  kCmdUserFunction = 100,
};

// ListViewCommandCode.
enum ListViewCommandCode : int32_t {
  kCommandCopy = 0,
  kCommandClear = 1,
  kCommandSearch = 2,
  kCommandExport = 3,
  kCommandSortAscending = 4,
  kCommandSortDescending = 5,
  kCommandSelectAll = 6,
  kCommandSelectNone = 7,
};

// The collection of user functions: in the order added, unique keys.
class UserFunctionList {
 public:
  // False (nothing added) when the key is already there.
  bool Add(const std::wstring& key, const std::wstring& caption);
  // The first record with the key; nullptr when none has it.
  cListviewUserFunction* Find(const std::wstring& key);
  int IndexOf(const std::wstring& key) const;  // 0-based, -1 when absent
  const std::vector<cListviewUserFunction>& Items() const { return items_; }
  int Count() const { return static_cast<int>(items_.size()); }

 private:
  std::vector<cListviewUserFunction> items_;
};

struct UserFunctionEntry {
  std::wstring caption;
  std::wstring tag;
  bool visible = false;
  bool enabled = true;
};

struct PopupState {
  bool hr_hidden = false;
  std::array<bool, 8> command_enabled{true, true, true, true, true, true, true, true};
  // The first entry exists from the start, hidden, as a placeholder.
  std::vector<UserFunctionEntry> user{{L"用户功能1", L"", false, true}};
};

// False for a code outside 0 to 7 (nothing changes).
bool SetCommandEnabled(PopupState& state, int32_t code, bool enabled);

// Builds the user-function entries from the records: entry j-1 for record j,
// made visible with its caption and key; entries beyond stay as they were.
void BuildUserEntries(PopupState& state, const std::vector<cListviewUserFunction>& records);

struct PopupEntry {
  uint32_t id = 0;  // 0 for a separator
  std::wstring caption;
  bool enabled = true;
};
struct PopupSwitches {
  bool allow_export = true, allow_search = true, allow_copy = true, allow_clear = false;
};
// The shown entries of the list popup, in order.
std::vector<PopupEntry> PopupEntries(const PopupState& state, const PopupSwitches& switches);

}  // namespace listview
