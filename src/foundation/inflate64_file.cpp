#include "foundation/inflate64_file.h"

#include <algorithm>

#include "foundation/error_log.h"
#include "foundation/inflate_core.h"

namespace basInflate64File {

uint8_t InflateBytes(std::vector<uint8_t>& data, int32_t size_hint, bool deflate64) {
  using inflate_core::Stop;
  inflate_core::Options options;
  options.deflate64 = deflate64;
  options.stop_at_reserved_type = false;  // type 3 is noted and decoding goes on
  options.output_limit = inflate_core::MaxOutputFor(data.size(), deflate64);
  // The hint is a floor: room for a typical ratio is taken up front too, so
  // large outputs are not grown step by step.
  uint64_t hint = size_hint < 0 ? 0 : static_cast<uint64_t>(size_hint) + 1;
  hint = std::max<uint64_t>(hint, uint64_t{data.size()} * 4);
  options.initial_capacity = inflate_core::InitialCapacity(hint, data.size(), deflate64);

  std::vector<uint8_t> out;
  inflate_core::Result r = inflate_core::Inflate(data.data(), data.size(), options, out);
  if (r.stop != Stop::kEnd) {
    // Anything short of a complete stream is missing data for the callers.
    Stop reported = r.stop == Stop::kStoredPastInput ? Stop::kTruncated : r.stop;
    errors::Raise(errors::kBadFormat, inflate_core::Describe(reported));
  }
  if (out.empty()) errors::Raise(errors::kBadFormat, L"解压后没有数据");
  data.swap(out);
  if (r.last_anomaly == 2) return kResultReservedBlockType;
  if (r.last_anomaly == 1) return kResultStoredLengthError;
  return kResultOk;
}

}  // namespace basInflate64File
