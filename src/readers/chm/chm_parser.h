// Compiled HTML help (".chm") extractor: every file of the help file's own
// tree (the names that start with "/") becomes a file below the output
// folder. The format is read here, on every build: the directory's listing
// chunks are walked along their chain with a visited set, every count and
// offset in it is checked against the bytes that exist, and the compressed
// section is decoded one frame at a time from its reset points. Names go
// through the entry-name sanitiser and the shared unpack output, so a name
// used twice (exactly, by case, after cleaning, or as another's folder)
// gets a numbered substitute instead of replacing the first. Names for the
// very bytes of an earlier name with the same extension are left out: they
// are that file again.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class cUnpackBudget;
class cMemoryEntries;

class cCHMParser {
 public:
  // True: a file that is not a help file (or no file) extracts nothing. A
  // damaged help file ends or skips what it cannot read, keeps what was
  // written before, logs "(CHM.Parse)" and leaves Faulted() True.
  bool ParseCHM(const std::wstring& strCHMFile, const std::wstring& strOutputPath);
  // The last ParseCHM could not read everything; errors::Current() describes it.
  bool Faulted() const { return faulted_; }
  // The last ParseCHM stopped because the budget refused (bytes, entries, or
  // its stop test); what was written before stays.
  bool Cut() const { return cut_; }

  // Bytes, entries and time of the extraction are charged here (none when null).
  void SetBudget(cUnpackBudget* budget) { budget_ = budget; }

  // Entries that fit the store are kept there (under their number) instead
  // of being written; none when null.
  void SetMemoryEntries(cMemoryEntries* memory) { memory_ = memory; }
  // Told of every file as soon as it is finished: the path it was written
  // to or, when kept in memory, would have been; its number in the store;
  // its place (1-based) among the total files listed. Answering False stops
  // the extraction there (Stopped()). A caller that scans each file at once
  // keeps one file in memory or on disk at a time.
  using EntryDone = std::function<bool(const std::wstring& path, int32_t number,
                                       int32_t position, int32_t total)>;
  void SetEntryDone(EntryDone done) { entry_done_ = std::move(done); }
  // The last ParseCHM was stopped by the EntryDone answer.
  bool Stopped() const { return stopped_; }

 private:
  bool faulted_ = false;
  bool cut_ = false;
  bool stopped_ = false;
  cUnpackBudget* budget_ = nullptr;
  cMemoryEntries* memory_ = nullptr;
  EntryDone entry_done_;
};
