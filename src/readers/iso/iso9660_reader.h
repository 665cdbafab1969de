// ISO 9660 images: recognises an image, lists every file of the primary
// directory tree with its position and size, and copies single files out.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/event.h"

class cISO9660Reader {
 public:
  static constexpr int64_t kSectorSize = 2048;
  static constexpr int64_t kMinImageSize = 33868;
  // Deeper than any real disc; bounds a tree whose records point at ancestors.
  static constexpr int kMaxDepth = 64;
  // Longer than any disc's paths; bounds the text a deep hostile tree makes.
  static constexpr size_t kMaxPathLength = 1024;
  static constexpr int32_t kCopyBlockSize = 409600;

  // One entry per file: path, NUL, extent, NUL, data length (at least one entry).
  std::vector<std::wstring> Files() const { return files_; }
  const std::wstring& CurrentISO() const { return current_iso_; }
  const std::wstring& VolumeID() const { return volume_id_; }
  const std::wstring& SystemID() const { return system_id_; }
  const std::wstring& ApplicationID() const { return application_id_; }
  const std::wstring& PublisherID() const { return publisher_id_; }
  const std::wstring& DataPreparerID() const { return data_preparer_id_; }
  const std::wstring& VolumeCreationDate() const { return creation_date_; }
  const std::wstring& VolumeModificationDate() const { return modification_date_; }
  const std::wstring& VolumeExpirationDate() const { return expiration_date_; }
  const std::wstring& VolumeEffectiveDate() const { return effective_date_; }
  const std::wstring& AbstractFile() const { return abstract_file_; }
  const std::wstring& BibliographicFile() const { return bibliographic_file_; }
  const std::wstring& CopyrightFile() const { return copyright_file_; }
  int32_t VolumeSize() const { return volume_size_; }
  // Directories ("\\A\\B\\") left unwalked for lying deeper than kMaxDepth:
  // their files are not listed, so the image is not read whole.
  const std::vector<std::wstring>& CutDirectories() const { return cut_directories_; }
  // Asked before each directory of the walk; true stops it there (a time
  // limit, a cancel), and Stopped tells that the list is not whole.
  void SetStopTest(std::function<bool()> test) { stop_test_ = std::move(test); }
  bool Stopped() const { return stopped_; }

  bool IsISO(std::wstring_view path);
  bool ReadISO(std::wstring_view path);
  bool HasSubDirs(std::wstring_view dir) const;
  bool HasSubFiles(std::wstring_view dir) const;
  std::vector<std::wstring> GetSubDirs(std::wstring_view dir) const;
  std::vector<std::wstring> GetSubFiles(std::wstring_view dir) const;
  int64_t GetFileSize(std::wstring_view file) const;
  // Copies the file of entry index out of CurrentISO; false when it could not.
  bool ExtractFile(size_t index, std::wstring_view destination);
  // start = extent * 2048 + 2 (the 1-based position of the first byte plus one).
  bool ParseFile(size_t index, std::wstring& path, int64_t& start, int64_t& size) const;
  bool ReadFileToFile(std::wstring_view file, std::wstring_view destination);

  // Share copied so far, in percent, before each block of a copy.
  Event<int16_t> ReadProgress;

 private:
  struct Walk;
  void ParsePathTable(const std::vector<uint8_t>& table, size_t size);
  void WalkDirectory(Walk& walk, uint32_t extent, uint32_t length, const std::wstring& prefix,
                     int depth);

  std::wstring current_iso_;
  std::wstring system_id_, volume_id_, publisher_id_, data_preparer_id_, application_id_;
  std::wstring copyright_file_, abstract_file_, bibliographic_file_;
  std::wstring creation_date_, modification_date_, expiration_date_, effective_date_;
  int32_t volume_size_ = 0;
  std::vector<std::wstring> directories_{L""};
  std::vector<std::wstring> files_{L""};
  std::vector<std::wstring> cut_directories_;
  std::function<bool()> stop_test_;
  bool stopped_ = false;
  size_t file_count_ = 0;
};
