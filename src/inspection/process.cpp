/*
 * Supports process lists with text searches and conversions, path tests and CPU counters per
 * process. StartCpuCounters begins a fresh query and name table, AddCpuCounter turns a file path
 * into a numbered instance and adds its counter, CollectPerformanceCounters samples them all, and
 * GetPerformanceCounter reads one by the position AddCpuCounter returned.
 */
#include "inspection/process.h"

#include <cwchar>

#include "foundation/file_funcs.h"
#include "foundation/path_pattern.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

template <>
std::wstring KeyedList<cProcessInfo>::Fold(const std::wstring& key) {
  return text::Lower(key);
}

cProcess::cProcess(std::shared_ptr<IPdhApi> pdh, std::shared_ptr<ISystemHandleSource> handles)
    : pdh_(std::move(pdh)), handles_(std::move(handles)) {}

cProcess::~cProcess() = default;

cProcess& ProgramProcess() {
  static cProcess p;
  return p;
}

int32_t cProcess::ArraySearch(const std::vector<std::wstring>* Arr, const std::wstring& ToFind,
                              bool FindExact, bool FindPartial) {
  // The result -2 also covers an exception thrown during the search; FindExact wins when both
  // flags are set.
  if (!Arr) return -2;
  try {
    std::wstring lower_find = basPathPattern::LowerPath(ToFind);
    std::unique_ptr<basPathPattern::CompiledPattern> partial;
    if (!FindExact && FindPartial)
      partial = std::make_unique<basPathPattern::CompiledPattern>(L"*" + lower_find + L"*");
    for (size_t i = 0; i < Arr->size(); ++i) {
      const std::wstring& item = (*Arr)[i];
      bool hit;
      if (FindExact) {
        hit = item == ToFind;
      } else if (partial) {
        hit = partial->Matches(basPathPattern::LowerPath(item));
      } else {
        hit = basPathPattern::LowerPath(item) == lower_find;
      }
      if (hit) return static_cast<int32_t>(i);
    }
    return -1;
  } catch (...) {
    return -2;
  }
}

std::wstring cProcess::ConvertHex(int64_t xvntPassed) {
  wchar_t buf[16];
  // The cast keeps the low 32 bits: -1 gives 0xFFFFFFFF and 0x140000000 gives 0x40000000.
  std::swprintf(buf, 16, L"0x%08X", static_cast<uint32_t>(xvntPassed));
  return buf;
}

std::wstring cProcess::ConvertHex(const std::wstring& xvntPassed) {
  // A text converts when it holds a whole number (decimal, or "&H" hexadecimal)
  // within the 32-bit range, as the value conversion of the list callers does.
  std::wstring t = xvntPassed;
  while (!t.empty() && t.front() == L' ') t.erase(t.begin());
  while (!t.empty() && t.back() == L' ') t.pop_back();
  if (t.empty()) return L"0x00000000";
  wchar_t* end = nullptr;
  long long v;
  if (t.size() > 2 && t[0] == L'&' && (t[1] == L'H' || t[1] == L'h')) {
    v = static_cast<long long>(std::wcstoull(t.c_str() + 2, &end, 16));
    if (v > 0xFFFFFFFFLL) return L"0x00000000";
    // Reading the 32 bits as signed lets "&HFFFFFFFF" become -1 and pass the range test below,
    // whereas decimal 4294967295 fails it and gives zero.
    v = static_cast<int32_t>(static_cast<uint32_t>(v));
  } else {
    v = std::wcstoll(t.c_str(), &end, 10);
  }
  // A character left after the number, as in "12abc" or "1.5", makes the whole text count as zero.
  if (!end || *end != 0 || v < INT32_MIN || v > INT32_MAX) return L"0x00000000";
  return ConvertHex(static_cast<int64_t>(v));
}

std::wstring cProcess::ShortCommandLine(const std::wstring& full, const std::wstring& fileName) {
  size_t len = basHelper2::StripPathPrefix(fileName).size();
  // 1-based positions len + 4 (quoted) and len + 2.
  size_t from = !full.empty() && full[0] == L'"' ? len + 3 : len + 1;
  return from < full.size() ? full.substr(from) : std::wstring();
}

