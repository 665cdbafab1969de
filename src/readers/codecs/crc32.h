// The CRC-32 of ZIP and GZip members (reflected polynomial 0xEDB88320, preset
// and final complement). Values cross the interface as signed 32-bit numbers,
// so a CRC with the top bit set reads negative; compare them bit for bit.
//
// Failures are not caught here: a bad table index or an unreadable file
// raises errors::KorvantaError to the caller.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class cCRC32 {
 public:
  cCRC32();

  // Byte-by-byte use: ResetCRC32, SetCalcCRC32Byte per byte, then CRC32().
  void ResetCRC32() { register_ = 0xFFFFFFFFu; }
  void SetCalcCRC32Byte(uint8_t byte);
  // The finished CRC (complement of the register).
  int32_t CRC32() const { return static_cast<int32_t>(~register_); }
  // Sets the register as given, without complement.
  void SetCRC32(int32_t value) { register_ = static_cast<uint32_t>(value); }

  // Entry 0 to 255 of the lookup table; any other index raises.
  int32_t GetCRCTable(int32_t index) const;

  // Continues a finished CRC over bytes: CalcCRC32Content(CRC of A, B) is the
  // CRC of A followed by B; a previous value of 0 starts afresh.
  int32_t CalcCRC32Content(int32_t previous, std::span<const uint8_t> bytes);
  // CRC of a whole array.
  int32_t CalcCRC32FileEx(std::span<const uint8_t> bytes);
  // CRC of a text's code-page-936 bytes.
  int32_t CalcCRC32Text(std::wstring_view text);
  // CRC of a file's bytes as 8 upper-case hex digits; read in chunks so a
  // large file is never held whole.
  std::wstring CalcCRC32File(std::wstring_view path);
  // Upper-case hex, two's complement for negatives, left-padded to 8 digits.
  std::wstring HexLong(int32_t value) const;

 private:
  uint32_t register_ = 0xFFFFFFFFu;
};

namespace crc32_detail {
// Continues the raw register (no complement) over n bytes; the table-sliced
// loop shared by every block operation.
uint32_t Update(uint32_t reg, const uint8_t* data, size_t n);
// The standard 256-entry table.
uint32_t TableEntry(uint8_t index);
}  // namespace crc32_detail
