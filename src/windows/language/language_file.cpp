/*
 * Carries texts between one section of an INI language file and an abstract window. ApplyFormTexts
 * reads and WriteFormTexts writes; each selects the section by SectionName, then lets the form
 * visit its controls and builds keys from KeyName and a suffix that depends on the kind. The two
 * switches must keep the same suffixes and counting, or written files no longer read back. The
 * accessor remembers its path, section and key between calls, so the caller sets the path first
 * and ReadKey relies on the section already chosen.
 */
#include "windows/language/language_file.h"

#include <cstdint>
#include <iterator>

#include "foundation/ini.h"
#include "foundation/text_codec.h"

namespace language {

namespace {

// The file's type names beside our own kind names: standard windows by
// controls::ControlKind, custom controls by their class. The program's own
// hyperlink and collapsible frame ("ucHyperLink", "ucFrame") are not among
// them, so their texts are neither written nor read.
struct KindRow {
  const wchar_t* type_name;
  const wchar_t* our_kind;
  TextKind kind;
};
// A new kind needs a row here as well as a case in both ApplyFormTexts and WriteFormTexts.
constexpr KindRow kKinds[] = {
    {L"Menu", L"Menu", TextKind::kMenu},
    {L"TextBox", L"TextBox", TextKind::kTextBox},
    {L"Frame", L"Frame", TextKind::kFrame},
    {L"CommandButton", L"CommandButton", TextKind::kCommandButton},
    {L"Label", L"Label", TextKind::kLabel},
    {L"CheckBox", L"CheckBox", TextKind::kCheckBox},
    {L"OptionButton", L"OptionButton", TextKind::kOptionButton},
    {L"HyperLink", L"HyperLink", TextKind::kHyperLink},
    {L"ComboBox", L"ComboBox", TextKind::kComboBox},
    {L"ucListView", L"ucListView", TextKind::kListView},
    {L"isExplorerBar", L"isExplorerBar", TextKind::kTaskPane},
};

// The search goes on behind each match in the source, so inserted text is never searched again and
// a replacement may contain the pattern. The pattern must not be empty: the position would then
// never advance.
std::wstring ReplaceAll(std::wstring_view text, std::wstring_view from, std::wstring_view to) {
  std::wstring out;
  size_t start = 0;
  for (size_t at; (at = text.find(from, start)) != std::wstring_view::npos; start = at + from.size()) {
    out.append(text.substr(start, at - start));
    out.append(to);
  }
  out.append(text.substr(start));
  return out;
}

// In the file this is three characters, two backslashes and an n; the literal doubles each
// backslash. The blank code below likewise starts with a single backslash.
constexpr wchar_t kLineBreakCode[] = L"\\\\n";
constexpr wchar_t kBlankCode[] = L"\\&nbsp;";

std::wstring Num(int32_t n) { return std::to_wstring(n); }

// Answers only for the kinds that have a plain caption. Menus and text boxes have their switches
// tested in ApplyFormTexts, and the remaining kinds have no switch.
bool CaptionKindOn(TextKind kind, const ReadSwitches& s) {
  switch (kind) {
    case TextKind::kCommandButton: return s.command_buttons;
    case TextKind::kLabel: return s.labels;
    case TextKind::kCheckBox: return s.check_boxes;
    case TextKind::kOptionButton: return s.option_buttons;
    case TextKind::kHyperLink: return s.hyperlinks;
    default: return false;
  }
}

bool IsCaptionKind(TextKind kind) {
  return kind == TextKind::kCommandButton || kind == TextKind::kLabel ||
         kind == TextKind::kCheckBox || kind == TextKind::kOptionButton ||
         kind == TextKind::kHyperLink;
}

// Thrown by the write helper to get out of the nested visit, whose callback has no result that
// could stop it. WriteFormTexts catches it and turns it into its return value.
struct WriteFailed {
  std::wstring what;
};

}  // namespace

bool KindOfControl(std::wstring_view our_kind, TextKind& kind) {
  for (const KindRow& row : kKinds)
    if (text::EqualsNoCase(our_kind, row.our_kind)) {
      // Written only on a match; after false the caller's variable is untouched.
      kind = row.kind;
      return true;
    }
  return false;
}

std::wstring SectionName(const TextForm& form) {
  std::wstring tag = form.Tag();
  return tag.empty() ? form.Name() : tag;
}

std::wstring KeyName(const TextControl& control) {
  const int32_t index = control.Index();
  // Index 0 is a real array position, so "cmdOK" at 0 becomes "cmdOK(0)", while -1 gives plain
  // "cmdOK".
  return index > -1 ? control.Name() + L"(" + Num(index) + L")" : control.Name();
}

std::wstring EncodeBoxText(std::wstring_view text) {
  // A lone CR or LF would end the value's line in the file: each becomes a
  // line break code as well.
  std::wstring out = ReplaceAll(text, L"\r\n", kLineBreakCode);
  // The CR LF pairs must be gone before this step, or each would become two line breaks. What is
  // left are lone characters, and these come back from DecodeBoxText as full CR LF pairs.
  out = ReplaceAll(out, L"\r", kLineBreakCode);
  out = ReplaceAll(out, L"\n", kLineBreakCode);
  // ReadKey strips blanks at both ends of a value, so uncoded leading or trailing blanks of a text
  // box would be lost.
  return ReplaceAll(out, L" ", kBlankCode);
}

std::wstring DecodeBoxText(std::wstring_view value) {
  return ReplaceAll(DecodeLineBreaks(value), kBlankCode, L" ");
}

std::wstring DecodeLineBreaks(std::wstring_view value) {
  return ReplaceAll(value, kLineBreakCode, L"\r\n");
}

std::wstring ReadKey(cINI& ini, std::wstring_view key) {
  ini.SetKey(key);
  // With an empty default a missing key looks the same as an empty one, and callers treat both as
  // "no text".
  ini.SetDefault(L"");
  std::wstring value = ini.Value();
  const size_t first = value.find_first_not_of(L' ');
  if (first == std::wstring::npos) return {};
  // Only blanks are cut, tabs stay. For "  OK " first is 2 and the last is 3, so 3 - 2 + 1 = 2
  // characters are kept.
  return value.substr(first, value.find_last_not_of(L' ') - first + 1);
}

int32_t ParseLcid(std::wstring_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  // Wider than the result, so that the limit check below sees the true value: before each step it
  // is at most INT32_MAX, and ten times that plus 9 still fits.
  int64_t value = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    any = true;
    value = value * 10 + (text[i] - L'0');
    if (value > INT32_MAX) return 0;  // no locale number is that long
  }
  // Text after the digits is ignored, so "2052 x" gives 2052, while a sign or a letter in front
  // gives 0.
  return any ? static_cast<int32_t>(value) : 0;
}

