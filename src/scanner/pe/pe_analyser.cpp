#include "scanner/pe/pe_analyser.h"

#include <algorithm>
#include <cstring>
#include <cmath>

#include "foundation/byte_view.h"
#include "foundation/cipher.h"
#include "foundation/data_loader.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "scanner/pe/file_bind.h"
#include "scanner/pe/pe_image.h"
#include "scanner/pe/pe_like.h"

namespace {

// The packer list's resource name and file name.
constexpr wchar_t kPESigsResource[] = L"2BA8866FD18D64A7A444B9653E05EF26";
constexpr wchar_t kPESigsFile[] = L"PESigs.dat";

constexpr int kDosHeaderSize = 64;
constexpr int kPatternBytes = 300;
// Signature, file header, the largest optional header and section table.
constexpr uint64_t kHeadersAfterLfanew = 24ull + 0xFFFF + 40ull * 0xFFFF;
// Headers starting further in than this are not read: no linker puts them
// there, and following the claim would hold that much of the file.
constexpr uint64_t kFarthestHeaders = 4ull * 1024 * 1024;

int32_t I32At(ByteView v, uint64_t off) { return v.I32(off).value_or(0); }
int16_t I16At(ByteView v, uint64_t off) { return v.I16(off).value_or(0); }
uint8_t U8At(ByteView v, uint64_t off) { return v.U8(off).value_or(0); }

cPEImageSectionHeader ReadSectionHeader(ByteView h) {
  cPEImageSectionHeader s;
  std::string name;
  for (int i = 0; i < 6 && h.data()[i] != 0; ++i) name.push_back(static_cast<char>(h.data()[i]));
  s.NameSec = text::FromAnsi(name);
  s.PhisicalAddress = I16At(h, 6);
  s.VirtualSize = I32At(h, 8);
  s.VirtualAddress = I32At(h, 12);
  s.SizeOfRawData = I32At(h, 16);
  s.PointerToRawData = I32At(h, 20);
  s.PointerToRelocations = I32At(h, 24);
  s.PointerToLinenumbers = I32At(h, 28);
  s.NumberOfRelocations = I16At(h, 32);
  s.NumberOfLinenumbers = I16At(h, 34);
  s.Characteristics = I32At(h, 36);
  return s;
}

// The optional header, PE32 or PE32+ by its magic. Fields past the bytes read as 0.
void ReadOptionalHeader(ByteView o, cPEOptionalHeader& h) {
  h.Magic = I16At(o, 0);
  const bool plus = h.Magic == kPEMagic64;
  h.MajorLinkerVersion = U8At(o, 2);
  h.MinorLinkerVersion = U8At(o, 3);
  h.SizeOfCode = I32At(o, 4);
  h.SizeOfInitializedData = I32At(o, 8);
  h.SizeOfUninitializedData = I32At(o, 12);
  h.AddressOfEntryPoint = I32At(o, 16);
  h.BaseOfCode = I32At(o, 20);
  if (plus) {
    h.ImageBase = static_cast<int64_t>(o.U64(24).value_or(0));
  } else {
    h.BaseOfData = I32At(o, 24);
    h.ImageBase = static_cast<uint32_t>(I32At(o, 28));
  }
  h.SectionAlignment = I32At(o, 32);
  h.FileAlignment = I32At(o, 36);
  h.MajorOperatingSystemVersion = I16At(o, 40);
  h.MinorOperatingSystemVersion = I16At(o, 42);
  h.MajorImageVersion = I16At(o, 44);
  h.MinorImageVersion = I16At(o, 46);
  h.MajorSubsystemVersion = I16At(o, 48);
  h.MinorSubsystemVersion = I16At(o, 50);
  h.Win32VersionValue = I32At(o, 52);
  h.SizeOfImage = I32At(o, 56);
  h.SizeOfHeaders = I32At(o, 60);
  h.Checksum = I32At(o, 64);
  h.Subsystem = I16At(o, 68);
  h.DllCharacteristics = I16At(o, 70);
  uint64_t at = 72;
  auto size_field = [&]() -> int64_t {
    int64_t v =
        plus ? static_cast<int64_t>(o.U64(at).value_or(0)) : static_cast<uint32_t>(I32At(o, at));
    at += plus ? 8 : 4;
    return v;
  };
  h.SizeOfStackReserve = size_field();
  h.SizeOfStackCommit = size_field();
  h.SizeOfHeapReserve = size_field();
  h.SizeOfHeapCommit = size_field();
  h.LoaderFlags = I32At(o, at);
  h.NumberOfRvaAndSizes = I32At(o, at + 4);
  // Directories past NumberOfRvaAndSizes do not exist (the loader ignores them).
  ucmImageDataDirectories dirs{};
  uint64_t dir_at = at + 8;
  uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(h.NumberOfRvaAndSizes), 16);
  for (uint32_t i = 0; i < count; ++i) {
    dirs[i].VirtualAddress = I32At(o, dir_at + 8ull * i);
    dirs[i].Size = I32At(o, dir_at + 8ull * i + 4);
  }
  h.SetDataDirectory(dirs);
}

}  // namespace

