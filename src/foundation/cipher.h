// The program's cipher and hexadecimal codec (cHelp).
//
// The cipher is plain RC4 keyed with the bytes of a key text (the key table,
// foundation/keys.h, holds every key). Two framings are used by the data files:
//  - the byte cipher: RC4 over bytes, in place; the keystream restarts at every
//    call, so a file enciphered record by record restarts it per record;
//  - the text cipher: RC4 over a text's ANSI (936) bytes, stored as upper-case
//    hexadecimal, two digits per byte.
// The key schedule is cached per key text: callers encipher thousands of short
// records in a row with one key.
//
// Keys are passed as their bytes (std::string_view), as basKeys::CipherKey gives them.
// An empty key means "the key given last"; in a new object that is no key at
// all and the bytes stay unchanged.
//
// Error reporting: DeHexEx, DeHexText and DecryptText raise errors::KorvantaError
// (kSubscript) for a hexadecimal text with an odd number of digits; their
// callers decode under their own handler and log their own tag. Everything else
// here cannot fail or catches its own failures.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class cHelp {
 public:
  using Bytes = std::vector<uint8_t>;

  // The Key property (write): schedules the key unless it is the current key.
  void SetKey(std::string_view key_bytes);
  void SetKey(std::wstring_view key_text);  // the text's ANSI bytes
  const std::string& Key() const { return key_; }

  // Byte cipher, in place. Encrypt and decrypt are the same operation.
  void EncryptByte(std::span<uint8_t> bytes, std::string_view key);
  void DecryptByte(std::span<uint8_t> bytes, std::string_view key) { EncryptByte(bytes, key); }

  // Text cipher: "" gives "".
  std::wstring EncryptText(std::wstring_view text, std::string_view key);
  std::wstring DecryptText(std::wstring_view hex, std::string_view key);

  // The cipher over the text's ANSI bytes with the result carried as text:
  // with hex, as two upper-case digits per byte (the text cipher's form);
  // without, the enciphered bytes read back as ANSI text, which keeps only
  // bytes the code page maps (a byte that starts no character is lost).
  // "" gives "". DecryptString(hex) raises like DeHexEx.
  std::wstring EncryptString(std::wstring_view text, std::string_view key, bool hex);
  std::wstring DecryptString(std::wstring_view text, std::string_view key, bool hex);

  // Files: the whole input through the byte cipher into the output (written
  // through a temporary file, so a failed write leaves the old output). False
  // when the input is missing, when overwrite is off and the output exists, or
  // on any failure.
  bool EncryptFile(std::wstring_view input, std::wstring_view output, bool overwrite,
                   std::string_view key);
  bool DecryptFile(std::wstring_view input, std::wstring_view output, bool overwrite,
                   std::string_view key);

  // Hexadecimal texts: two upper-case digits per byte, high digit first.
  static std::wstring EnHexEx(std::span<const uint8_t> bytes);
  static std::wstring EnHexEx2(std::span<const uint8_t> bytes) { return EnHexEx(bytes); }
  // The text's ANSI bytes as hex; "" gives "".
  static std::wstring EnHexText(std::wstring_view text);
  // size/2 bytes; either case. A pair with a character that is not a hex digit
  // gives the value of its leading digits ("1G" 01, "G1" 00). Raises for an
  // empty text or an odd number of characters.
  static Bytes DeHexEx(std::wstring_view hex);
  // DeHexEx read back as ANSI text; "" gives "".
  static std::wstring DeHexText(std::wstring_view hex);
  // Two ASCII bytes per input byte, lower-case digits (the raw-file pattern search's form).
  static void byteA2hexA(std::span<const uint8_t> bytes, Bytes& out);

  // The whole file; false for a missing or empty file or a read failure.
  static bool ReadFileContent(std::wstring_view path, Bytes& bytes);
  // Hex of count bytes of the file from the 0-based offset, clamped to the
  // bytes that exist; "" when nothing can be read.
  static std::wstring EnHexFileBytes(std::wstring_view path, int64_t count, int64_t offset);
  // Hex of the whole file; "" when it cannot be read.
  static std::wstring EnHexFileEx(std::wstring_view path);
  static std::wstring EnHexFileEx2(std::wstring_view path);
  static std::wstring EnHexFile(std::wstring_view path) { return EnHexFileEx(path); }

 private:
  std::string key_;
  std::array<uint8_t, 256> schedule_{};  // all zero until a key is given
};

// The calling thread's own instance, made on its first use. The object keeps
// the last key's schedule between calls, so threads never share one: the
// built-in lists load on the first question of whichever thread asks (the
// system-file list answers any thread) while the user-interface thread may
// be deciphering a store.
cHelp& Help();
