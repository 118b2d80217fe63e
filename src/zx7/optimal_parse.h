#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zx7 {

// One element of the stream after the first byte: a literal (distance 0, length 1) or a
// match of `length` bytes `distance` back. Packed into four bytes: a parse of random data
// has a step for nearly every input byte.
struct Step {
  std::uint32_t length : 17 = 1;
  std::uint32_t distance : 12 = 0;
};

struct Parse {
  std::vector<Step> steps;
  std::uint64_t bits = 0;  // the whole stream: first byte, steps and end marker
};

// The cheapest sequence of steps that rebuilds `input` (not empty). Relies on two facts:
// the cheapest way to reach a position costs no more than the cheapest way to reach a later
// one, and within one distance class and one gamma bucket every candidate costs the same,
// so the earliest start whose longest match reaches the position is the best of them.
Parse parseOptimal(std::span<const std::uint8_t> input);

}  // namespace zx7
