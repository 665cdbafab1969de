/*
 * Decodes a raw DEFLATE stream held in memory into a byte vector. Run reads each block header and
 * hands the block to Stored, Fixed or Dynamic; the last two build a literal and a distance table
 * and share Codes for the decoding. They all draw on one bit buffer and one input position, so
 * reads must follow stream order. A failed read is passed straight up and ends the run.
 */
#include "detection/threat_db_inflate.h"

#include <algorithm>
#include <array>

namespace threat_db {
namespace {

// A table without explicit codes: count holds the number of codes of each length, symbol lists the
// symbols by length, then by value. Canonical codes of one length are consecutive, so this is
// enough. Lengths 2, 1, 2 give symbol = 1, 0, 2.
struct Huffman {
  std::array<uint16_t, 16> count{};
  std::vector<uint16_t> symbol;
  // Builds canonical codes; false for an over-subscribed set of lengths.
  bool Build(const uint8_t* lengths, int n) {
    count.fill(0);
    symbol.assign(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; ++k) ++count[lengths[k]];
    count[0] = 0;
    int left = 1;
    for (int len = 1; len < 16; ++len) {
      // Codes still free at this length: each further bit doubles them. Lengths 1, 2, 2 leave 1,
      // then 0; three codes of length 1 would leave -1. A set that leaves codes free is accepted.
      left = left * 2 - count[len];
      if (left < 0) return false;
    }
    std::array<uint16_t, 16> offs{};
    for (int len = 1; len < 15; ++len)
      offs[len + 1] = static_cast<uint16_t>(offs[len] + count[len]);
    for (int k = 0; k < n; ++k)
      if (lengths[k]) symbol[offs[lengths[k]]++] = static_cast<uint16_t>(k);
    return true;
  }
};

class Inflater {
 public:
  // The hint bounds the first allocation; a small input cannot need all of it at once.
  Inflater(const std::vector<uint8_t>& in, size_t hint) : in_(in) {
    out_.reserve(std::min(hint, in.size() * 4 + 4096));
  }

  bool Run() {
    bool last = false;
    while (!last) {
      int bits = 0;
      if (!Bits(1, bits)) return false;
      last = bits != 0;
      int type = 0;
      if (!Bits(2, type)) return false;
      if (type == 0) {
        if (!Stored()) return false;
      } else if (type == 1) {
        if (!Fixed()) return false;
      } else if (type == 2) {
        if (!Dynamic()) return false;
      }
      // Type 3 carries no data; decoding goes on with the next header.
    }
    return !out_.empty();
  }
  std::vector<uint8_t>& out() { return out_; }

