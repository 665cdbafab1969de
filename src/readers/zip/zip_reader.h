// ZIP archives (PKWARE's format): directory, extraction to disk or memory,
// traditional encryption, CRC and size checks, archives cut out of
// self-extracting programs, and a small writer (Pack).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "readers/archive/archive_reader.h"
#include "readers/codecs/crc32.h"
#include "readers/codecs/inflate64.h"
#include "readers/codecs/zip_crypto.h"

#ifdef _WIN32
namespace controls {
struct PictureRef;
}
#endif

struct ZipEntryRecord {
  uint16_t intVersionMadeBy = 0;
  uint16_t intVersionNeeded = 0;
  uint16_t intFlags = 0;
  int16_t intMethod = 0;
  uint16_t intTime = 0;
  uint16_t intDate = 0;
  int32_t lngCRC32 = 0;
  int32_t lngCompressedSize = 0;
  int32_t lngUncompressedSize = 0;
  uint16_t intDiskNumberStart = 0;
  uint16_t intInternalAttributes = 0;
  uint32_t lngExternalAttributes = 0;
  int64_t lngLocalHeaderOffset = 0;  // in the file being read, after any correction
  std::wstring strName;
  std::wstring strExtra;
  std::wstring strComment;
};

class cZip : public ArchiveReader, public basZipInflate64::ErrorReceiver {
 public:
  cZip();
  ~cZip() override;

  // Raises Progress("", archive path, strMessage, True); the decoder reports through it.
  void OnError(const std::wstring& strMessage) override;

  // Reads up to n bytes at an offset of a file; answers the count read.
  using ReadAtFn = std::function<size_t(uint64_t offset, uint8_t* out, size_t n)>;
  // True when a file of that length ends as a ZIP archive whatever comes
  // before it (a stub, junk): an end record among its last bytes names a
  // directory that starts right before it with a directory record (the
  // entry count it states is not asked).
  // unzip and bsdtar read such a file through its end record; so do we.
  static bool EndsAsArchive(uint64_t length, const ReadAtFn& read);

  bool GetContents(const std::wstring& ZipName) override;
  bool GetFileContent(const std::wstring& strFile, std::vector<uint8_t>& bytes);
  bool GetFileText(const std::wstring& strFile, std::wstring& text);
#ifdef _WIN32
  // GetFileContent, then the bytes made a picture by the program's picture
  // loader (basHelper2::PictureFromBits): false when the entry cannot be read
  // or holds no picture. Pictures belong to the window side, so this member is
  // built beside that loader (startup/zip_picture_win.cpp).
  bool GetFilePicture(const std::wstring& strFile, controls::PictureRef& picture);
#endif
  int16_t Unpack(const std::vector<bool>& ZippedFile, const std::wstring& ToPath) override;
  bool MakesItsFolder() const override { return true; }
  // Writes an archive of the files (names without folders), deflated when level > 0.
  bool Pack(const std::wstring& archive, const std::vector<std::wstring>& files, int16_t level);

  bool CanUnpack() const { return true; }
  int32_t FileCount() const override { return static_cast<int32_t>(entries_.size()); }
  std::wstring FileName(int32_t FileNum) const override;
  std::wstring CommentsFile(int32_t FileNum) const;
  std::wstring CommentsPack() const { return comment_; }
  bool IsDir(int32_t FileNum) const;
  std::wstring Method(int32_t FileNum) const;
  int32_t CRC32(int32_t FileNum) const;
  int32_t Compressed_Size(int32_t FileNum) const;
  int32_t UnCompressed_Size(int32_t FileNum) const;
  bool Encrypted(int32_t FileNum) const;
  double FileDateTime(int32_t FileNum) const;
  std::wstring SystemMadeBy(int32_t FileNum) const;
  std::wstring VersionMadeBy(int32_t FileNum) const;
  std::wstring SystemNeeded(int32_t FileNum) const;
  std::wstring VersionNeeded(int32_t FileNum) const;

  // Entries of the last Unpack that failed a check (CRC, size, header,
  // method, decoding) or could not be written; the updater refuses a package
  // with any.
  int32_t FailedEntryCount() const { return failed_count_; }
  // Set: no entry is written past the size the directory states for it; one
  // that would go on stops there and counts as failed (the updater's
  // packages, whose stated sizes it holds them to).
  void SetStatedSizesBound(bool on) { stated_sizes_bound_ = on; }

 private:
  const ZipEntryRecord* Entry(int32_t FileNum) const;
  bool ReadDirectory(const std::wstring& path);
  // True when the check byte of a decrypted encryption header fits the entry.
  static bool PasswordCheckMatches(const ZipEntryRecord& e, uint8_t check);
  void ReportEntry(const std::wstring& name, const std::wstring& message);
  // Decodes buffer_ whole to the entry's claimed size (reading into memory).
  void DecodeWhole(const ZipEntryRecord& e);

  std::wstring path_;
  std::vector<ZipEntryRecord> entries_;
  bool contents_read_ = false;
  std::wstring comment_;
  int64_t cd_offset_ = 0;  // the directory offset the end record states
  std::vector<uint8_t> buffer_;
  int32_t failed_count_ = 0;
  bool stated_sizes_bound_ = false;
  std::unique_ptr<cCRC32> crc_;
  std::unique_ptr<cEncrypt> crypt_;
};
