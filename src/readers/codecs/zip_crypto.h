// PKWARE's traditional ZIP encryption: three keys updated per plain byte, a
// key-stream byte from the third, and a 12-byte header whose last byte lets a
// reader check the password against the member's CRC-32.
//
// Passwords become bytes through code page 936 (a double-byte character gives
// its lead byte, then its trail byte). The keys persist between calls:
// ZipPrepareKey resets them for each member and ZipDecryptArray continues.
// Failures are raised (errors::KorvantaError) to the caller.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "readers/codecs/crc32.h"

class cEncrypt {
 public:
  cEncrypt();
  ~cEncrypt();

  // Sets the keys from the password, then decrypts bytes 0 to 11 of data (the
  // encryption header) in place. Data must hold at least 12 bytes.
  void ZipPrepareKey(std::vector<uint8_t>& data, std::wstring_view password);
  // Decrypts every byte of data in place, continuing the key state.
  void ZipDecryptArray(std::vector<uint8_t>& data);
  // The same over n bytes in place (a stream decrypted piece by piece).
  void ZipDecryptBytes(uint8_t* data, size_t n);
  // Puts a 12-byte header (random filler, then the CRC's high byte) in front
  // of data and encrypts the whole with keys set from the password.
  void ZipEncryptArray(std::vector<uint8_t>& data, std::wstring_view password, int32_t crc32);

  uint8_t ZipKeyStreamByte() const;
  void ZipUpdateKeys(uint8_t plain);

 private:
  void SetKeysFromPassword(std::wstring_view password);
  uint32_t Table(uint32_t index);

  uint32_t key0_ = 0;
  uint32_t key1_ = 0;
  uint32_t key2_ = 0;
  const uint32_t multiplier_;
  std::unique_ptr<cCRC32> crc_;  // made at the first key update
};
