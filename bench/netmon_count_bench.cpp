// Traffic counting with 1, 300 and 3,000 TCP and UDP endpoints: 100,000
// packets that each belong to a random endpoint (sent or received, one in
// eight to nobody) counted per process. The aim: 3,000 endpoints cost at
// most 1.5 times what one does.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "netmon/traffic_count.h"

namespace {

// Measures how the cost of counting a packet grows with the number of known endpoints. A seeded
// generator builds the process list and a fixed set of packets before timing starts; the timed
// loop then feeds those packets to one counter, whose totals carry on across iterations. At the
// end the rates for 300 and 3,000 endpoints are compared with the rate for one.
constexpr size_t kPackets = 100000;

struct Packet {
  cIPHeader header;
  int32_t source_port, dest_port, protocol;
  size_t size;
};

uint32_t Address(uint32_t n) { return 10u | ((n & 0xFFFFFFu) << 8); }  // 10.x.y.z in byte order

struct Setup {
  cNetworkProcessList processes;
  std::vector<Packet> packets;
};

// endpoints / 10 processes (at least one), each with TCP and UDP endpoints.
std::unique_ptr<Setup> Make(size_t endpoints) {
  auto s = std::make_unique<Setup>();
  std::mt19937 r(7);
  // 1 endpoint gives 1 process, 300 give 30 and 3,000 give 300.
  const size_t process_count = endpoints < 10 ? 1 : endpoints / 10;
  for (size_t i = 0; i < process_count; ++i) {
    auto p = std::make_unique<cProcessConnection>();
    p->ProcessID = static_cast<int32_t>(100 + i);
    p->FileName = L"C:\\p" + std::to_wstring(i) + L".exe";
    s->processes.Add(std::move(p));
  }
  struct End {
    uint32_t local, remote;
    int32_t local_port, remote_port, protocol;
  };
  std::vector<End> ends;
  for (size_t e = 0; e < endpoints; ++e) {
    cProcessConnection& p = s->processes[e % process_count];
    // Local ports and remote addresses differ for each endpoint, while only seven local addresses
    // are shared among them. Every fourth endpoint, from e = 3 on, gets protocol 1 and goes to the
    // UDP list; a single endpoint is therefore TCP.
    End end{Address(static_cast<uint32_t>(e % 7)), Address(1000 + static_cast<uint32_t>(e)),
            static_cast<int32_t>(1024 + e), static_cast<int32_t>(80 + e % 3),
            static_cast<int32_t>(e % 4 == 3)};
    cProcessConnectionInfo info{std::to_wstring(end.local_port), L"",
                                basWinsock::AddressToText(end.local), L""};
    if (end.protocol == 0) {
      info.RemotePort = std::to_wstring(end.remote_port);
      info.RemoteHost = basWinsock::AddressToText(end.remote);
      p.TCPConnections.push_back(info);
    } else {
      p.UDPConnections.push_back(info);
    }
    ends.push_back(end);
  }
  // Called once the connection lists are complete, since they were filled directly after the
  // processes had been added.
  s->processes.Touch();
  s->packets.reserve(kPackets);
  for (size_t i = 0; i < kPackets; ++i) {
    const End& e = ends[r() % ends.size()];
    Packet k;
    const bool sent = r() % 2 == 0, nobody = r() % 8 == 0;
    const uint32_t remote = nobody ? Address(999999) : e.remote;
    k.header.SetSourceAddress(sent ? e.local : remote);
    k.header.SetDestAddress(sent ? remote : e.local);
    k.source_port = sent ? e.local_port : e.remote_port;
    k.dest_port = sent ? e.remote_port : e.local_port;
    k.protocol = e.protocol;
    k.size = 40 + r() % 1400;
    s->packets.push_back(std::move(k));
  }
  return s;
}

void BM_Count(benchmark::State& state) {
  auto s = Make(static_cast<size_t>(state.range(0)));
  cTrafficCounter counter(s->processes);
  for (auto _ : state) {
    for (const Packet& k : s->packets)
      counter.AddNetworkStatistics(k.header, k.source_port, k.dest_port, k.protocol, k.size);
  }
  benchmark::DoNotOptimize(counter.ByteTotal().ten_thousandths);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPackets));
}

BENCHMARK(BM_Count)->Arg(1)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double one = reporter.rates["BM_Count/1"];
  for (const char* run : {"BM_Count/300", "BM_Count/3000"}) {
    const double rate = reporter.rates[run];
    // The packet count is the same in each run, so the time ratio is the inverse of the rates: 20
    // M/s with one endpoint against 16 M/s gives 1.25x.
    if (one > 0 && rate > 0)
      std::printf("%s: %.1f M packets/s; with 1 endpoint %.1f M packets/s; time ratio %.2fx "
                  "(aim: at most 1.5x)\n",
                  run, rate / 1e6, one / 1e6, one / rate);
  }
  benchmark::Shutdown();
  return 0;
}
