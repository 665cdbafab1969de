#pragma once
#include <cstddef>

namespace rarcodec {
class IPpmByteIn { public: virtual int GetByte() = 0; protected: ~IPpmByteIn() = default; };  // next packed byte, -1 at end
class cRarPpmd {
 public:
  explicit cRarPpmd(size_t maxMemoryBytes);   // cap on model memory
  ~cRarPpmd();
  // Reads the PPM block header (flags byte; memory-size byte when flag 0x20; escape byte when flag 0x40)
  // from `in`, resets the model when flag 0x20 asks (order from the low 5 bits), starts the range decoder.
  // False on bad data, memory over the cap, or no model to continue.
  bool DecodeInit(IPpmByteIn& in, int& escChar);
  int DecodeChar();  // next byte, or -1 on bad data / end of input
};
}
