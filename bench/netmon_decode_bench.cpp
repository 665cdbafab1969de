// 1,000,000 captured packets of 40 to 1,500 bytes (TCP, UDP and ICMP, some
// with IPv4 options) decoded and dispatched to the three transport plug-ins
// with a counting listener, beside a bare loop that reads the same address and
// port fields straight from the bytes. Also counts the allocations made per
// packet while no listener reads the payload text (the aim is none).
// Packets go to the capture in rows of 64, as a capture file's records do
// (DispatchPackets reads the headers a few packets ahead); the row "OneByOne"
// hands them over singly, as the live capture does, for comparison, and
// "LeastOneByOne" is the least any decoder handed packets singly can cost.
// The pair runs twice: over the million packets, each first touched in main
// memory, and over the first 2,000 again and again (in cache, as the
// capture's one reused receive buffer is), which leaves the decoding's own work.
// A thread is started first: the program has several, so shared counts are
// atomic there, and so they are here.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "netmon/capture_core.h"
#include "netmon/transport_decoders.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

constexpr size_t kPackets = 1000000;
// Packets of the in-cache runs (about 1.5 MB), each dispatched kPackets / kWarm times.
constexpr size_t kWarm = 2000;
// Packets handed over in one call, as a capture file's records are.
constexpr size_t kBatch = 64;

// All packets in one buffer, one after another, as a capture file holds them.
struct Packets {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> start;  // kPackets + 1 offsets
};

const Packets& Data() {
  static Packets p = [] {
    Packets p;
    std::mt19937 r(42);
    p.start.reserve(kPackets + 1);
    p.bytes.reserve(kPackets * 800);
    for (size_t i = 0; i < kPackets; ++i) {
      const size_t size = 40 + r() % (1500 - 40 + 1);
      const size_t at = p.bytes.size();
      p.start.push_back(static_cast<uint32_t>(at));
      p.bytes.resize(at + size);
      uint8_t* b = p.bytes.data() + at;
      for (size_t k = 0; k < size; ++k) b[k] = static_cast<uint8_t>(r());
      const uint8_t protocols[] = {6, 6, 6, 17, 17, 1};
      const uint8_t ihl = (r() % 8 == 0) ? 6 : 5;
      b[0] = static_cast<uint8_t>(0x40 | ihl);
      b[2] = static_cast<uint8_t>(size >> 8);
      b[3] = static_cast<uint8_t>(size);
      b[6] = 0x40;  // don't fragment, offset 0
      b[7] = 0;
      b[9] = protocols[r() % 6];
      if (b[9] == 6) b[ihl * 4 + 12] = static_cast<uint8_t>((5 + r() % 4) << 4);
    }
    p.start.push_back(static_cast<uint32_t>(p.bytes.size()));
    return p;
  }();
  return p;
}

ByteView PacketAt(const Packets& p, size_t i) {
  return ByteView(p.bytes.data() + p.start[i], p.start[i + 1] - p.start[i]);
}

// What both loops add up, so neither can skip its reads.
struct Count {
  uint64_t packets = 0;
  uint64_t sum = 0;
};

