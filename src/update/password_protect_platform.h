// The platform's per-user encipherment (Windows: the data protection API;
// POSIX builds have none and answer nullopt).
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace password_platform {

std::optional<std::vector<uint8_t>> Seal(const std::vector<uint8_t>& plain);
std::optional<std::vector<uint8_t>> Open(const std::vector<uint8_t>& sealed);

}  // namespace password_platform
