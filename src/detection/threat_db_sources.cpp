#include "detection/threat_db_sources.h"

#include <utility>

#include "detection/threat_db_support.h"
#include "foundation/error_log.h"
#include "foundation/inflate64_file.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "inspection/process.h"

namespace basCoreEngine {
namespace {

constexpr std::wstring_view kSectionSeparator = L"\r\n--------Quorlin--------";
constexpr int32_t kExpectedSourceSize = 7000000;

bool g_threat_db_loaded = false;

std::vector<std::wstring_view> Split(std::wstring_view s, wchar_t sep) {
  std::vector<std::wstring_view> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    if (p == std::wstring_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, p - start));
    start = p + 1;
  }
}

// Fills one record from a line of a record section; false when a field is
// missing or a number is out of range.
bool FillRecord(ThreatDBRecord& r, const std::vector<std::wstring_view>& f, int32_t number) {
  r = ThreatDBRecord();
  switch (number) {
    case 1:
      if (f.size() < 2) return false;
      r.Name = f[0];
      r.Signature = f[1];
      return true;
    case 2:
      if (f.size() < 4) return false;
      r.Name = f[0];
      if (!threat_db::ValToInt32(f[1], r.Kind)) return false;
      r.OffsetText = f[2];
      r.Signature = f[3];
      if (f.size() > 4 && !threat_db::ValToInt32(f[4], r.Extra)) return false;
      return true;
    case 3:
      if (f.size() < 3) return false;
      r.Signature = f[0];
      if (!threat_db::ValToInt32(f[1], r.Number)) return false;
      r.Name = f[2];
      return true;
    default:
      return true;  // sections not defined give empty records
  }
}

// fatal: the section could not be read at all (the caller stops reading the file).
bool ParseSection(ThreatDBRecords& records, std::wstring& section, int32_t number,
                  ThreatDBFileHeader& header, bool& fatal) {
  fatal = false;
  if (section.size() <= 10) return false;
  auto lines = Split(section, L'\n');
  // A source saved with CR LF line ends reads as one saved with LF: the
  // carriage return would otherwise end the last field (an MD5 of 33
  // characters, a pattern that does not decode, a date that does not parse).
  for (auto& line : lines)
    if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
  if (number == 0) {
    if (lines.size() < 2) {
      fatal = true;
      return false;
    }
    auto value = [](std::wstring_view line) {
      size_t c = line.find(L':');
      return c == std::wstring_view::npos ? std::wstring() : std::wstring(line.substr(c + 1));
    };
    header.Info = value(lines[0]);
    header.Date = value(lines[1]);
    return false;
  }
  if (!records.IsAllocated()) {
    fatal = true;
    return false;
  }
  auto& items = records.items;
  const size_t before = items.size();
  items.reserve(before + lines.size());
  const wchar_t sep = number == 1 ? L'=' : L':';
  size_t since_yield = 0;
  for (auto line : lines) {
    if (line.size() <= 12) continue;
    auto fields = Split(line, sep);
    ThreatDBRecord r;
    if (!FillRecord(r, fields, number)) {
      // A bad line is skipped on its own; nothing is put in its place.
      std::wstring tag = L"(Load4)";
      if (fields.size() >= 2) tag += fields[0];
      errors::SetError(errors::kBadFormat, L"Unreadable database line");
      WriteErrorLog(tag);
      continue;
    }
    items.push_back(std::move(r));
    if (++since_yield == 10000) {
      since_yield = 0;
      threat_db::YieldToMessageLoop();
    }
  }
  section.clear();
  return items.size() > before;
}

}  // namespace

bool IsThreatDBLoaded() { return g_threat_db_loaded; }
void SetThreatDBLoaded(bool loaded) { g_threat_db_loaded = loaded; }

std::vector<std::wstring> SplitThreatDBSections(std::wstring_view text) {
  std::vector<std::wstring> out;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(kSectionSeparator, start);
    if (p == std::wstring_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, p - start));
    start = p + kSectionSeparator.size();
  }
}

