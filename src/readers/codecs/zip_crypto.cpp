/*
 * Encrypts and decrypts ZIP members with a byte-wise stream cipher whose three keys depend on
 * every plain byte seen so far. Both directions therefore XOR with the key-stream byte first and
 * then feed the plain byte, not the cipher byte, to ZipUpdateKeys. Decryption starts with
 * ZipPrepareKey and continues over the payload in file order; encryption does it all in one call.
 */
#include "readers/codecs/zip_crypto.h"

#include <chrono>
#include <random>
#include <string>

#include "foundation/error_log.h"
#include "foundation/text_codec.h"

namespace {
constexpr uint32_t kKey0Start = 0x12345678u;
constexpr uint32_t kKey1Start = 0x23456789u;
constexpr uint32_t kKey2Start = 0x34567890u;
constexpr uint32_t kMultiplier = 134775813u;
constexpr size_t kHeaderSize = 12;
}  // namespace

cEncrypt::cEncrypt() : multiplier_(kMultiplier) {}
cEncrypt::~cEncrypt() = default;

uint32_t cEncrypt::Table(uint32_t index) {
  if (!crc_) crc_ = std::make_unique<cCRC32>();
  return static_cast<uint32_t>(crc_->GetCRCTable(static_cast<int32_t>(index & 0xFF)));
}

// The order matters: key1_ takes the new key0_, and key2_ the new key1_.
void cEncrypt::ZipUpdateKeys(uint8_t plain) {
  key0_ = Table((key0_ ^ plain) & 0xFF) ^ (key0_ >> 8);
  key1_ = (key1_ + (key0_ & 0xFF)) * multiplier_ + 1;
  key2_ = Table((key2_ ^ (key1_ >> 24)) & 0xFF) ^ (key2_ >> 8);
}

// t stays below 2^16, so the product fits 32 bits. A key2_ of 0x34567890 gives t = 0x7892 and the
// byte 0xAB.
uint8_t cEncrypt::ZipKeyStreamByte() const {
  uint32_t t = (key2_ & 0xFFFF) | 2;
  return static_cast<uint8_t>(((t * (t ^ 1)) >> 8) & 0xFF);
}

void cEncrypt::SetKeysFromPassword(std::wstring_view password) {
  key0_ = kKey0Start;
  key1_ = kKey1Start;
  key2_ = kKey2Start;
  for (char c : text::ToAnsi(password)) ZipUpdateKeys(static_cast<uint8_t>(c));
}

void cEncrypt::ZipPrepareKey(std::vector<uint8_t>& data, std::wstring_view password) {
  if (data.size() < kHeaderSize) {
    errors::Raise(errors::kSubscript, L"Encryption header shorter than 12 bytes");
  }
  SetKeysFromPassword(password);
  // The header stays in data, decrypted; running the same 12 bytes through decryption again would
  // put the keys out of step.
  for (size_t i = 0; i < kHeaderSize; ++i) {
    uint8_t p = data[i] ^ ZipKeyStreamByte();
    ZipUpdateKeys(p);
    data[i] = p;
  }
}

void cEncrypt::ZipDecryptArray(std::vector<uint8_t>& data) {
  ZipDecryptBytes(data.data(), data.size());
}

void cEncrypt::ZipDecryptBytes(uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t p = data[i] ^ ZipKeyStreamByte();
    ZipUpdateKeys(p);
    data[i] = p;
  }
}

void cEncrypt::ZipEncryptArray(std::vector<uint8_t>& data, std::wstring_view password,
                               int32_t crc32) {
  if (data.empty()) errors::Raise(errors::kInvalidCall, L"Nothing to encrypt");
  std::string pw = text::ToAnsi(password);
  // The shuffle below takes an index modulo pw.size(), and the filler one modulo the payload size,
  // so neither may be 0.
  if (pw.empty()) errors::Raise(errors::kInvalidCall, L"Empty password");

  size_t payload = data.size();
  data.insert(data.begin(), kHeaderSize, 0);

  // Filler only has to be unpredictable enough not to repeat between members;
  // a reader discards it.
  std::mt19937 rng(
      static_cast<uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count() ^
                            std::random_device{}()));
  for (size_t i = 0; i < kHeaderSize - 1; ++i) {
    uint8_t filler = static_cast<uint8_t>(rng() & 0xFF);
    data[i] = filler ^ data[kHeaderSize + rng() % payload];
  }
  size_t j = 0;
  for (size_t i = 0; i < kHeaderSize - 1; ++i) {
    j = (j + static_cast<uint8_t>(pw[i % pw.size()])) % (kHeaderSize - 1);
    std::swap(data[i], data[j]);
  }
  // Set after the shuffle, which only moves bytes 0 to 10, so the check byte stays last. The
  // unsigned cast keeps the shift from copying the sign.
  data[kHeaderSize - 1] = static_cast<uint8_t>(static_cast<uint32_t>(crc32) >> 24);

  SetKeysFromPassword(password);
  for (auto& b : data) {
    uint8_t p = b;
    b = p ^ ZipKeyStreamByte();
    ZipUpdateKeys(p);
  }
}
