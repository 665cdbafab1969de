// Microsoft cabinet (".cab") files read by our own code, on every build: the
// scanner meets hostile cabinets, and one damaged file record or data block
// must cost only the files it touches, never the whole cabinet.
//
// Lists every file record the header declares (a record that cannot be read
// is listed with an empty name and never written), and unpacks stored, MSZIP
// and LZX folders block by block under the unpack budget, so no file is held
// whole in memory. Folders packed with Quantum are listed but their files
// are refused with a note, as are files whose data lies in another
// cabinet of a set, files that reach past their folder's data and files that
// touch a damaged block.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "readers/archive/archive_reader.h"
#include "readers/archive/disk_io.h"

namespace os {
class ReadOnlyFile;
}

struct CabFolderRecord {
  uint32_t lngDataOffset = 0;  // file offset of the first data block
  uint16_t intBlocks = 0;
  uint16_t intMethod = 0;      // low four bits: 0 stored, 1 MSZIP, 2 Quantum, 3 LZX
};

struct CabFileRecord {
  std::wstring strName;       // as stored, folder part included ("sub\a.txt")
  uint32_t lngSize = 0;       // uncompressed size
  uint32_t lngOffset = 0;     // offset in its folder's uncompressed data
  uint16_t intFolder = 0;     // folder index, or 0xFFFD..0xFFFF for continued files
  uint16_t intDosDate = 0;
  uint16_t intDosTime = 0;
  uint16_t intAttributes = 0;
  bool blnReadable = false;   // false: the record itself could not be read
};

class cCabReader : public ArchiveReader {
 public:
  cCabReader();
  ~cCabReader() override;

  bool GetContents(const std::wstring& ZipName) override;
  int32_t FileCount() const override { return static_cast<int32_t>(files_.size()); }
  std::wstring FileName(int32_t FileNum) const override;
  // Writes the selected files; a file that cannot be unpacked gets no
  // written path and a Progress note, and the others go on.
  int16_t Unpack(const std::vector<bool>& ZippedFile, const std::wstring& ToPath) override;
  bool MakesItsFolder() const override { return true; }

  const CabFileRecord* Entry(int32_t FileNum) const;
  const std::vector<CabFolderRecord>& Folders() const { return folders_; }

  // The checksum of a data block (its data, then its two size fields).
  static uint32_t BlockChecksum(const uint8_t* data, size_t size, uint32_t seed);

 private:
  class FolderCursor;
  bool ReadHeaders(const os::ReadOnlyFile& f);
  // Copies one file's bytes to the output; false with a reason when it cannot.
  bool CopyFile(const os::ReadOnlyFile& f, const CabFileRecord& e,
                basZipDiskIO::cUnpackOutput& output, std::wstring& why);

  std::wstring path_;
  uint8_t block_reserve_ = 0;  // extra bytes in each data block header
  std::vector<CabFolderRecord> folders_;
  std::vector<CabFileRecord> files_;
  // Where decoding stands, kept from one Unpack to the next: the scanner
  // unpacks a few files at a time, and a compressed folder is read from its
  // start only once for files that come in order.
  std::unique_ptr<FolderCursor> cursor_;
};
