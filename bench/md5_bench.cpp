// MD5 throughput of the portable implementation beside OpenSSL's, printed as a ratio.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/md5.h"

namespace {

// Hashes the same pseudo-random buffers with the portable MD5 and with OpenSSL, then prints the
// rates side by side for each size. Both benchmarks take their input from this cache, which fills
// a buffer on first use; map references stay valid when another size is added later.
const std::vector<uint8_t>& Data(size_t size) {
  static std::map<size_t, std::vector<uint8_t>> cache;
  auto& d = cache[size];
  if (d.empty()) {
    std::mt19937 r(7);
    d.resize(size);
    for (auto& b : d) b = static_cast<uint8_t>(r());
  }
  return d;
}

void BM_PortableMd5(benchmark::State& state) {
  const auto& d = Data(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto v = hashing::Md5Digest(d.data(), d.size());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

void BM_OpenSslMd5(benchmark::State& state) {
  const auto& d = Data(static_cast<size_t>(state.range(0)));
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Fetched once, outside the timed loop, so that the algorithm lookup is not counted against each
  // digest.
  EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : state) {
    // Starts a new digest in the same context, so no iteration pays for allocating one.
    EVP_DigestInit_ex(ctx, md5, nullptr);
    EVP_DigestUpdate(ctx, d.data(), d.size());
    EVP_DigestFinal_ex(ctx, out, &len);
    benchmark::DoNotOptimize(out);
  }
  EVP_MD_free(md5);
  EVP_MD_CTX_free(ctx);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

BENCHMARK(BM_PortableMd5)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_OpenSslMd5)->Arg(4096)->Arg(1 << 20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("bytes_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These must match the Arg values above, as they form the run names: 1 << 20 is 1048576.
  for (const char* size : {"4096", "1048576"}) {
    double ours = reporter.rates["BM_PortableMd5/" + std::string(size)];
    double peer = reporter.rates["BM_OpenSslMd5/" + std::string(size)];
    if (ours > 0 && peer > 0)
      std::printf("MD5 %s-byte buffers: portable %.0f MB/s, OpenSSL %.0f MB/s, ratio %.2fx\n", size,
                  ours / 1e6, peer / 1e6, ours / peer);
  }
  benchmark::Shutdown();
  return 0;
}
