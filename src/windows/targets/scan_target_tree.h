// The scan-target picker over a folder tree: the drives of the computer with
// check boxes, the three pseudo-target nodes after them, a targets text ticked
// into it and read back out of it. Win32, user-interface thread only.
//
//   controls::ucFolderView tree;  tree.Create(host, L"fvTargets", ...);
//   basDefender::InitTargetTree(tree);
//   basDefender::SetTargets(tree, L"C:\\Windows\\|/Memory", false, false, false);
//   std::wstring targets = basDefender::GetTargets(tree, true);
#pragma once
#include <string>

#include "controls/tree/folder_tree.h"
#include "windows/targets/scan_targets.h"

namespace basDefender {

// Fills the tree with the drives, switches on check boxes, ticking of
// children, single expansion, lines, buttons and hot tracking, and adds the
// pseudo-target nodes.
void InitTargetTree(controls::ucFolderView& tree);
// The tree made afresh, then as InitTargetTree.
void RefreshTargetTree(controls::ucFolderView& tree);
// "内存区", "注册表", "系统区" under the root, with the program's icon.
void AddSpecialTargetNodes(controls::ucFolderView& tree);

// Unticks every keyed node, ticks the pseudo-target nodes by the switches,
// then ticks the node of every entry of the text, opening the tree down to
// each folder entry first; the sub-folders the tree has loaded under a ticked
// entry are ticked with it (it is scanned whole), whether or not the tree
// ticks children by itself. An empty text changes nothing.
void SetTargets(controls::ucFolderView& tree, const std::wstring& targets, bool memory,
                bool registry, bool system);
// The targets text of the ticked nodes in the order the tree added them (a
// folder inside a ticked one adds nothing); empty when nothing is ticked.
std::wstring GetTargets(const controls::ucFolderView& tree, bool include_pseudo_targets);

}  // namespace basDefender
