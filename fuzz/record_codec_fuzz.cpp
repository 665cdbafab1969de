// The record reader over arbitrary bytes: the first three bytes choose a
// field program (six field kinds), the rest is the record. Any input must
// end in a clean success or failure, and a record that reads must write back
// to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/record_codec.h"

namespace {

enum Kind : uint8_t {
  kText,
  kBool,
  kI16,
  kI32,
  kByte,
  kDate,
  kTextArray,
  kI32Array,
  kGrid,
  kKinds
};

struct Field {
  Kind kind = kText;
  std::string text;
  int32_t number = 0;
  double date = 0;
  std::vector<std::string> texts;
  std::vector<int32_t> numbers;
  int32_t lower = 0;
  std::vector<ArrayDim> dims;
  std::vector<uint8_t> cells;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // Six field kinds from the nibbles of the first three bytes.
  std::vector<Kind> program;
  for (size_t i = 0; i < 6; ++i)
    program.push_back(static_cast<Kind>(((data[i / 2] >> (4 * (i % 2))) & 0xF) % kKinds));
  ByteView v(data + 3, size - 3);
  RecordReader rd(v);
  std::vector<Field> fields;
  for (Kind k : program) {
    Field f;
    f.kind = k;
    switch (k) {
      case kText:
        f.text = rd.AnsiText();
        break;
      case kBool:
        f.number = rd.Int16();
        break;  // raw, so it writes back unchanged
      case kI16:
        f.number = rd.Int16();
        break;
      case kI32:
        f.number = rd.Int32();
        break;
      case kByte:
        f.number = rd.Byte();
        break;
      case kDate:
        f.date = rd.Date();
        break;
      case kTextArray:
        rd.Array(f.texts, f.lower, 2, [](RecordReader& r) { return r.AnsiText(); });
        break;
      case kI32Array:
        rd.Array(f.numbers, f.lower, 4, [](RecordReader& r) { return r.Int32(); });
        break;
      case kGrid: {
        f.dims = rd.ArrayHeader(1);
        uint64_t n = f.dims.empty() ? 0 : 1;
        for (auto& d : f.dims) n *= d.count;
        if (rd.ok()) f.cells = rd.Bytes(n);
        break;
      }
      default:
        break;
    }
    if (rd.failed()) return 0;
    fields.push_back(std::move(f));
  }
  (void)rd.Text();  // the code page conversion of whatever follows

  // What was read writes back to the same bytes (texts round-trip as ANSI).
  RecordWriter w;
  for (const Field& f : fields) {
    switch (f.kind) {
      case kText:
        w.AnsiText(f.text);
        break;
      case kBool:
      case kI16:
        w.Int16(static_cast<int16_t>(f.number));
        break;
      case kI32:
        w.Int32(f.number);
        break;
      case kByte:
        w.Byte(static_cast<uint8_t>(f.number));
        break;
      case kDate:
        w.Date(f.date);
        break;
      case kTextArray:
        if (f.texts.empty() && f.lower == 0) {
          // 0 dimensions and 1 dimension of 0 elements both read as empty.
          return 0;
        }
        w.Array(f.texts, f.lower, [](RecordWriter& w, const std::string& s) { w.AnsiText(s); });
        break;
      case kI32Array:
        if (f.numbers.empty() && f.lower == 0) return 0;
        w.Array(f.numbers, f.lower, [](RecordWriter& w, int32_t n) { w.Int32(n); });
        break;
      case kGrid:
        w.ArrayHeader(f.dims);
        w.Bytes(f.cells);
        break;
      default:
        break;
    }
  }
  const auto& out = w.bytes();
  if (out.size() > v.size() || !std::equal(out.begin(), out.end(), v.data())) __builtin_trap();
  return 0;
}
