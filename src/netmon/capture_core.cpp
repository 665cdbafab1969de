#include "netmon/capture_core.h"

#include <algorithm>
#include <limits>

#include "foundation/error_log.h"

namespace {

// The raw socket hands over nothing shorter: a bare 20-byte header carries no
// transport header at all.
constexpr size_t kShortestPacket = 21;

// How far ahead DispatchPackets asks for headers: a packet's decoding and
// dispatch take some tens of nanoseconds, a read from main memory about a
// hundred, so a handful of packets ahead hides it.
constexpr size_t kPrefetchAhead = 8;

// Asks for the cache lines that hold the IPv4 and transport headers (the
// first 64 bytes, which may straddle two lines); nothing past the packet.
inline void PrefetchHeaders(ByteView packet) {
  if (packet.size() == 0) return;
  __builtin_prefetch(packet.data());
  __builtin_prefetch(packet.data() + std::min<size_t>(packet.size(), 64) - 1);
}

}  // namespace

cCaptureCore::cCaptureCore() : header_(std::make_shared<cIPHeader>()) {}

cCaptureCore::~cCaptureCore() {
  // Plug-ins may outlive the capture (their owner holds them for their
  // events): none is left pointing at it.
  for (const auto& weak : told_) {
    auto plugin = weak.lock();
    if (plugin && plugin->ProtocolInterface() == this) plugin->SetProtocolInterface(nullptr);
  }
}

void cCaptureCore::AddinProtocol(std::shared_ptr<IProtocolPlugin> Plugin,
                                 std::wstring_view ProtocolName, int32_t UniqueID) {
  auto entry = std::make_shared<cProtocol>();
  entry->ProtocolName = std::wstring(ProtocolName);
  entry->ProtocolID = UniqueID;
  entry->ProtocolPlugin = Plugin;
  if (Plugin) {
    Plugin->SetProtocolInterface(this);
    std::erase_if(told_, [](const auto& w) { return w.expired(); });
    told_.push_back(Plugin);
  }
  if (UniqueID < std::numeric_limits<int16_t>::min() ||
      UniqueID > std::numeric_limits<int16_t>::max())
    errors::Raise(errors::kOverflow);
  protocols_.Add(std::move(entry), static_cast<int16_t>(UniqueID));
}

bool cCaptureCore::DispatchPacket(ByteView packet) {
  if (packet.size() < kShortestPacket) return false;
  if (!header_) header_ = std::make_shared<cIPHeader>();
  header_->Fill(packet.data());
  const int32_t protocol = header_->Protocol();
  for (const auto& entry : protocols_.Entries()) {
    if (entry->ProtocolID != protocol) continue;
    if (IProtocolPlugin* plugin = entry->ProtocolPlugin.get()) {
      // A listener may detach the entry meanwhile: the list keeps it until
      // the call is over.
      const cProtocols::Dispatching hold(protocols_);
      const auto count = static_cast<int32_t>(
          std::min<size_t>(packet.size(), std::numeric_limits<int32_t>::max()));
      plugin->PacketArrived(header_, packet, count);
    }
    break;
  }
  if (!header_) header_ = std::make_shared<cIPHeader>();
  return true;
}

size_t cCaptureCore::DispatchPackets(std::span<const ByteView> packets) {
  const size_t n = packets.size();
  for (size_t i = 0; i < std::min(n, kPrefetchAhead); ++i) PrefetchHeaders(packets[i]);
  size_t dispatched = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i + kPrefetchAhead < n) PrefetchHeaders(packets[i + kPrefetchAhead]);
    if (DispatchPacket(packets[i])) ++dispatched;
  }
  return dispatched;
}
