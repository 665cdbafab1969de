// Message digests of files, texts and byte arrays as upper-case hexadecimal
// text (cMD5X). The Windows builds digest through the platform's cryptographic
// provider; the native build uses the portable digests with identical results,
// so portable code hashes the same way in every build.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hash_algorithms.h"

// The argument of GetDigestedData.
enum DigestFormatCode : int32_t {
  kDigestHex = 0,      // two upper-case hex digits per byte
  kDigestDecimal = 1,  // each byte in decimal, no separators
  kDigestChars = 2,    // each byte as a character of the ANSI code page
};

class cMD5X {
 public:
  cMD5X();
  ~cMD5X();
  cMD5X(const cMD5X&) = delete;
  cMD5X& operator=(const cMD5X&) = delete;

  int32_t Algorithm() const { return algorithm_; }
  // A value outside 0 to 3 is logged and kept, but the digest in use stays.
  void SetAlgorithm(int32_t value);
  int32_t Speed() const { return speed_; }
  // 0 to 15 selects the file read block size; other values are logged and ignored.
  void SetSpeed(int32_t value);
  int32_t BlockSize() const { return block_size_; }

  // Whole cycles: a new hash object, the data, the hex digest, the object freed.
  // The file form answers "" when the file cannot be opened or fully read.
  std::wstring HashDigestFileData(const std::wstring& path);
  std::wstring HashDigestTextData(const std::wstring& text);

  // The steps, for callers that drive the cycle themselves.
  void CreateHash();
  void HashDigestBytes(const std::vector<uint8_t>& bytes);
  void HashDigestBytes(const void* data, size_t size);
  // The text's code page 936 bytes; the empty text is digested as one zero byte.
  void HashDigestText(const std::wstring& text);
  void HashDigestFile(const std::wstring& path);
  std::wstring GetDigestedData(int32_t format);
  void DestroyHash();

  // The platform side (CryptoAPI on Windows, portable digests elsewhere).
  class Provider;

 private:
  enum State { kNoHash = 0, kDigesting = 1, kReady = 2 };
  void ReadBackDigest(const wchar_t* no_data_tag);
  void HashFileBlocks(const std::wstring& path);

  int32_t algorithm_ = kHashMD5;
  uint32_t algorithm_id_;
  int32_t speed_ = 13;
  int32_t block_size_ = 1000000;
  std::unique_ptr<Provider> provider_;
  State state_ = kNoHash;
  bool digested_ = false;
  std::vector<uint8_t> digest_;
  std::wstring last_condition_;  // for the log entry of an unexpected failure
};
