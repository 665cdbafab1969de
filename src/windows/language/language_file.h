// Interface language files: INI text in code page 936 with a section "_Info_"
// (the language's name and locale number) and one section per window, whose
// keys hold the texts of the window's controls ("cmdOK.Caption",
// "txtPath.Text", "lvwList.Column(0).Text", "exbTasks.Group(1).Item(2).Text").
// This is the portable half: the key grammar, the text encoding, and the
// applying and building of one window's texts over an abstract window. The
// window side (controls of a real form, the language class) is
// multi_language.h.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class cINI;

namespace language {

// What a control's texts are, as the file knows them.
enum class TextKind {
  kMenu, kTextBox, kFrame, kCommandButton, kLabel, kCheckBox, kOptionButton, kHyperLink,
  kComboBox, kListView, kTaskPane
};

// The file's type name of a control kind given by our own kind name
// (controls::ControlKind, or the class of a custom control), compared without
// regard to case; false for a kind the file does not know.
bool KindOfControl(std::wstring_view our_kind, TextKind& kind);

// A control as a language file sees it. Counts and positions are those of
// the key grammar: list items and columns from 0, task-pane groups and items
// from 1 (GroupCount is one more than the last group).
class TextControl {
 public:
  virtual ~TextControl() = default;
  virtual TextKind Kind() const = 0;
  virtual std::wstring Name() const = 0;
  // The position in a control array; -1 for a control outside one.
  virtual int32_t Index() const { return -1; }
  virtual std::wstring Tag() const { return {}; }
  virtual std::wstring Caption() const { return {}; }
  virtual void SetCaption(const std::wstring&) {}
  virtual std::wstring ToolTipText() const { return {}; }
  virtual void SetToolTipText(const std::wstring&) {}
  virtual std::wstring Text() const { return {}; }
  virtual void SetText(const std::wstring&) {}
  virtual int32_t ListCount() const { return 0; }
  virtual std::wstring List(int32_t) const { return {}; }
  virtual void SetList(int32_t, const std::wstring&) {}
  virtual int32_t ColumnCount() const { return 0; }
  virtual std::wstring ColumnText(int32_t) const { return {}; }
  virtual void SetColumnText(int32_t, const std::wstring&) {}
  virtual std::wstring SpecialGroupCaption() const { return {}; }
  virtual void SetSpecialGroupCaption(const std::wstring&) {}
  virtual int32_t SpecialItemCount() const { return 0; }
  virtual std::wstring SpecialItemCaption(int32_t) const { return {}; }
  virtual void SetSpecialItemCaption(int32_t, const std::wstring&) {}
  virtual int32_t GroupCount() const { return 0; }
  virtual std::wstring GroupCaption(int32_t) const { return {}; }
  virtual void SetGroupCaption(int32_t, const std::wstring&) {}
  virtual int32_t ItemCount(int32_t) const { return 0; }
  virtual std::wstring ItemCaption(int32_t, int32_t) const { return {}; }
  virtual void SetItemText(int32_t, int32_t, const std::wstring&) {}
};

// A window: its tag, name and title, and its controls in its own order
// (controls of kinds the file does not know are not visited).
class TextForm {
 public:
  virtual ~TextForm() = default;
  virtual std::wstring Tag() const = 0;
  virtual std::wstring Name() const = 0;
  virtual std::wstring Caption() const = 0;
  virtual void SetCaption(const std::wstring& caption) = 0;
  virtual void ForEachControl(const std::function<void(TextControl&)>& visit) = 0;
};

// Which kinds a read applies (the writer writes them all).
struct ReadSwitches {
  bool menus = true, labels = true, command_buttons = true, check_boxes = true,
       option_buttons = true, text_boxes = true, hyperlinks = true;
};

inline constexpr wchar_t kInfoSection[] = L"_Info_";

// The window's section: its tag, else its name.
std::wstring SectionName(const TextForm& form);
// The control's key name: its name, with "(index)" for an array member.
std::wstring KeyName(const TextControl& control);

// A text box's text as stored: line breaks as "\\n", blanks as "\&nbsp;".
std::wstring EncodeBoxText(std::wstring_view text);
// Back: "\\n" to line breaks, then "\&nbsp;" to blanks.
std::wstring DecodeBoxText(std::wstring_view value);
// "\\n" to line breaks (any value fetched by key).
std::wstring DecodeLineBreaks(std::wstring_view value);

// The value of a key in the accessor's current file and section, blanks
// around it removed; empty when missing.
std::wstring ReadKey(cINI& ini, std::wstring_view key);
// The locale number as stored ("2052"): its leading digits, 0 without any.
int32_t ParseLcid(std::wstring_view text);

// Applies the file (the accessor's Path) to the window: its title and the
// texts of its controls, by the switches. Missing or empty keys leave texts
// as they are (the tool tips of list views and task panes excepted).
void ApplyFormTexts(cINI& ini, TextForm& form, const ReadSwitches& switches);
// Writes the window's title and its controls' current texts into the file
// (the accessor's Path), replacing keys it writes and keeping all others.
// Empty on success, else what failed (the keys before it stay written).
std::wstring WriteFormTexts(cINI& ini, TextForm& form);
// The header a new file starts with: the "_Info_" section with the
// language's name, then the window's section with its title (CR LF lines).
std::wstring NewFileHeader(std::wstring_view language_name, const TextForm& form);

}  // namespace language
