// The Reducing methods of ZIP (methods 2 to 5, compression factors 1 to 4):
// follower sets that express each byte through the byte before it, then an
// expander that turns the DLE byte 144 and its length and distance bytes into
// copies of earlier output.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace basZipReduce {

// Decodes buffer (the entry's stored bytes, after decryption) into
// last_index + 1 bytes and replaces buffer with them; returns 0.
//
// Raises errors::KorvantaError for a method outside 2 to 5 or when the input
// ends before the output is complete. A copy that would run past the expected
// size stops there and the entry ends normally. Output is never allocated
// beyond what the input could possibly expand to.
int32_t Unreduce(std::vector<uint8_t>& buffer, int16_t method, int32_t last_index);

struct UnreduceResult {
  bool complete = false;      // the expected size was produced
  bool sink_refused = false;  // the sink answered false
};

// The same as a stream: input read piece by piece from source (it fills at
// most the given room and answers the bytes placed, 0 at the end), output
// handed to sink in pieces, only the window a copy may reach kept, so
// neither side is ever held whole. Stops after `expected` bytes, at the end
// of the input (not complete) or when the sink refuses. Raises only for a
// method outside 2 to 5.
UnreduceResult UnreduceFrom(const std::function<size_t(uint8_t*, size_t)>& source, int16_t method,
                            uint64_t expected,
                            const std::function<bool(const uint8_t*, size_t)>& sink);

}  // namespace basZipReduce
