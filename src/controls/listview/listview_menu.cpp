/*
 * Keeps the popup's contents as plain data and turns them into an ordered list of entries. Host
 * records go from UserFunctionList through BuildUserEntries into PopupState, which PopupEntries
 * merges with the fixed commands and the switches. The state holds copies, so a record changed
 * later shows only after BuildUserEntries runs again.
 */
#include "controls/listview/listview_menu.h"

namespace listview {

bool UserFunctionList::Add(const std::wstring& key, const std::wstring& caption) {
  if (IndexOf(key) >= 0) return false;
  items_.push_back({caption, key, true});
  return true;
}

int UserFunctionList::IndexOf(const std::wstring& key) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].strKey == key) return static_cast<int>(i);
  return -1;
}

cListviewUserFunction* UserFunctionList::Find(const std::wstring& key) {
  int i = IndexOf(key);
  // Points into the vector, so a later Add may reallocate and leave it dangling.
  return i < 0 ? nullptr : &items_[static_cast<size_t>(i)];
}

bool SetCommandEnabled(PopupState& state, int32_t code, bool enabled) {
  if (code < 0 || code >= static_cast<int32_t>(state.command_enabled.size())) return false;
  state.command_enabled[static_cast<size_t>(code)] = enabled;
  return true;
}

void BuildUserEntries(PopupState& state, const std::vector<cListviewUserFunction>& records) {
  for (size_t j = 0; j < records.size(); ++j) {
    // Slot 0 already exists, so the first record overwrites the placeholder and only further
    // records grow the vector.
    if (state.user.size() <= j) state.user.emplace_back();
    UserFunctionEntry& entry = state.user[j];
    entry.visible = true;
    entry.caption = records[j].strCaption;
    entry.tag = records[j].strKey;
    entry.enabled = records[j].blnEnabled;
  }
}

std::vector<PopupEntry> PopupEntries(const PopupState& state, const PopupSwitches& switches) {
  const auto& on = state.command_enabled;
  std::vector<PopupEntry> entries = {
      {kCmdSelectAll, L"选择全部项目(&A)", on[kCommandSelectAll]},
      {kCmdSelectNone, L"取消选择全部项目(&N)", on[kCommandSelectNone]},
      {kCmdSelectReverse, L"反向选择项目(&V)", true},
  };
  // Drops only this separator; those that come from user records still appear.
  if (!state.hr_hidden) entries.push_back({0, L"-", true});
  for (size_t j = 0; j < state.user.size(); ++j) {
    const UserFunctionEntry& entry = state.user[j];
    if (!entry.visible) continue;
    // The id uses the slot index, not the shown position, so hidden entries and separators leave
    // gaps: slot 2 gets 102 even when slot 1 is a separator.
    if (entry.caption == L"-")
      entries.push_back({0, L"-", true});
    else
      entries.push_back(
          {kCmdUserFunction + static_cast<uint32_t>(j), entry.caption, entry.enabled});
  }
  if (switches.allow_export)
    entries.push_back({kCmdExport, L"导出列表(&E)...", on[kCommandExport]});
  if (switches.allow_search) entries.push_back({kCmdSearch, L"查找(&S)...", on[kCommandSearch]});
  if (switches.allow_copy) entries.push_back({kCmdCopy, L"复制(&C)", on[kCommandCopy]});
  if (switches.allow_clear) entries.push_back({kCmdClear, L"移除项目(&R)", on[kCommandClear]});
  return entries;
}

}  // namespace listview
