// cLSPControl: the Winsock 2 service-provider catalog of this computer. It
// lists the namespace providers and the protocol entries, checks the catalog
// for damage (missing provider files, gaps in the entry numbering, wrong entry
// counts) and repairs it after a registry backup. Windows-only members
// (lsp_control_win.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/lsp_info.h"

class cLSPControl {
 public:
  enum LSPActionCode : int32_t { kCheck = 0, kRepairDumpList = 1, kCheckAndRepair = 2 };
  enum LSPCheckResult : int32_t {
    kNoDamage = 0,
    kNoParameters = 1,
    kNoCatalogName = 2,
    kNoNamespaceEntries = 3,
    kNoProtocolEntries = 4,
    kDamaged = 5,
    kNothingToRepair = 6,
    kFailed = 7,
    kRepaired = 9,
  };

  const std::vector<cLSPInfo>& Namespaces() const { return namespaces_; }
  const std::vector<cLSPInfo>& Protocols() const { return protocols_; }
  const std::vector<cLSPItem>& KeepList() const { return keep_list_; }
  const std::vector<cLSPItem>& DumpList() const { return dump_list_; }

  // From the registry; false when Parameters or the catalog's name is missing.
  bool EnumLSPNamespaces();
  bool EnumLSPProtocolsEx();
  // Through the platform; the number of entries.
  int32_t EnumLSPProtocols();
  // Checks (actions 0 and 2) and repairs (2, or 1 from the DumpList as it
  // stands); errors counts the problems found. A provider whose path cannot be
  // expanded to a file name is counted but never deleted, and nothing is
  // deleted unless the backup of Parameters was written.
  int32_t DetectAndFixLSP(int32_t action, std::wstring_view backup_file, int32_t& errors);
  // Removes one namespace provider's entries (a repair from a DumpList of its
  // path that leaves the protocol entries alone).
  int32_t DeleteNamespace(const cLSPInfo& info, std::wstring_view backup_file);
  // Does nothing.
  void DeleteLSP(std::wstring_view provider_id) { (void)provider_id; }

 private:
  std::vector<cLSPInfo> namespaces_;
  std::vector<cLSPInfo> protocols_;
  std::vector<cLSPItem> keep_list_;
  std::vector<cLSPItem> dump_list_;
  bool namespaces_only_ = false;  // a repair for DeleteNamespace leaves the protocol entries
  std::wstring protocol_catalog_;
  std::wstring namespace_catalog_;
};

namespace basLSP {

// The twelve-digit name of a catalog entry ("000000000001").
std::wstring EntryName(int32_t number);
// The entry number a name spells; -1 when it is not all decimal digits.
int64_t EntryNumber(std::wstring_view name);

}  // namespace basLSP