 private:
  // Gives the next need bits, lowest first. Bytes are loaded only when the buffer runs short, so
  // fewer than 8 bits remain after a read. A request for 0 bits yields 0 without reading, which
  // codes without extra bits rely on.
  bool Bits(int need, int& v) {
    while (count_ < need) {
      if (pos_ >= in_.size()) return false;
      buf_ |= static_cast<uint32_t>(in_[pos_++]) << count_;
      count_ += 8;
    }
    v = static_cast<int>(buf_ & ((1u << need) - 1));
    buf_ >>= need;
    count_ -= need;
    return true;
  }
  // Takes single bits, so nothing past the code is consumed. first is the lowest code of the
  // current length, index the place of its symbol. With lengths 2, 1, 2, bits 1 1 reach code 3
  // where first is 2 and index 1, giving symbol[2] = 2.
  bool Decode(const Huffman& h, int& sym) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      int b = 0;
      if (!Bits(1, b)) return false;
      code |= b;
      int c = h.count[len];
      if (code - c < first) {
        sym = h.symbol[static_cast<size_t>(index + (code - first))];
        return true;
      }
      index += c;
      first += c;
      first <<= 1;
      code <<= 1;
    }
    return false;
  }
  bool Stored() {
    // Stored data starts on a byte boundary. The bits left over all belong to the byte before
    // pos_, so dropping them aligns the input.
    buf_ = 0;
    count_ = 0;
    if (pos_ + 4 > in_.size()) return false;
    size_t len = in_[pos_] | (in_[pos_ + 1] << 8);
    pos_ += 4;
    if (pos_ + len > in_.size()) return false;
    out_.insert(out_.end(), in_.begin() + static_cast<std::ptrdiff_t>(pos_),
                in_.begin() + static_cast<std::ptrdiff_t>(pos_ + len));
    pos_ += len;
    return true;
  }
  bool Codes(const Huffman& lit, const Huffman& dist) {
    static const uint16_t kLenBase[] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                        15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                        67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t kLenExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const uint16_t kDistBase[] = {1,    2,    3,    4,     5,     7,     9,     13,
                                         17,   25,   33,   49,    65,    97,    129,   193,
                                         257,  385,  513,  769,   1025,  1537,  2049,  3073,
                                         4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
    static const uint8_t kDistExtra[] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                         7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
    for (;;) {
      int sym = 0;
      if (!Decode(lit, sym)) return false;
      if (sym < 256) {
        out_.push_back(static_cast<uint8_t>(sym));
      } else if (sym == 256) {
        return true;
      } else {
        sym -= 257;
        if (sym >= 29) return false;
        int extra = 0;
        if (!Bits(kLenExtra[sym], extra)) return false;
        size_t len = kLenBase[sym] + static_cast<size_t>(extra);
        int d = 0;
        if (!Decode(dist, d) || d >= 32) return false;
        if (!Bits(kDistExtra[d], extra)) return false;
        size_t distance = kDistBase[d] + static_cast<size_t>(extra);
        if (distance > out_.size()) return false;
        size_t from = out_.size() - distance;
        // The source may overlap the bytes being written: distance 1 with length 5 repeats the
        // last byte five times. Indexing afresh for each byte also survives the vector growing.
        for (size_t k = 0; k < len; ++k) out_.push_back(out_[from + k]);
      }
    }
  }
  bool Fixed() {
    uint8_t l[320];
    int k = 0;
    for (; k < 144; ++k) l[k] = 8;
    for (; k < 256; ++k) l[k] = 9;
    for (; k < 280; ++k) l[k] = 7;
    for (; k < 288; ++k) l[k] = 8;
    Huffman lit, dist;
    lit.Build(l, 288);
    for (k = 0; k < 30; ++k) l[k] = 5;
    dist.Build(l, 30);
    return Codes(lit, dist);
  }
  bool Dynamic() {
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
    int nlen = 0, ndist = 0, ncode = 0;
    if (!Bits(5, nlen) || !Bits(5, ndist) || !Bits(4, ncode)) return false;
    nlen += 257;
    ndist += 1;
    ncode += 4;
    if (nlen > 286 || ndist > 30) return false;
    // Used twice: for the 19 lengths of the code-length code, then overwritten with at most 286 +
    // 30 = 316 lengths. Entries not sent stay 0, an unused symbol.
    uint8_t lengths[320] = {};
    for (int k = 0; k < ncode; ++k) {
      int v = 0;
      if (!Bits(3, v)) return false;
      lengths[kOrder[k]] = static_cast<uint8_t>(v);
    }
    Huffman lencode;
    if (!lencode.Build(lengths, 19)) return false;
    int index = 0;
    // Literal and distance lengths form one run, so a repeat may cross from one set into the
    // other. Symbol 18 with extra value 5 writes 16 zeros.
    while (index < nlen + ndist) {
      int sym = 0;
      if (!Decode(lencode, sym)) return false;
      if (sym < 16) {
        lengths[index++] = static_cast<uint8_t>(sym);
        continue;
      }
      int value = 0, repeat = 0, extra = 0;
      if (sym == 16) {
        if (index == 0) return false;
        value = lengths[index - 1];
        if (!Bits(2, extra)) return false;
        repeat = 3 + extra;
      } else if (sym == 17) {
        if (!Bits(3, extra)) return false;
        repeat = 3 + extra;
      } else {
        if (!Bits(7, extra)) return false;
        repeat = 11 + extra;
      }
      if (index + repeat > nlen + ndist) return false;
      while (repeat--) lengths[index++] = static_cast<uint8_t>(value);
    }
    Huffman lit, dist;
    if (!lit.Build(lengths, nlen) || !dist.Build(lengths + nlen, ndist)) return false;
    return Codes(lit, dist);
  }

  const std::vector<uint8_t>& in_;
  size_t pos_ = 0;
  uint32_t buf_ = 0;
  int count_ = 0;
  std::vector<uint8_t> out_;
};

}  // namespace

bool InflateSource(std::vector<uint8_t>& data, size_t size_hint) {
  Inflater inf(data, size_hint);
  if (!inf.Run()) return false;
  // The decoder reads data by reference, so the swap must wait until Run has ended; on failure the
  // caller keeps the input unchanged.
  data.swap(inf.out());
  return true;
}

}  // namespace threat_db
