/*
 * Turns caller arguments into record numbers and changes the pane's data through them. An
 * operation such as SetItemText resolves the group with GetGroupsByKeyN and the item with
 * GetItemIndex, writes the record, then asks PaneServices for a repaint. Groups and items count
 * from 1 over an empty entry 0, so a list with count n holds n + 1 entries, and vector and count
 * must change together. Trouble leaves by three ways: the error box for a wrong argument, the
 * silent hook for image or group trouble, and the log for a number outside the lists.
 */
#include "controls/taskpane/taskpane_model.h"

#include "foundation/error_log.h"

namespace controls::taskpane {

namespace {

// A number outside the lists: the operation does nothing and the log says so
// (not forced), as for every control trouble that is not the caller's error.
void LogOutOfRange(const wchar_t* tag) {
  errors::SetError(errors::kSubscript, L"Subscript out of range");
  basCoreEngine::WriteErrorLog(tag);
}

}  // namespace

std::wstring PaneArg::AsText() const {
  switch (kind_) {
    case kText:
      return text_;
    case kInteger:
    case kLong:
      return std::to_wstring(number_);
    case kOther: {
      // to_wstring writes six decimals, so the tail is cut off: 2.500000 becomes 2.5, while
      // 10.000000 becomes "10." and then "10". The loop stops at the point, so zeros of the whole
      // part stay.
      std::wstring t = std::to_wstring(real_);
      while (t.size() > 1 && t.back() == L'0') t.pop_back();
      if (!t.empty() && t.back() == L'.') t.pop_back();
      return t;
    }
    case kMissing:
      break;
  }
  return {};
}

void Long2RGB(uint32_t color, int32_t& red, int32_t& green, int32_t& blue) {
  // Red is the low byte; the divisions move the masked green and blue down to 0..255. 0x3B7A6B
  // gives red 107, green 122, blue 59.
  red = static_cast<int32_t>(color & 0xFF);
  green = static_cast<int32_t>((color & 0xFF00) / 256);
  blue = static_cast<int32_t>((color & 0xFF0000) / 65536);
}

uint32_t SoftColor(uint32_t color) {
  int32_t c[3];
  Long2RGB(color, c[0], c[1], c[2]);
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    // The integer division gives the step of the formula: 0 becomes 76, 100 becomes 176 - 2 * 19 =
    // 138, and 255 stays 255. No channel from 0 to 255 gives more than 255, so the shift below
    // cannot spill into the next channel.
    const int32_t soft = c[i] + 76 - ((c[i] + 32) / 64) * 19;
    out |= static_cast<uint32_t>(soft) << (8 * i);
  }
  return out;
}

std::wstring ErrorBoxMessage(const std::wstring& text) {
  return L"An Error has ocurred!\r\n" + text;
}

// Resets the drawing request's target, size and text flags together with the options listed here;
// groups, items and visibility stay as they are. The DC is stored as a plain number, which
// RequestDC turns back into a handle.
void ExplorerBarModel::LoadDefaults(intptr_t pane_dc) {
  ThemeRequest.hDC = pane_dc;
  ThemeRequest.Width = 120;
  ThemeRequest.Height = 24;
  ThemeRequest.TextFlags = 0x40024;  // single line, vertically centred, word ellipsis
  GroupBackColor = 0xFFFFFF;
  GroupHeaderBackColor = 0x8000000F;
  GroupBorderColor = 0x8000000F;
  BorderOffset = 8;
  ShowFocusRect = true;
  HighlightCurrent = false;
}

// --- lookups ---

