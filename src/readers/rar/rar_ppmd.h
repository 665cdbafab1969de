// PPMd variant H as RAR 2.9-4 uses it: the context model with its
// sub-allocator (binary and multi-symbol contexts, secondary escape
// estimation) over RAR's carry-less range decoder.
//
// The model lives in one block whose size the stream declares (1-256 MB);
// all links inside it are 32-bit offsets into that block, and the block is
// laid out in 12-byte units exactly as the encoder's was, so the model runs
// out of memory (and restarts) at the same symbol the encoder's did.
// A damaged stream only selects among symbols the model holds: it can make
// the output wrong, never make the decoder read or write outside its block.
// Decoding beyond the end of the packed bytes fails instead of inventing
// input, so a truncated stream ends with -1, not an endless run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rarcodec {

class IPpmByteIn {
 public:
  virtual int GetByte() = 0;  // next packed byte, -1 at end

 protected:
  ~IPpmByteIn() = default;
};

class cRarPpmd {
 public:
  explicit cRarPpmd(size_t maxMemoryBytes);  // cap on model memory
  ~cRarPpmd();
  cRarPpmd(const cRarPpmd&) = delete;
  cRarPpmd& operator=(const cRarPpmd&) = delete;

  // Reads the PPM block header (flags byte; memory-size byte when flag 0x20;
  // escape byte when flag 0x40) from `in`, resets the model when flag 0x20
  // asks (order from the low 5 bits), starts the range decoder. False on bad
  // data, memory over the cap, or no model to continue. `in` is read by the
  // following DecodeChar calls and must outlive them.
  bool DecodeInit(IPpmByteIn& in, int& escChar);
  int DecodeChar();  // next byte, or -1 on bad data / end of input

 private:
  friend class cRarPpmdEncoder;
  class Model;
  std::unique_ptr<Model> model_;
};

// Writes a PPMd block the decoder above reads (and the RAR archiver's readers
// do): the model and coder arithmetic are the decoder's own, run with counts
// taken from the symbols. For tests and fuzzing, which need streams of any
// size and model memory the archiver's samples do not cover.
class cRarPpmdEncoder {
 public:
  // order 2-16, memoryMb 1-256; the escape byte goes into the block header.
  cRarPpmdEncoder(int order, int memoryMb, int escChar);
  ~cRarPpmdEncoder();
  cRarPpmdEncoder(const cRarPpmdEncoder&) = delete;
  cRarPpmdEncoder& operator=(const cRarPpmdEncoder&) = delete;

  // One symbol; the caller codes its own uses of the escape byte. False once
  // anything failed.
  bool Put(uint8_t byte);
  // The whole block: header, then the coder's bytes. Empty after a failure.
  std::vector<uint8_t> Finish();

 private:
  cRarPpmd ppm_;
  std::vector<uint8_t> out_;
  bool ok_ = false;
};

}  // namespace rarcodec
