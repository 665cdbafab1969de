// One level of the per-file road: the file's path and size, its bytes read at
// most once (typing, MD5 and pattern scan all work from them) and the values
// the level keeps for its own later steps.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/held_file_bytes.h"
#include "scanner/road/threat_scanner.h"

struct cThreatScanner::Level {
  // spares: the scanner's read buffers to borrow from and give back, so that
  // a scan of many files does not allocate (and fault in) fresh memory for
  // every file; null for a level of its own.
  explicit Level(std::vector<std::vector<uint8_t>>* spares = nullptr) : spares_(spares) {}
  ~Level();
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;

  std::wstring file;
  int32_t size = 0;
  // Files up to this size are read whole once; larger ones are streamed.
  int64_t whole_read_limit = 0;

  // The whole file when it is small enough and readable; null otherwise.
  const std::vector<uint8_t>* Bytes();
  // The lower-case MD5 of the whole file; empty when it cannot be read.
  std::wstring MD5();

  // A level of bytes in memory (an archive entry) at `file`, a path below
  // the unpack folder where nothing is yet: the steps read the bytes, and a
  // step that needs a file has it made by ToDisk. `bytes` must outlive the level.
  void Adopt(const std::vector<uint8_t>& bytes);
  bool InMemory() const { return given_ && !on_disk_; }
  // Writes the adopted bytes to `file` (once); false when that fails.
  bool ToDisk();
  // True when ToDisk wrote the file: the level removes it when it ends.
  bool MadeFile() const { return on_disk_; }

  // The open that showed the file readable, kept for the level's first
  // reads (the typing's and the whole read) so that they open nothing more;
  // closed by CloseOpened before any step that may act on the file.
  void KeepOpened(os::ReadOnlyFile opened) { opened_ = std::move(opened); }
  os::ReadOnlyFile* Opened() { return opened_.IsOpen() ? &opened_ : nullptr; }
  void CloseOpened() { opened_.Close(); }

 private:
  const std::vector<uint8_t>* given_ = nullptr;
  bool on_disk_ = false;
  std::vector<std::vector<uint8_t>>* spares_;
  bool read_tried_ = false;
  bool have_bytes_ = false;
  std::vector<uint8_t> bytes_;
  os::ReadOnlyFile opened_;
  // Once read whole, the level's later reads of its file (the executable's
  // resources and pieces) are answered from bytes_ while the level lasts.
  std::optional<os::HeldFileBytes> held_;
};
