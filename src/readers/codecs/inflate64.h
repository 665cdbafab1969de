// Inflate and Deflate64 for the archive readers (ZIP methods 8 and 9, GZip
// members). Whole buffers: the caller hands over an entry's compressed bytes
// and the size it must have, and gets the decoded bytes back in the same
// buffer. Errors go to the reader that made itself current.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace basZipInflate64 {

// What the ZIP and GZip readers offer the decoder: their OnError member.
class ErrorReceiver {
 public:
  virtual ~ErrorReceiver() = default;
  virtual void OnError(const std::wstring& strMessage) = 0;
};

// The reader that receives the decoder's errors (none: errors are dropped).
void SetCurrentReader(ErrorReceiver* reader);
ErrorReceiver* CurrentReader();

// Status values.
constexpr int32_t kStatusOk = 0;
constexpr int32_t kStatusBadBlock = -1;  // block type 3, or a stored block past input/output
constexpr int32_t kStatusStoredLengthError =
    -2;  // a stored block's NLEN is not ~LEN (decoding went on)

// Decodes buffer into last_index + 1 bytes and replaces buffer with them.
// With deflate64 on, length code 285 carries 16 extra bits.
//
// On a corrupt stream the current reader's OnError receives a message and:
//   more output than expected: "不正确的解压大小", buffer = the expected bytes;
//   input ends inside a block: "不正常的文件结束", buffer = what was decoded;
//   anything else (bad code tables, codes, distances): buffer is unchanged.
// The status says only what the table above says; callers judge the result
// by its size and CRC.
int32_t Inflate(std::vector<uint8_t>& buffer, int32_t last_index, bool deflate64);

// How a streamed decoding ended.
struct StreamResult {
  bool complete = false;      // the final block was decoded
  bool sink_refused = false;  // the sink answered false
  size_t consumed = 0;        // input bytes used
};

// Decodes in[0..size) to sink chunk by chunk, so no entry is held whole in
// memory. Corruption goes to the current reader's OnError as Inflate's does;
// whatever decoded before it has reached the sink.
StreamResult InflateTo(const uint8_t* in, size_t size, bool deflate64,
                       const std::function<bool(const uint8_t*, size_t)>& sink);
// The same with the input read piece by piece from source (it fills at most
// the given room and answers the bytes placed, 0 at the end), so neither the
// compressed nor the decoded stream is ever held whole.
StreamResult InflateFrom(const std::function<size_t(uint8_t*, size_t)>& source, bool deflate64,
                         const std::function<bool(const uint8_t*, size_t)>& sink);

}  // namespace basZipInflate64
