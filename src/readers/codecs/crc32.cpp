#include "readers/codecs/crc32.h"

#include <array>
#include <cstring>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"

namespace crc32_detail {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;
constexpr int kSlices = 16;

// Table k maps a byte to its CRC after k further zero bytes, so 16 input bytes
// are folded per step instead of one (results are those of the one-table loop).
struct Tables {
  std::array<std::array<uint32_t, 256>, kSlices> t{};
  constexpr Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i) {
      for (int s = 1; s < kSlices; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
  }
};

constexpr Tables kTables;

inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

uint32_t TableEntry(uint8_t index) { return kTables.t[0][index]; }

uint32_t Update(uint32_t reg, const uint8_t* data, size_t n) {
  const auto& t = kTables.t;
  while (n >= 16) {
    uint32_t a = Load32(data) ^ reg;
    uint32_t b = Load32(data + 4);
    uint32_t c = Load32(data + 8);
    uint32_t d = Load32(data + 12);
    reg = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
          t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
          t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
          t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    data += 16;
    n -= 16;
  }
  while (n--) reg = (reg >> 8) ^ t[0][(reg ^ *data++) & 0xFF];
  return reg;
}

}  // namespace crc32_detail

namespace {
// Chunk of the file CRC; a remainder of up to one byte more is read whole.
constexpr uint64_t kFileChunk = 5000000;
}  // namespace

cCRC32::cCRC32() = default;

void cCRC32::SetCalcCRC32Byte(uint8_t byte) {
  register_ = (register_ >> 8) ^ crc32_detail::TableEntry(static_cast<uint8_t>(register_ ^ byte));
}

int32_t cCRC32::GetCRCTable(int32_t index) const {
  if (index < 0 || index > 255) errors::Raise(errors::kSubscript, L"CRC table index out of range");
  return static_cast<int32_t>(crc32_detail::TableEntry(static_cast<uint8_t>(index)));
}

int32_t cCRC32::CalcCRC32Content(int32_t previous, std::span<const uint8_t> bytes) {
  register_ = ~static_cast<uint32_t>(previous);
  register_ = crc32_detail::Update(register_, bytes.data(), bytes.size());
  register_ = ~register_;
  return static_cast<int32_t>(register_);
}

int32_t cCRC32::CalcCRC32FileEx(std::span<const uint8_t> bytes) {
  ResetCRC32();
  return CalcCRC32Content(0, bytes);
}

int32_t cCRC32::CalcCRC32Text(std::wstring_view text) {
  std::string ansi = text::ToAnsi(text);
  return CalcCRC32FileEx(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(ansi.data()), ansi.size()));
}

std::wstring cCRC32::CalcCRC32File(std::wstring_view path) {
  auto length = os::FileSize(path);
  if (!length) errors::Raise(errors::kFileNotFound, L"File not found: " + std::wstring(path));
  if (*length == 0) return L"00000000";
  int32_t crc = 0;
  uint64_t offset = 0;
  while (offset < *length) {
    uint64_t remaining = *length - offset;
    uint64_t chunk = remaining > kFileChunk + 1 ? kFileChunk : remaining;
    auto bytes = os::ReadFile(path, offset, chunk);
    if (!bytes || bytes->size() != chunk) {
      errors::Raise(errors::kDeviceIO, L"Cannot read file: " + std::wstring(path));
    }
    crc = CalcCRC32Content(crc, *bytes);
    offset += chunk;
  }
  return HexLong(crc);
}

std::wstring cCRC32::HexLong(int32_t value) const {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  uint32_t v = static_cast<uint32_t>(value);
  std::wstring s(8, L'0');
  for (int i = 7; i >= 0; --i, v >>= 4) s[i] = kDigits[v & 0xF];
  return s;
}