cPE::cPE() = default;
cPE::~cPE() { UnloadPE(); }

bool cPE::IsPE32Plus() const {
  return nt_ && nt_->OptionalHeader && nt_->OptionalHeader->Magic == kPEMagic64;
}

bool cPE::GetPE32FromFile(const std::wstring& strFile, int32_t lngQuota) {
  try {
    path_ = strFile;
    // A file that cannot be read leaves no verdict of an earlier file behind.
    corrupted_ = false;
    headers_held_ = true;
    auto size = os::FileSize(strFile);
    if (!size) {
      errors::SetError(errors::kFileNotFound, strFile);
      return false;
    }
    const uint64_t limit = std::min<uint64_t>(
        *size, lngQuota == 0 ? *size : static_cast<uint64_t>(std::max(lngQuota, 0)));
    std::vector<uint8_t> bytes;
    if (limit > 0) {
      // A file that is there but cannot be read, or whose headers are not
      // read, has not been looked at: the caller says so.
      headers_held_ = false;
      // Only the headers are parsed here (sections, signature and pattern
      // are read from the file when asked), so only they are read: a large
      // executable is never held whole. They end at most a section table
      // of 65535 entries after an optional header of 65535 bytes.
      auto dos = os::ReadFile(strFile, 0, kDosHeaderSize);
      if (!dos) return false;
      uint64_t wanted = kDosHeaderSize;
      if (dos->size() >= kDosHeaderSize) {
        const uint64_t e_lfanew = static_cast<uint32_t>(I32At(ByteView(*dos), 60));
        // Headers past the bytes allowed are not there (not an executable);
        // headers there but too far in are not read.
        if (e_lfanew < limit) {
          if (e_lfanew > kFarthestHeaders) {
            errors::SetError(errors::kOverflow, L"e_lfanew " + std::to_wstring(e_lfanew));
            basCoreEngine::WriteErrorLog(L"(PE.GetPE32FromFile)HeadersTooFar=" + strFile);
            return false;
          }
          wanted = e_lfanew + kHeadersAfterLfanew;
        }
      }
      wanted = std::min<uint64_t>(wanted, limit);
      // Bytes past the end of a shorter file would be zeros; they are simply not there.
      auto read = os::ReadFile(strFile, 0, wanted);
      if (!read) return false;
      bytes = std::move(*read);
      headers_held_ = true;
    }
    return GetPE32(0, std::move(bytes), true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(PE.GetPE32FromFile)");
    return false;
  }
}

bool cPE::GetPE32(int32_t lngStart, const std::vector<uint8_t>& bytContent, bool blnByFile) {
  return GetPE32(lngStart, std::vector<uint8_t>(bytContent), blnByFile);
}

bool cPE::GetPE32(int32_t lngStart, std::vector<uint8_t>&& bytContent, bool blnByFile) {
  try {
    if (!blnByFile) path_.clear();
    content_ = std::move(bytContent);
    corrupted_ = false;
    ByteView all(content_);
    if (lngStart < 0 || static_cast<uint64_t>(lngStart) >= all.size() || all.data()[lngStart] == 0)
      return false;
    ByteView v = all.Sub(static_cast<uint64_t>(lngStart));
    if (v.size() < kDosHeaderSize || !v.Equals(0, "MZ")) return false;
    int32_t e_lfanew = I32At(v, 60);
    if (e_lfanew <= 0 || static_cast<uint64_t>(e_lfanew) >= v.size() - 1 || v.data()[e_lfanew] == 0)
      return false;
    uint64_t nt_at = static_cast<uint64_t>(e_lfanew);
    // The signature and the file header must be there; optional-header
    // fields past the bytes read as 0.
    if (!v.Fits(nt_at, 24)) return false;

    auto nt = std::make_shared<cPEImageNTHeader>();
    nt->FileHeader = std::make_shared<cPEImageFileHeader>();
    nt->OptionalHeader = std::make_shared<cPEOptionalHeader>();
    nt->signature = v.Str(nt_at, 4);
    cPEImageFileHeader& f = *nt->FileHeader;
    f.Machine = I16At(v, nt_at + 4);
    f.NumberOfSections = I16At(v, nt_at + 6);
    f.TimeDateStamp = I32At(v, nt_at + 8);
    f.PointerToSymbolTable = I32At(v, nt_at + 12);
    f.NumberOfSymbols = I32At(v, nt_at + 16);
    f.SizeOfOptionalHeader = I16At(v, nt_at + 20);
    f.Characteristics = I16At(v, nt_at + 22);
    ReadOptionalHeader(v.Sub(nt_at + 24), *nt->OptionalHeader);
    nt_ = nt;

    if (nt->signature != std::string("PE\0\0", 4)) return false;
    if (f.NumberOfSections < 1) return false;

    // The section table follows the optional header, whatever its kind.
    uint64_t table = nt_at + 24 + static_cast<uint16_t>(f.SizeOfOptionalHeader);
    sections_.assign(static_cast<size_t>(f.NumberOfSections), std::nullopt);
    for (int32_t i = 0; i < f.NumberOfSections; ++i) {
      auto h = v.Need(table + 40ull * i, 40);
      if (h) sections_[i] = ReadSectionHeader(ByteView(h, 40));
    }

    int32_t offset = 0;
    corrupted_ = RvaToFileOffset(nt->OptionalHeader->Directory(kPEDirectoryImport).VirtualAddress,
                                 offset) == 0;
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(PE.GetPE32)");
    return false;
  }
}

int64_t cPE::StoredFileLength() {
  if (path_.empty()) return -1;
  auto size = os::FileSize(path_);
  return size ? static_cast<int64_t>(*size) : -1;
}

const cPEImageSectionHeader* cPE::SectionOfRva(int64_t rva) const {
  // A section's range ends before VirtualAddress + VirtualSize; the end
  // itself counts only when no later section starts there: a .bss that
  // ends where .idata starts does not hold the import table.
  const cPEImageSectionHeader* at_end = nullptr;
  for (const auto& s : sections_) {
    if (!s) errors::Raise(errors::kObjectMissing, L"section header");
    const int64_t va = s->VirtualAddress, end = va + s->VirtualSize;
    if (va <= rva && rva < end) return &*s;
    if (rva == end && !at_end) at_end = &*s;
  }
  return at_end;
}

int cPE::RvaToFileOffset(int64_t rva, int32_t& offset) {
  if (path_.empty()) return 1;
  try {
    const cPEImageSectionHeader* s = SectionOfRva(rva);
    if (!s) return 1;
    pointer_to_raw_ = s->PointerToRawData;
    size_of_raw_ = s->SizeOfRawData;
    virtual_adr_ = s->VirtualAddress;
    int64_t off = rva - s->VirtualAddress + s->PointerToRawData;
    offset = static_cast<int32_t>(off);
    int64_t length = StoredFileLength();
    return off >= 0 && off < length ? 2 : 0;
  } catch (...) {
    return 1;
  }
}

namespace {

bool IsPowerOfTwo(int64_t v) { return v > 0 && (v & (v - 1)) == 0; }
int64_t AlignUp(int64_t v, int64_t a) { return (v + a - 1) / a * a; }

// Zero-filled data (.bss): the loader makes it from nothing, so it has no
// bytes in the file. Code without bytes in the file is another matter.
bool IsZeroFilledData(const cPEImageSectionHeader& s) {
  const uint32_t c = static_cast<uint32_t>(s.Characteristics);
  return (c & kSectionUninitializedData) && !(c & (kSectionCode | kSectionExecute));
}

// A stretch of the file the headers name, from its offset, its length.
struct Stretch {
  int64_t from = 0, length = 0;
};

constexpr int64_t kDebugEntrySize = 28;
constexpr int64_t kMostDebugEntries = 256;
// The certificate table starts on an eight-byte boundary.
constexpr int64_t kCertificateAlignment = 8;

}  // namespace

int64_t cPE::SectionPadding() const {
  // The format puts each section's bytes on a FileAlignment boundary: a
  // section whose size is not a multiple of it is followed by padding.
  const cPEOptionalHeader& o = *nt_->OptionalHeader;
  const int64_t align = static_cast<uint32_t>(o.FileAlignment);
  if (!IsPowerOfTwo(align) || align > 0x10000) return 0;
  std::vector<Stretch> raw;
  for (const auto& s : sections_)
    if (s && s->SizeOfRawData > 0)
      raw.push_back({static_cast<uint32_t>(s->PointerToRawData), s->SizeOfRawData});
  std::sort(raw.begin(), raw.end(),
            [](const Stretch& a, const Stretch& b) { return a.from < b.from; });
  int64_t cursor = static_cast<uint32_t>(o.SizeOfHeaders), padding = 0;
  for (const Stretch& r : raw) {
    if (r.from > cursor && r.from == AlignUp(cursor, align)) padding += r.from - cursor;
    cursor = std::max(cursor, r.from + r.length);
  }
  return padding;
}

int64_t cPE::NamedTrailerBytes(int64_t length) {
  const cPEImageFileHeader& f = *nt_->FileHeader;
  const cPEOptionalHeader& o = *nt_->OptionalHeader;
  std::vector<Stretch> named;
  std::vector<uint8_t> bytes;
  // The COFF symbol table and the string table after it (GNU ld keeps both
  // unless stripped; a stripped image with a long section name keeps the
  // string table alone).
  const int64_t symbols = static_cast<uint32_t>(f.PointerToSymbolTable);
  if (symbols > 0) {
    const int64_t table = 18 * static_cast<int64_t>(static_cast<uint32_t>(f.NumberOfSymbols));
    int64_t size = table;
    if (symbols + table + 4 <= length && ReadFileRange(symbols + table, 4, bytes)) {
      const int64_t names = ByteView(bytes).U32(0).value_or(0);
      if (names >= 4 && symbols + table + names <= length) size += names;
    }
    if (symbols + size <= length) named.push_back({symbols, size});
  }
  // The certificate table: its address is a file offset.
  const auto& certificates = o.Directory(kPEDirectoryCertificate);
  const int64_t cert_at = static_cast<uint32_t>(certificates.VirtualAddress);
  if (certificates.Size > 0 && cert_at > 0 && cert_at + certificates.Size <= length)
    named.push_back({cert_at, certificates.Size});
  // Debug data the debug directory names outside every section's bytes.
  const auto& debug = o.Directory(kPEDirectoryDebug);
  const int64_t entries = std::min<int64_t>(debug.Size / kDebugEntrySize, kMostDebugEntries);
  const cPEImageSectionHeader* holder =
      debug.VirtualAddress > 0 && entries > 0 ? SectionOfRva(debug.VirtualAddress) : nullptr;
  if (holder && ReadFileRange(static_cast<int64_t>(debug.VirtualAddress) - holder->VirtualAddress +
                                  holder->PointerToRawData,
                              entries * kDebugEntrySize, bytes)) {
    ByteView v(bytes);
    for (int64_t i = 0; i < entries; ++i) {
      const int64_t size = v.U32(i * kDebugEntrySize + 16).value_or(0);
      const int64_t mapped = v.U32(i * kDebugEntrySize + 20).value_or(0);
      const int64_t at = v.U32(i * kDebugEntrySize + 24).value_or(0);
      // Data the image maps lies in a section and is counted there.
      if (size < 1 || at < 1 || mapped != 0 || at + size > length) continue;
      bool counted = false;
      for (const auto& s : sections_)
        counted =
            counted || (s && at >= static_cast<uint32_t>(s->PointerToRawData) &&
                        at < static_cast<int64_t>(static_cast<uint32_t>(s->PointerToRawData)) +
                                 s->SizeOfRawData);
      for (const Stretch& n : named) counted = counted || n.from == at;
      if (!counted) named.push_back({at, size});
    }
  }
  if (named.empty()) return 0;
  // After the sections, each in its place: only the alignment the
  // certificate table asks is padding; anything else between is not named.
  std::sort(named.begin(), named.end(),
            [](const Stretch& a, const Stretch& b) { return a.from < b.from; });
  int64_t cursor = static_cast<uint32_t>(o.SizeOfHeaders), total = 0;
  for (const auto& s : sections_)
    if (s && s->SizeOfRawData > 0)
      cursor = std::max<int64_t>(
          cursor,
          static_cast<int64_t>(static_cast<uint32_t>(s->PointerToRawData)) + s->SizeOfRawData);
  for (const Stretch& n : named) {
    if (n.from > cursor && n.from == cert_at && n.from == AlignUp(cursor, kCertificateAlignment))
      total += n.from - cursor;
    total += n.length;
    cursor = std::max(cursor, n.from + n.length);
  }
  return total;
}

std::wstring cPE::GetSubsystemName(int32_t code) {
  switch (code) {
    case 1:
      return L"Native";
    case 2:
      return L"Windows GUI";
    case 3:
      return L"Windows Console";
    default:
      return L"Unknown";
  }
}

bool cPE::ReadFileRange(int64_t offset, int64_t count, std::vector<uint8_t>& out) {
  out.clear();
  if (offset < 0 || count < 1) return false;
  if (!path_.empty()) {
    if (!os::FileExists(path_)) return false;
    auto r = os::ReadFile(path_, static_cast<uint64_t>(offset), static_cast<uint64_t>(count));
    if (!r) return false;
    out = std::move(*r);
    return true;
  }
  ByteView v(content_);
  if (!v.Fits(static_cast<uint64_t>(offset), static_cast<uint64_t>(count))) return false;
  out.assign(content_.begin() + offset, content_.begin() + offset + count);
  return true;
}

std::wstring cPE::Identify(bool& blnUnknownPackedPE) {
  try {
    if (!nt_ || !nt_->OptionalHeader) return {};
    const cPEOptionalHeader& o = *nt_->OptionalHeader;
    virtual_base_adr_ = o.ImageBase;
    entry_point_ = o.AddressOfEntryPoint;
    std::wstring name;
    int32_t offset = 0;
    int found = RvaToFileOffset(entry_point_, offset);
    if (found == 1) found = RvaToFileOffset(o.BaseOfCode, offset);
    if (found != 1) {
      linker_info_ =
          std::to_wstring(o.MajorLinkerVersion) + L"." + std::to_wstring(o.MinorLinkerVersion);
      subsystem_ = GetSubsystemName(o.Subsystem);
      dec_file_offset_ =
          static_cast<int32_t>(static_cast<int64_t>(entry_point_) - virtual_adr_ + pointer_to_raw_);
      if (dec_file_offset_ >= 1) {
        std::vector<uint8_t> bytes;
        if (!path_.empty()) {
          auto r = os::ReadFile(path_, static_cast<uint64_t>(dec_file_offset_), kPatternBytes);
          if (r) bytes = std::move(*r);
        }
        bytes.resize(kPatternBytes, 0);  // bytes past the end of the file count as 0
        pattern_ = cHelp::EnHexEx2(bytes);
        for (const auto& sig : sigs_) {
          if (sig.Name.empty() && sig.Pattern.empty()) continue;  // the "no valid line" entry
          if (basPELike::Like(pattern_, sig.Pattern + L"*")) {
            name = sig.Name;
            break;
          }
        }
      }
    }
    if (!name.empty()) return name;

    // The headers and every section's bytes, and what else the format
    // itself names; bytes beyond those are something the loader never reads.
    int64_t expected = o.SizeOfHeaders;
    for (const auto& s : sections_) {
      if (!s) {
        errors::Raise(errors::kObjectMissing, L"section header");
      }
      if (s->SizeOfRawData < 1) {
        if (IsZeroFilledData(*s)) continue;
        expected = -1;
        break;
      }
      expected += s->SizeOfRawData;
    }
    const int64_t length = StoredFileLength();
    if (expected >= 0) expected += SectionPadding() + NamedTrailerBytes(length);
    if (length == expected) {
      virtual_base_adr_ = 0;
      dec_file_offset_ = 0;
      entry_point_ = 0;
      pointer_to_raw_ = 0;
      size_of_raw_ = 0;
      virtual_adr_ = 0;
    } else {
      blnUnknownPackedPE = true;
    }
    return {};
  } catch (...) {
    basCoreEngine::LogCaught(L"(PE.Identify)");
    blnUnknownPackedPE = false;
    return {};
  }
}

void cPE::LoadPESigs() {
  if (sigs_loaded_) return;
  std::wstring text;
  basHelper::Bytes stored = basHelper::LoadDataFileOrResource(kPESigsResource, kPESigsFile);
  if (!basHelper2::UnpackDataBlobToText(stored, text)) {
    // No list (or a damaged one): nothing is identified, the scan goes on.
    text.clear();
    basCoreEngine::WriteErrorLog(L"(PE.LoadPESigs)");
  }
  LoadPESigsFromText(text);
}

void cPE::LoadPESigsFromText(std::wstring_view text) {
  sigs_.clear();
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(L"\r\n", pos);
    std::wstring_view line =
        text.substr(pos, end == std::wstring_view::npos ? std::wstring_view::npos : end - pos);
    pos = end == std::wstring_view::npos ? text.size() + 1 : end + 2;
    if (line.size() < 2 || line.front() != L'[' || line.back() != L']') continue;
    size_t eq = line.find(L'=');
    if (eq == std::wstring_view::npos) continue;  // no "=": no entry, the load goes on
    PackerSignature sig;
    sig.Name = std::wstring(line.substr(1, eq - 1));
    sig.Pattern = std::wstring(line.substr(eq + 1, line.size() - eq - 2));
    std::replace(sig.Pattern.begin(), sig.Pattern.end(), L':', L'?');
    sigs_.push_back(std::move(sig));
  }
  if (sigs_.empty()) sigs_.push_back(PackerSignature{});
  sigs_loaded_ = true;
}

