/*
 * Turns symbol counts or given code lengths into canonical Huffman codes, and turns the lengths of
 * a finished tree into the run symbols that describe it. One template yields those symbols both
 * for counting and for sending. A tree is scanned first, the code-length tree is built from the
 * counts, and the same tree is then sent unchanged; otherwise a symbol could come up that has no
 * code.
 */
#include "readers/codecs/huffman.h"

#include <algorithm>

namespace basDeflate64File {
namespace {

// Ends at -1 when no symbol is coded; RunEncode then emits nothing, though it still reads tree[0].
void LowerHighest(std::span<const CodeEntry> tree, int& highest) {
  while (highest >= 0 && tree[highest].len == 0) --highest;
}

// The run encoding shared by ScanCodeLengths and SendCodeLengths: emit(symbol,
// extra value, extra bits) once per code-length symbol, in stream order.
template <typename Emit>
void RunEncode(std::span<const CodeEntry> tree, int highest, Emit emit) {
  int prev = -1;
  int run = 0;
  // A first run of a non-zero length may be 7 long: the length itself, then symbol 16 for up to 6
  // repeats. Eight lengths of 5 go out as 5, 16 with extra value 3, and 5 again.
  int max_run = tree[0].len == 0 ? 138 : 7;
  int min_run = tree[0].len == 0 ? 3 : 4;
  for (int n = 0; n <= highest; ++n) {
    int cur = static_cast<int>(tree[n].len);
    int next = n < highest ? static_cast<int>(tree[n + 1].len) : -1;
    ++run;
    if (run < max_run && cur == next) continue;
    if (run < min_run) {
      for (int i = 0; i < run; ++i) emit(cur, 0, 0);
    } else if (cur != 0) {
      if (cur != prev) {
        emit(cur, 0, 0);
        --run;
      }
      emit(16, run - 3, 2);
    } else if (run <= 10) {
      emit(17, run - 3, 3);
    } else {
      emit(18, run - 11, 7);
    }
    run = 0;
    prev = cur;
    // When a full run of a non-zero length goes on, symbol 16 can repeat prev at once, so the
    // limits are 6 and 3 instead of 7 and 4.
    if (next == 0) {
      max_run = 138;
      min_run = 3;
    } else if (cur == next) {
      max_run = 6;
      min_run = 3;
    } else {
      max_run = 7;
      min_run = 4;
    }
  }
}

}  // namespace

bool BuildCodeLengths(std::span<CodeEntry> tree, std::span<const uint32_t> counts, int highest,
                      int max_bits) {
  const int n = highest + 1;
  std::vector<uint64_t> weight(counts.begin(), counts.begin() + n);
  std::vector<int> depth(n, 0);
  std::vector<int> link(n, -1);
  int used = 0;
  for (int s = 0; s < n; ++s) used += weight[s] != 0;
  if (used == 0) return true;
  if (used == 1) {
    for (int s = 0; s < n; ++s) {
      if (weight[s] == 0) {
        weight[s] = 1;
        break;
      }
    }
  }

  // Merge the two smallest weights until one is left; among equal weights the
  // higher-numbered symbol wins both places. Each symbol's depth grows with
  // every merge of its group.
  for (;;) {
    int f = -1;
    int t = -1;
    for (int s = 0; s < n; ++s) {
      if (weight[s] == 0) continue;
      if (f < 0 || weight[s] <= weight[f]) {
        t = f;
        f = s;
      } else if (t < 0 || weight[s] <= weight[t]) {
        t = s;
      }
    }
    if (t < 0) break;
    // f now stands for the merged group, and weight 0 takes t out of later searches. Weights 1, 1,
    // 2 end with depths 2, 2, 1.
    weight[f] += weight[t];
    weight[t] = 0;
    int last = f;
    for (int s = f; s >= 0; s = link[s]) {
      ++depth[s];
      last = s;
    }
    for (int s = t; s >= 0; s = link[s]) ++depth[s];
    link[last] = t;
  }

  int deepest = 0;
  for (int s = 0; s < n; ++s) deepest = std::max(deepest, depth[s]);
  std::vector<std::vector<int>> by_depth(deepest + 1);
  std::vector<int> count(std::max(deepest, max_bits) + 2, 0);
  for (int s = 0; s < n; ++s) {
    if (depth[s] > 0) {
      ++count[depth[s]];
      by_depth[depth[s]].push_back(s);
    }
  }

  std::vector<int> length(n, 0);
  if (deepest > max_bits) {
    // Adjust_BITS of ITU-T T.81 Annex K: move pairs of the deepest codes up.
    for (int i = deepest; i > max_bits; --i) {
      while (count[i] > 0) {
        int j = i - 2;
        while (j > 0 && count[j] == 0) --j;
        // Two codes of length i go: one takes their shared prefix at i - 1, the other joins the
        // split code of length j at j + 1. The number of codes and the Kraft sum stay the same.
        count[i] -= 2;
        count[i - 1] += 1;
        count[j + 1] += 2;
        count[j] -= 1;
      }
    }
    int len = 1;
    int left = count[1];
    for (int d = 1; d <= deepest; ++d) {
      for (int s : by_depth[d]) {
        while (left == 0 && len < max_bits) left = count[++len];
        length[s] = len;
        --left;
      }
    }
  } else {
    for (int s = 0; s < n; ++s) length[s] = depth[s];
  }

  std::vector<int> bl_count(max_bits + 1, 0);
  for (int s = 0; s < n; ++s) {
    if (length[s]) ++bl_count[length[s]];
  }
  std::vector<uint32_t> next(max_bits + 1, 0);
  uint32_t code = 0;
  for (int b = 1; b <= max_bits; ++b) {
    // Lengths 2, 2, 1 give the first codes 0 for length 1 and 2 for length 2, so the symbols get
    // 10, 11 and 0 in binary.
    code = (code + static_cast<uint32_t>(bl_count[b - 1])) << 1;
    next[b] = code;
  }
  for (int s = 0; s < n; ++s) {
    if (length[s]) tree[s] = CodeEntry{next[length[s]]++, static_cast<uint32_t>(length[s])};
  }
  return false;
}

int AssignCanonicalCodes(std::span<CodeEntry> tree, std::span<const uint8_t> lengths, int highest) {
  std::array<int, 17> count{};
  int longest = 0;
  for (int s = 0; s <= highest; ++s) {
    if (lengths[s] > 16) return -1;
    ++count[lengths[s]];
    longest = std::max<int>(longest, lengths[s]);
  }
  int balance = 1;
  for (int b = 1; b <= longest; ++b) {
    // balance is the number of codes still free at length b: lengths 1, 2, 2 give 1, then 0. A
    // positive end value, an incomplete code, still gets its codes assigned below.
    balance = balance * 2 - count[b];
    if (balance < 0) return balance;
  }
  // Uncoded symbols were counted too and would shift the first codes.
  count[0] = 0;
  std::array<uint32_t, 17> next{};
  uint32_t code = 0;
  for (int b = 1; b <= 16; ++b) {
    code = (code + static_cast<uint32_t>(count[b - 1])) << 1;
    next[b] = code;
  }
  for (int s = 0; s <= highest; ++s) {
    if (lengths[s]) tree[s] = CodeEntry{next[lengths[s]]++, lengths[s]};
  }
  return balance;
}

void ScanCodeLengths(std::span<const CodeEntry> tree, int& highest,
                     std::span<uint32_t, 19> cl_counts) {
  LowerHighest(tree, highest);
  // Adds to cl_counts without clearing it, so one array can gather several trees.
  RunEncode(tree, highest, [&](int symbol, int, int) { ++cl_counts[symbol]; });
}

void SendCodeLengths(std::span<const CodeEntry> tree, int& highest,
                     std::span<const CodeEntry> cl_tree, BitWriter& writer) {
  LowerHighest(tree, highest);
  RunEncode(tree, highest, [&](int symbol, int extra, int extra_bits) {
    writer.WriteCode(cl_tree[symbol]);
    if (extra_bits) writer.WriteBits(static_cast<uint32_t>(extra), extra_bits);
  });
}

}  // namespace basDeflate64File
