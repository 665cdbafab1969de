// A PE file mapped for the import and export listings: the mapped bytes and
// the translations the platform's image-help library gives (directory data,
// RVA to mapped position, symbol undecoration).
//
// Positions are offsets into View(), never raw pointers, so every read the
// listings make is bounded by the mapped size. Two implementations:
//  - the platform's (Windows): MapAndLoad, ImageDirectoryEntryToData,
//    ImageRvaToVa and UnDecorateSymbolName, with each returned address turned
//    into an offset and checked against the mapping;
//  - a portable one that reads the file and answers the same way (the native
//    build, the dump tool and the fuzz targets).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/byte_view.h"

class cPEImageMap {
 public:
  virtual ~cPEImageMap() = default;
  // Maps the file read-only; false when it is missing or no PE ("MZ", a
  // "PE\0\0" signature where e_lfanew points).
  virtual bool Map(const std::wstring& path) = 0;
  virtual void Unmap() = 0;
  virtual bool IsMapped() const = 0;
  virtual ByteView View() const = 0;
  // The data of a directory (0 export, 1 import, ...) of the file mapping:
  // offset and claimed size; nothing when the directory is absent, lies in no
  // section or lies outside the mapping.
  virtual std::optional<uint64_t> DirectoryEntryToData(int index, uint32_t& size) const = 0;
  // The mapped offset of an RVA: the section with VirtualAddress <= rva <
  // VirtualAddress + SizeOfRawData; nothing when none holds it or the offset
  // lies outside the mapping.
  virtual std::optional<uint64_t> RvaToOffset(uint32_t rva) const = 0;
  // The readable form of a decorated name; nothing when it cannot be undecorated.
  virtual std::optional<std::string> UnDecorateSymbolName(const std::string& name) const = 0;
  // Optional-header magic 0x20B.
  virtual bool IsPE32Plus() const = 0;
};

// Reads the file whole and translates like the image-help library.
class cPortablePEImageMap : public cPEImageMap {
 public:
  bool Map(const std::wstring& path) override;
  // The same over bytes already in memory (fuzzing, tests).
  bool MapBytes(std::vector<uint8_t> bytes);
  void Unmap() override;
  bool IsMapped() const override { return mapped_; }
  ByteView View() const override { return ByteView(bytes_); }
  std::optional<uint64_t> DirectoryEntryToData(int index, uint32_t& size) const override;
  std::optional<uint64_t> RvaToOffset(uint32_t rva) const override;
  std::optional<std::string> UnDecorateSymbolName(const std::string&) const override {
    return std::nullopt;  // no undecorator of our own: names stay as stored
  }
  bool IsPE32Plus() const override { return pe32plus_; }
  // True when the headers name the directory (a non-zero address), whether or
  // not it can be found in the file.
  bool DirectoryDeclared(int index) const;
  // Translate RVAs where the program loader finds them: it reads a section
  // from its PointerToRawData rounded down to 0x200 (with a FileAlignment of
  // 0x200 or more), so a payload behind an odd pointer is read as it runs.
  void SetLoaderRounding(bool v) { loader_rounding_ = v; }

 private:
  bool Parse();
  std::vector<uint8_t> bytes_;
  bool mapped_ = false;
  bool pe32plus_ = false;
  uint64_t nt_ = 0;        // offset of "PE\0\0"
  uint64_t sections_ = 0;  // offset of the section table
  uint32_t section_count_ = 0;
  uint32_t directory_count_ = 0;
  uint64_t directories_ = 0;  // offset of the data directories
  uint32_t size_of_headers_ = 0;
  uint32_t file_alignment_ = 0;
  bool loader_rounding_ = false;
};

// The platform's mapping in a Windows build, the portable one elsewhere.
std::unique_ptr<cPEImageMap> NewPlatformImageMap();
