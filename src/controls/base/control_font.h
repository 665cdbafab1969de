// The font of a control surface or of a container's ambient properties: a
// description (name, size in points, styles, character set) and an event
// raised on each change, so what draws with the font can follow it.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/event.h"

namespace controls {

struct FontDescription {
  std::wstring Name = L"宋体";
  double Size = 9;  // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strikethrough = false;
  int32_t Charset = 134;  // GB2312, the program's interface code page
  bool operator==(const FontDescription&) const = default;
};

class ControlFont {
 public:
  ControlFont() = default;
  explicit ControlFont(FontDescription d) : d_(std::move(d)) {}
  ControlFont(const ControlFont&) = delete;
  ControlFont& operator=(const ControlFont&) = delete;

  const FontDescription& Description() const { return d_; }
  // Replaces all attributes; raises FontChanged(L"") when anything differs.
  void SetDescription(const FontDescription& d);

  const std::wstring& Name() const { return d_.Name; }
  void SetName(const std::wstring& v) { Set(d_.Name, v, L"Name"); }
  double Size() const { return d_.Size; }
  void SetSize(double v) { Set(d_.Size, v, L"Size"); }
  bool Bold() const { return d_.Bold; }
  void SetBold(bool v) { Set(d_.Bold, v, L"Bold"); }
  bool Italic() const { return d_.Italic; }
  void SetItalic(bool v) { Set(d_.Italic, v, L"Italic"); }
  bool Underline() const { return d_.Underline; }
  void SetUnderline(bool v) { Set(d_.Underline, v, L"Underline"); }
  bool Strikethrough() const { return d_.Strikethrough; }
  void SetStrikethrough(bool v) { Set(d_.Strikethrough, v, L"Strikethrough"); }
  int32_t Charset() const { return d_.Charset; }
  void SetCharset(int32_t v) { Set(d_.Charset, v, L"Charset"); }

  // The attribute that changed ("Name", "Size", ...; empty for a whole new description).
  Event<const std::wstring&> FontChanged;

 private:
  template <typename T>
  void Set(T& field, const T& value, const wchar_t* name) {
    if (field == value) return;
    field = value;
    FontChanged.Raise(name);
  }
  FontDescription d_;
};

// Keeps one font a copy of another until the follower is set on its own
// (a control's font following its container's ambient font, a label's
// following its container's).
class FontFollower {
 public:
  FontFollower(ControlFont& own) : own_(own) {}
  // Copies source now and on each change; nullptr stops following.
  void Follow(ControlFont* source);
  bool Following() const { return source_ != nullptr; }

 private:
  ControlFont& own_;
  ControlFont* source_ = nullptr;
  Event<const std::wstring&>::Connection link_;
};

}  // namespace controls
