#include "foundation/error_log.h"
#include "windows/targets/scan_target_tree.h"

namespace basDefender {

namespace {
constexpr wchar_t kSetTag[] = L"(SetTargets)";

void LogStep(const wchar_t* tag, const std::wstring& what) {
  errors::SetError(91, what);
  basCoreEngine::WriteErrorLog(tag);
}

bool IsPseudoTarget(const std::wstring& entry) { return !entry.empty() && entry[0] == L'/'; }
}  // namespace

void InitTargetTree(controls::ucFolderView& tree) {
  tree.Initialize(L"");
  tree.SetCheckBoxes(true);
  tree.SetAutoCheckChildren(true);
  tree.SetSingleExpand(true);
  tree.SetHasLines(true);
  tree.SetHasButtons(true);
  tree.SetTrackSelect(true);
  AddSpecialTargetNodes(tree);
}

void RefreshTargetTree(controls::ucFolderView& tree) {
  tree.Refresh();
  InitTargetTree(tree);
}

void AddSpecialTargetNodes(controls::ucFolderView& tree) {
  HTREEITEM root = tree.RootNode();
  for (const SpecialTarget& target : kSpecialTargets)
    tree.AddNode(root, nullptr, target.text, 0, -2, -2, target.key);
}

void SetTargets(controls::ucFolderView& tree, const std::wstring& targets, bool memory,
                bool registry, bool system) {
  if (targets.empty()) return;
  if (!tree.TreeHwnd()) {
    LogStep(kSetTag, L"The target tree has not been made");
    return;
  }
  for (int32_t i = 1; i <= tree.KeyCount(); ++i) {
    HTREEITEM node = tree.GetIndexNode(i);
    if (node && !tree.GetNodeKey(node).empty()) tree.SetNodeChecked(node, false);
  }
  const struct {
    const wchar_t* key;
    bool on;
  } switches[] = {{kMemoryTarget, memory}, {kRegistryTarget, registry}, {kSystemTarget, system}};
  for (const auto& s : switches) {
    HTREEITEM node = tree.GetKeyNode(s.key);
    if (node)
      tree.SetNodeChecked(node, s.on);
    else
      LogStep(kSetTag, std::wstring(L"No node for ") + s.key);
  }
  // Every folder entry opens the tree down to it, so each one finds its
  // node whatever the entries before it did.
  for (const std::wstring& entry : SplitTargets(targets, kSetTag)) {
    if (!IsPseudoTarget(entry)) tree.SetPath(entry);
    HTREEITEM node = tree.GetKeyNode(entry);
    if (node) tree.SetNodeChecked(node, true);
  }
}

std::wstring GetTargets(const controls::ucFolderView& tree, bool include_pseudo_targets) {
  if (!tree.TreeHwnd()) {
    LogStep(L"(GetTargets)", L"The target tree has not been made");
    return {};
  }
  TargetCollector collected(include_pseudo_targets);
  for (int32_t i = 1; i <= tree.KeyCount(); ++i) {
    HTREEITEM node = tree.GetIndexNode(i);
    if (node && tree.NodeChecked(node)) collected.Offer(tree.GetNodeKey(node));
  }
  return collected.Text();
}

}  // namespace basDefender
