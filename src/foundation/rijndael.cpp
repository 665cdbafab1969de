/*
 * Enciphers and deciphers byte strings, texts and files, all through Frame, which prepares the
 * key, lays out the length prefix and runs Crypt over each 32-byte block. gentables has to run
 * before gkey, and gkey before Crypt; Frame does this itself, while users of the single-block
 * methods must do it on their own. Tables and key schedules live in the object, so a Frame call
 * replaces the key set by an earlier gkey.
 */
#include "foundation/rijndael.h"

#include <algorithm>
#include <cstring>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"

namespace {

constexpr size_t kBlock = 32;  // the framing's block and key size in bytes
constexpr size_t kMaxMessage = 0x7FFFFFFF - 64;

// Doubles a value in the cipher's byte field: when bit 7 falls out, 0x1B is folded back in, so
// 0x80 becomes 0x1B.
uint8_t XTime(uint8_t a) { return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }

uint32_t Pack(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}
uint8_t Byte(uint32_t w, int n) { return static_cast<uint8_t>(w >> (8 * n)); }
// Zero is handled apart because shifting a 32-bit word by 32 is undefined.
uint32_t Rotl(uint32_t w, int bits) { return bits ? (w << bits) | (w >> (32 - bits)) : w; }
uint8_t Rotl8(uint8_t b, int bits) { return static_cast<uint8_t>((b << bits) | (b >> (8 - bits))); }

// Row-shift offsets of rows 1 to 3 by block size in words.
void ShiftOffsets(int nb, int c[3]) {
  c[0] = 1;
  c[1] = nb == 8 ? 3 : 2;
  c[2] = nb == 8 ? 4 : 3;
}

}  // namespace

void cTea::gentables() {
  ptab_[0] = 1;
  // Multiplying by 3 is the value xor its double, giving 1, 3, 5, 15 and so on; the cycle closes
  // with ptab_[255] = 1.
  for (int i = 1; i < 256; ++i) ptab_[i] = ptab_[i - 1] ^ XTime(ptab_[i - 1]);
  ltab_[0] = 0;
  // Stopping at 254 keeps the logarithm of 1 at 0; index 255 would overwrite it with 255.
  for (int i = 0; i < 255; ++i) ltab_[ptab_[i]] = static_cast<uint8_t>(i);

  auto mul = [this](uint8_t x, uint8_t y) -> uint8_t {
    return (x && y) ? ptab_[(ltab_[x] + ltab_[y]) % 255] : 0;
  };
  for (int i = 0; i < 256; ++i) {
    // The inverse comes from subtracting logarithms. Zero has none and maps to 0, which makes its
    // S-box entry 0x63.
    uint8_t inv = i ? ptab_[255 - ltab_[i]] : 0;
    uint8_t s = inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^ Rotl8(inv, 3) ^ Rotl8(inv, 4) ^ 0x63;
    fbsub_[i] = s;
    rbsub_[s] = static_cast<uint8_t>(i);
  }
  uint8_t r = 1;
  for (auto& c : rco_) {
    c = r;
    r = XTime(r);
  }
  for (int i = 0; i < 256; ++i) {
    uint8_t s = fbsub_[i];
    // Joins the S-box with the column mix, weights 2, 1, 1, 3: for s = 0x63 the word is
    // 0xA56363C6. Crypt gets the other three rows by rotating this entry, so one table is enough.
    ftable_[i] = Pack(XTime(s), s, s, XTime(s) ^ s);
    uint8_t t = rbsub_[i];
    rtable_[i] = Pack(mul(14, t), mul(9, t), mul(13, t), mul(11, t));
  }
  tables_ = true;
}

