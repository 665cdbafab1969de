/*
 * Pure lookups and arithmetic: nothing here keeps state, so each result depends on its arguments
 * alone. Drive kinds are turned into a drive type, which can then pick matching roots out of a
 * list, while the other kinds get their targets text directly. Naming a scan runs that second
 * mapping backwards, from text to kind. The layout works up from the bottom edge and down from the
 * header, and the tab control takes the height left between them.
 */
#include "windows/system_scan/system_scan_rules.h"

#include <algorithm>
#include <string_view>

#include "foundation/text_codec.h"

namespace system_scan {

std::wstring GetTargetsKey(int32_t kind) {
  switch (kind) {
    case 0: return L"TargetsHarddisks";
    case 1: return L"TargetsCDRoms";
    case 2: return L"TargetsRemovables";
    case 3: return L"TargetsMyDocs";
    case 4: return L"TargetsMemory";
    case 5: return L"TargetsSystem";
    case 6: return L"TargetsRegistry";
    default: return L"TargetsFolders";
  }
}

int32_t DriveTypeOfKind(int32_t kind) {
  switch (kind) {
    case 0: return 3;
    case 1: return 5;
    case 2: return 2;
    default: return 0;
  }
}

std::wstring FixedTargetsOfKind(int32_t kind, const std::wstring& documents,
                                const std::wstring& given) {
  switch (kind) {
    case 3:
      if (documents.empty() || documents.back() == L'\\') return documents;
      return documents + L"\\";
    case 4: return L"/Memory";
    case 5: return L"/System";
    case 6: return L"/Registry";
    case 7: return given;
    default: return {};
  }
}

int32_t NamedKindOfTargets(int32_t kind, const std::wstring& targets) {
  if (kind != kKindCustom) return kind;
  std::wstring_view t = targets;
  while (!t.empty() && (t.front() == L' ' || t.front() == L'|')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == L' ' || t.back() == L'|')) t.remove_suffix(1);
  // Comparing with FixedTargetsOfKind keeps one spelling of the pseudo-targets. " |/memory| "
  // trims to "/memory" and gives 4, while "/Memory|C:\" equals none of the three and stays 7.
  for (int32_t pseudo : {4, 5, 6})
    if (text::EqualsNoCase(t, FixedTargetsOfKind(pseudo, L"", L""))) return pseudo;
  return kind;
}

std::wstring JoinRootsOfType(const std::vector<std::pair<std::wstring, uint32_t>>& roots,
                             uint32_t type) {
  std::wstring text;
  for (const auto& [root, root_type] : roots) {
    if (root_type != type) continue;
    if (!text.empty()) text += L'|';
    text += root;
  }
  return text;
}

Layout ArrangeControls(const LayoutInput& in) {
  auto non_negative = [](float v) { return std::max(v, 0.0f); };
  Layout out;
  const float W = in.width, H = in.height;
  out.toolbar = {0, H - in.toolbar_height - 20, non_negative(W), in.toolbar_height};
  out.box = {16, H - in.toolbar_height - in.box_height - 60, in.box_width, in.box_height};
  const float progress_left = out.box.left + out.box.width + 60;
  out.progress = {progress_left, out.box.top, non_negative(W - 120 - progress_left),
                  in.progress_height};
  const float tabs_top = in.header.top + in.header.height + 20;
  // With tabs_top 1020 and the progress line at 9000, the tabs are 9000 - 60 - 1020 = 7920 high
  // and the tree 7920 - 480 = 7440. On a short page both stop at 0.
  out.tabs = {40, tabs_top, 2695, non_negative(out.progress.top - 60 - tabs_top)};
  // The tree and the quick-scan list sit inside the tab control.
  out.tree = {out.tabs.left + 60, out.tabs.top + 420, non_negative(out.tabs.width - 120),
              non_negative(out.tabs.height - 480)};
  out.shortcuts = out.tree;
  const float result_left = out.tabs.left + out.tabs.width + 60;
  out.result = {result_left, out.tabs.top, non_negative(W - 60 - result_left), out.tabs.height};
  return out;
}

}  // namespace system_scan
