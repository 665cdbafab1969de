#include <algorithm>

#include "foundation/error_log.h"
#include "foundation/text_codec.h"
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
  const std::vector<std::wstring> entries = SplitTargets(targets, kSetTag);
  // Folders ticked again below keep their ticks (and their children's):
  // unticking them first would only cost the tree two passes per node.
  std::vector<std::wstring> kept;
  for (const std::wstring& entry : entries)
    if (!IsPseudoTarget(entry) && !entry.empty() && entry.back() == L'\\' && tree.GetKeyNode(entry))
      kept.push_back(entry);
  auto is_kept = [&](const std::wstring& key) {
    return std::any_of(kept.begin(), kept.end(), [&](const std::wstring& folder) {
      return key.size() >= folder.size() &&
             text::EqualsNoCase(std::wstring_view(key).substr(0, folder.size()), folder);
    });
  };
  for (int32_t i = 1; i <= tree.KeyCount(); ++i) {
    HTREEITEM node = tree.GetIndexNode(i);
    if (!node || !tree.NodeChecked(node)) continue;
    const std::wstring key = tree.GetNodeKey(node);
    if (!key.empty() && !is_kept(key)) tree.SetNodeChecked(node, false);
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
  // node whatever the entries before it did. The ticks come after all the
  // opening: folders loaded on the way come in unticked, also inside an
  // entry ticked before.
  for (const std::wstring& entry : entries)
    if (!IsPseudoTarget(entry)) tree.SetPath(entry);
  // A ticked folder is scanned whole, so every sub-folder the tree has loaded
  // shows ticked too, whether or not the caller let ticks follow to children.
  for (const std::wstring& entry : entries) {
    HTREEITEM node = tree.GetKeyNode(entry);
    if (!node) continue;
    tree.SetNodeChecked(node, true);
    if (!tree.AutoCheckChildren()) tree.CheckChildren(node, true);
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
