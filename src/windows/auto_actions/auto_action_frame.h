// The frame both automatic-action lists of the options window share: a
// toolbar, a hint, an action box and a ticked list of the store's entries in
// store order. Each row carries its entry's store position in a hidden
// column, so commands reach the right entry however the list is sorted. A
// page gives the frame its table (texts, buttons, columns, keys) and the
// store work; the frame builds, lays out and runs the rest. Every command
// saves at once. Hosted through IHostedPage. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "windows/page_parts/form_page.h"

namespace controls {
class ucListView;
class ucToolbar;
}  // namespace controls

namespace auto_actions {

enum class Command : int32_t {
  kNone,  // a separator
  kRefresh,
  kAdd,
  kSave,
  kSearch,
  kCheckAll,
  kClearAll,
  kRemove,
  kExport,
  kPaste,
};

struct Button {
  const wchar_t* caption;
  const wchar_t* tip;
  int32_t icon;
  Command command;
};

struct Column {
  const wchar_t* caption;
  int width;  // pixels at 96 DPI; 0 hides it
};

struct Key {
  wchar_t letter;  // with Ctrl held
  Command command;
};

struct FrameSpec {
  const wchar_t* form_name;
  const wchar_t* window_class;
  const wchar_t* hint;
  std::vector<std::wstring> actions;   // the action box, in code order
  std::vector<int32_t> action_icons;   // a row's picture by its action
  std::vector<Button> buttons;
  std::vector<Column> columns;         // the first shows "<caption> 共(n)" once loaded
  int16_t action_column;               // hidden: the action code
  int16_t position_column;             // hidden: the store position
  std::vector<Key> keys;
  const wchar_t* export_root;
  const wchar_t* export_item;
  const wchar_t* remove_question;
  const wchar_t* remove_reminder;
  const wchar_t* log_area;             // "(<area>.Load)" ...
  bool accepts_drops;
};

// One row as the store gives it: the first column's text and the others'.
struct Row {
  std::wstring text;
  std::vector<std::wstring> cells;
  int32_t action = 0;
};

// The entry a row names: its store position and its first column's text.
struct EntryRef {
  int32_t position = -1;
  std::wstring text;
};

class cAutoActionFrame : public page_parts::FormPage<cAutoActionFrame> {
 public:
  explicit cAutoActionFrame(const FrameSpec& spec);
  ~cAutoActionFrame() override;
  cAutoActionFrame(const cAutoActionFrame&) = delete;
  cAutoActionFrame& operator=(const cAutoActionFrame&) = delete;

  // IHostedPage.
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;

  // Every command saves at once.
  bool Modified() const { return false; }
  // Refills the list from the store; the current entry's row stays current.
  void LoadAutoActionListToUI();
  void RunCommand(Command command);
  // The chosen action's code (-1 none).
  int32_t ChosenAction() const;
  // The entry of the current row (position -1: none).
  EntryRef CurrentEntry() const;

  // A command's toolbar button, numbered from 1 (0: none); for tests.
  int32_t ButtonOf(Command command) const;
  const FrameSpec& Spec() const { return spec_; }
  controls::ucListView* List();
  controls::ucToolbar* Toolbar();
  HWND Hint() const;
  HWND ActionBox() const;

 protected:
  // The store's entries in store order.
  virtual std::vector<Row> StoreRows() = 0;
  // The chosen action into the current row's entry (the page reloads).
  virtual void UpdateEntry(const EntryRef& entry, int32_t action) = 0;
  virtual void NoCurrentEntry() {}
  // The ticked rows' entries, highest position first; the page saves.
  virtual void RemoveEntries(const std::vector<EntryRef>& entries) = 0;
  // The page's own commands (add, paste) and files dropped on the list.
  virtual void OwnCommand(Command) {}
  virtual void Dropped(const std::vector<std::wstring>&) {}

  // The owner of the page's questions and dialogs.
  HWND Owner() const;
  HWND Form() const;
  // The busy cursor over the page while on.
  void SetBusy(bool on);
  // "(<area>.<step>)".
  std::wstring Tag(const wchar_t* step) const;

 private:
  friend class page_parts::FormPage<cAutoActionFrame>;
  struct Parts;
  page_parts::FormState FormLooks() const;
  void Load();
  void Layout();
  void RowClicked(int32_t row);
  void RowTicked(int32_t row);
  void UpdateCurrent();
  void RemoveChecked();
  EntryRef EntryOfRow(int32_t row) const;

  const FrameSpec& spec_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace auto_actions
