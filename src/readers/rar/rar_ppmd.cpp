/*
 * Decodes the PPM context-model data of RAR archives, and can also encode it with the same model.
 * A header sets model order and memory. Each symbol is then looked up in the current context; an
 * escape moves the search to the next shorter context, a range coder narrows its interval for each
 * choice, and the model learns from the result. Contexts, symbol states and recent text share one
 * heap block addressed by 32-bit offsets, managed by a small unit allocator. An initialisation
 * must succeed before symbols are asked for, and after a failure only one with the reset flag
 * revives the model.
 */
#include "readers/rar/rar_ppmd.h"

#include <cstdlib>
#include <cstring>

namespace rarcodec {

namespace {

// The highest order the header can give: Init maps the largest order field, 32, to 16 + 16 * 3 =
// 64. CreateSuccessors sizes its stack array by it.
constexpr int kMaxOrder = 64;
constexpr int kIntBits = 7;
constexpr int kPeriodBits = 7;
constexpr int kTotBits = kIntBits + kPeriodBits;
constexpr int kInterval = 1 << kIntBits;
constexpr int kBinScale = 1 << kTotBits;
constexpr int kMaxFreq = 124;
constexpr uint32_t kUnit = 12;  // bytes of one allocation unit
// The block sizes run 1 to 4 by one, 6 to 12 by two, 15 to 24 by three and 28 to 128 units by
// four, which makes 38 classes.
constexpr int kIndexes = 4 + 4 + 4 + 26;
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBot = 1u << 15;
constexpr uint32_t kMaxModelMb = 256;

// Escape estimates of a binary context after an escape, by its probability.
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
constexpr uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                     0x64A1, 0x5ABC, 0x6632, 0x6051};

// Secondary escape estimation: an adaptive escape frequency per context class.
struct See2 {
  uint16_t summ = 0;
  uint8_t shift = 0;
  uint8_t count = 0;
  // summ holds the estimate scaled by 2^shift. With init_val 10 it becomes 80 at shift 3, so the
  // first Mean returns 10 and leaves 70.
  void Init(int init_val) {
    shift = kPeriodBits - 4;
    summ = static_cast<uint16_t>(init_val << shift);
    count = 4;
  }
  // Takes the current estimate out of summ. An escape adds the whole scale back in DecodeSymbol2,
  // so the estimate rises after escapes and decays after hits. The result is at least 1, because
  // the escape needs some share of the coder's range.
  uint32_t Mean() {
    uint32_t r = static_cast<uint32_t>(summ >> shift);
    summ = static_cast<uint16_t>(summ - r);
    return r + (r == 0);
  }
  // Slows adaptation as evidence grows: when count runs out, summ doubles and shift goes up by
  // one, which keeps the estimate but makes later changes weigh half as much. At shift 7 it stops,
  // which is why dummy_see2_ stays unchanged here.
  void Update() {
    if (shift < kPeriodBits && --count == 0) {
      summ = static_cast<uint16_t>(summ + summ);
      count = static_cast<uint8_t>(3 << shift++);
    }
  }
};

// A state (symbol, frequency, successor) as a value; in the heap it takes
// 6 bytes: symbol, frequency, 32-bit successor offset.
struct StateVal {
  uint8_t symbol;
  uint8_t freq;
  uint32_t successor;
};

}  // namespace

class cRarPpmd::Model {
 public:
  explicit Model(size_t cap) : cap_(cap) {}

  bool Init(IPpmByteIn& in, int& esc_char);
  int Decode();

  // Encoding runs the same model and the same coder arithmetic; only the
  // counts come from the symbol to write instead of from the packed bytes.
  bool StartEncoder(int order, int mb, int esc_char, std::vector<uint8_t>& out);
  // Decode runs as usual, but the count functions return 0 and the symbol decoders put in the
  // count of target_ instead. Model updates are therefore the same on both sides. A failed Decode
  // gives -1, which matches no symbol.
  bool Encode(uint8_t symbol) {
    target_ = symbol;
    return Decode() == symbol;
  }
  // Flushes the four bytes of low_, matching the four bytes that InitCoder reads ahead on the
  // decoding side.
  void FinishEncoder() {
    for (int i = 0; i < 4; i++) {
      out_->push_back(static_cast<uint8_t>(low_ >> 24));
      low_ <<= 8;
    }
  }

 private:
  // ---- heap access: every link is an offset; 0 is "none" ----
  uint16_t G16(uint32_t o) const { uint16_t v; std::memcpy(&v, heap_.get() + o, 2); return v; }
  // States take 6 bytes, so a 32-bit link may lie off a 4-byte boundary; memcpy avoids an
  // unaligned access.
  uint32_t G32(uint32_t o) const { uint32_t v; std::memcpy(&v, heap_.get() + o, 4); return v; }
  void P16(uint32_t o, uint32_t v) { uint16_t x = static_cast<uint16_t>(v); std::memcpy(heap_.get() + o, &x, 2); }
  void P32(uint32_t o, uint32_t v) { std::memcpy(heap_.get() + o, &v, 4); }
  uint8_t& B(uint32_t o) { return heap_.get()[o]; }

  // Context: NumStats u16 @0, SummFreq u16 @2, Stats u32 @4, Suffix u32 @8;
  // a context of one symbol keeps that state in place at @2.
  uint32_t NumStats(uint32_t c) const { return G16(c); }
  void SetNumStats(uint32_t c, uint32_t v) { P16(c, v); }
  uint32_t Summ(uint32_t c) const { return G16(c + 2); }
  void SetSumm(uint32_t c, uint32_t v) { P16(c + 2, v); }
  uint32_t Stats(uint32_t c) const { return G32(c + 4); }
  void SetStats(uint32_t c, uint32_t v) { P32(c + 4, v); }
  uint32_t Suffix(uint32_t c) const { return G32(c + 8); }
  void SetSuffix(uint32_t c, uint32_t v) { P32(c + 8, v); }
  static uint32_t OneState(uint32_t c) { return c + 2; }

