#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zx7/format.h"

namespace zx7 {

// For one distance class: at every position j, the longest match starting at j whose
// distance lies in the class, as the position where it ends (`reach[j]`, at most
// j + maxMatchLength and the input size) and one distance that achieves it. A reach of j + 1
// or less means no match of two bytes or more. Every shorter length at the same distance is
// a match too, so reach alone tells which lengths the class offers at j.
struct ClassMatches {
  std::vector<std::uint32_t> reach;
  std::vector<std::uint16_t> distance;
  std::uint32_t longest = 0;  // the longest match anywhere in the input
};

using LongestMatches = std::array<ClassMatches, format::distanceClassCount>;

// Compares the input with itself at every distance, a word of positions at a time, so the
// time is linear in the input size and independent of how repetitive it is.
LongestMatches findLongestMatches(std::span<const std::uint8_t> input);

}  // namespace zx7
