// The contract every archive reader offers its callers (the scanner's container
// step and the update window): read the directory, list the names, unpack a
// selection into a folder. Callers hold an ArchiveReader and never need to know
// which format they drive.
//
// Beyond the names, each reader reports the on-disk path every entry was
// written to (WrittenPath), so a caller scans and deletes exactly those files
// and never rebuilds a path from a stored, untrusted name.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/event.h"
#include "foundation/os.h"
#include "readers/archive/memory_entries.h"
#include "readers/archive/unpack_budget.h"

// Unpack status values shared by the readers; every non-zero value means done.
constexpr int16_t kUnpackNothing = 0;
constexpr int16_t kUnpackDone = 1;
constexpr int16_t kUnpackStoppedProtected = -1;
constexpr int16_t kUnpackRefused = -10;
// The budget (or the EntryWritten listener) stopped the unpack; entries after
// the last written one were not made.
constexpr int16_t kUnpackStoppedBudget = -2;

// The note a reader raises through Progress when its budget stops it.
inline constexpr wchar_t kBudgetSpentMessage[] = L"超出解压限制，未完全解压";
// The error a reader reports when the archive file does not open.
inline constexpr wchar_t kArchiveOpenFailedMessage[] = L"无法打开压缩文件";

class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;

  // The byte offset the archive began at in the file it was cut from; below 1
  // when it was not cut from anything.
  void SetSelfExtractOffset(int32_t v) { self_extract_offset_ = v; }
  // Stop request; Unpack clears it when it starts and tests it before each entry.
  void SetCancel(bool v) { cancel_ = v; }
  // True: stop at a password-protected entry instead of asking for a password.
  void SetIgnorePasswordProtected(bool v) { ignore_password_protected_ = v; }

  // The budget of the top-level file this archive belongs to (not owned; none
  // means unbounded). Readers check it before each entry and each chunk.
  void SetBudget(cUnpackBudget* v) { budget_ = v; }
  cUnpackBudget* Budget() const { return budget_; }
  // Small entries are kept there instead of written (not owned; none means
  // every entry is written). WrittenPath still names the path such an entry
  // would have; no file is there. Readers whose entries come from a library
  // that writes them itself keep only their empty entries.
  void SetMemoryEntries(cMemoryEntries* v) { memory_ = v; }

  // Reads the archive's directory; True when the entry list could be built.
  virtual bool GetContents(const std::wstring& ZipName) = 0;
  virtual int32_t FileCount() const = 0;
  // The entry's name as stored (1-based); empty outside 1..FileCount.
  virtual std::wstring FileName(int32_t FileNum) const = 0;
  // ZippedFile holds one flag per entry at indexes 1..FileCount (index 0 is
  // unused, so its size is FileCount + 1). ToPath is an existing folder,
  // unless the reader MakesItsFolder.
  virtual int16_t Unpack(const std::vector<bool>& ZippedFile, const std::wstring& ToPath) = 0;
  // True for a reader that makes ToPath (and the folders below it) when it
  // first writes a file there: a caller whose entries all stay in memory
  // then makes no folder.
  virtual bool MakesItsFolder() const { return false; }

  // The path the last Unpack wrote the entry to (a file, or a folder for a
  // folder entry); empty when nothing was written for it.
  std::wstring WrittenPath(int32_t FileNum) const {
    if (FileNum < 1 || static_cast<size_t>(FileNum) >= written_.size()) return {};
    return written_[FileNum];
  }

  // strFile (entry, empty for the whole archive), strZip, strMessage, blnError.
  Event<const std::wstring&, const std::wstring&, const std::wstring&, bool> Progress;
  // The listener writes the password into the text; empty means none known.
  Event<std::wstring&> RequirePassword;
  // FileName, DateTime (day count), Size, Path; raised by the cabinet reader.
  Event<const std::wstring&, double, int32_t, const std::wstring&> FileFound;
  // FileNum, written path, stop: raised by Unpack as soon as an entry's file is
  // complete, so a listener can scan (and delete) it before the next entry is
  // made. Setting stop ends the unpack (kUnpackStoppedBudget).
  Event<int32_t, const std::wstring&, bool&> EntryWritten;

 protected:
  // The start of Unpack for a reader of count entries in the file at path:
  // the flags must fit the entries, and the file opens into f (a failure is
  // reported through Progress). Answers the outcome when Unpack ends there.
  std::optional<int16_t> StartUnpack(const std::vector<bool>& ZippedFile, int32_t count,
                                     const std::wstring& path, os::ReadOnlyFile& f) {
    if (count == 0 || ZippedFile.size() != static_cast<size_t>(count) + 1) return kUnpackRefused;
    ResetWrittenPaths(count);
    cancel_ = false;
    if (!f.Open(path)) {
      Progress.Raise(L"", path, kArchiveOpenFailedMessage, true);
      return kUnpackNothing;
    }
    return std::nullopt;
  }

  void ResetWrittenPaths(int32_t count) { written_.assign(static_cast<size_t>(count) + 1, {}); }
  void SetWrittenPath(int32_t FileNum, const std::wstring& path) {
    if (FileNum >= 1 && static_cast<size_t>(FileNum) < written_.size()) written_[FileNum] = path;
  }

  // Records the written path and raises EntryWritten; false when the listener
  // asked to stop.
  bool EntryDone(int32_t FileNum, const std::wstring& path) {
    SetWrittenPath(FileNum, path);
    bool stop = false;
    EntryWritten.Raise(FileNum, path, stop);
    return !stop;
  }

  int32_t self_extract_offset_ = -1;
  bool cancel_ = false;
  bool ignore_password_protected_ = false;
  cUnpackBudget* budget_ = nullptr;
  cMemoryEntries* memory_ = nullptr;

 private:
  std::vector<std::wstring> written_;
};
