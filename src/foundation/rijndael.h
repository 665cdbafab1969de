// cTea: the Rijndael block cipher with its own message framing.
//
// The framing members use 256-bit blocks and a 256-bit key (14 rounds); the
// block members work for any of the Rijndael block and key sizes (4, 6 or 8
// words), so the 128-bit block of AES is the same code with other sizes.
//
// Enciphered message: 4-byte little-endian length L, the L message bytes, zero
// bytes up to a multiple of 32; every 32-byte block enciphered on its own with
// the same key (no chaining). Key: the first 32 password bytes, zero-filled.
// Nothing else in the program uses this class; stored data uses other ciphers.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class cTea {
 public:
  using Bytes = std::vector<uint8_t>;

  // Empty result when the message or the password is empty.
  Bytes EncryptData(const Bytes& message, const Bytes& password);
  // Empty result when either argument is empty, the length is not a multiple of
  // 32, or the deciphered length prefix is 0 or claims more bytes than follow it.
  Bytes DecryptData(const Bytes& data, const Bytes& password);
  // Texts and passwords as code page 936 bytes.
  Bytes EncryptText(std::wstring_view text, std::wstring_view password);
  std::wstring DecryptText(const Bytes& data, std::wstring_view password);
  // False when the input cannot be read, the output exists and overwrite is
  // off, the cipher gives an empty result, or the write fails. The output is
  // replaced whole, so a failed write keeps the old file.
  bool EncryptFile(std::wstring_view input, std::wstring_view output, bool overwrite,
                   std::wstring_view password);
  bool DecryptFile(std::wstring_view input, std::wstring_view output, bool overwrite,
                   std::wstring_view password);

  // Builds the field tables, S-boxes, round constants and round tables.
  void gentables();
  // Expands the key for a block of nb words and a key of nk words (each 4, 6
  // or 8); key holds 4 * nk bytes. False for other sizes or a short key.
  bool gkey(int nb, int nk, std::span<const uint8_t> key);
  // Enciphers one block (4 * nb bytes) in place; false when the size is wrong
  // or no key has been expanded.
  bool Encrypt(std::span<uint8_t> block) const;
  // Deciphers one block in place.
  bool wSlxTqRkJpQw(std::span<uint8_t> block) const;

 private:
  bool Crypt(std::span<uint8_t> block, bool decipher) const;
  Bytes Frame(const Bytes& input, const Bytes& password, bool decipher);
  bool CryptFile(std::wstring_view input, std::wstring_view output, bool overwrite,
                 std::wstring_view password, bool decipher, const wchar_t* tag);

  static constexpr int kMaxWords = 8 * 15;  // 8-word block, 14 rounds + 1

  uint8_t ptab_[256] = {};  // powers of the generator 3
  uint8_t ltab_[256] = {};  // logarithms to base 3
  uint8_t fbsub_[256] = {};
  uint8_t rbsub_[256] = {};
  uint32_t rco_[30] = {};
  uint32_t ftable_[256] = {};
  uint32_t rtable_[256] = {};
  bool tables_ = false;

  int nb_ = 0, nk_ = 0, nr_ = 0;
  uint8_t fi_[24] = {}, ri_[24] = {};  // source column per (column, row 1..3)
  uint32_t fkey_[kMaxWords] = {};
  uint32_t rkey_[kMaxWords] = {};
};
