// The RAR header walker: finds the signature of a RAR 1.5-4 or RAR 5 archive
// and walks its block headers one file entry at a time. Every header is a
// claim: sizes are checked against the bytes that exist, header checksums are
// verified, and a damaged header ends the walk with an error code instead of
// a read outside the file. Data is never decoded here.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace basRarFormat {

enum class RarKind { kNone, kRar4, kRar5 };

struct RarEntry {
  std::wstring name;  // path inside the archive with "\" separators
  uint64_t packed_size = 0;
  uint64_t unpacked_size = 0;
  uint64_t data_offset = 0;  // where the entry's packed bytes begin
  uint32_t crc = 0;
  bool has_crc = false;
  uint32_t attributes = 0;
  uint32_t host_os = 0;
  uint32_t dos_time = 0;  // MS-DOS date and time; 0 when the archive keeps none
  uint32_t method = 0;    // 0 stored, 1-5 compressed
  uint32_t version = 0;   // 4 or 5
  bool directory = false;
  bool encrypted = false;
  bool split_before = false;
  bool split_after = false;
  bool solid = false;
  // RAR 5: the raw compression field (version, solid, method, dictionary) and
  // the BLAKE2sp hash of the unpacked data when the entry carries one.
  uint64_t compression_info = 0;
  bool has_blake2 = false;
  uint8_t blake2[32] = {};
  uint32_t redirection = 0;  // RAR 5: a link's kind (1-5); 0 for plain data
};

// Reads up to length bytes at offset; fewer (or none) past the end of the file.
using ReadAt = std::function<std::vector<uint8_t>(uint64_t offset, size_t length)>;
// A ReadAt over bytes in memory, which must outlive it.
ReadAt ReadFromMemory(const uint8_t* data, size_t size);

class RarHeaderWalker {
 public:
  RarHeaderWalker(ReadAt read, uint64_t file_size);

  // Finds the signature (at the start, or behind a self-extracting stub within
  // the first megabyte) and reads the archive header and a leading comment.
  // 0 or an ERAR_ code of unrar_api.h.
  int Open();
  // The next file entry: 0, ERAR_END_ARCHIVE at the end, ERAR_BAD_ARCHIVE or
  // ERAR_BAD_DATA on a damaged header.
  int Next(RarEntry& out);

  RarKind Kind() const { return kind_; }
  // 0 no comment; 1 a stored comment is in Comment(); ERAR_UNKNOWN_FORMAT when
  // the comment is compressed.
  int CommentState() const { return comment_state_; }
  const std::wstring& Comment() const { return comment_; }
  bool HeadersEncrypted() const { return headers_encrypted_; }
  uint64_t SignatureOffset() const { return signature_offset_; }

 private:
  struct Block {
    int status = 0;           // 0, or an ERAR_ code
    uint32_t type = 0;
    uint64_t next = 0;        // offset of the following block
    std::vector<uint8_t> header;  // the whole header
    uint64_t data_offset = 0;
    uint64_t data_size = 0;
  };
  Block ReadBlock4(uint64_t offset);
  Block ReadBlock5(uint64_t offset);
  int FileEntry4(const Block& b, RarEntry& out, std::string* sub_name);
  int FileEntry5(const Block& b, RarEntry& out, std::string* sub_name);
  void TakeComment(const RarEntry& e);

  ReadAt read_;
  uint64_t file_size_;
  RarKind kind_ = RarKind::kNone;
  uint64_t signature_offset_ = 0;
  uint64_t pos_ = 0;
  bool ended_ = false;
  int comment_state_ = 0;
  std::wstring comment_;
  bool headers_encrypted_ = false;
};

// Decodes the RAR 1.5-4 Unicode name field (the bytes after the NUL of a name
// stored with its Unicode form); ansi is the part before the NUL.
std::wstring DecodeUnicodeName4(const std::string& ansi, const uint8_t* enc, size_t enc_size);

}  // namespace basRarFormat
