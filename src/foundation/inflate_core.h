// The one DEFLATE / Deflate64 decoding engine behind both inflaters of the
// program (the archive readers' basZipInflate64 and the foundation's
// basInflate64File). It decodes a whole buffer at once and says how decoding
// ended; each wrapper turns that into its own results and messages.
//
// Decoding is table driven: a primary lookup table indexed by the next bits
// of the stream (with second-level tables for long codes) gives the symbol,
// its code length and its extra bits in one step.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace inflate_core {

enum class Stop {
  kEnd,                // the final block was decoded
  kReservedBlockType,  // block type 3 (only when the options ask to stop there)
  kStoredPastInput,    // a stored block is longer than the input that remains
  kStoredPastOutput,   // a stored block does not fit under the output limit
  kTruncated,          // the input ended inside a header or a block
  kOutputFull,         // more output than the limit allows (output holds the limit)
  kBadDynamicTables,   // a dynamic block's codes are incomplete or over-subscribed
  kBadCode,            // bits that form no code of the block
  kBadDistance,        // a back-reference before the start of the output
  kSinkRefused,        // the output sink answered false
};

struct Options {
  bool deflate64 = false;
  // Block type 3: stop there (true) or note it and go on with the next block.
  bool stop_at_reserved_type = true;
  uint64_t output_limit = 0;      // most bytes the output may hold
  uint64_t initial_capacity = 0;  // room allocated at the start (grows geometrically)
  // When set, the output goes to the sink in chunks of about sink_chunk bytes
  // as it is made (the last 64 KiB stay behind for back-references), so memory
  // stays small whatever the output size; out ends empty. A false answer stops
  // decoding with kSinkRefused.
  std::function<bool(const uint8_t*, size_t)> sink;
  size_t sink_chunk = size_t{1} << 20;
  // When set, the input comes from the source piece by piece (Inflate's in
  // and in_size are not used), so the compressed stream is never held whole
  // either. The source fills at most the given room and answers how many
  // bytes it placed, 0 at the end of the input.
  std::function<size_t(uint8_t*, size_t)> source;
};

struct Result {
  Stop stop = Stop::kEnd;
  bool stored_length_mismatch = false;  // a stored block's NLEN was not ~LEN
  bool reserved_type_seen = false;
  // Which of those two anomalies happened last (0 none, 1 mismatch, 2 reserved type).
  int last_anomaly = 0;
  // Input bytes the decoding used (the final block's last byte included).
  size_t consumed = 0;
};

// Decodes in[0..in_size) (or what the options' source gives). Without a sink, out receives exactly the bytes produced; for
// kOutputFull that is output_limit bytes.
Result Inflate(const uint8_t* in, size_t in_size, const Options& options,
               std::vector<uint8_t>& out);

// Most bytes any valid stream of in_size bytes can decode to: two bits can
// stand for a 258-byte copy, eighteen bits for a 65,538-byte Deflate64 copy.
uint64_t MaxOutputFor(size_t in_size, bool deflate64);

// Room to allocate up front for a claimed output size: never beyond
// MaxOutputFor, and a claim of an unusually high ratio is grown into rather
// than allocated at once.
uint64_t InitialCapacity(uint64_t claimed, size_t in_size, bool deflate64);

// A short text for how decoding ended, for logs and error reports.
const wchar_t* Describe(Stop stop);

}  // namespace inflate_core
