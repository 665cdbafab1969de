/*
 * Turns the update window's short text messages into a ProgressStep and supplies the captions and
 * icon numbers that go with it. The parser sorts by the first character, then by the payload from
 * the third on, and a finish message goes on to FinishText for its wording. Nothing is stored
 * here: the animation phase belongs to the caller.
 */
#include "windows/main/update_progress.h"

#include <cmath>
#include <cwchar>
#include <cwctype>

#include "update/update_rules.h"

namespace frmKorvantaUpdate {

namespace {

// The number a text starts with, as the update window writes it (0 for none).
double LeadingNumber(const std::wstring& text) {
  const wchar_t* start = text.c_str();
  while (*start == L' ') ++start;
  wchar_t* end = nullptr;
  const double value = std::wcstod(start, &end);
  // Text without a leading number gives 0, and so do "inf" and "nan", which wcstod accepts.
  return end == start || !std::isfinite(value) ? 0.0 : value;
}

}  // namespace

ProgressStep ParseUpdateProgress(const std::wstring& message) {
  ProgressStep step;
  if (message.size() < 3) return step;
  const wchar_t kind = message[0];
  const std::wstring payload = message.substr(2);
  if (kind == L'P') {
    step.kind = ProgressKind::kPercent;
    step.percent = payload;
    step.details = L"更新进度：" + payload + L"%";
    const double rounded = std::nearbyint(LeadingNumber(payload));
    // "44.6" rounds to 45 and steps the icon, "46" does not; a payload with no number counts as 0
    // and steps too.
    step.tray_step = std::fmod(rounded, 5.0) == 0.0;
    return step;
  }
  if (kind != L'A') return step;
  if (payload == L"CLOSE") {
    step.kind = ProgressKind::kClose;
    step.details = kClosingText;
  } else if (payload == L"RELOAD_DBUPDATE" || payload == L"RELOAD_DBCORE" ||
             payload == L"RELOAD_DBEXTENSION") {
    step.kind = ProgressKind::kReloadGroup;
    // Nine characters are "RELOAD_DB", so "RELOAD_DBCORE" leaves "CORE", shown as "core".
    std::wstring group = payload.substr(9);
    for (wchar_t& c : group) c = static_cast<wchar_t>(std::towlower(c));
    step.details = L"更新数据库：" + group;
  } else if (payload == L"RELOAD_DB") {
    step.kind = ProgressKind::kReloadDB;
    step.details = L"正在更新文件，请稍候...";
  } else if (payload.rfind(L"FINISH", 0) == 0) {
    step.kind = ProgressKind::kFinish;
    const size_t colon = payload.find(L':');
    if (colon != std::wstring::npos) {
      const double code = LeadingNumber(payload.substr(colon + 1));
      // The range test comes before the cast, which is undefined for a double outside int32_t;
      // "FINISH:3000000000" gives 0.
      step.finish_code = std::fabs(code) < 2147483647.0 ? static_cast<int32_t>(code) : 0;
    }
    step.details = FinishText(step.finish_code);
  }
  return step;
}

std::wstring FinishText(int32_t code) {
  // A failed run names its cause, in the update window's words.
  const std::wstring failure = update_rules::FailureText(code);
  // A failure text wins over the cases below.
  if (!failure.empty()) return L"失败：" + failure;
  switch (code) {
    case 1: return L"完成：无需更新";
    case 2: return L"数据库成功更新！可以对系统进行扫描";
    case 3: return L"需要重新启动系统。";
    case kReloadUnchanged: return L"完成：数据库没有新的内容";
    case 96: return L"完成：用户取消";
    case 99: return L"失败。";
    default: return L"完成。";
  }
}

std::wstring UpdateMenuCaption(const std::wstring& progress) {
  if (progress.empty()) return L"智能更新(&U)";
  return L"智能更新 " + progress;
}

int32_t NextTrayUpdateIcon(int32_t& phase, bool scanning, bool protecting) {
  // Calls alternate: phase 0 gives a state icon and sets 2, the next gives 147 and sets 0.
  if (phase == 2) {
    phase = 0;
    return 147;
  }
  phase = 2;
  if (scanning) return 135;
  return protecting ? 110 : 162;
}

}  // namespace frmKorvantaUpdate
