// The Reducing methods of ZIP (methods 2 to 5, compression factors 1 to 4):
// follower sets that express each byte through the byte before it, then an
// expander that turns the DLE byte 144 and its length and distance bytes into
// copies of earlier output.
#pragma once
#include <cstdint>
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

}  // namespace basZipReduce
