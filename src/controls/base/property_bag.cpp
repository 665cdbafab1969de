/*
 * Keeps a control's settings as an ordered list of keys and values, and turns that list into text
 * lines and back. Typed writes end in Put or Remove; typed reads go through Find and then convert,
 * falling back to the caller's default when the type does not fit. ToText prints each entry with
 * PropertyValueText, while FromText splits the lines and hands what follows the '=' to
 * ParsePropertyValue, which reads it with Scanner. The two directions must be changed together,
 * because the spelling of a value decides the type it comes back as.
 */
#include "controls/base/property_bag.h"

#include <charconv>
#include <cmath>
#include <cwctype>
#include <limits>

#include "foundation/error_log.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace controls {

namespace {

void LogRead(const wchar_t* tag, std::wstring_view key) {
  errors::SetError(errors::kTypeMismatch, L"Type mismatch");
  basCoreEngine::WriteErrorLog(std::wstring(tag) + std::wstring(key));
}

// Numbers, Booleans and colours as one double (Booleans -1/0); false for the rest.
bool AsNumber(const PropertyValue& v, double& out) {
  if (auto b = std::get_if<bool>(&v)) return out = *b ? -1 : 0, true;
  if (auto i = std::get_if<int32_t>(&v)) return out = *i, true;
  if (auto d = std::get_if<double>(&v)) return out = *d, true;
  // The cast makes system colours negative: 0x8000000F becomes -2147483633, which ReadLong can
  // return, while the unsigned value would be outside its range.
  if (auto c = std::get_if<Colour>(&v)) return out = static_cast<int32_t>(c->value), true;
  return false;
}

// Whole numbers round half to even, as the runtime's conversions do.
bool ToLong(double d, int32_t& out) {
  if (!std::isfinite(d)) return false;
  // The range is tested after rounding: 2147483647.4 becomes 2147483647 and passes, 2147483647.5
  // becomes 2147483648 and is refused. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  double r = std::nearbyint(d);
  if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max())
    return false;
  out = static_cast<int32_t>(r);
  return true;
}

// The five characters listed are the ones Scanner::Quoted can decode. A line feed left raw in a
// text would also split its entry in two when FromText reads it.
std::wstring Quote(const std::wstring& s) { return basHelper2::QuoteEscaped(s, L"\"\\\n\r\t"); }

std::wstring DoubleText(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, r.ptr);
  // to_chars writes 8.0 as "8", which would be read back as a 32-bit integer; the added ".0" keeps
  // it a double.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // n: nan, inf
  return std::wstring(s.begin(), s.end());
}