int16_t ExplorerBarModel::GetGroupsByKeyN(const PaneArg& key) {
  // A number is handed back unchecked, so callers must test it with GroupExists or GroupRecord
  // before they index Groups.
  if (key.IsInteger()) return static_cast<int16_t>(key.number());
  if (!key.IsText()) {
    services_.ShowErrorBox(L"GetGroupsByKeyN: sGroupKey not of required Type (String or Integer)!");
    return kNoGroup;
  }
  // Ordinary groups are searched before the two reserved keys, so a group added under a reserved
  // key hides the special or details group from lookups by text. Of duplicate keys the first added
  // wins.
  for (int16_t i = 1; i <= NumGroups; ++i) {
    if (Groups[i].Key == key.text()) return i;
  }
  if (key.text() == kSpecialGroupKey) return kSpecialGroup;
  if (key.text() == kDetailsGroupKey) return kDetailsGroup;
  return kNoGroup;
}

int16_t ExplorerBarModel::GetItemIndex(const ExplorerGroup& group, const PaneArg& item) {
  // Zero is the failure answer of this lookup, as entry 0 is never a real item. Each failure has
  // shown its box by then, so callers just stop.
  if (group.ItemCount < 1) {
    services_.ShowErrorBox(L"GetItemIndex: There are no Items in this group!");
    return 0;
  }
  if (item.IsText()) {
    for (int16_t i = 1; i <= group.ItemCount; ++i) {
      if (group.Items[i].Key == item.text()) return i;
    }
    services_.ShowErrorBox(L"GetItemIndex/String: Item specified not found!");
    return 0;
  }
  if (item.IsInteger()) {
    // The range starts at 1 so that the empty entry 0 cannot be taken for an item.
    if (item.number() >= 1 && item.number() <= group.ItemCount)
      return static_cast<int16_t>(item.number());
    services_.ShowErrorBox(L"GetItemIndex/Integer: Item specified not found!");
    return 0;
  }
  services_.ShowErrorBox(L"GetItemIndex: Item must contain String or Integer!");
  return 0;
}

bool ExplorerBarModel::IsGroupIndexValid(int32_t index) const {
  return index == kSpecialGroup || index == kDetailsGroup || GroupExists(index);
}

int16_t ExplorerBarModel::GetIconIndex(const PaneArg& icon) {
  if (!icon.IsText() && !icon.IsInteger()) {
    services_.ShowErrorBox(L"GetIconIndex: iIcon not of required Type (String or Integer)!");
    return -1;
  }
  int count = 0;
  try {
    // With another list kind the count is 0, so each icon number fails the range test below and a
    // text icon ends in the error box.
    count = ImageListKind == 2 ? services_.ImageCount() : 0;
  } catch (...) {
    services_.ErrorHook(L"No Defined Imagelist");
    return -1;
  }
  if (icon.IsText()) {
    // Only the list kind with a keyed image collection could match a key by
    // name; the program's own list has none, so looking fails as soon as
    // there is an image to look at.
    if (count >= 1) {
      services_.ErrorHook(L"No Defined Imagelist");
      return -1;
    }
    services_.ShowErrorBox(L"GetIconIndex: icon with key " + icon.text() + L" doesn't exist!");
    return -1;
  }
  if (icon.number() >= 1 && icon.number() <= count) return static_cast<int16_t>(icon.number());
  services_.ErrorHook(L"GetIconIndex: invalid Image Index!");
  return -1;
}

// The pointer leads into the model's own storage. Adding a group may move the ordinary records, so
// it must not be kept across AddGroup or ClearStructure.
ExplorerGroup* ExplorerBarModel::GroupRecord(int32_t index) {
  if (index == kSpecialGroup) return &SpecialGroup;
  if (index == kDetailsGroup) return &DetailsGroup;
  if (GroupExists(index)) return &Groups[static_cast<size_t>(index)];
  return nullptr;
}

const ExplorerGroup* ExplorerBarModel::GroupRecord(int32_t index) const {
  // Casting const away shares one lookup between both overloads; the lookup itself changes
  // nothing, and the result becomes const again on return.
  return const_cast<ExplorerBarModel*>(this)->GroupRecord(index);
}

// --- operations ---