bool DecodeThreatDBSource(std::vector<uint8_t> bytes, std::wstring& out) {
  threat_db::CipherBytes(bytes, threat_db::KeyRole::kSource);
  threat_db::YieldToMessageLoop();
  try {
    // The anomaly results (a stored block's bad length, a reserved block) still
    // give the bytes produced; only a stream that cannot be decoded fails.
    basInflate64File::InflateBytes(bytes, kExpectedSourceSize, false);
  } catch (const errors::KorvantaError&) {
    return false;
  }
  threat_db::YieldToMessageLoop();
  out = text::FromAnsi(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return true;
}

bool ParseThreatDBSection(ThreatDBRecords& records, std::wstring& section, int32_t number,
                          ThreatDBFileHeader& header) {
  bool fatal = false;
  bool added = ParseSection(records, section, number, header, fatal);
  if (fatal) {
    errors::SetError(errors::kBadFormat, L"Unreadable database section " + std::to_wstring(number));
    WriteErrorLog(L"(ThreatDB.Load)");
  }
  return added;
}

bool LoadThreatDBFile(ThreatDBRecords& records, const std::wstring& path, bool force,
                      ThreatDBFileHeader& header, bool* readWhole) {
  if (readWhole) *readWhole = false;
  if (g_threat_db_loaded && !force) return g_threat_db_loaded;
  try {
    if (!os::FileExists(path)) {
      g_threat_db_loaded = false;
      return false;
    }
    auto bytes = os::ReadFile(path);
    if (!bytes || bytes->empty()) {
      g_threat_db_loaded = false;
      return false;
    }
    threat_db::YieldToMessageLoop();
    std::wstring text;
    if (!DecodeThreatDBSource(std::move(*bytes), text))
      errors::Raise(errors::kBadFormat, L"The source is not a DEFLATE stream");
    threat_db::YieldToMessageLoop();
    auto sections = SplitThreatDBSections(text);
    text.clear();
    text.shrink_to_fit();
    for (size_t k = 0; k < sections.size(); ++k) {
      bool fatal = false;
      ParseSection(records, sections[k], static_cast<int32_t>(k), header, fatal);
      if (fatal) errors::Raise(errors::kBadFormat, L"Unreadable section " + std::to_wstring(k));
      threat_db::YieldToMessageLoop();
    }
    if (readWhole) *readWhole = true;
    // An array counts as loaded when it holds a record (a single record included).
    g_threat_db_loaded = !records.items.empty();
    return g_threat_db_loaded;
  } catch (...) {
    LogCaught(L"(ThreatDB.Load)" + path);
    return false;
  }
}

bool ThreatRecordLess(const ThreatDBRecord& a, const ThreatDBRecord& b) {
  return a.Signature < b.Signature;
}

void SortThreatRecords(ThreatDBRecords& records, int32_t low, int32_t high) {
  auto& v = records.items;
  if (v.empty()) return;
  if (low < 0) low = 0;
  if (high >= static_cast<int32_t>(v.size())) high = static_cast<int32_t>(v.size()) - 1;
  // Quicksort with the middle element as pivot; the smaller part is sorted by
  // recursion and the larger one in the loop, so the depth stays logarithmic.
  while (low < high) {
    const std::wstring pivot = v[static_cast<size_t>(low + (high - low) / 2)].Signature;
    int32_t i = low, j = high;
    while (i <= j) {
      while (i < high && v[static_cast<size_t>(i)].Signature < pivot) ++i;
      while (j > low && pivot < v[static_cast<size_t>(j)].Signature) --j;
      if (i <= j) {
        std::swap(v[static_cast<size_t>(i)], v[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    }
    if (j - low < high - i) {
      if (low < j) SortThreatRecords(records, low, j);
      low = i;
    } else {
      if (i < high) SortThreatRecords(records, i, high);
      high = j;
    }
  }
}

void RecycleProcessMemory() { ProgramProcess().RecycleMemory(0); }

}  // namespace basCoreEngine