// A small reader over one value's text.
class Scanner {
 public:
  // The text is viewed, not copied, so it must outlive the scanner. A failed read may leave the
  // position part way through a token; callers then give up or turn to another Scanner.
  explicit Scanner(std::wstring_view t) : t_(t) {}
  void Skip() {
    while (i_ < t_.size() && std::iswspace(t_[i_])) ++i_;
  }
  bool AtEnd() {
    Skip();
    return i_ == t_.size();
  }
  bool Take(wchar_t c) {
    Skip();
    if (i_ < t_.size() && t_[i_] == c) return ++i_, true;
    return false;
  }
  bool Word(std::wstring& w) {
    Skip();
    // Digits count as word characters, so 12 is a word too; ParsePropertyValue looks at the first
    // character to tell a name from a number.
    size_t start = i_;
    while (i_ < t_.size() && (std::iswalnum(t_[i_]) || t_[i_] == L'_')) ++i_;
    w = t_.substr(start, i_ - start);
    return !w.empty();
  }
  bool Quoted(std::wstring& out) {
    if (!Take(L'"')) return false;
    out.clear();
    while (i_ < t_.size()) {
      wchar_t c = t_[i_++];
      if (c == L'"') return true;
      if (c != L'\\') {
        out += c;
        continue;
      }
      // A backslash at the very end has nothing to escape and fails the read, as do an unknown
      // escape and a missing closing quote.
      if (i_ == t_.size()) return false;
      switch (wchar_t e = t_[i_++]) {
        case L'n':
          out += L'\n';
          break;
        case L'r':
          out += L'\r';
          break;
        case L't':
          out += L'\t';
          break;
        case L'"':
        case L'\\':
          out += e;
          break;
        default:
          return false;
      }
    }
    return false;
  }
  // A number token: digits, sign, '.', exponent, hex prefix.
  bool Number(PropertyValue& v) {
    Skip();
    // Takes the longest run of characters a number could hold and lets from_chars judge it as a
    // whole. Inside font(...) the run stops at the comma or bracket. The checks on r.ptr refuse
    // leftovers, as in 12abc.
    size_t start = i_;
    while (i_ < t_.size() &&
           (std::iswalnum(t_[i_]) || t_[i_] == L'.' || t_[i_] == L'-' || t_[i_] == L'+'))
      ++i_;
    std::wstring_view w = t_.substr(start, i_ - start);
    std::string s;
    for (wchar_t c : w) {
      if (c > 0x7F) return false;
      s += static_cast<char>(c);
    }
    // Hex must be tested first, since its digits may include E, which the next test takes for an
    // exponent: 0x1E is the colour value 30. A value over 32 bits is refused.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      uint32_t u = 0;
      auto r = std::from_chars(s.data() + 2, s.data() + s.size(), u, 16);
      if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
      v = Colour{u};
      return true;
    }
    // A token with neither point nor exponent has to fit 32 bits: 3000000000 fails here and is not
    // retried as a double, while 3000000000.0 is read as one.
    if (s.find_first_of(".eE") == std::string::npos) {
      int32_t n = 0;
      auto r = std::from_chars(s.data(), s.data() + s.size(), n);
      if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
      v = n;
      return true;
    }
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    v = d;
    return true;
  }

 private:
  std::wstring_view t_;
  size_t i_ = 0;
};

bool ParseFont(Scanner& s, FontDescription& f) {
  f = FontDescription{};
  // The size may be written as 9 or as 8.25; AsNumber brings both to a double.
  PropertyValue size;
  double points = 0;
  if (!s.Take(L'(') || !s.Quoted(f.Name) || !s.Take(L',') || !s.Number(size) ||
      !AsNumber(size, points))
    return false;
  f.Size = points;
  // The styles and the charset may come in any order or be left out, which keeps the default of
  // FontDescription. An unknown word fails the whole font.
  while (s.Take(L',')) {
    std::wstring w;
    if (!s.Word(w)) return false;
    if (w == L"bold")
      f.Bold = true;
    else if (w == L"italic")
      f.Italic = true;
    else if (w == L"underline")
      f.Underline = true;
    else if (w == L"strikethrough")
      f.Strikethrough = true;
    else if (w == L"charset") {
      PropertyValue n;
      if (!s.Number(n) || !std::holds_alternative<int32_t>(n)) return false;
      f.Charset = std::get<int32_t>(n);
    } else {
      return false;
    }
  }
  return s.Take(L')');
}

}  // namespace

std::wstring PropertyValueText(const PropertyValue& value) {
  struct Visitor {
    std::wstring operator()(std::monostate) { return L"Empty"; }
    std::wstring operator()(bool b) { return b ? L"True" : L"False"; }
    std::wstring operator()(int32_t i) { return std::to_wstring(i); }
    std::wstring operator()(double d) { return DoubleText(d); }
    std::wstring operator()(const std::wstring& s) { return Quote(s); }
    std::wstring operator()(Colour c) {
      wchar_t buf[16];
      swprintf(buf, 16, L"0x%08X", c.value);
      return buf;
    }
    std::wstring operator()(const FontDescription& f) {
      std::wstring out = L"font(" + Quote(f.Name) + L", " + DoubleText(f.Size);
      if (f.Bold) out += L", bold";
      if (f.Italic) out += L", italic";
      if (f.Underline) out += L", underline";
      if (f.Strikethrough) out += L", strikethrough";
      return out + L", charset " + std::to_wstring(f.Charset) + L")";
    }
    // Only the source is written, not the loaded picture object. A picture without a source
    // therefore comes back as an empty reference.
    std::wstring operator()(const PictureRef& p) { return L"picture(" + Quote(p.source) + L")"; }
  };
  return std::visit(Visitor{}, value);
}

