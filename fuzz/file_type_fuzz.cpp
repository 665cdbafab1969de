// The signature file reader and signature typing over arbitrary bytes. Any
// input must end in a clean success or failure; a table that reads must
// write back to bytes that read to the same table; typing with a table that
// was read (and with the built-in table) must stay inside the head.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "detection/file_type.h"

using namespace basCoreEngine;

namespace {

bool SameTable(const FileTypeSignatureTable& a, const FileTypeSignatureTable& b) {
  if (a.Title != b.Title || a.Version != b.Version || a.Saved != b.Saved || a.Count != b.Count ||
      a.Entries.size() != b.Entries.size())
    return false;
  for (size_t i = 0; i < a.Entries.size(); ++i) {
    const auto &x = a.Entries[i], &y = b.Entries[i];
    if (x.Count != y.Count || x.Code != y.Code || x.Signatures.size() != y.Signatures.size())
      return false;
    for (size_t k = 0; k < x.Signatures.size(); ++k) {
      const auto &s = x.Signatures[k], &t = y.Signatures[k];
      if (s.Offset != t.Offset || s.Length != t.Length || s.Pattern != t.Pattern) return false;
    }
  }
  return true;
}

void TypeAll(const uint8_t* data, size_t size) {
  // The head handed over exactly (so ASan sees any read past it), with
  // several claimed counts.
  std::vector<uint8_t> head(data, data + size);
  const int32_t n = static_cast<int32_t>(size);
  for (int32_t available : {n, n / 2, 50, 0, -1, n + 100}) {
    FileTypeCode c = GetFileTypeBySignature(head, available);
    (void)c;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FileTypeSignatureTable table;
  if (DecodeFileTypeSignatures(ByteView(data, size), table)) {
    std::vector<uint8_t> again = EncodeFileTypeSignatures(table);
    FileTypeSignatureTable back;
    if (!DecodeFileTypeSignatures(again, back) || !SameTable(table, back)) __builtin_trap();
    FileTypeSignatures() = table;
    TypeAll(data, size);
    (void)IsUsableFileTypeTable(table);
  }
  FileTypeSignatures() = FileTypeSignatureTable();
  BuildDefaultFileTypeSignatures();
  TypeAll(data, size);
  return 0;
}
