#pragma once

// A deliberately plain optimal parse for checking the fast one: every start, every distance
// and every length, with the costs taken afresh from the format description.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace zx7test {

inline std::uint64_t eliasGammaBits(std::uint64_t value) {
  std::uint64_t width = 0;
  while ((value >> width) != 0) ++width;
  return 2 * width - 1;
}

// The size in bits of the shortest valid stream for `input` (not empty).
inline std::uint64_t exhaustiveOptimalBits(std::span<const std::uint8_t> input) {
  const std::size_t size = input.size();
  constexpr auto unreached = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> cost(size + 1, unreached);
  cost[1] = 0;
  for (std::size_t start = 1; start < size; ++start) {
    cost[start + 1] = std::min(cost[start + 1], cost[start] + 1 + 8);
    for (std::size_t distance = 1; distance <= std::min<std::size_t>(start, 2176); ++distance) {
      const std::uint64_t distanceBits = distance <= 128 ? 8 : 12;
      for (std::size_t length = 1;
           start + length <= size && length <= 65536 &&
           input[start + length - 1] == input[start + length - 1 - distance];
           ++length) {
        if (length < 2) continue;
        const std::uint64_t total = cost[start] + 1 + distanceBits + eliasGammaBits(length - 1);
        cost[start + length] = std::min(cost[start + length], total);
      }
    }
  }
  return 8 + cost[size] + 18;
}

}  // namespace zx7test
