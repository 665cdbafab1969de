// Runs a fuzz target without libFuzzer (GCC builds and ctest): every file named
// on the command line (or inside a named folder) as is, then -runs=N inputs
// mutated from them (or random when none), with a fixed -seed, stopping early
// after -max_total_time=S seconds (a slow machine runs fewer, never times out).
// Crashes and sanitizer reports end the run with a non-zero status.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Mutate(std::vector<uint8_t> v, std::mt19937_64& rng, size_t max_len) {
  int steps = 1 + static_cast<int>(rng() % 8);
  for (int s = 0; s < steps; ++s) {
    switch (rng() % 6) {
      case 0:  // flip a bit
        if (!v.empty()) v[rng() % v.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 1:  // set an interesting byte
        if (!v.empty()) {
          static const uint8_t kVals[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFE, 0x10, 0x40};
          v[rng() % v.size()] = kVals[rng() % sizeof(kVals)];
        }
        break;
      case 2:  // truncate
        if (!v.empty()) v.resize(rng() % v.size());
        break;
      case 3:  // insert random bytes
        if (v.size() < max_len) {
          size_t at = v.empty() ? 0 : rng() % (v.size() + 1);
          size_t n = 1 + rng() % 16;
          for (size_t i = 0; i < n; ++i) v.insert(v.begin() + static_cast<long>(at), static_cast<uint8_t>(rng()));
        }
        break;
      case 4:  // overwrite a 32-bit field with an extreme value
        if (v.size() >= 4) {
          size_t at = rng() % (v.size() - 3);
          uint32_t x = (rng() % 2) ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
          std::memcpy(&v[at], &x, 4);
        }
        break;
      case 5:  // duplicate a block
        if (!v.empty() && v.size() < max_len) {
          size_t a = rng() % v.size();
          size_t n = std::min<size_t>(1 + rng() % 64, v.size() - a);
          std::vector<uint8_t> block(v.begin() + static_cast<long>(a), v.begin() + static_cast<long>(a + n));
          v.insert(v.begin() + static_cast<long>(rng() % (v.size() + 1)), block.begin(), block.end());
        }
        break;
    }
  }
  if (v.size() > max_len) v.resize(max_len);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 1000;
  uint64_t seed = 1;
  size_t max_len = 1 << 16;
  long max_seconds = 0;
  std::vector<std::vector<uint8_t>> corpus;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("-runs=", 0) == 0) {
      runs = std::atol(a.c_str() + 6);
    } else if (a.rfind("-seed=", 0) == 0) {
      seed = std::strtoull(a.c_str() + 6, nullptr, 10);
    } else if (a.rfind("-max_total_time=", 0) == 0) {
      max_seconds = std::atol(a.c_str() + 16);
    } else if (a.rfind("-max_len=", 0) == 0) {
      max_len = std::strtoull(a.c_str() + 9, nullptr, 10);
    } else if (std::filesystem::is_directory(a)) {
      for (auto& e : std::filesystem::recursive_directory_iterator(a))
        if (e.is_regular_file()) corpus.push_back(ReadFile(e.path()));
    } else if (std::filesystem::is_regular_file(a)) {
      corpus.push_back(ReadFile(a));
    }
  }
  for (auto& c : corpus) LLVMFuzzerTestOneInput(c.data(), c.size());
  std::mt19937_64 rng(seed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(max_seconds);
  long r = 0;
  for (; r < runs; ++r) {
    if (max_seconds > 0 && (r & 63) == 0 && std::chrono::steady_clock::now() > deadline) break;
    std::vector<uint8_t> input;
    if (!corpus.empty() && rng() % 8 != 0) {
      input = Mutate(corpus[rng() % corpus.size()], rng, max_len);
    } else {
      input.resize(rng() % 512);
      for (auto& b : input) b = static_cast<uint8_t>(rng());
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("fuzz: %zu corpus inputs, %ld generated inputs, no failure\n", corpus.size(), r);
  return 0;
}
