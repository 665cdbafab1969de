// Entries an unpack keeps in memory instead of writing them: a caller that
// scans entries (the scanner) need not create, read and delete a file for
// every small one. An entry that grows past the per-entry limit, or past what
// the store may still hold, is written to its file as ever.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class cMemoryEntries {
 public:
  cMemoryEntries(size_t entry_limit, size_t total_limit)
      : entry_limit_(entry_limit), total_limit_(total_limit) {}

  // True when an entry of that many bytes may still be kept.
  bool Fits(size_t bytes) const {
    return bytes <= entry_limit_ && bytes <= total_limit_ - std::min(total_, total_limit_);
  }
  void Put(int32_t FileNum, std::vector<uint8_t> bytes) {
    total_ += bytes.size();
    entries_[FileNum] = std::move(bytes);
  }
  // The kept content of entry FileNum; null when it was written or not unpacked.
  const std::vector<uint8_t>* Find(int32_t FileNum) const {
    auto it = entries_.find(FileNum);
    return it == entries_.end() ? nullptr : &it->second;
  }
  void Clear() {
    entries_.clear();
    total_ = 0;
  }

 private:
  size_t entry_limit_, total_limit_;
  size_t total_ = 0;
  std::unordered_map<int32_t, std::vector<uint8_t>> entries_;
};
