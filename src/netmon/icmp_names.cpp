// Names of ICMP message types and of the codes of the types that have named codes.
#include "netmon/transport_decoders.h"

namespace {

// Types 0 to 40; 41 to 255 are reserved.
constexpr const wchar_t* kTypeNames[] = {
    L"Echo Reply",
    L"Reserved",
    L"Reserved",
    L"Destination Unreachable",
    L"Source Quench",
    L"Redirect",
    L"Alternate Host Address",
    L"Reserved",
    L"Echo Request",
    L"Router Advertisement",
    L"Router Solicitation",
    L"Time Exceeded",
    L"Parameter Problem",
    L"Timestamp Request",
    L"Timestamp Reply",
    L"Information Request",
    L"Information Reply",
    L"Address Mask Request",
    L"Address Mask Reply",
    L"Reserved (security)",
    L"Reserved (robustness experiment)",  // 20 to 29
    L"Reserved (robustness experiment)",
    L"Reserved (robustness experiment)",
    L"Reserved (robustness experiment)",
    L"Reserved (robustness experiment)",
    L"Reserved (robustness experiment)",
    L"Reserved (robustness experiment)",
    L"Reserved (robustness experiment)",
    L"Reserved (robustness experiment)",
    L"Reserved (robustness experiment)",
    L"TP IX Traceroute",
    L"Conversion Error",
    L"Mobile Host Redirect",
    L"IPv6 Where Are You",
    L"IPv6 I Am Here",
    L"Mobile Registration Request",
    L"Mobile Registration Reply",
    L"Domain Name Request",
    L"Domain Name Reply",
    L"SKIP Algorithm Discovery_protocol",
    L"IPsec Security Failures",
};

// One row for each type and code pair that has a name. The lookup compares both values, so the
// order of the rows does not matter.
struct CodeName {
  uint8_t type;
  uint8_t code;
  const wchar_t* name;
};

constexpr CodeName kCodeNames[] = {
    {3, 0, L"Network Unreachable"},   {3, 1, L"Host Unreachable"},
    {3, 2, L"Protocol Unreachable"},  {3, 3, L"Port Unreachable"},
    {3, 4, L"Fragmentation Needed"},  {5, 0, L"Redirect Network"},
    {5, 1, L"Redirect Host"},         {5, 2, L"Redirect TOS Network"},
    {5, 3, L"Redirect TOS Host"},     {11, 0, L"TTL Exceeded In Transit"},
    {11, 1, L"Reassembly Timeout"},   {12, 0, L"Problem With Option"},
};

}  // namespace

std::wstring cICMPProtocol::GetICMPTypeStr() const {
  // The type itself is the index, so an entry can be renamed but not removed or inserted without
  // shifting the names after it. The table has 41 entries: type 40 gives the last one, and type 41
  // fails the test and gives "Reserved".
  return the_type_ < std::size(kTypeNames) ? kTypeNames[the_type_] : L"Reserved";
}

// There are three outcomes: type 3 with code 1 gives "Host Unreachable", type 3 with code 13 gives
// an empty text because the type has names but not for that code, and type 8 gives "N/A" because
// none of its codes is listed.
std::wstring cICMPProtocol::GetICMPCodeStr() const {
  bool named_type = false;
  for (const auto& c : kCodeNames) {
    if (c.type != the_type_) continue;
    if (c.code == code_) return c.name;
    // Noted without stopping, since a later row of the same type may still match the code.
    named_type = true;
  }
  return named_type ? L"" : L"N/A";
}