bool cTea::gkey(int nb, int nk, std::span<const uint8_t> key) {
  auto valid = [](int n) { return n == 4 || n == 6 || n == 8; };
  // Cleared first and set again only at the end, so after a failed call Crypt refuses to run
  // instead of using a half-built schedule.
  nr_ = 0;
  if (!tables_ || !valid(nb) || !valid(nk) || key.size() < size_t(4 * nk)) return false;
  nb_ = nb;
  nk_ = nk;
  const int nr = std::max(nb, nk) + 6;

  int c[3];
  ShiftOffsets(nb, c);
  for (int j = 0; j < nb; ++j)
    for (int m = 0; m < 3; ++m) {
      fi_[3 * j + m] = static_cast<uint8_t>((j + c[m]) % nb);
      // Adding nb before subtracting keeps the remainder from going negative: with nb = 8, column
      // 0 and offset 4 it gives column 4.
      ri_[3 * j + m] = static_cast<uint8_t>((nb + j - c[m]) % nb);
    }

  const int words = nb * (nr + 1);
  for (int i = 0; i < nk; ++i)
    fkey_[i] = Pack(key[4 * i], key[4 * i + 1], key[4 * i + 2], key[4 * i + 3]);
  auto sub_word = [this](uint32_t w) {
    return Pack(fbsub_[Byte(w, 0)], fbsub_[Byte(w, 1)], fbsub_[Byte(w, 2)], fbsub_[Byte(w, 3)]);
  };
  for (int i = nk; i < words; ++i) {
    uint32_t t = fkey_[i - 1];
    // Byte 0 is the low byte, so rotating left by 24 moves byte 1 into its place. Keys of 8 words
    // get one more substitution halfway through each group.
    if (i % nk == 0)
      t = sub_word(Rotl(t, 24)) ^ rco_[i / nk - 1];
    else if (nk > 6 && i % nk == 4)
      t = sub_word(t);
    fkey_[i] = fkey_[i - nk] ^ t;
  }

  // Decipher schedule of the equivalent inverse cipher: round keys in reverse,
  // the inner ones passed through InvMixColumns.
  auto mul = [this](uint8_t x, uint8_t y) -> uint8_t {
    return (x && y) ? ptab_[(ltab_[x] + ltab_[y]) % 255] : 0;
  };
  auto inv_mix = [&](uint32_t w) {
    uint8_t b[4] = {Byte(w, 0), Byte(w, 1), Byte(w, 2), Byte(w, 3)};
    uint8_t o[4];
    for (int r = 0; r < 4; ++r)
      o[r] = mul(14, b[r]) ^ mul(11, b[(r + 1) % 4]) ^ mul(13, b[(r + 2) % 4]) ^
             mul(9, b[(r + 3) % 4]);
    return Pack(o[0], o[1], o[2], o[3]);
  };
  for (int round = 0; round <= nr; ++round)
    for (int j = 0; j < nb; ++j) {
      // The inner keys need the inverse mix because rtable_ mixes the columns before the key is
      // added; the first and last keys are added with no mix around them.
      uint32_t w = fkey_[(nr - round) * nb + j];
      rkey_[round * nb + j] = (round == 0 || round == nr) ? w : inv_mix(w);
    }
  nr_ = nr;
  return true;
}

bool cTea::Crypt(std::span<uint8_t> block, bool decipher) const {
  if (nr_ == 0 || block.size() != size_t(4 * nb_)) return false;
  const uint32_t* key = decipher ? rkey_ : fkey_;
  const uint32_t* table = decipher ? rtable_ : ftable_;
  const uint8_t* sbox = decipher ? rbsub_ : fbsub_;
  const uint8_t* src = decipher ? ri_ : fi_;

  // Each new column reads four old ones, so a round writes to y and copies back only when all
  // columns are done.
  uint32_t x[8], y[8];
  for (int j = 0; j < nb_; ++j)
    x[j] = Pack(block[4 * j], block[4 * j + 1], block[4 * j + 2], block[4 * j + 3]) ^ key[j];
  int k = nb_;
  for (int round = 1; round < nr_; ++round, k += nb_) {
    for (int j = 0; j < nb_; ++j)
      y[j] = key[k + j] ^ table[Byte(x[j], 0)] ^ Rotl(table[Byte(x[src[3 * j]], 1)], 8) ^
             Rotl(table[Byte(x[src[3 * j + 1]], 2)], 16) ^
             Rotl(table[Byte(x[src[3 * j + 2]], 3)], 24);
    std::memcpy(x, y, sizeof(uint32_t) * nb_);
  }
  // The last round has no column mix, hence the plain S-box. k now points at the last round key:
  // with 8-word blocks it went from 8 to 112 in 13 rounds.
  for (int j = 0; j < nb_; ++j) {
    uint32_t w =
        key[k + j] ^ Pack(sbox[Byte(x[j], 0)], sbox[Byte(x[src[3 * j]], 1)],
                          sbox[Byte(x[src[3 * j + 1]], 2)], sbox[Byte(x[src[3 * j + 2]], 3)]);
    for (int n = 0; n < 4; ++n) block[4 * j + n] = Byte(w, n);
  }
  return true;
}