  static constexpr uint32_t kState = 6;
  uint8_t& Sym(uint32_t s) { return heap_.get()[s]; }
  uint8_t& Freq(uint32_t s) { return heap_.get()[s + 1]; }
  uint32_t Succ(uint32_t s) const { return G32(s + 2); }
  void SetSucc(uint32_t s, uint32_t v) { P32(s + 2, v); }
  StateVal Load(uint32_t s) const {
    StateVal v;
    v.symbol = heap_.get()[s];
    v.freq = heap_.get()[s + 1];
    v.successor = G32(s + 2);
    return v;
  }
  void Store(uint32_t s, const StateVal& v) {
    heap_.get()[s] = v.symbol;
    heap_.get()[s + 1] = v.freq;
    P32(s + 2, v.successor);
  }
  void Swap(uint32_t a, uint32_t b) {
    uint8_t t[kState];
    std::memcpy(t, heap_.get() + a, kState);
    std::memmove(heap_.get() + a, heap_.get() + b, kState);
    std::memcpy(heap_.get() + b, t, kState);
  }

  // ---- sub-allocator ----
  bool StartAllocator(uint32_t mb);
  void InitAllocator();
  // The first four bytes of a free block hold the link to the next one of its class, so the old
  // contents must be copied out before a block is inserted. RemoveNode needs a non-empty list.
  void InsertNode(uint32_t p, int indx) { P32(p, free_[indx]); free_[indx] = p; }
  uint32_t RemoveNode(int indx) {
    uint32_t r = free_[indx];
    free_[indx] = G32(r);
    return r;
  }
  void SplitBlock(uint32_t p, int old_indx, int new_indx);
  void GlueFreeBlocks();
  uint32_t AllocUnitsRare(int indx);
  uint32_t AllocUnits(uint32_t nu);
  uint32_t AllocContext();
  uint32_t ExpandUnits(uint32_t old, uint32_t old_nu);
  uint32_t ShrinkUnits(uint32_t old, uint32_t old_nu, uint32_t new_nu);
  void FreeUnits(uint32_t p, uint32_t nu) { InsertNode(p, units2indx_[nu - 1]); }
  // Text lies below the units, so an offset up to text_ is a pointer into the text and not a
  // context. The test also rejects 0, the missing suffix, and a context that would run past the
  // heap.
  bool IsContext(uint32_t c) const { return c > text_ && c + kUnit <= heap_end_; }

  // ---- model ----
  void RestartModel();
  void StartModel(int max_order);
  uint32_t CreateChild(uint32_t ctx, uint32_t state, const StateVal& first);
  uint32_t CreateSuccessors(bool skip, uint32_t p1);
  void UpdateModel();
  void Rescale(uint32_t ctx);
  bool DecodeSymbol1(uint32_t ctx);
  void DecodeBinSymbol(uint32_t ctx);
  bool DecodeSymbol2(uint32_t ctx);
  void Update1(uint32_t ctx, uint32_t p);
  void Update2(uint32_t ctx, uint32_t p);
  See2* MakeEscFreq2(uint32_t ctx, uint32_t diff);
  // A symbol is masked while its entry equals esc_count_, so raising that counter unmasks all
  // symbols at once. After 255 it wraps to 0, and old entries could match again; Decode then calls
  // this to start over at 1.
  void ClearMask() {
    esc_count_ = 1;
    std::memset(char_mask_, 0, sizeof(char_mask_));
  }

  // ---- range decoder ----
  void NextByte() {
    // Past the end of the input zeros are fed in and at_end_ is set, so the arithmetic can finish;
    // Decode checks the flag before it relies on further bytes.
    int b = in_->GetByte();
    if (b < 0) {
      at_end_ = true;
      b = 0;
    }
    code_ = (code_ << 8) | static_cast<uint32_t>(b & 0xFF);
  }
  void InitCoder() {
    low_ = code_ = 0;
    range_ = 0xFFFFFFFFu;
    for (int i = 0; i < 4; i++) NextByte();
  }
  // Callers check the count against scale_; an impossible count (or an
  // impossible scale) from a broken stream comes back as 0xFFFFFFFF.
  uint32_t CurrentCount() {
    if (scale_ == 0 || range_ / scale_ == 0) return 0xFFFFFFFFu;
    range_ /= scale_;
    return encoding_ ? 0 : (code_ - low_) / range_;
  }
  uint32_t CurrentShiftCount(int shift) {
    range_ >>= shift;
    if (range_ == 0) return 0xFFFFFFFFu;
    return encoding_ ? 0 : (code_ - low_) / range_;
  }
  // The count an encoder gives for target_ among n states (the total when
  // absent, which selects the escape).
  uint32_t TargetCount(const uint32_t* states, uint32_t n) {
    uint32_t cum = 0;
    for (uint32_t k = 0; k < n; k++) {
      if (Sym(states[k]) == target_) return cum;
      cum += Freq(states[k]);
    }
    return cum;
  }
  // Needs range_ already divided by the scale, which CurrentCount or CurrentShiftCount has done.
  // The counts must be those from before the model update, or encoder and decoder drift apart.
  void CoderDecode() {
    low_ += range_ * low_count_;
    range_ *= high_count_ - low_count_;
  }
  void Normalize() {
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kTop) {
        if (range_ >= kBot) break;
        // The top byte is unsettled but the range is too small, so the range is cut at the next
        // multiple of 2^15. With low_ 0x12FFFFF0 and range_ 0x100 the range becomes 0x10, the
        // interval ends at 0x13000000, and the top byte 0x12 can be shifted out without a later
        // carry.
        range_ = (0u - low_) & (kBot - 1);
        if (range_ == 0) {  // only a broken stream gets here; it would never end
          at_end_ = true;
          break;
        }
      }
      if (encoding_)
        out_->push_back(static_cast<uint8_t>(low_ >> 24));
      else
        NextByte();
      range_ <<= 8;
      low_ <<= 8;
    }
  }

  size_t cap_;
  IPpmByteIn* in_ = nullptr;
  bool ready_ = false;  // a model exists and no error broke the stream
  bool at_end_ = false;
  bool encoding_ = false;
  uint8_t target_ = 0;
  std::vector<uint8_t>* out_ = nullptr;

  uint32_t low_ = 0, code_ = 0, range_ = 0;
  uint32_t low_count_ = 0, high_count_ = 0, scale_ = 1;

  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> heap_;
  uint32_t alloc_mb_ = 0;
  uint32_t heap_start_ = 0, heap_end_ = 0;
  // Text grows up from the heap start towards units_start_. Above that, state blocks are cut
  // upwards from lo_unit_ and contexts downwards from hi_unit_, until the two meet; then only free
  // lists and the gap above the text are left.
  uint32_t text_ = 0, units_start_ = 0, lo_unit_ = 0, hi_unit_ = 0;
  uint32_t text_high_ = 0;  // highest text position the model ever wrote
  uint32_t free_[kIndexes] = {};
  int glue_count_ = 0;
  uint8_t indx2units_[kIndexes] = {};
  uint8_t units2indx_[128] = {};

  See2 see2_[25][16];
  See2 dummy_see2_;
  // min_context_ is where the search for the symbol stands, max_context_ where it began.
  // found_state_ is the state of the symbol coded last, and 0 while an escape is pending.
  uint32_t min_context_ = 0, max_context_ = 0, found_state_ = 0;
  uint32_t num_masked_ = 0;
  // order_fall_ counts how far the current context is below the maximum order; 0 means the model
  // is at full length. init_esc_ carries the escape estimate from a binary escape to UpdateModel,
  // which uses it when that context gets its second symbol.
  int init_esc_ = 0, order_fall_ = 0, max_order_ = 0, run_length_ = 0, init_rl_ = 0;
  uint8_t char_mask_[256] = {};
  uint8_t ns2indx_[256] = {};
  uint8_t ns2bsindx_[256] = {};
  uint8_t hb2flag_[256] = {};
  uint8_t esc_count_ = 0, prev_success_ = 0, hi_bits_flag_ = 0;
  // For each one-symbol context class, the chance out of 2^14 that its symbol comes. The row is
  // the frequency less one, the column a sum of flags up to 1 + 6 + 8 + 16 + 32 = 63.
  uint16_t bin_summ_[128][64] = {};
};

