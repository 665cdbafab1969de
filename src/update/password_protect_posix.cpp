#include "update/password_protect_platform.h"

namespace password_platform {

// No per-user key store here: nothing is enciphered, so nothing is stored.
std::optional<std::vector<uint8_t>> Seal(const std::vector<uint8_t>&) { return std::nullopt; }
std::optional<std::vector<uint8_t>> Open(const std::vector<uint8_t>&) { return std::nullopt; }

}  // namespace password_platform
