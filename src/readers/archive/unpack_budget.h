// What unpacking one top-level file may cost, shared by every reader that works
// on it (nested archives included): bytes written and entries made, plus an
// optional stop test (a time limit, a cancel). Readers ask before each entry
// and before each chunk they write; the first refusal stops the reader, which
// notes it through its Progress event and returns kUnpackStoppedBudget.
#pragma once
#include <cstdint>
#include <functional>

class cUnpackBudget {
 public:
  // 0 for a limit means none.
  cUnpackBudget(uint64_t max_bytes, uint64_t max_entries)
      : max_bytes_(max_bytes), max_entries_(max_entries) {}

  // Asked with every request; answering true stops the unpack.
  void SetStopTest(std::function<bool()> test) { stop_test_ = std::move(test); }

  // One more entry; false (and Spent) when the count or the stop test says no.
  bool TakeEntry() {
    if (Refuse(max_entries_ != 0 && entries_ >= max_entries_)) return false;
    ++entries_;
    return true;
  }
  // n more bytes about to be written; false when they do not fit. Nothing of
  // a refused chunk is counted (or written by the reader).
  bool TakeBytes(uint64_t n) {
    if (Refuse(max_bytes_ != 0 && n > max_bytes_ - bytes_)) return false;
    bytes_ += n;
    return true;
  }

  bool Spent() const { return spent_; }
  uint64_t BytesTaken() const { return bytes_; }
  uint64_t EntriesTaken() const { return entries_; }

 private:
  bool Refuse(bool over) {
    if (!spent_ && (over || (stop_test_ && stop_test_()))) spent_ = true;
    return spent_;
  }

  uint64_t max_bytes_, max_entries_;
  uint64_t bytes_ = 0, entries_ = 0;
  bool spent_ = false;
  std::function<bool()> stop_test_;
};
