// cPE: analyses one Windows executable (PE32 or PE32+) at a time.
//
// From bytes read from the file it builds the header model, identifies
// packers, installers and compilers from the entry-point signature list,
// judges whether the entry point or the import table look tampered with, and
// reads sections and the signer's name. From the file mapped through the
// image-help library (pe_imports.cpp) it lists imports and exports. It also
// cuts a file at every embedded executable header (file_bind.cpp).
//
// Every read of file content is bounded by the bytes that exist; a table that
// runs past the end is reported the way the analyser reports any table that
// cannot be followed.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/pe/pe_headers.h"

class cPEImageMap;
class cFileBindItem;

struct PackerSignature {
  std::wstring Name;
  std::wstring Pattern;
};

// One row of the export listing: 0 name, 1 ordinal text, 2 position in the
// name table, 3 unused.
using ExportRow = std::array<std::wstring, 4>;

// Extraction modes of ExtractStreams.
enum udeExtractTypes : int32_t {
  kExtractFirstOnly = 0,  // read the file, first segment only
  kExtractContinue = 1,   // continue in the kept bytes, then the tail
  kExtractAll = 2,        // read the file, every segment and the tail
};

class cPE {
 public:
  cPE();
  ~cPE();
  cPE(const cPE&) = delete;
  cPE& operator=(const cPE&) = delete;

  // --- Header model ---
  // Parses the headers of the file within its first lngQuota bytes (0: the
  // whole file); reads no more of it than the headers can take.
  bool GetPE32FromFile(const std::wstring& strFile, int32_t lngQuota);
  // False after GetPE32FromFile when the headers it had to read were not
  // read: they start further in than it holds, or the read failed.
  bool HeadersHeld() const { return headers_held_; }
  bool GetPE32(int32_t lngStart, const std::vector<uint8_t>& bytContent, bool blnByFile);
  bool GetPE32(int32_t lngStart, std::vector<uint8_t>&& bytContent, bool blnByFile);

  // Name of the matching packer, installer or compiler signature, or empty.
  // blnUnknownPackedPE is only ever set true (false after an error).
  std::wstring Identify(bool& blnUnknownPackedPE);
  // The entry point lies in the headers.
  bool IsMalicious();
  // The packer signature list: the file "PESigs.dat" beside the program or the
  // program's built-in item, once per analyser.
  void LoadPESigs();
  // The list from its readable text (tools and tests); marks it loaded.
  void LoadPESigsFromText(std::wstring_view text);
  const std::vector<PackerSignature>& PackerSignatures() const { return sigs_; }

  bool GetSectionData(int32_t lngSection, std::vector<uint8_t>& bytContent);
  std::wstring GetSectionString(int32_t lngSection);
  bool GetSignatureData(std::vector<uint8_t>& bytSignatureData);
  std::wstring GetSignatureName(bool& blnHasSignature, std::vector<uint8_t>& bytSignature);

  // --- Import and export listing (mapped image) ---
  bool LoadPE(const std::wstring& strFile);
  void UnloadPE();
  void EnumerateImportedModules(int32_t lngFileSize, std::vector<std::wstring>& strModules,
                                int32_t& lngReturned, bool& blnMalicious);
  void EnumerateImportedFunctions(const std::wstring& module,
                                  std::vector<std::wstring>& strFunctions,
                                  std::vector<int16_t>& lngOrdinals, int32_t& lngReturned,
                                  bool& blnMalicious);
  void EnumerateExportedFunctions(std::wstring& strModuleName, std::vector<ExportRow>& strFunctions,
                                  int32_t& lngReturned, bool& blnMalicious);
  // The mapping LoadPE uses next (default: the platform's); tests compare the two.
  void SetImageMap(std::unique_ptr<cPEImageMap> map);

