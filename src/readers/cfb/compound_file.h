// A bounded reader of compound files (installer packages, older Office
// documents): the header, the sector tables, the directory tree and the
// streams, read straight from the file. Every count and link in the file is a
// claim: sector chains are followed at most once per sector, the directory
// tree is walked with every element visited once, and a stream yields no more
// than the file holds. A broken part ends that part with a Damage() text; what
// could be read stays readable.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/os.h"

class cCompoundFile {
 public:
  static constexpr uint8_t kStorage = 1;
  static constexpr uint8_t kStream = 2;

  struct Element {
    std::wstring Name;   // as stored, one UTF-16 unit per character, nothing decoded
    uint8_t Type = 0;    // kStorage or kStream
    uint64_t Size = 0;   // as the record claims (streams)
    int32_t Parent = -1; // index in Elements() of the storage it lies in; -1 at the top
    uint32_t Start = 0;
  };

  // Reads the header, the sector tables and the directory of path. False
  // (with Damage()) when it is no compound file or its header, tables or
  // root cannot be read; a damaged tree below a good root still opens.
  bool Open(const std::wstring& path);
  // Every storage and stream reached: the top level first in the order of
  // its tree, then the contents of each storage in the order they were met.
  const std::vector<Element>& Elements() const { return elements_; }
  // The class identifier the root record names (all zero when none).
  const std::array<uint8_t, 16>& RootClass() const { return root_class_; }
  // How many of Elements() lie at the top level (they come first).
  size_t TopLevelCount() const { return top_level_; }
  // The most a stream's read can yield: its claimed size, at most the file's size.
  uint64_t ReadBound(size_t index) const;
  // Reads the stream at index whole into out. False (with Damage()) when its
  // chain breaks before its size: out then holds what was read.
  bool ReadStream(size_t index, std::vector<uint8_t>& out);
  // What was found broken, empty while nothing was; ends with the note that
  // the file was not read whole.
  const std::wstring& Damage() const { return damage_; }

 private:
  enum class Link { kWhole, kShort, kBroken };
  // Follows a chain of table from start for at most want links into out
  // (UINT64_MAX: to its end). kShort when it ends before want links,
  // kBroken when a link leaves the table or comes back to a sector of this
  // chain; out then holds the links up to there.
  Link Chain(const std::vector<uint32_t>& table, std::vector<uint32_t>& stamps, uint32_t start,
             uint64_t want, std::vector<uint32_t>& out);
  bool ReadHeaderAndTables();
  bool ReadRecords(uint32_t dir_start);
  bool ReadTree();
  void WalkTree(uint32_t top, int32_t parent, std::vector<size_t>& storages);
  bool MiniStreamReady();
  // Reads length bytes at the file offsets of the given pieces (each piece
  // unit bytes long) into out, joining neighbouring pieces into one read.
  void ReadPieces(const std::vector<uint64_t>& offsets, uint32_t unit, uint64_t length,
                  std::vector<uint8_t>& out);
  void SetDamage(const wchar_t* what);

  os::ReadOnlyFile file_;
  uint64_t file_size_ = 0;
  uint32_t shift_ = 9;
  uint32_t sector_size_ = 512;
  uint32_t sector_count_ = 0;
  bool version3_ = true;
  std::vector<uint32_t> fat_, minifat_;
  std::vector<uint32_t> fat_stamps_, mini_stamps_;
  uint32_t stamp_ = 0;
  struct Record {
    std::wstring name;
    uint8_t type = 0;
    uint32_t left = 0, right = 0, child = 0, start = 0;
    uint64_t size = 0;
  };
  std::vector<Record> records_;
  std::vector<bool> seen_;  // records met by the tree walk
  std::vector<Element> elements_;
  std::vector<uint32_t> element_record_;  // the record of each element
  size_t top_level_ = 0;
  std::array<uint8_t, 16> root_class_{};
  uint32_t minifat_start_ = 0;
  uint64_t root_size_ = 0;
  uint32_t root_start_ = 0;
  bool mini_tried_ = false, mini_ok_ = false;
  std::vector<uint32_t> mini_stream_;  // the root's chain: the sectors of the mini stream
  std::wstring damage_;
};
