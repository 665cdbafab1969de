// The behaviour-defence rule file over arbitrary bytes: a file that reads is
// written back to the same bytes' record, and its counts never exceed its lists.
#include <cstddef>
#include <cstdint>
#include <span>

#include "protection/defence_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DefenceRuleFileRecord record;
  if (!basProvocativeDefence::ParseRuleFile(std::span<const uint8_t>(data, size), record))
    return 0;
  if (record.RuleCount < 0 || static_cast<size_t>(record.RuleCount) > record.Rules.size())
    __builtin_trap();
  for (int32_t i = 0; i < record.RuleCount; ++i)
    if (static_cast<size_t>(record.Rules[i].PatternCount) > record.Rules[i].Patterns.size())
      __builtin_trap();
  DefenceRuleFileRecord again;
  if (!basProvocativeDefence::ParseRuleFile(basProvocativeDefence::SerializeRuleFile(record), again))
    __builtin_trap();
  if (again.RuleCount != record.RuleCount || again.Rules.size() != record.Rules.size())
    __builtin_trap();
  // Loading deciphers and expands what it read; it must not fail other than cleanly.
  basProvocativeDefence::LoadDefenceRulesFrom(std::span<const uint8_t>(data, size));
  return 0;
}
