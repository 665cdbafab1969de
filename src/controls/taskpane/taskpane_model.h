// The task pane's data, apart from its window so it is tested natively: the
// group and item records, the pane's state and options, the public operations
// that build the structure (groups, items, the special group at the top, the
// details group at the bottom), the key and icon lookups and the colour
// helpers. The window half (controls/taskpane/taskpane.h) lays it out, draws
// it and answers the mouse; what the model needs of it (the error box, the
// repaint, the image list, the child panels) goes through PaneServices.
//
//   ExplorerBarModel pane(services);
//   pane.AddGroup(L"scan", L"病毒扫描");
//   pane.AddItem(L"scan", L"full", L"全面扫描", 1);
//
// Groups are numbered from 1 in the order added; -1 is the special group,
// -2 the details group. Portable; user-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace controls {
class Surface;
}

namespace controls::taskpane {

inline constexpr wchar_t kSpecialGroupKey[] = L"Special Group";
inline constexpr wchar_t kDetailsGroupKey[] = L"Details Group";
inline constexpr int16_t kSpecialGroup = -1;
inline constexpr int16_t kDetailsGroup = -2;
inline constexpr int16_t kNoGroup = -3;

// A group, item or icon argument: a text or a 16-bit number; anything else
// (a 32-bit number included) is refused by the lookups. A C++ int that fits
// 16 bits is a 16-bit number, as a literal is; Long() makes a 32-bit one.
class PaneArg {
 public:
  enum Kind { kMissing, kText, kInteger, kLong, kOther };
  PaneArg() = default;
  PaneArg(const wchar_t* text) : kind_(kText), text_(text ? text : L"") {}
  PaneArg(std::wstring text) : kind_(kText), text_(std::move(text)) {}
  PaneArg(int number)
      : kind_(number >= INT16_MIN && number <= INT16_MAX ? kInteger : kLong), number_(number) {}
  PaneArg(double number) : kind_(kOther), real_(number) {}
  PaneArg(bool) = delete;
  static PaneArg Long(int32_t number) {
    PaneArg a(number);
    a.kind_ = kLong;
    return a;
  }

  Kind kind() const { return kind_; }
  bool IsText() const { return kind_ == kText; }
  bool IsInteger() const { return kind_ == kInteger; }
  const std::wstring& text() const { return text_; }
  int32_t number() const { return number_; }
  // The argument as text ("the group argument as text"): a text unchanged,
  // a number in decimal.
  std::wstring AsText() const;

 private:
  Kind kind_ = kMissing;
  std::wstring text_;
  int32_t number_ = 0;
  double real_ = 0;
};

struct ExplorerItem {
  std::wstring Key;
  std::wstring Caption;
  int16_t IconIndex = -1;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Hover = false;
  std::wstring GroupKey;  // the group argument it was added with, as text
  int16_t Number = 0;     // its number in its group
};

struct ExplorerGroup {
  std::wstring Key;
  std::wstring Caption;
  std::vector<ExplorerItem> Items{1};  // 1 to ItemCount; entry 0 holds nothing
  int16_t ItemCount = 0;
  bool Expanded = true;
  int32_t HeaderLeft = 0, HeaderTop = 0, HeaderRight = 0, HeaderBottom = 0;
  bool HeaderHover = false;
  int16_t HeaderState = 1;  // 1 normal, 2 hot, 3 pressed
  int32_t BodyHeight = 0;
  Surface* ChildPanel = nullptr;  // the caller's picture box shown as the body

  void ClearItems() {
    Items.assign(1, {});
    ItemCount = 0;
  }
};

// One visual-style drawing call and what came of it.
struct ThemeDrawRequest {
  std::wstring ClassList;
  int32_t PartId = 0, StateId = 0;
  intptr_t hDC = 0, hWnd = 0;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::wstring Text;
  int32_t TextFlags = 0;
  bool ThemeDrawn = false;
  int32_t TextIndent = 0, TextRightMargin = 0;
};

struct PaneRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PaneRect&) const = default;
};

// A point hits a header or item rectangle when top <= y <= bottom and
// left < x < right: the top and bottom edges belong to it, the sides do not.
inline bool Hit(int32_t left, int32_t top, int32_t right, int32_t bottom, double x, double y) {
  return top <= y && y <= bottom && left < x && x < right;
}

// What the model asks of the window that shows it.
class PaneServices {
 public:
  virtual ~PaneServices() = default;
  // The modal error box of caller errors (caption "isExplorerBar").
  virtual void ShowErrorBox(const std::wstring& text) = 0;
  // The silent channel of drawing and resource errors; does nothing.
  virtual void ErrorHook(const std::wstring& text) { (void)text; }
  // The full paint pass (nothing while updates are disabled).
  virtual void Repaint() {}
  // Lets pending window messages run.
  virtual void DoEvents() {}
  // Hides the caller's panels shown in groups and unloads their hosts.
  virtual void UnloadChildPanels() {}
  // Mouse pointer back to the default.
  virtual void DefaultPointer() {}
  // The number of images of the attached list (kind 2); may throw when the
  // list cannot answer.
  virtual int ImageCount() { return 0; }
};

// ColorRefs are 0x00BBGGRR.
void Long2RGB(uint32_t color, int32_t& red, int32_t& green, int32_t& blue);
// A lighter colour: each channel c becomes c + 76 - floor((c + 32) / 64) * 19.
uint32_t SoftColor(uint32_t color);

// The message the error box shows for a text.
std::wstring ErrorBoxMessage(const std::wstring& text);
inline constexpr wchar_t kErrorBoxCaption[] = L"isExplorerBar";

