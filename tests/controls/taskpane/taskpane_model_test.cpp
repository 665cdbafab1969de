// The task pane's data: the colour helpers, the key and icon lookups with the
// error box seen through a recording seam, and the public operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/logged_during.h"
#include "controls/taskpane/taskpane_model.h"

namespace tp = controls::taskpane;
using tp::PaneArg;

namespace {

// Exercises the task pane's model without a window, by giving it a recorder in place of the
// services it calls. The recorder keeps error boxes, hook texts and repaints apart, and can supply
// an image count or throw. Tests call a lookup or an operation, then compare the result and which
// of the two message channels heard what. Groups and items count from 1; in group numbers -1 is
// the special group, -2 the details group and -3 means not found. The colour and hit helpers are
// checked as plain functions.
struct Recorder : tp::PaneServices {
  std::vector<std::wstring> boxes, hooks;
  int repaints = 0;
  std::vector<bool> repaint_enabled;  // UpdatesEnabled at each repaint
  // Null when a test builds its model without Pane; repaints are then counted but the enabled
  // state is not noted.
  tp::ExplorerBarModel* pane = nullptr;
  int images = 0;
  bool list_fails = false;
  void ShowErrorBox(const std::wstring& text) override { boxes.push_back(text); }
  void ErrorHook(const std::wstring& text) override { hooks.push_back(text); }
  void Repaint() override {
    ++repaints;
    if (pane) repaint_enabled.push_back(pane->UpdatesEnabled);
  }
  int ImageCount() override {
    // Lets a test see how the model copes when the image list itself cannot be asked.
    if (list_fails) throw std::runtime_error("no list");
    return images;
  }
};

// The recorder comes first because the model is constructed with a reference to it and is
// destroyed before it.
struct Pane {
  Recorder rec;
  tp::ExplorerBarModel model{rec};
  Pane() { rec.pane = &model; }
};

TEST(TaskPaneColours, SoftColorLightensEachChannelByItsBand) {
  struct Case {
    uint32_t in, out;
  };
  // Channels are packed with red in the lowest byte. The cases show the addition shrinking by 19 a
  // band: 76 up to 31, 57 from 32 to 95, 38 at 106, 19 from 160 to 223 and nothing from 224, so
  // 255 cannot run over its byte.
  const Case kCases[] = {
      {0x000000, 0x4C4C4C},  // (0,0,0) -> (76,76,76)
      {0xFFFFFF, 0xFFFFFF},
      {0xC56A31, 0xD8906A},  // (49,106,197) -> (106,144,216)
      {0x1F205F, 0x6B5998},  // band edges: 95 -> 152, 32 -> 89, 31 -> 107
      {0xE0DFA0, 0xE0F2B3},  // 160 -> 179, 223 -> 242, 224 unchanged
  };
  for (const Case& c : kCases) EXPECT_EQ(tp::SoftColor(c.in), c.out) << std::hex << c.in;
  int32_t r, g, b;
  tp::Long2RGB(0x00C56A31, r, g, b);
  EXPECT_EQ(r, 49);
  EXPECT_EQ(g, 106);
  EXPECT_EQ(b, 197);
}

TEST(TaskPaneLookups, GroupKeysNumbersAndRefusedTypes) {
  Pane p;
  p.model.AddGroup(L"scan", L"扫描");
  // An ordinary group may carry the special group's reserved key, and then hides it from lookups
  // by key.
  p.model.AddGroup(L"Special Group", L"假的特殊组");
  struct Case {
    PaneArg key;
    int16_t result;
    bool message;
  };
  // An unknown key gives -3 silently, while a wrong argument type gives -3 and a box. A plain
  // integer literal makes the 16-bit argument that is accepted.
  const Case kCases[] = {
      {L"scan", 1, false},
      {L"Special Group", 2, false},  // ordinary groups are searched first
      {L"Details Group", -2, false},
      {L"SCAN", -3, false},          // exact, case counts
      {L"nothing", -3, false},
      {5, 5, false},                 // a number comes back unchanged, unchecked
      {-1, -1, false},
      {PaneArg::Long(1), -3, true},  // a 32-bit number is not a key
      {2.0, -3, true},
      {PaneArg(), -3, true},
  };
  for (const Case& c : kCases) {
    // Cleared for each case, so a box left by an earlier one cannot satisfy or spoil the
    // comparison.
    p.rec.boxes.clear();
    // A returned number is no proof that the group exists: 5 comes back as 5 with two groups, so
    // callers still need IsGroupIndexValid.
    EXPECT_EQ(p.model.GetGroupsByKeyN(c.key), c.result) << c.key.AsText();
    EXPECT_EQ(p.rec.boxes,
              c.message ? std::vector<std::wstring>{L"GetGroupsByKeyN: sGroupKey not of required "
                                                    L"Type (String or Integer)!"}
                        : std::vector<std::wstring>{})
        << c.key.AsText();
  }
  Pane empty;
  // With no ordinary group of that key, the same text reaches the special group, even though it
  // was never added.
  EXPECT_EQ(empty.model.GetGroupsByKeyN(L"Special Group"), -1);
}

TEST(TaskPaneLookups, ItemsByKeyOrNumberWithTheirMessages) {
  Pane p;
  p.model.AddGroup(L"g", L"G");
  // Asked before any item exists; 0 means not found, as items start at 1. Its box is compared
  // further down, which also shows that the two additions opened none.
  EXPECT_EQ(p.model.GetItemIndex(p.model.Groups[1], 1), 0);
  p.model.AddItem(L"g", L"a", L"A");
  p.model.AddItem(L"g", L"b", L"B");
  struct Case {
    PaneArg item;
    int16_t result;
    const wchar_t* message;
  };
  // A failed lookup by key and one by number have different texts. With two items, 3 is the first
  // number past the end.
  const Case kCases[] = {
      {L"b", 2, nullptr},
      {L"B", 0, L"GetItemIndex/String: Item specified not found!"},
      {2, 2, nullptr},
      {0, 0, L"GetItemIndex/Integer: Item specified not found!"},
      {3, 0, L"GetItemIndex/Integer: Item specified not found!"},
      {PaneArg::Long(1), 0, L"GetItemIndex: Item must contain String or Integer!"},
  };
  EXPECT_EQ(p.rec.boxes, std::vector<std::wstring>{L"GetItemIndex: There are no Items in this group!"});
  for (const Case& c : kCases) {
    p.rec.boxes.clear();
    EXPECT_EQ(p.model.GetItemIndex(p.model.Groups[1], c.item), c.result) << c.item.AsText();
    EXPECT_EQ(p.rec.boxes, c.message ? std::vector<std::wstring>{c.message}
                                     : std::vector<std::wstring>{});
  }
}

TEST(TaskPaneLookups, GroupIndexValidity) {
  Pane p;
  p.model.AddGroup(L"a", L"A");
  p.model.AddGroup(L"b", L"B");
  // The special and details groups count as valid indexes even when they were never added.
  for (int i : {-1, -2, 1, 2}) EXPECT_TRUE(p.model.IsGroupIndexValid(i)) << i;
  // -3, the not-found result, must be refused here so that a failed lookup can be passed straight
  // in. 40000 is more than int16_t can hold.
  for (int i : {0, -3, -4, 3, 40000}) EXPECT_FALSE(p.model.IsGroupIndexValid(i)) << i;
}

TEST(TaskPaneLookups, IconsThroughTheImageList) {
  struct Case {
    int16_t kind;
    int images;
    bool fails;
    PaneArg icon;
    int16_t result;
    const wchar_t* box;
    const wchar_t* hook;
  };
  // A number has to lie between 1 and the image count, so 3 passes with three images and 4 does
  // not. With kind 0 even 1 is refused, though five images are reported. A text key goes to the
  // hook when there are images and to a box when there are none. A throwing list ends as -1 and a
  // hook text; the exception does not reach the caller.
  const Case kCases[] = {
      {2, 3, false, 2, 2, nullptr, nullptr},
      {2, 3, false, 3, 3, nullptr, nullptr},
      {2, 3, false, 0, -1, nullptr, L"GetIconIndex: invalid Image Index!"},
      {2, 3, false, 4, -1, nullptr, L"GetIconIndex: invalid Image Index!"},
      {2, 3, false, L"x", -1, nullptr, L"No Defined Imagelist"},
      {2, 0, false, L"x", -1, L"GetIconIndex: icon with key x doesn't exist!", nullptr},
      {0, 5, false, 1, -1, nullptr, L"GetIconIndex: invalid Image Index!"},
      {2, 3, true, 1, -1, nullptr, L"No Defined Imagelist"},
      {2, 3, false, PaneArg::Long(1), -1,
       L"GetIconIndex: iIcon not of required Type (String or Integer)!", nullptr},
  };
  for (const Case& c : kCases) {
    // A new pane for each case keeps the boxes and hooks of one from showing up in the next.
    Pane p;
    p.model.ImageListKind = c.kind;
    p.rec.images = c.images;
    p.rec.list_fails = c.fails;
    EXPECT_EQ(p.model.GetIconIndex(c.icon), c.result) << c.icon.AsText();
    EXPECT_EQ(p.rec.boxes, c.box ? std::vector<std::wstring>{c.box} : std::vector<std::wstring>{});
    EXPECT_EQ(p.rec.hooks, c.hook ? std::vector<std::wstring>{c.hook} : std::vector<std::wstring>{});
  }
  EXPECT_EQ(tp::ErrorBoxMessage(L"t"), L"An Error has ocurred!\r\nt");
}

TEST(TaskPaneOperations, GroupsAndItems) {
  Pane p;
  p.model.AddGroup(L"scan", L"病毒扫描");
  p.model.AddGroup(L"shield", L"实时防护");
  p.model.AddGroup(L"tools", L"系统工具");
  // The count is one more than the number of ordinary groups: three give 4, and a cleared pane
  // gives 1. A loop over the groups must stop one short of it.
  EXPECT_EQ(p.model.GroupCount(), 4);
  EXPECT_EQ(p.model.GroupKey(3), L"tools");
  EXPECT_EQ(p.model.GroupCaption(1), L"病毒扫描");
  EXPECT_TRUE(p.model.Groups[2].Expanded);

  // Set before the items are added, so that icon 3, and icon 4 later, lie within the image count.
  p.rec.images = 4;
  p.model.ImageListKind = 2;
  p.model.AddItem(L"shield", L"on", L"开启防护", 3);
  p.model.AddItem(2, L"off", L"关闭防护");
  // A reference into the group's own list, bound after both additions to that group and last read
  // before ClearGroup empties it.
  const tp::ExplorerItem& on = p.model.Groups[2].Items[1];
  EXPECT_EQ(on.GroupKey, L"shield");
  EXPECT_EQ(on.Number, 1);
  EXPECT_EQ(on.IconIndex, 3);
  // The item keeps the group argument as text, just as it was given, so adding by number stores 2
  // and not the key shield.
  EXPECT_EQ(p.model.Groups[2].Items[2].GroupKey, L"2");
  // An item added without an icon holds -1, the same value a failed icon lookup gives.
  EXPECT_EQ(p.model.Groups[2].Items[2].IconIndex, -1);
  EXPECT_EQ(p.model.ItemCount(2), 2);
  EXPECT_EQ(p.model.ItemCaption(2, 2), L"关闭防护");

  // Unknown groups add nothing and show nothing; the hook hears it.
  p.model.AddItem(L"nothing", L"k", L"c");
  p.model.AddItem(0, L"k", L"c");
  EXPECT_TRUE(p.rec.boxes.empty());
  // An unknown key and group number 0 are refused with different texts, in the order of the calls.
  EXPECT_EQ(p.rec.hooks, (std::vector<std::wstring>{L"Can't assign items to the Especified group",
                                                    L"The group '0' doesn't exist"}));
  // Past the lists: nothing added, logged, no crash.
  const std::string log = LoggedDuring([&] {
    // The details group has no item list, and 9 is past the three groups.
    p.model.AddItem(-2, L"k", L"c");
    p.model.AddItem(9, L"k", L"c");
    p.model.ClearGroup(-3);
    // Getters answer empty text for a missing group or item, so a caller cannot tell that from an
    // empty caption.
    EXPECT_EQ(p.model.GroupKey(9), L"");
    EXPECT_EQ(p.model.ItemCaption(1, 5), L"");
  });
  EXPECT_NE(log.find("(isExplorerBar.AddItem)"), std::string::npos) << log;
  EXPECT_NE(log.find("(isExplorerBar.ClearGroup)"), std::string::npos) << log;
  EXPECT_NE(log.find("(isExplorerBar.GroupKey)"), std::string::npos) << log;
  // Confirms that the refused additions did not land in some other group.
  for (int g = 1; g <= 3; ++g) EXPECT_LE(p.model.ItemCount(g), 2);

  p.model.AddItem(L"Special Group", L"upd", L"升级");
  // This count comes back as text, unlike ItemCount.
  EXPECT_EQ(p.model.SpecialItemCount(), L"1");
  EXPECT_EQ(p.model.SpecialGroup.Items[1].GroupKey, L"Special Group");
  EXPECT_EQ(p.model.SpecialItemCaption(1), L"升级");

  p.model.ExpandGroup(L"scan", false);
  EXPECT_FALSE(p.model.Groups[1].Expanded);
  p.model.ExpandGroup(1, true);
  EXPECT_TRUE(p.model.Groups[1].Expanded);
  p.model.SetGroupCaption(-1, L"特殊");
  EXPECT_EQ(p.model.SpecialGroupCaption(), L"特殊");

  p.model.SetItemText(L"shield", L"off", L"停止防护");
  EXPECT_EQ(p.model.ItemCaption(2, 2), L"停止防护");
  p.model.SetItemIcon(L"shield", 1, 4);
  // The change is made to the stored item in place, so the earlier reference sees it.
  EXPECT_EQ(on.IconIndex, 4);
  p.model.ClearGroup(L"shield");
  // Only the items go; group 2 itself stays and can still be asked for its count.
  EXPECT_EQ(p.model.ItemCount(2), 0);
}

TEST(TaskPaneOperations, ItemChangesOnGroupsWithoutItemsShowTheirMessage) {
  Pane p;
  p.model.AddDetailsGroup(L"详细信息", L"标题", L"正文");
  struct Case {
    PaneArg group;
    const wchar_t* box;
  };
  // The special group was never added, yet -1 passes the group check and fails only at the item
  // lookup, hence its different message.
  const Case kCases[] = {
      {L"Details Group", L"Details Group hasn't Child Items!"},
      {-2, L"Details Group hasn't Child Items!"},
      {L"nothing", L"The Group 'nothing' doesn't exist"},
      {7, L"The Group '7' doesn't exist"},
      {-1, L"GetItemIndex: There are no Items in this group!"},
  };
  for (const Case& c : kCases) {
    p.rec.boxes.clear();
    const int before = p.rec.repaints;
    p.model.SetItemText(c.group, 1, L"x");
    EXPECT_EQ(p.rec.boxes, std::vector<std::wstring>{c.box}) << c.group.AsText();
    // A refused change must not repaint, so the count is compared with the one taken just before
    // the call.
    EXPECT_EQ(p.rec.repaints, before);
  }
}

TEST(TaskPaneOperations, SpecialAndDetailsGroups) {
  Pane p;
  p.model.AddSpecialGroup(L"Korvanta");
  EXPECT_TRUE(p.model.SpecialGroupVisible);
  EXPECT_TRUE(p.model.SpecialGroup.Expanded);
  EXPECT_EQ(p.model.SpecialGroup.Key, L"Special Group");
  p.model.SetSpecialGroup(false);
  EXPECT_FALSE(p.model.SpecialGroupVisible);

  p.model.AddDetailsGroup(L"详细信息", L"标题", L"正文");
  EXPECT_TRUE(p.model.DetailsGroupVisible);
  EXPECT_EQ(p.model.DetailsGroupKey(), L"Details Group");
  const int before = p.rec.repaints;
  p.model.SetDetailsGroupTitle(L"新标题");
  EXPECT_EQ(p.rec.repaints, before);  // no repaint for the title
  EXPECT_EQ(p.model.DetailsGroupTitle(), L"新标题");
  // Collapsed first, so that the check below shows that setting the text opens the group again.
  p.model.ExpandGroup(-2, false);
  p.model.SetDetailsText(L"新正文");
  EXPECT_TRUE(p.model.DetailsGroup.Expanded);
  EXPECT_EQ(p.model.DetailsText, L"新正文");
  EXPECT_EQ(p.model.GetControlVersion(), L"1.91");
}

TEST(TaskPaneOperations, ClearStructurePaintsOnceEvenWhileUpdatesAreDisabled) {
  Pane p;
  p.model.AddSpecialGroup(L"S");
  p.model.AddItem(-1, L"i", L"I");
  p.model.AddGroup(L"a", L"A");
  p.model.AddDetailsGroup(L"D", L"T", L"X");
  p.model.DisableUpdates(true);
  // Drops the repaints recorded while the pane was being filled, leaving only those of
  // ClearStructure.
  p.rec.repaint_enabled.clear();
  p.model.ClearStructure();
  // One entry means a single repaint, and true means that updates were switched on for it. The
  // next check shows the disabled state put back afterwards.
  EXPECT_EQ(p.rec.repaint_enabled, std::vector<bool>{true});
  EXPECT_FALSE(p.model.UpdatesEnabled);
  EXPECT_EQ(p.model.GroupCount(), 1);
  EXPECT_EQ(p.model.SpecialItemCount(), L"0");
  EXPECT_FALSE(p.model.SpecialGroupVisible);
  EXPECT_FALSE(p.model.DetailsGroupVisible);
}

TEST(TaskPaneOperations, ClearStructureLogsAFailingStepAndGoesOn) {
  // Overrides one clearing step so that it throws; everything else is still recorded.
  struct Failing : Recorder {
    void UnloadChildPanels() override { throw std::runtime_error("panel"); }
  } rec;
  tp::ExplorerBarModel model(rec);
  model.AddGroup(L"a", L"A");
  const std::string log = LoggedDuring([&] { model.ClearStructure(); });
  EXPECT_NE(log.find("(ClearStructure)"), std::string::npos) << log;
  // The group is gone although unloading the panels threw, so a failing step does not keep the
  // lists from being emptied.
  EXPECT_EQ(model.GroupCount(), 1);
}

}  // namespace

namespace {

TEST(TaskPaneHitTest, TopAndBottomEdgesHitTheSidesDoNot) {
  struct Case {
    double x, y;
    bool hit;
  };
  // For the box from 10,20 to 50,44 the x test is strict and the y test inclusive, so whole
  // positions hit from 11 to 49 across and from 20 to 44 down. Two boxes that meet at y 44 would
  // therefore both be hit on that row.
  const Case kCases[] = {{10, 20, false}, {50, 20, false}, {11, 20, true},  {49, 20, true},
                         {30, 20, true},  {30, 44, true},  {30, 19, false}, {30, 45, false}};
  for (const Case& c : kCases) EXPECT_EQ(tp::Hit(10, 20, 50, 44, c.x, c.y), c.hit) << c.x << "," << c.y;
}

}  // namespace
