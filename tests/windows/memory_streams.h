// Named NTFS streams kept in memory, and a drive table with one fixed NTFS
// drive, for the analysis views' tests and demo page (Wine has no named
// streams). Windows builds.
#pragma once
#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detection/ntfs_drives.h"
#include "foundation/ntfs_stream.h"

namespace analysis_demo {

using Bytes = std::vector<uint8_t>;

// Named streams in memory under "<host>:<name>", every removal and read
// recorded; the backup listing answers in the system's stream-header format.
class FakeStreams : public basNTFSStream::IStreamPlatform {
 public:
  std::map<std::wstring, Bytes> streams;
  std::vector<std::wstring> removed, reads;
  bool refuse_remove = false, refuse_read = false;

  std::unique_ptr<basNTFSStream::IStreamInfoQuery> OpenStreamInfo(const std::wstring&) override {
    return nullptr;
  }
  std::unique_ptr<basNTFSStream::IBackupReader> OpenBackup(const std::wstring& path) override {
    auto backup = std::make_unique<Bytes>();
    auto u32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) backup->push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (const auto& [key, data] : streams) {
      if (key.size() <= path.size() || key.compare(0, path.size(), path) != 0 ||
          key[path.size()] != L':')
        continue;
      const std::wstring name = key.substr(path.size()) + L":$DATA";
      u32(4);  // alternate data
      u32(0);
      u32(static_cast<uint32_t>(data.size()));
      u32(0);
      u32(static_cast<uint32_t>(name.size() * 2));
      for (wchar_t c : name) {
        backup->push_back(static_cast<uint8_t>(c));
        backup->push_back(static_cast<uint8_t>(c >> 8));
      }
      backup->insert(backup->end(), data.begin(), data.end());
    }
    backups_.push_back(std::move(backup));
    return std::make_unique<basNTFSStream::MemoryBackupReader>(ByteView(*backups_.back()));
  }
  std::optional<Bytes> ReadAll(const std::wstring& path) override {
    reads.push_back(path);
    auto it = streams.find(path);
    if (refuse_read || it == streams.end()) return std::nullopt;
    return it->second;
  }
  // Heads asked for (path and byte count), answered without a whole read.
  std::optional<Bytes> ReadHead(const std::wstring& path, size_t max) override {
    heads.push_back({path, max});
    auto it = streams.find(path);
    if (refuse_read || it == streams.end()) return std::nullopt;
    return Bytes(it->second.begin(), it->second.begin() + std::min(max, it->second.size()));
  }
  std::vector<std::pair<std::wstring, size_t>> heads;
  bool WriteAll(const std::wstring& path, const Bytes& data, int32_t&) override {
    streams[path] = data;
    return true;
  }
  bool CanOpen(const std::wstring& path) override { return streams.count(path) > 0; }
  bool Remove(const std::wstring& path) override {
    removed.push_back(path);
    return !refuse_remove && streams.erase(path) > 0;
  }
  bool CreateNew(const std::wstring&) override { return false; }
  std::optional<uint32_t> VolumeFlags(const std::wstring&) override {
    return basNTFSStream::kNamedStreams;
  }

 private:
  std::vector<std::unique_ptr<Bytes>> backups_;
};

// The test folder's drive is a fixed NTFS drive; F: a removable FAT one.
class Drives : public basCoreEngine::NTFSDriveProbe {
 public:
  explicit Drives(std::wstring root) : root_(std::move(root)) {}
  std::vector<std::wstring> GetDiskDrives() override { return {root_, L"F:\\"}; }
  int32_t GetDriveTypeEx(const std::wstring& root) override {
    return root == L"F:\\" ? 2 : basCoreEngine::kDriveTypeFixed;
  }
  bool SupportsNamedStreams(const std::wstring& root) override { return root != L"F:\\"; }

 private:
  std::wstring root_;
};

}  // namespace analysis_demo
