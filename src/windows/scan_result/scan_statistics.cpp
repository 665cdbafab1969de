/*
 * Turns file kinds, defend actions and threat statuses into counters, icon numbers and display
 * texts for the scan-result lists. Counting runs in two steps: a file kind becomes a statistics
 * type, and the type selects one field of the caller's row, which moves by one. Booking a defend
 * action yields types and directions in the form the counting function takes. No state is kept
 * between calls; the counters belong to the caller.
 */
#include "windows/scan_result/scan_statistics.h"

#include <cwctype>
#include <string_view>

#include "actions/threat_action.h"

namespace scan_result {

// Kinds without a case, negative ones too, count as data, so each file lands in exactly one of the
// types 5 to 10.
int32_t StatisticsTypeOfFile(int32_t file_type) {
  switch (file_type) {
    case 2:
    case 4:
      return kStatExecutable;
    case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 14: case 19: case 21:
    case 25:
      return kStatArchive;
    case 20:
    case 23:
    case 24:
      return kStatMail;
    case 18: case 31: case 32: case 33: case 35:
      return kStatMedia;
    case 17: case 26: case 27: case 28: case 29:
      return kStatPicture;
    default:
      return kStatData;
  }
}

// The pointer leads into the caller's row and is valid only as long as that row lives.
int32_t* StatisticsCounter(cScanStatistics& s, int32_t type) {
  switch (type) {
    case kStatTotal: return &s.lngTotalFiles;
    case kStatThreats: return &s.lngThreats;
    case kStatUnhandled: return &s.lngUnhandled;
    case kStatCleaned: return &s.lngCleaned;
    case kStatQuarantined: return &s.lngQuarantined;
    case kStatArchive: return &s.lngTotalArchiveFileCount;
    case kStatExecutable: return &s.lngTotalPEFileCount;
    case kStatMail: return &s.lngTotalMailFileCount;
    case kStatMedia: return &s.lngTotalMediaFileCount;
    case kStatPicture: return &s.lngTotalPicutureFileCount;
    case kStatData: return &s.lngTotalDataFileCount;
    case kStatActual: return &s.lngTotalActualFileCount;
    default: return nullptr;
  }
}

int32_t ChangeStatistics(cScanStatistics& s, int32_t type, bool add) {
  int32_t* counter = StatisticsCounter(s, type);
  if (!counter) return 0;
  // The subtotals from 5 up ignore add and only grow. With add false, type 2 at 7 becomes 6, while
  // type 5 at 7 becomes 8. Negative types never get here, because they have no counter.
  if (type <= kStatQuarantined && !add)
    --*counter;
  else
    ++*counter;
  return *counter;
}

// The lowering step comes from the struct's default, so it is present for any code. Ignore (4)
// raises nothing: the booking then only takes one from the unhandled count.
StatisticsBooking BookDefendAction(int32_t action) {
  StatisticsBooking b;
  if (action == 1 || action == 2) b.raised = StatisticsStep{kStatCleaned, true};
  if (action == 3) b.raised = StatisticsStep{kStatQuarantined, true};
  return b;
}

int32_t DefendRowIcon(int32_t action) {
  switch (action) {
    case 1: return 3;
    case 2: return 1;
    case 3: return 2;
    case 4: return 4;
    default: return -1;
  }
}

// For statuses 1 to 4 the icons match those of DefendRowIcon, so a row looks the same whether it
// is drawn from its action or from its status; only a trusted ignored file differs.
int32_t StatusRowIcon(int32_t status, bool trusted) {
  switch (status) {
    case 1: return 3;
    case 2: return 1;
    case 3:
    case 6: return 2;
    case 4: return trusted ? kRowIconTrusted : 4;
    case 5: return 4;
    default: return 0;
  }
}

int32_t ActionOfStatusChange(int32_t from, int32_t to) {
  // Only a threat that was still unhandled is booked. A change from 2 to 3, for example, gives 0,
  // so the unhandled count is not lowered twice for one threat.
  if (from != 0) return 0;
  switch (to) {
    case 1:
    case 2:
    case 4: return to;
    case 3:
    case 6: return 3;
    default: return 0;
  }
}

std::wstring ResultWords(int32_t status, const std::wstring& result) {
  if (status != 2) return result;
  constexpr std::wstring_view kRemoved = basCoreEngine::kRemovedText;
  constexpr std::wstring_view kDeleted = L"已删除";
  std::wstring words = result;
  // The search resumes behind the inserted word, so replaced text is not scanned again and the
  // loop moves forward even if the new word contained the old one.
  for (size_t at = words.find(kRemoved); at != std::wstring::npos;
       at = words.find(kRemoved, at + kDeleted.size()))
    words.replace(at, kRemoved.size(), kDeleted);
  return words;
}

std::wstring DefendSummaryWord(int32_t action) {
  switch (action) {
    case 1: return L"清理";
    case 2: return L"直接删除";
    case 3: return L"隔离";
    case 4: return L"忽略";
    default: return L"";
  }
}

std::wstring DefendHistoryTitle(int32_t action) {
  const std::wstring word = DefendSummaryWord(action);
  return (word.empty() ? std::wstring(L"处理") : word) + L"威胁";
}

std::wstring DefendSummary(int32_t action, int32_t succeeded, const std::wstring& elapsed,
                           int32_t pending, int32_t failed) {
  std::wstring text = L"共" + DefendSummaryWord(action) + L"威胁：" + std::to_wstring(succeeded) +
                      L" 个，耗时： " + elapsed + L"。";
  // Action 3 with 3 succeeded, 1 failed and 0 pending gives the total sentence followed by "另有 1
  // 个失败。"; a zero count drops its sentence.
  if (failed > 0) text += L"另有 " + std::to_wstring(failed) + L" 个失败。";
  if (pending > 0)
    text += L"其中 " + std::to_wstring(pending) +
            L" 个需要重新启动Windows以实现清除。如果这些威胁在重新启动Windows后仍然存在，"
            L"请以安全模式启动Windows再运行卫犀查杀。";
  return text;
}

std::wstring ScanResultBalloon(int32_t rows) {
  std::wstring text = L"扫描完成，";
  if (rows <= 0) return text + L"没有发现新威胁";
  return text + L"发现威胁 " + std::to_wstring(rows) + L" 个";
}

std::wstring IgnoredByRuleLine(const std::wstring& name, const std::wstring& file) {
  return L"威胁[" + name + L"]根据规则自动忽略：" + file;
}

std::wstring ThreatAddDetailLine(const std::wstring& name, int32_t type, int32_t basic,
                                 int32_t mask, int32_t unified) {
  return L"Threat.Add:Threat=" + name + L",Type=" + std::to_wstring(type) + L",Basic=" +
         std::to_wstring(basic) + L",Unified=" + std::to_wstring(mask) + L",Raw=" +
         std::to_wstring(unified);
}

// Skips leading white space, takes one optional sign and stops at the first other character: " -12
// 个" gives -12, and "个12" gives 0.
int32_t CellNumber(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  int64_t value = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    digits = true;
    value = value * 10 + (text[i] - L'0');
    // Checked after each digit, so the 64-bit value stays far from overflow however long the text
    // is. The sign is applied later, which makes -2147483647 the lowest result.
    if (value > INT32_MAX) return 0;  // not a 32-bit number
  }
  if (!digits) return 0;
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace scan_result