// ---------------------------------------------------------------- allocator

bool cRarPpmd::Model::StartAllocator(uint32_t mb) {
  // A block of the same size is kept with its old contents. text_high_ must then stay as it is
  // too, since it tells which text bytes were written before.
  if (alloc_mb_ == mb && heap_) return true;
  heap_.reset();
  alloc_mb_ = 0;
  const uint64_t size = static_cast<uint64_t>(mb) << 20;
  // One guard unit in front (offset 0 means "none"; the free-block merge
  // keeps its list head there) and one zeroed unit behind the units.
  // Not cleared: the model reads only bytes it wrote, the guard units, and at
  // most the text byte just past the highest symbol written, kept zero below.
  heap_.reset(static_cast<uint8_t*>(std::malloc(size + 2 * kUnit)));
  if (!heap_) return false;
  alloc_mb_ = mb;
  heap_start_ = kUnit;
  heap_end_ = static_cast<uint32_t>(kUnit + size);
  std::memset(heap_.get(), 0, kUnit);
  text_high_ = heap_start_;
  B(text_high_) = 0;
  return true;
}

void cRarPpmd::Model::InitAllocator() {
  std::memset(free_, 0, sizeof(free_));
  const uint32_t size = heap_end_ - heap_start_;
  // About seven eighths go to units and the rest to text. For 1 MB that is 917448 bytes of units
  // and 131128 of text.
  const uint32_t units_size = kUnit * (size / 8 / kUnit * 7);
  text_ = heap_start_;
  hi_unit_ = heap_end_;
  lo_unit_ = units_start_ = heap_start_ + (size - units_size);
  int i = 0, k = 1;
  for (; i < 4; i++, k += 1) indx2units_[i] = static_cast<uint8_t>(k);
  for (k++; i < 8; i++, k += 2) indx2units_[i] = static_cast<uint8_t>(k);
  for (k++; i < 12; i++, k += 3) indx2units_[i] = static_cast<uint8_t>(k);
  for (k++; i < kIndexes; i++, k += 4) indx2units_[i] = static_cast<uint8_t>(k);
  glue_count_ = 0;
  // Maps a size less one to the smallest class that holds it; 5 units, for example, go to the
  // class of 6.
  for (k = 0, i = 0; k < 128; k++) {
    i += (indx2units_[i] < k + 1);
    units2indx_[k] = static_cast<uint8_t>(i);
  }
  // The merge of free blocks reads the block behind each one.
  std::memset(heap_.get() + heap_end_, 0, kUnit);
}

// Cuts a block down to the new class and files the tail. If the tail is no class size it goes as
// two blocks: from 28 units cut to 15, the 13 left become 12 and 1.
void cRarPpmd::Model::SplitBlock(uint32_t p, int old_indx, int new_indx) {
  uint32_t diff = indx2units_[old_indx] - indx2units_[new_indx];
  p += kUnit * indx2units_[new_indx];
  int i = units2indx_[diff - 1];
  if (indx2units_[i] != diff) {
    --i;
    InsertNode(p, i);
    const uint32_t k = indx2units_[i];
    p += kUnit * k;
    diff -= k;
  }
  InsertNode(p, units2indx_[diff - 1]);
}

