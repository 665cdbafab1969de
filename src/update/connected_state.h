// The computer's connected state as the Internet functions report it (flags
// and the connection name), behind one replaceable source: the platform
// answers only some kinds, so tests supply the others.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace connected_state {

struct Answer {
  bool ok = false;       // the call succeeded
  uint32_t flags = 0;    // 1 modem, 2 LAN, 4 proxy, 8 modem busy, 0x10 configured, 0x20 offline
  std::string name;      // the name buffer as filled, code page 936, NUL padded
};

// Asks the current source, offering a name buffer of buffer_chars characters.
Answer Query(size_t buffer_chars);
// Replaces the source; an empty function restores the platform's call.
void SetSource(std::function<Answer(size_t buffer_chars)> source);

}  // namespace connected_state
