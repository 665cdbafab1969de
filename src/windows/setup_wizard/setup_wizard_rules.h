// The set-up wizard's steps and its schedule switches apart from its window:
// the banner prompt, step number and next caption of each step, and the
// first schedule of a task and frequency in the schedule store. Portable.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "actions/schedule_store.h"

namespace setup_wizard {

inline constexpr int32_t kSteps = 3;

// What the window shows on a step (0 to 2).
struct StepTexts {
  const wchar_t* prompt;
  const wchar_t* number;
  const wchar_t* next;
};
StepTexts TextsOf(int32_t step);

// The question on leaving the real-time step with "ask"; "\t" shows the seconds left.
inline constexpr wchar_t kQuarantineQuestion[] =
    L"卫犀建议你当发现威胁时采用隔离。是否需要改为隔离？\r\n\r\n将于 \\t 秒后自动确定。";
inline constexpr int32_t kQuestionSeconds = 8;

// "FirstTimeUsage": "1" (the default) at the first start, "2" after the
// wizard of a first start was cancelled (it comes once more), "0" once it
// was finished or cancelled twice. Whether a start is a first start, and
// the value a cancel at a first start leaves.
bool IsFirstUse(const std::wstring& value);
std::wstring FirstUseAfterCancel(const std::wstring& value);

// The index of the first record, in store order, with the task and
// frequency; -1 when there is none.
int32_t FirstScheduleOfType(const std::vector<ScheduleRecord>& items, int32_t task,
                            int32_t frequency);
// The enabled flag of that record in the store; 0 without one.
int32_t IsScheduleOfTypeEnabled(int32_t task, int32_t frequency);
// Sets that record's flag in memory (the store saves it later); nothing without one.
void EnableScheduleOfType(int32_t task, int32_t frequency, bool enabled);

}  // namespace setup_wizard