void ExplorerBarModel::AddGroup(const std::wstring& sKey, const std::wstring& sCaption) {
  // NumGroups is 16 bits wide; one more group at 32767 would wrap it to a negative count.
  if (NumGroups == INT16_MAX) {
    LogOutOfRange(L"(isExplorerBar.AddGroup)");
    return;
  }
  ExplorerGroup g;
  g.Key = sKey;
  g.Caption = sCaption;
  g.Expanded = true;
  // The record goes in before the count rises: if push_back throws, NumGroups still matches the
  // list.
  Groups.push_back(std::move(g));
  ++NumGroups;
  services_.Repaint();
}

void ExplorerBarModel::AddItem(const PaneArg& Group, const std::wstring& sKey,
                               const std::wstring& sCaption, const PaneArg& iIcon) {
  // An omitted icon becomes -1 without any message, while a wrong one is reported by GetIconIndex
  // and also becomes -1; the item is added in both cases. The icon is resolved first, so its
  // message comes before any about the group.
  const int16_t icon = iIcon.kind() == PaneArg::kMissing ? int16_t{-1} : GetIconIndex(iIcon);
  const int16_t g = GetGroupsByKeyN(Group);
  ExplorerGroup* target = nullptr;
  std::wstring group_key;
  if (g == kSpecialGroup) {
    target = &SpecialGroup;
    group_key = kSpecialGroupKey;
  } else if (g == kNoGroup) {
    // An unknown key and group 0 leave target null: nothing is stored, but the repaint at the end
    // still runs. Numbers outside the lists, and the details group, return early through the log.
    services_.ErrorHook(L"Can't assign items to the Especified group");
  } else if (g == 0) {
    services_.ErrorHook(L"The group '" + Group.AsText() + L"' doesn't exist");
  } else if (GroupExists(g)) {
    target = &Groups[static_cast<size_t>(g)];
    // Keeps the argument as the caller gave it, not the group's key: an item added to group 2 by
    // number gets "2".
    group_key = Group.AsText();
  } else {
    LogOutOfRange(L"(isExplorerBar.AddItem)");
    return;
  }
  if (target) {
    if (target->ItemCount == INT16_MAX) {
      LogOutOfRange(L"(isExplorerBar.AddItem)");
      return;
    }
    ExplorerItem item;
    item.GroupKey = group_key;
    item.Key = sKey;
    item.Caption = sCaption;
    // The new number equals the index push_back will give the item, because entry 0 already takes
    // one place.
    item.Number = static_cast<int16_t>(target->ItemCount + 1);
    item.IconIndex = icon;
    target->Items.push_back(std::move(item));
    ++target->ItemCount;
  }
  services_.Repaint();
}

void ExplorerBarModel::AddSpecialGroup(const std::wstring& Caption) {
  SpecialGroupVisible = true;
  SpecialGroup.Expanded = true;
  SpecialGroup.Caption = Caption;
  // A failing repaint is swallowed; the caption and visibility set above stay in force.
  try {
    services_.Repaint();
  } catch (...) {
  }
}

void ExplorerBarModel::SetSpecialGroup(bool blnVisible) {
  SpecialGroupVisible = blnVisible;
  services_.Repaint();
  services_.Repaint();  // and the refresh, which paints again
}

void ExplorerBarModel::AddDetailsGroup(const std::wstring& Caption, const std::wstring& sTitle,
                                       const std::wstring& sDetails) {
  DetailsGroupVisible = true;
  DetailsGroup.Expanded = true;
  DetailsGroup.Caption = Caption;
  DetailsTitle = sTitle;
  DetailsText = sDetails;
  services_.Repaint();
}

void ExplorerBarModel::SetDetailsText(const std::wstring& sDetails) {
  DetailsText = sDetails;
  // New text also opens the group, but does not show one that is hidden; that takes
  // AddDetailsGroup or SetDetailsGroup.
  DetailsGroup.Expanded = true;
  services_.Repaint();
}

