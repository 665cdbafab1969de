#include "inspection/pdh_query.h"

// No performance-data library outside Windows: every query fails to open.
std::shared_ptr<IPdhApi> PlatformPdh() { return nullptr; }
