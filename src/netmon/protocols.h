// The protocol plug-in contract and the capture's list of attached plug-ins.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_view.h"
#include "netmon/ip_header.h"

class cCaptureCore;

// What the capture uses of a protocol plug-in.
class IProtocolPlugin {
 public:
  virtual ~IProtocolPlugin() = default;
  // The capture object the plug-in is attached to (whose SocketError it passes on).
  virtual cCaptureCore* ProtocolInterface() const = 0;
  // nullptr gives the plug-in back its own unopened capture object.
  virtual void SetProtocolInterface(cCaptureCore* capture) = 0;
  // One packet: the capture's header object (a plug-in may leave another one
  // in it, which then becomes the capture's), the packet bytes from the IPv4
  // header on, and the number of bytes received. Nothing past BytesRecieved
  // (nor past the view) is read.
  virtual void PacketArrived(std::shared_ptr<cIPHeader>& IPHeader, ByteView ReadBuffer,
                             int32_t BytesRecieved) = 0;
};

// One attached plug-in (data only).
struct cProtocol {
  std::wstring ProtocolName;
  int32_t ProtocolID = 0;
  std::shared_ptr<IProtocolPlugin> ProtocolPlugin;
};

// Attached plug-ins in insertion order, keyed by the decimal text of their
// protocol number. Refusals raise the list's own errors to the caller
// (errors::KorvantaError): 457 for a key already present, 5 for a missing one.
class cProtocols {
 public:
  void Add(std::shared_ptr<cProtocol> NewMember, int16_t key);
  // The entry under that key, or nullptr.
  std::shared_ptr<cProtocol> Item(int16_t IndexKey) const;
  bool ItemExists(int32_t key) const;
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  void Remove(int16_t IndexKey);

  // In insertion order.
  const std::vector<std::shared_ptr<cProtocol>>& Entries() const { return entries_; }

  // Held while a packet is handed to a plug-in of the list: an entry removed
  // meanwhile (by a listener) is kept until the outermost hand-over is over,
  // so the plug-in being called lives on without a reference being counted
  // for every packet.
  class Dispatching {
   public:
    explicit Dispatching(cProtocols& list) : list_(list) { ++list_.dispatching_; }
    ~Dispatching() {
      if (--list_.dispatching_ == 0 && !list_.removed_.empty()) list_.removed_.clear();
    }
    Dispatching(const Dispatching&) = delete;
    Dispatching& operator=(const Dispatching&) = delete;

   private:
    cProtocols& list_;
  };

 private:
  size_t Find(std::wstring_view key) const;

  std::vector<std::wstring> keys_;
  std::vector<std::shared_ptr<cProtocol>> entries_;
  int dispatching_ = 0;
  std::vector<std::shared_ptr<cProtocol>> removed_;  // while dispatching
};
