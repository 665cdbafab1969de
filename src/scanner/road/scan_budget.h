// The work one top-level file may cause: bytes written to the unpack folder,
// entries taken out of containers, and time. A hostile file (an archive whose
// entries overlap, a resource bomb, a mail with a hundred thousand parts)
// is cut when any of them is spent, and the file is then reported as not
// fully scanned, never as clean.
//
// The scanner starts one budget per top-level file; the container and
// resource steps charge it as entries come back and files are written.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct ScanBudgetLimits {
  // Bytes written: WrittenFactor times the file's size plus WrittenBase.
  int64_t WrittenBase = 100LL * 1024 * 1024;
  int32_t WrittenFactor = 4;
  int64_t Entries = 100000;
  int32_t Seconds = 600;
  // Container entries up to MemoryEntryBytes are scanned from memory, not
  // written to a file, while the entries kept at once (one unpack batch)
  // stay within MemoryBatchBytes; what is kept is charged to the written
  // bytes as a file would be. 0 writes every entry that has content.
  int64_t MemoryEntryBytes = 4LL * 1024 * 1024;
  int64_t MemoryBatchBytes = 16LL * 1024 * 1024;
};

class cScanBudget {
 public:
  // Milliseconds since any fixed point (tests give their own).
  using Clock = std::function<int64_t()>;

  cScanBudget();
  // A fresh budget for a file of fileSize bytes.
  void Start(int64_t fileSize, const ScanBudgetLimits& limits);
  // Each answers false once the budget is spent; a spent budget stays spent
  // until the next Start.
  bool ChargeWritten(int64_t bytes);
  bool ChargeEntries(int64_t count);
  bool CheckTime();
  bool Spent() const { return spent_ != Reason::kNone; }
  // Why the budget is spent (a message for the user); empty while it is not.
  std::wstring Message() const;
  // What is left (never below 0).
  int64_t WrittenLeft() const;
  int64_t EntriesLeft() const;
  void SetClock(Clock clock) { clock_ = std::move(clock); }

 private:
  enum class Reason { kNone, kWritten, kEntries, kTime };
  Clock clock_;
  int64_t written_limit_ = 0, written_ = 0;
  int64_t entries_limit_ = 0, entries_ = 0;
  int64_t started_ms_ = 0, time_limit_ms_ = 0;
  Reason spent_ = Reason::kNone;
};