void DecodeAndDispatch(benchmark::State& state, size_t set, bool batched = true) {
  const bool read_text = state.range(0) != 0;
  const Packets& p = Data();
  cCaptureCore core;
  auto tcp = std::make_shared<cTCPProtocol>();
  auto udp = std::make_shared<cUDPProtocol>();
  auto icmp = std::make_shared<cICMPProtocol>();
  core.AddinProtocol(tcp, L"TCP", 6);
  core.AddinProtocol(udp, L"UDP", 17);
  core.AddinProtocol(icmp, L"ICMP", 1);
  Count count;
  auto c1 = tcp->RecievedPacket.Subscribe(
      [&](std::shared_ptr<cIPHeader>& h, cTCPProtocol& t, const cPacketData& d) {
        ++count.packets;
        count.sum += h->SourceAddress() + h->DestAddress() + t.SourcePort() + t.DestPort();
        if (read_text) count.sum += d.Text().size();
      });
  auto c2 = udp->RecievedPacket.Subscribe(
      [&](std::shared_ptr<cIPHeader>& h, cUDPProtocol& u, const cPacketData& d) {
        ++count.packets;
        count.sum += h->SourceAddress() + h->DestAddress() + u.SourcePort() + u.DestPort();
        if (read_text) count.sum += d.Text().size();
      });
  auto c3 = icmp->RecievedPacket.Subscribe([&](std::shared_ptr<cIPHeader>& h, cICMPProtocol&) {
    ++count.packets;
    count.sum += h->SourceAddress() + h->DestAddress();
  });
  core.DispatchPacket(PacketAt(p, 0));  // the header's texts take their storage once
  const uint64_t allocations_before = g_allocations.load();
  ByteView batch[kBatch];
  for (auto _ : state) {
    for (size_t from = 0; from < kPackets; from += set) {
      if (!batched) {
        for (size_t i = 0; i < set; ++i) core.DispatchPacket(PacketAt(p, i));
        continue;
      }
      for (size_t i = 0; i < set; i += kBatch) {
        const size_t n = std::min(kBatch, set - i);
        for (size_t k = 0; k < n; ++k) batch[k] = PacketAt(p, i + k);
        core.DispatchPackets(std::span<const ByteView>(batch, n));
      }
    }
  }
  const double per_packet = static_cast<double>(g_allocations.load() - allocations_before) /
                            (static_cast<double>(state.iterations()) * kPackets);
  benchmark::DoNotOptimize(count.sum);
  state.counters["allocations_per_packet"] = per_packet;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPackets));
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * (kPackets / set) * p.start[set]));
}

void BareLoop(benchmark::State& state, size_t set) {
  const Packets& p = Data();
  Count count;
  for (auto _ : state) {
    for (size_t from = 0; from < kPackets; from += set) {
      for (size_t i = 0; i < set; ++i) {
        const uint8_t* b = p.bytes.data() + p.start[i];
        const size_t at = (b[0] & 0x0F) * 4u;
        uint32_t source, dest;
        std::memcpy(&source, b + 12, 4);
        std::memcpy(&dest, b + 16, 4);
        ++count.packets;
        count.sum += source + dest;
        if (b[9] != 1) count.sum += ((b[at] << 8) | b[at + 1]) + ((b[at + 2] << 8) | b[at + 3]);
      }
    }
    benchmark::DoNotOptimize(count.sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPackets));
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * (kPackets / set) * p.start[set]));
}

// The least that handing packets over one at a time can cost, whoever writes
// the decoders: the plug-in found in a table by the protocol byte and called
// through its interface, the header's checks, the IPv4 and transport header
// bytes copied for the listener (no field decoded until read), the payload's
// length, and one listener called through a plain pointer that reads the same
// four fields as the bare loop. No events, no shared header object, no
// decoded fields. From main memory each packet's work must wait for its first
// bytes, and the processor starts the next packet's reads only while that
// waiting work still fits beside them; this row says how near the bare loop
// one packet at a time can come at all.
namespace least {

struct Header {
  uint8_t bytes[20];
};
struct Plugin;
using Listener = void (*)(const Header&, const Plugin&, ByteView payload);
struct Plugin {
  virtual ~Plugin() = default;
  virtual void Arrived(const Header& header, ByteView packet) = 0;
  Listener listener = nullptr;
  uint8_t bytes[20] = {};
  int32_t payload_length = 0;
};

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

template <size_t kHeader, bool kDataOffset>
struct Transport final : Plugin {
  [[gnu::noinline]] void Arrived(const Header& header, ByteView packet) override {
    const uint8_t* b = packet.data();
    const size_t n = packet.size();
    const size_t at = (b[0] & 0x0F) * 4u;
    const bool later_fragment = (Be16(b + 6) & 0x1FFF) != 0;
    if ((at < 20) | later_fragment | (at + kHeader > n)) return;
    std::memcpy(bytes, b + at, kHeader);
    size_t from = at + kHeader;
    if constexpr (kDataOffset) {
      const size_t offset = (bytes[12] >> 4) * 4u;
      from = offset < 20 ? n : at + offset;
    }
    const size_t length = from < n ? n - from : 0;
    payload_length = static_cast<int32_t>(length);
    listener(header, *this, ByteView(length ? b + from : nullptr, length));
  }
};

struct Capture {
  Header header;
  Plugin* by_protocol[256] = {};
  [[gnu::noinline]] bool Dispatch(ByteView packet) {
    if (packet.size() < 21) return false;
    std::memcpy(header.bytes, packet.data(), sizeof header.bytes);
    if (Plugin* plugin = by_protocol[packet.data()[9]]) plugin->Arrived(header, packet);
    return true;
  }
};

Count g_count;
void CountFields(const Header& h, const Plugin& t, ByteView) {
  uint32_t source, dest;
  std::memcpy(&source, h.bytes + 12, 4);
  std::memcpy(&dest, h.bytes + 16, 4);
  ++g_count.packets;
  g_count.sum += source + dest + Be16(t.bytes) + Be16(t.bytes + 2);
}
void CountAddresses(const Header& h, const Plugin&, ByteView) {
  uint32_t source, dest;
  std::memcpy(&source, h.bytes + 12, 4);
  std::memcpy(&dest, h.bytes + 16, 4);
  ++g_count.packets;
  g_count.sum += source + dest;
}

}  // namespace least

