/*
 * Decodes the branding record, keeps its values in function-local statics and decides whether the
 * branding still applies. LoadOEMFile drives the rest: ReadOEMBrandingRecord splits the bytes into
 * fields, the hexadecimal ones are turned into text, and BrandingEnded then has the last word on
 * the enabled flag. The other values stay filled after the end date, so OEMEnabled alone tells
 * whether they count.
 */
#include "startup/oem_branding.h"

#include <cwctype>

#include "foundation/cipher.h"
#include "foundation/error_log.h"
#include "foundation/record_codec.h"
#include "foundation/text_codec.h"

namespace basOEM {
namespace {

struct Ymd {
  int year, month, day;
  // Compares in member order, so year, month, day must stay in that sequence: 2027-1-31 sorts
  // before 2027-2-1.
  auto operator<=>(const Ymd&) const = default;
};

// "2027-1-31", "2027/01/31", "2027.1.31", optionally followed by a blank and
// more (a time). Month and day must be in range.
std::optional<Ymd> ParseDate(std::wstring_view text) {
  size_t i = 0;
  int parts[3] = {};
  for (int p = 0; p < 3; ++p) {
    if (p > 0) {
      if (i >= text.size() || (text[i] != L'-' && text[i] != L'/' && text[i] != L'.'))
        return std::nullopt;
      ++i;
    }
    const size_t start = i;
    // Five digits at most keep the int from overflowing; a sixth is then met as a wrong separator
    // or trailing character, and the text is refused.
    while (i < text.size() && i - start < 5 && iswdigit(text[i]))
      parts[p] = parts[p] * 10 + (text[i++] - L'0');
    if (i == start) return std::nullopt;
  }
  if (i < text.size() && text[i] != L' ') return std::nullopt;
  // A year below 100 also refuses day-first texts: "31/1/2027" gives parts[0] = 31, and
  // BrandingEnded falls back to comparing texts. The day is not matched to its month: "2027-2-31"
  // passes and sorts between February 28 and March 1.
  if (parts[0] < 100 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31)
    return std::nullopt;
  return Ymd{parts[0], parts[1], parts[2]};
}

}  // namespace

std::optional<OEMBrandingRecord> ReadOEMBrandingRecord(ByteView bytes) {
  RecordReader r(bytes);
  OEMBrandingRecord rec;
  rec.strText1 = r.Text();
  rec.strText2 = r.Text();
  rec.strCaptionSuffix = r.Text();
  rec.strWebAddress = r.Text();
  rec.strToolTip = r.Text();
  rec.strEndDate = r.Text();
  rec.strText7 = r.Text();
  std::vector<ArrayDim> dims = r.ArrayHeader(1);
  // No dimension leaves the picture empty, one gives its byte count, more make the record invalid.
  if (dims.size() > 1) r.Fail();
  if (dims.size() == 1) rec.bytPicture = r.Bytes(dims[0].count);
  // Asked once after the last field, so a partly read record never reaches the caller.
  if (r.failed()) return std::nullopt;
  return rec;
}

bool BrandingEnded(std::wstring_view endDate, const os::LocalTime& today,
                   std::wstring_view todayText) {
  if (endDate.empty()) return false;
  if (std::optional<Ymd> end = ParseDate(endDate))
    return Ymd{today.year, today.month, today.day} >= *end;
  return todayText >= endDate;
}

bool IsOpenableAddress(std::wstring_view address) {
  return text::StartsWithNoCase(address, L"http://") || text::StartsWithNoCase(address, L"https://");
}

bool& OEMEnabled() {
  static bool enabled = false;
  return enabled;
}
std::wstring& OEMCaptionSuffix() {
  static std::wstring v;
  return v;
}
std::wstring& OEMWebAddress() {
  static std::wstring v;
  return v;
}
std::wstring& OEMToolTip() {
  static std::wstring v;
  return v;
}
std::wstring& OEMEndDate() {
  static std::wstring v;
  return v;
}
std::vector<uint8_t>& OEMPictureBytes() {
  static std::vector<uint8_t> v;
  return v;
}

void ResetOEM() {
  OEMEnabled() = false;
  OEMCaptionSuffix().clear();
  OEMWebAddress().clear();
  OEMToolTip().clear();
  OEMEndDate().clear();
  OEMPictureBytes().clear();
}

void LoadOEMFile(const std::wstring& path) {
  try {
    // Leaves before any value is touched: a missing file is not logged, while one that exists but
    // cannot be read raises below.
    if (!os::FileExists(path)) return;
    std::optional<os::Bytes> bytes = os::ReadFile(path);
    if (!bytes) errors::Raise(errors::kPermissionDenied, L"cannot read " + path);
    std::optional<OEMBrandingRecord> rec = ReadOEMBrandingRecord(*bytes);
    if (!rec) errors::Raise(errors::kBadFormat, L"no branding record in " + path);
    OEMEnabled() = true;
    OEMCaptionSuffix() = cHelp::DeHexText(rec->strCaptionSuffix);
    OEMWebAddress() = cHelp::DeHexText(rec->strWebAddress);
    OEMToolTip() = cHelp::DeHexText(rec->strToolTip);
    OEMEndDate() = cHelp::DeHexText(rec->strEndDate);
    cHelp::DeHexText(rec->strText7);
    OEMPictureBytes() = std::move(rec->bytPicture);
    os::LocalTime today = os::Now();
    // The date comparison ignores the time; it is zeroed for the text form, which BrandingEnded
    // expects as a date alone.
    today.hour = today.minute = today.second = today.millisecond = 0;
    if (BrandingEnded(OEMEndDate(), today, os::GeneralDateText(today))) OEMEnabled() = false;
  } catch (...) {
    basCoreEngine::LogCaught(L"(LoadOEM)");
  }
}

}  // namespace basOEM