// Merges neighbouring free blocks and files them again by size. A free block
// is marked with stamp 0xFFFF at @0, its size in units at @2, and list links
// at @4 (next) and @8 (prev); the list head is the guard unit at offset 0.
void cRarPpmd::Model::GlueFreeBlocks() {
  constexpr uint32_t s0 = 0;
  auto next = [&](uint32_t b) { return G32(b + 4); };
  auto prev = [&](uint32_t b) { return G32(b + 8); };
  auto unlink = [&](uint32_t b) {
    P32(prev(b) + 4, next(b));
    P32(next(b) + 8, prev(b));
  };
  // The unused gap may still hold old bytes. Clearing its first stamp keeps a free block that ends
  // at lo_unit_ from merging into it.
  if (lo_unit_ != hi_unit_) P16(lo_unit_, 0);
  P32(s0 + 4, s0);
  P32(s0 + 8, s0);
  for (int i = 0; i < kIndexes; i++) {
    while (free_[i]) {
      const uint32_t p = RemoveNode(i);
      // insert right after the head
      const uint32_t n = next(s0);
      P32(p + 8, s0);
      P32(p + 4, n);
      P32(n + 8, p);
      P32(s0 + 4, p);
      P16(p, 0xFFFF);
      P16(p + 2, indx2units_[i]);
    }
  }
  for (uint32_t p = next(s0); p != s0; p = next(p)) {
    for (;;) {
      const uint32_t p1 = p + kUnit * G16(p + 2);
      if (p1 + kUnit > heap_end_ + kUnit || G16(p1) != 0xFFFF) break;
      // The merged size must fit the 16-bit field at offset 2.
      if (G16(p + 2) + G16(p1 + 2) >= 0x10000) break;
      unlink(p1);
      P16(p + 2, G16(p + 2) + G16(p1 + 2));
    }
  }
  uint32_t p;
  while ((p = next(s0)) != s0) {
    unlink(p);
    uint32_t sz = G16(p + 2);
    // Runs above the largest class are filed in pieces of 128 units; the rest is split as needed.
    // A rest of 30 units becomes a block of 28 and one of 2 behind it.
    for (; sz > 128; sz -= 128, p += 128 * kUnit) InsertNode(p, kIndexes - 1);
    int i = units2indx_[sz - 1];
    if (indx2units_[i] != sz) {
      const uint32_t k = sz - indx2units_[--i];
      InsertNode(p + kUnit * (sz - k), static_cast<int>(k) - 1);
    }
    InsertNode(p, i);
  }
}

// Comes into play when the exact list and the gap are empty. Free blocks are merged first, but
// then not again until 255 searches have failed, because the merge walks all free blocks. After
// that a larger block is split, and as a last resort units are taken from the space above the
// text. A result of 0 makes the model restart.
uint32_t cRarPpmd::Model::AllocUnitsRare(int indx) {
  if (!glue_count_) {
    glue_count_ = 255;
    GlueFreeBlocks();
    if (free_[indx]) return RemoveNode(indx);
  }
  int i = indx;
  do {
    if (++i == kIndexes) {
      glue_count_--;
      const uint32_t bytes = kUnit * indx2units_[indx];
      if (units_start_ - text_ > bytes) {
        units_start_ -= bytes;
        return units_start_;
      }
      return 0;
    }
  } while (!free_[i]);
  const uint32_t r = RemoveNode(i);
  SplitBlock(r, i, indx);
  return r;
}

// nu must lie in 1 to 128. The exact free list is tried first, then the gap, then the slow path.
uint32_t cRarPpmd::Model::AllocUnits(uint32_t nu) {
  const int indx = units2indx_[nu - 1];
  if (free_[indx]) return RemoveNode(indx);
  const uint32_t r = lo_unit_;
  const uint32_t bytes = kUnit * indx2units_[indx];
  if (hi_unit_ - lo_unit_ >= bytes) {
    lo_unit_ += bytes;
    return r;
  }
  return AllocUnitsRare(indx);
}

uint32_t cRarPpmd::Model::AllocContext() {
  if (hi_unit_ != lo_unit_) return hi_unit_ -= kUnit;
  if (free_[0]) return RemoveNode(0);
  return AllocUnitsRare(0);
}

// Makes room for one more unit. Nothing moves while the class stays the same: 5 to 6 units keeps
// the block, 4 to 5 copies it to one of 6. On failure it returns 0 and the old block is untouched.
uint32_t cRarPpmd::Model::ExpandUnits(uint32_t old, uint32_t old_nu) {
  const int i0 = units2indx_[old_nu - 1];
  const int i1 = units2indx_[old_nu];
  if (i0 == i1) return old;
  const uint32_t p = AllocUnits(old_nu + 1);
  if (p) {
    std::memcpy(heap_.get() + p, heap_.get() + old, kUnit * old_nu);
    InsertNode(old, i0);
  }
  return p;
}

// Prefers to copy into a free block of the smaller class, which gives the old block back whole;
// otherwise it cuts the block in place. The caller must use the returned offset.
uint32_t cRarPpmd::Model::ShrinkUnits(uint32_t old, uint32_t old_nu, uint32_t new_nu) {
  const int i0 = units2indx_[old_nu - 1];
  const int i1 = units2indx_[new_nu - 1];
  if (i0 == i1) return old;
  if (free_[i1]) {
    const uint32_t p = RemoveNode(i1);
    std::memcpy(heap_.get() + p, heap_.get() + old, kUnit * new_nu);
    InsertNode(old, i0);
    return p;
  }
  SplitBlock(old, i0, i1);
  return old;
}

// -------------------------------------------------------------------- model

void cRarPpmd::Model::RestartModel() {
  std::memset(char_mask_, 0, sizeof(char_mask_));
  InitAllocator();
  init_rl_ = -(max_order_ < 12 ? max_order_ : 12) - 1;
  min_context_ = max_context_ = AllocContext();
  SetSuffix(min_context_, 0);
  order_fall_ = max_order_;
  SetNumStats(min_context_, 256);
  SetSumm(min_context_, 257);
  found_state_ = AllocUnits(256 / 2);
  SetStats(min_context_, found_state_);
  run_length_ = init_rl_;
  prev_success_ = 0;
  for (uint32_t i = 0; i < 256; i++) {
    const uint32_t s = found_state_ + i * kState;
    Store(s, StateVal{static_cast<uint8_t>(i), 1, 0});
  }
  // Rows of higher frequency start with a smaller escape share. For row 0 and column 0 the value
  // is 16384 - 15581 / 2 = 8594. The eight column groups start out equal.
  for (int i = 0; i < 128; i++)
    for (int k = 0; k < 8; k++)
      for (int m = 0; m < 64; m += 8)
        bin_summ_[i][k + m] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
  for (int i = 0; i < 25; i++)
    for (int k = 0; k < 16; k++) see2_[i][k].Init(5 * i + 10);
}