void ExplorerBarModel::SetDetailsGroup(bool blnVisible) {
  DetailsGroupVisible = blnVisible;
  services_.Repaint();
}

void ExplorerBarModel::ClearStructure() {
  // Each step goes on after a failure, which is always logged.
  const auto step = [](auto&& body) {
    try {
      body();
    } catch (...) {
      basCoreEngine::LogCaught(L"(ClearStructure)", true);
    }
  };
  step([&] { services_.DoEvents(); });
  step([&] {
    SpecialGroupVisible = false;
    SpecialGroup.ClearItems();
    DetailsGroupVisible = false;
  });
  // Must come before the groups are reset: their records hold the pointers to the child panels.
  step([&] { services_.UnloadChildPanels(); });
  step([&] {
    // Leaves one empty record as entry 0, the state of a new model, so the next AddGroup gets
    // number 1.
    Groups.assign(1, {});
    NumGroups = 0;
  });
  step([&] { services_.DefaultPointer(); });
  // Repaint does nothing while updates are disabled, so they are switched on for this one pass to
  // show the empty pane. The step catches exceptions, so the caller's setting is restored even if
  // painting fails.
  const bool was_enabled = UpdatesEnabled;
  UpdatesEnabled = true;
  step([&] { services_.Repaint(); });
  UpdatesEnabled = was_enabled;
}

// Removes the items only; key, caption, expanded state and child panel stay. The details group
// holds no items and ends in the log like an unknown group.
void ExplorerBarModel::ClearGroup(const PaneArg& Group) {
  const int16_t g = GetGroupsByKeyN(Group);
  if (g == kSpecialGroup) {
    SpecialGroup.ClearItems();
  } else if (GroupExists(g)) {
    Groups[static_cast<size_t>(g)].ClearItems();
  } else {
    LogOutOfRange(L"(isExplorerBar.ClearGroup)");
    return;
  }
  services_.Repaint();
}

bool ExplorerBarModel::SetGroupChildRecord(const PaneArg& Group, Surface* pChild,
                                           int16_t& resolved) {
  // The resolved number is handed out on failure too, so the caller must go by the return value.
  // No repaint is asked for here.
  resolved = GetGroupsByKeyN(Group);
  if (resolved == kSpecialGroup) {
    SpecialGroup.ChildPanel = pChild;
  } else if (GroupExists(resolved)) {
    Groups[static_cast<size_t>(resolved)].ChildPanel = pChild;
  } else {
    LogOutOfRange(L"(isExplorerBar.SetGroupChild)");
    return false;
  }
  return true;
}

void ExplorerBarModel::ExpandGroup(const PaneArg& Group, bool bExpand) {
  // An unknown key gives -3, for which GroupRecord has no record, so it is logged like a number
  // out of range.
  ExplorerGroup* g = GroupRecord(GetGroupsByKeyN(Group));
  if (!g) {
    LogOutOfRange(L"(isExplorerBar.ExpandGroup)");
    return;
  }
  g->Expanded = bExpand;
  services_.Repaint();
}

void ExplorerBarModel::SetGroupCaption(const PaneArg& Group, const std::wstring& sNewCaption) {
  const int16_t index = GetGroupsByKeyN(Group);
  // An unknown key ends here without a log entry; only a number outside the lists reaches the log
  // below.
  if (index == kNoGroup) return;
  ExplorerGroup* g = GroupRecord(index);
  if (!g) {
    LogOutOfRange(L"(isExplorerBar.SetGroupCaption)");
    return;
  }
  g->Caption = sNewCaption;
  services_.Repaint();
}

