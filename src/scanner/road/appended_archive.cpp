#include "scanner/road/appended_archive.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "detection/file_type.h"
#include "foundation/byte_view.h"
#include "readers/codecs/crc32.h"

namespace basAppendedArchive {
namespace {

constexpr uint8_t kRarMarker[] = {'R', 'a', 'r', '!', 0x1A, 0x07};
constexpr uint8_t kCabMarker[] = {'M', 'S', 'C', 'F'};
constexpr size_t kLongestMarker = 8;  // the RAR 5 marker with its version bytes
// The stretch is searched in pieces this large.
constexpr size_t kSearchChunk = size_t{1} << 20;
// Candidates whose header is checked at most: bytes that only look like a
// marker, again and again, cost one small read each and then no more.
constexpr int kMaxCandidates = 256;
// How much of a program's start holds its headers at most.
constexpr uint64_t kMaxHeaderSpan = uint64_t{4} << 20;

std::vector<uint8_t> ReadSome(const ReadAtFn& read, uint64_t at, size_t n) {
  std::vector<uint8_t> out(n);
  out.resize(read(at, out.data(), n));
  return out;
}

uint32_t Crc(const uint8_t* data, size_t n) { return ~crc32_detail::Update(0xFFFFFFFFu, data, n); }

// A program's own bytes end with its last section's raw data; a certificate
// table at the very end belongs to it too. Unparsable headers leave the
// whole file unexplained.
Stretch ProgramStretch(uint64_t length, const ReadAtFn& read) {
  const Stretch whole{0, length};
  const std::vector<uint8_t> dos = ReadSome(read, 0, 64);
  ByteView d(dos);
  if (dos.size() < 64 || dos[0] != 'M' || dos[1] != 'Z') return whole;
  const uint64_t nt = *d.U32(60);
  if (nt + 24 > std::min(length, kMaxHeaderSpan)) return whole;
  const std::vector<uint8_t> fh = ReadSome(read, nt, 24);
  ByteView f(fh);
  if (fh.size() < 24 || *f.U32(0) != 0x00004550) return whole;
  const uint32_t sections = *f.U16(6), optional = *f.U16(20);
  const uint64_t table = nt + 24 + optional, span = 40ull * sections;
  if (sections == 0 || table + span > std::min(length, kMaxHeaderSpan)) return whole;
  const std::vector<uint8_t> opt = ReadSome(read, nt + 24, optional);
  const std::vector<uint8_t> sec = ReadSome(read, table, static_cast<size_t>(span));
  if (opt.size() < optional || sec.size() < span) return whole;
  ByteView o(opt), s(sec);
  uint64_t end = table + span;
  for (uint32_t i = 0; i < sections; ++i) {
    const uint64_t size = *s.U32(40ull * i + 16), at = *s.U32(40ull * i + 20);
    if (size > 0 && at > 0) end = std::max(end, at + size);
  }
  uint64_t to = length;
  // The certificate table (directory 4) is addressed by file offset.
  const uint16_t magic = o.U16(0).value_or(0);
  const uint64_t dirs = magic == 0x20B ? 112 : 96;
  if (auto cert_at = o.U32(dirs + 32), cert_size = o.U32(dirs + 36);
      cert_at && cert_size && *cert_size > 0 && *cert_at >= end &&
      uint64_t{*cert_at} + *cert_size == length)
    to = *cert_at;
  return {std::min(end, to), to};
}

bool EndsWith(const ReadAtFn& read, uint64_t length, std::string_view tail) {
  if (length < tail.size()) return false;
  const std::vector<uint8_t> b = ReadSome(read, length - tail.size(), tail.size());
  return b.size() == tail.size() && std::memcmp(b.data(), tail.data(), tail.size()) == 0;
}

// True when the file ends where its format says it ends.
bool EndsAsItsFormat(int32_t type, uint64_t length, const ReadAtFn& read) {
  using namespace std::string_view_literals;
  switch (type) {
    case kFileTypeJPEG:
      return EndsWith(read, length, "\xFF\xD9"sv);
    case kFileTypePNG:
      return EndsWith(read, length, "IEND\xAE\x42\x60\x82"sv);
    case kFileTypeGIF:
      return EndsWith(read, length, ";"sv);
    case kFileTypeMPEG:
      return EndsWith(read, length, "\x00\x00\x01\xB9"sv);
    case kFileTypeBMP: {
      const std::vector<uint8_t> h = ReadSome(read, 0, 6);
      return h.size() == 6 && ByteView(h).U32(2) == length;
    }
    case kFileTypeWave: {
      // RIFF and RIFX state the size of what follows their first 8 bytes
      // (a chunk of odd size is padded by one byte).
      const std::vector<uint8_t> h = ReadSome(read, 0, 8);
      if (h.size() < 8) return false;
      ByteView v(h);
      const uint64_t body = h[3] == 'X' ? *v.U32BE(4) : *v.U32(4);
      return body + 8 == length || body + 9 == length;
    }
    case kFileTypePDF: {
      // "%%EOF", then line ends and blanks only.
      constexpr uint64_t kTail = 1024;
      const uint64_t at = length > kTail ? length - kTail : 0;
      const std::vector<uint8_t> t = ReadSome(read, at, static_cast<size_t>(length - at));
      const std::string_view text(reinterpret_cast<const char*>(t.data()), t.size());
      const size_t eof = text.rfind("%%EOF");
      return eof != std::string_view::npos &&
             text.find_first_not_of(" \t\r\n\f"sv, eof + 5) == std::string_view::npos;
    }
    case kFileTypeOgg: {
      // The last page, found in the tail, runs to the end.
      constexpr uint64_t kTail = 65536 + 282;
      const uint64_t at = length > kTail ? length - kTail : 0;
      const std::vector<uint8_t> t = ReadSome(read, at, static_cast<size_t>(length - at));
      const std::string_view text(reinterpret_cast<const char*>(t.data()), t.size());
      for (size_t p = text.rfind("OggS"); p != std::string_view::npos;
           p = p == 0 ? std::string_view::npos : text.rfind("OggS", p - 1)) {
        ByteView v(t);
        const auto segments = v.U8(p + 26);
        if (!segments || !v.Fits(p + 27, *segments)) continue;
        uint64_t end = p + 27 + *segments;
        for (uint8_t k = 0; k < *segments; ++k) end += t[p + 27 + k];
        return at + end == length;
      }
      return false;
    }
    case kFileTypeWindowsMedia: {
      // The file properties object of the header states the file's size.
      constexpr uint8_t kFileProperties[] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                             0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
      const std::vector<uint8_t> h = ReadSome(read, 0, 64 * 1024);
      ByteView v(h);
      for (uint64_t p = 30; v.Fits(p, 24);) {
        const uint64_t size = *v.U64(p + 16);
        if (std::memcmp(h.data() + p, kFileProperties, 16) == 0) return v.U64(p + 40) == length;
        if (size < 24) break;
        p += size;
      }
      return false;
    }
  }
  return false;
}

bool RarAt(uint64_t p, uint64_t to, const ReadAtFn& read) {
  const std::vector<uint8_t> m = ReadSome(read, p, 8 + 4 + 3);
  ByteView v(m);
  if (m.size() < 8 || std::memcmp(m.data(), kRarMarker, sizeof kRarMarker) != 0) return false;
  if (m[6] == 0x00) {
    // RAR 1.5-4: the archive header (type 0x73) with its 16-bit checksum.
    const std::vector<uint8_t> h = ReadSome(read, p + 7, 7);
    ByteView hv(h);
    if (h.size() < 7 || h[2] != 0x73) return false;
    const uint16_t size = *hv.U16(5);
    if (size < 7 || p + 7 + size > to) return false;
    const std::vector<uint8_t> whole = ReadSome(read, p + 7, size);
    return whole.size() == size && (Crc(whole.data() + 2, size - 2) & 0xFFFF) == *hv.U16(0);
  }
  if (m[6] != 0x01 || m[7] != 0x00 || m.size() < 15) return false;
  // RAR 5: the checksum, the header's size as a variable-length number, then
  // the header, whose type is the archive header (1) or its encryption (4).
  uint64_t size = 0;
  size_t n = 0;
  for (int shift = 0; n < 3; shift += 7) {
    const uint8_t b = m[12 + n++];
    size |= uint64_t{b & 0x7Fu} << shift;
    if (!(b & 0x80)) break;
    if (n == 3) return false;
  }
  if (size == 0 || p + 12 + n + size > to || size > 65536) return false;
  const std::vector<uint8_t> h = ReadSome(read, p + 12, n + static_cast<size_t>(size));
  if (h.size() != n + size || (h[n] != 1 && h[n] != 4)) return false;
  return Crc(h.data(), h.size()) == *v.U32(8);
}

bool CabinetAt(uint64_t p, uint64_t to, const ReadAtFn& read) {
  const std::vector<uint8_t> h = ReadSome(read, p, 36);
  ByteView v(h);
  if (h.size() < 36 || std::memcmp(h.data(), kCabMarker, sizeof kCabMarker) != 0) return false;
  const uint32_t size = *v.U32(8);
  return *v.U32(4) == 0 && p + size == to && *v.U32(12) == 0 && *v.U32(16) >= 36 &&
         *v.U32(16) < size && *v.U32(20) == 0 && h[24] == 3 && h[25] == 1 && *v.U16(26) >= 1 &&
         *v.U16(28) >= 1;
}

}  // namespace

std::optional<Stretch> UnexplainedStretch(int32_t fileType, uint64_t length, const ReadAtFn& read) {
  if (length == 0) return std::nullopt;
  Stretch s{0, length};
  if (fileType == kFileTypePE)
    s = ProgramStretch(length, read);
  else if (EndsAsItsFormat(fileType, length, read))
    return std::nullopt;
  if (s.from >= s.to) return std::nullopt;
  return s;
}

std::optional<Found> FindArchive(const Stretch& stretch, const ReadAtFn& read) {
  int candidates = 0;
  std::vector<uint8_t> chunk;
  for (uint64_t at = stretch.from; at < stretch.to;) {
    const size_t want =
        static_cast<size_t>(std::min<uint64_t>(kSearchChunk + kLongestMarker, stretch.to - at));
    chunk.resize(want);
    chunk.resize(read(at, chunk.data(), want));
    if (chunk.empty()) break;
    // Markers that start in this piece; the last few bytes overlap the next.
    const size_t starts = chunk.size() == want && at + want < stretch.to
                              ? chunk.size() - kLongestMarker
                              : chunk.size();
    const uint8_t* const base = chunk.data();
    const uint8_t* const end = base + starts;
    // 'R' and 'M' begin the two markers; each is looked for once per step.
    auto find = [end](const uint8_t* from, uint8_t c) {
      return from < end ? static_cast<const uint8_t*>(std::memchr(from, c, end - from)) : nullptr;
    };
    const uint8_t* r = find(base, 'R');
    const uint8_t* m = find(base, 'M');
    while (r || m) {
      const uint8_t* next = !r ? m : !m ? r : std::min(r, m);
      const size_t i = static_cast<size_t>(next - base), left = chunk.size() - i;
      const bool rar = next == r && left >= sizeof kRarMarker &&
                       std::memcmp(next, kRarMarker, sizeof kRarMarker) == 0;
      const bool cab = next == m && left >= sizeof kCabMarker &&
                       std::memcmp(next, kCabMarker, sizeof kCabMarker) == 0;
      if (next == r) r = find(r + 1, 'R');
      if (next == m) m = find(m + 1, 'M');
      if (!rar && !cab) continue;
      if (++candidates > kMaxCandidates) return std::nullopt;
      const uint64_t p = at + i;
      if (rar && RarAt(p, stretch.to, read)) return Found{kFileTypeRar, p};
      if (cab && CabinetAt(p, stretch.to, read)) return Found{kFileTypeCab, p};
    }
    if (chunk.size() < want) break;
    at += starts;
  }
  return std::nullopt;
}

}  // namespace basAppendedArchive
