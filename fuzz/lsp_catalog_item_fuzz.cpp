// A protocol entry's "PackedCatalogItem" over arbitrary bytes: reading must
// end cleanly, stay inside the value and give the protocol record only when
// the value holds all of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "inspection/lsp_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  basLSP::PackedCatalogItem item = basLSP::ReadPackedCatalogItem(ByteView(data, size));
  constexpr size_t kWhole = basLSP::PackedCatalogItem::kPathBytes + WinsockProtocolInfo::kBytes;
  if (item.HasInfo != (size >= kWhole)) std::abort();
  if (item.ProviderPath.size() >= basLSP::PackedCatalogItem::kPathBytes) std::abort();
  if (item.Info.szProtocol.size() > 256) std::abort();
  cLSPInfo info;
  info.Record = item.Info;
  cProtocolChain chain = info.ProtocolChain();
  if (chain.ChainEntryCount() < 0 || chain.ChainEntryCount() > 7) std::abort();
  for (int32_t i = -1; i <= 8; ++i) chain.ChainEntry(i);
  (void)info.version().StringVersion();
  (void)IsSystemLSP(info);
  return 0;
}
