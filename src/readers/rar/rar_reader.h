// RAR reader: lists and extracts RAR archives through the UnRAR library
// (unrar.dll, see rar_binding.h). Offers the archive reader contract to the
// scanner's container step and the update window, plus its own members for
// listing, testing and extracting with status events.
//
// The library writes the entries; it turns stored names into paths only
// through the entry-name sanitiser, and WrittenPath reports the same path for
// every entry it extracted.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/event.h"
#include "readers/archive/archive_reader.h"
#include "readers/rar/rar_binding.h"

class cUnRar : public ArchiveReader {
 public:
  cUnRar() = default;

  // Remembers the path and lists the archive (RARList, no password). True
  // unless the library could not be reached; a file that is not an archive
  // lists no entry.
  bool GetContents(const std::wstring& ZipName) override;
  int32_t FileCount() const override { return file_count_; }
  std::wstring FileName(int32_t FileNum) const override;
  // UnRAR of the remembered archive into ToPath; every entry is extracted
  // whatever the selection. 1 for UnRAR's True, 0 otherwise.
  int16_t Unpack(const std::vector<bool>& ZippedFile, const std::wstring& ToPath) override;
  bool MakesItsFolder() const override { return true; }

  bool Cancel() const { return cancel_; }

  // True when the folder exists after the call.
  bool MakeDir(const std::wstring& strPath);
  // Replaces FileCount and the names with the archive's entries.
  void RARList(const std::wstring& RarFile, const std::wstring& Password);
  // Extracts every entry below Destination. True when at least one entry was
  // processed and the entries ran out before Cancel stopped the loop.
  bool UnRAR(const std::wstring& RarFile, const std::wstring& Destination,
             const std::wstring& Password);
  // Op 0 extract, 1 test, 2 list (adds to FileCount); reports through
  // RARStatus and RARError.
  void RARExecute(int32_t Op, const std::wstring& RarFile, const std::wstring& Destination,
                  const std::wstring& Password);

  // The header's whole name field, trailing NUL characters included.
  Event<const std::wstring&> RARFileChange;
  // The whole comment buffer.
  Event<const std::wstring&> RARComment;
  Event<const std::wstring&> RAROpenArchive;
  Event<const std::wstring&> RARCloseArchive;
  Event<int32_t&> RAROverallProgress;
  Event<const std::wstring&> RARError;
  Event<const std::wstring&> RARStatus;

  // Texts RARError carries for an open result and for a processing result;
  // empty when the code has none.
  static std::wstring OpenErrorText(int code, const std::wstring& RarFile);
  static std::wstring ProcessErrorText(int code);

 private:
  const UnRarFunctions& Library();
  void* Open(const std::wstring& RarFile, unsigned mode, const std::wstring& Password,
             unsigned* open_result);
  int32_t Percentage() const;

  std::wstring archive_path_;
  std::vector<std::wstring> names_ = std::vector<std::wstring>(1);  // slot 0 unused
  int32_t file_count_ = 0;
  int32_t counter_ = 0;
  bool bound_ = false;
  UnRarFunctions fns_;
};
