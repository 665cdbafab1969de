// The folder tree's keys and node table, apart from the tree window, so they
// are tested natively too.
//
// A node's key names what it stands for: a drive "C:\", a folder (its parent's
// key, its name and "\"), the root folder as the host gave it, or any text a
// host chose for a node of its own (those beginning "/" name targets that are
// not paths). Keys compare without regard to case.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace controls::folder_tree {

// A tree node's handle as a plain number (0: none).
using NodeHandle = uintptr_t;

// Case-blind comparison of keys (as text::EqualsNoCase).
std::wstring FoldKey(std::wstring_view key);
bool KeysEqual(std::wstring_view a, std::wstring_view b);

// The key of a sub-folder named `name` below the folder whose key is `parent`;
// a parent given without its trailing "\" gets one.
std::wstring ChildKey(std::wstring_view parent, std::wstring_view name);

// The key of the folder holding the node with this key: "C:\Windows\" for
// "C:\Windows\System32\", "C:\" for "C:\Windows\", the key itself for a drive
// "C:\" and for a key of a host's own like "/Memory". Empty for a blank key.
std::wstring ParentFolderKey(std::wstring_view key);

// `key` with every occurrence of `from` replaced by `to`, ignoring case.
std::wstring ReplaceIgnoringCase(std::wstring_view key, std::wstring_view from,
                                 std::wstring_view to);

// The keys a walk to `path` passes: the path with a trailing "\" ensured, cut
// after each "\" in turn ("C:\a" gives "C:\", "C:\a\").
std::vector<std::wstring> PathPrefixes(std::wstring_view path);

// The drives named by a logical-drive bit mask, as (letter number, key).
std::vector<std::pair<int, std::wstring>> DriveKeys(uint32_t mask);

// The nodes by key (no case), also reachable by 1-based insertion position.
class KeyCollection {
 public:
  // False (and nothing changes) when the key is already there.
  bool Add(std::wstring_view key, NodeHandle node);
  // 0 when the key is unknown.
  NodeHandle Find(std::wstring_view key) const;
  bool Contains(std::wstring_view key) const { return index_.count(FoldKey(key)) != 0; }
  // The node at 1-based position; nullopt outside 1..Count().
  std::optional<NodeHandle> At(int64_t position) const;
  size_t Count() const { return nodes_.size(); }
  void Clear();

 private:
  std::unordered_map<std::wstring, size_t> index_;
  std::vector<NodeHandle> nodes_;
};

// The node table: entry i holds the node whose item data is i, with its key.
// Entries of absent drives stay empty (node 0, no key).
struct NodeEntry {
  NodeHandle node = 0;
  std::wstring key;
};

class NodeTable {
 public:
  void Resize(size_t count) { entries_.resize(count); }
  void Set(size_t index, NodeHandle node, std::wstring key);
  // Appends an entry; answers its index.
  size_t Append(NodeHandle node, std::wstring key);
  // The index the next Append takes.
  size_t NextIndex() const { return entries_.size(); }
  // nullptr outside the table.
  const NodeEntry* Entry(int64_t index) const;
  NodeEntry* Entry(int64_t index);
  size_t Size() const { return entries_.size(); }
  void Clear() { entries_.clear(); }
  const std::vector<NodeEntry>& Entries() const { return entries_; }

 private:
  std::vector<NodeEntry> entries_;
};

}  // namespace controls::folder_tree
