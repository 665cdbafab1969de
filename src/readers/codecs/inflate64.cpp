#include "readers/codecs/inflate64.h"

#include "foundation/inflate_core.h"

namespace basZipInflate64 {
namespace {
thread_local ErrorReceiver* current_reader = nullptr;

void OnError(const wchar_t* message) {
  if (current_reader) current_reader->OnError(message);
}
}  // namespace

void SetCurrentReader(ErrorReceiver* reader) { current_reader = reader; }
ErrorReceiver* CurrentReader() { return current_reader; }

int32_t Inflate(std::vector<uint8_t>& buffer, int32_t last_index, bool deflate64) {
  using inflate_core::Stop;
  uint64_t expected = last_index < 0 ? 0 : static_cast<uint64_t>(last_index) + 1;

  inflate_core::Options options;
  options.deflate64 = deflate64;
  options.stop_at_reserved_type = true;
  // The claimed size is trusted only as far as the input could expand.
  options.output_limit = expected;
  options.initial_capacity = inflate_core::InitialCapacity(expected, buffer.size(), deflate64);

  std::vector<uint8_t> out;
  inflate_core::Result r = inflate_core::Inflate(buffer.data(), buffer.size(), options, out);

  int32_t status = r.stored_length_mismatch ? kStatusStoredLengthError : kStatusOk;
  switch (r.stop) {
    case Stop::kEnd:
      break;
    case Stop::kReservedBlockType:
    case Stop::kStoredPastInput:
    case Stop::kStoredPastOutput:
      status = kStatusBadBlock;
      break;
    case Stop::kOutputFull:
    case Stop::kTruncated:
      OnError(inflate_core::Describe(r.stop));
      break;
    case Stop::kBadDynamicTables:
    case Stop::kBadCode:
    case Stop::kBadDistance:
      OnError(inflate_core::Describe(r.stop));
      return status;  // the caller keeps its compressed bytes
  }
  buffer.swap(out);
  return status;
}

}  // namespace basZipInflate64
