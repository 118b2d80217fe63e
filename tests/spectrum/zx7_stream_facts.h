#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace spectrum {

// What a ZX7 stream holds, read from its bits, so a test can show that its data really
// reaches the format's limits.
struct Zx7StreamFacts {
  size_t outputSize = 0;
  size_t matches = 0;
  size_t longestMatch = 0;
  size_t farthestDistance = 0;
};

// Throws std::runtime_error when the stream ends before its end marker.
Zx7StreamFacts readZx7StreamFacts(std::span<const uint8_t> stream);

}  // namespace spectrum
