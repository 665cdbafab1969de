// Archives appended to a file of another kind: a program with a RAR archive
// or a cabinet behind it (a self-extractor), a picture or a document with
// one at its end. The file opens as what it starts with, and extractors
// still find the archive behind it.
//
// Only the bytes the file's own format does not account for are searched: a
// program's bytes after its last section (and before a signature that ends
// the file), and nothing at all of a picture, document or media file that
// ends as its format ends. So an ordinary file costs a look at its head and
// tail, never a read of the whole.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

namespace basAppendedArchive {

// Reads up to n bytes at an offset of the file; answers the count read.
using ReadAtFn = std::function<size_t(uint64_t offset, uint8_t* out, size_t n)>;

// The stretch [from, to) of a file that its own format (the FileTypeCode)
// leaves unexplained, where an appended archive may lie; none when the file
// ends as its format ends.
struct Stretch {
  uint64_t from = 0;
  uint64_t to = 0;
};
std::optional<Stretch> UnexplainedStretch(int32_t fileType, uint64_t length, const ReadAtFn& read);

// The first archive in the stretch: a RAR marker followed by a whole archive
// header (its checksum right), or a cabinet header whose stated size runs
// exactly to the stretch's end. Type 11 or 14 and the archive's offset.
struct Found {
  int32_t type = 0;
  uint64_t offset = 0;
};
std::optional<Found> FindArchive(const Stretch& stretch, const ReadAtFn& read);

}  // namespace basAppendedArchive
