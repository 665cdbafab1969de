// kvtlbflags: sets type flags of types in a type library file (MSFT format)
// after widl made it, for attributes widl does not accept on a dispinterface
// (non-extensible).
//
//   kvtlbflags FILE {GUID}=FLAGS...
//       ORs FLAGS (a number, e.g. 0x80) into the type flags of the type with
//       that identifier. Fails when the file is not an MSFT library or a type
//       is not in it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "kvtlbflags: %s\n", message.c_str());
  return 1;
}

uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// The identifier's 16 bytes as a library stores them.
bool ParseGuid(const std::string& text, uint8_t out[16]) {
  unsigned d1, d2, d3, b[8];
  if (std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0],
                  &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]) != 11)
    return false;
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(d1 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[4 + i] = uint8_t(d2 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[6 + i] = uint8_t(d3 >> (8 * i));
  for (int i = 0; i < 8; ++i) out[8 + i] = uint8_t(b[i]);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail("usage: kvtlbflags FILE {GUID}=FLAGS...");
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> lib((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  constexpr size_t kHeader = 0x54, kTypeInfo = 0x64, kSegment = 16;
  if (lib.size() < kHeader || std::memcmp(lib.data(), "MSFT", 4) != 0)
    return Fail("not an MSFT type library");
  const uint32_t varflags = Read32(lib, 0x14), count = Read32(lib, 0x20);
  // Header, the help DLL's name offset when present, the type offsets, then
  // the segment directory: type infos first, the identifiers sixth.
  const size_t directory = kHeader + ((varflags & 0x100) ? 4 : 0) + size_t(count) * 4;
  if (directory + 6 * kSegment > lib.size()) return Fail("truncated directory");
  const uint32_t infos = Read32(lib, directory), guids = Read32(lib, directory + 5 * kSegment);
  if (infos + size_t(count) * kTypeInfo > lib.size()) return Fail("truncated type infos");
  for (int a = 2; a < argc; ++a) {
    const std::string arg = argv[a];
    const size_t eq = arg.find('=');
    uint8_t guid[16];
    if (eq == std::string::npos || !ParseGuid(arg.substr(0, eq), guid))
      return Fail("not {GUID}=FLAGS: " + arg);
    const uint32_t flags = std::stoul(arg.substr(eq + 1), nullptr, 0);
    bool found = false;
    for (uint32_t i = 0; i < count && !found; ++i) {
      const size_t info = infos + size_t(i) * kTypeInfo;
      const uint32_t posguid = Read32(lib, info + 0x2c);
      if (posguid == 0xFFFFFFFFu || guids + size_t(posguid) + 16 > lib.size()) continue;
      if (std::memcmp(&lib[guids + posguid], guid, 16) != 0) continue;
      const uint32_t now = Read32(lib, info + 0x30) | flags;
      for (int k = 0; k < 4; ++k) lib[info + 0x30 + k] = uint8_t(now >> (8 * k));
      found = true;
    }
    if (!found) return Fail("no type " + arg.substr(0, eq));
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(lib.data()), std::streamsize(lib.size()));
  return out ? 0 : Fail("cannot write the library");
}
