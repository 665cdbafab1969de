/*
 * Computes CRC-32 over bytes, text and files, using a raw register that starts as all ones and is
 * complemented at the end. Blocks of input go through Update, which folds long runs by carry-less
 * multiplication where the processor has it, then takes 16 bytes per step from tables built at
 * compile time, then single bytes. These stages pass on the same raw register, so where one ends
 * and the next begins does not change the result. The class adds the complement on both sides,
 * which lets a file be read in chunks with each CRC fed into the next.
 */
#include "readers/codecs/crc32.h"

#include <array>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define KORVANTA_CRC_CLMUL 1
#endif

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
      // Each round drops the lowest bit and xors in the polynomial if that bit was set; eight
      // rounds use up one byte.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i) {
      // Slice s is slice s - 1 moved on by one zero byte, so t[0] has to be complete before this
      // loop starts.
      for (int s = 1; s < kSlices; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
  }
};

constexpr Tables kTables;

// Puts the first byte in the lowest 8 bits on any host, matching the reflected register: bytes 01
// 02 03 04 give 0x04030201.
inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

#ifdef KORVANTA_CRC_CLMUL
// Carry-less multiplication folding (Intel's "fast CRC computation for generic
// polynomials using PCLMULQDQ"): four 128-bit lanes are folded 64 bytes at a
// time, reduced to one lane, then to 32 bits by Barrett reduction. The
// constants are powers of x modulo the bit-reflected polynomial. Takes at least
// 64 bytes; consumes a multiple of 16 and leaves the rest to the table loop.
#define KORVANTA_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

KORVANTA_CLMUL_TARGET inline __m128i Load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x * k (both 64-bit halves) folded onto the next 128 bits.
KORVANTA_CLMUL_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  // Selector 0x00 multiplies the two low halves, 0x11 the two high ones.
  __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// Both data and n are references and move past the folded bytes, so the caller continues at the
// right place. With n below 64 the first subtraction would wrap. For 100 bytes, 64 are loaded, two
// folds take 32 more and 4 are left.
KORVANTA_CLMUL_TARGET uint32_t FoldClmul(uint32_t reg, const uint8_t*& data,
                                                           size_t& n) {
  const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
  const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124LL);
  const __m128i poly = _mm_set_epi64x(0x1F7011641LL, 0x1DB710641LL);
  const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);
  // The register is xored into the first four bytes, which ties this block to the data before it.
  __m128i x1 = _mm_xor_si128(Load128(data), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x2 = Load128(data + 16), x3 = Load128(data + 32), x4 = Load128(data + 48);
  data += 64;
  n -= 64;
  while (n >= 64) {
    x1 = Fold(x1, k1k2, Load128(data));
    x2 = Fold(x2, k1k2, Load128(data + 16));
    x3 = Fold(x3, k1k2, Load128(data + 32));
    x4 = Fold(x4, k1k2, Load128(data + 48));
    data += 64;
    n -= 64;
  }
  // The lanes hold neighbouring 16-byte pieces, so they are merged in stream order.
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  while (n >= 16) {
    x1 = Fold(x1, k3k4, Load128(data));
    data += 16;
    n -= 16;
  }
  // 128 -> 64 bits.
  __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
  // 64 -> 32 bits.
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), t);
  // Barrett reduction.
  t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10), mask32);
  t = _mm_clmulepi64_si128(t, poly, 0x00);
  x1 = _mm_xor_si128(x1, t);
  // This is the raw register without complement, as the table loops expect it.
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool HasClmul() {
  // The processor is asked once and the answer kept. Both features are required because the
  // folding functions are compiled to use both.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return has;
}
#endif

}  // namespace

uint32_t TableEntry(uint8_t index) { return kTables.t[0][index]; }

uint32_t Update(uint32_t reg, const uint8_t* data, size_t n) {
  const auto& t = kTables.t;
#ifdef KORVANTA_CRC_CLMUL
  // Folding leaves fewer than 16 bytes, so after it only the single-byte loop has work.
  if (n >= 64 && HasClmul()) reg = FoldClmul(reg, data, n);
#endif
  while (n >= 16) {
    uint32_t a = Load32(data) ^ reg;
    uint32_t b = Load32(data + 4);
    uint32_t c = Load32(data + 8);
    uint32_t d = Load32(data + 12);
    // The table number is the count of bytes that follow within the step: the first byte has 15
    // after it and uses t[15], the last uses t[0]. The old register is wholly absorbed through a.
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
  // Checked before the cast, which would turn 256 into entry 0.
  if (index < 0 || index > 255) errors::Raise(errors::kSubscript, L"CRC table index out of range");
  return static_cast<int32_t>(crc32_detail::TableEntry(static_cast<uint8_t>(index)));
}

int32_t cCRC32::CalcCRC32Content(int32_t previous, std::span<const uint8_t> bytes) {
  // Undoing the complement restores the raw register, so 0 becomes the usual preset 0xFFFFFFFF.
  // With no bytes the two complements cancel and previous comes back.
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
  // The span below only points into this string, so it must live until the CRC is done.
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
    // A file of 5,000,001 bytes is read in one go; one of 5,000,002 is read as 5,000,000 and then
    // 2.
    uint64_t chunk = remaining > kFileChunk + 1 ? kFileChunk : remaining;
    auto bytes = os::ReadFile(path, offset, chunk);
    // A short read also raises, for instance when the file shrank after its size was taken.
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
  // Unsigned, so the shifts bring in zeros for negative values too.
  uint32_t v = static_cast<uint32_t>(value);
  std::wstring s(8, L'0');
  for (int i = 7; i >= 0; --i, v >>= 4) s[i] = kDigits[v & 0xF];
  return s;
}
