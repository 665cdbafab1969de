// The property store of a custom control: the settings a window keeps for
// each control it places (its saved layout). Keys match without regard to
// case; every read names the value taken when the key is absent, and a value
// written equal to its default is left out, so a store holds only what
// differs. The text form ("Key = value" lines, in writing order) is how
// layouts are kept and how tests state a control's settings:
//
//   Caption = "产品推荐"        text (\" \\ \n \r \t escapes)
//   Button = True               Boolean
//   ColorScheme = 0             32-bit integer
//   FontSize = 8.25             floating point (has a '.' or an exponent)
//   BorderColor = 0x8000000F    colour (hex); 0x80000000 + n is system colour n
//   Font = font("Tahoma", 8.25, bold, italic, underline, strikethrough, charset 134)
//   Picture = picture("res:101")  a picture by its source (resource or file)
//
// Portable: pictures are kept by source and by an object the Win32 side
// loads (controls/images/picture.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "controls/base/control_font.h"

namespace controls {

class Picture;

// A colour value 0x00BBGGRR, or 0x80000000 + n for system colour n.
struct Colour {
  uint32_t value = 0;
  bool operator==(const Colour&) const = default;
};
constexpr bool IsSystemColour(uint32_t value) { return (value & 0x80000000u) != 0; }

// A picture setting: its source for the text form ("res:<number or name>" or a
// file path; empty for one made at run time) and the loaded picture.
struct PictureRef {
  std::wstring source;
  std::shared_ptr<Picture> picture;
  bool Empty() const { return source.empty() && !picture; }
  bool operator==(const PictureRef& o) const { return source == o.source && picture == o.picture; }
};

using PropertyValue = std::variant<std::monostate, bool, int32_t, double, std::wstring, Colour,
                                   FontDescription, PictureRef>;

class PropertyBag {
 public:
  // Reads answer the stored value converted to the type asked for (numbers,
  // Booleans and colours convert to each other; Booleans are stored True = -1),
  // or the default when the key is absent or holds something that does not
  // convert (logged as "(PropertyBag.Read)Key=<key>").
  bool ReadBool(std::wstring_view key, bool default_value) const;
  int32_t ReadLong(std::wstring_view key, int32_t default_value) const;
  double ReadDouble(std::wstring_view key, double default_value) const;
  std::wstring ReadText(std::wstring_view key, const std::wstring& default_value) const;
  uint32_t ReadColour(std::wstring_view key, uint32_t default_value) const;
  FontDescription ReadFont(std::wstring_view key, const FontDescription& default_value) const;
  // No default: an absent picture is none.
  PictureRef ReadPicture(std::wstring_view key) const;

  // Writes store the value, or remove the key when the value equals the default.
  void WriteBool(std::wstring_view key, bool value, bool default_value);
  void WriteLong(std::wstring_view key, int32_t value, int32_t default_value);
  void WriteDouble(std::wstring_view key, double value, double default_value);
  void WriteText(std::wstring_view key, const std::wstring& value,
                 const std::wstring& default_value);
  void WriteColour(std::wstring_view key, uint32_t value, uint32_t default_value);
  void WriteFont(std::wstring_view key, const FontDescription& value,
                 const FontDescription& default_value);
  void WritePicture(std::wstring_view key, const PictureRef& value);

  bool Contains(std::wstring_view key) const { return Find(key) != nullptr; }
  const PropertyValue* Find(std::wstring_view key) const;
  const std::vector<std::pair<std::wstring, PropertyValue>>& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }

  std::wstring ToText() const;
  // Lines that cannot be read are logged ("(PropertyBag.FromText)Line=<n>") and skipped.
  static PropertyBag FromText(std::wstring_view text);

 private:
  void Put(std::wstring_view key, PropertyValue value);
  void Remove(std::wstring_view key);
  std::vector<std::pair<std::wstring, PropertyValue>> entries_;
};

// One value in the text form, and back (false when the text is no value).
std::wstring PropertyValueText(const PropertyValue& value);
bool ParsePropertyValue(std::wstring_view text, PropertyValue& value);

}  // namespace controls