bool cTea::Encrypt(std::span<uint8_t> block) const { return Crypt(block, false); }

bool cTea::wSlxTqRkJpQw(std::span<uint8_t> block) const { return Crypt(block, true); }

cTea::Bytes cTea::Frame(const Bytes& input, const Bytes& password, bool decipher) {
  if (input.empty() || password.empty()) return {};
  if (decipher && input.size() % kBlock != 0) return {};
  if (!decipher && input.size() > kMaxMessage) return {};

  uint8_t key[kBlock] = {};
  std::copy_n(password.begin(), std::min(password.size(), kBlock), key);
  gentables();
  // The result needs no check: the tables were just built, both sizes are valid and the key has
  // exactly 32 bytes.
  gkey(8, 8, key);

  Bytes buf;
  if (decipher) {
    buf = input;
  } else {
    // Rounds up with room for the prefix: 28 message bytes fill one block of 32, while 29 need 64.
    const size_t total = (input.size() + 4 + kBlock - 1) / kBlock * kBlock;
    buf.assign(total, 0);
    const uint32_t len = static_cast<uint32_t>(input.size());
    for (int n = 0; n < 4; ++n) buf[n] = Byte(len, n);
    std::copy(input.begin(), input.end(), buf.begin() + 4);
  }
  for (size_t off = 0; off < buf.size(); off += kBlock)
    Crypt(std::span<uint8_t>(buf).subspan(off, kBlock), decipher);
  if (!decipher) return buf;

  // buf holds at least one whole block here, so reading four bytes and subtracting 4 from its size
  // can't run short.
  const uint32_t len = Pack(buf[0], buf[1], buf[2], buf[3]);
  // A zero or oversized prefix means a wrong password or damaged data.
  if (len == 0 || len > buf.size() - 4) return {};
  return Bytes(buf.begin() + 4, buf.begin() + 4 + len);
}

cTea::Bytes cTea::EncryptData(const Bytes& message, const Bytes& password) {
  return Frame(message, password, false);
}

cTea::Bytes cTea::DecryptData(const Bytes& data, const Bytes& password) {
  return Frame(data, password, true);
}

cTea::Bytes cTea::EncryptText(std::wstring_view text, std::wstring_view password) {
  std::string t = text::ToAnsi(text), p = text::ToAnsi(password);
  return EncryptData(Bytes(t.begin(), t.end()), Bytes(p.begin(), p.end()));
}

// A failed decipher arrives as empty bytes and is converted as an empty text; EncryptData refuses
// empty messages, so no valid data deciphers to that.
std::wstring cTea::DecryptText(const Bytes& data, std::wstring_view password) {
  std::string p = text::ToAnsi(password);
  Bytes plain = DecryptData(data, Bytes(p.begin(), p.end()));
  return text::FromAnsi(std::string(plain.begin(), plain.end()));
}

bool cTea::CryptFile(std::wstring_view input, std::wstring_view output, bool overwrite,
                     std::wstring_view password, bool decipher, const wchar_t* tag) {
  try {
    // Tested before any reading or ciphering, so a refused overwrite costs nothing and writes no
    // log entry.
    if (!overwrite && os::FileExists(output)) return false;
    auto data = os::ReadFile(input);
    if (!data) {
      errors::SetError(errors::kFileNotFound, L"cannot read the input file");
      basCoreEngine::WriteErrorLog(tag);
      return false;
    }
    std::string p = text::ToAnsi(password);
    Bytes pw(p.begin(), p.end());
    Bytes result = decipher ? DecryptData(*data, pw) : EncryptData(*data, pw);
    // Covers an empty input file or password as well as data that does not decipher; nothing is
    // logged and the output is left untouched.
    if (result.empty()) return false;
    if (!os::WriteFileReplacing(output, result.data(), result.size())) {
      errors::SetError(errors::kPathAccess, L"cannot write the output file");
      basCoreEngine::WriteErrorLog(tag);
      return false;
    }
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(tag);
    return false;
  }
}

bool cTea::EncryptFile(std::wstring_view input, std::wstring_view output, bool overwrite,
                       std::wstring_view password) {
  return CryptFile(input, output, overwrite, password, false, L"(Tea.EncryptFile)");
}

bool cTea::DecryptFile(std::wstring_view input, std::wstring_view output, bool overwrite,
                       std::wstring_view password) {
  return CryptFile(input, output, overwrite, password, true, L"(Tea.DecryptFile)");
}
