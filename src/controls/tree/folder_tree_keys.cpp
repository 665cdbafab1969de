/*
 * Makes and compares the keys of tree nodes, and keeps the two stores that lead from a key to its
 * node and from an item index to its node and key. ChildKey and ParentFolderKey move one folder
 * level down and up, and PathPrefixes cuts a path into the keys met on the way. KeyCollection
 * folds keys on the way in and on look-up, so case plays no part; NodeTable keeps them as written.
 */
#include "controls/tree/folder_tree_keys.h"

#include <cwctype>

#include "foundation/text_codec.h"

namespace controls::folder_tree {

namespace {

bool IsBlank(std::wstring_view s) {
  for (wchar_t c : s)
    if (!std::iswspace(static_cast<wint_t>(c))) return false;
  return true;
}

}  // namespace

std::wstring FoldKey(std::wstring_view key) { return text::Lower(key); }

bool KeysEqual(std::wstring_view a, std::wstring_view b) { return text::EqualsNoCase(a, b); }

std::wstring ChildKey(std::wstring_view parent, std::wstring_view name) {
  std::wstring key(parent);
  if (!key.empty() && key.back() != L'\\') key += L'\\';
  key += name;
  key += L'\\';
  return key;
}

std::wstring ParentFolderKey(std::wstring_view key) {
  if (IsBlank(key)) return {};
  std::wstring parent(key);
  // The trailing "\" goes first, so that the search finds the separator before the last name:
  // "C:\a\b\" becomes "C:\a\b", then "C:\a", and gets its "\" back.
  if (parent.back() == L'\\') parent.pop_back();
  size_t last = parent.rfind(L'\\');
  if (last != std::wstring::npos) parent.resize(last);
  if (parent.empty() || parent.front() != L'/') parent += L'\\';
  return parent;
}

std::wstring ReplaceIgnoringCase(std::wstring_view key, std::wstring_view from,
                                 std::wstring_view to) {
  // An empty `from` would match without moving `at` forward, and the loop would not end.
  if (from.empty()) return std::wstring(key);
  std::wstring out;
  size_t at = 0;
  // The search goes on after the matched text, so what `to` puts in is not searched again.
  for (size_t hit; (hit = text::FindNoCase(key, from, at)) != std::wstring::npos;
       at = hit + from.size()) {
    out.append(key.substr(at, hit - at));
    out.append(to);
  }
  out.append(key.substr(at));
  return out;
}

std::vector<std::wstring> PathPrefixes(std::wstring_view path) {
  std::wstring full(path);
  if (full.empty() || full.back() != L'\\') full += L'\\';
  std::vector<std::wstring> prefixes;
  for (size_t i = 0; i < full.size(); ++i)
    if (full[i] == L'\\') prefixes.push_back(full.substr(0, i + 1));
  return prefixes;
}

std::vector<std::pair<int, std::wstring>> DriveKeys(uint32_t mask) {
  std::vector<std::pair<int, std::wstring>> drives;
  for (int i = 0; i < 26; ++i)
    if (mask & (1u << i)) drives.emplace_back(i, std::wstring{static_cast<wchar_t>(L'A' + i), L':', L'\\'});
  return drives;
}

bool KeyCollection::Add(std::wstring_view key, NodeHandle node) {
  // The number of nodes before the push is the new node's place in nodes_; both stores must grow
  // together.
  auto [it, added] = index_.emplace(FoldKey(key), nodes_.size());
  if (!added) return false;
  nodes_.push_back(node);
  return true;
}

NodeHandle KeyCollection::Find(std::wstring_view key) const {
  auto it = index_.find(FoldKey(key));
  return it == index_.end() ? 0 : nodes_[it->second];
}

std::optional<NodeHandle> KeyCollection::At(int64_t position) const {
  if (position < 1 || position > static_cast<int64_t>(nodes_.size())) return std::nullopt;
  return nodes_[static_cast<size_t>(position - 1)];
}

void KeyCollection::Clear() {
  index_.clear();
  nodes_.clear();
}

void NodeTable::Set(size_t index, NodeHandle node, std::wstring key) {
  // Skipped indexes become empty entries.
  if (index >= entries_.size()) entries_.resize(index + 1);
  entries_[index] = {node, std::move(key)};
}

size_t NodeTable::Append(NodeHandle node, std::wstring key) {
  entries_.push_back({node, std::move(key)});
  return entries_.size() - 1;
}

const NodeEntry* NodeTable::Entry(int64_t index) const {
  if (index < 0 || index >= static_cast<int64_t>(entries_.size())) return nullptr;
  return &entries_[static_cast<size_t>(index)];
}

NodeEntry* NodeTable::Entry(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(entries_.size())) return nullptr;
  return &entries_[static_cast<size_t>(index)];
}

}  // namespace controls::folder_tree