// Tries quoted text, then a known word, then a number. Words must match in case, nothing but
// blanks may follow the value, and the output is assigned only on success, so a failed parse
// leaves the caller's value as it was.
bool ParsePropertyValue(std::wstring_view text, PropertyValue& value) {
  Scanner s(text);
  std::wstring word;
  PropertyValue v;
  if (s.Take(L'"')) {
    // Take has already consumed the opening quote that Quoted expects, so a second scanner starts
    // again from the beginning.
    Scanner q(text);
    std::wstring t;
    if (!q.Quoted(t) || !q.AtEnd()) return false;
    value = t;
    return true;
  }
  Scanner probe(text);
  // The probe moves its own position, leaving s at the start for Number. 0x8000000F begins with a
  // digit and -5 yields no word, so both go on to the number branch.
  if (probe.Word(word) && !std::iswdigit(word[0])) {
    if (word == L"True" || word == L"False") {
      if (!probe.AtEnd()) return false;
      value = word == L"True";
      return true;
    }
    if (word == L"Empty") {
      if (!probe.AtEnd()) return false;
      value = std::monostate{};
      return true;
    }
    if (word == L"font") {
      FontDescription f;
      if (!ParseFont(probe, f) || !probe.AtEnd()) return false;
      value = f;
      return true;
    }
    if (word == L"picture") {
      PictureRef p;
      if (!probe.Take(L'(') || !probe.Quoted(p.source) || !probe.Take(L')') || !probe.AtEnd())
        return false;
      value = p;
      return true;
    }
    return false;
  }
  if (!s.Number(v) || !s.AtEnd()) return false;
  value = v;
  return true;
}

const PropertyValue* PropertyBag::Find(std::wstring_view key) const {
  for (const auto& [k, v] : entries_)
    if (text::EqualsNoCase(k, key)) return &v;
  return nullptr;
}

