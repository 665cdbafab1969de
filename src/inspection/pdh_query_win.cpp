/*
 * Reaches the Windows performance library through function pointers looked up at run time and
 * presents it as an IPdhApi. PlatformPdh asks Entries for the shared pointer table and hands out a
 * WinPdh over it only if every lookup succeeded. WinPdh converts between HANDLE and the
 * interface's uintptr_t and returns the library's status unchanged.
 */
#include <windows.h>

#include "foundation/text_codec.h"
#include "inspection/pdh_query.h"

namespace {

// The few PDH entry points, taken from "pdh.dll" on first use (the library is
// not linked: a system without it only loses the counters).
using PdhStatus = LONG;
// The library writes into this struct directly, so the field order and the union must match its
// PDH_FMT_COUNTERVALUE.
struct FmtCounterValue {
  DWORD CStatus;
  union {
    LONG longValue;
    double doubleValue;
    LONGLONG largeValue;
    LPCSTR AnsiStringValue;
    LPCWSTR WideStringValue;
  };
};
constexpr DWORD kFormatDouble = 0x200;
constexpr uint32_t kAnsiText = 0x10000;

struct PdhEntries {
  PdhStatus(WINAPI* OpenQueryW)(LPCWSTR, DWORD_PTR, HANDLE*) = nullptr;
  PdhStatus(WINAPI* CloseQuery)(HANDLE) = nullptr;
  PdhStatus(WINAPI* ValidatePathW)(LPCWSTR) = nullptr;
  PdhStatus(WINAPI* AddCounterW)(HANDLE, LPCWSTR, DWORD_PTR, HANDLE*) = nullptr;
  PdhStatus(WINAPI* RemoveCounter)(HANDLE) = nullptr;
  PdhStatus(WINAPI* CollectQueryData)(HANDLE) = nullptr;
  PdhStatus(WINAPI* GetFormattedCounterValue)(HANDLE, DWORD, DWORD*, FmtCounterValue*) = nullptr;
  PdhStatus(WINAPI* LookupPerfNameByIndexW)(LPCWSTR, DWORD, LPWSTR, DWORD*) = nullptr;
  // True only when every pointer above is set; WinPdh calls them without a null test and relies on
  // it.
  bool ok = false;
};

template <typename F>
bool Take(HMODULE m, const char* name, F& f) {
  f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
  return f != nullptr;
}

const PdhEntries& Entries() {
  // The static initializer runs once, even with several threads calling, so a failed load is
  // remembered and not tried again.
  static const PdhEntries e = [] {
    PdhEntries r;
    HMODULE m = LoadLibraryW(L"pdh.dll");  // kept for the process's life
    if (!m) return r;
    // The chain stops at the first missing name, leaving the later pointers null and ok false.
    r.ok = Take(m, "PdhOpenQueryW", r.OpenQueryW) && Take(m, "PdhCloseQuery", r.CloseQuery) &&
           Take(m, "PdhValidatePathW", r.ValidatePathW) &&
           Take(m, "PdhAddCounterW", r.AddCounterW) &&
           Take(m, "PdhRemoveCounter", r.RemoveCounter) &&
           Take(m, "PdhCollectQueryData", r.CollectQueryData) &&
           Take(m, "PdhGetFormattedCounterValue", r.GetFormattedCounterValue) &&
           Take(m, "PdhLookupPerfNameByIndexW", r.LookupPerfNameByIndexW);
    return r;
  }();
  return e;
}

class WinPdh : public IPdhApi {
 public:
  explicit WinPdh(const PdhEntries& e) : e_(e) {}
  int32_t OpenQuery(uintptr_t& query) override {
    HANDLE h = nullptr;
    PdhStatus s = e_.OpenQueryW(nullptr, 0, &h);
    query = reinterpret_cast<uintptr_t>(h);
    return s;
  }
  int32_t CloseQuery(uintptr_t query) override {
    return e_.CloseQuery(reinterpret_cast<HANDLE>(query));
  }
  int32_t ValidatePath(const std::wstring& path) override {
    return e_.ValidatePathW(path.c_str());
  }
  int32_t AddCounter(uintptr_t query, const std::wstring& path, uintptr_t& counter) override {
    HANDLE h = nullptr;
    PdhStatus s = e_.AddCounterW(reinterpret_cast<HANDLE>(query), path.c_str(), 0, &h);
    counter = reinterpret_cast<uintptr_t>(h);
    return s;
  }
  int32_t RemoveCounter(uintptr_t counter) override {
    return e_.RemoveCounter(reinterpret_cast<HANDLE>(counter));
  }
  int32_t CollectQueryData(uintptr_t query) override {
    return e_.CollectQueryData(reinterpret_cast<HANDLE>(query));
  }
  int32_t GetFormattedValue(uintptr_t counter, PdhFormattedValue& value) override {
    DWORD type = 0;
    FmtCounterValue v{};
    PdhStatus s =
        e_.GetFormattedCounterValue(reinterpret_cast<HANDLE>(counter), kFormatDouble, &type, &v);
    // On failure value is left untouched; GetCounterData then answers with empty text.
    if (s != 0) return s;
    value.CounterType = type;
    if ((type & cPDHQuery::kKindMask) == cPDHQuery::kKindText) {
      if ((type & cPDHQuery::kSubtypeMask) == kAnsiText) {
        if (v.AnsiStringValue) value.Text = text::FromAnsi(v.AnsiStringValue);
      } else if (v.WideStringValue) {
        value.Text = v.WideStringValue;
      }
    } else {
      // kFormatDouble in the call above makes the library fill doubleValue, so the format and the
      // member read here must change together.
      value.Value = v.doubleValue;
    }
    return 0;
  }
  int32_t LookupPerfNameByIndex(uint32_t index, std::wstring& name) override {
    wchar_t buf[260] = {};
    // The size counts characters, not bytes, and includes the terminator; the library may
    // overwrite it, hence a variable.
    DWORD size = 260;
    PdhStatus s = e_.LookupPerfNameByIndexW(nullptr, index, buf, &size);
    name = s == 0 ? std::wstring(buf) : std::wstring();
    return s;
  }

 private:
  // A reference is enough because the table is the static in Entries, which outlives the objects
  // made here.
  const PdhEntries& e_;
};

}  // namespace

std::shared_ptr<IPdhApi> PlatformPdh() {
  const PdhEntries& e = Entries();
  if (!e.ok) return nullptr;
  return std::make_shared<WinPdh>(e);
}