void cRarPpmd::Model::StartModel(int max_order) {
  esc_count_ = 1;
  max_order_ = max_order;
  RestartModel();
  ns2bsindx_[0] = 0;
  ns2bsindx_[1] = 2;
  std::memset(ns2bsindx_ + 2, 4, 9);
  std::memset(ns2bsindx_ + 11, 6, 256 - 11);
  int i = 0;
  for (; i < 3; i++) ns2indx_[i] = static_cast<uint8_t>(i);
  // Groups counts in runs that grow by one: 3 alone, 4 and 5, then 6 to 8, and so on. The last
  // group is 24, which fits the 25 rows of see2_.
  for (int m = i, k = 1, step = 1; i < 256; i++) {
    ns2indx_[i] = static_cast<uint8_t>(m);
    if (!--k) {
      k = ++step;
      m++;
    }
  }
  std::memset(hb2flag_, 0, 0x40);
  std::memset(hb2flag_ + 0x40, 0x08, 0x100 - 0x40);
  dummy_see2_.shift = kPeriodBits;
  dummy_see2_.summ = 0;
  dummy_see2_.count = 64;
}

uint32_t cRarPpmd::Model::CreateChild(uint32_t ctx, uint32_t state, const StateVal& first) {
  const uint32_t c = AllocContext();
  if (c) {
    SetNumStats(c, 1);
    Store(OneState(c), first);
    SetSuffix(c, ctx);
    SetSucc(state, c);
  }
  return c;
}

// Finds the state of `symbol` in a context of several symbols; 0 when the
// context does not hold it (only a broken model could get there).
#define KV_FIND_STATE(ctx, symbol, out)                              \
  do {                                                               \
    uint32_t s_ = Stats(ctx);                                        \
    const uint32_t end_ = s_ + NumStats(ctx) * kState;               \
    while (s_ < end_ && Sym(s_) != (symbol)) s_ += kState;           \
    (out) = s_ < end_ ? s_ : 0;                                      \
  } while (0)

