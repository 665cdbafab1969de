// Uncompressed TAR archives (512-byte headers): lists the entries and copies
// the selected ones into a folder. Understands the ustar name prefix, GNU long
// names, pax path and size records; GNU sparse files (the old headers and
// the pax forms) are written with their holes; unknown entry types are
// copied as plain data; links and special files are listed but not written,
// so no entry can point outside the destination.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "readers/archive/archive_reader.h"

struct TarEntryRecord {
  std::wstring strName;
  int64_t lngModified = 0;  // seconds after 1970, universal time
  uint16_t intDosDate = 0;
  uint16_t intDosTime = 0;
  int64_t lngSize = 0;          // as the header claims
  uint64_t lngDataPosition = 0;  // 0-based offset of the first data byte
  int32_t lngChecksum = 0;
  char chType = '0';
  // A GNU sparse file in pax form: its regions (offset, length) in the
  // file, stored one after the other; version 1.0 keeps the map in front of
  // the data instead (read when the entry is unpacked).
  enum class Sparse { kNone, kPaxMap, kMapInData } sparse = Sparse::kNone;
  std::vector<std::pair<uint64_t, uint64_t>> regions;
  int64_t lngRealSize = -1;
  // Its records could not be read (too large or malformed): refused, so the
  // entry is said to be unread rather than written with a wrong size.
  bool blnUnreadable = false;
};

class cTar : public ArchiveReader {
 public:
  bool GetContents(const std::wstring& ZipName) override;
  int32_t FileCount() const override { return static_cast<int32_t>(entries_.size()); }
  std::wstring FileName(int32_t FileNum) const override;
  int16_t Unpack(const std::vector<bool>& ZippedFile, const std::wstring& ToPath) override;
  bool MakesItsFolder() const override { return true; }

  bool CanUnpack() const { return true; }
  bool Pack(const std::wstring&, const std::vector<std::wstring>&, int16_t) { return false; }
  std::wstring CommentsPack() const { return {}; }
  std::wstring CommentsFile(int32_t FileNum) const;
  bool IsDir(int32_t FileNum) const;
  std::wstring Method(int32_t FileNum) const;
  int32_t CRC32(int32_t) const { return 0; }
  int32_t Compressed_Size(int32_t FileNum) const;
  int32_t UnCompressed_Size(int32_t FileNum) const { return Compressed_Size(FileNum); }
  bool Encrypted(int32_t) const { return false; }
  double FileDateTime(int32_t FileNum) const;
  std::wstring SystemMadeBy(int32_t) const { return L"UnKnown"; }
  std::wstring VersionMadeBy(int32_t) const { return L"UnKnown"; }
  std::wstring SystemNeeded(int32_t) const { return L"UnKnown"; }
  std::wstring VersionNeeded(int32_t) const { return L"UnKnown"; }

  // An octal header field (NULs and blanks ignored); GNU base-256 numbers too.
  static int64_t ParseNumber(const uint8_t* field, size_t length);
  // True when the first 512 bytes are a TAR header with a name whose
  // checksum field matches its bytes: a TAR of any format (an old one has
  // no "ustar" mark) is known by content.
  static bool IsHeader(const uint8_t* block, size_t available);

 private:
  const TarEntryRecord* Entry(int32_t FileNum) const;

  std::wstring path_;
  bool list_read_ = false;
  std::vector<TarEntryRecord> entries_;
};