void PropertyBag::Put(std::wstring_view key, PropertyValue value) {
  for (auto& [k, v] : entries_) {
    if (text::EqualsNoCase(k, key)) {
      // The entry is replaced where it stands: it keeps its place in the writing order but takes
      // the newest spelling of the key.
      k = key;
      v = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::wstring(key), std::move(value));
}

void PropertyBag::Remove(std::wstring_view key) {
  std::erase_if(entries_, [&](const auto& e) { return text::EqualsNoCase(e.first, key); });
}

bool PropertyBag::ReadBool(std::wstring_view key, bool default_value) const {
  const PropertyValue* v = Find(key);
  double d = 0;
  if (!v) return default_value;
  if (!AsNumber(*v, d)) return LogRead(L"(PropertyBag.Read)Key=", key), default_value;
  // Any number other than zero counts as true, so -1 and 0.5 both do.
  return d != 0;
}

int32_t PropertyBag::ReadLong(std::wstring_view key, int32_t default_value) const {
  const PropertyValue* v = Find(key);
  double d = 0;
  int32_t n = 0;
  if (!v) return default_value;
  // A stored 8.25 is read as 8. A value that is not finite or does not fit 32 bits is logged like
  // a wrong type and gives the default.
  if (!AsNumber(*v, d) || !ToLong(d, n))
    return LogRead(L"(PropertyBag.Read)Key=", key), default_value;
  return n;
}

double PropertyBag::ReadDouble(std::wstring_view key, double default_value) const {
  const PropertyValue* v = Find(key);
  double d = 0;
  if (!v) return default_value;
  if (!AsNumber(*v, d)) return LogRead(L"(PropertyBag.Read)Key=", key), default_value;
  return d;
}

std::wstring PropertyBag::ReadText(std::wstring_view key, const std::wstring& default_value) const {
  const PropertyValue* v = Find(key);
  if (!v) return default_value;
  if (auto s = std::get_if<std::wstring>(v)) return *s;
  return LogRead(L"(PropertyBag.Read)Key=", key), default_value;
}

uint32_t PropertyBag::ReadColour(std::wstring_view key, uint32_t default_value) const {
  const PropertyValue* v = Find(key);
  if (!v) return default_value;
  if (auto c = std::get_if<Colour>(v)) return c->value;
  // Values of other types go through ReadLong, which looks the key up again and does the logging.
  // The casts keep all 32 bits, so a default of 0x8000000F comes back unchanged.
  int32_t n = ReadLong(key, static_cast<int32_t>(default_value));
  return static_cast<uint32_t>(n);
}

FontDescription PropertyBag::ReadFont(std::wstring_view key,
                                      const FontDescription& default_value) const {
  const PropertyValue* v = Find(key);
  if (!v) return default_value;
  if (auto f = std::get_if<FontDescription>(v)) return *f;
  return LogRead(L"(PropertyBag.Read)Key=", key), default_value;
}

PictureRef PropertyBag::ReadPicture(std::wstring_view key) const {
  const PropertyValue* v = Find(key);
  if (!v) return {};
  if (auto p = std::get_if<PictureRef>(v)) return *p;
  return LogRead(L"(PropertyBag.Read)Key=", key), PictureRef{};
}

void PropertyBag::WriteBool(std::wstring_view key, bool value, bool default_value) {
  // Writing the default also clears a different value stored earlier, so the next read falls back
  // to the default given there.
  value == default_value ? Remove(key) : Put(key, value);
}
void PropertyBag::WriteLong(std::wstring_view key, int32_t value, int32_t default_value) {
  value == default_value ? Remove(key) : Put(key, value);
}
void PropertyBag::WriteDouble(std::wstring_view key, double value, double default_value) {
  value == default_value ? Remove(key) : Put(key, value);
}
void PropertyBag::WriteText(std::wstring_view key, const std::wstring& value,
                            const std::wstring& default_value) {
  value == default_value ? Remove(key) : Put(key, value);
}
void PropertyBag::WriteColour(std::wstring_view key, uint32_t value, uint32_t default_value) {
  // The Colour wrapper is what makes the text form hex and brings the value back as a colour: 255
  // is written as 0x000000FF.
  value == default_value ? Remove(key) : Put(key, Colour{value});
}
void PropertyBag::WriteFont(std::wstring_view key, const FontDescription& value,
                            const FontDescription& default_value) {
  value == default_value ? Remove(key) : Put(key, value);
}
void PropertyBag::WritePicture(std::wstring_view key, const PictureRef& value) {
  value.Empty() ? Remove(key) : Put(key, value);
}

std::wstring PropertyBag::ToText() const {
  std::wstring out;
  for (const auto& [k, v] : entries_) out += k + L" = " + PropertyValueText(v) + L"\r\n";
  return out;
}

PropertyBag PropertyBag::FromText(std::wstring_view text) {
  PropertyBag bag;
  size_t pos = 0;
  int line_number = 0;
  while (pos <= text.size()) {
    size_t end = text.find(L'\n', pos);
    // With no line feed left the line runs to the end of the text, and pos then moves one past it,
    // which ends the loop.
    if (end == std::wstring_view::npos) end = text.size();
    // The carriage return of a CRLF ending is still on the line here; it goes with the trailing
    // blanks.
    std::wstring_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Blank lines are counted as well, so the number logged is the line's place in the text,
    // starting at 1.
    ++line_number;
    while (!line.empty() && std::iswspace(line.back())) line.remove_suffix(1);
    while (!line.empty() && std::iswspace(line.front())) line.remove_prefix(1);
    if (line.empty()) continue;
    // Only the first '=' splits the line, so a value may hold others: Caption = "a=b" gives the
    // key Caption and the text a=b.
    size_t eq = line.find(L'=');
    std::wstring_view key = eq == std::wstring_view::npos ? line : line.substr(0, eq);
    while (!key.empty() && std::iswspace(key.back())) key.remove_suffix(1);
    PropertyValue value;
    if (eq == std::wstring_view::npos || key.empty() ||
        !ParsePropertyValue(line.substr(eq + 1), value)) {
      errors::SetError(errors::kBadFormat, L"Not a property line");
      basCoreEngine::WriteErrorLog(L"(PropertyBag.FromText)Line=" + std::to_wstring(line_number));
      continue;
    }
    // When a key is repeated, the last readable line gives the value and the first one gives the
    // place in the order.
    bag.Put(key, std::move(value));
  }
  return bag;
}

}  // namespace controls