  // --- Embedded executables ---
  bool ExtractStreams(const std::wstring& strFile, const std::wstring& strOutputPath,
                      bool blnPreviewContent, int32_t udeExtractTypes, int32_t lngSuffixStartPos,
                      std::vector<std::shared_ptr<cFileBindItem>>& colStreams);
  // The file's bytes the last ExtractStreams read, handed over (a caller that
  // keeps segments as views into them holds one copy of the file, not two).
  std::vector<uint8_t> TakeStreamBuffer() { return std::move(stream_buffer_); }

  // --- Properties ---
  bool IsCorrupted() const { return corrupted_; }
  bool IsAbnormalExport() const { return abnormal_export_; }
  // Empty entries stand for section headers that lay outside the bytes.
  std::vector<std::optional<cPEImageSectionHeader>> SectionsHeaders() const { return sections_; }
  const std::shared_ptr<cPEImageNTHeader>& NTHeader() const { return nt_; }
  const std::wstring& Pattern() const { return pattern_; }
  const std::wstring& LinkerInfo() const { return linker_info_; }
  const std::wstring& Subsystem() const { return subsystem_; }
  int32_t DecFileOffset() const { return dec_file_offset_; }
  int32_t EntryPoint() const { return entry_point_; }
  int32_t PointerToRaw() const { return pointer_to_raw_; }
  int32_t SizeOfRaw() const { return size_of_raw_; }
  int32_t VirtualAdr() const { return virtual_adr_; }
  int64_t VirtualBaseAdr() const { return virtual_base_adr_; }
  void SetDetailLog(bool on) { detail_log_ = on; }
  // ExtractStreams cuts at most this many pieces at headers (0: no limit);
  // what follows the last of them is one more piece, the rest of the file,
  // so that thousands of embedded headers are never written out one by one.
  void SetMaxPieces(int32_t n) { max_pieces_ = n; }

  // The optional header's magic is 0x20B (kept from the last parse).
  bool IsPE32Plus() const;

 private:
  // 2: rva lies in a section and its offset inside the file; 0: in a section
  // but outside the file; 1: in no section, or an error.
  int RvaToFileOffset(int64_t rva, int32_t& offset);
  // The section that holds rva: the first whose range holds it, else the
  // first that ends exactly at it; nullptr for none. Throws for an empty entry.
  const cPEImageSectionHeader* SectionOfRva(int64_t rva) const;
  // The bytes the file's length holds that Identify's layout test counts
  // beside the headers and the sections: the tables the headers name after
  // the sections (symbols and their names, the certificates, debug data
  // outside every section) and the alignment the format asks before them.
  int64_t NamedTrailerBytes(int64_t length);
  int64_t SectionPadding() const;
  static std::wstring GetSubsystemName(int32_t code);
  void FindNextDosSignature(int32_t lngFrom, const std::vector<uint8_t>& bytes, int32_t& lngPos);
  std::wstring GetStringAtRva(uint32_t rva);
  int64_t StoredFileLength();
  bool ReadFileRange(int64_t offset, int64_t count, std::vector<uint8_t>& out);

  std::vector<std::optional<cPEImageSectionHeader>> sections_;
  std::shared_ptr<cPEImageNTHeader> nt_;
  std::wstring path_;
  std::vector<uint8_t> content_;

  std::vector<PackerSignature> sigs_;
  bool sigs_loaded_ = false;

  std::unique_ptr<cPEImageMap> map_;
  std::unique_ptr<cPEImageMap> next_map_;

  int32_t pointer_to_raw_ = 0, size_of_raw_ = 0, virtual_adr_ = 0;
  int64_t virtual_base_adr_ = 0;
  int32_t entry_point_ = 0, dec_file_offset_ = 0;
  std::wstring pattern_, linker_info_, subsystem_;

  bool corrupted_ = false;
  bool headers_held_ = true;
  bool abnormal_export_ = false;
  bool detail_log_ = false;
  int32_t max_pieces_ = 0;

  std::vector<uint8_t> stream_buffer_;  // ExtractStreams' copy of the file
};
