// Where there is no registry and no short names (the portable build), the
// related-object clean-up has nothing to remove.
#include "actions/related_cleanup.h"

namespace basCoreEngine {

std::wstring ShortPathOf(const std::wstring& path) { return path; }

void CleanThreatRegistryForms(const ThreatPathForms&) {}

}  // namespace basCoreEngine