void ApplyFormTexts(cINI& ini, TextForm& form, const ReadSwitches& switches) {
  ini.SetSection(SectionName(form));
  if (std::wstring caption = ReadKey(ini, L"Caption"); !caption.empty()) form.SetCaption(caption);
  form.ForEachControl([&](TextControl& c) {
    const std::wstring n = KeyName(c);
    auto read = [&](const std::wstring& suffix) { return ReadKey(ini, n + suffix); };
    // Calls set only for a non-empty value, which is what leaves a text alone when its key is
    // missing.
    auto apply = [&](const std::wstring& suffix, auto set) {
      if (std::wstring v = read(suffix); !v.empty()) set(v);
    };
    const TextKind kind = c.Kind();
    switch (kind) {
      case TextKind::kMenu:
        if (switches.menus && c.Caption() != L"-")
          apply(L".Caption", [&](const std::wstring& v) { c.SetCaption(v); });
        break;
      case TextKind::kTextBox:
        // Boxes opt in to reading with the tag "1". The writer does not ask for it, so a file may
        // hold box texts that are never applied.
        if (c.Tag() == L"1" && switches.text_boxes) {
          apply(L".Text", [&](const std::wstring& v) { c.SetText(DecodeBoxText(v)); });
          apply(L".ToolTipText", [&](const std::wstring& v) { c.SetToolTipText(v); });
        }
        break;
      case TextKind::kFrame:
        apply(L".Caption", [&](const std::wstring& v) { c.SetCaption(v); });
        break;
      case TextKind::kComboBox:
        for (int32_t i = 0; i < c.ListCount(); ++i)
          apply(L".List(" + Num(i) + L").Text", [&](const std::wstring& v) { c.SetList(i, v); });
        break;
      case TextKind::kListView:
        // Not through apply: a missing key gives an empty string, and setting that clears the tip.
        c.SetToolTipText(read(L".ToolTipText"));
        for (int32_t i = 0; i < c.ColumnCount(); ++i)
          apply(L".Column(" + Num(i) + L").Text",
                [&](const std::wstring& v) { c.SetColumnText(i, v); });
        break;
      case TextKind::kTaskPane:
        c.SetToolTipText(read(L".ToolTipText"));
        apply(L".SpecialGroupCaption", [&](const std::wstring& v) { c.SetSpecialGroupCaption(v); });
        for (int32_t i = 1; i <= c.SpecialItemCount(); ++i)
          apply(L".SpecialGroup.Item(" + Num(i) + L").Text",
                [&](const std::wstring& v) { c.SetSpecialItemCaption(i, v); });
        // GroupCount is one past the last group, so 3 means groups 1 and 2. Item counts are
        // inclusive, hence the <= in the item loops.
        for (int32_t g = 1; g < c.GroupCount(); ++g) {
          const std::wstring group = L".Group(" + Num(g) + L")";
          const std::wstring caption = read(group + L".Text");
          // Item keys under a group without its own ".Text" are therefore ignored, even when they
          // are present.
          if (caption.empty()) continue;  // the group keeps its caption and its items'
          c.SetGroupCaption(g, caption);
          for (int32_t i = 1; i <= c.ItemCount(g); ++i)
            apply(group + L".Item(" + Num(i) + L").Text",
                  [&](const std::wstring& v) { c.SetItemText(g, i, v); });
        }
        break;
      default:
        // The kinds with a case of their own never get here, so this handles buttons, labels,
        // check boxes, options and hyperlinks by their switches.
        if (IsCaptionKind(kind) && CaptionKindOn(kind, switches)) {
          apply(L".Caption", [&](const std::wstring& v) { c.SetCaption(v); });
          apply(L".ToolTipText", [&](const std::wstring& v) { c.SetToolTipText(v); });
        }
        break;
    }
  });
}