void BM_LeastOneByOne(benchmark::State& state) {
  const Packets& p = Data();
  least::Transport<20, true> tcp;
  least::Transport<8, false> udp, icmp;
  tcp.listener = udp.listener = least::CountFields;
  icmp.listener = least::CountAddresses;
  least::Capture capture;
  capture.by_protocol[6] = &tcp;
  capture.by_protocol[17] = &udp;
  capture.by_protocol[1] = &icmp;
  for (auto _ : state)
    for (size_t i = 0; i < kPackets; ++i) capture.Dispatch(PacketAt(p, i));
  benchmark::DoNotOptimize(least::g_count.sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPackets));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.start[kPackets]));
}

void BM_DecodeAndDispatch(benchmark::State& state) { DecodeAndDispatch(state, kPackets); }
void BM_DecodeAndDispatchOneByOne(benchmark::State& state) {
  DecodeAndDispatch(state, kPackets, false);
}
void BM_BareLoop(benchmark::State& state) { BareLoop(state, kPackets); }
void BM_DecodeAndDispatchInCache(benchmark::State& state) { DecodeAndDispatch(state, kWarm); }
void BM_BareLoopInCache(benchmark::State& state) { BareLoop(state, kWarm); }

BENCHMARK(BM_DecodeAndDispatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndDispatchOneByOne)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeastOneByOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndDispatchInCache)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoopInCache)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  std::thread([] {}).join();  // no longer a single-threaded process
  benchmark::Initialize(&argc, argv);
  Data();
  RatioReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double cold_bytes = static_cast<double>(Data().bytes.size()) / kPackets;  // per packet
  const double warm_bytes = static_cast<double>(Data().start[kWarm]) / kWarm;
  const struct {
    const char* run;
    const char* peer;
    double mb;
  } pairs[] = {{"BM_DecodeAndDispatch/0", "BM_BareLoop", cold_bytes},
               {"BM_DecodeAndDispatch/1", "BM_BareLoop", cold_bytes},
               {"BM_DecodeAndDispatchOneByOne/0", "BM_BareLoop", cold_bytes},
               {"BM_LeastOneByOne", "BM_BareLoop", cold_bytes},
               {"BM_DecodeAndDispatchInCache/0", "BM_BareLoopInCache", warm_bytes}};
  for (const auto& [run, peer, mb] : pairs) {
    const double ours = reporter.rates[run];
    const double bare = reporter.rates[peer];
    if (ours > 0 && bare > 0)
      std::printf("%s: %.1f M packets/s (%.0f MB/s); bare loop %.1f M packets/s (%.0f MB/s); "
                  "time ratio %.2fx\n",
                  run, ours / 1e6, ours * mb / 1e6, bare / 1e6, bare * mb / 1e6, bare / ours);
  }
  benchmark::Shutdown();
  return 0;
}
