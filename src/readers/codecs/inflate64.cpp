/*
 * Decodes whole buffers or streams through inflate_core::Inflate and translates its stop reason
 * into a status, a StreamResult or an error message. Messages go to the reader set on the calling
 * thread, so SetCurrentReader has to come before decoding. Whole-buffer decoding replaces the
 * caller's buffer, while the two streaming entry points share one routine and pass their output to
 * a sink.
 */
#include "readers/codecs/inflate64.h"

#include "foundation/inflate_core.h"

namespace basZipInflate64 {
namespace {
// One per thread, so decoders on different threads report to their own readers. The pointer is not
// owned: the reader must stay alive while it is current.
thread_local ErrorReceiver* current_reader = nullptr;

void OnError(const wchar_t* message) {
  if (current_reader) current_reader->OnError(message);
}
}  // namespace

void SetCurrentReader(ErrorReceiver* reader) { current_reader = reader; }
ErrorReceiver* CurrentReader() { return current_reader; }

int32_t Inflate(std::vector<uint8_t>& buffer, int32_t last_index, bool deflate64) {
  using inflate_core::Stop;
  // Widened before 1 is added, so the largest last_index does not overflow; a negative one means
  // no output is expected.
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
    // These stops show in the status alone, without OnError, and override
    // kStatusStoredLengthError. What was decoded still replaces buffer.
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
    case Stop::kSinkRefused:
      OnError(inflate_core::Describe(r.stop));
      return status;  // the caller keeps its compressed bytes
  }
  buffer.swap(out);
  return status;
}

namespace {
StreamResult Streamed(const uint8_t* in, size_t size, inflate_core::Options& options, bool deflate64,
                      const std::function<bool(const uint8_t*, size_t)>& sink) {
  options.deflate64 = deflate64;
  options.stop_at_reserved_type = true;
  options.output_limit = UINT64_MAX;
  // Grown as the stream proves long; a tiny stream allocates little.
  options.initial_capacity = uint64_t{1} << 12;
  options.sink = sink;
  std::vector<uint8_t> out;
  inflate_core::Result r = inflate_core::Inflate(in, size, options, out);
  StreamResult result;
  result.complete = r.stop == inflate_core::Stop::kEnd;
  result.sink_refused = r.stop == inflate_core::Stop::kSinkRefused;
  result.consumed = r.consumed;
  // A refusal by the sink shows in the result and raises no message. A reserved block type does
  // raise one here, unlike in Inflate.
  if (!result.complete && !result.sink_refused) OnError(inflate_core::Describe(r.stop));
  return result;
}
}  // namespace

StreamResult InflateTo(const uint8_t* in, size_t size, bool deflate64,
                       const std::function<bool(const uint8_t*, size_t)>& sink) {
  inflate_core::Options options;
  return Streamed(in, size, options, deflate64, sink);
}

StreamResult InflateFrom(const std::function<size_t(uint8_t*, size_t)>& source, bool deflate64,
                         const std::function<bool(const uint8_t*, size_t)>& sink) {
  inflate_core::Options options;
  options.source = source;
  return Streamed(nullptr, 0, options, deflate64, sink);
}

}  // namespace basZipInflate64
