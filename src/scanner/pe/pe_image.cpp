/*
 * Loads a PE file into one owned byte buffer, notes where its headers place the section table and
 * data directories, and answers later lookups as offsets into that buffer. Map hands the bytes to
 * MapBytes, which sets mapped_ only once Parse succeeds; until then the lookups find nothing. Both
 * loaders unmap first, so a failed load keeps nothing of the previous file.
 */
#include "scanner/pe/pe_image.h"

#include "foundation/os.h"

bool cPortablePEImageMap::Map(const std::wstring& path) {
  Unmap();
  auto bytes = os::ReadFile(path);
  if (!bytes) return false;
  return MapBytes(std::move(*bytes));
}

bool cPortablePEImageMap::MapBytes(std::vector<uint8_t> bytes) {
  Unmap();
  bytes_ = std::move(bytes);
  if (!Parse()) {
    Unmap();
    return false;
  }
  mapped_ = true;
  return true;
}

// loader_rounding_ stays as it was: it is a setting of the object, not of the file, so it can be
// set before loading.
void cPortablePEImageMap::Unmap() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  mapped_ = false;
  pe32plus_ = false;
  nt_ = sections_ = directories_ = 0;
  size_of_headers_ = 0;
  file_alignment_ = 0;
  section_count_ = directory_count_ = 0;
}

// Only a wrong signature fails. A field cut off by the end of the file reads as 0, and with a
// count of 0 the lookups find nothing.
bool cPortablePEImageMap::Parse() {
  ByteView v(bytes_);
  if (!v.Equals(0, "MZ")) return false;
  auto lfanew = v.U32(60);
  if (!lfanew || !v.Equals(*lfanew, std::string_view("PE\0\0", 4))) return false;
  nt_ = *lfanew;
  auto magic = v.U16(nt_ + 24).value_or(0);
  pe32plus_ = magic == 0x20B;
  uint16_t optional_size = v.U16(nt_ + 20).value_or(0);
  section_count_ = v.U16(nt_ + 6).value_or(0);
  sections_ = nt_ + 24 + optional_size;
  uint64_t opt = nt_ + 24;
  directory_count_ = v.U32(opt + (pe32plus_ ? 108 : 92)).value_or(0);
  directories_ = opt + (pe32plus_ ? 112 : 96);
  size_of_headers_ = v.U32(opt + 60).value_or(0);
  file_alignment_ = v.U32(opt + 36).value_or(0);
  return true;
}

std::optional<uint64_t> cPortablePEImageMap::RvaToOffset(uint32_t rva) const {
  if (!mapped_) return std::nullopt;
  ByteView v(bytes_);
  for (uint32_t i = 0; i < section_count_; ++i) {
    uint64_t h = sections_ + 40ull * i;
    auto va = v.U32(h + 12), raw_size = v.U32(h + 16), raw = v.U32(h + 20);
    if (!va || !raw_size || !raw) return std::nullopt;
    // With va 0x1000, raw_size 0x200 and raw 0x400, rva 0x1010 gives offset 0x410, while 0x1200 is
    // already outside the section. The sum is 64-bit so that it cannot wrap.
    if (*va <= rva && rva < static_cast<uint64_t>(*va) + *raw_size) {
      // With rounding on, a raw pointer of 0x3F0 starts at 0x200.
      const uint32_t start = loader_rounding_ && file_alignment_ >= 0x200 ? *raw & ~0x1FFu : *raw;
      uint64_t off = static_cast<uint64_t>(rva) - *va + start;
      if (off >= bytes_.size()) return std::nullopt;
      return off;
    }
  }
  return std::nullopt;
}

std::optional<uint64_t> cPortablePEImageMap::DirectoryEntryToData(int index, uint32_t& size) const {
  size = 0;
  if (!mapped_ || index < 0 || static_cast<uint32_t>(index) >= directory_count_)
    return std::nullopt;
  ByteView v(bytes_);
  auto rva = v.U32(directories_ + 8ull * index);
  auto claimed = v.U32(directories_ + 8ull * index + 4);
  if (!rva || !claimed || *rva == 0) return std::nullopt;
  // The size is the header's own claim, not checked against the file, and it stays set even when
  // the address then translates to nothing.
  size = *claimed;
  // Directories inside the headers are read in place, as the platform does.
  if (*rva < size_of_headers_) {
    if (*rva >= bytes_.size()) return std::nullopt;
    return *rva;
  }
  return RvaToOffset(*rva);
}

bool cPortablePEImageMap::DirectoryDeclared(int index) const {
  if (!mapped_ || index < 0 || static_cast<uint32_t>(index) >= directory_count_) return false;
  return ByteView(bytes_).U32(directories_ + 8ull * index).value_or(0) != 0;
}
