// The capture object's portable half: the header object, the attached
// plug-ins, the decoding of a received packet and its dispatch, and the
// SocketError event. The raw socket that feeds it lives in the Windows build.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_view.h"
#include "foundation/event.h"
#include "netmon/ip_header.h"
#include "netmon/protocols.h"

class cCaptureCore {
 public:
  cCaptureCore();
  virtual ~cCaptureCore();
  cCaptureCore(const cCaptureCore&) = delete;
  cCaptureCore& operator=(const cCaptureCore&) = delete;

  // Attaches a plug-in for one IP protocol number: sets its
  // ProtocolInterface to this object, then adds it to the list. A number
  // already attached (or one outside 16 bits) is refused with the list's
  // error raised to the caller; the first plug-in stays and keeps receiving.
  void AddinProtocol(std::shared_ptr<IProtocolPlugin> Plugin, std::wstring_view ProtocolName,
                     int32_t UniqueID);

  // One received packet, from its IPv4 header on. Fewer than 21 bytes are
  // passed over (false). Otherwise the header object is refilled from the
  // first 20 bytes and the packet goes to the first plug-in, in attach order,
  // whose number equals the protocol byte; a packet no plug-in takes is
  // dropped (both true).
  bool DispatchPacket(ByteView packet);
  // Packets in a row (a capture file's records), each handled as
  // DispatchPacket does, in order. The headers of the packets a few places
  // ahead are asked for from memory meanwhile, so their first reads overlap
  // instead of each waiting in turn. Returns how many were not passed over.
  size_t DispatchPackets(std::span<const ByteView> packets);

  // The one header object, refilled for every packet.
  const std::shared_ptr<cIPHeader>& IPHeader() const { return header_; }
  cProtocols& Protocols() { return protocols_; }
  const cProtocols& Protocols() const { return protocols_; }

  // A set-up failure of the capture, passed on by every attached plug-in.
  Event<const std::wstring&> SocketError;

 private:
  cProtocols protocols_;
  std::shared_ptr<cIPHeader> header_;
  // Every plug-in given this object as its ProtocolInterface, refused ones
  // included, so none is left pointing at it when it ends.
  std::vector<std::weak_ptr<IProtocolPlugin>> told_;
};