bool cProcess::ProcessMatches(const cProcessInfo& entry, const std::wstring& strProcess) {
  bool entry_has = entry.strFileName.find(L'\\') != std::wstring::npos;
  bool arg_has = strProcess.find(L'\\') != std::wstring::npos;
  // "notepad.exe" is thus compared with the base name of a full path, while "System", with no
  // backslash on either side, is compared with strFileName.
  const std::wstring& mine = entry_has != arg_has ? entry.strBaseName : entry.strFileName;
  return text::EqualsNoCase(mine, strProcess);
}

void cProcess::StartCpuCounters() {
  instances_.clear();
  // The old query is closed before the new one opens; positions handed out earlier no longer
  // apply.
  query_.reset();
  query_ = std::make_unique<cPDHQuery>(pdh_);
}

std::wstring cProcess::NextInstanceName(const std::wstring& strFileName) {
  std::wstring base = FileFuncs().GetFileBaseName(strFileName);
  // Three processes with base name svchost get "svchost", "svchost#1" and "svchost#2". Each call
  // uses up a number, so call it once per process and in list order.
  auto [it, fresh] = instances_.try_emplace(text::Lower(base), cProcessCPU{base, 0});
  if (!fresh) ++it->second.lngCount;
  if (it->second.lngCount == 0) return base;
  return base + L"#" + std::to_wstring(it->second.lngCount);
}

int32_t cProcess::AddCpuCounter(const std::wstring& strFileName) {
  if (!query_) StartCpuCounters();
  std::wstring instance = NextInstanceName(strFileName);
  std::wstring path =
      query_->GetFormatedCounter(kProcessObjectIndex, instance, kProcessorTimeIndex);
  // A failed add still keeps its instance number, so later processes of the same name are numbered
  // as if it had succeeded.
  if (query_->AddCounter(path) != 0) return -1;
  return query_->Count() - 1;
}

void cProcess::CollectPerformanceCounters() {
  if (query_) query_->Collect();
}

std::wstring cProcess::CpuText(const std::wstring& counterText) {
  size_t dot = counterText.find(L'.');
  if (dot == std::wstring::npos) return counterText;
  // "12.3456%" has its dot at 2, so five characters remain, "12.34", and the sign is put back;
  // "12.5%" keeps its own.
  std::wstring cut = counterText.substr(0, dot + 3);
  if (cut.empty() || cut.back() != L'%') cut += L'%';
  return cut;
}

std::wstring cProcess::GetPerformanceCounter(int32_t lngIndex) {
  if (!query_) return {};
  // An index of -1 from a failed AddCpuCounter is outside the table and gives empty text.
  std::wstring t = query_->GetCounterData(lngIndex);
  return t.empty() ? t : CpuText(t);
}

namespace {
std::function<bool()>& SafeModeQuery() {
  static std::function<bool()> query;
  return query;
}
}  // namespace

void cProcess::SetSafeModeQuery(std::function<bool()> query) { SafeModeQuery() = std::move(query); }

bool cProcess::InSafeMode() {
  const auto& q = SafeModeQuery();
  // Calling an empty std::function would throw, so an unset query answers false; a set one is
  // asked anew each time.
  return q && q();
}

bool cProcess::IsSystemProcess(const std::wstring& strProcess) {
  const SystemPathGlobals& g = SystemPaths();
  std::wstring lower = text::Lower(strProcess);
  static constexpr const wchar_t* kSystemFiles[] = {L"winlogon.exe", L"smss.exe", L"csrss.exe",
                                                     L"services.exe", L"lsass.exe"};
  // The folder is joined to the name directly, so it must end in a backslash to match. Without the
  // empty test, a bare "lsass.exe" would match while the folder is unset.
  if (!g.SystemFolder.empty())
    for (const wchar_t* name : kSystemFiles)
      if (lower == text::Lower(g.SystemFolder + name)) return true;
  return !g.WindowsFolder.empty() && lower == text::Lower(g.WindowsFolder + L"explorer.exe");
}
