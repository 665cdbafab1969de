// Extraction output of the archive readers: joins a sanitised entry name to
// the destination folder, refuses paths that are too long or would leave the
// folder, creates missing folders by absolute path (the process's current
// folder is never changed), replaces an existing file and gives the file the
// entry's DOS date and time.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "readers/archive/memory_entries.h"
#include "readers/archive/unpack_budget.h"
#include "readers/codecs/crc32.h"

namespace basZipDiskIO {

// Longest target path, in code-page-936 bytes, that extraction writes.
constexpr size_t kMaxTargetPathBytes = 256;

enum class WriteResult {
  kWritten,
  kTooLong,     // the target path is longer than kMaxTargetPathBytes; nothing written
  kUnsafeName,  // nothing is left of the name, or it would leave the folder
  kFailed,      // the folder or file could not be made or written
};

// Writes one entry; written_path receives the target path when written.
WriteResult WriteEntry(const std::wstring& name, const std::wstring& folder,
                       const std::vector<uint8_t>& bytes, uint16_t dos_date, uint16_t dos_time,
                       std::wstring& written_path);
// The same, answering True only when nothing was written because the path is too long.
bool WriteEntryFile(const std::wstring& name, const std::wstring& folder,
                    const std::vector<uint8_t>& bytes, uint16_t dos_date, uint16_t dos_time);
// Creates the folder of a folder entry below folder; a name with nothing
// left after cleaning ("./") names folder itself and writes nothing.
WriteResult MakeEntryFolder(const std::wstring& name, const std::wstring& folder,
                            std::wstring& written_path);

// The output of one Unpack: every entry gets its own file, written in chunks
// under the budget. A name that is empty after cleaning, too long for the
// path limit, or already used by an earlier entry of this unpack (exactly, by
// case only, or after cleaning) gets a short substitute, so no entry replaces
// another before it is scanned.
// With a memory store, an entry is kept in memory while it fits the store
// (Finish puts it there) and is written to its file only once it does not.
class cUnpackOutput {
 public:
  cUnpackOutput(std::wstring folder, cUnpackBudget* budget, cMemoryEntries* memory = nullptr);

  // Makes the (empty) file for entry FileNum. note receives a text for the
  // reader's Progress when a substitute name was used. stated_size, the
  // size the archive states for the entry (0: none), only sizes the room an
  // entry kept in memory starts with: it never limits what is written.
  WriteResult Begin(const std::wstring& name, int32_t FileNum, std::wstring& note,
                    uint64_t stated_size = 0);
  // Appends to the file begun last; false when the budget refuses the bytes
  // (BudgetSpent) or the write fails. A refused chunk is not written.
  bool Write(const uint8_t* data, size_t size);
  // Gives the file its times; returns its path.
  std::wstring Finish(uint16_t dos_date, uint16_t dos_time);
  // The target for entry FileNum when something else writes it (a library
  // that makes its own files): the same substitutes as Begin, nothing made;
  // empty when no target is left.
  std::wstring Reserve(const std::wstring& name, int32_t FileNum, std::wstring& note) {
    return PickTarget(name, FileNum, note);
  }
  // A folder entry (the name's own folder is made); same substitutes as files.
  WriteResult Folder(const std::wstring& name, std::wstring& written_path);

  bool BudgetSpent() const { return budget_ && budget_->Spent(); }
  // A write failed for a reason other than the budget.
  bool WriteFailed() const { return write_failed_; }
  // CRC-32 and count of the bytes written since Begin or ResetCheck.
  void ResetCheck() {
    crc_value_ = 0;
    produced_ = 0;
  }
  int32_t Crc() const { return crc_value_; }
  uint64_t Produced() const { return produced_; }

 private:
  // A target not used before in this unpack, or empty.
  std::wstring PickTarget(const std::wstring& name, int32_t FileNum, std::wstring& note);
  bool Claim(const std::wstring& target);
  // Makes the current entry's folder and file.
  bool Create();
  // Writes what was kept of the current entry to its file; on from there
  // the entry goes to disk.
  bool Spill();

  std::wstring folder_;
  cUnpackBudget* budget_;
  cMemoryEntries* memory_;
  std::wstring current_;
  int32_t current_num_ = 0;
  bool in_memory_ = false;
  std::vector<uint8_t> kept_;
  bool write_failed_ = false;
  cCRC32 crc_;
  int32_t crc_value_ = 0;
  uint64_t produced_ = 0;
  std::unordered_set<std::wstring> used_;  // upper-cased targets
};

// Creates every missing level of an absolute folder path; True when the folder
// exists at the end. Never shows a message and never changes the current folder.
bool MakeDirectories(const std::wstring& path);
// Folder part of a path (separators made uniform in place), ending with a
// separator, upper-cased.
std::wstring GetDirectoryPart(std::wstring& path);
// "\": engine paths are Windows-style everywhere; the POSIX layer maps them.
std::wstring GetPathSeparator();

// The local date-time (day count) that a DOS date and time pair names; 0 for
// an impossible pair.
double DosDateTimeToDate(uint16_t dos_date, uint16_t dos_time);
// Creation and last write from the pair, last access now.
bool ApplyDosDateTime(const std::wstring& path, uint16_t dos_date, uint16_t dos_time);
// Sets the three times (local day counts) of an existing file.
bool SetFileTimes(const std::wstring& path, double creation, double last_write,
                  double last_access);
// The file's last-write time as a DOS pair (seconds rounded down to even).
bool GetFileDosDateTime(const std::wstring& path, uint16_t& dos_date, uint16_t& dos_time);
// Seconds after 1970 (UTC) as a local DOS pair; 0 and 0 outside 1980..2107.
void UnixTimeToDos(int64_t seconds, uint16_t& dos_date, uint16_t& dos_time);

}  // namespace basZipDiskIO
