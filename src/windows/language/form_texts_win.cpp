/*
 * Presents live Win32 windows and menu items through the TextForm and TextControl interfaces, so
 * the language code can read and set their texts without a window call of its own.
 * WindowTextForm::ForEachControl builds a short-lived adapter on the stack for each named menu
 * item, then for each named child window of a known kind, and hands it to the visitor, which must
 * not keep the reference. Tool tips and menu names live in two process-wide maps keyed by window
 * handle and without a lock, so one thread must do all the work. Menu items have to be named
 * before the form is visited, or the visit passes them over.
 */
#include "windows/language/form_texts.h"

#include <map>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"
#include "controls/frames/flat_border.h"
#include "controls/listview/listview.h"
#include "controls/taskpane/taskpane.h"
#include "foundation/text_helpers.h"

namespace language {

namespace {

std::map<HWND, std::wstring>& ToolTips() {
  static std::map<HWND, std::wstring> tips;
  return tips;
}

struct MenuName {
  HMENU menu;
  UINT id;
  std::wstring name;
};
std::map<HWND, std::vector<MenuName>>& MenuNames() {
  static std::map<HWND, std::vector<MenuName>> names;
  return names;
}

// Destroying a window does not remove its entry, so the functions that add to a map drop the dead
// handles first. Without this the maps would grow with every window closed.
template <typename Map>
void ForgetGone(Map& map) {
  std::erase_if(map, [](const auto& entry) { return !IsWindow(entry.first); });
}

std::wstring WindowText(HWND hwnd) {
  // The extra character is for the terminator, which GetWindowTextW counts in the buffer size but
  // not in its result. The reported length may exceed the real one, so the second resize cuts to
  // what was copied: "OK" takes a buffer of 3 and ends as 2, and a failure ends empty.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A custom control's object: a surface window carries it in its user data.
controls::Surface* SurfaceOf(HWND hwnd) {
  wchar_t cls[32] = {};
  GetClassNameW(hwnd, cls, 32);
  // lstrcmpiW gives 0 for equal names, so this leaves for every other class. The check must come
  // before the cast, because another class may keep anything in its user data.
  if (lstrcmpiW(cls, L"KorvantaSurface")) return nullptr;
  return reinterpret_cast<controls::Surface*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// A standard window, a label surface, a list view or a task pane.
class WindowControl : public TextControl {
 public:
  WindowControl(HWND hwnd, std::wstring name, TextKind kind)
      : hwnd_(hwnd), name_(std::move(name)), kind_(kind) {
    // For a standard window the surface is null, and dynamic_cast of null is null, so all three
    // pointers stay null. The methods below then fall back to the window text, zero counts and
    // empty strings.
    controls::Surface* surface = SurfaceOf(hwnd);
    label_ = dynamic_cast<controls::Label*>(surface);
    list_ = dynamic_cast<controls::ucListView*>(surface);
    pane_ = dynamic_cast<controls::isExplorerBar*>(surface);
  }
  TextKind Kind() const override { return kind_; }
  std::wstring Name() const override { return name_; }
  std::wstring Tag() const override { return controls::ControlTag(hwnd_); }
  std::wstring Caption() const override { return label_ ? label_->Caption() : WindowText(hwnd_); }
  void SetCaption(const std::wstring& caption) override {
    if (label_)
      label_->SetCaption(caption);
    else
      SetWindowTextW(hwnd_, caption.c_str());
  }
  std::wstring ToolTipText() const override { return language::ToolTipText(hwnd_); }
  void SetToolTipText(const std::wstring& text) override { language::SetToolTipText(hwnd_, text); }
  std::wstring Text() const override { return WindowText(hwnd_); }
  void SetText(const std::wstring& text) override { SetWindowTextW(hwnd_, text.c_str()); }

  int32_t ListCount() const override {
    const LRESULT n = SendMessageW(hwnd_, CB_GETCOUNT, 0, 0);
    // A window that is no combo box, or a failed call, does not give a positive count, so loops
    // over the list simply do not run.
    return n > 0 ? static_cast<int32_t>(n) : 0;
  }
  std::wstring List(int32_t i) const override {
    const LRESULT length = SendMessageW(hwnd_, CB_GETLBTEXTLEN, i, 0);
    // CB_ERR is negative and means there is no entry i. It must be caught before the cast to
    // size_t, which would turn it into a huge length.
    if (length < 0) return {};
    std::wstring entry(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT got = SendMessageW(hwnd_, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry.data()));
    entry.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return entry;
  }
  void SetList(int32_t i, const std::wstring& text) override {
    // A list entry has no text of its own to set: it is replaced in place,
    // keeping its data and the selection.
    const LRESULT selected = SendMessageW(hwnd_, CB_GETCURSEL, 0, 0);
    // The data must be fetched before the deletion, which discards it together with the entry.
    const LRESULT data = SendMessageW(hwnd_, CB_GETITEMDATA, i, 0);
    // Leaving here on a bad index keeps the insertion from adding an entry that was not there
    // before.
    if (SendMessageW(hwnd_, CB_DELETESTRING, i, 0) == CB_ERR) return;
    // CB_INSERTSTRING does not sort, even in a sorted combo box, so the entry returns to position
    // i and the positions of later keys still hold.
    SendMessageW(hwnd_, CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(hwnd_, CB_SETITEMDATA, i, data);
    if (selected == i) SendMessageW(hwnd_, CB_SETCURSEL, i, 0);
  }

  int32_t ColumnCount() const override { return list_ ? list_->ColumnCount() : 0; }
  std::wstring ColumnText(int32_t i) const override {
    return list_ ? list_->ColumnText(static_cast<int16_t>(i)) : std::wstring();
  }
  void SetColumnText(int32_t i, const std::wstring& text) override {
    if (list_) list_->SetColumnText(static_cast<int16_t>(i), text);
  }

  std::wstring SpecialGroupCaption() const override {
    return pane_ ? pane_->SpecialGroupCaption() : std::wstring();
  }
  void SetSpecialGroupCaption(const std::wstring& caption) override {
    if (pane_) Changed([&] { pane_->SetSpecialGroupCaption(caption); });
  }
  int32_t SpecialItemCount() const override {
    return pane_ ? basHelper2::ValInt32(pane_->SpecialItemCount()).value_or(0) : 0;
  }
  std::wstring SpecialItemCaption(int32_t i) const override {
    return pane_ ? pane_->SpecialItemCaption(i) : std::wstring();
  }
  void SetSpecialItemCaption(int32_t i, const std::wstring& caption) override {
    if (pane_) Changed([&] { pane_->SetSpecialItemCaption(i, caption); });
  }
  int32_t GroupCount() const override { return pane_ ? pane_->GroupCount() : 0; }
  std::wstring GroupCaption(int32_t g) const override {
    return pane_ ? pane_->GroupCaption(g) : std::wstring();
  }
  void SetGroupCaption(int32_t g, const std::wstring& caption) override {
    if (pane_) Changed([&] { pane_->SetGroupCaption(g, caption); });
  }
  int32_t ItemCount(int32_t g) const override { return pane_ ? pane_->ItemCount(g) : 0; }
  std::wstring ItemCaption(int32_t g, int32_t i) const override {
    return pane_ ? pane_->ItemCaption(g, i) : std::wstring();
  }
  void SetItemText(int32_t g, int32_t i, const std::wstring& caption) override {
    if (pane_) Changed([&] { pane_->SetItemText(g, i, caption); });
  }

 private:
  template <typename Change>
  void Changed(Change change) {
    // The pane is used unchecked, so callers test pane_ first. Their lambdas capture by reference,
    // which holds because the change runs before the call returns.
    change();
    pane_->Refresh();
  }

  HWND hwnd_;
  std::wstring name_;
  TextKind kind_;
  controls::Label* label_ = nullptr;
  controls::ucListView* list_ = nullptr;
  controls::isExplorerBar* pane_ = nullptr;
};

class MenuControl : public TextControl {
 public:
  explicit MenuControl(const MenuName& item) : item_(item) {}
  TextKind Kind() const override { return TextKind::kMenu; }
  std::wstring Name() const override { return item_.name; }
  std::wstring Caption() const override {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STRING;
    // With no buffer given, this first call only reports the type and the text length in cch.
    // FALSE means the id is a command id, not a position, so the item is found even after others
    // are inserted before it.
    if (!GetMenuItemInfoW(item_.menu, item_.id, FALSE, &info)) return {};
    // The language file code recognises a separator by this caption and leaves it out.
    if (info.fType & MFT_SEPARATOR) return L"-";
    std::wstring text(info.cch + 1, L'\0');
    info.dwTypeData = text.data();
    // On input cch is the buffer size with the terminator; on return it is the number of
    // characters copied, which sets the final length.
    info.cch = static_cast<UINT>(text.size());
    if (!GetMenuItemInfoW(item_.menu, item_.id, FALSE, &info)) return {};
    text.resize(info.cch);
    return text;
  }
  void SetCaption(const std::wstring& caption) override {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    // Only the string is marked as valid, so the item keeps its id, state and type. The call just
    // reads the text, hence the const_cast.
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(caption.c_str());
    SetMenuItemInfoW(item_.menu, item_.id, FALSE, &info);
  }

 private:
  MenuName item_;
};

}  // namespace

void SetToolTipText(HWND control, const std::wstring& text) {
  ForgetGone(ToolTips());
  if (!control || !IsWindow(control)) return;
  // An empty text removes the entry, so the map holds no empty tips and a reader cannot tell
  // "cleared" from "never set".
  if (text.empty())
    ToolTips().erase(control);
  else
    ToolTips()[control] = text;
}

std::wstring ToolTipText(HWND control) {
  auto found = ToolTips().find(control);
  // Reading does not purge the map, so an entry may outlast its window until the next
  // SetToolTipText; IsWindow hides it meanwhile.
  return found != ToolTips().end() && IsWindow(control) ? found->second : std::wstring();
}

void NameMenuItem(HWND form, HMENU menu, UINT id, const std::wstring& name) {
  ForgetGone(MenuNames());
  // Calls append without looking for duplicates: an item named twice is visited twice.
  if (form && menu && !name.empty()) MenuNames()[form].push_back({menu, id, name});
}

std::wstring OurKind(HWND control) {
  std::wstring kind = controls::ControlKind(control);
  // "UserControl" is the shared kind of custom controls, so the object's type decides further. One
  // that is neither type keeps that name, which has no row in the language file's table, and is
  // skipped.
  if (kind != L"UserControl") return kind;
  controls::Surface* surface = SurfaceOf(control);
  if (dynamic_cast<controls::ucListView*>(surface)) return L"ucListView";
  if (dynamic_cast<controls::isExplorerBar*>(surface)) return L"isExplorerBar";
  return kind;
}

std::wstring WindowTextForm::Tag() const { return controls::ControlTag(form_); }
std::wstring WindowTextForm::Name() const { return controls::ControlName(form_); }
std::wstring WindowTextForm::Caption() const { return WindowText(form_); }
void WindowTextForm::SetCaption(const std::wstring& caption) {
  SetWindowTextW(form_, caption.c_str());
}

void WindowTextForm::ForEachControl(const std::function<void(TextControl&)>& visit) {
  if (auto menus = MenuNames().find(form_); menus != MenuNames().end()) {
    // A copy, because a visitor that names another menu item would change the map and could
    // invalidate the vector being walked.
    const std::vector<MenuName> items = menus->second;
    for (const MenuName& item : items) {
      MenuControl control(item);
      visit(control);
    }
  }
  controls::ForEachControl(form_, [&](const controls::ControlInfo& info) {
    if (info.name.empty()) return;  // a part of a control, not one of the form's
    // Left unset on purpose: KindOfControl fills it only when it returns true, and the next line
    // leaves otherwise.
    TextKind kind;
    if (!KindOfControl(OurKind(info.hwnd), kind)) return;
    WindowControl control(info.hwnd, info.name, kind);
    visit(control);
  });
}

}  // namespace language