// Turns a text successor into real contexts. It goes down the suffix chain, collecting the states
// of the same symbol that still share the text pointer, and stops where a state already leads
// elsewhere. Then it builds one-symbol contexts from the shortest to the longest, each the suffix
// of the next. With skip, found_state_ itself is left for the caller to link; p1 saves the first
// search. A result of 0 means no memory or an inconsistent model.
uint32_t cRarPpmd::Model::CreateSuccessors(bool skip, uint32_t p1) {
  uint32_t pc = min_context_;
  const uint32_t up_branch = Succ(found_state_);
  const uint8_t fs_symbol = Sym(found_state_);
  uint32_t ps[kMaxOrder];
  int n = 0;
  uint32_t p = 0;
  if (!skip) {
    ps[n++] = found_state_;
    if (!Suffix(pc)) goto no_loop;
  }
  if (p1) {
    p = p1;
    pc = Suffix(pc);
    goto loop_entry;
  }
  do {
    pc = Suffix(pc);
    if (!IsContext(pc)) return 0;
    if (NumStats(pc) != 1) {
      KV_FIND_STATE(pc, fs_symbol, p);
      if (!p) return 0;
    } else {
      p = OneState(pc);
    }
  loop_entry:
    if (Succ(p) != up_branch) {
      pc = Succ(p);
      break;
    }
    if (n >= kMaxOrder) return 0;
    ps[n++] = p;
  } while (Suffix(pc));
no_loop:
  if (n == 0) return pc;
  // The successor so far points into the text: the next symbol seen there.
  if (up_branch < heap_start_ || up_branch >= units_start_ || !IsContext(pc)) return 0;
  StateVal up;
  up.symbol = B(up_branch);
  up.successor = up_branch + 1;
  if (NumStats(pc) != 1) {
    KV_FIND_STATE(pc, up.symbol, p);
    if (!p) return 0;
    // Scales the frequency for the new contexts from the symbol's share in the shorter one. With
    // frequency 6, sum 30 and 4 symbols, cf is 5 and s0 21; 10 is not above 21 but 25 is, so the
    // new frequency is 2.
    const uint32_t cf = Freq(p) - 1u;
    const uint32_t s0 = Summ(pc) - NumStats(pc) - cf;
    if (s0 == 0) return 0;
    up.freq = static_cast<uint8_t>(
        1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
  } else {
    up.freq = Freq(OneState(pc));
  }
  do {
    pc = CreateChild(pc, ps[--n], up);
    if (!pc) return 0;
  } while (n);
  return pc;
}

// Learns the symbol just coded. It raises the symbol in the next shorter context, appends it to
// the text, turns its successor into a context if needed, and adds it to each context from
// max_context_ down to min_context_, which had escaped. Running out of memory or meeting a bad
// link restarts the model.
void cRarPpmd::Model::UpdateModel() {
  const StateVal fs = Load(found_state_);
  uint32_t p = 0;
  uint32_t pc;
  uint32_t fs_successor = fs.successor;
  if (fs.freq < kMaxFreq / 4 && (pc = Suffix(min_context_)) != 0) {
    if (NumStats(pc) != 1) {
      p = Stats(pc);
      if (Sym(p) != fs.symbol) {
        KV_FIND_STATE(pc, fs.symbol, p);
        if (!p) goto restart;
        if (Freq(p) >= Freq(p - kState)) {
          Swap(p, p - kState);
          p -= kState;
        }
      }
      // No rescale follows on this path, so the limit of 115 keeps the count within kMaxFreq after
      // the step of 2.
      if (Freq(p) < kMaxFreq - 9) {
        Freq(p) += 2;
        SetSumm(pc, Summ(pc) + 2);
      }
    } else {
      p = OneState(pc);
      Freq(p) += (Freq(p) < 32);
    }
  }
  // At full order no longer context may be made, so the symbol's state is linked to the context
  // built one suffix down.
  if (!order_fall_) {
    min_context_ = max_context_ = CreateSuccessors(true, p);
    if (!min_context_) goto restart;
    SetSucc(found_state_, min_context_);
    return;
  }
  {
    B(text_++) = fs.symbol;
    // This successor points just behind the symbol, at the place where the next symbol will be
    // written. CreateSuccessors reads it there later.
    uint32_t successor = text_;
    if (text_ >= units_start_) goto restart;
    if (text_ > text_high_) {
      text_high_ = text_;
      B(text_) = 0;
    }
    if (fs_successor) {
      // An offset up to text_ is still a text pointer, so the contexts must be built now.
      if (fs_successor <= text_) {
        fs_successor = CreateSuccessors(false, p);
        if (!fs_successor) goto restart;
      }
      if (!--order_fall_) {
        successor = fs_successor;
        text_ -= (max_context_ != min_context_);
      }
    } else {
      SetSucc(found_state_, successor);
      fs_successor = min_context_;
    }
    const uint32_t ns = NumStats(min_context_);
    const uint32_t s0 = Summ(min_context_) - ns - (fs.freq - 1u);
    for (pc = max_context_; pc != min_context_; pc = Suffix(pc)) {
      if (!IsContext(pc)) goto restart;
      uint32_t ns1 = NumStats(pc);
      if (ns1 != 1) {
        // A unit holds two states, so an even count means the block is full.
        if ((ns1 & 1) == 0) {
          const uint32_t stats = ExpandUnits(Stats(pc), ns1 >> 1);
          if (!stats) goto restart;
          SetStats(pc, stats);
        }
        const uint32_t sf = Summ(pc);
        SetSumm(pc, sf + (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (sf <= 8 * ns1)));
      } else {
        // The second symbol needs a state block. The state kept in the context must be loaded
        // before SetStats and SetSumm, which write over it.
        const uint32_t q = AllocUnits(1);
        if (!q) goto restart;
        StateVal one = Load(OneState(pc));
        if (one.freq < kMaxFreq / 4 - 1)
          one.freq = static_cast<uint8_t>(one.freq * 2);
        else
          one.freq = kMaxFreq - 4;
        Store(q, one);
        SetStats(pc, q);
        SetSumm(pc, one.freq + init_esc_ + (ns > 3));
      }
      // The newcomer's frequency follows its weight in min_context_. With fs.freq 5, s0 12 and a
      // sum of 10, cf is 160 and sf 22; 160 is not below 132 and below 198, so it gets 4 and the
      // sum becomes 14.
      uint32_t cf = 2u * fs.freq * (Summ(pc) + 6);
      const uint32_t sf = s0 + Summ(pc);
      if (cf < 6 * sf) {
        cf = 1 + (cf > sf) + (cf >= 4 * sf);
        SetSumm(pc, Summ(pc) + 3);
      } else {
        cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
        SetSumm(pc, Summ(pc) + cf);
      }
      const uint32_t q = Stats(pc) + ns1 * kState;
      Store(q, StateVal{fs.symbol, static_cast<uint8_t>(cf), successor});
      SetNumStats(pc, ++ns1);
    }
    max_context_ = min_context_ = fs_successor;
    return;
  }
restart:
  RestartModel();
  // Zero makes Decode reset the mask and its counter after this update.
  esc_count_ = 0;
}

// Halves the frequencies once one passes kMaxFreq. The found state goes to the front first, and
// the others are kept in falling order.
void cRarPpmd::Model::Rescale(uint32_t ctx) {
  const uint32_t old_ns = NumStats(ctx);
  uint32_t i = old_ns - 1;
  const uint32_t stats = Stats(ctx);
  uint32_t p;
  for (p = found_state_; p != stats; p -= kState) Swap(p, p - kState);
  Freq(stats) += 4;
  uint32_t summ = Summ(ctx) + 4;
  int esc_freq = static_cast<int>(summ) - Freq(p);
  // Below full order the halving rounds up, so a count of 1 stays 1. At full order it becomes 0
  // and the state is dropped by the step further down.
  const int adder = (order_fall_ != 0);
  Freq(p) = static_cast<uint8_t>((Freq(p) + adder) >> 1);
  summ = Freq(p);
  do {
    p += kState;
    esc_freq -= Freq(p);
    Freq(p) = static_cast<uint8_t>((Freq(p) + adder) >> 1);
    summ += Freq(p);
    if (Freq(p) > Freq(p - kState)) {
      const StateVal tmp = Load(p);
      uint32_t p1 = p;
      do {
        std::memmove(heap_.get() + p1, heap_.get() + p1 - kState, kState);
        p1 -= kState;
      } while (p1 != stats && tmp.freq > Freq(p1 - kState));
      Store(p1, tmp);
    }
  } while (--i);
  if (Freq(p) == 0) {
    do {
      i++;
      p -= kState;
    } while (Freq(p) == 0);
    // Each dropped symbol adds one to the escape share.
    esc_freq += static_cast<int>(i);
    const uint32_t ns = old_ns - i;
    SetNumStats(ctx, ns);
    if (ns == 1) {
      // A single symbol left moves into the context itself. It is loaded before its block is
      // freed, since the free-list link overwrites the first bytes.
      StateVal tmp = Load(stats);
      do {
        tmp.freq = static_cast<uint8_t>(tmp.freq - (tmp.freq >> 1));
        esc_freq >>= 1;
      } while (esc_freq > 1);
      FreeUnits(stats, (old_ns + 1) >> 1);
      found_state_ = OneState(ctx);
      Store(found_state_, tmp);
      return;
    }
  }
  esc_freq -= esc_freq >> 1;
  SetSumm(ctx, summ + static_cast<uint32_t>(esc_freq));
  const uint32_t n0 = (old_ns + 1) >> 1, n1 = (NumStats(ctx) + 1) >> 1;
  if (n0 != n1) SetStats(ctx, ShrinkUnits(stats, n0, n1));
  found_state_ = Stats(ctx);
}

void cRarPpmd::Model::Update1(uint32_t ctx, uint32_t p) {
  found_state_ = p;
  Freq(p) += 4;
  SetSumm(ctx, Summ(ctx) + 4);
  // p is not the first state here. A count above kMaxFreq also exceeds the one before it, so
  // checking for a rescale after the swap is enough.
  if (Freq(p) > Freq(p - kState)) {
    Swap(p, p - kState);
    found_state_ = p -= kState;
    if (Freq(p) > kMaxFreq) Rescale(ctx);
  }
}

// Ends a run of escapes: raising esc_count_ unmasks all symbols for the next one.
void cRarPpmd::Model::Update2(uint32_t ctx, uint32_t p) {
  found_state_ = p;
  Freq(p) += 4;
  SetSumm(ctx, Summ(ctx) + 4);
  if (Freq(p) > kMaxFreq) Rescale(ctx);
  esc_count_++;
  run_length_ = init_rl_;
}

// Decodes in a context of several symbols where nothing is masked yet. With frequencies 6, 3 and 1
// and a sum of 12, count 7 picks the second symbol with the interval 6 to 9, and counts 10 and 11
// are the escape.
bool cRarPpmd::Model::DecodeSymbol1(uint32_t ctx) {
  scale_ = Summ(ctx);
  uint32_t p = Stats(ctx);
  uint32_t count = CurrentCount();
  if (encoding_ && count != 0xFFFFFFFFu) {
    count = 0;
    uint32_t s = p;
    for (uint32_t k = NumStats(ctx); k && Sym(s) != target_; k--, s += kState) count += Freq(s);
  }
  if (count >= scale_) return false;
  uint32_t hi = Freq(p);
  if (count < hi) {
    high_count_ = hi;
    prev_success_ = (2 * hi > scale_);
    run_length_ += prev_success_;
    found_state_ = p;
    hi += 4;
    Freq(p) = static_cast<uint8_t>(hi);
    SetSumm(ctx, Summ(ctx) + 4);
    if (hi > kMaxFreq) Rescale(ctx);
    low_count_ = 0;
    return true;
  }
  // The escape branch reads the symbol of the previous state, so there must be one.
  if (!found_state_) return false;
  prev_success_ = 0;
  uint32_t i = NumStats(ctx) - 1;
  while ((hi += Freq(p += kState)) <= count) {
    if (--i == 0) {
      hi_bits_flag_ = hb2flag_[Sym(found_state_)];
      low_count_ = hi;
      char_mask_[Sym(p)] = esc_count_;
      // On an escape all symbols of this context are masked, so shorter contexts leave them out of
      // their counts.
      i = (num_masked_ = NumStats(ctx)) - 1;
      found_state_ = 0;
      do {
        p -= kState;
        char_mask_[Sym(p)] = esc_count_;
      } while (--i);
      high_count_ = scale_;
      return true;
    }
  }
  low_count_ = (high_count_ = hi) - Freq(p);
  Update1(ctx, p);
  return true;
}

void cRarPpmd::Model::DecodeBinSymbol(uint32_t ctx) {
  const uint32_t rs = OneState(ctx);
  hi_bits_flag_ = hb2flag_[Sym(found_state_)];
  // Frequencies of one-symbol contexts stay within 1..128; the clamps only
  // keep a model broken by a fault inside the table.
  uint32_t f = Freq(rs);
  f = f == 0 ? 1 : (f > 128 ? 128 : f);
  // While run_length_ is negative, the shifted value has bit 5 set and selects the upper half of
  // the columns.
  uint16_t& bs = bin_summ_[f - 1][prev_success_ + ns2bsindx_[(NumStats(Suffix(ctx)) - 1) & 0xFF] +
                                         hi_bits_flag_ + 2 * hb2flag_[Sym(rs)] +
                                         ((run_length_ >> 26) & 0x20)];
  const uint32_t mean = (bs + (1u << (kPeriodBits - 2))) >> kPeriodBits;
  uint32_t count = CurrentShiftCount(kTotBits);
  if (encoding_) count = Sym(rs) == target_ ? 0 : bs;
  if (count < bs) {
    found_state_ = rs;
    Freq(rs) += (Freq(rs) < 128);
    low_count_ = 0;
    high_count_ = bs;
    // Moves the estimate by about 1/128 towards the outcome. From 8594 the mean is 67, so a hit
    // gives 8655 and an escape 8527. high_count_ and low_count_ take the old value, the one the
    // coder must use.
    bs = static_cast<uint16_t>(bs + kInterval - mean);
    prev_success_ = 1;
    run_length_++;
  } else {
    low_count_ = bs;
    bs = static_cast<uint16_t>(bs - mean);
    high_count_ = kBinScale;
    init_esc_ = kExpEscape[bs >> 10];
    num_masked_ = 1;
    char_mask_[Sym(rs)] = esc_count_;
    prev_success_ = 0;
    found_state_ = 0;
  }
}

See2* cRarPpmd::Model::MakeEscFreq2(uint32_t ctx, uint32_t diff) {
  const uint32_t ns = NumStats(ctx);
  if (ns != 256) {
    const int more_in_suffix = static_cast<int>(NumStats(Suffix(ctx))) - static_cast<int>(ns);
    // Picks the class by the number of unmasked symbols, then by flags: fewer of them than the
    // suffix adds, an average frequency below 11, more masked than unmasked, and the previous
    // symbol's high bits. The columns stay within 0 to 15.
    See2* s = &see2_[ns2indx_[diff - 1]][(static_cast<int>(diff) < more_in_suffix) +
                                          2 * (Summ(ctx) < 11 * ns) +
                                          4 * (num_masked_ > diff) + hi_bits_flag_];
    scale_ = s->Mean();
    return s;
  }
  scale_ = 1;
  return &dummy_see2_;
}

// Decodes after an escape, among the unmasked symbols only. scale_ enters as the escape estimate
// and grows by their frequencies; counts from hi upwards mean another escape.
bool cRarPpmd::Model::DecodeSymbol2(uint32_t ctx) {
  const uint32_t ns = NumStats(ctx);
  if (ns <= num_masked_) return false;
  uint32_t i = ns - num_masked_;
  See2* see = MakeEscFreq2(ctx, i);
  uint32_t ps[256];
  uint32_t n = 0;
  uint32_t p = Stats(ctx);
  const uint32_t end = p + ns * kState;
  uint32_t hi = 0;
  for (; p < end && n < i; p += kState) {
    if (char_mask_[Sym(p)] == esc_count_) continue;
    hi += Freq(p);
    ps[n++] = p;
  }
  // The masked symbols should all occur in the shorter context too; a different number left over
  // shows a damaged model.
  if (n != i) return false;
  scale_ += hi;
  uint32_t count = CurrentCount();
  if (encoding_ && count != 0xFFFFFFFFu) count = TargetCount(ps, n);
  if (count >= scale_) return false;
  if (count < hi) {
    uint32_t k = 0;
    hi = 0;
    while ((hi += Freq(ps[k])) <= count) k++;
    p = ps[k];
    low_count_ = (high_count_ = hi) - Freq(p);
    see->Update();
    Update2(ctx, p);
  } else {
    low_count_ = hi;
    high_count_ = scale_;
    for (uint32_t k = 0; k < n; k++) char_mask_[Sym(ps[k])] = esc_count_;
    // Adds the full scale to the estimate, so that escapes in this class become more likely.
    see->summ = static_cast<uint16_t>(see->summ + scale_);
    num_masked_ = ns;
  }
  return true;
}

#undef KV_FIND_STATE

// Reads the flags, the memory byte if 0x20 is set, the escape character if 0x40 is set, then four
// coder bytes. Without 0x20 the existing model goes on with a fresh coder, so there must be a
// ready one. esc_char is changed only when the stream carries it.
bool cRarPpmd::Model::Init(IPpmByteIn& in, int& esc_char) {
  in_ = &in;
  at_end_ = false;
  const int flags = in.GetByte();
  if (flags < 0) return ready_ = false;
  const bool reset = (flags & 0x20) != 0;
  int mb = 0;
  if (reset) {
    mb = in.GetByte();
    if (mb < 0) return ready_ = false;
  } else if (!ready_) {
    return false;
  }
  if (flags & 0x40) {
    const int e = in.GetByte();
    if (e < 0) return ready_ = false;
    esc_char = e;
  }
  InitCoder();
  if (at_end_) return ready_ = false;
  if (reset) {
    ready_ = false;
    int order = (flags & 0x1F) + 1;
    // Orders above 16 go in steps of three: a field value of 19 means 20, which becomes 16 + 4 * 3
    // = 28.
    if (order > 16) order = 16 + (order - 16) * 3;
    if (order == 1) {
      heap_.reset();
      alloc_mb_ = 0;
      return false;
    }
    const uint32_t want_mb = static_cast<uint32_t>(mb) + 1;
    if (want_mb > kMaxModelMb || (static_cast<uint64_t>(want_mb) << 20) > cap_) return false;
    if (!StartAllocator(want_mb)) return false;
    StartModel(order);
    ready_ = true;
  }
  return ready_;
}

int cRarPpmd::Model::Decode() {
  if (!ready_) return -1;
  // The comma expression clears ready_ and yields -1, so later calls fail as well until Init
  // resets the model.
  if (at_end_ || !IsContext(min_context_)) return ready_ = false, -1;
  if (NumStats(min_context_) != 1) {
    const uint32_t stats = Stats(min_context_);
    if (stats <= text_ || stats >= heap_end_) return ready_ = false, -1;
    if (!DecodeSymbol1(min_context_)) return ready_ = false, -1;
  } else {
    if (!found_state_ || !IsContext(Suffix(min_context_))) return ready_ = false, -1;
    DecodeBinSymbol(min_context_);
  }
  CoderDecode();
  while (!found_state_) {
    Normalize();
    if (at_end_) return ready_ = false, -1;
    // A context with as many symbols as are masked has nothing new to offer and is passed over
    // without using any coded data.
    do {
      order_fall_++;
      min_context_ = Suffix(min_context_);
      if (!IsContext(min_context_)) return ready_ = false, -1;
    } while (NumStats(min_context_) == num_masked_);
    if (!DecodeSymbol2(min_context_)) return ready_ = false, -1;
    CoderDecode();
  }
  // The symbol is read before the update, which may move the states or restart the model.
  const int symbol = Sym(found_state_);
  // At full order with a real context as successor there is nothing to add, so the model just
  // steps on.
  if (!order_fall_ && Succ(found_state_) > text_) {
    min_context_ = max_context_ = Succ(found_state_);
  } else {
    UpdateModel();
    if (esc_count_ == 0) ClearMask();
  }
  // Bytes for the next symbol; running out here fails the next call only.
  Normalize();
  return symbol;
}

// Writes the header in the order Init reads it. Orders 2 to 16 fit the field directly, as order
// less one. out is kept by pointer and must outlive the encoding.
bool cRarPpmd::Model::StartEncoder(int order, int mb, int esc_char, std::vector<uint8_t>& out) {
  if (order < 2 || order > 16 || mb < 1 || mb > static_cast<int>(kMaxModelMb) ||
      (static_cast<uint64_t>(mb) << 20) > cap_ || !StartAllocator(static_cast<uint32_t>(mb)))
    return false;
  out_ = &out;
  out.push_back(static_cast<uint8_t>(0x80 | 0x40 | 0x20 | (order - 1)));
  out.push_back(static_cast<uint8_t>(mb - 1));
  out.push_back(static_cast<uint8_t>(esc_char));
  encoding_ = true;
  at_end_ = false;
  low_ = 0;
  range_ = 0xFFFFFFFFu;
  StartModel(order);
  return ready_ = true;
}

cRarPpmd::cRarPpmd(size_t maxMemoryBytes) : model_(new Model(maxMemoryBytes)) {}
cRarPpmd::~cRarPpmd() = default;

bool cRarPpmd::DecodeInit(IPpmByteIn& in, int& escChar) { return model_->Init(in, escChar); }

int cRarPpmd::DecodeChar() { return model_->Decode(); }

}  // namespace rarcodec

namespace rarcodec {

cRarPpmdEncoder::cRarPpmdEncoder(int order, int memoryMb, int escChar)
    : ppm_(size_t{256} << 20) {
  ok_ = ppm_.model_->StartEncoder(order, memoryMb, escChar, out_);
}

cRarPpmdEncoder::~cRarPpmdEncoder() = default;

// A failure sticks: once ok_ is false, nothing more is encoded.
bool cRarPpmdEncoder::Put(uint8_t byte) { return ok_ = ok_ && ppm_.model_->Encode(byte); }

// Returns nothing if any step failed. It can succeed only once, since it clears ok_ and moves the
// buffer out.
std::vector<uint8_t> cRarPpmdEncoder::Finish() {
  if (!ok_) return {};
  ppm_.model_->FinishEncoder();
  ok_ = false;
  return std::move(out_);
}

}  // namespace rarcodec