bool cPE::IsMalicious() {
  try {
    if (!nt_ || !nt_->FileHeader || !nt_->OptionalHeader) return false;
    if (nt_->FileHeader->NumberOfSections < 1) return false;
    if (sections_.empty() || !sections_[0]) return true;
    int32_t ep = nt_->OptionalHeader->AddressOfEntryPoint;
    return ep != 0 && ep < sections_[0]->VirtualAddress;
  } catch (...) {
    return true;
  }
}

bool cPE::GetSectionData(int32_t lngSection, std::vector<uint8_t>& bytContent) {
  try {
    if (lngSection < 0 || static_cast<size_t>(lngSection) >= sections_.size()) return false;
    const auto& s = sections_[lngSection];
    if (!s) return false;
    if (!path_.empty()) return ReadFileRange(s->PointerToRawData, s->SizeOfRawData, bytContent);
    if (s->SizeOfRawData < 1 || s->PointerToRawData < 0) return false;
    if (static_cast<int64_t>(content_.size()) - 1 - s->PointerToRawData < s->SizeOfRawData)
      return false;
    return ReadFileRange(s->PointerToRawData, s->SizeOfRawData, bytContent);
  } catch (...) {
    return false;
  }
}

std::wstring cPE::GetSectionString(int32_t lngSection) {
  std::vector<uint8_t> bytes;
  if (!GetSectionData(lngSection, bytes)) return {};
  return cHelp::EnHexEx2(bytes);
}

