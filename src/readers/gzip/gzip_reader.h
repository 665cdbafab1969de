// GZip files (RFC 1952): the first member's header and the last trailer are
// read for the listing (one entry), and Unpack inflates every member in turn
// into that one file, as gzip -d does.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/byte_view.h"
#include "foundation/os.h"
#include "readers/archive/archive_reader.h"
#include "readers/codecs/crc32.h"
#include "readers/codecs/inflate64.h"

class cGZip : public ArchiveReader, public basZipInflate64::ErrorReceiver {
 public:
  cGZip();
  ~cGZip() override;

  void OnError(const std::wstring& strMessage) override;
  bool GetContents(const std::wstring& ZipName) override;
  int32_t FileCount() const override { return member_count_; }
  std::wstring FileName(int32_t FileNum) const override;
  int16_t Unpack(const std::vector<bool>& ZippedFile, const std::wstring& ToPath) override;
  bool MakesItsFolder() const override { return true; }

  bool CanUnpack() const { return true; }
  bool Pack(const std::wstring&, const std::vector<std::wstring>&, int16_t) { return false; }
  std::wstring CommentsPack() const { return comment_; }
  std::wstring CommentsFile(int32_t FileNum) const;
  bool IsDir(int32_t) const { return false; }
  std::wstring Method(int32_t FileNum) const;
  int32_t CRC32(int32_t FileNum) const;
  int32_t Compressed_Size(int32_t FileNum) const;
  int32_t UnCompressed_Size(int32_t FileNum) const;
  bool Encrypted(int32_t) const { return false; }
  double FileDateTime(int32_t FileNum) const;
  std::wstring SystemMadeBy(int32_t FileNum) const;
  std::wstring VersionMadeBy(int32_t) const { return L"UnKnown"; }
  std::wstring SystemNeeded(int32_t) const { return L"UnKnown"; }
  std::wstring VersionNeeded(int32_t) const { return L"UnKnown"; }

  // The member name derived from an archive path when the header has none:
  // x.gz and x.Z give x, x.tgz and x.taz give x.tar, anything else nothing.
  static std::wstring NameFromArchivePath(const std::wstring& path);
  // The name used when neither the header nor the archive's extension gives
  // one (a gzip saved as a mail attachment, a renamed file): the archive's own
  // name without its extension, so the content is still written and scanned.
  static std::wstring FallbackName(const std::wstring& path);

 private:
  bool Has(int32_t FileNum) const { return list_read_ && FileNum == 1; }
  // Where a member's deflate data begins, from its header at pos; none when
  // no deflate member starts there.
  static std::optional<uint64_t> MemberDataStart(const os::ReadOnlyFile& f, uint64_t pos);

  std::wstring path_;
  bool list_read_ = false;
  int32_t member_count_ = 0;
  uint8_t cm_ = 0, flg_ = 0, xfl_ = 0, os_ = 0;
  int32_t mtime_ = 0;
  std::wstring extra_, name_, comment_;
  uint16_t header_crc_ = 0;
  int32_t trailer_crc_ = 0;
  int32_t isize_ = 0;
  uint64_t compressed_length_ = 0;
  uint64_t data_start_ = 0;  // 0-based
  uint16_t dos_date_ = 0, dos_time_ = 0;
};
