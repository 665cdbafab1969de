// The decoder of RAR 2.9-4 entries (unpack version 29): LZ with Huffman
// tables, the switch to PPM blocks, and the standard filters the format's
// virtual machine carries (E8, E8E9, Itanium, delta, RGB, audio), recognised
// by the checksum of their code; any other filter program is refused.
#pragma once
#include <cstddef>
#include <memory>

#include "readers/rar/rar_unpack_io.h"

namespace rarcodec {

class cRarUnpack29 final : public IUnpacker {
 public:
  // ppmMemoryCap bounds the PPM model an entry may ask for.
  explicit cRarUnpack29(size_t ppmMemoryCap = size_t{256} << 20);
  ~cRarUnpack29() override;
  UnpackStatus Unpack(IByteSource& in, IByteSink& out, uint64_t size, bool solid) override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rarcodec
