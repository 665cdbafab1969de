/*
 * Walks the headers of a RAR 4 or RAR 5 archive through a read callback, without unpacking
 * anything. Open finds the signature, checks the archive header, picks up a stored comment and
 * leaves pos_ at the first block that is not a service block. Next then takes one block at a time
 * and turns file blocks into RarEntry records. ReadBlock4 and ReadBlock5 check a header and work
 * out where the next block starts; FileEntry4 and FileEntry5 parse the header bytes they kept.
 * Open must succeed before Next, since it sets kind_ and pos_.
 */
#include "readers/rar/rar_format.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_view.h"
#include "foundation/ole_date.h"
#include "foundation/text_codec.h"
#include "readers/codecs/crc32.h"
#include "readers/rar/unrar_api.h"

namespace basRarFormat {
namespace {

using namespace unrar_api;

constexpr uint8_t kSignature4[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint8_t kSignature5[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
constexpr uint64_t kSignatureSearch = 1 << 20;  // self-extracting stubs sit before it
constexpr uint64_t kMaxHeader5 = 2 << 20;       // RAR 5 limits a header to 2 MiB
constexpr size_t kMaxComment = 64 * 1024;

// RAR 1.5-4 block types.
constexpr uint8_t kMainHead4 = 0x73;
constexpr uint8_t kFileHead4 = 0x74;
constexpr uint8_t kSubHead4 = 0x7A;
constexpr uint8_t kEndHead4 = 0x7B;
// RAR 5 header types.
constexpr uint64_t kMainHead5 = 1;
constexpr uint64_t kFileHead5 = 2;
constexpr uint64_t kServiceHead5 = 3;
constexpr uint64_t kCryptHead5 = 4;
constexpr uint64_t kEndHead5 = 5;

// Update works on the raw register, so the all-ones start and the final inversion that CRC-32
// needs are both done here.
uint32_t Crc32(const uint8_t* p, size_t n) { return ~crc32_detail::Update(0xFFFFFFFFu, p, n); }

// A variable-length integer of RAR 5: 7 bits a byte, low bits first.
bool ReadVint(SpanReader& r, uint64_t& v) {
  v = 0;
  // Ten bytes at most: nine give 63 bits and the tenth may add only bit 63. For example 0x85 0x01
  // gives 5 + (1 << 7) = 133. A tenth byte that still asks for more is refused.
  for (int shift = 0; shift < 70; shift += 7) {
    const uint8_t b = r.U8();
    if (r.failed()) return false;
    if (shift == 63 && (b & 0x7E)) return false;  // more than 64 bits
    v |= static_cast<uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

std::wstring NormaliseSeparators(std::wstring name) {
  std::replace(name.begin(), name.end(), L'/', L'\\');
  return name;
}

// Seconds since 1970 (UTC) as an MS-DOS date and time; 0 outside 1980-2107.
uint32_t DosTimeFromUnix(uint32_t t) {
  const int64_t days = t / 86400;
  const uint32_t secs = t % 86400;
  int year = 0, month = 0, day = 0;
  oledate::CivilFromDays(days, year, month, day);
  if (year < 1980 || year > 2107) return 0;
  const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  // Seconds are stored halved, so an odd second is lost: 13:45:30 becomes (13 << 11) | (45 << 5) |
  // 15 = 0x6DAF.
  const uint32_t time = ((secs / 3600) << 11) | (((secs / 60) % 60) << 5) | ((secs % 60) / 2);
  return (date << 16) | time;
}

// Well-formed UTF-8 (shortest forms, no surrogates).
bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    // The lead byte gives the sequence length, 0 for a byte that cannot lead. Checking i + n here
    // is what allows the reads of s[i + 1] and beyond below.
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size() || (n == 2 && b < 0xC2)) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    if (n == 3) {
      const uint8_t c = static_cast<uint8_t>(s[i + 1]);
      // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one from 0xA0 up
      // would encode a surrogate.
      if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c >= 0xA0)) return false;
    }
    if (n == 4) {
      const uint8_t c = static_cast<uint8_t>(s[i + 1]);
      // The same for four bytes: 0xF0 with a low second byte is overlong, and 0xF4 with 0x90 or
      // more lies past U+10FFFF.
      if (b > 0xF4 || (b == 0xF0 && c < 0x90) || (b == 0xF4 && c >= 0x90)) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

// Expands the packed Unicode form of a RAR 4 name. The first byte is a shared high byte; then each
// flag byte holds four 2-bit codes, top bits first, that say how the next characters are stored.
// For example 04 40 1F has high byte 4 and first code 1, giving 0x041F. Input that ends early
// returns the characters decoded so far, and empty input an empty name.
std::wstring DecodeUnicodeName4(const std::string& ansi, const uint8_t* enc, size_t enc_size) {
  constexpr size_t kMaxChars = kNameBytes;
  std::wstring out;
  if (enc_size == 0) return out;
  size_t pos = 0;
  const uint32_t high = enc[pos++];
  uint32_t flags = 0;
  int flag_bits = 0;
  while (pos < enc_size && out.size() < kMaxChars) {
    if (flag_bits == 0) {
      flags = enc[pos++];
      flag_bits = 8;
    }
    switch (flags >> 6) {
      case 0:
        if (pos >= enc_size) return out;
        out.push_back(static_cast<wchar_t>(enc[pos++]));
        break;
      case 1:
        if (pos >= enc_size) return out;
        out.push_back(static_cast<wchar_t>(enc[pos++] | (high << 8)));
        break;
      case 2:
        if (pos + 1 >= enc_size) return out;
        out.push_back(static_cast<wchar_t>(enc[pos] | (enc[pos + 1] << 8)));
        pos += 2;
        break;
      default: {
        if (pos >= enc_size) return out;
        uint32_t length = enc[pos++];
        // Code 3 copies a run from the ANSI name, starting at the index the output has reached.
        // Both 0x03 and 0x83 mean five characters, but 0x83 is followed by a correction added to
        // each low byte, and its characters take the shared high byte.
        if (length & 0x80) {
          if (pos >= enc_size) return out;
          const uint8_t correction = enc[pos++];
          for (length = (length & 0x7F) + 2; length > 0 && out.size() < kMaxChars; --length) {
            if (out.size() >= ansi.size()) return out;
            const uint8_t a = static_cast<uint8_t>(ansi[out.size()]);
            out.push_back(static_cast<wchar_t>(((a + correction) & 0xFF) | (high << 8)));
          }
        } else {
          for (length += 2; length > 0 && out.size() < kMaxChars; --length) {
            if (out.size() >= ansi.size()) return out;
            out.push_back(static_cast<wchar_t>(static_cast<uint8_t>(ansi[out.size()])));
          }
        }
        break;
      }
    }
    // The mask drops the code just used; without it flags >> 6 would no longer be a value from 0
    // to 3.
    flags = (flags << 2) & 0xFF;
    flag_bits -= 2;
  }
  return out;
}

// The returned function keeps only the pointer, so the buffer must outlive it. Reads past the end
// come back short or empty, which the walker detects by size.
ReadAt ReadFromMemory(const uint8_t* data, size_t size) {
  return [data, size](uint64_t offset, size_t length) {
    if (offset >= size) return std::vector<uint8_t>{};
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, size - offset));
    return std::vector<uint8_t>(data + offset, data + offset + n);
  };
}

RarHeaderWalker::RarHeaderWalker(ReadAt read, uint64_t file_size)
    : read_(std::move(read)), file_size_(file_size) {}

// Resets the walking state first, so a second call starts again from the front. Returns 0 or an
// ERAR code.
int RarHeaderWalker::Open() {
  kind_ = RarKind::kNone;
  ended_ = false;
  solid_archive_ = false;
  volume_ = false;
  comment_state_ = 0;
  comment_.clear();
  headers_encrypted_ = false;
  // The extra 8 bytes let a signature that begins right at the search limit still be seen whole.
  const std::vector<uint8_t> head =
      read_(0, static_cast<size_t>(std::min<uint64_t>(file_size_, kSignatureSearch + 8)));
  size_t found = head.size();
  for (size_t i = 0; i + sizeof(kSignature4) <= head.size(); ++i) {
    if (head[i] != 0x52) continue;
    if (i + sizeof(kSignature5) <= head.size() &&
        std::memcmp(&head[i], kSignature5, sizeof(kSignature5)) == 0) {
      kind_ = RarKind::kRar5;
      pos_ = i + sizeof(kSignature5);
      found = i;
      break;
    }
    if (std::memcmp(&head[i], kSignature4, sizeof(kSignature4)) == 0) {
      kind_ = RarKind::kRar4;
      pos_ = i + sizeof(kSignature4);
      found = i;
      break;
    }
  }
  if (kind_ == RarKind::kNone) return ERAR_BAD_ARCHIVE;
  signature_offset_ = found;

  // The archive header comes first.
  Block main = kind_ == RarKind::kRar4 ? ReadBlock4(pos_) : ReadBlock5(pos_);
  // A file that stops right after its signature has no archive header, so it counts as bad rather
  // than as an empty archive.
  if (main.status == ERAR_END_ARCHIVE) return ERAR_BAD_ARCHIVE;
  if (main.status != 0) return main.status;
  if (kind_ == RarKind::kRar5 && main.type == kCryptHead5) {
    headers_encrypted_ = true;
    return ERAR_UNKNOWN_FORMAT;  // every later header needs the password's key
  }
  if ((kind_ == RarKind::kRar4 && main.type != kMainHead4) ||
      (kind_ == RarKind::kRar5 && main.type != kMainHead5))
    return ERAR_BAD_ARCHIVE;
  if (kind_ == RarKind::kRar4) {
    const uint16_t flags = ByteView(main.header).U16(3).value_or(0);
    if (flags & 0x0080) {
      headers_encrypted_ = true;
      return ERAR_UNKNOWN_FORMAT;
    }
    solid_archive_ = flags & 0x0008;
    volume_ = flags & 0x0001;
  } else {
    SpanReader h(ByteView(main.header), 4);
    uint64_t size = 0, type = 0, flags = 0, extra = 0, data = 0, arc_flags = 0;
    // The extra and data sizes are present only when their flag bits are set, and must be consumed
    // to reach the archive flags. If a field cannot be read, both properties stay false.
    if (ReadVint(h, size) && ReadVint(h, type) && ReadVint(h, flags) &&
        (!(flags & 1) || ReadVint(h, extra)) && (!(flags & 2) || ReadVint(h, data)) &&
        ReadVint(h, arc_flags)) {
      solid_archive_ = arc_flags & 0x0004;
      volume_ = arc_flags & 0x0001;
    }
  }
  pos_ = main.next;

  // A comment is kept in a service block right after the archive header.
  for (;;) {
    // A block that cannot be read only ends this loop. pos_ still points at it, so Next reads it
    // again and reports its status.
    Block b = kind_ == RarKind::kRar4 ? ReadBlock4(pos_) : ReadBlock5(pos_);
    if (b.status != 0) break;
    const bool service = kind_ == RarKind::kRar4 ? b.type == kSubHead4 : b.type == kServiceHead5;
    if (!service) break;
    RarEntry e;
    std::string sub_name;
    const int rc =
        kind_ == RarKind::kRar4 ? FileEntry4(b, e, &sub_name) : FileEntry5(b, e, &sub_name);
    if (rc != 0) break;
    pos_ = b.next;
    // TakeComment sets the state on failure too, so only the first CMT block counts.
    if (sub_name == "CMT" && comment_state_ == 0) TakeComment(e);
  }
  return 0;
}

void RarHeaderWalker::TakeComment(const RarEntry& e) {
  // With no unpacking here, only a stored, unencrypted comment that lies whole in this volume can
  // be taken from its raw bytes.
  if (e.method != 0 || e.encrypted || e.split_after) {
    comment_state_ = ERAR_UNKNOWN_FORMAT;
    return;
  }
  // The cap bounds the read whatever size the header declares; a longer comment is cut.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(e.packed_size, kMaxComment));
  const std::vector<uint8_t> bytes = read_(e.data_offset, n);
  const std::string raw(bytes.begin(), bytes.end());
  comment_ = kind_ == RarKind::kRar5 ? text::FromUtf8(raw) : text::FromAnsi(raw);
  comment_state_ = 1;
}

RarHeaderWalker::Block RarHeaderWalker::ReadBlock4(uint64_t offset) {
  Block b;
  if (offset >= file_size_) {
    // Archives of early versions may end without an end block.
    b.status = offset == file_size_ ? ERAR_END_ARCHIVE : ERAR_BAD_ARCHIVE;
    return b;
  }
  // The fixed 7 bytes are read first because they hold the full header size. The header is then
  // read again from its start, so field offsets count from the checksum.
  const std::vector<uint8_t> base = read_(offset, 7);
  ByteView v(base);
  if (base.size() < 7) {
    b.status = ERAR_BAD_ARCHIVE;
    return b;
  }
  const uint16_t crc = *v.U16(0);
  b.type = *v.U8(2);
  const uint16_t flags = *v.U16(3);
  const uint16_t size = *v.U16(5);
  if (size < 7) {
    b.status = ERAR_BAD_ARCHIVE;
    return b;
  }
  b.header = read_(offset, size);
  if (b.header.size() < size) {
    b.status = ERAR_BAD_ARCHIVE;
    return b;
  }
  ByteView h(b.header);
  uint64_t data_size = 0;
  if (b.type == kFileHead4 || b.type == kSubHead4) {
    // FileEntry4 reads its fixed fields up to byte 31 without checking, and relies on this
    // minimum.
    if (size < 32) {
      b.status = ERAR_BAD_ARCHIVE;
      return b;
    }
    data_size = *h.U32(7);
    // Flag 0x0100 adds the high halves of the sizes: packed at 32, unpacked at 36. A low half of
    // 16 and a high half of 1 make 4 GiB + 16.
    if (flags & 0x0100) {
      auto high = h.U32(32);
      if (!high) {
        b.status = ERAR_BAD_ARCHIVE;
        return b;
      }
      data_size |= static_cast<uint64_t>(*high) << 32;
    }
  } else if (flags & 0x8000) {
    auto add = h.U32(7);
    if (!add) {
      b.status = ERAR_BAD_ARCHIVE;
      return b;
    }
    data_size = *add;
  }
  // Header checksums: the low 16 bits of the CRC-32 of the header after its
  // checksum field. Early archive headers checked only their first 13 bytes.
  if (b.type == kFileHead4 || b.type == kSubHead4 || b.type == kMainHead4) {
    const uint16_t full = static_cast<uint16_t>(Crc32(&b.header[2], size - 2));
    // The short form covers 11 bytes from offset 2, which ends at byte 13.
    const bool ok = full == crc || (b.type == kMainHead4 && size > 13 &&
                                    static_cast<uint16_t>(Crc32(&b.header[2], 11)) == crc);
    if (!ok) {
      b.status = ERAR_BAD_DATA;
      return b;
    }
  }
  b.data_offset = offset + size;
  b.data_size = data_size;
  // Keeps next from wrapping round to an earlier block. Data running past the end of the file is
  // not refused here: the following read starts beyond file_size_ and gives ERAR_BAD_ARCHIVE.
  if (data_size > UINT64_MAX - b.data_offset) {
    b.status = ERAR_BAD_ARCHIVE;
    return b;
  }
  b.next = b.data_offset + data_size;
  return b;
}

RarHeaderWalker::Block RarHeaderWalker::ReadBlock5(uint64_t offset) {
  Block b;
  if (offset >= file_size_) {
    b.status = offset == file_size_ ? ERAR_END_ARCHIVE : ERAR_BAD_ARCHIVE;
    return b;
  }
  // Four checksum bytes and at most three of the size field. Three bytes hold values up to
  // 2097151, so a size field that needs a fourth byte fails in ReadVint.
  const std::vector<uint8_t> base = read_(offset, 7);
  SpanReader r(ByteView(base), 4);
  uint64_t header_size = 0;
  if (base.size() < 5 || !ReadVint(r, header_size) || header_size == 0 ||
      header_size > kMaxHeader5) {
    b.status = ERAR_BAD_ARCHIVE;
    return b;
  }
  // The declared size counts from after the size field itself: a one-byte field saying 10 makes 4
  // + 1 + 10 = 15 bytes in total.
  const uint64_t total = r.pos() + header_size;
  b.header = read_(offset, static_cast<size_t>(total));
  if (b.header.size() < total) {
    b.status = ERAR_BAD_ARCHIVE;
    return b;
  }
  const uint32_t crc = *ByteView(b.header).U32(0);
  // The checksum covers everything after itself, the size field included.
  if (Crc32(&b.header[4], static_cast<size_t>(total - 4)) != crc) {
    b.status = ERAR_BAD_DATA;
    return b;
  }
  SpanReader h(ByteView(b.header), r.pos());
  uint64_t type = 0, flags = 0, extra = 0, data = 0;
  if (!ReadVint(h, type) || !ReadVint(h, flags) || ((flags & 1) && !ReadVint(h, extra)) ||
      ((flags & 2) && !ReadVint(h, data))) {
    b.status = ERAR_BAD_ARCHIVE;
    return b;
  }
  b.type = static_cast<uint32_t>(type);
  b.data_offset = offset + total;
  b.data_size = data;
  if (data > UINT64_MAX - b.data_offset) {
    b.status = ERAR_BAD_ARCHIVE;
    return b;
  }
  b.next = b.data_offset + data;
  return b;
}

int RarHeaderWalker::FileEntry4(const Block& b, RarEntry& e, std::string* sub_name) {
  ByteView h(b.header);
  const uint16_t flags = *h.U16(3);
  e = RarEntry{};
  e.version = 4;
  e.packed_size = b.data_size;
  e.data_offset = b.data_offset;
  uint64_t unp = *h.U32(11);
  e.host_os = *h.U8(15);
  e.crc = *h.U32(16);
  e.has_crc = true;
  e.dos_time = *h.U32(20);
  e.unpack_version = *h.U8(24);
  const uint8_t method = *h.U8(25);
  // Methods 0x30 to 0x35 become 0 to 5, so 0x33 gives 3; other values become 0xFF.
  e.method = method >= 0x30 && method <= 0x35 ? method - 0x30u : 0xFFu;
  const uint16_t name_size = *h.U16(26);
  e.attributes = *h.U32(28);
  uint64_t name_at = 32;
  if (flags & 0x0100) {
    auto high = h.U32(36);
    if (!high) return ERAR_BAD_ARCHIVE;
    unp |= static_cast<uint64_t>(*high) << 32;
    name_at = 40;
  }
  e.unpacked_size = unp;
  const uint8_t* name = h.Need(name_at, name_size);
  if (!name) return ERAR_BAD_ARCHIVE;
  const std::string raw(reinterpret_cast<const char*>(name), name_size);
  if (sub_name) *sub_name = raw;
  if (flags & 0x0200) {
    const size_t nul = raw.find('\0');
    // With flag 0x0200 the field holds the ANSI name, a zero byte and the packed Unicode form.
    // Without a zero byte the whole field is UTF-8. If the packed form yields nothing, the ANSI
    // part is used.
    if (nul == std::string::npos) {
      e.name = text::FromUtf8(raw);
    } else {
      const std::string ansi = raw.substr(0, nul);
      e.name = DecodeUnicodeName4(ansi, name + nul + 1, name_size - nul - 1);
      if (e.name.empty()) e.name = text::FromAnsi(ansi);
    }
  } else {
    // The archiver on Unix stores names in the system's encoding, UTF-8 today.
    const std::string plain = raw.substr(0, raw.find('\0'));
    e.name = e.host_os == 3 && IsUtf8(plain) ? text::FromUtf8(plain) : text::FromAnsi(plain);
  }
  e.name = NormaliseSeparators(e.name);
  e.split_before = flags & 0x01;
  e.split_after = flags & 0x02;
  e.encrypted = flags & 0x04;
  e.solid = flags & 0x10;
  // These three bits form one field, and only all of them set together marks a directory.
  e.directory = (flags & 0xE0) == 0xE0;
  return 0;
}

int RarHeaderWalker::FileEntry5(const Block& b, RarEntry& e, std::string* sub_name) {
  e = RarEntry{};
  e.version = 5;
  e.packed_size = b.data_size;
  e.data_offset = b.data_offset;
  ByteView view(b.header);
  SpanReader h(view, 4);
  uint64_t header_size = 0, type = 0, flags = 0, extra = 0, data = 0;
  // ReadBlock5 has already parsed this field from the same bytes, so the result needs no check.
  // header_end equals the length of b.header.
  ReadVint(h, header_size);
  const uint64_t header_end = h.pos() + header_size;
  if (!ReadVint(h, type) || !ReadVint(h, flags) || ((flags & 1) && !ReadVint(h, extra)) ||
      ((flags & 2) && !ReadVint(h, data)))
    return ERAR_BAD_ARCHIVE;
  // Keeps header_end - extra, used twice below, from wrapping below zero.
  if (extra > header_end) return ERAR_BAD_ARCHIVE;
  uint64_t file_flags = 0, unp = 0, attrs = 0, comp = 0, host = 0, name_len = 0;
  if (!ReadVint(h, file_flags) || !ReadVint(h, unp) || !ReadVint(h, attrs)) return ERAR_BAD_ARCHIVE;
  if (file_flags & 0x02) e.dos_time = DosTimeFromUnix(h.U32());
  if (file_flags & 0x04) {
    e.crc = h.U32();
    e.has_crc = true;
  }
  if (!ReadVint(h, comp) || !ReadVint(h, host) || !ReadVint(h, name_len)) return ERAR_BAD_ARCHIVE;
  const uint8_t* name = h.Bytes(name_len);
  // The name must end before the extra area, which fills the last extra bytes of the header.
  if (!name || h.pos() > header_end - extra) return ERAR_BAD_ARCHIVE;
  const std::string raw(reinterpret_cast<const char*>(name), static_cast<size_t>(name_len));
  if (sub_name) *sub_name = raw;
  e.name = NormaliseSeparators(text::FromUtf8(raw.substr(0, raw.find('\0'))));
  // Unknown unpacked size: only the packed size is known.
  e.unpacked_size = (file_flags & 0x08) ? b.data_size : unp;
  e.attributes = static_cast<uint32_t>(attrs);
  e.host_os = static_cast<uint32_t>(host);
  // The compression field packs the version in bits 0-5, solid in bit 6, the method in bits 7-9
  // and the dictionary in bits 10-13. For example 0x1580 gives method 3 and dictionary_bits 5.
  e.method = static_cast<uint32_t>((comp >> 7) & 7);
  e.compression_info = comp;
  e.unpack_version = static_cast<uint32_t>(comp & 0x3F);
  e.dictionary_bits = static_cast<uint32_t>((comp >> 10) & 0xF);
  e.solid = comp & 0x40;
  e.directory = file_flags & 0x01;
  e.split_before = flags & 0x08;
  e.split_after = flags & 0x10;
  // Extra records: size, type, body. Type 1 is the entry's encryption record.
  SpanReader x(view, header_end - extra);
  while (x.pos() < header_end) {
    uint64_t rec_size = 0, rec_type = 0;
    // A record with size zero or one reaching past the header stops the walk, but the entry keeps
    // what earlier records gave and is still returned.
    if (!ReadVint(x, rec_size) || rec_size == 0 || rec_size > header_end - x.pos()) break;
    const uint64_t rec_end = x.pos() + rec_size;
    if (!ReadVint(x, rec_type)) break;
    if (rec_type == 1) e.encrypted = true;
    uint64_t link = 0;
    if (rec_type == 5 && ReadVint(x, link)) e.redirection = static_cast<uint32_t>(link);
    uint64_t hash_type = 0;
    // Type 2 is a hash of the unpacked data; hash type 0 is BLAKE2sp.
    if (rec_type == 2 && ReadVint(x, hash_type) && hash_type == 0 && x.pos() + 32 <= rec_end) {
      if (const uint8_t* hash = x.Bytes(32)) {
        std::memcpy(e.blake2, hash, 32);
        e.has_blake2 = true;
      }
    }
    // Starting a new reader at the record's end skips unknown types and unread body bytes, however
    // far the parsing above got.
    x = SpanReader(view, rec_end);
  }
  return 0;
}

// Returns 0 with out filled for the next file block, passing over other block types. Once the end
// or an error has been reported, ended_ makes every later call return ERAR_END_ARCHIVE until Open
// runs again.
int RarHeaderWalker::Next(RarEntry& out) {
  while (!ended_) {
    Block b = kind_ == RarKind::kRar4 ? ReadBlock4(pos_) : ReadBlock5(pos_);
    if (b.status != 0) {
      ended_ = true;
      return b.status;
    }
    // Moves past the packed data without reading it, before the entry is parsed.
    pos_ = b.next;
    if (kind_ == RarKind::kRar4) {
      if (b.type == kEndHead4) break;
      if (b.type == kFileHead4) {
        const int rc = FileEntry4(b, out, nullptr);
        if (rc != 0) ended_ = true;
        return rc;
      }
    } else {
      if (b.type == kEndHead5) break;
      if (b.type == kFileHead5) {
        const int rc = FileEntry5(b, out, nullptr);
        if (rc != 0) ended_ = true;
        return rc;
      }
    }
  }
  ended_ = true;
  return ERAR_END_ARCHIVE;
}

}  // namespace basRarFormat
