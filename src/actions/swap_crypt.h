// basSwapCrypt: the scrambled form of quarantined files. The bytes are cut into
// blocks of 1,024,000 (the last one shorter) and each block is written in
// reverse order; no key. Scrambling a scrambled copy gives the original back.
//
// Results: 3 done, 2 error, 0 source missing. Every file is written beside its
// destination under a temporary name, flushed, checked for its length and
// only then put in place, so a destination is never left half written (an
// unscrambled restore leaves no stale tail of a longer file that was there).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace basSwapCrypt {

inline constexpr size_t kBlockSize = 1024000;

inline constexpr int32_t kSwapMissing = 0;
inline constexpr int32_t kSwapError = 2;
inline constexpr int32_t kSwapDone = 3;

// Reverses every block of the bytes in place.
void SwapBlocks(std::vector<uint8_t>& bytes);

int32_t SwapCryptFile(const std::wstring& source, const std::wstring& destination);
int32_t SwapCryptBytesToFile(const std::vector<uint8_t>& bytes, const std::wstring& destination);
// The whole file unscrambled into bytes (emptied first).
int32_t SwapCryptFileToBytes(const std::wstring& source, std::vector<uint8_t>& bytes);

}  // namespace basSwapCrypt
