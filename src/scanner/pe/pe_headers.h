// The header model of one PE file as the analyser keeps it: plain holders with
// the PE format's field names. 16-bit fields are signed 16-bit, 32-bit fields
// signed 32-bit, as the rest of the scanner counts positions. The image base
// and the stack and heap sizes are 64-bit so a PE32+ file keeps its values.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

class cPEImageDataDirectory {
 public:
  int32_t VirtualAddress = 0;
  int32_t Size = 0;
};

using ucmImageDataDirectories = std::array<cPEImageDataDirectory, 16>;

// Directory indexes used by the scanner.
constexpr int kPEDirectoryExport = 0;
constexpr int kPEDirectoryImport = 1;
constexpr int kPEDirectoryResource = 2;
constexpr int kPEDirectoryCertificate = 4;
constexpr int kPEDirectoryDebug = 6;

// The file header's flag of a library.
constexpr int16_t kImageFileDll = 0x2000;

// Section characteristics the layout test reads.
constexpr uint32_t kSectionCode = 0x20;
constexpr uint32_t kSectionUninitializedData = 0x80;
constexpr uint32_t kSectionExecute = 0x20000000;

constexpr int16_t kPEMagic32 = 0x10B;
constexpr int16_t kPEMagic64 = 0x20B;

class cPEImageFileHeader {
 public:
  int16_t Machine = 0;
  int16_t NumberOfSections = 0;
  int32_t TimeDateStamp = 0;
  int32_t PointerToSymbolTable = 0;
  int32_t NumberOfSymbols = 0;
  int16_t SizeOfOptionalHeader = 0;
  int16_t Characteristics = 0;
};

class cPEOptionalHeader {
 public:
  int16_t Magic = 0;
  uint8_t MajorLinkerVersion = 0;
  uint8_t MinorLinkerVersion = 0;
  int32_t SizeOfCode = 0;
  int32_t SizeOfInitializedData = 0;
  int32_t SizeOfUninitializedData = 0;
  int32_t AddressOfEntryPoint = 0;
  int32_t BaseOfCode = 0;
  int32_t BaseOfData = 0;  // PE32 only
  int64_t ImageBase = 0;
  int32_t SectionAlignment = 0;
  int32_t FileAlignment = 0;
  int16_t MajorOperatingSystemVersion = 0;
  int16_t MinorOperatingSystemVersion = 0;
  int16_t MajorImageVersion = 0;
  int16_t MinorImageVersion = 0;
  int16_t MajorSubsystemVersion = 0;
  int16_t MinorSubsystemVersion = 0;
  int32_t Win32VersionValue = 0;
  int32_t SizeOfImage = 0;
  int32_t SizeOfHeaders = 0;
  int32_t Checksum = 0;
  int16_t Subsystem = 0;
  int16_t DllCharacteristics = 0;
  int64_t SizeOfStackReserve = 0;
  int64_t SizeOfStackCommit = 0;
  int64_t SizeOfHeapReserve = 0;
  int64_t SizeOfHeapCommit = 0;
  int32_t LoaderFlags = 0;
  int32_t NumberOfRvaAndSizes = 0;

  ucmImageDataDirectories DataDirectory() const { return directories_; }
  void SetDataDirectory(const ucmImageDataDirectories& d) { directories_ = d; }
  const cPEImageDataDirectory& Directory(int index) const { return directories_[index]; }

 private:
  ucmImageDataDirectories directories_{};
};

class cPEImageNTHeader {
 public:
  std::string signature;  // the four signature bytes
  std::shared_ptr<cPEImageFileHeader> FileHeader;
  std::shared_ptr<cPEOptionalHeader> OptionalHeader;
};

class cPEImageSectionHeader {
 public:
  std::wstring NameSec;  // at most six characters of the name field
  int16_t PhisicalAddress = 0;
  int32_t VirtualSize = 0;
  int32_t VirtualAddress = 0;
  int32_t SizeOfRawData = 0;
  int32_t PointerToRawData = 0;
  int32_t PointerToRelocations = 0;
  int32_t PointerToLinenumbers = 0;
  int16_t NumberOfRelocations = 0;
  int16_t NumberOfLinenumbers = 0;
  int32_t Characteristics = 0;
};