ExplorerItem* ExplorerBarModel::ItemFor(const PaneArg& Group, const PaneArg& Item) {
  const int16_t g = GetGroupsByKeyN(Group);
  ExplorerGroup* record = nullptr;
  if (g == kDetailsGroup) {
    services_.ShowErrorBox(L"Details Group hasn't Child Items!");
    return nullptr;
  }
  if (g == kSpecialGroup) {
    record = &SpecialGroup;
  } else if (GroupExists(g)) {
    record = &Groups[static_cast<size_t>(g)];
  } else {
    services_.ShowErrorBox(L"The Group '" + Group.AsText() + L"' doesn't exist");
    return nullptr;
  }
  // GetItemIndex has already shown its message when it answers 0. The pointer returned below is
  // good until the group's items are added to or cleared.
  const int16_t i = GetItemIndex(*record, Item);
  if (i < 1) return nullptr;
  return &record->Items[static_cast<size_t>(i)];
}

void ExplorerBarModel::SetItemIcon(const PaneArg& Group, const PaneArg& Item,
                                   const PaneArg& iNewIcon, bool bUpdate) {
  (void)bUpdate;
  // Resolved before the item, so an icon message comes first. A wrong icon still goes on as -1 and
  // takes away the item's present one.
  const int16_t icon = GetIconIndex(iNewIcon);
  ExplorerItem* item = ItemFor(Group, Item);
  if (!item) return;
  item->IconIndex = icon;
  services_.Repaint();
}

void ExplorerBarModel::SetItemText(const PaneArg& Group, const PaneArg& Item,
                                   const std::wstring& sNewCaption) {
  ExplorerItem* item = ItemFor(Group, Item);
  if (!item) return;
  item->Caption = sNewCaption;
  services_.Repaint();
}

// --- properties ---

const ExplorerGroup* ExplorerBarModel::OrdinaryGroup(int32_t index, const wchar_t* tag) const {
  // Entry 0 is there, empty, as the getters have always answered for it.
  if (index >= 0 && index <= NumGroups) return &Groups[static_cast<size_t>(index)];
  LogOutOfRange(tag);
  return nullptr;
}

int16_t ExplorerBarModel::ItemCount(int32_t intGroup) const {
  const ExplorerGroup* g = OrdinaryGroup(intGroup, L"(isExplorerBar.ItemCount)");
  return g ? g->ItemCount : int16_t{0};
}

std::wstring ExplorerBarModel::GroupCaption(int32_t intGroup) const {
  const ExplorerGroup* g = OrdinaryGroup(intGroup, L"(isExplorerBar.GroupCaption)");
  return g ? g->Caption : std::wstring();
}

std::wstring ExplorerBarModel::GroupKey(int32_t intGroup) const {
  const ExplorerGroup* g = OrdinaryGroup(intGroup, L"(isExplorerBar.GroupKey)");
  return g ? g->Key : std::wstring();
}

std::wstring ExplorerBarModel::ItemCaption(int32_t intGroup, int32_t Item) const {
  const ExplorerGroup* g = OrdinaryGroup(intGroup, L"(isExplorerBar.ItemCaption)");
  if (!g) return {};
  // Item 0 is accepted and reads the empty placeholder, in line with group 0 in OrdinaryGroup.
  if (Item < 0 || Item > g->ItemCount) {
    LogOutOfRange(L"(isExplorerBar.ItemCaption)");
    return {};
  }
  return g->Items[static_cast<size_t>(Item)].Caption;
}

std::wstring ExplorerBarModel::SpecialItemCaption(int32_t Item) const {
  if (Item < 0 || Item > SpecialGroup.ItemCount) {
    LogOutOfRange(L"(isExplorerBar.SpecialItemCaption)");
    return {};
  }
  return SpecialGroup.Items[static_cast<size_t>(Item)].Caption;
}

void ExplorerBarModel::SetSpecialItemCaption(int32_t Item, const std::wstring& caption) {
  if (Item < 0 || Item > SpecialGroup.ItemCount) {
    LogOutOfRange(L"(isExplorerBar.SpecialItemCaption)");
    return;
  }
  // Only stores the text; unlike SetItemText it asks for no repaint.
  SpecialGroup.Items[static_cast<size_t>(Item)].Caption = caption;
}

}  // namespace controls::taskpane
