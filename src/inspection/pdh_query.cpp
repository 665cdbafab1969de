/*
 * Keeps one performance query with a table of its counters and turns a counter's value into
 * display text. AddCounter appends an entry, Collect takes a sample for the whole query, and
 * GetCounterData has the platform format one entry before FormatValue words it. Without an api, or
 * when opening fails, open_ stays false and the table stays empty.
 */
#include "inspection/pdh_query.h"

#include <cmath>
#include <cstdio>

#include "foundation/prec_timer.h"
#include "foundation/text_helpers.h"

namespace {
// The status of a query that never opened (the platform's "invalid handle").
constexpr int32_t kInvalidHandle = static_cast<int32_t>(0xC0000BBC);
}  // namespace

cPDHQuery::cPDHQuery(std::shared_ptr<IPdhApi> api) : api_(std::move(api)) {
  if (api_) open_ = api_->OpenQuery(query_) == 0;
}

cPDHQuery::~cPDHQuery() {
  // Counters go first because they belong to the query that is closed next.
  ClearCounters();
  if (open_) api_->CloseQuery(query_);
}

bool cPDHQuery::IsCounterPath(const std::wstring& CounterPath) {
  return api_ && api_->ValidatePath(CounterPath) == 0;
}

int32_t cPDHQuery::AddCounter(const std::wstring& CounterPath) {
  // The path test comes first, so a missing api gives -1; kInvalidHandle means the api exists but
  // its query did not open.
  if (!IsCounterPath(CounterPath)) return -1;
  if (!open_) return kInvalidHandle;
  Entry e;
  int32_t status = api_->AddCounter(query_, CounterPath, e.counter);
  if (status != 0) return status;
  e.path = CounterPath;
  counters_.push_back(std::move(e));
  return 0;
}

bool cPDHQuery::RemoveCounter(int32_t CounterIndex) {
  if (CounterIndex < 0 || CounterIndex >= Count()) return false;
  bool removed = api_->RemoveCounter(counters_[CounterIndex].counter) == 0;
  // The entry goes even when the platform reports a failure, which is also what lets the loop in
  // ClearCounters end.
  counters_.erase(counters_.begin() + CounterIndex);
  return removed;
}

void cPDHQuery::ClearCounters() {
  while (!counters_.empty()) RemoveCounter(Count() - 1);
}

int32_t cPDHQuery::Collect() {
  if (!open_) return kInvalidHandle;
  return api_->CollectQueryData(query_);
}

std::wstring cPDHQuery::FormatValue(const PdhFormattedValue& value) {
  std::wstring out;
  uint32_t kind = value.CounterType & kKindMask;
  uint32_t subtype = value.CounterType & kSubtypeMask;
  if (kind == kKindText) {
    out = value.Text;
  } else if (subtype != 0) {
    out = duration_text::PlainNumber(value.Value);
    std::wstring decimal, group;
    basHelper2::SystemNumberSeparators(decimal, group);
    size_t dot = out.find(L'.');
    if (dot != std::wstring::npos) out.replace(dot, 1, decimal);
  } else {
    // Whole number in upper-case hexadecimal (two's complement for a negative one).
    double r = std::nearbyint(value.Value);
    // Negative numbers pass through int64_t, so -1 gives FFFFFFFFFFFFFFFF, and 255 gives FF. The
    // 1.8e19 bound lies just under 2^64 and keeps the cast in range; larger values and NaN become
    // UINT64_MAX.
    uint64_t bits = r < 0 ? static_cast<uint64_t>(static_cast<int64_t>(r))
                          : (r < 1.8e19 ? static_cast<uint64_t>(r) : UINT64_MAX);
    wchar_t buf[24];
    std::swprintf(buf, 24, L"%llX", static_cast<unsigned long long>(bits));
    out = buf;
  }
  // The suffix is chosen apart from the number format: type 0x20510500 has subtype 0x10000, hence
  // decimal, and suffix 0x20000000, hence "%".
  switch (value.CounterType & kSuffixMask) {
    case 0x10000000: out += L"/秒"; break;
    case 0x20000000: out += L"%"; break;
    case 0x30000000: out += L"秒"; break;
    default: break;
  }
  return out;
}

std::wstring cPDHQuery::GetCounterData(int32_t CounterIndex) {
  if (CounterIndex < 0 || CounterIndex >= Count()) return {};
  PdhFormattedValue v;
  // This reads what Collect last sampled and takes no sample itself; rate counters need two
  // samples before they have a value.
  if (api_->GetFormattedValue(counters_[CounterIndex].counter, v) != 0) return {};
  return FormatValue(v);
}

std::wstring cPDHQuery::GetFormatedCounter(uint32_t lObject, const std::wstring& strInstance,
                                           uint32_t lCounter) {
  std::wstring object, counter;
  if (api_) {
    api_->LookupPerfNameByIndex(lObject, object);
    api_->LookupPerfNameByIndex(lCounter, counter);
  }
  return L"\\" + object + L"(" + strInstance + L")\\" + counter;
}

int32_t cPDHQuery::FindCounter(const std::wstring& CounterPath) const {
  // AddCounter accepts the same path twice, so the lowest position wins.
  for (size_t i = 0; i < counters_.size(); ++i)
    if (counters_[i].path == CounterPath) return static_cast<int32_t>(i);
  return -1;
}

std::wstring cPDHQuery::CounterPath(int32_t CounterIndex) const {
  if (CounterIndex < 0 || CounterIndex >= Count()) return {};
  return counters_[CounterIndex].path;
}
