// cPDHQuery: one query of the platform's performance data (PDH) with a
// numbered table of counters, read back as display text with the unit.
//
// The platform functions sit behind IPdhApi so the counter naming and the text
// rules can run against a fake; PlatformPdh() is the real one on Windows and
// none (every call fails) elsewhere.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the platform gives for one formatted counter value.
struct PdhFormattedValue {
  uint32_t CounterType = 0;  // kind 0xF00, subtype 0xF0000, display suffix 0xF0000000
  double Value = 0;          // numeric kinds
  std::wstring Text;         // text kind (0x800), already converted
};

class IPdhApi {
 public:
  virtual ~IPdhApi() = default;
  // Each answers the platform's status: 0 success.
  virtual int32_t OpenQuery(uintptr_t& query) = 0;
  virtual int32_t CloseQuery(uintptr_t query) = 0;
  virtual int32_t ValidatePath(const std::wstring& path) = 0;
  virtual int32_t AddCounter(uintptr_t query, const std::wstring& path, uintptr_t& counter) = 0;
  virtual int32_t RemoveCounter(uintptr_t counter) = 0;
  virtual int32_t CollectQueryData(uintptr_t query) = 0;
  virtual int32_t GetFormattedValue(uintptr_t counter, PdhFormattedValue& value) = 0;
  // The local machine's name of a performance-name index, in the system's language.
  virtual int32_t LookupPerfNameByIndex(uint32_t index, std::wstring& name) = 0;
};

// The platform's PDH; nullptr where there is none.
std::shared_ptr<IPdhApi> PlatformPdh();

class cPDHQuery {
 public:
  // Counter type bits.
  static constexpr uint32_t kKindMask = 0xF00;
  static constexpr uint32_t kKindText = 0x800;
  static constexpr uint32_t kSubtypeMask = 0xF0000;
  static constexpr uint32_t kSuffixMask = 0xF0000000;

  // Opens the query (no log file, user data 0).
  explicit cPDHQuery(std::shared_ptr<IPdhApi> api = PlatformPdh());
  // Removes every counter, then closes the query.
  ~cPDHQuery();
  cPDHQuery(const cPDHQuery&) = delete;
  cPDHQuery& operator=(const cPDHQuery&) = delete;

  int32_t Count() const { return static_cast<int32_t>(counters_.size()); }
  bool IsCounterPath(const std::wstring& CounterPath);
  // 0 added at position Count; -1 the path does not validate; else the
  // platform's status (the table is then unchanged).
  int32_t AddCounter(const std::wstring& CounterPath);
  // Later entries move down by one. False outside 0..Count-1.
  bool RemoveCounter(int32_t CounterIndex);
  void ClearCounters();
  int32_t Collect();
  // The current value as text with its suffix ("/秒", "%", "秒"); empty
  // outside the table or when the platform gives no value.
  std::wstring GetCounterData(int32_t CounterIndex);
  // "\" object "(" instance ")\" counter, the names looked up by index.
  std::wstring GetFormatedCounter(uint32_t lObject, const std::wstring& strInstance,
                                  uint32_t lCounter);
  // Position of the first entry added with exactly this path, or -1.
  int32_t FindCounter(const std::wstring& CounterPath) const;
  // The path an entry was added with (empty outside the table).
  std::wstring CounterPath(int32_t CounterIndex) const;

  // The display text of a formatted value (step 3 and 4 of reading a value).
  static std::wstring FormatValue(const PdhFormattedValue& value);

 private:
  struct Entry {
    uintptr_t counter = 0;
    std::wstring path;
  };
  std::shared_ptr<IPdhApi> api_;
  uintptr_t query_ = 0;
  bool open_ = false;
  std::vector<Entry> counters_;
};