class ExplorerBarModel {
 public:
  explicit ExplorerBarModel(PaneServices& services) : services_(services) {}
  ExplorerBarModel(const ExplorerBarModel&) = delete;
  ExplorerBarModel& operator=(const ExplorerBarModel&) = delete;

  // --- state (read by the layout, the painters and the mouse handling) ---
  std::vector<ExplorerGroup> Groups{1};  // 1 to NumGroups; entry 0 holds nothing
  int16_t NumGroups = 0;
  bool SpecialGroupVisible = false;
  ExplorerGroup SpecialGroup = NamedGroup(kSpecialGroupKey);
  bool DetailsGroupVisible = false;
  ExplorerGroup DetailsGroup = NamedGroup(kDetailsGroupKey);
  std::wstring DetailsTitle, DetailsText;
  PaneRect DetailsTextRect;
  bool HasDetailsImage = false;
  int32_t AvailableWidth = 0;
  int32_t ScrollOffset = 0;
  bool UpdatesEnabled = false;
  bool MouseInside = false;
  int16_t ImageListKind = 0;
  int16_t CurrentItemGroup = 0, CurrentItemIndex = 0;
  std::wstring ColorSchemeName = L"Classic";
  ThemeDrawRequest ThemeRequest;
  // Colours and options, with the defaults a loaded pane starts from.
  uint32_t PaneBackColor = 0x8000000F;
  uint32_t GroupBackColor = 0xFFFFFF;
  uint32_t GroupHeaderBackColor = 0x8000000F;
  uint32_t GroupBorderColor = 0x8000000F;
  int32_t BorderOffset = 8;
  bool ShowFocusRect = true;
  bool HighlightCurrent = false;
  bool UseUxThemeText = true;

  // The loaded pane's starting values (request, colours and options).
  void LoadDefaults(intptr_t pane_dc);

  // --- lookups ---
  int16_t GetGroupsByKeyN(const PaneArg& key);
  int16_t GetItemIndex(const ExplorerGroup& group, const PaneArg& item);
  bool IsGroupIndexValid(int32_t index) const;
  int16_t GetIconIndex(const PaneArg& icon);
  bool GroupExists(int32_t index) const { return index >= 1 && index <= NumGroups; }
  // The record of a group number (-1, -2, 1 to NumGroups); nullptr otherwise.
  ExplorerGroup* GroupRecord(int32_t index);
  const ExplorerGroup* GroupRecord(int32_t index) const;

  // --- operations ---
  // The group's type, icon, background and mask colour are taken by the
  // window's AddGroup and not kept.
  void AddGroup(const std::wstring& sKey, const std::wstring& sCaption);
  void AddItem(const PaneArg& Group, const std::wstring& sKey, const std::wstring& sCaption,
               const PaneArg& iIcon = {});
  void AddSpecialGroup(const std::wstring& Caption);
  void SetSpecialGroup(bool blnVisible);
  void AddDetailsGroup(const std::wstring& Caption, const std::wstring& sTitle,
                       const std::wstring& sDetails);
  static std::wstring DetailsGroupKey() { return kDetailsGroupKey; }
  void SetDetailsGroupTitle(const std::wstring& strDetailsGroupTitle) {
    DetailsTitle = strDetailsGroupTitle;
  }
  const std::wstring& DetailsGroupTitle() const { return DetailsTitle; }
  void SetDetailsText(const std::wstring& sDetails);
  void SetDetailsGroup(bool blnVisible);
  void ClearStructure();
  void ClearGroup(const PaneArg& Group);
  // Stores the panel as the body of a group (-1 or 1 to NumGroups); false
  // when the group is none of them (nothing stored, logged).
  bool SetGroupChildRecord(const PaneArg& Group, Surface* pChild, int16_t& resolved);
  void ExpandGroup(const PaneArg& Group, bool bExpand);
  void SetGroupCaption(const PaneArg& Group, const std::wstring& sNewCaption);
  void SetItemIcon(const PaneArg& Group, const PaneArg& Item, const PaneArg& iNewIcon,
                   bool bUpdate = false);
  void SetItemText(const PaneArg& Group, const PaneArg& Item, const std::wstring& sNewCaption);
  void DisableUpdates(bool bDisable) { UpdatesEnabled = !bDisable; }
  static std::wstring GetControlVersion() { return L"1.91"; }

  // --- properties ---
  int16_t GroupCount() const { return static_cast<int16_t>(NumGroups + 1); }
  // Indexed getters: numbers outside the lists answer 0 or "" (logged).
  int16_t ItemCount(int32_t intGroup) const;
  std::wstring GroupCaption(int32_t intGroup) const;
  std::wstring GroupKey(int32_t intGroup) const;
  std::wstring ItemCaption(int32_t intGroup, int32_t Item) const;
  std::wstring SpecialItemCaption(int32_t Item) const;
  void SetSpecialItemCaption(int32_t Item, const std::wstring& caption);
  std::wstring SpecialItemCount() const { return std::to_wstring(SpecialGroup.ItemCount); }
  const std::wstring& SpecialGroupCaption() const { return SpecialGroup.Caption; }
  void SetSpecialGroupCaption(const std::wstring& caption) { SpecialGroup.Caption = caption; }

  PaneServices& services() { return services_; }

 private:
  static ExplorerGroup NamedGroup(const wchar_t* key) {
    ExplorerGroup g;
    g.Key = key;
    return g;
  }
  // Resolves the group of SetItemIcon/SetItemText to the item's record, or
  // nullptr after the message was shown.
  ExplorerItem* ItemFor(const PaneArg& Group, const PaneArg& Item);
  const ExplorerGroup* OrdinaryGroup(int32_t index, const wchar_t* tag) const;

  PaneServices& services_;
};

}  // namespace controls::taskpane
