// The plumbing every RAR decoder shares: where packed bytes come from (the
// archive, across volumes when an entry is split), where unpacked bytes go
// (bounded by the entry's declared size by the caller), and the outcome of one
// entry. One decoder object lives for one archive session, so solid entries
// continue its state.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rarcodec {

// The packed bytes of one entry, in order.
class IByteSource {
 public:
  // Up to n bytes into buf; 0 at the end of the entry's data.
  virtual size_t Read(uint8_t* buf, size_t n) = 0;

 protected:
  ~IByteSource() = default;
};

// Where unpacked bytes go; false stops the decoder (the write failed).
class IByteSink {
 public:
  virtual bool Write(const uint8_t* data, size_t n) = 0;

 protected:
  ~IByteSink() = default;
};

enum class UnpackStatus {
  kOk,           // the stream decoded; the caller still checks size and checksum
  kBadData,      // damaged or truncated stream
  kUnsupported,  // a feature this decoder does not offer (e.g. an unknown filter)
  kNoMemory,     // the entry asks for more memory than the cap allows
  kWriteFailed,  // the sink refused bytes
};

class IUnpacker {
 public:
  virtual ~IUnpacker() = default;
  // Decodes one entry of `size` unpacked bytes; no more than `size` bytes reach
  // `out`. solid: continue the previous entry's state; a solid entry after a
  // failed one gives kBadData.
  virtual UnpackStatus Unpack(IByteSource& in, IByteSink& out, uint64_t size, bool solid) = 0;
};

}  // namespace rarcodec
