// Stand-in until the PPMd model is built: every PPM block is refused, so an
// entry that uses one fails cleanly as damaged while LZ entries decode.
#include "readers/rar/rar_ppmd.h"

namespace rarcodec {

cRarPpmd::cRarPpmd(size_t) {}
cRarPpmd::~cRarPpmd() = default;
bool cRarPpmd::DecodeInit(IPpmByteIn&, int&) { return false; }
int cRarPpmd::DecodeChar() { return -1; }

}  // namespace rarcodec