std::wstring WriteFormTexts(cINI& ini, TextForm& form) {
  ini.SetSection(SectionName(form));
  auto write = [&](const std::wstring& key, const std::wstring& value) {
    ini.SetKey(key);
    ini.SetValue(value);
    // A zero return code means the key was not stored. The message names the key and the file, and
    // the throw ends the whole write.
    if (!ini.LastReturnCode()) throw WriteFailed{L"无法写入键 " + key + L"（" + ini.Path() + L"）"};
  };
  try {
    write(L"Caption", form.Caption());
    form.ForEachControl([&](TextControl& c) {
      // The tag "-1" keeps a control out of written files. Reading does not look for it, so a key
      // added by hand is still applied.
      if (c.Tag() == L"-1") return;
      const std::wstring n = KeyName(c);
      const TextKind kind = c.Kind();
      switch (kind) {
        case TextKind::kMenu:
          if (c.Caption() != L"-") write(n + L".Caption", c.Caption());
          break;
        case TextKind::kTextBox:
          // An empty box writes nothing, so a key already in the file keeps its old value.
          if (std::wstring t = c.Text(); !t.empty()) write(n + L".Text", EncodeBoxText(t));
          if (std::wstring tip = c.ToolTipText(); !tip.empty()) write(n + L".ToolTipText", tip);
          break;
        case TextKind::kFrame:
          if (std::wstring caption = c.Caption(); !caption.empty()) write(n + L".Caption", caption);
          break;
        case TextKind::kComboBox:
          // The tag "x" leaves the entries of a combo box out of the file; reading applies them
          // regardless of it.
          if (c.Tag() != L"x")
            for (int32_t i = 0; i < c.ListCount(); ++i)
              write(n + L".List(" + Num(i) + L").Text", c.List(i));
          break;
        case TextKind::kListView:
          // Written even when empty, as the reader sets this tip in any case.
          write(n + L".ToolTipText", c.ToolTipText());
          for (int32_t i = 0; i < c.ColumnCount(); ++i)
            write(n + L".Column(" + Num(i) + L").Text", c.ColumnText(i));
          break;
        case TextKind::kTaskPane:
          write(n + L".ToolTipText", c.ToolTipText());
          write(n + L".SpecialGroupCaption", c.SpecialGroupCaption());
          for (int32_t i = 1; i <= c.SpecialItemCount(); ++i)
            write(n + L".SpecialGroup.Item(" + Num(i) + L").Text", c.SpecialItemCaption(i));
          for (int32_t g = 1; g < c.GroupCount(); ++g) {
            const std::wstring group = n + L".Group(" + Num(g) + L")";
            write(group + L".Text", c.GroupCaption(g));
            for (int32_t i = 1; i <= c.ItemCount(g); ++i)
              write(group + L".Item(" + Num(i) + L").Text", c.ItemCaption(g, i));
          }
          break;
        default:
          if (IsCaptionKind(kind)) {
            // Unlike a frame's, this caption is written even when empty, which replaces an older
            // value in the file.
            write(n + L".Caption", c.Caption());
            if (std::wstring tip = c.ToolTipText(); !tip.empty()) write(n + L".ToolTipText", tip);
          }
          break;
      }
    });
  } catch (const WriteFailed& failure) {
    return failure.what;
  }
  return {};
}

std::wstring NewFileHeader(std::wstring_view language_name, const TextForm& form) {
  // For the name "English" and a window "frmMain" titled "Main" the lines are "[_Info_]",
  // "Language=English", "[frmMain]" and "Caption=Main". No "LCID" key is among them.
  std::wstring header = L"[";
  header += kInfoSection;
  header += L"]\r\nLanguage=";
  header += language_name;
  header += L"\r\n[" + SectionName(form) + L"]\r\nCaption=" + form.Caption();
  return header;  // the file writer ends the last line
}

}  // namespace language