bool cPE::GetSignatureData(std::vector<uint8_t>& bytSignatureData) {
  try {
    if (!nt_ || !nt_->OptionalHeader) return false;
    const auto& d = nt_->OptionalHeader->Directory(kPEDirectoryCertificate);
    if (d.Size < 1 || d.VirtualAddress < 0) return false;
    if (!path_.empty()) {
      int64_t size = StoredFileLength();
      if (size - d.VirtualAddress < d.Size) return false;
      return ReadFileRange(d.VirtualAddress, d.Size, bytSignatureData);
    }
    if (static_cast<int64_t>(content_.size()) - 1 - d.VirtualAddress < d.Size) return false;
    return ReadFileRange(d.VirtualAddress, d.Size, bytSignatureData);
  } catch (...) {
    return false;
  }
}

std::wstring cPE::GetSignatureName(bool& blnHasSignature, std::vector<uint8_t>& bytSignature) {
  try {
    if (!GetSignatureData(bytSignature)) {
      blnHasSignature = false;
      return {};
    }
    blnHasSignature = true;
    // The common-name attribute 2.5.4.3; the eleventh occurrence names the signer.
    static const std::vector<uint8_t> kCommonName =
        basHelper2::ParseEscapedBytes(LR"(\x06\x03U\x04\x03)");
    int32_t pos = 0, start = 1;
    for (int n = 0; n < 11; ++n) {
      pos = basHelper2::FindBytes(start, bytSignature, kCommonName);
      if (pos == 0) return {};
      start = pos + 2;
    }
    const int64_t p = pos - 1;  // 0-based index of the occurrence
    const int64_t value = p + 7;
    int64_t end = -1;
    for (int64_t i = p + 1; i < static_cast<int64_t>(bytSignature.size()); ++i) {
      if (bytSignature[i] == 0x30) {
        end = i;
        break;
      }
    }
    // No end, or an end inside the tag and length bytes: no name (never a read outside).
    if (end < value) return {};
    std::vector<uint8_t> kept;
    for (int64_t i = value; i < end; ++i) {
      uint8_t b = bytSignature[i];
      if (b < 31 || b > 127) break;
      kept.push_back(b);
    }
    if (kept.empty()) return {};
    bytSignature = kept;
    return basHelper2::TrimAtNull(
        text::FromAnsi(std::string_view(reinterpret_cast<const char*>(kept.data()), kept.size())));
  } catch (...) {
    return {};
  }
}

void cPE::FindNextDosSignature(int32_t lngFrom, const std::vector<uint8_t>& bytes,
                               int32_t& lngPos) {
  lngPos = 0;
  const int64_t last = static_cast<int64_t>(bytes.size()) - 1 - 10;
  // memchr finds the candidates: a large file is mostly bytes that are no "M".
  const uint8_t* base = bytes.data();
  for (int64_t i = std::max<int64_t>(lngFrom, 0); i <= last; ++i) {
    const void* hit = std::memchr(base + i, 'M', static_cast<size_t>(last - i + 1));
    if (!hit) return;
    i = static_cast<const uint8_t*>(hit) - base;
    if (bytes[i + 1] == 'Z') {
      lngPos = i >= 1 ? static_cast<int32_t>(i + 1) : 0;
      return;
    }
  }
}
