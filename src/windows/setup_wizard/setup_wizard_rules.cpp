/*
 * Gives the window the texts of each step, the first-start rule and the switches behind its two
 * schedule check boxes. IsScheduleOfTypeEnabled and EnableScheduleOfType share one lookup, so the
 * tick shown and the flag set later concern the same record as long as the store's order stands.
 */
#include "windows/setup_wizard/setup_wizard_rules.h"

namespace setup_wizard {

StepTexts TextsOf(int32_t step) {
  switch (step) {
    case 1:
      return {L"请配置实时保护", L"2/3", L"下一步(&N)"};
    case 2:
      return {L"请配置系统扫描", L"3/3", L"完成"};
    default:
      return {L"请配置基本信息", L"1/3", L"下一步(&N)"};
  }
}

bool IsFirstUse(const std::wstring& value) { return value == L"1" || value == L"2"; }

std::wstring FirstUseAfterCancel(const std::wstring& value) {
  // A value already "0" stays "0", so a cancel after a finish does not bring the wizard back.
  return value == L"1" ? L"2" : L"0";
}

int32_t FirstScheduleOfType(const std::vector<ScheduleRecord>& items, int32_t task,
                            int32_t frequency) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].Task == task && items[i].Frequency == frequency) return static_cast<int32_t>(i);
  return -1;
}

int32_t IsScheduleOfTypeEnabled(int32_t task, int32_t frequency) {
  const auto& items = basSchedules::Schedules().Items;
  const int32_t i = FirstScheduleOfType(items, task, frequency);
  return i < 0 ? 0 : items[static_cast<size_t>(i)].Enabled;
}

void EnableScheduleOfType(int32_t task, int32_t frequency, bool enabled) {
  const int32_t i = FirstScheduleOfType(basSchedules::Schedules().Items, task, frequency);
  if (i >= 0) basSchedules::SetScheduleEnabled(i, enabled);
}

}  // namespace setup_wizard
