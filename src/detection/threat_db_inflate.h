// Raw DEFLATE decoding of database sources.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace threat_db {

// Replaces data by its inflated bytes (plain DEFLATE, no header). False for a
// stream that ends early, refers outside the output or yields no bytes.
bool InflateSource(std::vector<uint8_t>& data, size_t size_hint);

}  // namespace threat_db
