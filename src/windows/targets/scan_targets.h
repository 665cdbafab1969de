// The targets text: what a scan covers, as folder keys of the folder tree
// ("C:\", "C:\Windows\") and the pseudo-targets "/Memory", "/Registry" and
// "/System", joined by "|" in no fixed order. Portable; the tree side is
// scan_target_tree.h.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace basDefender {

inline constexpr wchar_t kMemoryTarget[] = L"/Memory";
inline constexpr wchar_t kRegistryTarget[] = L"/Registry";
inline constexpr wchar_t kSystemTarget[] = L"/System";

// The tree nodes of the pseudo-targets, in the order they are added.
struct SpecialTarget {
  const wchar_t* text;
  const wchar_t* key;
};
inline constexpr SpecialTarget kSpecialTargets[] = {
    {L"内存区", kMemoryTarget}, {L"注册表", kRegistryTarget}, {L"系统区", kSystemTarget}};

// Whether the text holds the pseudo-target anywhere (case-blind).
bool HasMemoryTarget(std::wstring_view targets);
bool HasRegistryTarget(std::wstring_view targets);
bool HasSystemTarget(std::wstring_view targets);

// The entries of a targets text in order. Empty entries are ignored; an
// entry no folder could have (a control character, or longer than the
// longest path) is left out and logged with the tag given.
std::vector<std::wstring> SplitTargets(std::wstring_view targets, std::wstring_view log_tag);

// Builds a targets text from ticked keys offered in tree order: a key equal
// to, inside or around one kept already (compared exactly) adds nothing, and
// the pseudo-targets count only when asked for.
class TargetCollector {
 public:
  explicit TargetCollector(bool include_pseudo_targets) : include_pseudo_(include_pseudo_targets) {}
  void Offer(const std::wstring& key);
  // The kept keys joined by "|"; empty with none.
  std::wstring Text() const;

 private:
  bool include_pseudo_;
  std::vector<std::wstring> keys_;
};

}  // namespace basDefender
